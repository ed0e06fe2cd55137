// SPDX-License-Identifier: MIT
#include "platform/Application.h"
#include "platform/CommandLine.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessHardening.h"
#include "platform/SystemEventMonitor.h"
#include "platform/widgets/WindowRestoration.h"
#include "shell/AppDelegate.h"
#include "store/NoteManager.h"

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <optional>

int main(int argc, char *argv[])
{
    // Asked for its help or version, or given an option it does not know, the program answers and
    // ends before anything starts: no display is needed.
    const CommandLine::Program program { QStringLiteral("larkway"), QStringLiteral(LARKWAY_VERSION),
        QStringLiteral("An encrypted personal journal.") };
    if (const std::optional<int> status
        = CommandLine::answer(CommandLine::arguments(argc, argv), program, stdout, stderr))
        return *status;
    // Before anything reads a key or a password.
    if (!ProcessHardening::disableCoreDumps())
        std::fputs("core dumps could not be switched off\n", stderr);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("larkway"));
    QApplication::setApplicationDisplayName(QStringLiteral("Larkway"));
    QApplication::setApplicationVersion(QStringLiteral(LARKWAY_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.vestrel.Larkway"));
    QApplication::setWindowIcon(QIcon::fromTheme(
        QStringLiteral("com.vestrel.Larkway"), QIcon(QStringLiteral(":/icons/com.vestrel.Larkway.svg"))));
    // Not Qt's rule: the delegate quits, after saving, once the last viewer window has closed.
    QApplication::setQuitOnLastWindowClosed(false);

    Application application;
    if (!application.claimInstance(AppDelegate::busName)) {
        if (Application::askRunningInstanceToReopen(AppDelegate::busName))
            return 0;
        qWarning("larkway: another instance holds the name %s but does not answer", qPrintable(AppDelegate::busName));
        return 1;
    }
    QObject::connect(
        &application, &Application::terminated, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    application.terminateOnSignals();

    AppDelegate::initialize();
    AppDelegate delegate;
    application.setDelegate(&delegate);
    delegate.awakeFromNib();
    // The desktop's time-zone, clock and wake events, posted on the default centre for the whole run.
    (new SystemEventMonitor(NotificationCenter::defaultCenter(), &app))->start();
    // The windows of the last run come back only when the library opened just now.
    WindowRestoration::shared().restoreWindows();
    application.finishLaunchingWhenEventLoopRuns();
    const int exitCode = app.exec();
    NoteManager::shared().finishPageCheck();
    return exitCode;
}
