// SPDX-License-Identifier: MIT
#include "shell/EncryptionViewController.h"

#include "shell/EncryptionStrings.h"
#include "shell/PasswordRules.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// The heading is bold and 20 percent larger than the label's inherited font; for example, 10 pt
// becomes 12 pt. It is parented to the page, which then owns it.
QLabel *heading(const QString &title, QWidget *parent)
{
    auto *label = new QLabel(title, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.2);
    label->setFont(font);
    return label;
}

}

EncryptionViewController::EncryptionViewController(QWidget *parent)
    : PasswordSheetViewController(parent)
{
    setWindowTitle(encryptionString("encryption-setup.title", "Welcome to Larkway"));

    // The pages are created without a parent; the stacked widget takes ownership when addWidget is
    // called.
    auto *introduction = new QWidget;
    auto *introductionLayout = new QVBoxLayout(introduction);
    introductionLayout->setContentsMargins(0, 0, 0, 0);
    introductionLayout->addWidget(
        heading(encryptionString("encryption-setup.introduction.heading", "Your journal is encrypted"), introduction));
    auto *explanation = new QLabel(encryptionString("encryption-setup.introduction.text",
                                       "Everything you write in Larkway is stored encrypted under a password that "
                                       "you choose on the next page. Larkway keeps the password in your keyring, "
                                       "so you will rarely have to type it.\n\n"
                                       "Choose a password you will remember: nobody can open your journal without "
                                       "it, and a forgotten password cannot be recovered."),
        introduction);
    explanation->setWordWrap(true);
    introductionLayout->addWidget(explanation);
    introductionLayout->addStretch();

    auto *passwordPage = new QWidget;
    auto *passwordLayout = new QVBoxLayout(passwordPage);
    passwordLayout->setContentsMargins(0, 0, 0, 0);
    passwordLayout->addWidget(heading(
        encryptionString("encryption-setup.password.heading", "Choose your encryption password"), passwordPage));
    // The fields come from the base class's makeSecureTextField. Their object names let them be
    // found by name.
    m_passwordTextField = makeSecureTextField();
    m_passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    m_verifyTextField = makeSecureTextField();
    m_verifyTextField->setObjectName(QStringLiteral("verifyTextField"));
    auto *form = new QFormLayout;
    form->addRow(encryptionString("encryption-setup.password.label", "Password:"), m_passwordTextField);
    form->addRow(encryptionString("encryption-setup.verify.label", "Verify:"), m_verifyTextField);
    passwordLayout->addLayout(form);
    // The base class's tip field is placed under the two password rows, on the password page only.
    passwordLayout->addWidget(m_tipTextField);
    passwordLayout->addStretch();

    // The order of addWidget fixes the page indices: introduction is 0 and the password page is 1.
    // updateButtons treats the last index as the password page.
    m_tabView = new QStackedWidget(this);
    m_tabView->addWidget(introduction);
    m_tabView->addWidget(passwordPage);

    m_quitButton = new QPushButton(encryptionString("encryption-setup.quit.button", "Quit"), this);
    // Quit is not auto-default, so pressing Return never triggers it.
    m_quitButton->setAutoDefault(false);
    m_nextButton = new QPushButton(encryptionString("encryption-setup.next.button", "Next"), this);
    // Encrypt is made through the base class's makeDefaultButton. updateButtons keeps it hidden
    // until the last page.
    m_encryptButton = makeDefaultButton(encryptionString("encryption-setup.encrypt.button", "Encrypt"));
    connect(m_quitButton, &QPushButton::clicked, this, &EncryptionViewController::quitAction);
    connect(m_nextButton, &QPushButton::clicked, this, &EncryptionViewController::nextAction);
    connect(m_encryptButton, &QPushButton::clicked, this, &EncryptionViewController::encryptAction);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_quitButton);
    buttons->addStretch();
    buttons->addWidget(m_nextButton);
    buttons->addWidget(m_encryptButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_tabView);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumSize(460, 260);
    // This runs after every button exists and sets the first-page state: Next is visible and
    // default, and Encrypt is hidden.
    updateButtons();
}

EncryptionViewController::~EncryptionViewController() = default;

QString EncryptionViewController::password() const
{
    return m_passwordTextField->text();
}

void EncryptionViewController::encryptAction()
{
    // Code 1 tells the caller that password() now holds the chosen password, which it reads after
    // the modal run ends.
    stopModalWithCode(1);
}

void EncryptionViewController::quitAction()
{
    stopModalWithCode(0);
}

void EncryptionViewController::nextAction()
{
    // On the last page this step does nothing and only updateButtons runs again. With two pages, a
    // single click reaches the password page.
    if (m_tabView->currentIndex() + 1 < m_tabView->count())
        m_tabView->setCurrentIndex(m_tabView->currentIndex() + 1);
    updateButtons();
    if (window())
        m_passwordTextField->setFocus(Qt::OtherFocusReason);
}

PasswordTip EncryptionViewController::evaluateRules() const
{
    // Both texts go to PasswordRules::encryptionTip, so the tip considers the password and its
    // typed copy together.
    return PasswordRules::encryptionTip(m_passwordTextField->text(), m_verifyTextField->text());
}

void EncryptionViewController::updateButtons()
{
    // Next leads through the pages; Encrypt is offered on the last one.
    const bool lastPage = m_tabView->currentIndex() == m_tabView->count() - 1;
    m_nextButton->setVisible(!lastPage);
    m_encryptButton->setVisible(lastPage);
    m_nextButton->setDefault(!lastPage);
    m_encryptButton->setDefault(lastPage);
    // Focus given to the dialog goes to the password field on the last page and to Next before it.
    // The static_cast gives both branches of the conditional one type.
    setFocusProxy(lastPage ? static_cast<QWidget *>(m_passwordTextField) : m_nextButton);
}
