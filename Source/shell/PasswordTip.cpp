// SPDX-License-Identifier: MIT
#include "shell/PasswordTip.h"

#include "platform/LocalizedStrings.h"

QString passwordTipText(PasswordTip tip)
{
    const QString table = QStringLiteral("Encryption");
    switch (tip) {
    case PasswordTip::Initial:
        return QString();
    case PasswordTip::None:
        return localizedString(table, QStringLiteral("encryption-password-tip.none"),
            QStringLiteral("Good job! The passwords meet the minimum requirements."));
    case PasswordTip::MinimumLength:
        return localizedString(table, QStringLiteral("encryption-password-tip.minimum-length"),
            QStringLiteral("A password must be at least 6 characters long."));
    case PasswordTip::VerifyMustMatchNew:
        return localizedString(table, QStringLiteral("encryption-password-tip.verify-mismatch"),
            QStringLiteral("The verification password must be the same as the new password."));
    case PasswordTip::NewDifferentFromOld:
        return localizedString(table, QStringLiteral("encryption-password-tip.new-different-from-old"),
            QStringLiteral("The new password can't be the same as the old password."));
    }
    return QString();
}
