// SPDX-License-Identifier: MIT
#pragma once

#include "store/Attachment.h"

#include <QList>
#include <QString>

#include <optional>

// What a reader on another thread needs to read an entry's text and pictures from their files
// (SideFileReader, which never reads the database): the names its records give them.
struct NoteSideFiles
{
    QString noteIdentifier;
    std::optional<QString> contentFileName; // none: the entry has no text record
    QList<Attachment> attachments; // in database order
};
