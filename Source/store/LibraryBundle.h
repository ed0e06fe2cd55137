// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// Where the journal library lives: a bundle directory in the container that Larkway and the helper
// share. The journal database, its side files and the exchange store all lie in it.
struct LibraryBundle
{
    // "<container>/Library/Application Support/Larkway/Library_1.lkdb"; none when there is no
    // container. Nothing is made but the container itself.
    static std::optional<QString> path();
};
