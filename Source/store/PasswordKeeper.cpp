// SPDX-License-Identifier: MIT
#include "store/PasswordKeeper.h"

#include "platform/Keychain.h"
#include "platform/PrivateFiles.h"
#include "platform/SecureBytes.h"
#include "store/EarlierPasswords.h"
#include "store/LibrarySeams.h"
#include "store/LibraryState.h"

#include <QFile>
#include <QFileInfo>

namespace {

struct KeychainItem
{
    static QString generic() { return QStringLiteral("com.vestrel.LarkwayEncryptionPassword"); }
    static QString label() { return QStringLiteral("Larkway Encryption"); }
};

}

PasswordKeeper::PasswordKeeper(LibraryState &state)
    : m_state(state)
{ }

PasswordKeeper::~PasswordKeeper()
{
    setEarlierPasswords({});
}

std::optional<QString> PasswordKeeper::readKeychainPassword() const
{
    return Keychain::shared().read(KeychainItem::generic());
}

bool PasswordKeeper::addKeychainPassword(const QString &password)
{
    return Keychain::shared().add(KeychainItem::label(), KeychainItem::generic(), password);
}

bool PasswordKeeper::updateKeychainPassword(const QString &password)
{
    return Keychain::shared().update(KeychainItem::label(), KeychainItem::generic(), password);
}

void PasswordKeeper::applyKeychainRule(const QString &password)
{
    const std::optional<QString> stored = readKeychainPassword();
    if (!stored)
        addKeychainPassword(password);
    else if (*stored != password)
        updateKeychainPassword(password);
}

void PasswordKeeper::bringKeychainUpToDate(const QString &password)
{
    std::optional<QString> stored = readKeychainPassword();
    m_keychainAgreed = stored && *stored == password;
    if (!stored || m_keychainAgreed) {
        applyKeychainRule(password);
        return;
    }
    // The helper has sealed quick entries under the keychain's password: it is kept for them before
    // the keychain changes. Where it cannot be kept (or a check that only reads opened the library),
    // the keychain stays as it is and entries go on being sealed under a password the import knows.
    bool kept = m_state.mendsAtOpen;
    if (kept && !m_earlierPasswords.contains(*stored)) {
        QStringList earlier = m_earlierPasswords;
        earlier << *stored;
        kept = writeEarlierPasswords({ { password, earlier } });
        setEarlierPasswords(earlier);
        m_state.seams.keyStepReached(LibrarySeams::KeyStep::EarlierPasswordsKept);
    }
    wipeString(*stored);
    if (!kept)
        return;
    applyKeychainRule(password);
    m_state.seams.keyStepReached(LibrarySeams::KeyStep::KeychainUpdated);
}

QStringList PasswordKeeper::readEarlierPasswords(const QString &password)
{
    const std::optional<QString> path = m_state.path(&LibraryLocation::earlierPasswords);
    QFile file(path.value_or(QString()));
    if (!path || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    QStringList passwords = EarlierPasswords::decode(bytes, password);
    passwords.removeAll(password);
    return passwords;
}

bool PasswordKeeper::writeEarlierPasswords(const QList<std::pair<QString, QStringList>> &lists)
{
    const std::optional<QString> path = m_state.path(&LibraryLocation::earlierPasswords);
    if (!path)
        return false;
    QList<EarlierPasswords::SealedList> sealed;
    for (const auto &[sealingPassword, passwords] : lists)
        sealed.append({ sealingPassword, passwords });
    const std::optional<QByteArray> bytes = EarlierPasswords::encode(sealed);
    return bytes && m_state.seams.writeFileAtomically(*path, *bytes);
}

void PasswordKeeper::setEarlierPasswords(const QStringList &passwords)
{
    for (QString &password : m_earlierPasswords)
        wipeString(password);
    m_earlierPasswords = passwords;
}

void PasswordKeeper::forgetEarlierPasswordsWhenUnneeded(const QString &password)
{
    // The helper has sealed under the library's own password since before this run (the keychain
    // held it when the library opened and holds it still, and the key file has not changed since):
    // no entry will need an earlier one.
    const std::optional<QString> path = m_state.path(&LibraryLocation::earlierPasswords);
    if (!m_keychainAgreed || !path || (m_earlierPasswords.isEmpty() && !QFileInfo::exists(*path)))
        return;
    std::optional<QString> keychain = readKeychainPassword();
    m_keychainAgreed = keychain == password && keyFileIsAsOpened();
    if (keychain)
        wipeString(*keychain);
    if (m_keychainAgreed && (QFile::remove(*path) || !QFileInfo::exists(*path))) {
        PrivateFiles::syncDirectory(*m_state.path(&LibraryLocation::bundle));
        setEarlierPasswords({});
    }
}

bool PasswordKeeper::keyFileIsAsOpened() const
{
    QFile file(m_state.path(&LibraryLocation::keyFile).value_or(QString()));
    return !m_state.keyFileAtOpen.isEmpty() && file.open(QIODevice::ReadOnly)
        && file.readAll() == m_state.keyFileAtOpen;
}
