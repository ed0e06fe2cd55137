// SPDX-License-Identifier: MIT
// Launch to the first viewer window shown, and on to today's events shown in its sidebar, each launch
// in a fresh process with a library of 10,000 entries: with the desktop's calendar server already
// running on the session bus, with the server started by the launch (a fresh bus each time), on a bus
// where the server cannot be started, and with the server left alone (files only). The calendars:
// Evolution's built-in one (2,000 events over three years, 100 of them recurring, 8 today) and one
// that only the server knows (2 today), as a remote calendar is. Prints the medians in milliseconds
// and the longest the event loop went without turning after the window showed (to the events shown,
// and for two seconds from the launch at least).
// Usage: bench_LaunchWithCalendarServer [RUNS]   (7 by default; needs dbus-daemon and
// evolution-data-server, no session of its own)
#include "platform/EventStore.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/WindowRestoration.h"
#include "shell/AppDelegate.h"
#include "store/NoteManager.h"
#include "support/BenchmarkLibrary.h"
#include "support/BenchmarkTiming.h"
#include "support/CalendarText.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateBus.h"
#include "support/ProcessTree.h"
#include "support/ProgramRun.h"
#include "support/ViewerWindowSupport.h"
#include "viewer/SourceViewController.h"
#include "viewer/WindowController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

constexpr int Entries = 10000;
constexpr int FileEventsToday = 8;
constexpr int ServerOnlyEventsToday = 2;
const QString Password = QStringLiteral("benchmark password");

// Builds an iCalendar local date-time from a date and an hour, with the hour padded to two digits
// and minutes and seconds zero; hour 7 gives the date followed by "T070000".
QString dateTime(const QDate &date, int hour)
{
    return date.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("T%1").arg(hour, 2, 10, QChar('0'))
        + QStringLiteral("0000");
}

// 2,000 events over three years around today: 100 recurring (none today), and 8 single ones today.
QString builtInCalendar(const QDate &today)
{
    // The loop makes 1,992 events and the loop after it adds the 8 for today, for 2,000 in all.
    QString text;
    for (int i = 0; i < 2000 - FileEventsToday; ++i) {
        if (i < 100) {
            // The 100 recurring events start between 400 and 301 days ago, at hours 7 to 18. A
            // start on today's weekday moves one day on, so no weekly repeat falls on today.
            QDate start = today.addDays(-400 + i);
            if (start.dayOfWeek() == today.dayOfWeek())
                start = start.addDays(1);
            text += CalendarText::vevent(QStringLiteral("weekly-%1").arg(i), QStringLiteral("Weekly %1").arg(i),
                QStringLiteral("DTSTART;TZID=Europe/Berlin:%1\r\nDURATION:PT45M\r\nRRULE:FREQ=WEEKLY\r\n")
                    .arg(dateTime(start, 7 + i % 12)));
            continue;
        }
        // For i from 100 to 1,991, the offset i % 1095 - 547 spans -547 to 547 days, about three
        // years. Only i = 547 gives offset 0, and that event moves to tomorrow, so the only events
        // today are the 8 added below.
        QDate date = today.addDays(i % 1095 - 547);
        if (date == today)
            date = date.addDays(1);
        text += CalendarText::vevent(QStringLiteral("single-%1").arg(i), QStringLiteral("Event %1").arg(i),
            QStringLiteral("DTSTART;TZID=Europe/Berlin:%1\r\nDTEND;TZID=Europe/Berlin:%2\r\n")
                .arg(dateTime(date, 8 + i % 10), dateTime(date, 9 + i % 10)));
    }
    // The events today start at 08:00 to 15:00 and last 30 minutes each.
    for (int i = 0; i < FileEventsToday; ++i)
        text += CalendarText::vevent(QStringLiteral("today-%1").arg(i), QStringLiteral("Today %1").arg(i),
            QStringLiteral("DTSTART;TZID=Europe/Berlin:%1\r\nDURATION:PT30M\r\n").arg(dateTime(today, 8 + i)));
    return CalendarText::calendar(text);
}

// The events here start at 12:00 and 13:00 today. Their file is reached only through the source
// file that main writes, so only the server can show them.
QString serverOnlyCalendar(const QDate &today)
{
    QString text;
    for (int i = 0; i < ServerOnlyEventsToday; ++i)
        text += CalendarText::vevent(QStringLiteral("team-%1").arg(i), QStringLiteral("Team %1").arg(i),
            QStringLiteral("DTSTART;TZID=Europe/Berlin:%1\r\nDURATION:PT30M\r\n").arg(dateTime(today, 12 + i)));
    return CalendarText::calendar(text);
}

