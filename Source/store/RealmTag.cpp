// SPDX-License-Identifier: MIT
#include "store/RealmTag.h"

const RecordClass<RealmTag> &RealmTag::recordClass()
{
    // Built once, on the first call, and shared after that. The identifier is the primary key, and
    // names sort with TextOrder::Name.
    static const RecordClass<RealmTag> cls
        = RecordClass<RealmTag>(QStringLiteral("RealmTag"))
              .property(RealmTagKeys::identifier, &RealmTag::identifier)
              .property(RealmTagKeys::name, &RealmTag::name, TextOrder::Name)
              .primaryKey(RealmTagKeys::identifier);
    return cls;
}
