// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Record.h"
#include "platform/RecordClass.h"

#include <QByteArray>

#include <optional>

// One journal in the exchange store: its sealed journal dictionary. No primary key:
// records are kept by their stored row.
class ShareFolder : public Record
{
public:
    std::optional<QByteArray> folderArchive;

    static const RecordClass<ShareFolder> &recordClass();
};
