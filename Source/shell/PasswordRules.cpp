// SPDX-License-Identifier: MIT
#include "shell/PasswordRules.h"

#include "platform/SecureBytes.h"

#include <QTextBoundaryFinder>

namespace PasswordRules {

// Counts grapheme clusters, so "e" followed by a combining acute accent counts 1, and a flag emoji
// counts 1.
qsizetype characterCount(const QString &password)
{
    if (password.isEmpty())
        return 0;
    // The finder starts at position 0, and each boundary after it closes one cluster; -1 means the
    // end of the string.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, password);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

bool isTooShort(const QString &password)
{
    return characterCount(password) < minimumLength;
}

bool isEqual(const QString &a, const QString &b)
{
    // NFC makes a precomposed é and e plus a combining accent compare equal, while case still
    // matters.
    QString first = a.normalized(QString::NormalizationForm_C);
    QString second = b.normalized(QString::NormalizationForm_C);
    const bool equal = first == second;
    // The normalized copies hold the passwords, so they are wiped before returning.
    wipeString(first);
    wipeString(second);
    return equal;
}

PasswordTip singlePasswordTip(const QString &password)
{
    return isTooShort(password) ? PasswordTip::MinimumLength : PasswordTip::None;
}

PasswordTip encryptionTip(const QString &password, const QString &verify)
{
    // Both fields must meet the length rule before they are compared, so a short verify field
    // shows the length tip, not a mismatch.
    if (isTooShort(password) || isTooShort(verify))
        return PasswordTip::MinimumLength;
    return isEqual(verify, password) ? PasswordTip::None : PasswordTip::VerifyMustMatchNew;
}

PasswordTip changePasswordTip(const QString &oldPassword, const QString &newPassword, const QString &verify)
{
    // The checks run in this order: length, then match, then difference; six equal characters in
    // all three fields yield NewDifferentFromOld.
    if (isTooShort(oldPassword) || isTooShort(newPassword) || isTooShort(verify))
        return PasswordTip::MinimumLength;
    if (!isEqual(verify, newPassword))
        return PasswordTip::VerifyMustMatchNew;
    return isEqual(newPassword, oldPassword) ? PasswordTip::NewDifferentFromOld : PasswordTip::None;
}

}
