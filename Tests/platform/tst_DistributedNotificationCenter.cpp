// SPDX-License-Identifier: MIT
#include "platform/BusName.h"
#include "platform/DistributedNotificationCenter.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// The test binary started again in a second role, on the same session bus.
namespace child {

// Read by main to choose a child role. Any other value, or none, runs the test suite instead.
const char roleVariable[] = "LARKWAY_TEST_CHILD_ROLE";

// Observes "Ping", then takes its name; prints what it heard and leaves after the first ping.
int listen(const QString &busName)
{
    QObject receiver;
    // The lambda writes one line and then ends the child's event loop with 0. A single post
    // therefore shows as exactly one "heard Ping" line and exit code 0 in the parent.
    DistributedNotificationCenter::defaultCenter().addObserver(&receiver, "Ping", [] {
        std::fputs("heard Ping\n", stdout);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    BusName name(busName);
    // Exit code 2 means the name could not be taken. It is kept apart from 0 for a heard ping and
    // 3 for silence.
    if (!name.isOwned())
        return 2;
    // With no ping after 10 s the child leaves with 3. That is before the parent's 15 s wait runs
    // out, so a lost ping shows as a wrong exit code rather than a timeout.
    QTimer::singleShot(10000, [] { QCoreApplication::exit(3); });
    return QCoreApplication::exec();
}

// Tries to own the name; answers 0 when it did, 1 when another process holds it.
int claim(const QString &busName)
{
    // The exit code is all the parent reads. The name is held only while this BusName exists.
    BusName name(busName);
    return name.isOwned() ? 0 : 1;
}

}

class tst_DistributedNotificationCenter : public QObject
{
    Q_OBJECT
private:
    // Starts the test binary again with no command-line arguments; the role and its argument
    // travel in the environment, where main reads them. The QProcess belongs to parent and is
    // returned as soon as it starts, so each caller waits for it itself.
    static QProcess *startChild(const QString &role, const QString &argument, QObject *parent)
    {
        auto *process = new QProcess(parent);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(child::roleVariable, role);
        environment.insert("LARKWAY_TEST_CHILD_ARGUMENT", argument);
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationFilePath(), {});
        return process;
    }

private Q_SLOTS:
    void anotherProcessHearsANotificationPostedOnceItsNameIsThere()
    {
        QProcess *listener = startChild("listen", "com.example.Listener", this);
        // The listener connects before it takes its name, so one post after the name appears is heard.
        QVERIFY(BusName::waitForOwner("com.example.Listener", 10000));
        QVERIFY(DistributedNotificationCenter::defaultCenter().post("Ping"));
        // 15 s leaves room for the child's own 10 s limit, so a silent child still finishes inside
        // this wait.
        QVERIFY(listener->waitForFinished(15000));
        QCOMPARE(listener->exitCode(), 0);
        // Exactly one line proves that one Ping was handled and that the child then left.
        QCOMPARE(listener->readAllStandardOutput(), QByteArray("heard Ping\n"));
    }

    void observersInThisProcessAndTheirLifetime()
    {
        auto &center = DistributedNotificationCenter::defaultCenter();
        int pings = 0, pongs = 0;
        auto *receiver = new QObject;
        // Both observers hang on one receiver and capture the local counters by reference. Posts
        // arrive asynchronously, so each count is awaited with QTRY_COMPARE.
        QVERIFY(center.addObserver(receiver, "Ping", [&] { ++pings; }));
        QVERIFY(center.addObserver(receiver, "Pong", [&] { ++pongs; }));
        QVERIFY(center.post("Ping"));
        QTRY_COMPARE(pings, 1);

        // Drops only this receiver's Ping observer; its Pong observer stays registered.
        center.removeObserver(receiver, "Ping");
        QVERIFY(center.post("Ping"));
        QVERIFY(center.post("Pong"));
        QTRY_COMPARE(pongs, 1);
        // Pongs reaching 1 means the earlier Ping post has also been delivered, so pings still at
        // 1 shows the removed observer heard nothing.
        QCOMPARE(pings, 1);

        // Deleting the receiver must also drop its remaining Pong observer. The Pong posted next
        // must leave pongs at 1.
        delete receiver;
        QVERIFY(center.post("Pong"));
        // No observer is left to show that the last Pong was processed, so a new observer on
        // another object gives a later event to wait for.
        QObject marker;
        bool markerHeard = false;
        center.addObserver(&marker, "Marker", [&] { markerHeard = true; });
        center.post("Marker");
        QTRY_VERIFY(markerHeard); // signals arrive in order: the last Pong has been handled by now
        QCOMPARE(pongs, 1);
    }

    void invalidNamesAreRefused()
    {
        QObject receiver;
        auto &center = DistributedNotificationCenter::defaultCenter();
        // Empty, with a space, with a dot, and starting with a digit: post and addObserver must
        // each refuse all four.
        for (const QString &bad : { QString(), QString("has space"), QString("dotted.name"), QString("1st") }) {
            QVERIFY(!center.post(bad));
            QVERIFY(!center.addObserver(&receiver, bad, [] {}));
        }
        // A connection under a name that was never opened: post must report failure.
        DistributedNotificationCenter offline(QDBusConnection(QString("not-connected")));
        QVERIFY(!offline.post("Ping"));
    }

    void oneOwnerPerName()
    {
        {
            // Held until the inner block closes; the assertions after it depend on that release.
            BusName name("com.example.Single");
            QVERIFY(name.isOwned());
            QVERIFY(BusName::hasOwner("com.example.Single"));
            QProcess *second = startChild("claim", "com.example.Single", this);
            QVERIFY(second->waitForFinished(15000));
            // Exit code 1 from claim: a second process cannot take a name this process holds.
            QCOMPARE(second->exitCode(), 1);
        }
        QVERIFY(!BusName::hasOwner("com.example.Single"));
        // With the name released, a new process takes it and answers 0.
        QProcess *third = startChild("claim", "com.example.Single", this);
        QVERIFY(third->waitForFinished(15000));
        QCOMPARE(third->exitCode(), 0);
        // waitForOwner answers false once 50 ms pass with no owner.
        QVERIFY(!BusName::waitForOwner("com.example.Nobody", 50));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Only processes started by startChild carry a role; the test run itself has none and falls
    // through to QTest.
    const QString role = qEnvironmentVariable(child::roleVariable);
    const QString argument = qEnvironmentVariable("LARKWAY_TEST_CHILD_ARGUMENT");
    if (role == QLatin1String("listen"))
        return child::listen(argument);
    if (role == QLatin1String("claim"))
        return child::claim(argument);
    tst_DistributedNotificationCenter test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_DistributedNotificationCenter.moc"
