// SPDX-License-Identifier: MIT
#include "platform/CalendarServer.h"

#include "platform/Clock.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace {

// A whole number well within what a double holds exactly and a date can be: the reader's times in
// milliseconds and its counts.
bool isWholeNumber(const QJsonValue &value)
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
        if (!isWholeNumber(start) || !isWholeNumber(end))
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

// Where the session bus is when the environment does not name it: the user's bus in the runtime folder.
QByteArray runtimeFolderBusAddress()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    const QString socket = runtime + QStringLiteral("/bus");
    if (!QFileInfo(socket).exists())
        return {};
    // Addresses escape every byte but a few.
    QByteArray escaped;
    for (const char byte : QFile::encodeName(socket)) {
        if (QByteArrayLiteral("-_/.\\").contains(byte) || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z')
            || (byte >= 'A' && byte <= 'Z'))
            escaped += byte;
        else
            escaped += '%' + QByteArray::number(uchar(byte), 16).rightJustified(2, '0');
    }
    return QByteArrayLiteral("unix:path=") + escaped;
}
}

bool CalendarServer::isRegistryName(const QString &name)
{
    static const QRegularExpression registry(QStringLiteral("^org\\.gnome\\.evolution\\.dataserver\\.Sources[0-9]+$"));
    return registry.match(name).hasMatch();
}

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
    QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const bool named = !address.isEmpty();
    if (!named)
        address = runtimeFolderBusAddress();
    if (address.isEmpty())
        return;
    if (!named || address != startingSessionBusAddress())
        m_busConnectionName = QStringLiteral("larkway-calendar-server-%1").arg(quintptr(this), 0, 16);
    QDBusConnection bus = m_busConnectionName.isEmpty()
        ? QDBusConnection::sessionBus()
        : QDBusConnection::connectToBus(QString::fromLocal8Bit(address), m_busConnectionName);
    // The registry's name carries the version of its interface, and a bus cannot be asked to tell of
    // the names of a pattern: the bus's changes of owners are followed, and the registry's picked out.
    m_watchesRegistry = bus.isConnected()
        && bus.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
            SLOT(nameOwnerChanged(QString, QString, QString)));
}

CalendarServer::~CalendarServer()
{
    for (auto &[query, sent] : m_sent)
        delete sent.timer;
    m_sent.clear();
    stop();
    if (m_watchesRegistry) {
        QDBusConnection bus
            = m_busConnectionName.isEmpty() ? QDBusConnection::sessionBus() : QDBusConnection(m_busConnectionName);
        bus.disconnect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"), this,
            SLOT(nameOwnerChanged(QString, QString, QString)));
    }
    if (!m_busConnectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_busConnectionName);
}

qint64 CalendarServer::readerProcessId() const
{
    return m_reader ? m_reader->processId() : 0;
}

qsizetype CalendarServer::waitingAskers() const
{
    qsizetype waiting = 0;
    for (const auto &[query, sent] : m_sent)
        waiting += qsizetype(sent.askers.size() + sent.afterChange.size());
    return waiting;
}

bool CalendarServer::mayStartReader() const
{
    if (m_readerProgram.isEmpty())
        return false;
    if (!m_stoppedAt)
        return true;
    // A new day's events are worth another try at once.
    return Clock::shared().monotonicMSecs() - *m_stoppedAt >= retryIntervalMSecs
        || Clock::shared().now().toLocalTime().date() != m_stoppedOn;
}

