// SPDX-License-Identifier: MIT
// Larkway and its helper under a real Wayland compositor (weston, headless): the program starts with
// nothing to say and comes back in the size it had, with no position stored; the privacy shield
// covers and takes the password; the helper's form beside a tray is a titled window.
#include "helper/AppDelegate.h"
#include "helper/StatusPopover.h"
#include "list/ListViewController.h"
#include "platform/KeyedArchive.h"
#include "shell/PrivacyShieldView.h"
#include "viewer/WindowController.h"

#include "support/HelperServices.h"
#include "support/ProgramRun.h"
#include "support/WestonDesktop.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <ctime>
#include <optional>

namespace {

const QString Password = QStringLiteral("secret1");

// Generous: a program started on a busy machine (or the sanitized build) takes its time; each wait
// ends with what it waits for.
constexpr int Patience = 120000;
// The processor time a starting program may take before its window shows (a few seconds sanitized),
// and how many screenshots are taken at the most while one that does not run holds it up.
constexpr double StartCpuSeconds = 60;
constexpr int ScreenshotTries = 1500;

// The processor time the process has taken, in seconds; none when it cannot be read.
std::optional<double> cpuSeconds(qint64 pid)
{
    clockid_t clock;
    timespec time {};
    if (clock_getcpuclockid(pid_t(pid), &clock) != 0 || clock_gettime(clock, &time) != 0)
        return std::nullopt;
    return double(time.tv_sec) + double(time.tv_nsec) / 1e9;
}

// Where a program run in this session keeps its windows.
QString windowsFile()
{
    return qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/larkway/Windows.cbor");
}

QVariantList storedWindows()
{
    QFile file(windowsFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const std::optional<KeyedArchive> archive = KeyedArchive::fromData(file.readAll());
    return archive ? archive->value(QStringLiteral("windows")).toList() : QVariantList();
}

bool storeWindows(const QVariantList &windows)
{
    QFile file(windowsFile());
    return file.open(QIODevice::WriteOnly)
        && file.write(KeyedArchive::archive({ { QStringLiteral("windows"), windows } })) > 0;
}

// How many pixels of the screenshot are not the desktop's background.
int windowPixels(const QImage &shot)
{
    const QRgb background = TestSupport::WestonDesktop::backgroundColor.rgb();
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x)
            count += (line[x] | 0xff000000) != background;
    }
    return count;
}

// One run of the program itself as a desktop starts it, with Qt's Wayland plugin saying whatever it
// has to say: until its window shows, then ended as a logout ends it.
struct ProgramProcess
{
    QProcess process;
    QByteArray errors;

    bool runUntilShown(TestSupport::WestonDesktop &desktop)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        process.setProcessEnvironment(environment);
        process.setProgram(QStringLiteral(LARKWAY_BINARY_DIR "/bin/larkway"));
        process.start();
        if (!process.waitForStarted(Patience))
            return false;
        // Bound by the processor time the program takes, not by the time a busy machine lets pass.
        for (int tries = 0; tries < ScreenshotTries && process.state() == QProcess::Running; ++tries) {
            // A viewer window is far larger than this.
            if (windowPixels(desktop.screenshot()) > 200 * 200)
                return true;
            if (cpuSeconds(process.processId()).value_or(0) > StartCpuSeconds)
                break;
        }
        return false;
    }

    // SIGTERM takes the quit path, which keeps the windows; the exit status tells it ended well.
    bool endAsALogoutDoes()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(Patience, &loop, &QEventLoop::quit);
        if (process.state() != QProcess::NotRunning)
            loop.exec();
        errors = process.readAllStandardError();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
            return false;
        }
        return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }
};

}

