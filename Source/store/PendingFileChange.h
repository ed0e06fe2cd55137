// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Record.h"
#include "platform/RecordClass.h"

#include <QLatin1String>
#include <QString>

// Stored property names of PendingFileChange.
struct PendingFileChangeKeys
{
    static constexpr QLatin1String identifier { "identifier" };
    static constexpr QLatin1String directory { "directory" };
    static constexpr QLatin1String temporaryName { "temporaryName" };
    static constexpr QLatin1String fileName { "fileName" };
    static constexpr QLatin1String companionName { "companionName" };
};

// One side-file change of a write transaction, written in that transaction so that a change whose
// transaction committed is finished when the library opens again, even after a crash. With a
// temporary name the change puts that temporary in place of fileName; without one it removes
// fileName and, only when that removal succeeds, companionName (an attachment's thumbnail).
// A table of the journal database only; the exchange store does not hold it.
class PendingFileChange : public Record
{
public:
    QString identifier;
    qint64 directory = 0; // SideFileJournal::Directory
    QString temporaryName;
    QString fileName;
    QString companionName;

    static const RecordClass<PendingFileChange> &recordClass();
};