bool CalendarServer::startReader()
{
    m_stoppedAt.reset();
    m_answering = true;
    m_hasAnswered = false;
    m_changeHeld = false;
    m_notices = 0;
    m_readerStartedAt = Clock::shared().monotonicMSecs();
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

void CalendarServer::answerLater(Completion completion, const std::optional<ServedEvents> &answer)
{
    QMetaObject::invokeMethod(
        this, [completion = std::move(completion), answer] { completion(answer); }, Qt::QueuedConnection);
}

void CalendarServer::eventsMatching(qint64 start, qint64 end, Completion completion)
{
    if (!m_reader && (!mayStartReader() || !startReader())) {
        answerLater(std::move(completion), std::nullopt);
        return;
    }
    ask(start, end, std::move(completion));
}

void CalendarServer::ask(qint64 start, qint64 end, Completion completion)
{
    if (!m_reader) {
        answerLater(std::move(completion), std::nullopt);
        return;
    }
    if (m_late && m_late->start == start && m_late->end == end) {
        answerLater(std::move(completion), m_late->answer);
        return;
    }
    // A server that let a query go unanswered is not waited for again until it answers it (a query
    // sent now would only wait behind that one); the reader is asked whether it is still there.
    const bool lateOne = std::any_of(m_sent.cbegin(), m_sent.cend(), [](const auto &each) { return each.second.late; });
    if (!m_answering || lateOne) {
        ping();
        answerLater(std::move(completion), std::nullopt);
        return;
    }
    // The day's query in flight serves every asker; one who comes after a change was told gets the
    // next one.
    for (auto &[query, sent] : m_sent) {
        if (sent.start != start || sent.end != end)
            continue;
        (sent.changedSince ? sent.afterChange : sent.askers).push_back(std::move(completion));
        return;
    }
    std::vector<Completion> askers;
    askers.push_back(std::move(completion));
    send(start, end, std::move(askers));
}

void CalendarServer::send(qint64 start, qint64 end, std::vector<Completion> askers)
{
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
    Sent &sent = m_sent[query];
    sent.start = start;
    sent.end = end;
    sent.askers = std::move(askers);
    sent.timer = new ClockTimer(this);
    sent.timer->setSingleShot(true);
    connect(sent.timer, &ClockTimer::timeout, this, [this, query] { timedOut(query); });
    sent.timer->start(answerTimeLimitMSecs);
    m_reader->write(request);
}

void CalendarServer::timedOut(quint64 query)
{
    const auto found = m_sent.find(query);
    if (found == m_sent.end() || found->second.late)
        return;
    Sent &sent = found->second;
    sent.late = true;
    m_answering = false;
    // Whether the reader itself is still there, or only the server keeps it waiting.
    ping();
    std::vector<Completion> askers = std::move(sent.askers);
    for (Completion &asker : sent.afterChange)
        askers.push_back(std::move(asker));
    sent.askers.clear();
    sent.afterChange.clear();
    for (const Completion &asker : askers)
        asker(std::nullopt);
}

void CalendarServer::ping()
{
    if (!m_reader || m_pingTimer->isActive())
        return;
    m_reader->write("ping\n");
    m_pingTimer->start(answerTimeLimitMSecs);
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
        switch (handleLine(line)) {
        case Fault::None:
            break;
        case Fault::NotOfTheProtocol:
            qWarning("Larkway: the calendar reader wrote a line it should not have and was ended");
            endReader();
            return;
        case Fault::TooManyNotices:
            qWarning("Larkway: the calendar reader told of changes faster than it does and was ended");
            endReader();
            return;
        }
    }
}

