// SPDX-License-Identifier: MIT
#pragma once

// Which fields of an entry a read takes. Its search text, megabytes for a long entry, is stored ahead
// of its dates, time zone, favourite mark, weather and place: a read of any of those passes over it
// on disk, though without making a copy of it. Fields not read keep a new entry's values.
enum class NoteFields
{
    All,
    AllButSearchText,
    // The identifier and the journal alone, stored ahead of the search text.
    Journal,
};
