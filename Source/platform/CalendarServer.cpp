// SPDX-License-Identifier: MIT
#include "platform/CalendarServer.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace {

// Times the reader sends are whole milliseconds well within what a date holds.
bool isMSecs(const QJsonValue &value)
{
    const double number = value.toDouble(NAN);
    return value.isDouble() && std::trunc(number) == number && std::abs(number) < 1e15;
}

// None when the object is not an event as the reader writes one.
std::optional<CalendarEvent> eventFrom(const QJsonObject &object)
{
    const QJsonValue title = object.value(QLatin1String("title"));
    const QJsonValue allDay = object.value(QLatin1String("allDay"));
    if (!title.isString() || !allDay.isBool())
        return std::nullopt;
    CalendarEvent event;
    event.title = title.toString();
    event.allDay = allDay.toBool();
    if (event.allDay) {
        // A day runs from its local start to the next day's, as in the calendar files.
        const QDate first = QDate::fromString(object.value(QLatin1String("startDate")).toString(), Qt::ISODate);
        const QJsonValue end = object.value(QLatin1String("endDate"));
        if (!first.isValid() || !(end.isUndefined() || end.isString()))
            return std::nullopt;
        QDate after = QDate::fromString(end.toString(), Qt::ISODate);
        if (!after.isValid() || after <= first)
            after = first.addDays(1);
        event.startDate = first.startOfDay(Qt::LocalTime).toUTC();
        event.endDate = after.startOfDay(Qt::LocalTime).toUTC();
    } else {
        const QJsonValue start = object.value(QLatin1String("start"));
        const QJsonValue end = object.value(QLatin1String("end"));
        if (!isMSecs(start) || !isMSecs(end))
            return std::nullopt;
        event.startDate = QDateTime::fromMSecsSinceEpoch(qint64(start.toDouble()), Qt::UTC);
        event.endDate = QDateTime::fromMSecsSinceEpoch(qint64(end.toDouble()), Qt::UTC);
    }
    return event;
}

// None unless every element is a string.
std::optional<QStringList> stringsFrom(const QJsonValue &value)
{
    if (value.isUndefined())
        return QStringList();
    if (!value.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue &each : value.toArray()) {
        if (!each.isString())
            return std::nullopt;
        strings.append(each.toString());
    }
    return strings;
}

// The session bus address the program started with: the bus of QDBusConnection::sessionBus(), unless
// the environment was changed before its first use.
QByteArray startingSessionBusAddress()
{
    static const QByteArray address = [] {
        QFile environment(QStringLiteral("/proc/self/environ"));
        if (!environment.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray name = QByteArrayLiteral("DBUS_SESSION_BUS_ADDRESS=");
        for (const QByteArray &entry : environment.readAll().split('\0')) {
            if (entry.startsWith(name))
                return entry.mid(name.size());
        }
        return QByteArray();
    }();
    return address;
}
}

const QStringList CalendarServer::registryNames { QStringLiteral("org.gnome.evolution.dataserver.Sources5") };

CalendarServer::CalendarServer(const QString &readerProgram, QObject *parent)
    : QObject(parent)
    , m_readerProgram(readerProgram)
    , m_pingTimer(new ClockTimer(this))
{
    // Nothing is left running, or waited for, when the program quits.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &CalendarServer::stop);
    m_pingTimer->setSingleShot(true);
    connect(m_pingTimer, &ClockTimer::timeout, this, &CalendarServer::readerHung);
    if (m_readerProgram.isEmpty())
        return;
    // The session bus of the environment the reader inherits, where it finds the server: the program's
    // own connection to it where there is one.
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (address.isEmpty())
        return;
    if (address != startingSessionBusAddress())
        m_busConnectionName = QStringLiteral("larkway-calendar-server-%1").arg(quintptr(this), 0, 16);
    QDBusConnection bus = m_busConnectionName.isEmpty()
        ? QDBusConnection::sessionBus()
        : QDBusConnection::connectToBus(QString::fromLocal8Bit(address), m_busConnectionName);
    if (bus.isConnected()) {
        m_registryWatcher = new QDBusServiceWatcher(QString(), bus, QDBusServiceWatcher::WatchForRegistration, this);
        m_registryWatcher->setWatchedServices(registryNames);
        connect(m_registryWatcher, &QDBusServiceWatcher::serviceRegistered, this, &CalendarServer::registryAppeared);
    }
}

CalendarServer::~CalendarServer()
{
    for (auto &[query, pending] : m_pending)
        delete pending.timer;
    m_pending.clear();
    stop();
    delete m_registryWatcher;
    if (!m_busConnectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_busConnectionName);
}

qint64 CalendarServer::readerProcessId() const
{
    return m_reader ? m_reader->processId() : 0;
}

