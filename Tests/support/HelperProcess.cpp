// SPDX-License-Identifier: MIT
#include "support/HelperProcess.h"

#include "platform/Application.h"
#include "platform/BusName.h"
#include "platform/LoginItem.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

namespace TestSupport {

QString builtHelperProgram()
{
    return QStringLiteral(LARKWAY_BINARY_DIR "/bin/larkway-helper");
}

QString helperAutostartEntry()
{
    return LoginItem::autostartDirectory() + QStringLiteral("/com.vestrel.LarkwayHelper.desktop");
}

bool processEnded(int pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // The state follows the parenthesised name: Z is a process that ended and is not yet reaped.
    const QByteArray line = stat.readAll();
    const qsizetype name = line.lastIndexOf(')');
    return name >= 0 && line.mid(name + 2, 1) == "Z";
}

bool waitUntilHelperRunsIs(bool running)
{
    QElapsedTimer timer;
    timer.start();
    while (BusName::hasOwner(HelperBusName) != running) {
        if (timer.elapsed() > 20000)
            return false;
        QTest::qWait(20);
    }
    return true;
}

bool stopHelper()
{
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(HelperBusName);
    Application::askRunningInstanceToTerminate(HelperBusName);
    QFile::remove(helperAutostartEntry());
    if (!waitUntilHelperRunsIs(false))
        return false;
    // The name goes before the process has ended: a display closed under a helper still ending
    // would end it with an error (and, sanitized, with the leak report of a process cut short).
    return !pid.isValid() || QTest::qWaitFor([&] { return processEnded(int(pid.value())); }, 20000);
}

}
