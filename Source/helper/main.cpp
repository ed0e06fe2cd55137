// SPDX-License-Identifier: MIT
#include "helper/AppDelegate.h"
#include "platform/Application.h"
#include "platform/CommandLine.h"
#include "platform/ProcessHardening.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <optional>

int main(int argc, char *argv[])
{
    // Asked for its help or version, or given an option it does not know, the program answers and
    // ends before anything starts: no display is needed.
    const CommandLine::Program program { QStringLiteral("larkway-helper"), QStringLiteral(LARKWAY_VERSION),
        QStringLiteral("Writes quick entries for the Larkway journal from the panel's tray.") };
    if (const std::optional<int> status
        = CommandLine::answer(CommandLine::arguments(argc, argv), program, stdout, stderr))
        return *status;
    // Before anything reads a key or a password.
    if (!ProcessHardening::disableCoreDumps())
        std::fputs("core dumps could not be switched off\n", stderr);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("larkway-helper"));
    QApplication::setApplicationDisplayName(QStringLiteral("Larkway Helper"));
    QApplication::setApplicationVersion(QStringLiteral(LARKWAY_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vestrel.LarkwayHelper"));
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("com.vestrel.Larkway"), QIcon(QStringLiteral(":/icons/com.vestrel.Larkway.svg"))));
    // The helper lives in the tray; closing its form leaves it running.
    QApplication::setQuitOnLastWindowClosed(false);

    Application application;
    if (!application.claimInstance(helper::AppDelegate::busName)) {
        // One helper per user: the running one shows its form.
        if (Application::askRunningInstanceToReopen(helper::AppDelegate::busName))
            return 0;
        qWarning("larkway-helper: another instance holds the name %s but does not answer",
                 qPrintable(helper::AppDelegate::busName));
        return 1;
    }
    // Larkway asks the helper to quit when the user switches it off.
    application.setTerminatesOnRequest(true);
    QObject::connect(
        &application, &Application::terminated, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    application.terminateOnSignals();

    helper::AppDelegate delegate;
    application.setDelegate(&delegate);
    application.finishLaunchingWhenEventLoopRuns();
    return app.exec();
}
