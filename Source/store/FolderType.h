// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <optional>

// The kind of a journal. The raw values are stored in the database and copied to the exchange store.
enum class FolderType : qint64
{
    All = 0,
    Unfiled = 100,
    Smart = 200,
    Regular = 300,
    Trash = 400,
};

constexpr qint64 rawValue(FolderType type)
{
    return qint64(type);
}

// The case with exactly this raw value; none for any other integer.
constexpr std::optional<FolderType> folderTypeFromRawValue(qint64 raw)
{
    switch (raw) {
    case qint64(FolderType::All):
    case qint64(FolderType::Unfiled):
    case qint64(FolderType::Smart):
    case qint64(FolderType::Regular):
    case qint64(FolderType::Trash):
        return FolderType(raw);
    default:
        return std::nullopt;
    }
}
