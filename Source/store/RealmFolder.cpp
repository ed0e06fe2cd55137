// SPDX-License-Identifier: MIT
#include "store/RealmFolder.h"

const RecordClass<RealmFolder> &RealmFolder::recordClass()
{
    // Built once on the first call and shared afterwards. Only name carries a text order
    // (TextOrder::Name), identifier is the primary key, and no secondary index is declared.
    static const RecordClass<RealmFolder> cls
        = RecordClass<RealmFolder>(QStringLiteral("RealmFolder"))
              .property(RealmFolderKeys::identifier, &RealmFolder::identifier)
              .property(RealmFolderKeys::name, &RealmFolder::name, TextOrder::Name)
              .property(RealmFolderKeys::parentIdentifier, &RealmFolder::parentIdentifier)
              .property(RealmFolderKeys::type, &RealmFolder::type)
              .primaryKey(RealmFolderKeys::identifier);
    return cls;
}
