// SPDX-License-Identifier: MIT
#pragma once

class QObject;
struct SaveTransaction;

// The notification that tells the windows what a committed transaction changed.
class SaveNotification
{
public:
    static void post(const SaveTransaction &transaction, QObject *sender);
};
