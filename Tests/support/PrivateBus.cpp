// SPDX-License-Identifier: MIT
#include "support/PrivateBus.h"

#include <QFile>

#include <csignal>

#include <sys/prctl.h>

PrivateBus::PrivateBus(Services services, const QProcessEnvironment &environment)
{
    QString config = QStringLiteral("--session");
    if (services == Services::None) {
        // The session's configuration without its service folders.
        QFile file(m_folder.filePath(QStringLiteral("bus.conf")));
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                                  "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                       .arg(m_folder.path())
                       .toUtf8());
        config = QStringLiteral("--config-file=") + file.fileName();
    }
    m_daemon.setProcessEnvironment(environment);
    m_daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_daemon.start(
        QStringLiteral("dbus-daemon"), { QStringLiteral("--nofork"), QStringLiteral("--print-address"), config });
    if (m_daemon.waitForReadyRead(10000))
        m_address = m_daemon.readLine().trimmed();
}

PrivateBus::~PrivateBus()
{
    m_daemon.kill();
    m_daemon.waitForFinished();
}