// One launch: prints "shown events longest" in milliseconds.
int launch(int argc, char **argv, int expectedEvents)
{
    // Runs in the child process started by runLaunch, and measures one launch from the timer's
    // start.
    QApplication app(argc, argv);
    // Each child has its own in-memory keychain holding the library's password, in place while
    // scopedKeychain lives.
    MemoryKeychain keychain;
    keychain.items.insert(QStringLiteral("com.vestrel.LarkwayEncryptionPassword"),
        MemoryKeychain::Item { QStringLiteral("Larkway Encryption"), Password });
    ScopedKeychain scopedKeychain(keychain);
    // The settings are written before the timer starts, so their cost stays out of the figures.
    UserDefaults::setProgramName(QStringLiteral("larkway-bench"));
    UserDefaults::standard().setValue(UserDefaultsKeys::VLUpdateAskedForPermission, true);
    UserDefaults::standard().setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
    UserDefaults::standard().setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);
    UserDefaults::standard().setValue(UserDefaultsKeys::VLUpdateFrequency, 0);
    // XDG_STATE_HOME is the state directory main created, so every launch uses the same window
    // state file.
    WindowRestoration::shared().setStateFilePath(qEnvironmentVariable("XDG_STATE_HOME") + "/Windows.cbor");
    AppDelegate::initialize();

    QElapsedTimer timer;
    timer.start();
    // The run is built after the timer starts, so its launch is part of the "shown" figure.
    TestSupport::ProgramRun<NoteManager, TestSupport::Restoration::LastRunsWindows> run;
    WindowController *controller = run.delegate.windowControllers().value(0);
    if (!controller || !QTest::qWaitForWindowExposed(controller))
        qFatal("the window was not shown");
    controller->repaint();
    const double shown = double(timer.nsecsElapsed()) / 1e6;

    // The event loop is watched over the same span in every case: to the events shown, and no less
    // than two seconds from the launch.
    SourceViewController *sidebar = controller->sourceViewController();
    double longest = 0;
    std::optional<double> events;
    // Keeps turning the loop until the events have shown and at least two seconds have passed. If
    // the events show at 800 ms, the loop still runs to 2,000 ms. If they show at 2,500 ms, it
    // stops just after that.
    while (!events || timer.elapsed() < 2000) {
        // An absent event list counts as empty. The count must equal expectedEvents exactly: 10
        // with the server, 8 from the files alone.
        if (!events && sidebar->events().value_or(QList<CalendarEvent>()).size() == expectedEvents) {
            events = double(timer.nsecsElapsed()) / 1e6;
            // The pass that records the events time runs no loop turn; the loop condition is
            // checked again first.
            continue;
        }
        // Stops the child after 60 seconds without the expected count, and names the events shown
        // so far.
        if (timer.elapsed() > 60000)
            qFatal("today's events did not show: %s",
                qPrintable(TestSupport::shownEventTitles(*sidebar).join(QStringLiteral(", "))));
        // Each turn is timed on its own, and the longest one is kept.
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
    }
    // The parent reads these three space-separated figures; any other output would fail its count
    // check.
    QTextStream(stdout) << shown << ' ' << *events << ' ' << longest << Qt::endl;
    controller->close();
    return 0;
}

// An empty address means dbus-daemon did not start, and the benchmark stops.
std::unique_ptr<PrivateBus> startBus(PrivateBus::Services services, const QProcessEnvironment &environment)
{
    auto bus = std::make_unique<PrivateBus>(services, environment);
    if (bus->address().isEmpty())
        qFatal("dbus-daemon did not start");
    return bus;
}

// Ends the bus and waits for the services it started, which end with it.
void stopBus(std::unique_ptr<PrivateBus> bus)
{
    // The services are listed before the bus ends, while they are still in its process tree. After
    // that, the wait lasts at most 20 seconds.
    const QList<int> services = ProcessTree::of(int(bus->processId()));
    bus.reset();
    QElapsedTimer waited;
    waited.start();
    while (std::any_of(services.cbegin(), services.cend(), ProcessTree::isRunning) && waited.elapsed() < 20000)
        QThread::msleep(20);
}

struct Result
{
    double shown;
    double events;
    double longest;
};

// Runs one launch in a child process on the given bus and returns its three figures.
Result runLaunch(const QString &program, QProcessEnvironment environment, const QByteArray &busAddress, bool withServer,
    int expectedEvents)
{
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(busAddress));
    // Without the server, LARKWAY_CALENDAR_SERVER is set to "off". With it, the variable is
    // removed, so a value inherited from the parent's environment cannot change the case.
    if (withServer)
        environment.remove(QStringLiteral("LARKWAY_CALENDAR_SERVER"));
    else
        environment.insert(QStringLiteral("LARKWAY_CALENDAR_SERVER"), QStringLiteral("off"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The child is this same program; main sends "--launch" with the expected count to launch().
    child.start(program, { QStringLiteral("--launch"), QString::number(expectedEvents) });
    // The 90 seconds leave room beyond the child's own 60-second limit.
    if (!child.waitForFinished(90000) || child.exitCode() != 0)
        qFatal("a launch failed");
    const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
    if (figures.size() != 3)
        qFatal("a launch printed no figures");
    return { figures.at(0).toDouble(), figures.at(1).toDouble(), figures.at(2).toDouble() };
}
}

