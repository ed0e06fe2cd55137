// SPDX-License-Identifier: MIT
// Launch to the first viewer window shown, with a library of 10,000 entries whose password is in the
// keychain: the early unlock, the restoration of the last run's windows (none), launching and the
// window's first paint. Beside it the store's open alone and the window's own build and first paint
// with the store already open. Run it in a session with a keyring (Tools/test-session) on the
// platform to measure (offscreen or xcb under Xvfb). Prints medians in milliseconds.
#include "platform/Application.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/WindowRestoration.h"
#include "shell/AppDelegate.h"
#include "store/NoteManager.h"
#include "viewer/WindowController.h"

#include "support/BenchmarkLibrary.h"
#include "support/BenchmarkTiming.h"
#include "support/ProgramRun.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

#include <algorithm>
#include <vector>

using BenchmarkTiming::medianMilliseconds;

namespace {

constexpr int Entries = 10000;
const QString Password = QStringLiteral("benchmark password");

}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int runs = 11;
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    UserDefaults::setProgramName(QStringLiteral("larkway-bench"));
    // Every launch starts past the update question and looks for no update.
    UserDefaults::standard().setValue(UserDefaultsKeys::VLUpdateAskedForPermission, true);
    UserDefaults::standard().setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
    UserDefaults::standard().setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);
    UserDefaults::standard().setValue(UserDefaultsKeys::VLUpdateFrequency, 0);
    WindowRestoration::shared().setStateFilePath(home.path() + "/state/Windows.cbor");
    AppDelegate::initialize();
    {
        NoteManager creator;
        if (!creator.createDatabase(Password) || !BenchmarkLibrary::addPlainEntries(creator, Entries)) {
            out << "could not build the library\n";
            return 1;
        }
        if (creator.keychainPassword() != Password) {
            out << "the keychain does not hold the password: run this in Tools/test-session\n";
            return 1;
        }
    }

    // The open alone: a store closes only once the read of every page that follows its open has
    // ended, and that read runs on beside the next open unless it is waited for.
    std::vector<double> opens;
    for (int i = 0; i <= runs; ++i) {
        NoteManager store;
        std::optional<QString> password = store.keychainPassword();
        QElapsedTimer timer;
        timer.start();
        store.openDatabase(*password);
        if (i > 0) // the first is a warm-up
            opens.push_back(double(timer.nsecsElapsed()) / 1e6);
        store.waitUntilFoundWhole();
    }
    std::sort(opens.begin(), opens.end());
    const double open = opens[opens.size() / 2];

    NoteManager openStore;
    openStore.openDatabase(Password);
    const double window = medianMilliseconds(runs, [&] {
        AppDelegate delegate(&openStore);
        Application application(&delegate);
        WindowController *controller = delegate.makeWindowController();
        controller->show();
        if (!QTest::qWaitForWindowExposed(controller))
            qFatal("the window was not shown");
        controller->repaint();
        // No window comes back at the next run.
        controller->close();
    });

    const double launch = medianMilliseconds(runs, [] {
        TestSupport::ProgramRun<NoteManager, TestSupport::Restoration::LastRunsWindows> run;
        WindowController *controller = run.delegate.windowControllers().value(0);
        if (!controller)
            qFatal("no window opened");
        if (!QTest::qWaitForWindowExposed(controller))
            qFatal("the window was not shown");
        controller->repaint();
        controller->close();
    });

    out << QStringLiteral("platform: %1, %2 entries\n").arg(QGuiApplication::platformName()).arg(Entries);
    out << QStringLiteral("store open with the keychain's password: %1 ms\n").arg(open, 0, 'f', 1);
    out << QStringLiteral("window build and first paint, store open: %1 ms\n").arg(window, 0, 'f', 1);
    out << QStringLiteral("launch to first window shown: %1 ms (%2x of open + window = %3 ms)\n")
               .arg(launch, 0, 'f', 1)
               .arg(launch / (open + window), 0, 'f', 2)
               .arg(open + window, 0, 'f', 1);
    return 0;
}
