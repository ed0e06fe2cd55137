// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

enum class PaperclipStatus
{
    New, // attached in this edit; carries the bytes and thumbnail to store
    Existing, // stored already; a save leaves it alone
    Deleted, // removed by the user; a save removes the stored attachment and its files
};

// One attachment of the entry being edited:
// Paperclip{ identifier, filename, type, data, thumbnailData, status }.
struct Paperclip
{
    QString identifier; // "Attachment-" + UUID: the stored attachment's identifier and file name
    QString filename;
    QString type;
    std::optional<QByteArray> data;
    std::optional<QByteArray> thumbnailData;
    PaperclipStatus status = PaperclipStatus::New;

    bool operator==(const Paperclip &) const = default;
};