bool CalendarServer::mayStartReader() const
{
    if (m_readerProgram.isEmpty())
        return false;
    if (!m_stoppedAt)
        return true;
    const qint64 now = Clock::shared().nowMSecs();
    // A new day's events are worth another try at once.
    return now - *m_stoppedAt >= retryIntervalMSecs
        || QDateTime::fromMSecsSinceEpoch(*m_stoppedAt, Qt::LocalTime).date()
        != QDateTime::fromMSecsSinceEpoch(now, Qt::LocalTime).date();
}

bool CalendarServer::startReader()
{
    m_stoppedAt.reset();
    m_answering = true;
    m_hasAnswered = false;
    m_reader = new QProcess(this);
    m_reader->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(m_reader, &QProcess::readyReadStandardOutput, this, &CalendarServer::readLines);
    QProcess *reader = m_reader;
    connect(m_reader, &QProcess::finished, this, [this, reader] {
        readLines();
        if (reader == m_reader)
            readerStopped();
    });
    connect(m_reader, &QProcess::errorOccurred, this, [this, reader](QProcess::ProcessError error) {
        if (reader == m_reader && error == QProcess::FailedToStart) {
            qWarning(
                "Larkway: %s cannot be started: %s", qPrintable(m_readerProgram), qPrintable(reader->errorString()));
            readerStopped();
        }
    });
    m_reader->start(m_readerProgram, { QString::number(QCoreApplication::applicationPid()) });
    return m_reader != nullptr;
}

void CalendarServer::eventsMatching(
    qint64 start, qint64 end, std::function<void(const std::optional<Answer> &)> completion)
{
    const auto withoutServer = [this, &completion] {
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion)] { completion(std::nullopt); }, Qt::QueuedConnection);
    };
    if (!m_reader && (!mayStartReader() || !startReader())) {
        withoutServer();
        return;
    }
    if (m_late.answer && m_late.start == start && m_late.end == end) {
        QMetaObject::invokeMethod(
            this, [completion = std::move(completion), answer = std::move(m_late.answer)] { completion(answer); },
            Qt::QueuedConnection);
        m_late = {};
        return;
    }
    // A server that let a query go unanswered is not waited for again until it speaks; the reader is
    // asked whether it is still there.
    if (!m_answering) {
        ping();
        withoutServer();
        return;
    }
    const quint64 query = ++m_lastQuery;
    const qint64 firstSecond = start >= 0 ? start / 1000 : -((-start + 999) / 1000);
    const qint64 afterLastSecond = end >= 0 ? (end + 999) / 1000 : -(-end / 1000);
    // Floating times are read in the local zone; one whose name the reader would not take as one word
    // is left to the reader's own idea of it.
    QByteArray zone = QTimeZone::systemTimeZoneId();
    static const QRegularExpression zoneName(QStringLiteral("^[A-Za-z0-9_+\\-/]+$"));
    if (!zoneName.match(QString::fromLatin1(zone)).hasMatch())
        zone.clear();
    const QByteArray request = QByteArrayLiteral("query ") + QByteArray::number(query) + ' '
        + QByteArray::number(firstSecond) + ' ' + QByteArray::number(afterLastSecond) + ' ' + zone + '\n';
    Pending &pending = m_pending[query];
    pending.completion = std::move(completion);
    pending.timer = new ClockTimer(this);
    pending.timer->setSingleShot(true);
    connect(pending.timer, &ClockTimer::timeout, this, [this, query, start, end] {
        m_answering = false;
        m_late = { query, start, end, std::nullopt };
        // Whether the reader itself is still there, or only the server keeps it waiting.
        ping();
        complete(query, std::nullopt);
    });
    pending.timer->start(answerTimeLimitMSecs);
    m_reader->write(request);
}

void CalendarServer::ping()
{
    if (!m_reader || m_pingTimer->isActive())
        return;
    m_reader->write("ping\n");
    m_pingTimer->start(answerTimeLimitMSecs);
}

void CalendarServer::complete(quint64 query, const std::optional<Answer> &answer)
{
    const auto found = m_pending.find(query);
    if (found == m_pending.end())
        return;
    Pending pending = std::move(found->second);
    m_pending.erase(found);
    pending.timer->deleteLater();
    if (pending.completion)
        pending.completion(answer);
}

void CalendarServer::readLines()
{
    QProcess *reader = m_reader;
    while (reader && reader == m_reader) {
        // A line is whole within maximumLineLength, or the reader has gone wrong.
        const bool whole = reader->canReadLine();
        if (!whole && reader->bytesAvailable() <= maximumLineLength)
            return;
        const QByteArray line = whole ? reader->readLine(maximumLineLength + 1) : QByteArray();
        if (!line.endsWith('\n')) {
            qWarning("Larkway: the calendar reader wrote a line longer than any answer and was ended");
            endReader();
            return;
        }
        if (!handleLine(line)) {
            qWarning("Larkway: the calendar reader wrote a line it should not have and was ended");
            endReader();
            return;
        }
    }
}

