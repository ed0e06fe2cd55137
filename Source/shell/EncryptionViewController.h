// SPDX-License-Identifier: MIT
#pragma once

#include "shell/PasswordSheetViewController.h"

class QStackedWidget;

// The first-run setup: a page that explains the encryption, then a page where the user chooses the
// encryption password and types it again. Encrypt ends the modal run with 1, Quit with 0.
class EncryptionViewController : public PasswordSheetViewController
{
    Q_OBJECT
public:
    explicit EncryptionViewController(QWidget *parent = nullptr);
    ~EncryptionViewController() override;

    // The new password exactly as typed, possibly empty.
    QString password() const;

    QPushButton *defaultButton() const override { return m_encryptButton; }
    QStackedWidget *tabView() const { return m_tabView; }
    QPushButton *encryptButton() const { return m_encryptButton; }
    QPushButton *quitButton() const { return m_quitButton; }
    QPushButton *nextButton() const { return m_nextButton; }
    QLineEdit *passwordTextField() const { return m_passwordTextField; }
    QLineEdit *verifyTextField() const { return m_verifyTextField; }

    void encryptAction();
    void quitAction();
    // Goes to the next page and puts the cursor in the password field.
    void nextAction();

protected:
    PasswordTip evaluateRules() const override;

private:
    void updateButtons();

    QStackedWidget *m_tabView = nullptr;
    QPushButton *m_encryptButton = nullptr;
    QPushButton *m_quitButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QLineEdit *m_passwordTextField = nullptr;
    QLineEdit *m_verifyTextField = nullptr;
};
