// SPDX-License-Identifier: MIT
#include "shell/PasswordSheetViewController.h"

#include "platform/LocalizedStrings.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

PasswordSheetViewController::PasswordSheetViewController(QWidget *parent)
    : QWidget(parent)
{
    m_tipTextField = new QLabel(this);
    m_tipTextField->setObjectName(QStringLiteral("tipTextField"));
    m_tipTextField->setWordWrap(true);
    QFont font = m_tipTextField->font();
    // The tip text is drawn at 90% of the label's default point size.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    m_tipTextField->setFont(font);
    // The placeholder role gives the tip the dimmed color of placeholder text.
    m_tipTextField->setForegroundRole(QPalette::PlaceholderText);
    // A new dialog opens naming the minimum length.
    showTip(PasswordTip::MinimumLength);
}

PasswordSheetViewController::~PasswordSheetViewController() = default;

QLineEdit *PasswordSheetViewController::makeSecureTextField()
{
    auto *field = new QLineEdit(this);
    // Password echo plus these input-method hints keep the text hidden and out of prediction and
    // auto-capitalisation.
    field->setEchoMode(QLineEdit::Password);
    field->setInputMethodHints(
        Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    // Without a context menu, the field offers no copy or paste menu.
    field->setContextMenuPolicy(Qt::NoContextMenu);
    // Registered here so controlTextDidChange reacts only to these fields.
    m_passwordFields << field;
    connect(field, &QLineEdit::textChanged, this, [this, field] { controlTextDidChange(field); });
    return field;
}

QPushButton *PasswordSheetViewController::makeCancelButton()
{
    auto *button = new QPushButton(localizedString(QStringLiteral("Application"),
                                       QStringLiteral("generic.button.cancel"), QStringLiteral("Cancel")),
        this);
    // Not auto-default, so Return goes to the default button, never to Cancel.
    button->setAutoDefault(false);
    return button;
}

QPushButton *PasswordSheetViewController::makeDefaultButton(const QString &title)
{
    auto *button = new QPushButton(title, this);
    button->setDefault(true);
    // Starts disabled and is enabled only by controlTextDidChange, once the rules give None.
    button->setEnabled(false);
    return button;
}

QHBoxLayout *PasswordSheetViewController::makeButtonRow(QPushButton *cancelButton, QPushButton *defaultButton)
{
    auto *row = new QHBoxLayout;
    // The stretch pushes both buttons to the right, with Cancel left of the default button.
    row->addStretch();
    row->addWidget(cancelButton);
    row->addWidget(defaultButton);
    return row;
}

void PasswordSheetViewController::controlTextDidChange(QObject *object)
{
    auto *field = qobject_cast<QLineEdit *>(object);
    // Changes from anything other than a registered password field are ignored.
    if (!field || !m_passwordFields.contains(field))
        return;
    const PasswordTip tip = evaluateRules();
    showTip(tip);
    // One evaluation sets both the tip and the button, so the button is enabled exactly when the
    // tip is None.
    defaultButton()->setEnabled(tip == PasswordTip::None);
}

void PasswordSheetViewController::showTip(PasswordTip tip)
{
    // An unchanged tip skips setText, so typing that keeps the same tip does not reset the label.
    if (tip == m_currentTip)
        return;
    m_tipTextField->setText(passwordTipText(tip));
    m_currentTip = tip;
}

void PasswordSheetViewController::stopModalWithCode(int code)
{
    // The top-level window ends with this code only if it is a QDialog; otherwise nothing happens.
    if (auto *dialog = qobject_cast<QDialog *>(window()))
        dialog->done(code);
}
