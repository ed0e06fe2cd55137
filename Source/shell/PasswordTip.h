// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The one rule a password dialog names in its tip line; the raw values are stable.
enum class PasswordTip
{
    Initial = 0, // nothing shown yet
    None = 1, // every rule is met
    MinimumLength = 2,
    VerifyMustMatchNew = 3,
    NewDifferentFromOld = 4,
};

// The tip's text from the "Encryption" string table, looked up afresh on every call; empty for Initial.
QString passwordTipText(PasswordTip tip);
