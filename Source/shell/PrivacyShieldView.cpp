// SPDX-License-Identifier: MIT
#include "shell/PrivacyShieldView.h"

#include "platform/LocalizedStrings.h"
#include "platform/SecureBytes.h"
#include "shell/AppDelegate.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// Side of the square picture; the pixmap is rendered at this size times the screen's pixel ratio.
constexpr int ImageSize = 96;
constexpr int FieldWidth = 260;

// Looks up a text in the "Application" table, reading the key as Latin-1 and the default text as
// UTF-8.
QString applicationText(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Application"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

}

PrivacyShieldView::PrivacyShieldView(QWidget *parent)
    : QWidget(parent)
    , m_imageView(new QLabel(this))
    , m_tipTextField(new QLabel(this))
    , m_passwordTextField(new QLineEdit(this))
{
    setObjectName(QStringLiteral("PrivacyShieldView"));
    // The background comes from paintEvent alone.
    setAutoFillBackground(false);
    setAccessibleName(applicationText("privacy-shield.accessible-name", "Privacy shield"));

    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setFixedSize(ImageSize, ImageSize);
    m_imageView->setAccessibleName(applicationText("privacy-shield.image.accessible-name", "Journals hidden"));

    m_tipTextField->setAlignment(Qt::AlignCenter);
    m_tipTextField->setWordWrap(false);
    m_tipTextField->setText(
        applicationText("privacy-shield.tip", "Type your encryption password to show your journals."));

    m_passwordTextField->setEchoMode(QLineEdit::Password);
    m_passwordTextField->setFixedWidth(FieldWidth);
    m_passwordTextField->setAccessibleName(applicationText("privacy-shield.password.accessible-name", "Password"));
    // Return in the field is the only way to submit a password; the view has no button.
    connect(m_passwordTextField, &QLineEdit::returnPressed, this, &PrivacyShieldView::passwordEntered);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addWidget(m_imageView, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addWidget(m_tipTextField, 0, Qt::AlignHCenter);
    layout->addSpacing(8);
    layout->addWidget(m_passwordTextField, 0, Qt::AlignHCenter);
    layout->addStretch(2);

    // The view starts with its controls showing; the cover calls hideControls when the window is
    // not active.
    setImage(QStringLiteral("PrivacyIcon"));
}

PrivacyShieldView::~PrivacyShieldView()
{
    // The typed text is wiped when the view is destroyed, just as it is after a wrong try.
    clearPasswordField();
}

void PrivacyShieldView::setImage(const QString &name)
{
    m_imageName = name;
    const QIcon icon(QStringLiteral(":/privacy/%1.svg").arg(name));
    m_imageView->setPixmap(icon.pixmap(QSize(ImageSize, ImageSize), devicePixelRatioF()));
}

void PrivacyShieldView::clearPasswordField()
{
    QString typed = m_passwordTextField->text();
    wipeString(typed);
    m_passwordTextField->clear();
}

void PrivacyShieldView::passwordEntered()
{
    QString password = m_passwordTextField->text();
    // An empty field is not checked at all: neither the check nor the delegate is called, and the
    // tip line is left as it is.
    if (password.isEmpty())
        return;
    // The check can take this view away, so a guarded pointer is taken first and read after the
    // check.
    QPointer<PrivacyShieldView> self(this);
    bool valid = false;
    // A check set by setPasswordCheck replaces the delegate's; with neither a check nor a
    // delegate, the password counts as wrong.
    if (m_check) {
        valid = m_check(password);
    } else if (AppDelegate *delegate = AppDelegate::shared()) {
        valid = delegate->hidePrivacyShieldsIfValidPassword(password);
    }
    wipeString(password);
    // A right password has taken the shields away, this one included.
    if (valid || !self)
        return;
    // The next try starts from an empty field: typed after the refused text, the right password
    // would fail too.
    clearPasswordField();
    m_tipTextField->setText(applicationText("invalid-password.privacy-shield-mode.message",
        "The password you entered was invalid. Please try again."));
}

void PrivacyShieldView::hideControls()
{
    // The dimmed picture marks a window that is not active.
    setImage(QStringLiteral("PrivacyIconDisabled"));
    m_tipTextField->hide();
    m_passwordTextField->hide();
}

void PrivacyShieldView::showControls()
{
    setImage(QStringLiteral("PrivacyIcon"));
    m_tipTextField->show();
    m_passwordTextField->show();
    makePasswordFieldFirstResponder();
}

void PrivacyShieldView::makePasswordFieldFirstResponder()
{
    // The field takes focus only when the view sits inside a window; a view that is its own
    // top-level window leaves focus as it is.
    if (window() != this)
        m_passwordTextField->setFocus(Qt::OtherFocusReason);
}

void PrivacyShieldView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Only the area being repainted is filled, in opaque light grey.
    painter.fillRect(event->rect(), QColor::fromRgbF(0.9, 0.9, 0.9, 1.0));
}

// Accepting the mouse and wheel events here stops them from reaching the window beneath, so clicks
// on the shield do nothing.
void PrivacyShieldView::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void PrivacyShieldView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void PrivacyShieldView::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void PrivacyShieldView::wheelEvent(QWheelEvent *event)
{
    event->accept();
}
