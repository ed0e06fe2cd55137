// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Record.h"
#include "platform/RecordClass.h"

#include <QLatin1String>
#include <QString>

// Stored property names of RealmSetting.
struct RealmSettingKeys
{
    static constexpr QLatin1String theKey { "theKey" };
    static constexpr QLatin1String theValue { "theValue" };
};

// One setting of the journal library, found by its key.
class RealmSetting : public Record
{
public:
    QString theKey;
    QString theValue;

    static const RecordClass<RealmSetting> &recordClass();
};
