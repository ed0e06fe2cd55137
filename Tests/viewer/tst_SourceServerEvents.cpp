// SPDX-License-Identifier: MIT
// Today's events from the desktop's calendar server, started on demand on the test's own session
// bus: the rows and the table, changes made through the server, a bus without the server and a server
// that hangs.
#include "platform/CalendarLimits.h"
#include "platform/CalendarServer.h"
#include "platform/Clock.h"
#include "platform/EventStore.h"
#include "support/CalendarText.h"
#include "support/HelperServices.h"
#include "support/JournalLibrary.h"
#include "support/PrivateBus.h"
#include "support/ProcessTree.h"
#include "support/TestSupport.h"
#include "support/ViewerWindowSupport.h"
#include "viewer/EventCellView.h"
#include "viewer/SourceViewController.h"

#include <QAccessible>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTest>
#include <QUrl>

#include <csignal>
#include <ctime>

using CalendarText::calendar;
using CalendarText::vevent;

namespace {

const QString Registry = QStringLiteral("org.gnome.evolution.dataserver.Sources5");
const QString Calendars = QStringLiteral("org.gnome.evolution.dataserver.Calendar8");
// Waits that cover starting the server on a busy machine, where a sanitized reader runs several times
// slower.
constexpr int ServerWait = 30000 * (TestSupport::addressSanitizer ? 4 : 1);

struct UidRid
{
    QString uid;
    QString rid;
};

QDBusArgument &operator<<(QDBusArgument &argument, const UidRid &value)
{
    argument.beginStructure();
    argument << value.uid << value.rid;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, UidRid &value)
{
    argument.beginStructure();
    argument >> value.uid >> value.rid;
    argument.endStructure();
    return argument;
}

QString sourceText(const QString &name, bool enabled, const QString &more = {})
{
    return QStringLiteral("[Data Source]\nDisplayName=%1\nEnabled=%2\nParent=local-stub\n\n"
                          "[Calendar]\nBackendName=local\nSelected=true\n%3")
        .arg(name, enabled ? QStringLiteral("true") : QStringLiteral("false"), more);
}

std::pair<QDateTime, QDateTime> today()
{
    return { QDate(2024, 3, 12).startOfDay(), QDate(2024, 3, 13).startOfDay() };
}

// A start as the program writes it in the C locale ctest runs in.
QString shortTime(int hour, int minute)
{
    return QStringLiteral("%1:%2\u202f%3")
        .arg((hour + 11) % 12 + 1)
        .arg(minute, 2, 10, QChar(u'0'))
        .arg(hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

// The days on which the edges of the local day are tried: ordinary days in zones ahead of and behind
// UTC, and the two daylight-saving days of each.
struct EdgeDay
{
    const char *zone;
    QDate date;
};
const EdgeDay EdgeDays[] = { { "Europe/Berlin", QDate(2024, 2, 6) }, { "America/New_York", QDate(2024, 2, 8) },
    { "Pacific/Auckland", QDate(2024, 2, 13) }, { "Europe/Berlin", QDate(2024, 3, 31) },
    { "Europe/Berlin", QDate(2024, 10, 27) }, { "America/New_York", QDate(2024, 3, 10) },
    { "America/New_York", QDate(2024, 11, 3) } };
// Local starts of the minute-long events of each such day, and of those just before and after it.
const QStringList EdgeTimes { "00:00", "00:30", "09:00", "21:15", "23:30", "23:59" };

QString edgeEvents()
{
    QString events;
    const auto add = [&events](const EdgeDay &day, const QDate &date, const QString &time, const QString &title) {
        const QString start = date.toString(QStringLiteral("yyyyMMdd")) + u'T' + QString(time).remove(u':') + "00";
        events += vevent(QStringLiteral("edge-%1-%2").arg(QString::fromLatin1(day.zone), start), title,
            QStringLiteral("DTSTART;TZID=%1:%2\nDURATION:PT1M").arg(QString::fromLatin1(day.zone), start));
    };
    for (const EdgeDay &day : EdgeDays) {
        for (const QString &time : EdgeTimes)
            add(day, day.date, time, QStringLiteral("Edge ") + time);
        add(day, day.date.addDays(-1), QStringLiteral("23:59"), QStringLiteral("Edge day before"));
        add(day, day.date.addDays(1), QStringLiteral("00:00"), QStringLiteral("Edge day after"));
    }
    return events;
}

// The reader run directly, ended with this object.
struct DirectReader : QProcess
{
    ~DirectReader() override
    {
        kill();
        waitForFinished();
    }
};

// The processes of a name's owner and all its children.
QList<int> processTree(const QString &busName)
{
    const QDBusReply<uint> owner = QDBusConnection::sessionBus().interface()->servicePid(busName);
    return owner.isValid() ? ProcessTree::of(int(owner.value())) : QList<int>();
}

}

Q_DECLARE_METATYPE(UidRid)

class tst_SourceServerEvents : public QObject
{
    Q_OBJECT

    QString m_sessionData;
    QString m_sessionConfig;
    QTemporaryDir m_root;
    QString m_reader;
    std::unique_ptr<JournalLibrary> m_library;
    std::unique_ptr<HelperServices> m_services;
    std::unique_ptr<EventStore> m_store;
    std::unique_ptr<SourceViewController> m_sidebar;
    QList<int> m_stopped;
    // Today's events with the server (calendar by calendar) and from the files alone (sorted).
    const QStringList m_fromServer { "Holiday", "Standup", "Call with New York", "Yoga", "Review", "Dentist" };
    const QStringList m_fromFiles { "Holiday", "Standup", "Call with New York", "Review", "Dentist", "Yoga" };

    QString customFile() const { return m_root.filePath(QStringLiteral("custom/beta.ics")); }
    QString extraFile() const { return m_root.filePath(QStringLiteral("files/extra.ics")); }

    EventStore::Sources sources(bool withServer) const
    {
        EventStore::Sources made;
        made.dataHome = m_sessionData;
        made.configHome = m_sessionConfig;
        made.home = QDir::homePath();
        made.calendarFiles = { customFile(), extraFile() };
        if (withServer)
            made.calendarReader = m_reader;
        return made;
    }

    SourceViewController &makeSidebar(bool withServer = true) { return makeSidebar(sources(withServer)); }

    SourceViewController &makeSidebar(const EventStore::Sources &sources)
    {
        m_store = std::make_unique<EventStore>(sources);
        m_sidebar = std::make_unique<SourceViewController>(
            m_library->store(), SourceViewController::Services { m_services->weather.get(), m_store.get() });
        m_sidebar->resize(240, 700);
        m_sidebar->show();
        return *m_sidebar;
    }

    QStringList shownTitles() const { return TestSupport::shownEventTitles(*m_sidebar); }

    EventCellView *cell(int row) const
    {
        return qobject_cast<EventCellView *>(m_sidebar->eventTableView()->cellWidget(row, 0));
    }

    // The calendar of a source, opened through the calendar factory for as long as the test runs.
    std::unique_ptr<QDBusInterface> openCalendar(const QString &uid)
    {
        QDBusInterface factory(Calendars, QStringLiteral("/org/gnome/evolution/dataserver/CalendarFactory"),
            QStringLiteral("org.gnome.evolution.dataserver.CalendarFactory"));
        const QDBusMessage opened = factory.call(QStringLiteral("OpenCalendar"), uid);
        if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() != 2)
            return nullptr;
        auto made = std::make_unique<QDBusInterface>(opened.arguments().at(1).toString(),
            opened.arguments().at(0).toString(), QStringLiteral("org.gnome.evolution.dataserver.Calendar"));
        if (made->call(QStringLiteral("Open")).type() != QDBusMessage::ReplyMessage)
            return nullptr;
        return made;
    }

    QString sourceObject(const QString &uid) const
    {
        const QString manager = QStringLiteral("/org/gnome/evolution/dataserver/SourceManager");
        QDBusInterface introspectable(Registry, manager, QStringLiteral("org.freedesktop.DBus.Introspectable"));
        const QDBusReply<QString> xml = introspectable.call(QStringLiteral("Introspect"));
        const QRegularExpression node(QStringLiteral("<node name=\"(Source_\\d+)\""));
        for (auto match = node.globalMatch(xml.value()); match.hasNext();) {
            const QString path = manager + u'/' + match.next().captured(1);
            QDBusInterface properties(Registry, path, QStringLiteral("org.freedesktop.DBus.Properties"));
            const QDBusReply<QDBusVariant> found = properties.call(
                QStringLiteral("Get"), QStringLiteral("org.gnome.evolution.dataserver.Source"), QStringLiteral("UID"));
            if (found.isValid() && found.value().variant().toString() == uid)
                return path;
        }
        return {};
    }

    // The reader run directly, as the program runs it.
    void startReader(DirectReader &reader) const
    {
        reader.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        reader.start(m_reader, { QString::number(QCoreApplication::applicationPid()) });
        QVERIFY(reader.waitForStarted());
    }

    static void ask(QProcess &reader, const QString &id, const QDate &date)
    {
        reader.write(QStringLiteral("query %1 %2 %3 Europe/Berlin\n")
                         .arg(id)
                         .arg(date.startOfDay().toSecsSinceEpoch())
                         .arg(date.addDays(1).startOfDay().toSecsSinceEpoch())
                         .toLatin1());
    }

    // The reader's next line that holds one of the keys; a change it reports meanwhile is passed over,
    // and counted.
    static QJsonObject nextLine(QProcess &reader, const QStringList &keys, int *changes = nullptr)
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ServerWait) {
            while (reader.canReadLine()) {
                const QJsonObject line = QJsonDocument::fromJson(reader.readLine()).object();
                for (const QString &key : keys) {
                    if (line.contains(key))
                        return line;
                }
                if (changes && line.contains(QLatin1String("changed")))
                    ++*changes;
            }
            reader.waitForReadyRead(1000);
        }
        return {};
    }

    void resumeStopped()
    {
        for (int pid : std::as_const(m_stopped))
            ::kill(pid, SIGCONT);
        m_stopped.clear();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        qDBusRegisterMetaType<UidRid>();
        qDBusRegisterMetaType<QList<UidRid>>();
        // The server runs with the session's directories; the library's fixture moves XDG_DATA_HOME.
        m_sessionData = qEnvironmentVariable("XDG_DATA_HOME");
        m_sessionConfig = qEnvironmentVariable("XDG_CONFIG_HOME");
        QVERIFY(!m_sessionData.isEmpty() && !m_sessionConfig.isEmpty());
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY2(QDBusConnection::sessionBus().interface()->activatableServiceNames().value().contains(Registry),
            "evolution-data-server is not installed (Tools/install-deps)");
        qunsetenv("LARKWAY_CALENDAR_SERVER");
        m_reader = EventStore::Sources::fromEnvironment().calendarReader;
        QVERIFY2(QFileInfo(m_reader).isExecutable(), qPrintable(m_reader));

        // Written before the server starts, which reads them then: a calendar in the server's own
        // folder, one it keeps in a file of the user's (also named in the setting), and one switched
        // off; and a file that only the setting names.
        const QString sourcesFolder = m_sessionConfig + QStringLiteral("/evolution/sources/");
        const QString ownFolder = m_sessionData + QStringLiteral("/evolution/calendar/");
        QVERIFY(CalendarText::writeFile(sourcesFolder + QStringLiteral("larkway-alpha.source"),
            (sourceText(QStringLiteral("Larkway Alpha"), true)).toUtf8()));
        QVERIFY(CalendarText::writeFile(ownFolder + QStringLiteral("larkway-alpha/calendar.ics"),
            (calendar({ vevent("standup", "Standup",
                            "DTSTART;TZID=Europe/Berlin:20240312T090000\nDTEND;TZID=Europe/Berlin:20240312T091500"),
                 vevent("holiday", "Holiday", "DTSTART;VALUE=DATE:20240312\nDTEND;VALUE=DATE:20240313"),
                 vevent("yoga", "Yoga",
                     "DTSTART;TZID=Europe/Berlin:20240102T190000\nDTEND;TZID=Europe/Berlin:20240102T200000\n"
                     "RRULE:FREQ=WEEKLY;BYDAY=TU"),
                 vevent("call", "Call with New York", "DTSTART;TZID=America/New_York:20240312T080000\nDURATION:PT30M"),
                 vevent(
                     "breakfast", "Breakfast tomorrow", "DTSTART;TZID=Europe/Berlin:20240313T000000\nDURATION:PT1H") }))
                .toUtf8()));
        QVERIFY(CalendarText::writeFile(sourcesFolder + QStringLiteral("larkway-beta.source"),
            (sourceText(QStringLiteral("Larkway Beta"), true,
                 QStringLiteral("\n[Local Backend]\nCustomFile=%1\n")
                     .arg(QUrl::fromLocalFile(customFile()).toString())))
                .toUtf8()));
        QVERIFY(CalendarText::writeFile(customFile(),
            (calendar({ vevent("review", "Review",
                 "DTSTART;TZID=Europe/Berlin:20240312T150000\nDTEND;TZID=Europe/Berlin:20240312T160000") }))
                .toUtf8()));
        QVERIFY(CalendarText::writeFile(sourcesFolder + QStringLiteral("larkway-hidden.source"),
            (sourceText(QStringLiteral("Hidden"), false)).toUtf8()));
        QVERIFY(CalendarText::writeFile(ownFolder + QStringLiteral("larkway-hidden/calendar.ics"),
            (calendar({ vevent("hidden", "Switched off", "DTSTART:20240312T100000Z\nDURATION:PT1H") })).toUtf8()));
        QVERIFY(CalendarText::writeFile(extraFile(),
            calendar({ vevent("dentist", "Dentist", "DTSTART:20240312T163000\nDURATION:PT30M"),
                         vevent("breakfast", "Breakfast", "DTSTART:20240514T080000\nDURATION:PT30M") })
                .toUtf8()));
        // A crowded day: an event every minute from noon in one calendar, one at 09:00 in a calendar
        // after it and one at 08:00 in a file; and a day with an event every half minute.
        QVERIFY(CalendarText::writeFile(sourcesFolder + QStringLiteral("larkway-crowded.source"),
            sourceText(QStringLiteral("Larkway Crowded"), true).toUtf8()));
        QVERIFY(CalendarText::writeFile(ownFolder + QStringLiteral("larkway-crowded/calendar.ics"),
            calendar({ vevent("noon", "From noon",
                         "DTSTART;TZID=Europe/Berlin:20240514T120000\nDURATION:PT1M\nRRULE:FREQ=MINUTELY;COUNT=720") })
                .toUtf8()));
        QVERIFY(CalendarText::writeFile(sourcesFolder + QStringLiteral("larkway-later.source"),
            sourceText(QStringLiteral("Larkway Later"), true).toUtf8()));
        QVERIFY(CalendarText::writeFile(ownFolder + QStringLiteral("larkway-later/calendar.ics"),
            calendar(
                { vevent("later", "Later", "DTSTART;TZID=Europe/Berlin:20240514T090000\nDURATION:PT1H"),
                    vevent("dense", "Every half minute",
                        "DTSTART;TZID=Europe/Berlin:20240520T000000\nDURATION:PT10S\nRRULE:FREQ=SECONDLY;INTERVAL=30;"
                        "COUNT=2880") })
                .toUtf8()));
        QVERIFY(CalendarText::writeFile(sourcesFolder + QStringLiteral("larkway-flood.source"),
            (sourceText(QStringLiteral("Larkway Flood"), true)).toUtf8()));
        QVERIFY(CalendarText::writeFile(ownFolder + QStringLiteral("larkway-flood/calendar.ics"),
            (calendar(
                 { vevent("minutely", "Every minute",
                       "DTSTART;TZID=Europe/Berlin:20240509T000000\nDURATION:PT1M\nRRULE:FREQ=MINUTELY;COUNT=1440"),
                     vevent("long", QStringLiteral("Long ") + QString(5000, u'\u00e9'),
                         "DTSTART;TZID=Europe/Berlin:20240510T090000\nDURATION:PT1H") }))
                .toUtf8()));
        QVERIFY(CalendarText::writeFile(sourcesFolder + QStringLiteral("larkway-edges.source"),
            (sourceText(QStringLiteral("Larkway Edges"), true)).toUtf8()));
        QVERIFY(CalendarText::writeFile(
            ownFolder + QStringLiteral("larkway-edges/calendar.ics"), (calendar({ edgeEvents() })).toUtf8()));
    }

    void init()
    {
        m_library = std::make_unique<JournalLibrary>();
        m_services = std::make_unique<HelperServices>();
        m_services->startWeather();
        Clock::shared().freeze(QDateTime(QDate(2024, 3, 12), QTime(10, 0), Qt::LocalTime).toUTC());
    }

    void cleanup()
    {
        resumeStopped();
        m_sidebar.reset();
        m_store.reset();
        m_services.reset();
        m_library.reset();
        Clock::shared().unfreeze();
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    // Each enabled calendar of the server once, in its order, then the setting's other files; a
    // timed event shows its local start, an all-day one none; the table grows to show every row.
    void rowsFromTheServer()
    {
        SourceViewController &sidebar = makeSidebar();
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(), m_fromServer, ServerWait);
        QCOMPARE(sidebar.numberOfRowsInTableView(), 8);
        QTRY_COMPARE(sidebar.eventTableHeight(), (2.0 + 17.0) * 6 + 4.0 + 8.0);
        QCOMPARE(cell(1)->eventTitle()->text(), QStringLiteral("Holiday"));
        QVERIFY(cell(1)->eventTime()->text().isEmpty());
        QCOMPARE(cell(2)->eventTime()->text(), shortTime(9, 0));
        QCOMPARE(cell(3)->eventTime()->text(), shortTime(13, 0));
        QCOMPARE(cell(4)->eventTime()->text(), shortTime(19, 0));

        // The reader ends with its store.
        const qint64 reader = m_store->calendarServer()->readerProcessId();
        QVERIFY(reader > 0);
        m_sidebar.reset();
        m_store.reset();
        QVERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(reader)));
    }

    // Every event of the local day shows, from its first minute to its last, and none of the day before
    // or after, whatever the zone's offset from UTC and on the days the clocks change.
    void dayEnds_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDate>("date");
        for (const EdgeDay &day : EdgeDays)
            QTest::addRow("%s %s", day.zone, qPrintable(day.date.toString(Qt::ISODate)))
                << QByteArray(day.zone) << day.date;
    }

    void dayEnds()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDate, date);
        qputenv("TZ", zone);
        tzset();
        Clock::shared().freeze(QDateTime(date, QTime(12, 0), Qt::LocalTime).toUTC());
        makeSidebar();
        QStringList expected;
        for (const QString &time : EdgeTimes)
            expected << QStringLiteral("Edge ") + time;
        const auto edges = [this] {
            QStringList titles = shownTitles().filter(QRegularExpression(QStringLiteral("^Edge ")));
            titles.sort();
            return titles;
        };
        QTRY_COMPARE_WITH_TIMEOUT(edges(), expected, ServerWait);
        // From the server, not the files that stand in for it.
        QVERIFY(m_store->calendarServer()->readerProcessId() > 0);
        QCOMPARE(
            cell(1 + int(shownTitles().indexOf(QStringLiteral("Edge 23:59"))))->eventTime()->text(), shortTime(23, 59));
    }

    // An answer is bounded: a day with an event every minute gives the first events only, and a long
    // title is cut.
    void readerBoundsItsAnswers()
    {
        DirectReader reader;
        startReader(reader);
        ask(reader, QStringLiteral("1"), QDate(2024, 5, 9));
        const QJsonObject flooded = nextLine(reader, { QStringLiteral("answer") });
        const QJsonArray events = flooded.value(QLatin1String("events")).toArray();
        QCOMPARE(events.size(), CalendarLimits::maximumEvents);
        QCOMPARE(events.first().toObject().value(QLatin1String("title")).toString(), QStringLiteral("Every minute"));
        QCOMPARE(flooded.value(QLatin1String("more")).toInt(), 1440 - CalendarLimits::maximumEvents);
        ask(reader, QStringLiteral("2"), QDate(2024, 5, 10));
        const QJsonObject long_ = nextLine(reader, { QStringLiteral("answer") });
        const QString title = long_.value(QLatin1String("events"))
                                  .toArray()
                                  .first()
                                  .toObject()
                                  .value(QLatin1String("title"))
                                  .toString();
        QCOMPARE(title, QStringLiteral("Long ") + QString(251, u'\u00e9'));
    }

    // However many changes the server signals at once (a calendar being synced), the reader tells of
    // them once in CalendarLimits::changeNoticeIntervalMSecs at most, and the answer after them holds
    // them all.
    void readerTellsOfManyChangesOnce()
    {
        DirectReader reader;
        startReader(reader);
        ask(reader, QStringLiteral("1"), QDate(2024, 3, 12));
        QVERIFY(nextLine(reader, { QStringLiteral("answer") }).contains(QLatin1String("events")));
        const std::unique_ptr<QDBusInterface> alpha = openCalendar(QStringLiteral("larkway-alpha"));
        QVERIFY(alpha);

        QElapsedTimer told;
        told.start();
        constexpr int added = 40;
        for (int index = 0; index < added; ++index) {
            const QDBusMessage created = alpha->call(QStringLiteral("CreateObjects"),
                QStringList { vevent(QStringLiteral("synced-%1").arg(index), QStringLiteral("Synced"),
                    "DTSTART:20240312T120000Z\nDTEND:20240312T121000Z")
                                  .replace(QLatin1String("\n"), QLatin1String("\r\n")) },
                uint(0));
            QCOMPARE(created.type(), QDBusMessage::ReplyMessage);
        }
        int changes = 0;
        QVERIFY(nextLine(reader, { QStringLiteral("changed") }).contains(QLatin1String("changed")));
        ++changes;
        ask(reader, QStringLiteral("2"), QDate(2024, 3, 12));
        const QJsonObject answer = nextLine(reader, { QStringLiteral("answer") }, &changes);
        const qint64 elapsed = told.elapsed();
        qInfo("%d notices for %d changes in %lld ms", changes, added, elapsed);
        QVERIFY2(changes <= 1 + elapsed / CalendarLimits::changeNoticeIntervalMSecs,
            qPrintable(QStringLiteral("%1 notices in %2 ms").arg(changes).arg(elapsed)));
        int synced = 0;
        for (const QJsonValue &event : answer.value(QLatin1String("events")).toArray())
            synced += event.toObject().value(QLatin1String("title")).toString() == QLatin1String("Synced");
        QCOMPARE(synced, added);

        QList<UidRid> created;
        for (int index = 0; index < added; ++index)
            created.append({ QStringLiteral("synced-%1").arg(index), QString() });
        QCOMPARE(
            alpha->call(QStringLiteral("RemoveObjects"), QVariant::fromValue(created), QStringLiteral("all"), uint(0))
                .type(),
            QDBusMessage::ReplyMessage);
    }

    // Of a crowded day the sidebar lists the events that start earliest across every calendar and file,
    // calendar by calendar as it lists them otherwise, and says how many more there are.
    void crowdedDayKeepsTheEarliest()
    {
        Clock::shared().freeze(QDateTime(QDate(2024, 5, 14), QTime(10, 0), Qt::LocalTime).toUTC());
        makeSidebar();
        const auto count = [this] { return m_sidebar->events() ? int(m_sidebar->events()->size()) : 0; };
        QTRY_COMPARE_WITH_TIMEOUT(count(), CalendarLimits::maximumEvents, ServerWait);
        QVERIFY(m_store->calendarServer()->readerProcessId() > 0);
        const QStringList titles = shownTitles();
        QCOMPARE(titles.count(QStringLiteral("From noon")), CalendarLimits::maximumEvents - 2);
        QCOMPARE(titles.mid(CalendarLimits::maximumEvents - 2), (QStringList { "Later", "Breakfast" }));
        QCOMPARE(cell(CalendarLimits::maximumEvents - 2)->eventTime()->text(), shortTime(13, 37));
        // The rest of the minutes, and Yoga at 19:00.
        auto *more = m_sidebar->findChild<QLabel *>(QStringLiteral("moreEventsLabel"));
        QVERIFY(more && more->isVisible());
        QCOMPARE(more->text(), QStringLiteral("623 more event(s)"));
        QAccessibleInterface *read = QAccessible::queryAccessibleInterface(more);
        QVERIFY(read);
        QCOMPARE(read->text(QAccessible::Name), more->text());
    }

    // The reader answers a ping at once while a thread expands a calendar dense enough to take a while.
    void readerAnswersPingsWhileItExpands()
    {
        DirectReader reader;
        startReader(reader);
        ask(reader, QStringLiteral("1"), QDate(2024, 3, 12));
        QVERIFY(nextLine(reader, { QStringLiteral("answer") }).contains(QLatin1String("events")));

        QElapsedTimer answering;
        answering.start();
        ask(reader, QStringLiteral("2"), QDate(2024, 5, 20));
        qint64 longestPing = 0;
        QJsonObject answer;
        while (answer.isEmpty() && answering.elapsed() < ServerWait) {
            QElapsedTimer ping;
            ping.start();
            reader.write("ping\n");
            const QJsonObject line = nextLine(reader, { QStringLiteral("alive"), QStringLiteral("answer") });
            if (line.contains(QLatin1String("answer"))) {
                answer = line;
                // The ping's own answer follows.
                QVERIFY(nextLine(reader, { QStringLiteral("alive") }).contains(QLatin1String("alive")));
            }
            longestPing = std::max(longestPing, ping.elapsed());
        }
        const qint64 took = answering.elapsed();
        qInfo("answered in %lld ms, pings within %lld ms", took, longestPing);
        QVERIFY2(longestPing < took / 4,
            qPrintable(QStringLiteral("%1 ms for a ping, %2 ms for the answer").arg(longestPing).arg(took)));
        QCOMPARE(answer.value(QLatin1String("answer")).toString(), QStringLiteral("2"));
        QCOMPARE(answer.value(QLatin1String("events")).toArray().size(), CalendarLimits::maximumEvents);
        QCOMPARE(answer.value(QLatin1String("more")).toInt(), 2880 - CalendarLimits::maximumEvents);
    }

    // A calendar whose query fails is named in the answer, so that its own file stands in for it.
    void calendarThatCannotBeRead()
    {
        DirectReader reader;
        startReader(reader);
        ask(reader, QStringLiteral("1"), QDate(2024, 3, 12));
        const QJsonObject first = nextLine(reader, { QStringLiteral("answer") });
        QVERIFY(first.value(QLatin1String("unread")).toArray().isEmpty());
        QCOMPARE(first.value(QLatin1String("events")).toArray().size(), m_fromServer.size() - 1);

        // The calendars' backends end; the query made before the reader opens them again fails.
        const QList<int> calendars = processTree(Calendars);
        QVERIFY(!calendars.isEmpty());
        for (int pid : calendars)
            QCOMPARE(::kill(pid, SIGKILL), 0);
        ask(reader, QStringLiteral("2"), QDate(2024, 3, 12));
        const QJsonObject failed = nextLine(reader, { QStringLiteral("answer") });
        const QJsonArray unread = failed.value(QLatin1String("unread")).toArray();
        QVERIFY2(unread.contains(QStringLiteral("larkway-alpha")), QJsonDocument(failed).toJson().constData());
        // The built-in calendar by its UID (its folder is "system"), and the one kept in a file of its own
        // by that file too.
        QVERIFY(unread.contains(QStringLiteral("system-calendar")));
        QVERIFY(!failed.value(QLatin1String("files")).toArray().contains(customFile()));
        QVERIFY(failed.value(QLatin1String("unreadFiles")).toArray().contains(customFile()));
    }

    // The reader answers a ping at once while a query waits for a server that does not answer.
    void readerAnswersPingsWhileTheServerHangs()
    {
        DirectReader reader;
        startReader(reader);
        ask(reader, QStringLiteral("1"), QDate(2024, 3, 12));
        QVERIFY(nextLine(reader, { QStringLiteral("answer") }).contains(QLatin1String("events")));

        m_stopped = processTree(Calendars);
        QVERIFY(!m_stopped.isEmpty());
        for (int pid : std::as_const(m_stopped))
            QCOMPARE(::kill(pid, SIGSTOP), 0);
        ask(reader, QStringLiteral("2"), QDate(2024, 3, 12));
        reader.write("ping\n");
        const QJsonObject first = nextLine(reader, { QStringLiteral("alive"), QStringLiteral("answer") });
        QCOMPARE(first, QJsonObject({ { QStringLiteral("alive"), true } }));

        resumeStopped();
        QCOMPARE(nextLine(reader, { QStringLiteral("answer") }).value(QLatin1String("answer")).toString(),
            QStringLiteral("2"));
    }

    // On a bus where the server cannot be started the files are read as they are without it.
    void filesWithoutTheServer()
    {
        const PrivateBus bus(PrivateBus::Services::None);
        QVERIFY(!bus.address().isEmpty());
        const QByteArray sessionAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const auto restoreBus = qScopeGuard([&] { qputenv("DBUS_SESSION_BUS_ADDRESS", sessionAddress); });
        // The reader starts with the sidebar's first query, on the bus of that moment.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());
        SourceViewController &sidebar = makeSidebar();
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(), m_fromFiles, ServerWait);
        QTRY_COMPARE(m_store->calendarServer()->readerProcessId(), 0);
        QTRY_COMPARE(sidebar.eventTableHeight(), (2.0 + 17.0) * 6 + 4.0 + 8.0);
        QCOMPARE(cell(3)->eventTime()->text(), shortTime(13, 0));

        // As a store that never asks the server.
        const std::unique_ptr<EventStore> files = std::make_unique<EventStore>(sources(false));
        std::optional<QList<CalendarEvent>> read;
        QObject context;
        files->eventsMatching(
            today().first, today().second, &context, [&read](const EventStore::Events &found) { read = found.events; });
        QTRY_VERIFY(read);
        QCOMPARE(*read, *sidebar.events());
    }

    // A server that stops answering is given the time limit, then the files are read; it is not
    // waited for again until it answers, and what it answers then shows.
    void hungServer()
    {
        makeSidebar();
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(), m_fromServer, ServerWait);

        m_stopped = processTree(Calendars);
        QVERIFY(!m_stopped.isEmpty());
        for (int pid : std::as_const(m_stopped))
            QCOMPARE(::kill(pid, SIGSTOP), 0);
        m_sidebar->updateEventUI();
        Clock::shared().advance(CalendarServer::answerTimeLimitMSecs);
        QTRY_COMPARE(shownTitles(), m_fromFiles);

        // Not waited for again: the next query is answered without the clock moving.
        std::optional<QList<CalendarEvent>> read;
        QObject context;
        m_store->eventsMatching(
            today().first, today().second, &context, [&read](const EventStore::Events &found) { read = found.events; });
        QTRY_VERIFY(read);
        QCOMPARE(read->size(), m_fromFiles.size());

        resumeStopped();
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(), m_fromServer, ServerWait);
    }

    // A reader that stops answering altogether is ended once it does not answer a ping either, and one
    // started afresh serves the events again.
    void hungReader()
    {
        makeSidebar();
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(), m_fromServer, ServerWait);
        const qint64 reader = m_store->calendarServer()->readerProcessId();
        QCOMPARE(::kill(pid_t(reader), SIGSTOP), 0);
        m_sidebar->updateEventUI();
        Clock::shared().advance(CalendarServer::answerTimeLimitMSecs);
        QTRY_COMPARE(shownTitles(), m_fromFiles);

        Clock::shared().advance(CalendarServer::answerTimeLimitMSecs);
        QTRY_VERIFY(!QFileInfo::exists(QStringLiteral("/proc/%1").arg(reader)));
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(), m_fromServer, ServerWait);
        QVERIFY(m_store->calendarServer()->readerProcessId() != reader);
    }

    // A server that comes after the reader gave up on it is tried again when its name shows on the bus,
    // and on the next day, without the wait after a failure.
    void serverThatAppearsLater_data()
    {
        QTest::addColumn<bool>("nextDay");
        QTest::newRow("its name shows") << false;
        QTest::newRow("the next day") << true;
    }

    void serverThatAppearsLater()
    {
        QFETCH(bool, nextDay);
        if (nextDay)
            Clock::shared().freeze(QDateTime(QDate(2024, 3, 12), QTime(23, 59, 40), Qt::LocalTime).toUTC());
        // Directories of its own, where a calendar that only the server knows holds an event every day.
        const QString root = m_root.filePath(QStringLiteral("later"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : { "DATA", "CONFIG", "CACHE" })
            environment.insert(QStringLiteral("XDG_%1_HOME").arg(QString::fromLatin1(name)),
                root + u'/' + QString::fromLatin1(name).toLower());
        const QString team = root + QStringLiteral("/team.ics");
        QVERIFY(CalendarText::writeFile(root + QStringLiteral("/config/evolution/sources/larkway-team.source"),
            (sourceText(QStringLiteral("Team"), true,
                 QStringLiteral("\n[Local Backend]\nCustomFile=%1\n").arg(QUrl::fromLocalFile(team).toString())))
                .toUtf8()));
        QVERIFY(CalendarText::writeFile(team,
            (calendar({ vevent(
                 "team", "Team", "DTSTART;TZID=Europe/Berlin:20240101T120000\nDURATION:PT1H\nRRULE:FREQ=DAILY") }))
                .toUtf8()));
        PrivateBus bus(PrivateBus::Services::AddedLater, environment);
        QVERIFY(!bus.address().isEmpty());
        const QByteArray sessionAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const auto restoreBus = qScopeGuard([&] {
            m_sidebar.reset();
            m_store.reset();
            qputenv("DBUS_SESSION_BUS_ADDRESS", sessionAddress);
        });
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address());
        EventStore::Sources later = sources(true);
        later.dataHome = environment.value(QStringLiteral("XDG_DATA_HOME"));
        later.configHome = environment.value(QStringLiteral("XDG_CONFIG_HOME"));
        later.calendarFiles.clear();
        makeSidebar(later);
        QTRY_VERIFY(m_sidebar->events());
        QTRY_COMPARE(m_store->calendarServer()->readerProcessId(), 0);
        QVERIFY(shownTitles().isEmpty());

        QVERIFY(bus.addServices({ Registry, Calendars, QStringLiteral("ca.desrt.dconf") }));
        if (nextDay) {
            Clock::shared().advance(30 * 1000);
        } else {
            const QDBusConnection connection
                = QDBusConnection::connectToBus(QString::fromLatin1(bus.address()), QStringLiteral("later"));
            const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("later")); });
            QVERIFY(connection.interface()->startService(Registry).isValid());
        }
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(), QStringList { "Team" }, ServerWait);
    }

    // A reader that ends after answering hands the events to the files at once; a while later it is
    // started again.
    void readerThatEnds()
    {
        makeSidebar();
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(), m_fromServer, ServerWait);
        const qint64 reader = m_store->calendarServer()->readerProcessId();
        QCOMPARE(::kill(pid_t(reader), SIGKILL), 0);
        QTRY_COMPARE(shownTitles(), m_fromFiles);
        QCOMPARE(m_store->calendarServer()->readerProcessId(), 0);
        Clock::shared().advance(CalendarServer::retryIntervalMSecs);
        m_sidebar->updateEventUI();
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(), m_fromServer, ServerWait);
        QVERIFY(m_store->calendarServer()->readerProcessId() != reader);
    }

    // Events added and removed through the server, and a calendar switched off, show without
    // anything done in the sidebar.
    void changesThroughTheServer()
    {
        SourceViewController &sidebar = makeSidebar();
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(), m_fromServer, ServerWait);
        const std::unique_ptr<QDBusInterface> alpha = openCalendar(QStringLiteral("larkway-alpha"));
        QVERIFY(alpha);

        const QDBusMessage created = alpha->call(QStringLiteral("CreateObjects"),
            QStringList { vevent("added", "Added", "DTSTART:20240312T100000Z\nDTEND:20240312T110000Z")
                              .replace(QLatin1String("\n"), QLatin1String("\r\n")) },
            uint(0));
        QCOMPARE(created.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(),
            (QStringList { "Holiday", "Standup", "Added", "Call with New York", "Yoga", "Review", "Dentist" }),
            ServerWait);

        const QDBusMessage removed = alpha->call(QStringLiteral("RemoveObjects"),
            QVariant::fromValue(
                QList<UidRid> { { QStringLiteral("standup"), QString() }, { QStringLiteral("yoga"), QString() } }),
            QStringLiteral("all"), uint(0));
        QCOMPARE(removed.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE_WITH_TIMEOUT(
            shownTitles(), (QStringList { "Holiday", "Added", "Call with New York", "Review", "Dentist" }), ServerWait);

        // Switched off in the server, the calendar's own file is not read either.
        const QString path = sourceObject(QStringLiteral("larkway-alpha"));
        QVERIFY(!path.isEmpty());
        QDBusInterface writable(Registry, path, QStringLiteral("org.gnome.evolution.dataserver.Source.Writable"));
        const QDBusMessage written
            = writable.call(QStringLiteral("Write"), sourceText(QStringLiteral("Larkway Alpha"), false));
        QCOMPARE(written.type(), QDBusMessage::ReplyMessage);
        QTRY_COMPARE_WITH_TIMEOUT(shownTitles(), (QStringList { "Review", "Dentist" }), ServerWait);
        QCOMPARE(sidebar.numberOfRowsInTableView(), 4);
        QCOMPARE(sidebar.eventTableHeight(), (2.0 + 17.0) * 2 + 4.0 + 8.0);
    }
};

QTEST_MAIN(tst_SourceServerEvents)
#include "tst_SourceServerEvents.moc"
