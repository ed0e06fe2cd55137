// SPDX-License-Identifier: MIT
#include "shell/PasswordTip.h"

#include "shell/EncryptionStrings.h"

// Maps each tip to its text in the "Encryption" table; Initial, the tip before anything is shown,
// gives an empty string so the tip line stays blank.
QString passwordTipText(PasswordTip tip)
{
    switch (tip) {
    case PasswordTip::Initial:
        return QString();
    case PasswordTip::None:
        return encryptionString(
            "encryption-password-tip.none", "Good job! The passwords meet the minimum requirements.");
    case PasswordTip::MinimumLength:
        return encryptionString(
            "encryption-password-tip.minimum-length", "A password must be at least 6 characters long.");
    case PasswordTip::VerifyMustMatchNew:
        return encryptionString("encryption-password-tip.verify-mismatch",
            "The verification password must be the same as the new password.");
    case PasswordTip::NewDifferentFromOld:
        return encryptionString("encryption-password-tip.new-different-from-old",
            "The new password can't be the same as the old password.");
    }
    // Reached only for a value outside the enumerators, such as one cast from a raw integer; that
    // also gives an empty text.
    return QString();
}
