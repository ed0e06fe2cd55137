// SPDX-License-Identifier: MIT
#include "shell/PrivacyShieldCover.h"

#include "shell/PrivacyShieldView.h"

#include <QMainWindow>

PrivacyShieldCover::PrivacyShieldCover(QMainWindow *window)
    : m_window(window)
{
}

PrivacyShieldCover::~PrivacyShieldCover() = default;

PrivacyShieldView *PrivacyShieldCover::shield() const
{
    return m_shield;
}

bool PrivacyShieldCover::cover()
{
    // A second cover while the shield is up would take the shield as content and lose the real
    // one; a window with no central widget has nothing to hide.
    if (m_shield || !m_window->centralWidget())
        return false;
    // The holder is made on the first cover and reused after that; it is never shown, so the
    // content it keeps is out of sight.
    if (!m_holder)
        m_holder = std::make_unique<QWidget>();
    m_content = m_window->takeCentralWidget();
    m_content->setParent(m_holder.get());

    auto *shield = new PrivacyShieldView;
    m_shield = shield;
    m_window->setCentralWidget(shield);
    // An inactive window gets the dimmed picture alone and no focus.
    if (m_window->isActiveWindow())
        shield->makePasswordFieldFirstResponder();
    else
        shield->hideControls();
    return true;
}

QWidget *PrivacyShieldCover::uncover()
{
    if (!m_shield)
        return nullptr;
    PrivacyShieldView *shield = m_shield;
    m_shield = nullptr;
    // The shield may be the caller (its password field's Return): it goes once that call is over.
    m_window->takeCentralWidget();
    shield->hide();
    shield->deleteLater();

    QWidget *content = m_content;
    m_content = nullptr;
    // m_content is a QPointer: content deleted while covered reads as null here, and the window is
    // left without a central widget.
    if (content) {
        m_window->setCentralWidget(content);
        content->show();
    }
    return content;
}

void PrivacyShieldCover::showControls()
{
    if (m_shield)
        m_shield->showControls();
}

void PrivacyShieldCover::hideControls()
{
    if (m_shield)
        m_shield->hideControls();
}
