// SPDX-License-Identifier: MIT
#include "platform/ProcessActivity.h"

#include <QtDBus>
#include <QSignalSpy>
#include <QTest>

#include <poll.h>
#include <unistd.h>

namespace {

// Stands in for logind's manager on a bus of its own: hands out one end of a pipe as the lock and
// keeps the other, which reads end-of-file once every copy of the lock is closed.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    QStringList arguments;
    int watchFd = -1;

public Q_SLOTS:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        arguments = { what, who, why, mode };
        int fds[2];
        if (::pipe(fds) != 0)
            return {};
        watchFd = fds[0];
        QDBusUnixFileDescriptor lock(fds[1]); // holds a duplicate
        ::close(fds[1]);
        return lock;
    }
};

}

class tst_ProcessActivity : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nothingHeldWithoutLogind()
    {
        // The session bus has no logind; the system bus may not exist here at all.
        ProcessActivity onSession("Testing", QDBusConnection::sessionBus());
        QVERIFY(!onSession.isHeld());
        ProcessActivity onSystem("Testing");
        Q_UNUSED(onSystem);
    }

    void lockHeldForTheActivitysLifetime()
    {
        FakeLogind logind;
        QThread thread;
        logind.moveToThread(&thread);
        thread.start();
        bool registered = false;
        QMetaObject::invokeMethod(
            &logind,
            [&] {
                auto bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-logind");
                registered = bus.registerObject("/org/freedesktop/login1", &logind, QDBusConnection::ExportAllSlots)
                    && bus.registerService("org.freedesktop.login1");
            },
            Qt::BlockingQueuedConnection);
        QVERIFY(registered);

        // The fake's thread may be slow to answer on a busy machine: the call and the release are
        // waited for until they happen, not for the program's own time limit.
        constexpr int patienceMs = 60000;
        auto activity = std::make_unique<ProcessActivity>("Moving Notes", QDBusConnection::sessionBus(), patienceMs);
        QVERIFY(activity->isHeld());
        QCOMPARE(logind.arguments,
            QStringList({ "idle:sleep", QCoreApplication::applicationName(), "Moving Notes", "block" }));
        pollfd watch { logind.watchFd, POLLIN, 0 };
        QCOMPARE(::poll(&watch, 1, 0), 0); // lock still open

        activity.reset();
        QCOMPARE(::poll(&watch, 1, patienceMs), 1); // released: the pipe hangs up
        char byte;
        QCOMPARE(::read(logind.watchFd, &byte, 1), ssize_t(0));
        ::close(logind.watchFd);

        QMetaObject::invokeMethod(
            &logind, [] { QDBusConnection::disconnectFromBus("fake-logind"); }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

QTEST_GUILESS_MAIN(tst_ProcessActivity)
#include "tst_ProcessActivity.moc"
