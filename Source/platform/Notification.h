// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// One posted notification: its name, the object that posted it (may be null) and its payload.
struct Notification
{
    QString name;
    QObject *sender = nullptr;
    QVariantMap userInfo;
};
