// SPDX-License-Identifier: MIT
// What the program takes from a reader of the calendar server that goes wrong, with small stand-ins
// for the reader: answers too large, and a reader that falls silent.
#include "platform/CalendarServer.h"
#include "platform/Clock.h"
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

struct Asked
{
    bool done = false;
    std::optional<CalendarServer::ServedEvents> answer;
};

std::shared_ptr<Asked> ask(CalendarServer &server)
{
    auto asked = std::make_shared<Asked>();
    const qint64 day = QDateTime(QDate(2024, 3, 12), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    server.eventsMatching(day, day + 86400000, [asked](const std::optional<CalendarServer::ServedEvents> &answer) {
        asked->done = true;
        asked->answer = answer;
    });
    return asked;
}

// Whether the asker is answered before long, the event loop waiting for the reader meanwhile.
bool answeredSoon(const Asked &asked)
{
    // Wakes the loop only when nothing else does.
    QTimer patience;
    patience.setSingleShot(true);
    patience.start(30000);
    while (!asked.done && patience.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return asked.done;
}

// Answers its first query with 150 events.
const char ManyEvents[] = R"(read -r command id rest
printf '{"answer":"%s","files":[],"events":[' "$id"
i=0
while [ $i -lt 150 ]; do
  [ $i -eq 0 ] || printf ','
  printf '{"title":"Event %d","allDay":false,"start":%d000,"end":%d000}' $i $((1710237600 + i * 60)) $((1710237660 + i * 60))
  i=$((i + 1))
done
printf ']}\n'
exec sleep 3600
)";

// Answers its first query with a line longer than any answer, ended or not.
const char LongLine[] = R"(read -r command id rest
head -c 1100000 /dev/zero | tr '\0' x
echo
exec sleep 3600
)";
const char Unending[] = R"(read -r command id rest
head -c 1100000 /dev/zero | tr '\0' x
exec sleep 3600
)";

// Answers pings and nothing else, as a reader does while the server keeps it waiting; it leaves a
// mark once it has answered one.
const char AnswersPings[] = R"(while read -r line; do
  case "$line" in
    ping) echo '{"alive":true}'; touch "$0.answered";;
  esac
done
)";

// Answers its first query only after the time limit, once asked whether it is there; any later one
// at once.
const char AnswersLate[] = R"(read -r command id rest
read -r line
echo '{"alive":true}'
printf '{"answer":"%s","files":[],"events":[{"title":"Late","allDay":true,"startDate":"2024-03-12"}]}\n' "$id"
while read -r command id rest; do
  printf '{"answer":"%s","files":[],"events":[]}\n' "$id"
done
)";

// Answers every query at once.
const char Answers[] = R"(while read -r command id rest; do
  printf '{"answer":"%s","files":[],"events":[{"title":"Now","allDay":true,"startDate":"2024-03-12"}]}\n' "$id"
done
)";

// Tells of three changes while it reads the first query, then answers every query.
const char ChangesWhileAsked[] = R"(read -r command id rest
echo '{"changed":true}'
echo '{"changed":true}'
echo '{"changed":true}'
printf '{"answer":"%s","files":[],"events":[]}\n' "$id"
while read -r command id rest; do
  printf '{"answer":"%s","files":[],"events":[]}\n' "$id"
done
)";

// Tells of a change at every query, then answers it: a calendar that changes once a query.
const char ChangesAtEveryQuery[] = R"(while read -r command id rest; do
  echo '{"changed":true}'
  printf '{"answer":"%s","files":[],"events":[]}\n' "$id"
done
)";

// Reads nothing and answers nothing.
const char Silent[] = "exec sleep 3600\n";

// Answers the ping after the first query, and then nothing: it hangs after having answered once.
const char HangsAfterOnePing[] = R"(read -r line
read -r line
echo '{"alive":true}'
touch "$0.answered"
exec sleep 3600
)";
}

class tst_CalendarServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;

    QString reader(const char *name, const char *script) const
    {
        const QString path = m_root.filePath(QString::fromLatin1(name));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArrayLiteral("#!/bin/sh\n") + script) < 0)
            return {};
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

