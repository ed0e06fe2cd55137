// SPDX-License-Identifier: MIT
#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>

#include <csignal>

#include <sys/prctl.h>

// When the folder or the configuration file cannot be made, the constructor returns before any
// daemon starts, and the address stays empty.
PrivateBus::PrivateBus(Services services, const QProcessEnvironment &environment)
{
    QString config = QStringLiteral("--session");
    if (services != Services::Installed) {
        // The session's configuration without its service folders, or with a folder of its own.
        const QString serviceFolder = m_folder.filePath(QStringLiteral("services"));
        if (services == Services::AddedLater && !QDir().mkpath(serviceFolder))
            return;
        QFile file(m_folder.filePath(QStringLiteral("bus.conf")));
        if (!file.open(QIODevice::WriteOnly))
            return;
        // The bus listens on a socket in the temporary folder and lets any client send, eavesdrop
        // and own any name. A servicedir is written only for AddedLater; with None, the
        // configuration names no service folder.
        file.write(
            QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>%2"
                           "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                .arg(m_folder.path(),
                    services == Services::AddedLater ? QStringLiteral("<servicedir>%1</servicedir>").arg(serviceFolder)
                                                     : QString())
                .toUtf8());
        config = QStringLiteral("--config-file=") + file.fileName();
    }
    m_daemon.setProcessEnvironment(environment);
    // Runs in the child before dbus-daemon starts: the kernel sends it SIGKILL when its parent
    // ends.
    m_daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
    m_daemon.start(
        QStringLiteral("dbus-daemon"), { QStringLiteral("--nofork"), QStringLiteral("--print-address"), config });
    // With --print-address, the daemon writes its address as its first line. If none comes within
    // 10 s, the address stays empty.
    if (m_daemon.waitForReadyRead(10000))
        m_address = m_daemon.readLine().trimmed();
}

PrivateBus::~PrivateBus()
{
    // Waiting after the kill reaps the daemon, so no zombie outlives the object.
    m_daemon.kill();
    m_daemon.waitForFinished();
}

bool PrivateBus::addServices(const QStringList &names)
{
    const QString serviceFolder = m_folder.filePath(QStringLiteral("services"));
    // The services folder exists only when the constructor made it for AddedLater.
    if (m_address.isEmpty() || !QFileInfo(serviceFolder).isDir())
        return false;
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    // With XDG_DATA_DIRS unset, these are the XDG defaults. The folders are searched in order and
    // the first file found is taken.
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString &name : names) {
        bool found = false;
        for (const QString &dataDir : dataDirs.split(u':', Qt::SkipEmptyParts)) {
            const QString installed = dataDir + QStringLiteral("/dbus-1/services/") + name + QStringLiteral(".service");
            if (QFileInfo::exists(installed)) {
                // QFile::copy does not overwrite, so adding a name already copied returns false.
                // It stops at the first name that fails, and files copied before it stay.
                found = QFile::copy(installed, serviceFolder + u'/' + name + QStringLiteral(".service"));
                break;
            }
        }
        if (!found)
            return false;
    }
    // The daemon reads its service folders again when told to.
    const QString connectionName = QStringLiteral("private-bus-%1").arg(quintptr(this), 0, 16);
    bool reloaded = false;
    {
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLatin1(m_address), connectionName);
        const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"),
            QStringLiteral("ReloadConfig")));
        // An error reply counts as not reloaded.
        reloaded = reply.type() == QDBusMessage::ReplyMessage;
    }
    QDBusConnection::disconnectFromBus(connectionName);
    return reloaded;
}
