// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <optional>

class UserDefaults;

// What the update checkers share: where the versions lists are, the running system's version as a
// number and the texts made from the lists.
namespace SoftwareUpdateSupport {

// The address of the update server (the folder that holds the versions lists), a preference. No
// update server exists yet, so the built-in one is under a reserved domain that never resolves.
inline const QString ServerURLKey = QStringLiteral("VLSoftwareUpdateServerURL");
inline const QString DefaultServerURL = QStringLiteral("https://updates.larkway.invalid/");

// The list called fileName on the server that the preference names, else on the built-in one.
QUrl listURL(const QString &fileName, const UserDefaults &defaults);

// The version of the running system as the lists write a minimum: VERSION_ID of os-release padded
// with ".0" to three parts, its digits read as hexadecimal ("10.11.5" is 0x10115, "12" is 0x1200).
// 0 when the file or the key is missing or the version has more than three parts or is no number.
int systemVersionNumberFromOsRelease(const QString &path);
// The number above for the system's os-release, worked out once per file.
int systemVersionNumber();
// The os-release file read: /etc/os-release, else /usr/lib/os-release, unless set (tests).
void setOsReleasePath(const QString &path);

// A minimum from a list as "major.minor.patch": the value's lowercase hexadecimal digits sliced into
// 2, 1 and 1 digits, or into 2, 2 and 1 from 65001 on when fiveDigitsFrom65001; each slice read as
// a decimal number up to its first non-digit, a slice past the digits reading 0.
QString minimumOSText(qint64 value, bool fiveDigitsFrom65001);

// A value of a list of the kind that is expected; a value of another kind counts as missing.
std::optional<QVariantMap> dictionaryValue(const QVariantMap &map, const QString &key);
std::optional<QString> stringValue(const QVariantMap &map, const QString &key);

// Whether the preference key holds exactly the text version (a skipped version).
bool isSkipped(const UserDefaults &defaults, const QString &key, const QString &version);

// An address from a list that may be opened in the browser: a text holding an absolute http or
// https address with a host. None for anything else.
std::optional<QUrl> browsableURL(const QVariant &value);

}
