// SPDX-License-Identifier: MIT
#include "support/SoftwareUpdateFixture.h"

#include "library/SoftwareUpdateNotifications.h"
#include "library/SoftwareUpdateSupport.h"
#include "library/VLBackgroundPropertyListDownloader.h"
#include "library/widgets/SoftwareUpdateController.h"
#include "library/widgets/VLSoftwareUpdate.h"
#include "library/widgets/VLSoftwareUpdateDeluxe.h"
#include "platform/NotificationCenter.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QDesktopServices>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

namespace TestSupport {

SoftwareUpdateFixture::SoftwareUpdateFixture()
{
    UserDefaults &defaults = UserDefaults::standard();
    // Every update request goes to the local server.
    defaults.setValue(SoftwareUpdateSupport::ServerURLKey, server.url().toString());
    for (const QString &key : { VLSoftwareUpdateDeluxe::SkipUpgradeKey, VLSoftwareUpdateDeluxe::SkipUpdateKey,
             VLSoftwareUpdate::SkipUpdateKey })
        defaults.remove(key);
    setSystemVersion(QStringLiteral("10.11.5"));
    // Opening an http or https address now calls open, which only records it, so no browser
    // starts.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    NotificationCenter::defaultCenter().addObserver(
        this, VLSoftwareUpdateDeluxeQuitHelperAppsNotification, [this](const Notification &notification) {
            // Only a notification with no sender and empty userInfo is counted, so one sent any
            // other way leaves the count unchanged.
            if (!notification.sender && notification.userInfo.isEmpty())
                ++quitHelperNotifications;
        });
}

SoftwareUpdateFixture::~SoftwareUpdateFixture()
{
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
}

void SoftwareUpdateFixture::serveList(const QString &fileName, const QVariantMap &list)
{
    // A list that does not serialize is served as an empty body.
    serve(QLatin1Char('/') + fileName, PropertyList::serialize(list, PropertyList::Format::Xml).value_or(QByteArray()));
}

void SoftwareUpdateFixture::serve(const QString &path, const QByteArray &body, int delayMs)
{
    HttpTestServer::Answer answer;
    answer.body = body;
    answer.contentType = "application/octet-stream";
    // A delay keeps a request pending for that long, for tests of a check still under way.
    answer.delayMs = delayMs;
    server.setAnswer(path, answer);
}

void SoftwareUpdateFixture::setSystemVersion(const QString &versionIdentifier)
{
    // The number is worked out once per file: each version gets a file of its own.
    const QString path = m_dir.filePath(QStringLiteral("os-release-%1").arg(++m_systemVersions));
    // For example "10.11.5" writes VERSION_ID="10.11.5" to the next numbered file. The path is set
    // even when the file could not be written.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("ID=test\nVERSION_ID=\"" + versionIdentifier.toUtf8() + "\"\n");
    SoftwareUpdateSupport::setOsReleasePath(path);
}

void SoftwareUpdateFixture::answerDialogs(SoftwareUpdateController &checker, int count, Action action)
{
    for (int i = 0; i < count; ++i) {
        // Each pass queues one scripted answer, so count answers cover the next count dialogs in
        // turn.
        dialogs.answer([this, &checker, action](QDialog &dialog) {
            if (dialog.objectName() == QLatin1String("CheckingForUpdates")) {
                // The checking box is left to close itself. It gives the box's result, or -1 after
                // 10 s.
                return QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, 10000) ? dialog.result() : -1;
            }
            // The number of alerts logged so far is stored with the window, so events can put the
            // window between the right alerts.
            m_windows.append({ alerts.records().size(), QStringLiteral("window: ") + checker.headerTxt()->text() });
            // The notes are logged only when they load within 10 s; the button is clicked either
            // way.
            if (QTest::qWaitFor([&checker] { return checker.notesLoaded(); }, 10000))
                notes << checker.whatsNewTxt()->toPlainText();
            QPushButton *button = action == Action::Skip ? checker.skipButton()
                : action == Action::Download             ? checker.downloadButton()
                                                         : checker.laterButton();
            button->click();
            // Download can leave the window open when the download is not confirmed; Later then
            // closes it.
            if (dialog.isVisible())
                checker.laterButton()->click();
            return dialog.result();
        });
    }
}

void SoftwareUpdateFixture::answerAlerts(int count, int response)
{
    // Each pass queues one answer for the next alert.
    for (int i = 0; i < count; ++i)
        alerts.answer(response);
}

bool SoftwareUpdateFixture::waitForBackgroundCheck(SoftwareUpdateController &checker)
{
    // The check has decided once no VLBackgroundPropertyListDownloader child remains; false after
    // 10 s.
    return QTest::qWaitFor(
        [&checker] { return checker.findChildren<VLBackgroundPropertyListDownloader *>().isEmpty(); }, 10000);
}

QStringList SoftwareUpdateFixture::events() const
{
    const QList<Alert::Script::Record> records = alerts.records();
    QStringList merged;
    qsizetype shown = 0;
    // shown carries across calls, so each alert is added once, in record order.
    auto addAlertsUpTo = [&](qsizetype count) {
        for (; shown < count; ++shown)
            merged << QStringLiteral("alert: ") + records[shown].messageText;
    };
    // For example, with windows {(1, "window: A")} and alerts [x, y], this gives "alert: x",
    // "window: A", "alert: y".
    for (const auto &[alertsBefore, window] : m_windows) {
        addAlertsUpTo(alertsBefore);
        merged << window;
    }
    addAlertsUpTo(records.size());
    return merged;
}

}
