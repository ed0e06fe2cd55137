// SPDX-License-Identifier: MIT
#include "store/ShareNote.h"

const RecordClass<ShareNote> &ShareNote::recordClass()
{
    // Built once at the first call and reused; noteArchive is the one stored property.
    static const RecordClass<ShareNote> cls
        = RecordClass<ShareNote>(QStringLiteral("ShareNote")).property(QStringLiteral("noteArchive"), &ShareNote::noteArchive);
    return cls;
}