int main(int argc, char **argv)
{
    // This is set before the environment is captured below, so every child inherits the same
    // platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && qstrcmp(argv[1], "--launch") == 0)
        return launch(argc, argv, QByteArray(argv[2]).toInt());

    // A missing or unreadable count gives 0, which becomes 1 run.
    const int runs = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 7;
    QTemporaryDir root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "data", "config", "cache", "state", "runtime", "home" })
        QDir(root.path()).mkpath(QString::fromLatin1(name));
    // The runtime directory is made readable and writable by its owner only, as the XDG base
    // directory rules require of XDG_RUNTIME_DIR.
    QFile::setPermissions(
        root.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), root.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), root.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
    // Copies the XDG variables, HOME and TZ into this process as well. The library built below
    // then lands in the same data directory the children read.
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1String("XDG_")) || name == QLatin1String("HOME") || name == QLatin1String("TZ"))
            qputenv(name.toLocal8Bit(), environment.value(name).toLocal8Bit());
    }

    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QDate today = QDate::currentDate();
    const QString data = root.filePath(QStringLiteral("data"));
    const QString config = root.filePath(QStringLiteral("config"));
    const QString team = root.filePath(QStringLiteral("team/team.ics"));
    // The built-in calendar goes where Evolution's system calendar lives. The source file points a
    // local-backend calendar at the team file.
    if (!CalendarText::writeFile(
            data + QStringLiteral("/evolution/calendar/system/calendar.ics"), builtInCalendar(today).toUtf8())
        || !CalendarText::writeFile(team, serverOnlyCalendar(today).toUtf8())
        || !CalendarText::writeFile(config + QStringLiteral("/evolution/sources/larkway-team.source"),
            QStringLiteral("[Data Source]\nDisplayName=Team\nEnabled=true\nParent=local-stub\n\n[Calendar]\n"
                           "BackendName=local\nSelected=true\n\n[Local Backend]\nCustomFile=%1\n")
                .arg(QUrl::fromLocalFile(team).toString())
                .toUtf8())) {
        out << "could not write the calendars\n";
        return 1;
    }
    {
        // The library is built under a separate in-memory keychain; each child puts the password
        // into its own.
        MemoryKeychain keychain;
        ScopedKeychain scopedKeychain(keychain);
        NoteManager creator;
        if (!creator.createDatabase(Password) || !BenchmarkLibrary::addPlainEntries(creator, Entries)) {
            out << "could not build the library\n";
            return 1;
        }
        // Waits for the store's read to end before the store closes at the end of this block.
        creator.waitUntilFoundWhole();
    }

    const QString program = QCoreApplication::applicationFilePath();
    const int withServer = FileEventsToday + ServerOnlyEventsToday;
    struct Case
    {
        QString name;
        std::vector<Result> results;
    };
    std::vector<Case> cases { { QStringLiteral("server running"), {} },
        { QStringLiteral("server started by the launch"), {} },
        { QStringLiteral("no server on the bus (the reader gives up)"), {} },
        { QStringLiteral("server left alone (files only)"), {} } };

    // No services can be started on the bare bus, which the last two cases use. The running bus
    // can start the installed ones.
    const std::unique_ptr<PrivateBus> bare = startBus(PrivateBus::Services::None, environment);
    std::unique_ptr<PrivateBus> running = startBus(PrivateBus::Services::Installed, environment);
    // A warm-up launch whose figures are dropped. It starts the server, so each launch in the
    // first case finds it already running.
    runLaunch(program, environment, running->address(), true, withServer); // starts the server
    for (int run = 0; run < runs; ++run) {
        cases[0].results.push_back(runLaunch(program, environment, running->address(), true, withServer));
        // Each run gets a fresh bus, stopped after its launch, so the next launch starts the
        // server anew.
        std::unique_ptr<PrivateBus> fresh = startBus(PrivateBus::Services::Installed, environment);
        cases[1].results.push_back(runLaunch(program, environment, fresh->address(), true, withServer));
        stopBus(std::move(fresh));
        // Without a server, only the 8 events from the files can show.
        cases[2].results.push_back(runLaunch(program, environment, bare->address(), true, FileEventsToday));
        cases[3].results.push_back(runLaunch(program, environment, bare->address(), false, FileEventsToday));
    }
    stopBus(std::move(running));

    out << QStringLiteral("platform: %1, %2 entries, medians of %3 launches, each in a fresh process\n")
               .arg(QGuiApplication::platformName())
               .arg(Entries)
               .arg(runs);
    // Each figure's median is taken separately, so the three medians of a case may come from
    // different launches.
    for (const Case &each : cases) {
        std::vector<double> shown;
        std::vector<double> events;
        std::vector<double> longest;
        for (const Result &result : each.results) {
            shown.push_back(result.shown);
            events.push_back(result.events);
            longest.push_back(result.longest);
        }
        out << QStringLiteral("%1: window shown %2 ms, today's events shown %3 ms, longest event-loop turn "
                              "after the window showed %4 ms\n")
                   .arg(each.name)
                   .arg(BenchmarkTiming::median(shown), 0, 'f', 1)
                   .arg(BenchmarkTiming::median(events), 0, 'f', 1)
                   .arg(BenchmarkTiming::median(longest), 0, 'f', 1);
    }
    return 0;
}
