// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

struct LibraryState;

// The library's password where it lives besides the key file: the keychain item that the program
// unlocks with and the helper seals quick entries under, and the earlier passwords ("Share.mutex")
// that waiting quick entries may still be sealed under. Every password it lets go of is wiped.
class PasswordKeeper
{
public:
    explicit PasswordKeeper(LibraryState &state);
    ~PasswordKeeper();
    PasswordKeeper(const PasswordKeeper &) = delete;
    PasswordKeeper &operator=(const PasswordKeeper &) = delete;

    // The keychain item, found by its generic attribute alone.
    std::optional<QString> readKeychainPassword() const;
    bool addKeychainPassword(const QString &password);
    bool updateKeychainPassword(const QString &password);
    // Puts password into the keychain item, unless it holds it already.
    void applyKeychainRule(const QString &password);
    // At open: keeps a differing keychain password among the earlier passwords, then applies the
    // keychain rule.
    void bringKeychainUpToDate(const QString &password);

    const QStringList &earlierPasswords() const { return m_earlierPasswords; }
    // The list sealed under password in the file, without password itself.
    QStringList readEarlierPasswords(const QString &password);
    // Writes the file with one list sealed under each password.
    bool writeEarlierPasswords(const QList<std::pair<QString, QStringList>> &lists);
    void setEarlierPasswords(const QStringList &passwords);
    // After a whole import pass that needed no earlier password, made with the keychain password
    // password: forgets the earlier passwords when none will be needed again.
    void forgetEarlierPasswordsWhenUnneeded(const QString &password);

    // The keychain held the password of the key file when the library opened, and has since.
    bool keychainAgreed() const { return m_keychainAgreed; }
    void setKeychainAgreed(bool agreed) { m_keychainAgreed = agreed; }

private:
    // The key file is as the open library's open read it.
    bool keyFileIsAsOpened() const;

    LibraryState &m_state;
    QStringList m_earlierPasswords;
    bool m_keychainAgreed = false;
};
