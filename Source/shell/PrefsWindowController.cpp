// SPDX-License-Identifier: MIT
#include "shell/PrefsWindowController.h"

#include "platform/LocalizedStrings.h"
#include "platform/WindowSystem.h"
#include "platform/widgets/WindowFrameKeeper.h"
#include "shell/PrefsViewController.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Set when the program starts, cleared by the first window that centres itself.
bool centreNextWindow = true;

}

PrefsWindowController::PrefsWindowController(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_content(new PrefsViewController(this))
{
    setWindowTitle(localizedString(
        QStringLiteral("Application"), QStringLiteral("preferences-window.title"), QStringLiteral("Preferences")));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_content);
    windowDidLoad();
}

PrefsWindowController::~PrefsWindowController() = default;

void PrefsWindowController::windowDidLoad()
{
    // The size it will show with, known only once the style has laid it out.
    ensurePolished();
    layout()->activate();
    resize(sizeHint());
    WindowFrameKeeper::keepOnScreen(this);
    if (!centreNextWindow || !WindowSystem::positionsWindows())
        return;
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    centreNextWindow = false;
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void PrefsWindowController::showWindow()
{
    show();
    raise();
    activateWindow();
}
