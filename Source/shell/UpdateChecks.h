// SPDX-License-Identifier: MIT
#pragma once

class AppDelegate;
class QObject;

// Looking for a newer version of the program, from the menu or at launch.
class UpdateChecks
{
public:
    explicit UpdateChecks(AppDelegate &delegate);

    // With a sender (the menu) it waits and reports what it finds, with none it looks in the
    // background and shows only an offer.
    void checkForUpdatesAction(QObject *sender);
    // At launch: asks once whether updates may be looked for, then checks silently when the chosen
    // number of days has passed.
    void checkForUpdatesIfNeeded();

private:
    AppDelegate &m_delegate;
};
