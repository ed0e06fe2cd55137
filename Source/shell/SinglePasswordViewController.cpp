// SPDX-License-Identifier: MIT
#include "shell/SinglePasswordViewController.h"

#include "platform/LocalizedStrings.h"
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
    m_passwordTextField = makeSecureTextField();
    m_passwordTextField->setObjectName(QStringLiteral("passwordTextField"));

    m_cancelButton = new QPushButton(
        localizedString(QStringLiteral("Application"), QStringLiteral("generic.button.cancel"), QStringLiteral("Cancel")),
        this);
    m_cancelButton->setAutoDefault(false);
    m_defaultButton = new QPushButton(defaultButtonTitle, this);
    m_defaultButton->setDefault(true);
    m_defaultButton->setEnabled(false);
    connect(m_defaultButton, &QPushButton::clicked, this, &SinglePasswordViewController::defaultAction);
    connect(m_cancelButton, &QPushButton::clicked, this, &SinglePasswordViewController::cancelAction);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_defaultButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(messageLabel);
    layout->addWidget(m_passwordTextField);
    layout->addWidget(m_tipTextField);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(380);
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
    return PasswordRules::singlePasswordTip(m_passwordTextField->text());
}
