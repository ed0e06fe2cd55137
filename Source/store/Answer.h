// SPDX-License-Identifier: MIT
#pragma once

// The answer of a question the library is asked, which cannot be taken for a yes when the read
// failed.
enum class Answer
{
    Yes,
    No,
    Unreadable,
};
