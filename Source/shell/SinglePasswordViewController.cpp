// SPDX-License-Identifier: MIT
#include "shell/SinglePasswordViewController.h"

#include "shell/PasswordRules.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

SinglePasswordViewController::SinglePasswordViewController(
    const QString &message, const QString &defaultButtonTitle, QWidget *parent)
    : PasswordSheetViewController(parent)
{
    auto *messageLabel = new QLabel(message, this);
    messageLabel->setWordWrap(true);
    // The field comes from the base class, so each text change in it re-evaluates the rules and
    // updates the tip line and the default button.
    m_passwordTextField = makeSecureTextField();
    m_passwordTextField->setObjectName(QStringLiteral("passwordTextField"));

    m_cancelButton = makeCancelButton();
    m_defaultButton = makeDefaultButton(defaultButtonTitle);
    // The default button ends the modal run with 1 and Cancel ends it with 0; the caller then
    // reads password() and decides.
    connect(m_defaultButton, &QPushButton::clicked, this, &SinglePasswordViewController::defaultAction);
    connect(m_cancelButton, &QPushButton::clicked, this, &SinglePasswordViewController::cancelAction);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(messageLabel);
    layout->addWidget(m_passwordTextField);
    layout->addWidget(m_tipTextField);
    layout->addSpacing(8);
    layout->addLayout(makeButtonRow(m_cancelButton, m_defaultButton));
    // The minimum width leaves room for the tip line.
    setMinimumWidth(380);
    // Focus given to the dialog goes on to the password field, so typing can start at once.
    setFocusProxy(m_passwordTextField);
}

SinglePasswordViewController::~SinglePasswordViewController() = default;

QString SinglePasswordViewController::password() const
{
    return m_passwordTextField->text();
}

void SinglePasswordViewController::defaultAction()
{
    stopModalWithCode(1);
}

void SinglePasswordViewController::cancelAction()
{
    stopModalWithCode(0);
}

PasswordTip SinglePasswordViewController::evaluateRules() const
{
    // The single field's text is judged by PasswordRules alone; its tip drives both the tip line
    // and whether the default button is enabled.
    return PasswordRules::singlePasswordTip(m_passwordTextField->text());
}
