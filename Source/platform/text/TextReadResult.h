// SPDX-License-Identifier: MIT
#pragma once

// Outcome of reading rich text from bytes, a file or a directory. On anything but Ok the target
// document is left as it was.
enum class TextReadResult
{
    Ok,
    Unreadable, // the file or directory could not be opened or read
    Unsupported, // not a kind of document the text system reads (binary data, unknown format)
    Malformed, // claims to be RTF or RTFD but is broken
    TooLarge, // over one of the limits in TextLimits
};
