// SPDX-License-Identifier: MIT
// Today's events on a crowded day, an event repeating every minute from noon (720 occurrences) in the
// built-in calendar of the desktop's calendar server and in a calendar file, and a file's event at
// 08:00, beside an ordinary day of 8 events. For each source of events (the server, with the files
// beside it, and the files alone) and each day, a
// sidebar made afresh each round reads and shows the day's events (every row made). Prints the
// medians, over the rounds, of the time from the sidebar made to the rows shown and drawn, and of the
// longest step of the window's thread meanwhile (one pass of its event loop, or the drawing), and the
// largest such step, in milliseconds.
// Usage: bench_SourceTodayEvents [ROUNDS]   (5 by default; needs dbus-daemon and evolution-data-server,
// and starts a bus of its own)
#include "platform/CalendarLimits.h"
#include "platform/Clock.h"
#include "platform/EventStore.h"
#include "store/NoteManager.h"
#include "support/BenchmarkTiming.h"
#include "support/CalendarText.h"
#include "support/MemoryKeychain.h"
#include "support/PrivateBus.h"
#include "viewer/SourceViewController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

constexpr int OrdinaryEvents = 8;

QString fromNoon(const QString &uid, const QDate &date)
{
    return CalendarText::vevent(uid, QStringLiteral("Every minute"),
        QStringLiteral("DTSTART:%1T120000\nDURATION:PT1M\nRRULE:FREQ=MINUTELY;COUNT=720")
            .arg(date.toString(QStringLiteral("yyyyMMdd"))));
}

QString ordinary(const QDate &date)
{
    QString events;
    for (int i = 0; i < OrdinaryEvents; ++i)
        events += CalendarText::vevent(QStringLiteral("ordinary-%1").arg(i), QStringLiteral("Meeting %1").arg(i),
            QStringLiteral("DTSTART:%1T%2\nDURATION:PT30M")
                .arg(date.toString(QStringLiteral("yyyyMMdd")),
                    QStringLiteral("%1").arg(8 + i, 2, 10, QChar(u'0')) + QStringLiteral("0000")));
    return events;
}

struct Measured
{
    double shown = 0;
    double longest = 0;
};

// Runs the window's thread until the sidebar shows count events, then draws it.
Measured untilShown(SourceViewController &sidebar, int count, const QElapsedTimer &total)
{
    Measured measured;
    while (!sidebar.events() || sidebar.events()->size() != count) {
        if (total.elapsed() > 60000)
            qFatal("today's events did not show");
        QElapsedTimer step;
        step.start();
        QCoreApplication::processEvents();
        measured.longest = std::max(measured.longest, double(step.nsecsElapsed()) / 1e6);
    }
    QElapsedTimer drawing;
    drawing.start();
    sidebar.repaint();
    measured.longest = std::max(measured.longest, double(drawing.nsecsElapsed()) / 1e6);
    measured.shown = double(total.nsecsElapsed()) / 1e6;
    return measured;
}

}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 5;
    QTemporaryDir root;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "data", "config", "cache" }) {
        const QString path = root.filePath(QString::fromLatin1(name));
        QDir().mkpath(path);
        const QString variable = QStringLiteral("XDG_%1_HOME").arg(QString::fromLatin1(name).toUpper());
        environment.insert(variable, path);
        qputenv(variable.toLatin1(), QFile::encodeName(path));
    }

    QApplication app(argc, argv);
    QTextStream out(stdout);
    const QDate crowded = QDate::currentDate();
    const QDate plain = crowded.addDays(2);
    const QString data = root.filePath(QStringLiteral("data"));
    const QString file = root.filePath(QStringLiteral("calendars/minutes.ics"));
    const QString breakfast = root.filePath(QStringLiteral("calendars/breakfast.ics"));
    using CalendarText::calendar;
    if (!CalendarText::writeFile(data + QStringLiteral("/evolution/calendar/system/calendar.ics"),
            calendar(fromNoon(QStringLiteral("served"), crowded) + ordinary(plain)).toUtf8())
        || !CalendarText::writeFile(file, calendar(fromNoon(QStringLiteral("file"), crowded)).toUtf8())
        || !CalendarText::writeFile(breakfast,
            calendar(CalendarText::vevent(QStringLiteral("breakfast"), QStringLiteral("Breakfast"),
                         QStringLiteral("DTSTART:%1T080000\nDURATION:PT30M")
                             .arg(crowded.toString(QStringLiteral("yyyyMMdd")))))
                .toUtf8())) {
        out << "could not write the calendars\n";
        return 1;
    }
    MemoryKeychain keychain;
    ScopedKeychain scopedKeychain(keychain);
    NoteManager &store = NoteManager::shared();
    if (!store.createDatabase(QStringLiteral("benchmark password"))) {
        out << "could not create a library\n";
        return 1;
    }
    const PrivateBus bus(PrivateBus::Services::Installed, environment);
    if (bus.address().isEmpty()) {
        out << "dbus-daemon did not start\n";
        return 1;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());

    out << QStringLiteral("platform: %1, medians of %2 rounds (longest step: median, and largest)\n")
               .arg(QGuiApplication::platformName())
               .arg(rounds);
    for (const bool withServer : { true, false }) {
        EventStore::Sources sources = EventStore::Sources::fromEnvironment({ file, breakfast });
        if (!withServer)
            sources.calendarReader.clear();
        EventStore events(sources);
        for (const bool isCrowded : { true, false }) {
            Clock::shared().freeze(QDateTime(isCrowded ? crowded : plain, QTime(12, 0)).toUTC());
            const int count = isCrowded ? CalendarLimits::maximumEvents : OrdinaryEvents;
            std::vector<double> shown;
            std::vector<double> longest;
            bool shownBreakfast = false;
            // One round more, not counted, in which the server starts.
            for (int round = 0; round <= rounds; ++round) {
                QElapsedTimer total;
                total.start();
                SourceViewController sidebar(store, SourceViewController::Services { nullptr, &events });
                sidebar.resize(260, 800);
                sidebar.show();
                const Measured measured = untilShown(sidebar, count, total);
                shownBreakfast = std::any_of(sidebar.events()->cbegin(), sidebar.events()->cend(),
                    [](const CalendarEvent &event) { return event.title == QLatin1String("Breakfast"); });
                if (round == 0)
                    continue;
                shown.push_back(measured.shown);
                longest.push_back(measured.longest);
            }
            out << QStringLiteral("%1, %2: shown %3 ms, longest step %4 ms (largest %5 ms)\n")
                       .arg(withServer ? QStringLiteral("server and file") : QStringLiteral("files only"),
                           isCrowded ? QStringLiteral("a minutely event from noon (%1 shown%2)")
                                           .arg(count)
                                           .arg(shownBreakfast ? QStringLiteral(", 08:00 among them") : QString())
                                     : QStringLiteral("%1 events").arg(count))
                       .arg(BenchmarkTiming::median(shown), 0, 'f', 1)
                       .arg(BenchmarkTiming::median(longest), 0, 'f', 1)
                       .arg(*std::max_element(longest.begin(), longest.end()), 0, 'f', 1);
        }
        Clock::shared().unfreeze();
    }
    return 0;
}