class tst_WaylandSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        LARKWAY_VERIFY_WESTON_DESKTOP();
        TestSupport::prepareProgramDefaults();
    }

    // The program starts under the compositor, unlocks with the keychain's password and shows its
    // window with nothing on standard error. Its window is stored with its size and no position (the
    // compositor places windows); the size a run stored is the one the next run's window comes back in.
    void startsAndComesBackInItsSize()
    {
        QTemporaryDir data;
        QVERIFY(TestSupport::prepareProgramLibrary(data, Password, false));
        QFile::remove(windowsFile());

        ProgramProcess first;
        QVERIFY(first.runUntilShown(m_desktop));
        QVERIFY(first.endAsALogoutDoes());
        QCOMPARE(first.errors, QByteArray());
        QVariantList windows = storedWindows();
        QCOMPARE(windows.size(), 1);
        QVariantMap window = windows.first().toMap();
        QCOMPARE(window.value(QStringLiteral("framePlatform")).toString(), QStringLiteral("wayland"));
        QVERIFY(!window.contains(QStringLiteral("frame")));
        QVERIFY(window.value(QStringLiteral("frameWidth")).toInt() > 0);
        QVERIFY(window.value(QStringLiteral("frameHeight")).toInt() > 0);

        // As if the user had made it this size.
        window.insert(QStringLiteral("frameWidth"), 930);
        window.insert(QStringLiteral("frameHeight"), 610);
        QVERIFY(storeWindows({ window }));
        ProgramProcess next;
        QVERIFY(next.runUntilShown(m_desktop));
        QVERIFY(next.endAsALogoutDoes());
        QCOMPARE(next.errors, QByteArray());
        windows = storedWindows();
        QCOMPARE(windows.size(), 1);
        QCOMPARE(
            windows.first().toMap().value(QStringLiteral("identifier")), window.value(QStringLiteral("identifier")));
        QCOMPARE(windows.first().toMap().value(QStringLiteral("frameWidth")).toInt(), 930);
        QCOMPARE(windows.first().toMap().value(QStringLiteral("frameHeight")).toInt(), 610);
    }

    // With privacy on, the window shows covered; the password typed into the shield uncovers it.
    void theShieldCoversAndTakesThePassword()
    {
        QTemporaryDir data;
        QVERIFY(TestSupport::prepareProgramLibrary(data, Password, true));
        TestSupport::ProgramRun<> run;
        QVERIFY(run.delegate.privacyShieldsShowing());
        WindowController *window = run.delegate.windowControllers().value(0);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *shield = qobject_cast<PrivacyShieldView *>(window->privacyShieldView());
        QVERIFY(shield);
        QCOMPARE(window->centralWidget(), shield);
        QVERIFY(!window->isAncestorOf(window->listViewController()));
        // No seat here: the compositor hands the keyboard to nobody, so the window is made the active one.
        QApplication::setActiveWindow(window);
        QTRY_VERIFY(shield->passwordTextField()->isVisible());
        QTRY_VERIFY(shield->passwordTextField()->hasFocus());
        QTest::keyClicks(shield->passwordTextField(), Password);
        QTest::keyClick(shield->passwordTextField(), Qt::Key_Return);
        QTRY_VERIFY(!run.delegate.privacyShieldsShowing());
        QVERIFY(!window->privacyShieldView());
        QVERIFY(window->isAncestorOf(window->listViewController()));
        window->close();
    }

    // A Wayland client can neither put a window at the tray's icon nor learn where it is: beside a
    // tray, the helper's form is the titled window it is without one, which the user can move, and the
    // tray's click opens and closes it.
    void theHelpersFormIsATitledWindow()
    {
        HelperServices services;
        helper::AppDelegate delegate(services.services(), [] { return true; });
        delegate.applicationDidFinishLaunching();
        QVERIFY(delegate.statusMenuItem());
        StatusPopover *form = delegate.statusPopover();
        QVERIFY(!form->isShown());
        delegate.statusMenuAction();
        QVERIFY(form->isShown());
        QVERIFY(form->isDetached());
        QCOMPARE(form->windowType(), Qt::Window);
        QVERIFY(!(form->windowFlags() & Qt::FramelessWindowHint));
        QVERIFY(QTest::qWaitForWindowExposed(form));
        delegate.statusMenuAction();
        QVERIFY(!form->isShown());
    }

private:
    TestSupport::WestonDesktop &m_desktop = TestSupport::WestonDesktop::testDesktop();
};

LARKWAY_WESTON_TEST_MAIN(tst_WaylandSession)

#include "tst_WaylandSession.moc"
