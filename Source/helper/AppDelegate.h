// SPDX-License-Identifier: MIT
#pragma once

#include "helper/StatusViewController.h"
#include "platform/ApplicationDelegate.h"

#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <functional>
#include <memory>

class EventMonitor;

class StatusPopover;

namespace helper {

// Larkway Helper's application delegate: puts the status item in the system tray, whose click
// opens and closes the quick-entry form in a popover, and starts the location service. Where the
// desktop has no tray, the form shows as a small window at launch instead, so the helper stays
// usable; launching the helper again shows the form. Under Wayland, where no window can be put at
// the tray's icon, the tray's click opens and closes the form as that small window.
class AppDelegate : public QObject, public ApplicationDelegate
{
    Q_OBJECT
public:
    // The helper's name on the session bus: one helper per user, and Larkway asks it to quit here.
    static inline const QString busName = QStringLiteral("com.vestrel.LarkwayHelper");

    // statusBarAvailable tells whether the desktop shows tray icons (default: asks Qt).
    explicit AppDelegate(const StatusViewController::Services &services = {},
                         std::function<bool()> statusBarAvailable = {}, QObject *parent = nullptr);
    ~AppDelegate() override;

    void applicationDidFinishLaunching() override;
    // A second launch shows the form.
    bool applicationShouldOpenUntitledFile() override { return m_launched; }
    bool applicationOpenUntitledFile() override;

    // The status item's click.
    void statusMenuAction() { togglePopover(); }
    void togglePopover();
    void closePopoverOnOutsideClick();

    QSystemTrayIcon *statusMenuItem() const { return m_statusMenuItem; }
    StatusPopover *statusPopover() const { return m_statusPopover.get(); }
    StatusViewController *statusViewController() const { return m_statusViewController; }
    EventMonitor *eventMonitor() const { return m_eventMonitor.get(); }
    // What the last save told the user: that the entry is kept, and when Larkway takes it in.
    QString savedMessage() const { return m_savedMessage; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void makeForm();
    void showPopover();
    // After a save the form closes, whether Larkway runs or not, and the tray says the entry is kept;
    // the form that stands in for a missing tray stays and says it.
    void entrySaved();

    QPointer<QSystemTrayIcon> m_statusMenuItem;
    std::unique_ptr<StatusPopover> m_statusPopover;
    std::unique_ptr<EventMonitor> m_eventMonitor;
    QPointer<StatusViewController> m_statusViewController;
    StatusViewController::Services m_services;
    std::function<bool()> m_statusBarAvailable;
    bool m_launched = false;
    QString m_savedMessage;
};

}
