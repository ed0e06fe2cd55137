// SPDX-License-Identifier: MIT
#pragma once

class AppDelegate;
class QObject;

// Replacing the library's encryption password after asking for the old and the new one.
class PasswordChangeController
{
public:
    explicit PasswordChangeController(AppDelegate &delegate);

    void changeEncryptionPassword(QObject *sender);

private:
    AppDelegate &m_delegate;
};
