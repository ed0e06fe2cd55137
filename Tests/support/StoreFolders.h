// SPDX-License-Identifier: MIT
#pragma once

#include "store/Folder.h"

#include <QString>

#include <optional>

class NoteManager;

namespace TestSupport {

// A journal stored through the store's own request; its identifier, or empty when the store refused.
QString addFolder(NoteManager &store, const QString &name, const std::optional<QString> &parent = std::nullopt,
    FolderType type = FolderType::Regular);

} // namespace TestSupport