private Q_SLOTS:
    void init() { Clock::shared().freeze(QDateTime(QDate(2024, 3, 12), QTime(10, 0), Qt::UTC)); }
    void cleanup() { Clock::shared().unfreeze(); }

    // What is read of an answer is bounded: so many events, and a line no longer than an answer can
    // be, past which the reader is ended and the query answered with none.
    void answersAreBounded_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("events");
        QTest::newRow("many events") << QByteArray(ManyEvents) << CalendarLimits::maximumEvents;
        QTest::newRow("a line over the limit") << QByteArray(LongLine) << -1;
        QTest::newRow("a line without an end") << QByteArray(Unending) << -1;
    }

    void answersAreBounded()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, events);
        CalendarServer server(reader("reader", script.constData()));
        const std::shared_ptr<Asked> asked = ask(server);
        QTRY_VERIFY(asked->done);
        if (events < 0) {
            QVERIFY(!asked->answer);
            QCOMPARE(server.readerProcessId(), 0);
            return;
        }
        QVERIFY(asked->answer);
        QCOMPARE(asked->answer->events.size(), events);
        QCOMPARE(asked->answer->events.last().title, QStringLiteral("Event %1").arg(events - 1));
        QCOMPARE(asked->answer->more, qsizetype(150 - events));
    }

    // A reader that writes anything but a message of its protocol has gone wrong: it is ended at its
    // first such line, the query is answered with none, and it is not started again before the wait
    // after a failure. (Taken for a sign of life, junk kept a reader running at a core's full speed,
    // and each line announced a change that threw away the files' answer.)
    void junkEndsTheReader_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::newRow("endless junk") << QByteArray("exec yes 'garbage {not json'");
        QTest::newRow("random bytes") << QByteArray("head -c 100000 /dev/urandom; exec sleep 3600");
        const auto line = [](const char *json) {
            return QByteArrayLiteral("echo '") + json + QByteArrayLiteral("'; exec sleep 3600");
        };
        QTest::newRow("not an object") << line("[1, 2]");
        QTest::newRow("no message") << line(R"({"hello":true})");
        QTest::newRow("a message and more") << line(R"({"changed":true,"and":1})");
        QTest::newRow("alive, but false") << line(R"({"alive":false})");
        QTest::newRow("an answer to a query not asked") << line(R"({"answer":"7","files":[],"events":[]})");
        QTest::newRow("an answer without a number") << line(R"({"answer":"one","files":[],"events":[]})");
        QTest::newRow("an event without a start")
            << line(R"({"answer":"1","files":[],"events":[{"title":"A","allDay":false,"start":"soon","end":1}]})");
        QTest::newRow("files that are not text") << line(R"({"answer":"1","files":[1],"events":[]})");
        QTest::newRow("a count below none") << line(R"({"answer":"1","files":[],"more":-1,"events":[]})");
        // Well-formed notices, faster than the reader ever tells of changes: each would have the
        // calendars read again.
        QTest::newRow("endless change notices") << QByteArray("exec yes '{\"changed\":true}'");
        QTest::newRow("unread files that are not text")
            << line(R"({"answer":"1","files":[],"unread":["a"],"unreadFiles":[7],"events":[]})");
    }

    void junkEndsTheReader()
    {
        QFETCH(QByteArray, lines);
        CalendarServer server(reader("junk", "read -r command id rest\n" + lines + '\n'));
        QSignalSpy changed(&server, &CalendarServer::changed);
        const std::shared_ptr<Asked> asked = ask(server);
        QVERIFY(server.readerProcessId() > 0);
        QTRY_VERIFY(asked->done);
        QVERIFY(!asked->answer);
        QCOMPARE(server.readerProcessId(), 0);
        QVERIFY(changed.count() <= 1);
        QCOMPARE(server.waitingAskers(), 0);
        const std::shared_ptr<Asked> meanwhile = ask(server);
        QCOMPARE(server.readerProcessId(), 0);
        QTRY_VERIFY(meanwhile->done && !meanwhile->answer);
    }

    // An answer that comes after the time limit is announced as a change, and serves every query that
    // change brings (two windows ask): a calendar slower to read than the limit is not asked again and
    // again.
    void lateAnswerServesTheNextQueries()
    {
        CalendarServer server(reader("answers-late", AnswersLate));
        QSignalSpy changed(&server, &CalendarServer::changed);
        const std::shared_ptr<Asked> first = ask(server);
        Clock::shared().advance(CalendarServer::answerTimeLimitMSecs);
        QVERIFY(first->done && !first->answer);
        QTRY_COMPARE(changed.count(), 1);

        const std::shared_ptr<Asked> window = ask(server);
        const std::shared_ptr<Asked> otherWindow = ask(server);
        QTRY_VERIFY(window->done && otherWindow->done);
        for (const std::shared_ptr<Asked> &each : { window, otherWindow }) {
            QVERIFY(each->answer);
            QCOMPARE(each->answer->events.value(0).title, QStringLiteral("Late"));
        }
        QCOMPARE(server.queriesSent(), quint64(1));
        QCOMPARE(changed.count(), 1);
    }

    // One query in flight serves every asker of its day.
    void askersShareTheQueryInFlight()
    {
        CalendarServer server(reader("answers", Answers));
        const std::shared_ptr<Asked> window = ask(server);
        const std::shared_ptr<Asked> otherWindow = ask(server);
        QCOMPARE(server.queriesSent(), quint64(1));
        QTRY_VERIFY(window->done && otherWindow->done);
        QVERIFY(window->answer && otherWindow->answer);
        QCOMPARE(window->answer->events, otherWindow->answer->events);
        QCOMPARE(server.waitingAskers(), 0);
    }

    // Changes told while a query is in flight are announced once, when it is answered: however many
    // come, one read follows them.
    void changesWhileAskedAreAnnouncedOnce()
    {
        CalendarServer server(reader("changes-while-asked", ChangesWhileAsked));
        QSignalSpy changed(&server, &CalendarServer::changed);
        // As the calendar store does: each change brings a query.
        int asked = 0;
        connect(&server, &CalendarServer::changed, this, [&] {
            ++asked;
            ask(server);
        });
        const std::shared_ptr<Asked> first = ask(server);
        QTRY_VERIFY(first->done);
        QVERIFY(first->answer);
        QTRY_COMPARE(server.waitingAskers(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(server.queriesSent(), quint64(2));
        QVERIFY(server.readerProcessId() > 0);
    }

    // A reader that tells of a change every second, as it may while a calendar syncs for minutes, is
    // not taken for one gone wrong: its notices are counted against the time it has run.
    void aChangeASecondIsNoFlood()
    {
        CalendarServer server(reader("changes-at-every-query", ChangesAtEveryQuery));
        const std::shared_ptr<Asked> first = ask(server);
        const qint64 reader = server.readerProcessId();
        QVERIFY(reader > 0);
        QTRY_VERIFY(first->done && first->answer);
        for (int second = 0; second < 10 * 60; ++second) {
            Clock::shared().advance(CalendarLimits::changeNoticeIntervalMSecs);
            const std::shared_ptr<Asked> asked = ask(server);
            QVERIFY(answeredSoon(*asked));
            QVERIFY2(asked->answer, qPrintable(QStringLiteral("ended after %1 s").arg(second)));
        }
        QCOMPARE(server.readerProcessId(), reader);
    }

    // The wait after a reader stopped is counted on the monotonic clock: set back an hour, a stopped
    // reader was not started again for an hour; set forward, it was started again at once.
    void retryWaitIgnoresTheWallClock_data()
    {
        QTest::addColumn<qint64>("shift");
        QTest::newRow("set back an hour") << qint64(-3600 * 1000);
        QTest::newRow("set forward ten minutes") << qint64(600 * 1000);
    }

    void retryWaitIgnoresTheWallClock()
    {
        QFETCH(qint64, shift);
        CalendarServer server(reader("ends", "exit 2\n"));
        const std::shared_ptr<Asked> first = ask(server);
        QTRY_VERIFY(first->done);
        QTRY_COMPARE(server.readerProcessId(), 0);
        Clock::shared().freeze(Clock::shared().now().addMSecs(shift));
        Clock::shared().advance(CalendarServer::retryIntervalMSecs - 1);
        ask(server);
        QCOMPARE(server.readerProcessId(), 0);
        Clock::shared().advance(1);
        ask(server);
        QVERIFY(server.readerProcessId() > 0);
    }

    // The registry is watched on the session bus also where the environment does not name it (it is
    // then the user's bus in the runtime folder), under any version of its name.
    void registryWatchedWithoutABusAddress()
    {
        PrivateBus bus(PrivateBus::Services::None);
        const QByteArray address = bus.address();
        const qsizetype path = address.indexOf("path=");
        QVERIFY2(path >= 0, address.constData());
        const QByteArray socket = address.mid(path + 5, address.indexOf(',', path) - path - 5);
        QTemporaryDir runtime;
        QVERIFY(QFile::link(QFile::decodeName(socket), runtime.filePath(QStringLiteral("bus"))));
        const QByteArray sessionAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray runtimeFolder = qgetenv("XDG_RUNTIME_DIR");
        const auto restore = qScopeGuard([&] {
            qputenv("DBUS_SESSION_BUS_ADDRESS", sessionAddress);
            qputenv("XDG_RUNTIME_DIR", runtimeFolder);
        });
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));

        CalendarServer server(reader("ends", "exit 2\n"));
        QVERIFY(server.watchesRegistry());
        QSignalSpy changed(&server, &CalendarServer::changed);
        const std::shared_ptr<Asked> first = ask(server);
        QTRY_VERIFY(first->done);
        QTRY_COMPARE(server.readerProcessId(), 0);

        QDBusConnection connection
            = QDBusConnection::connectToBus(QString::fromLatin1(address), QStringLiteral("registry"));
        const auto disconnect = qScopeGuard([] { QDBusConnection::disconnectFromBus(QStringLiteral("registry")); });
        QVERIFY(connection.registerService(QStringLiteral("org.gnome.evolution.dataserver.Calendar9")));
        QVERIFY(connection.registerService(QStringLiteral("org.gnome.evolution.dataserver.Sources7")));
        QTRY_COMPARE(changed.count(), 1);
        QVERIFY(CalendarServer::isRegistryName(QStringLiteral("org.gnome.evolution.dataserver.Sources5")));
        QVERIFY(!CalendarServer::isRegistryName(QStringLiteral("org.gnome.evolution.dataserver.Calendar9")));
        QVERIFY(!CalendarServer::isRegistryName(QStringLiteral("org.gnome.evolution.dataserver.SourcesX")));
    }

    // A reader that answered a ping while its server kept it waiting is asked again at each query
    // while it stays silent: when it hangs later, that is seen, and it is ended.
    void laterHangIsSeen()
    {
        CalendarServer server(reader("hangs-after-one-ping", HangsAfterOnePing));
        QSignalSpy changed(&server, &CalendarServer::changed);
        const std::shared_ptr<Asked> first = ask(server);
        const qint64 hanging = server.readerProcessId();
        Clock::shared().advance(CalendarServer::answerTimeLimitMSecs);
        QVERIFY(first->done && !first->answer);
        QTRY_VERIFY(QFile::exists(m_root.filePath(QStringLiteral("hangs-after-one-ping.answered"))));
        QCoreApplication::processEvents();
        Clock::shared().advance(CalendarServer::answerTimeLimitMSecs);
        QCOMPARE(server.readerProcessId(), hanging);

        const std::shared_ptr<Asked> second = ask(server);
        QTRY_VERIFY(second->done && !second->answer);
        Clock::shared().advance(CalendarServer::answerTimeLimitMSecs);
        QCOMPARE(server.readerProcessId(), 0);
        QCOMPARE(changed.count(), 1);
        QTRY_VERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(hanging)));
    }

    // A reader that lets a query go unanswered is asked whether it is there: one that answers is left
    // to wait for its server; one that does not is ended, and started afresh by the next query unless
    // it hung a moment before too.
    void silentReader()
    {
        CalendarServer waiting(reader("answers-pings", AnswersPings));
        QSignalSpy waitingChanged(&waiting, &CalendarServer::changed);
        const std::shared_ptr<Asked> first = ask(waiting);
        const qint64 kept = waiting.readerProcessId();
        QVERIFY(kept > 0);
        Clock::shared().advance(CalendarServer::answerTimeLimitMSecs);
        QVERIFY(first->done && !first->answer);
        // The answer is in the pipe before the mark is made: one pass of the event loop reads it.
        QTRY_VERIFY(QFile::exists(m_root.filePath(QStringLiteral("answers-pings.answered"))));
        QCoreApplication::processEvents();
        Clock::shared().advance(CalendarServer::answerTimeLimitMSecs);
        QCOMPARE(waiting.readerProcessId(), kept);
        QCOMPARE(waitingChanged.count(), 0);

        CalendarServer silent(reader("silent", Silent));
        QSignalSpy silentChanged(&silent, &CalendarServer::changed);
        ask(silent);
        const qint64 hung = silent.readerProcessId();
        Clock::shared().advance(2 * CalendarServer::answerTimeLimitMSecs);
        QCOMPARE(silent.readerProcessId(), 0);
        QTRY_VERIFY(!QFile::exists(QStringLiteral("/proc/%1").arg(hung)));
        QCOMPARE(silentChanged.count(), 1);
        ask(silent);
        const qint64 fresh = silent.readerProcessId();
        QVERIFY(fresh > 0 && fresh != hung);

        // Hung again soon after: not started again before the wait after a failure.
        Clock::shared().advance(2 * CalendarServer::answerTimeLimitMSecs);
        QCOMPARE(silent.readerProcessId(), 0);
        QCOMPARE(silentChanged.count(), 1);
        const std::shared_ptr<Asked> meanwhile = ask(silent);
        QCOMPARE(silent.readerProcessId(), 0);
        QTRY_VERIFY(meanwhile->done && !meanwhile->answer);
        Clock::shared().advance(CalendarServer::retryIntervalMSecs);
        ask(silent);
        QVERIFY(silent.readerProcessId() > 0);
    }
};

QTEST_GUILESS_MAIN(tst_CalendarServer)
#include "tst_CalendarServer.moc"
