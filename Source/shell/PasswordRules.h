// SPDX-License-Identifier: MIT
#pragma once

#include "shell/PasswordTip.h"

#include <QString>

// The input rules of the password dialogs. Lengths count user-perceived characters (a letter with
// its combining accents, an emoji sequence or a flag is one); equality is canonical equivalence,
// case-sensitive, with nothing trimmed.
namespace PasswordRules {

inline constexpr qsizetype minimumLength = 6;

qsizetype characterCount(const QString &password);
bool isTooShort(const QString &password);
bool isEqual(const QString &a, const QString &b);

// The tip each dialog shows; its default button is enabled exactly when the tip is None.
PasswordTip singlePasswordTip(const QString &password);
PasswordTip encryptionTip(const QString &password, const QString &verify);
PasswordTip changePasswordTip(const QString &oldPassword, const QString &newPassword, const QString &verify);

}
