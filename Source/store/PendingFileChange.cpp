// SPDX-License-Identifier: MIT
#include "store/PendingFileChange.h"

const RecordClass<PendingFileChange> &PendingFileChange::recordClass()
{
    // Built once, on the first call, as a function-local static; each builder step maps one stored
    // name from PendingFileChangeKeys to its member, and identifier is made the primary key, so
    // each change is one row.
    static const RecordClass<PendingFileChange> cls
        = RecordClass<PendingFileChange>(QStringLiteral("PendingFileChange"))
              .property(PendingFileChangeKeys::identifier, &PendingFileChange::identifier)
              .property(PendingFileChangeKeys::directory, &PendingFileChange::directory)
              .property(PendingFileChangeKeys::temporaryName, &PendingFileChange::temporaryName)
              .property(PendingFileChangeKeys::fileName, &PendingFileChange::fileName)
              .property(PendingFileChangeKeys::companionName, &PendingFileChange::companionName)
              .primaryKey(PendingFileChangeKeys::identifier);
    return cls;
}
