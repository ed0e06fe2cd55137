// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QFileSystemWatcher;
class QTimer;

// Tells when the computer's time zone changes: watches the zone file (normally /etc/localtime, a
// symbolic link that tools replace) and its folder. A change counts only when the link's target or the
// file's contents differ from before. Before timeZoneChanged() is emitted, the C library's and ICU's
// default zones are reloaded; QTimeZone::systemTimeZone() notices the new file by itself.
// With TZ set in the environment the process keeps TZ's zone for its lifetime and nothing is watched.
class TimeZoneWatcher : public QObject
{
    Q_OBJECT
public:
    // /etc/localtime and the environment's TZ.
    explicit TimeZoneWatcher(QObject *parent = nullptr);
    // Another zone file; tz is TZ's value (nullopt: unset).
    TimeZoneWatcher(const QString &zoneFile, const std::optional<QByteArray> &tz, QObject *parent = nullptr);
    ~TimeZoneWatcher() override;

    bool isWatching() const { return m_watcher != nullptr; }
    QString zoneFile() const { return m_zoneFile; }

Q_SIGNALS:
    void timeZoneChanged();

private:
    void scheduleCheck();
    void check();
    void watchPaths();
    QByteArray identity() const;

    QString m_zoneFile;
    QByteArray m_identity;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_settle = nullptr;
};
