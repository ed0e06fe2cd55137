// SPDX-License-Identifier: MIT
#include "helper/AppDelegate.h"

#include "helper/EventMonitor.h"
#include "helper/StatusItemImage.h"
#include "helper/StatusPopover.h"
#include "location/LocationGuru.h"
#include "platform/BusName.h"
#include "platform/LocalizedStrings.h"
#include "platform/WindowSystem.h"
#include "store/RealmShareNotifications.h"
#include "weather/widgets/VLWeatherPopover.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QSystemTrayIcon>

namespace helper {

AppDelegate::AppDelegate(const StatusViewController::Services &services, std::function<bool()> statusBarAvailable,
                         QObject *parent)
    : QObject(parent)
    , m_statusPopover(std::make_unique<StatusPopover>())
    , m_services(services)
    , m_statusBarAvailable(std::move(statusBarAvailable))
{
    if (!m_statusBarAvailable)
        m_statusBarAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::applicationDidFinishLaunching()
{
    if (m_launched)
        return;
    m_launched = true;
    VLWeatherPopover::install();
    makeForm();
    m_eventMonitor = std::make_unique<EventMonitor>([this] { closePopoverOnOutsideClick(); });
    if (m_services.location)
        m_services.location->currentCoordinate();
    else
        LocationGuru::shared();

    if (!m_statusBarAvailable()) {
        // Without a tray the form would be out of reach: show it as a window, and say why once.
        const QString note = localizedString(StatusViewController::stringTable, QStringLiteral("no-tray.message"),
            QStringLiteral("No system tray was found, so Larkway Helper shows its form in this window."));
        qInfo("larkway-helper: %s", qPrintable(note));
        m_statusPopover->setDetached(true);
        m_statusPopover->showAtPoint(QCursor::pos());
        m_statusViewController->showMessage(note);
        return;
    }

    // A Wayland client can neither put a window at the tray's icon nor learn where that is, and a
    // frameless window the compositor puts anywhere cannot be moved: the form is the titled window it
    // is where there is no tray.
    if (!WindowSystem::positionsWindows())
        m_statusPopover->setDetached(true);

    m_statusMenuItem = new QSystemTrayIcon(this);
    m_statusMenuItem->setIcon(StatusItemImage::icon(QGuiApplication::palette()));
    // Drawn again when the desktop's colours change.
    qApp->installEventFilter(this);
    m_statusMenuItem->setToolTip(QStringLiteral("Larkway Helper"));
    connect(m_statusMenuItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            statusMenuAction();
    });
    m_statusMenuItem->show();
}

void AppDelegate::makeForm()
{
    m_statusViewController = new StatusViewController(m_services);
    m_statusPopover->setContentView(m_statusViewController);
    m_statusPopover->setBehavior(StatusPopover::Behavior::Transient);
    connect(m_statusPopover.get(), &StatusPopover::willShow, m_statusViewController,
            &StatusViewController::viewWillAppear);
    connect(m_statusPopover.get(), &StatusPopover::didShow, m_statusViewController,
            &StatusViewController::popoverWillShow);
    connect(m_statusViewController, &StatusViewController::entrySaved, this, &AppDelegate::entrySaved);
}

void AppDelegate::entrySaved()
{
    // Larkway takes the entry in when it hears the announcement, or else at its next unlock.
    m_savedMessage = BusName::hasOwner(QString(RealmShareNotifications::larkwayBusName))
        ? localizedString(StatusViewController::stringTable, QStringLiteral("saved-larkway-running.message"),
            QStringLiteral("Saved. Larkway is adding the entry to your journal."))
        : localizedString(StatusViewController::stringTable, QStringLiteral("saved-larkway-closed.message"),
            QStringLiteral("Saved. Larkway adds the entry to your journal the next time it opens."));
    if (!m_statusMenuItem) {
        m_statusViewController->showMessage(m_savedMessage);
        return;
    }
    m_statusPopover->performClose();
    if (m_eventMonitor)
        m_eventMonitor->stop();
    m_statusMenuItem->showMessage(QStringLiteral("Larkway Helper"), m_savedMessage, QSystemTrayIcon::Information);
}

void AppDelegate::togglePopover()
{
    if (m_statusPopover->isShown()) {
        m_statusPopover->performClose();
        if (m_eventMonitor)
            m_eventMonitor->stop();
        return;
    }
    if (!m_statusMenuItem)
        return;
    showPopover();
}

void AppDelegate::showPopover()
{
    // The tray tells where its icon is on some desktops only; elsewhere the click was just made at
    // the cursor.
    const QRect anchor = m_statusMenuItem ? m_statusMenuItem->geometry() : QRect();
    if (anchor.isValid() && !anchor.isEmpty())
        m_statusPopover->showRelativeToRect(anchor);
    else
        m_statusPopover->showAtPoint(QCursor::pos());
    if (m_eventMonitor && !m_statusPopover->isDetached())
        m_eventMonitor->start();
}

void AppDelegate::closePopoverOnOutsideClick()
{
    if (!m_statusPopover->isShown() || m_statusPopover->isDetached())
        return;
    m_statusPopover->performClose();
    m_eventMonitor->stop();
}

bool AppDelegate::applicationOpenUntitledFile()
{
    if (!m_launched || !m_statusViewController)
        return false;
    if (!m_statusPopover->isShown())
        showPopover();
    return true;
}

bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange && m_statusMenuItem)
        m_statusMenuItem->setIcon(StatusItemImage::icon(QGuiApplication::palette()));
    return QObject::eventFilter(watched, event);
}

}
