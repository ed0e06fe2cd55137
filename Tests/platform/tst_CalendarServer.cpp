// SPDX-License-Identifier: MIT
// What the program takes from a reader of the calendar server that goes wrong, with small stand-ins
// for the reader: answers too large, and a reader that falls silent.
#include "platform/CalendarServer.h"
#include "platform/Clock.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

struct Asked
{
    bool done = false;
    std::optional<CalendarServer::Answer> answer;
};

std::shared_ptr<Asked> ask(CalendarServer &server)
{
    auto asked = std::make_shared<Asked>();
    const qint64 now = Clock::shared().nowMSecs();
    server.eventsMatching(now, now + 86400000, [asked](const std::optional<CalendarServer::Answer> &answer) {
        asked->done = true;
        asked->answer = answer;
    });
    return asked;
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

// Reads nothing and answers nothing.
const char Silent[] = "exec sleep 3600\n";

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
        QTest::newRow("many events") << QByteArray(ManyEvents) << CalendarServer::maximumEvents;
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
