// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Record.h"
#include "platform/RecordClass.h"

#include <QByteArray>

#include <optional>

// One waiting quick entry in the exchange store: its sealed quick-entry dictionary. No primary key:
// records are kept by their stored row.
class ShareNote : public Record
{
public:
    std::optional<QByteArray> noteArchive;

    static const RecordClass<ShareNote> &recordClass();
};
