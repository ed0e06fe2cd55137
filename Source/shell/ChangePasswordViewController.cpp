// SPDX-License-Identifier: MIT
#include "shell/ChangePasswordViewController.h"

#include "shell/EncryptionStrings.h"
#include "shell/PasswordRules.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// Builds the change-password sheet: three secure fields for the current password, the new one and
// its verification, a tip label, and Cancel and Change buttons. Each button ends the modal run
// with a code, 1 for Change and 0 for Cancel, and the caller then reads oldPassword and
// newPassword. evaluateRules passes the text of all three fields to
// PasswordRules::changePasswordTip, which produces the tip for the sheet.
ChangePasswordViewController::ChangePasswordViewController(QWidget *parent)
    : PasswordSheetViewController(parent)
{
    setWindowTitle(encryptionString("change-password.title", "Change Encryption Password"));
    auto *message = new QLabel(encryptionString("change-password.message",
                                   "Enter your current encryption password, then the new one twice. Your "
                                   "entries stay as they are; only the password that unlocks them changes."),
        this);
    message->setWordWrap(true);

    m_oldPasswordTextField = makeSecureTextField();
    m_oldPasswordTextField->setObjectName(QStringLiteral("oldPasswordTextField"));
    m_newPasswordTextField = makeSecureTextField();
    m_newPasswordTextField->setObjectName(QStringLiteral("newPasswordTextField"));
    m_verifyTextField = makeSecureTextField();
    m_verifyTextField->setObjectName(QStringLiteral("verifyTextField"));
    auto *form = new QFormLayout;
    form->addRow(encryptionString("change-password.old.label", "Current password:"), m_oldPasswordTextField);
    form->addRow(encryptionString("change-password.new.label", "New password:"), m_newPasswordTextField);
    form->addRow(encryptionString("change-password.verify.label", "Verify:"), m_verifyTextField);

    m_cancelButton = makeCancelButton();
    m_changeButton = makeDefaultButton(encryptionString("change-password.button", "Change Password"));
    connect(m_changeButton, &QPushButton::clicked, this, &ChangePasswordViewController::changeAction);
    connect(m_cancelButton, &QPushButton::clicked, this, &ChangePasswordViewController::cancelAction);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(message);
    layout->addLayout(form);
    layout->addWidget(m_tipTextField);
    layout->addSpacing(8);
    layout->addLayout(makeButtonRow(m_cancelButton, m_changeButton));
    setMinimumWidth(420);
    // Focusing the sheet puts the cursor in the current-password field first.
    setFocusProxy(m_oldPasswordTextField);
}

ChangePasswordViewController::~ChangePasswordViewController() = default;

QString ChangePasswordViewController::oldPassword() const
{
    // The text is returned exactly as typed, without trimming.
    return m_oldPasswordTextField->text();
}

QString ChangePasswordViewController::newPassword() const
{
    return m_newPasswordTextField->text();
}

void ChangePasswordViewController::changeAction()
{
    // The caller tells Change from Cancel only by this code, so the two codes must stay different.
    stopModalWithCode(1);
}

void ChangePasswordViewController::cancelAction()
{
    stopModalWithCode(0);
}

PasswordTip ChangePasswordViewController::evaluateRules() const
{
    // The arguments go in the order current, new, verify; swapping them would compare the wrong
    // fields.
    return PasswordRules::changePasswordTip(
        m_oldPasswordTextField->text(), m_newPasswordTextField->text(), m_verifyTextField->text());
}