bool CalendarServer::handleLine(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject message = document.object();
    const auto only
        = [&message](const char *key) { return message.size() == 1 && message.contains(QLatin1String(key)); };
    std::optional<Answer> answer;
    quint64 query = 0;
    if (only("alive") || only("changed")) {
        if (message.constBegin().value() != QJsonValue(true))
            return false;
    } else if (only("unavailable")) {
        if (!message.value(QLatin1String("unavailable")).isString())
            return false;
    } else if (message.contains(QLatin1String("answer"))) {
        static const QStringList keys { "answer", "files", "unread", "more", "events" };
        for (auto key = message.constBegin(); key != message.constEnd(); ++key) {
            if (!keys.contains(key.key()))
                return false;
        }
        // Only a query that was asked is answered.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,19}$"));
        const QString id = message.value(QLatin1String("answer")).toString();
        bool isNumber = false;
        query = id.toULongLong(&isNumber);
        isNumber = isNumber && digits.match(id).hasMatch();
        const std::optional<QStringList> files = stringsFrom(message.value(QLatin1String("files")));
        const std::optional<QStringList> unread = stringsFrom(message.value(QLatin1String("unread")));
        const QJsonValue more = message.value(QLatin1String("more"));
        const QJsonValue events = message.value(QLatin1String("events"));
        if (!isNumber || query == 0 || query > m_lastQuery || !files || !unread || !events.isArray()
            || !(more.isUndefined() || (isMSecs(more) && more.toDouble() >= 0)))
            return false;
        answer.emplace();
        answer->files = *files;
        answer->unread = *unread;
        answer->more = qsizetype(more.toDouble());
        for (const QJsonValue &value : events.toArray()) {
            std::optional<CalendarEvent> event = eventFrom(value.toObject());
            if (!event)
                return false;
            if (answer->events.size() < CalendarLimits::maximumEvents)
                answer->events.append(std::move(*event));
            else
                ++answer->more;
        }
    } else {
        return false;
    }

    m_pingTimer->stop();
    // The reader is there; whether the server answers is another matter.
    if (message.contains(QLatin1String("alive")))
        return true;
    const bool wasSilent = !m_answering;
    m_answering = true;
    if (answer) {
        m_hasAnswered = true;
        if (query == m_late.query)
            m_late.answer = answer;
        complete(query, answer);
    } else if (message.contains(QLatin1String("unavailable"))) {
        qInfo("Larkway: the desktop's calendar server cannot be read (%s); today's events come from the "
              "calendar files",
            qPrintable(message.value(QLatin1String("unavailable")).toString()));
    } else if (message.contains(QLatin1String("changed"))) {
        m_late = {};
        Q_EMIT changed();
        return true;
    }
    // What was shown without the server can now come from it.
    if (wasSilent)
        Q_EMIT changed();
    return true;
}

void CalendarServer::readerStopped()
{
    const bool wasServing = m_hasAnswered;
    m_late = {};
    m_pingTimer->stop();
    m_reader->disconnect(this);
    m_reader->deleteLater();
    m_reader = nullptr;
    m_stoppedAt = Clock::shared().nowMSecs();
    answerWaitingWithNone();
    // What the server showed now comes from the files.
    if (wasServing)
        Q_EMIT changed();
}

void CalendarServer::endReader()
{
    m_reader->disconnect(this);
    m_reader->kill();
    m_reader->waitForFinished(1000);
    readerStopped();
}

void CalendarServer::readerHung()
{
    if (!m_reader)
        return;
    qInfo("Larkway: the calendar reader stopped answering and was ended");
    const qint64 now = Clock::shared().nowMSecs();
    // One that hangs again soon after is not replaced before the usual wait.
    const bool soonAgain = m_hungAt && now - *m_hungAt < retryIntervalMSecs;
    m_hungAt = now;
    // Every query since it went silent was answered without it: nothing it served is still shown.
    m_hasAnswered = false;
    endReader();
    if (soonAgain)
        return;
    m_stoppedAt.reset();
    Q_EMIT changed();
}

void CalendarServer::registryAppeared()
{
    // The server's source registry came: a reader that gave up on the server may find it now.
    if (m_reader)
        return;
    m_stoppedAt.reset();
    Q_EMIT changed();
}

void CalendarServer::stop()
{
    if (!m_reader)
        return;
    QProcess *reader = m_reader;
    m_reader = nullptr;
    m_late = {};
    m_pingTimer->stop();
    reader->disconnect(this);
    reader->kill();
    reader->waitForFinished(1000);
    delete reader;
    m_stoppedAt.reset();
    answerWaitingWithNone();
}

void CalendarServer::answerWaitingWithNone()
{
    std::vector<quint64> waiting;
    for (const auto &[query, pending] : m_pending)
        waiting.push_back(query);
    for (quint64 query : waiting)
        complete(query, std::nullopt);
}
