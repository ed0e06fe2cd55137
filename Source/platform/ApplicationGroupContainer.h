// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

#include <optional>

// The directory that programs of one application group share: "$XDG_DATA_HOME/<identifier>"
// (XDG_DATA_HOME defaults to ~/.local/share). The directory is made, readable by its owner only,
// the first time it is asked for.
class ApplicationGroupContainer
{
public:
    // The container's absolute path, or none when the identifier is not a plain directory name or the
    // directory cannot be made.
    static std::optional<QString> path(const QString &identifier);
};
