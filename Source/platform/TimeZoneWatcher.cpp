// SPDX-License-Identifier: MIT
#include "platform/TimeZoneWatcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <unicode/timezone.h>

#include <ctime>

namespace {
const QString systemZoneFile = QStringLiteral("/etc/localtime");
// Tools replace the link in several steps; look once they are done.
constexpr int settleMs = 200;
// Zone files are a few KiB; never read more than this.
constexpr qint64 maxZoneFileSize = 1024 * 1024;

std::optional<QByteArray> environmentZone()
{
    if (!qEnvironmentVariableIsSet("TZ"))
        return std::nullopt;
    return qgetenv("TZ");
}
}

TimeZoneWatcher::TimeZoneWatcher(QObject *parent)
    : TimeZoneWatcher(systemZoneFile, environmentZone(), parent)
{ }

TimeZoneWatcher::TimeZoneWatcher(const QString &zoneFile, const std::optional<QByteArray> &tz, QObject *parent)
    : QObject(parent)
    , m_zoneFile(QFileInfo(zoneFile).absoluteFilePath())
{
    // glibc reads TZ first ("" is UTC, a leading ':' names a file); only a TZ naming our file follows it.
    if (tz) {
        QByteArray value = *tz;
        if (value.startsWith(':'))
            value.remove(0, 1);
        if (value.isEmpty() || QFileInfo(QString::fromLocal8Bit(value)).absoluteFilePath() != m_zoneFile)
            return;
    }
    m_identity = identity();
    m_settle = new QTimer(this);
    m_settle->setSingleShot(true);
    m_settle->setInterval(settleMs);
    connect(m_settle, &QTimer::timeout, this, &TimeZoneWatcher::check);
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &TimeZoneWatcher::scheduleCheck);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &TimeZoneWatcher::scheduleCheck);
    watchPaths();
}

TimeZoneWatcher::~TimeZoneWatcher() = default;

void TimeZoneWatcher::scheduleCheck()
{
    m_settle->start();
}

void TimeZoneWatcher::check()
{
    watchPaths();
    QByteArray now = identity();
    if (now == m_identity)
        return;
    m_identity = std::move(now);
    ::tzset();
    icu::TimeZone::adoptDefault(icu::TimeZone::detectHostTimeZone());
    Q_EMIT timeZoneChanged();
}

void TimeZoneWatcher::watchPaths()
{
    const QString folder = QFileInfo(m_zoneFile).absolutePath();
    if (!m_watcher->directories().contains(folder))
        m_watcher->addPath(folder);
    // The watch follows the link to its old target: renew it.
    if (m_watcher->files().contains(m_zoneFile))
        m_watcher->removePath(m_zoneFile);
    if (QFileInfo::exists(m_zoneFile))
        m_watcher->addPath(m_zoneFile);
}

// The link's target and the zone data it leads to; empty parts for a missing file.
QByteArray TimeZoneWatcher::identity() const
{
    QByteArray result = QFileInfo(m_zoneFile).symLinkTarget().toUtf8();
    result += '\0';
    QFile file(m_zoneFile);
    if (file.open(QIODevice::ReadOnly))
        result += file.read(maxZoneFileSize);
    return result;
}