CalendarServer::Fault CalendarServer::handleLine(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return Fault::NotOfTheProtocol;
    const QJsonObject message = document.object();
    const auto only
        = [&message](const char *key) { return message.size() == 1 && message.contains(QLatin1String(key)); };
    std::optional<ServedEvents> answer;
    quint64 query = 0;
    if (only("alive") || only("changed")) {
        if (message.constBegin().value() != QJsonValue(true))
            return Fault::NotOfTheProtocol;
    } else if (only("unavailable")) {
        if (!message.value(QLatin1String("unavailable")).isString())
            return Fault::NotOfTheProtocol;
    } else if (message.contains(QLatin1String("answer"))) {
        static const QStringList keys { "answer", "files", "unread", "unreadFiles", "more", "events" };
        for (auto key = message.constBegin(); key != message.constEnd(); ++key) {
            if (!keys.contains(key.key()))
                return Fault::NotOfTheProtocol;
        }
        // Only a query that was asked is answered.
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,19}$"));
        const QString id = message.value(QLatin1String("answer")).toString();
        bool isNumber = false;
        query = id.toULongLong(&isNumber);
        isNumber = isNumber && digits.match(id).hasMatch();
        const std::optional<QStringList> files = stringsFrom(message.value(QLatin1String("files")));
        const std::optional<QStringList> unread = stringsFrom(message.value(QLatin1String("unread")));
        const std::optional<QStringList> unreadFiles = stringsFrom(message.value(QLatin1String("unreadFiles")));
        const QJsonValue more = message.value(QLatin1String("more"));
        const QJsonValue events = message.value(QLatin1String("events"));
        if (!isNumber || query == 0 || query > m_lastQuery || !files || !unread || !unreadFiles || !events.isArray()
            || !(more.isUndefined() || (isWholeNumber(more) && more.toDouble() >= 0)))
            return Fault::NotOfTheProtocol;
        answer = ServedEvents {};
        answer->files = *files;
        answer->unread = *unread;
        answer->unreadFiles = *unreadFiles;
        answer->more = qsizetype(more.toDouble());
        for (const QJsonValue &value : events.toArray()) {
            std::optional<CalendarEvent> event = eventFrom(value.toObject());
            if (!event)
                return Fault::NotOfTheProtocol;
            if (answer->events.size() < CalendarLimits::maximumEvents)
                answer->events.append(std::move(*event));
            else
                ++answer->more;
        }
    } else {
        return Fault::NotOfTheProtocol;
    }

    m_pingTimer->stop();
    // The reader is there; whether the server answers is another matter.
    if (message.contains(QLatin1String("alive")))
        return Fault::None;
    if (message.contains(QLatin1String("changed"))) {
        // The reader tells of changes once an interval at most: more than that is a reader gone wrong,
        // whose notices would have the calendars read again and again.
        ++m_notices;
        const qint64 runs = Clock::shared().monotonicMSecs() - m_readerStartedAt;
        if (m_notices > changeNoticeAllowance + runs / CalendarLimits::changeNoticeIntervalMSecs)
            return Fault::TooManyNotices;
    }
    const bool wasSilent = !m_answering;
    m_answering = true;
    if (answer) {
        m_hasAnswered = true;
        answered(query, *answer);
    } else if (message.contains(QLatin1String("unavailable"))) {
        qInfo("Larkway: the desktop's calendar server cannot be read (%s); today's events come from the "
              "calendar files",
            qPrintable(message.value(QLatin1String("unavailable")).toString()));
    } else {
        changeTold();
        // What was shown without the server comes with the change.
        return Fault::None;
    }
    // What was shown without the server can now come from it.
    if (wasSilent) {
        m_changeHeld = false;
        Q_EMIT changed();
    } else {
        announceHeldChange();
    }
    return Fault::None;
}

void CalendarServer::answered(quint64 query, const ServedEvents &answer)
{
    const auto found = m_sent.find(query);
    if (found == m_sent.end())
        return;
    Sent sent = std::move(found->second);
    m_sent.erase(found);
    sent.timer->deleteLater();
    // A late answer serves the queries its change brings, unless the calendars changed meanwhile.
    if (sent.late && !sent.changedSince)
        m_late = Late { sent.start, sent.end, answer };
    for (const Completion &asker : sent.askers)
        asker(answer);
    for (Completion &asker : sent.afterChange)
        ask(sent.start, sent.end, std::move(asker));
}

void CalendarServer::changeTold()
{
    m_late.reset();
    if (m_sent.empty()) {
        Q_EMIT changed();
        return;
    }
    // Told once the queries in flight are answered: however many changes come meanwhile, one read
    // follows them.
    for (auto &[query, sent] : m_sent)
        sent.changedSince = true;
    m_changeHeld = true;
}

void CalendarServer::announceHeldChange()
{
    if (!m_changeHeld || !m_sent.empty())
        return;
    m_changeHeld = false;
    Q_EMIT changed();
}

void CalendarServer::readerStopped()
{
    const bool wasServing = m_hasAnswered;
    m_late.reset();
    m_changeHeld = false;
    m_pingTimer->stop();
    m_reader->disconnect(this);
    m_reader->deleteLater();
    m_reader = nullptr;
    m_stoppedAt = Clock::shared().monotonicMSecs();
    m_stoppedOn = Clock::shared().now().toLocalTime().date();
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
    const qint64 now = Clock::shared().monotonicMSecs();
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

void CalendarServer::nameOwnerChanged(const QString &name, const QString &, const QString &newOwner)
{
    // The server's source registry came: a reader that gave up on the server may find it now.
    if (m_reader || newOwner.isEmpty() || !isRegistryName(name))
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
    m_late.reset();
    m_changeHeld = false;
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
    std::map<quint64, Sent> sent = std::move(m_sent);
    m_sent.clear();
    for (auto &[query, each] : sent) {
        each.timer->deleteLater();
        for (const Completion &asker : each.askers)
            asker(std::nullopt);
        for (const Completion &asker : each.afterChange)
            asker(std::nullopt);
    }
}
