// SPDX-License-Identifier: MIT
#pragma once

#include "shell/PasswordSheetViewController.h"

// Asks for the old encryption password and a new one typed twice; Change ends the modal run with 1,
// Cancel with 0.
class ChangePasswordViewController : public PasswordSheetViewController
{
    Q_OBJECT
public:
    explicit ChangePasswordViewController(QWidget *parent = nullptr);
    ~ChangePasswordViewController() override;

    // The texts exactly as typed, possibly empty.
    QString oldPassword() const;
    QString newPassword() const;

    QPushButton *defaultButton() const override { return m_changeButton; }
    QPushButton *changeButton() const { return m_changeButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QLineEdit *oldPasswordTextField() const { return m_oldPasswordTextField; }
    QLineEdit *newPasswordTextField() const { return m_newPasswordTextField; }
    QLineEdit *verifyTextField() const { return m_verifyTextField; }

    void changeAction();
    void cancelAction();

protected:
    PasswordTip evaluateRules() const override;

private:
    QPushButton *m_changeButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLineEdit *m_oldPasswordTextField = nullptr;
    QLineEdit *m_newPasswordTextField = nullptr;
    QLineEdit *m_verifyTextField = nullptr;
};
