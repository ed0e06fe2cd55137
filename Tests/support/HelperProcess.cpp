// SPDX-License-Identifier: MIT
#include "support/HelperProcess.h"

#include "platform/Application.h"
#include "platform/BusName.h"
#include "platform/LoginItem.h"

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
    Application::askRunningInstanceToTerminate(HelperBusName);
    QFile::remove(helperAutostartEntry());
    return waitUntilHelperRunsIs(false);
}

}
