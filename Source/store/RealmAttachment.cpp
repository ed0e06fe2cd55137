// SPDX-License-Identifier: MIT
#include "store/RealmAttachment.h"

// Builds the schema once, on the first call, as a function-local static whose initialization C++
// makes thread-safe; identifier is declared the primary key.
const RecordClass<RealmAttachment> &RealmAttachment::recordClass()
{
    // Entries find their attachments by noteIdentifier.
    static const RecordClass<RealmAttachment> cls
        = RecordClass<RealmAttachment>(QStringLiteral("RealmAttachment"))
              .property(RealmAttachmentKeys::identifier, &RealmAttachment::identifier)
              .property(RealmAttachmentKeys::noteIdentifier, &RealmAttachment::noteIdentifier)
              .property(RealmAttachmentKeys::filename, &RealmAttachment::filename)
              .property(RealmAttachmentKeys::type, &RealmAttachment::type)
              .primaryKey(RealmAttachmentKeys::identifier)
              .index({ RealmAttachmentKeys::noteIdentifier });
    // The returned reference stays valid for the rest of the program, so every caller shares this
    // one RecordClass.
    return cls;
}
