// SPDX-License-Identifier: MIT
#pragma once

#include "platform/LoginItem.h"

#include <QString>

#include <optional>

class UserDefaults;

// Larkway Helper at login. Switching on writes its autostart entry and starts it; when that cannot be
// done an alert says so, "EnableHelperApplicationLoginItem" is stored false and the answer is false.
// Switching off removes the entry and asks the running helper to quit. Without the helper program
// nothing is switched.
class HelperLoginItem
{
public:
    bool enableHelperApplicationLoginItem();
    bool disableHelperApplicationLoginItem();
    // Whether the helper starts at login: its autostart entry is there, whoever wrote it.
    static bool isHelperApplicationLoginItemEnabled();
    // "EnableHelperApplicationLoginItem" takes whether the helper starts at login.
    static void recordHelperApplicationLoginItem(UserDefaults &defaults);
    // A question's answer. Unanswered: the program was told to quit by a signal (the session ends)
    // while it showed; it is asked again next time.
    enum class Reply
    {
        Yes,
        No,
        Unanswered,
    };
    Reply shouldEnableHelperApplicationLoginItem();
    Reply shouldDisableHelperApplicationLoginItem();
    // An update is about to replace the helper: it stops, the preferences stay as they are.
    void quitHelperAppsNotification();
    // The helper program: "larkway-helper" beside this program unless another is given (tests).
    void setHelperProgramPath(const QString &path) { m_helperProgramPath = path; }
    LoginItem helperLoginItem() const;

private:
    std::optional<QString> m_helperProgramPath;
};
