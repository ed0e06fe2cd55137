// SPDX-License-Identifier: MIT
#include "store/RealmContent.h"

// Builds the record class once, on the first call, as a function-local static, and hands back that
// same instance on every later call, with identifier as its primary key.
const RecordClass<RealmContent> &RealmContent::recordClass()
{
    // Entries find their content record by noteIdentifier.
    static const RecordClass<RealmContent> cls
        = RecordClass<RealmContent>(QStringLiteral("RealmContent"))
              .property(RealmContentKeys::identifier, &RealmContent::identifier)
              .property(RealmContentKeys::noteIdentifier, &RealmContent::noteIdentifier)
              .primaryKey(RealmContentKeys::identifier)
              .index({ RealmContentKeys::noteIdentifier });
    return cls;
}
