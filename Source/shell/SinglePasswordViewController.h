// SPDX-License-Identifier: MIT
#pragma once

#include "shell/PasswordSheetViewController.h"

// A dialog that asks for one password of at least six characters: OK ends with 1, Cancel with 0.
// The subclasses differ only in their texts.
class SinglePasswordViewController : public PasswordSheetViewController
{
    Q_OBJECT
public:
    ~SinglePasswordViewController() override;

    // The field's text exactly as typed, possibly empty.
    QString password() const;

    QPushButton *defaultButton() const override { return m_defaultButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    QLineEdit *passwordTextField() const { return m_passwordTextField; }

    void defaultAction();
    void cancelAction();

protected:
    SinglePasswordViewController(const QString &message, const QString &defaultButtonTitle, QWidget *parent);

    PasswordTip evaluateRules() const override;

private:
    QPushButton *m_defaultButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    QLineEdit *m_passwordTextField = nullptr;
};
