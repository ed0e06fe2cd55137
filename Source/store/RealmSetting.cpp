// SPDX-License-Identifier: MIT
#include "store/RealmSetting.h"

const RecordClass<RealmSetting> &RealmSetting::recordClass()
{
    // A function-local static, built once on the first call and initialised under the language's
    // thread-safe rule, so every caller gets the same descriptor; theKey being the primary key
    // lets a key hold at most one stored value.
    static const RecordClass<RealmSetting> cls
        = RecordClass<RealmSetting>(QStringLiteral("RealmSetting"))
              .property(RealmSettingKeys::theKey, &RealmSetting::theKey)
              .property(RealmSettingKeys::theValue, &RealmSetting::theValue)
              .primaryKey(RealmSettingKeys::theKey);
    return cls;
}
