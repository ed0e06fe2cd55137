// SPDX-License-Identifier: MIT
#pragma once

// What a whole import pass of the waiting quick entries came to (NoteManager::importSharedNotesNow).
struct ImportReport
{
    int imported = 0;
    int notImported = 0; // waiting entries that do not open, or whose save failed
    bool ran = false; // false: no library, no keychain password or no exchange store
    int sealedUnderEarlierPassword = 0; // waiting entries that opened with an earlier password only
    bool failed = false; // the exchange store or the library could not be read to the end
};
