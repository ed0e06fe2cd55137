// SPDX-License-Identifier: MIT
#pragma once

class AppDelegate;
class QObject;
class QString;

// The privacy shields over the delegate's windows and privacy mode, which covers them at launch. The
// shields cover an open library: saving, quick-entry imports and the store's notifications go on
// beneath them. The state itself is the delegate's, which its windows read.
class PrivacyShields
{
public:
    explicit PrivacyShields(AppDelegate &delegate);

    // What AppDelegate's methods of the same names do.
    void showPrivacyShields();
    void hidePrivacyShields();
    bool hidePrivacyShieldsIfValidPassword(const QString &password);
    void changePrivacyShieldMode(QObject *sender);
    void enablePrivacyShieldMode();
    void disablePrivacyShieldMode();
    void readPrivacySetting();

private:
    // Stores the privacy setting; false (after telling the user) when it was not stored.
    bool storePrivacySetting(bool enabled);
    bool shouldEnterPrivacyShieldsPasswordAgain();
    void announcePrivacyShieldModeActivated();

    AppDelegate &m_delegate;
};
