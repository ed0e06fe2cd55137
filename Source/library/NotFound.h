// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#include <limits>

// The index that library searches answer when they find nothing.
inline constexpr qsizetype NotFound = std::numeric_limits<qsizetype>::max();
