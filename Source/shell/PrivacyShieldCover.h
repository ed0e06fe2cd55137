// SPDX-License-Identifier: MIT
#pragma once

#include "editor/WindowCover.h"
#include "shell/PrivacyShieldView.h"

#include <QPointer>

#include <memory>

class QMainWindow;
class QWidget;

// Swaps a main window's content for a privacy shield and back. The covered content leaves the
// window altogether, parented to a hidden holder, so that no event, focus chain or accessibility
// tool reaches it; it keeps its state and goes on hearing the store's changes.
class PrivacyShieldCover : public WindowCover
{
public:
    explicit PrivacyShieldCover(QMainWindow *window);
    ~PrivacyShieldCover() override;

    PrivacyShieldView *shield() const override;

    // Covers the window's central widget; false when already covered or there is nothing to cover.
    // The shield takes the keyboard when the window is active and shows its picture alone otherwise.
    bool cover() override;
    // Puts the covered content back; null when nothing was covered.
    QWidget *uncover() override;
    void showControls() override;
    void hideControls() override;

private:
    QMainWindow *m_window;
    std::unique_ptr<QWidget> m_holder;
    QPointer<PrivacyShieldView> m_shield;
    QPointer<QWidget> m_content;
};
