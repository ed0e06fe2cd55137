// SPDX-License-Identifier: MIT
#include "platform/EventStore.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHash>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <libical/ical.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>
#include <utility>
#include <vector>

namespace {

// Key-file text (Evolution's source files, KDE's resource files): the value of key in group, if any.
QString keyFileValue(const QString &path, const QString &group, const QStringList &keys)
{
    // Returns an empty string for a file that cannot be opened or is over 1 MiB, the same as for a
    // missing key. Lines are trimmed, a bracketed line switches the group, and lines starting with
    // '#' are skipped. Within the group, the first listed key found wins and later duplicates are
    // ignored.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > 1024 * 1024)
        return {};
    QString current;
    QString found;
    bool hasFound = false;
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            current = line.mid(1, line.size() - 2);
            continue;
        }
        if (current != group || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        if (keys.contains(line.left(equals).trimmed()) && !hasFound) {
            found = line.mid(equals + 1).trimmed();
            hasFound = true;
        }
    }
    return found;
}

// The calendar is off when 'Enabled' in [Data Source] or 'Selected' in [Calendar] reads false, in
// any letter case. A missing file or key gives an empty value, which leaves the calendar on.
bool isSwitchedOff(const QString &sourceFile)
{
    return keyFileValue(sourceFile, QStringLiteral("Data Source"), { QStringLiteral("Enabled") })
               .compare(QLatin1String("false"), Qt::CaseInsensitive)
        == 0
        || keyFileValue(sourceFile, QStringLiteral("Calendar"), { QStringLiteral("Selected") })
               .compare(QLatin1String("false"), Qt::CaseInsensitive)
        == 0;
}

// The earliest CalendarLimits::maximumEvents (all-day ones first, then by start), in the order they stand; the others
// are counted.
void keepEarliest(EventStore::Events &found)
{
    // Selects by index instead of moving events, so the kept ones can be copied back in their
    // original order. Example, if the limit were 2 with [timed 10:00, all-day, timed 09:00]: the
    // all-day event and the 09:00 one are kept as [all-day, timed 09:00], and more grows by 1.
    QList<CalendarEvent> &events = found.events;
    if (events.size() <= CalendarLimits::maximumEvents)
        return;
    std::vector<qsizetype> order(events.size());
    std::iota(order.begin(), order.end(), 0);
    const auto earlier = [&events](qsizetype a, qsizetype b) {
        const CalendarEvent &first = events.at(a);
        const CalendarEvent &second = events.at(b);
        if (first.allDay != second.allDay)
            return first.allDay;
        if (first.startDate != second.startDate)
            return first.startDate < second.startDate;
        // The index tie-break makes the order strict and total, so among equal events the one
        // standing earlier is kept.
        return a < b;
    };
    // Moves the indices of the maximumEvents earliest events to the front, in no particular order
    // among themselves.
    std::nth_element(order.begin(), order.begin() + CalendarLimits::maximumEvents, order.end(), earlier);
    std::vector<bool> kept(events.size());
    for (qsizetype i = 0; i < CalendarLimits::maximumEvents; ++i)
        kept[order[i]] = true;
    QList<CalendarEvent> earliest;
    earliest.reserve(CalendarLimits::maximumEvents);
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (kept[i])
            earliest.append(std::move(events[i]));
    }
    // Adds to any count already present, such as the server's own, instead of replacing it.
    found.more += events.size() - earliest.size();
    events = std::move(earliest);
}

QString expandHome(QString path, const QString &home)
{
    path.replace(QLatin1String("${HOME}"), home);
    path.replace(QLatin1String("$HOME"), home);
    // Only '~' alone or a leading '~/' is expanded; a '~name' path stays as written.
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = home + path.mid(1);
    return path;
}

}

// Apart from the constructor setting its sources before the thread starts, its members are touched
// only from lambdas queued to m_workerContext. Each such lambda holds a shared_ptr copy, so the
// Worker outlives jobs still pending.
struct EventStore::Worker
{
    Sources sources;
    // Parsed files by cleaned path, each with the signature it was read at. refresh() drops the
    // entries of paths no longer named.
    std::map<QString, CalendarFile> files;
    QStringList readPaths;
    // Those of readPaths that are Evolution's own calendars, with their UIDs.
    QHash<QString, QString> evolutionPaths;
    // Files of calendars the server could not read, kept outside its folder, named by its last answer:
    // read in their place.
    QStringList standInPaths;
    bool scanned = false;
    // A change found by a query that has not been announced yet.
    bool unannounced = false;

    // A file changed in place that does not read now may be half written (a program truncates it,
    // then writes): what it held before stays until the change settles. File times are the real
    // clock's, not the program's Clock.
    static bool isBeingWritten(const CalendarFile::Signature &signature)
    {
        // The signature's time is compared in nanoseconds, hence the 1000000 factor. With
        // changeSettleMSecs at 200, a file modified less than 100 ms ago counts as being written.
        // A modification time ahead of the clock gives a negative age and does not count.
        const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::system_clock::now().time_since_epoch())
                               .count();
        const qint64 age = now - signature.modified;
        return age >= 0 && age < qint64(EventStore::changeSettleMSecs) * 1000000 / 2;
    }

    // Reads what changed since the last scan; true when anything did.
    bool refresh()
    {
        QHash<QString, QString> evolution;
        QStringList paths = EventStore::Worker::pathsOf(sources, &evolution);
        for (const QString &standIn : std::as_const(standInPaths)) {
            if (!paths.contains(standIn))
                paths.append(standIn);
        }
        evolutionPaths = evolution;
        const bool firstScan = !scanned;
        // The first scan always counts as a change, as does any change in the set or order of
        // paths.
        bool changed = firstScan || paths != readPaths;
        scanned = true;
        readPaths = paths;
        std::map<QString, CalendarFile> kept;
        for (const QString &path : paths) {
            const std::optional<CalendarFile::Signature> signature = CalendarFile::Signature::of(path);
            auto cached = files.find(path);
            // A cached file is reused only when its signature is unchanged. A file that has
            // vanished has no signature and drops out of kept.
            if (cached != files.end() && signature && cached->second.signature() == *signature) {
                kept.emplace(path, std::move(cached->second));
                continue;
            }
            changed = true;
            if (!signature)
                continue;
            // When a parse fails, the file is dropped, unless it was cached and modified within
            // half the settle time. In that case the old contents stay, and since the stored
            // signature differs, the next refresh parses it again.
            if (std::optional<CalendarFile> parsed = CalendarFile::read(path, *signature))
                kept.emplace(path, std::move(*parsed));
            else if (cached != files.end() && isBeingWritten(*signature))
                kept.emplace(path, std::move(cached->second)); // read again once the change settles
        }
        changed = changed || kept.size() != files.size();
        files = std::move(kept);
        // The first scan is never announced. Later changes stay in unannounced until
        // reloadAfterChange() reports and clears them, even when a query's refresh found them
        // first.
        unannounced = unannounced || (changed && !firstScan);
        return changed;
    }

    // With an answer of the calendar server: Evolution's calendars and the files it names came from
    // it, but for those it could not read.
    QList<CalendarEvent> events(
        qint64 windowStart, qint64 windowEnd, const CalendarServer::ServedEvents *answer = nullptr)
    {
        if (answer) {
            QStringList standIns;
            for (const QString &file : answer->unreadFiles) {
                // Only a calendar file, never a device or a folder.
                if (const QString clean = QDir::cleanPath(file);
                    QFileInfo(clean).isAbsolute() && QFileInfo(clean).isFile() && !standIns.contains(clean))
                    standIns.append(clean);
            }
            standInPaths = standIns;
        }
        refresh();
        QStringList served;
        if (answer) {
            for (const QString &file : answer->files) {
                // Canonical paths let symlinked or '..' spellings compare equal. A missing file
                // gives an empty path and is left out.
                if (const QString canonical = QFileInfo(file).canonicalFilePath(); !canonical.isEmpty())
                    served.append(canonical);
            }
        }
        // A local calendar with a known UID counts as served unless the server listed that UID as
        // unread; any other file counts as served if the server named it. Only called when answer
        // is non-null.
        const auto isServed = [&](const QString &path) {
            if (const auto own = evolutionPaths.constFind(path); own != evolutionPaths.constEnd())
                return !answer->unread.contains(*own);
            return served.contains(QFileInfo(path).canonicalFilePath());
        };
        QList<CalendarEvent> found;
        for (const QString &path : readPaths) {
            if (answer && isServed(path))
                continue;
            if (const auto file = files.find(path); file != files.end())
                file->second.appendOccurrences(windowStart, windowEnd, found);
        }
        // The sort is stable, so events tied on all three keys keep their file order. Titles
        // compare by the current locale.
        std::stable_sort(found.begin(), found.end(), [](const CalendarEvent &a, const CalendarEvent &b) {
            if (a.allDay != b.allDay)
                return a.allDay;
            if (a.startDate != b.startDate)
                return a.startDate < b.startDate;
            return a.title.localeAwareCompare(b.title) < 0;
        });
        return found;
    }

    static QStringList pathsOf(const Sources &sources, QHash<QString, QString> *evolution = nullptr);
};

// Order: local calendar folders by name, then iCal resource files by name, then the setting's
// entries as listed. Paths are cleaned, and the first occurrence of a duplicate wins. When
// evolution is given, it receives each local calendar's cleaned path mapped to its UID.
QStringList EventStore::Worker::pathsOf(const Sources &sources, QHash<QString, QString> *evolution)
{
    QStringList paths;
    const auto add = [&paths](const QString &path) {
        const QString clean = QDir::cleanPath(path);
        if (!clean.isEmpty() && !paths.contains(clean))
            paths.append(clean);
    };

    // Evolution's local calendars, "system" being the built-in one.
    if (!sources.dataHome.isEmpty()) {
        const QDir calendars(sources.dataHome + QStringLiteral("/evolution/calendar"));
        const QString sourceFolder = sources.configHome + QStringLiteral("/evolution/sources/");
        for (const QString &source : calendars.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            QStringList sourceFiles { sourceFolder + source + QStringLiteral(".source") };
            if (source == QLatin1String("system"))
                sourceFiles.append(sourceFolder + QStringLiteral("system-calendar.source"));
            // A calendar is skipped when any one of its source files switches it off. A missing
            // source file leaves it on.
            if (std::any_of(sourceFiles.cbegin(), sourceFiles.cend(), isSwitchedOff))
                continue;
            const QString file = calendars.filePath(source + QStringLiteral("/calendar.ics"));
            if (QFileInfo(file).isFile()) {
                add(file);
                // The folder is named by the calendar's UID, but for the built-in one's.
                if (evolution)
                    evolution->insert(QDir::cleanPath(file),
                        source == QLatin1String("system") ? QStringLiteral("system-calendar") : source);
            }
        }
    }
    // KDE's iCal file resources.
    if (!sources.configHome.isEmpty()) {
        const QDir config(sources.configHome);
        for (const QString &resource :
            config.entryList({ QStringLiteral("akonadi_ical_resource_*rc") }, QDir::Files, QDir::Name)) {
            const QString path = keyFileValue(config.filePath(resource), QStringLiteral("General"),
                { QStringLiteral("Path"), QStringLiteral("Path[$e]") });
            // Resources with no Path in [General] are skipped.
            if (!path.isEmpty())
                add(expandHome(path, sources.home));
        }
    }
    // The setting's files and folders.
    for (const QString &entry : sources.calendarFiles) {
        const QString path = expandHome(entry, sources.home);
        const QFileInfo info(path);
        // A folder contributes its .ics files sorted by name, without descending into subfolders.
        // Any other non-empty entry is added as given, even if it does not exist yet; refresh()
        // skips it until it appears.
        if (info.isDir()) {
            const QDir folder(path);
            for (const QString &name : folder.entryList({ QStringLiteral("*.ics") }, QDir::Files, QDir::Name))
                add(folder.filePath(name));
        } else if (!path.isEmpty()) {
            add(path);
        }
    }
    return paths;
}

EventStore::Sources EventStore::Sources::fromEnvironment(const QStringList &calendarFiles)
{
    Sources sources;
    sources.home = QDir::homePath();
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG defaults apply when a variable is unset or empty.
    sources.dataHome = dataHome.isEmpty() ? sources.home + QStringLiteral("/.local/share") : dataHome;
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    sources.configHome = configHome.isEmpty() ? sources.home + QStringLiteral("/.config") : configHome;
    sources.calendarFiles = calendarFiles;
    // Any value other than exactly "off", unset included, enables the reader. Its path is formed
    // beside the executable.
    if (qEnvironmentVariable("LARKWAY_CALENDAR_SERVER") != QLatin1String("off"))
        sources.calendarReader
            = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" LARKWAY_CALENDAR_READER));
    return sources;
}

EventStore &EventStore::shared()
{
    // Created on the first call and never deleted. The connection's context is the store, so it
    // lasts as long as the store.
    static EventStore *store = [] {
        UserDefaults &defaults = UserDefaults::standard();
        auto *made = new EventStore(Sources::fromEnvironment(defaults.stringArrayValue(CalendarFilesKey)));
        QObject::connect(&defaults, &UserDefaults::valueChanged, made, [made, &defaults](const QString &key) {
            if (key == CalendarFilesKey)
                made->setCalendarFiles(defaults.stringArrayValue(CalendarFilesKey));
        });
        return made;
    }();
    return *store;
}

EventStore::EventStore(const Sources &sources, QObject *parent)
    : QObject(parent)
    , m_sources(sources)
    , m_thread(new QThread(this))
    , m_workerContext(new QObject)
    , m_worker(std::make_shared<Worker>())
    , m_watcher(new QFileSystemWatcher(this))
    , m_settleTimer(new QTimer(this))
    , m_paceTimer(new QTimer(this))
{
    // Errors in a file become X-LIC-ERROR properties; they must never end the program.
    icalerror_set_errors_are_fatal(0);
    m_worker->sources = sources;
    m_thread->setObjectName(QStringLiteral("EventStore"));
    // The context has no parent so it can move to the worker thread. It is deleted there when the
    // thread finishes.
    m_workerContext->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_workerContext, &QObject::deleteLater);
    m_thread->start();

    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(changeSettleMSecs);
    // Each watcher signal restarts this single-shot timer, so reloadSoon() runs only after
    // changeSettleMSecs without further changes.
    connect(m_settleTimer, &QTimer::timeout, this, &EventStore::reloadSoon);
    m_paceTimer->setSingleShot(true);
    // Never before the pace's end: a coarse timer may fire a little early.
    m_paceTimer->setTimerType(Qt::PreciseTimer);
    connect(m_paceTimer, &QTimer::timeout, this, &EventStore::reloadAfterChange);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &EventStore::foldersChanged);
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &EventStore::foldersChanged);
    if (!sources.calendarReader.isEmpty()) {
        m_server = new CalendarServer(sources.calendarReader, this);
        connect(m_server, &CalendarServer::changed, this, [this] {
            m_serverChanged = true;
            reloadSoon();
        });
    }
    // The first reload runs at once. Invalidating the elapsed timer afterwards makes the next
    // reloadSoon() see no earlier reload, so that one is not held back by the pace.
    reloadAfterChange();
    m_sinceReload.invalidate();
}

EventStore::~EventStore()
{
    // Waits for the worker thread to stop before the members it uses are destroyed.
    m_thread->quit();
    m_thread->wait();
}

void EventStore::setCalendarFiles(const QStringList &calendarFiles)
{
    m_sources.calendarFiles = calendarFiles;
    std::shared_ptr<Worker> worker = m_worker;
    const Sources sources = m_sources;
    // Queued on the worker context, so the sources change between jobs, never during one. The
    // reload that reloadSoon() queues comes after it and sees the new list.
    QMetaObject::invokeMethod(
        m_workerContext, [worker, sources] { worker->sources = sources; }, Qt::QueuedConnection);
    reloadSoon();
}

void EventStore::requestAccess(QObject *context, std::function<void(bool)> completion)
{
    QPointer<QObject> guard(context);
    // Queued although access is always granted, so the completion never runs inside the caller's
    // own call.
    QMetaObject::invokeMethod(
        this,
        [guard, completion = std::move(completion)] {
            if (guard && completion)
                completion(true);
        },
        Qt::QueuedConnection);
}

void EventStore::eventsMatching(
    const QDateTime &start, const QDateTime &end, QObject *context, std::function<void(const Events &)> completion)
{
    const qint64 from = start.toMSecsSinceEpoch();
    const qint64 to = end.toMSecsSinceEpoch();
    if (!m_server) {
        readFiles(from, to, std::nullopt, context, std::move(completion));
        return;
    }
    QPointer<EventStore> self(this);
    QPointer<QObject> guard(context);
    // If the store or the context is gone when the server answers, the query ends silently.
    m_server->eventsMatching(from, to,
        [self, guard, from, to, completion = std::move(completion)](
            const std::optional<CalendarServer::ServedEvents> &answer) {
            if (self && guard)
                self->readFiles(from, to, answer, guard, completion);
        });
}

void EventStore::readFiles(qint64 from, qint64 to, const std::optional<CalendarServer::ServedEvents> &served,
    QObject *context, std::function<void(const Events &)> completion)
{
    std::shared_ptr<Worker> worker = m_worker;
    QPointer<QObject> guard(context);
    QPointer<EventStore> self(this);
    QMetaObject::invokeMethod(
        m_workerContext,
        [worker, from, to, served, guard, self, completion = std::move(completion)] {
            Events events;
            // The server's events come first, kept only where they overlap [from, to), and its
            // count of further events is carried over.
            if (served) {
                for (const CalendarEvent &event : served->events) {
                    if (CalendarFile::overlaps(
                            event.startDate.toMSecsSinceEpoch(), event.endDate.toMSecsSinceEpoch(), from, to))
                        events.events.append(event);
                }
                events.more = served->more;
            }
            events.events += worker->events(from, to, served ? &*served : nullptr);
            // The limit applies to server and file events together, so server events may be
            // dropped in favour of earlier file events.
            keepEarliest(events);
            if (!self)
                return;
            // Hands the result back to the store's thread. The context is checked there again,
            // since it may have died in the meantime.
            QMetaObject::invokeMethod(
                self,
                [guard, events = std::move(events), completion] {
                    if (guard && completion)
                        completion(events);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

QStringList EventStore::calendarFilePaths() const
{
    return Worker::pathsOf(m_sources);
}

void EventStore::foldersChanged()
{
    m_settleTimer->start();
}

void EventStore::reloadSoon()
{
    // While a paced reload is pending, further requests join it.
    if (m_paceTimer->isActive())
        return;
    // Example, if the interval were 1000 ms: a reload 300 ms after the last one sets the pace
    // timer to 700 ms. With no earlier reload, since equals the interval and the reload runs now.
    const qint64 since = m_sinceReload.isValid() ? m_sinceReload.elapsed() : CalendarLimits::changeNoticeIntervalMSecs;
    if (since < CalendarLimits::changeNoticeIntervalMSecs) {
        m_paceTimer->start(int(CalendarLimits::changeNoticeIntervalMSecs - since));
        return;
    }
    reloadAfterChange();
}

void EventStore::reloadAfterChange()
{
    m_paceTimer->stop();
    m_sinceReload.start();
    // Taken and cleared together, so a server change is announced by exactly one reload.
    const bool serverChanged = std::exchange(m_serverChanged, false);
    std::shared_ptr<Worker> worker = m_worker;
    QPointer<EventStore> self(this);
    const Sources sources = m_sources;
    QMetaObject::invokeMethod(
        m_workerContext,
        [worker, self, sources, serverChanged] {
            worker->refresh();
            // Covers changes found by this refresh, changes left by an earlier query's refresh,
            // and changes the server reported.
            const bool changed = worker->unannounced || serverChanged;
            worker->unannounced = false;
            // Watch the folders that hold the calendars and those where new ones would appear: a
            // file replaced by renaming another over it is seen only there. The files themselves are
            // watched too, for programs that write them in place.
            QStringList folders;
            for (const QString &path : worker->readPaths)
                folders.append(QFileInfo(path).absolutePath());
            const QStringList files = worker->readPaths;
            // The local calendar folders are watched even when they hold no calendar yet, so a new
            // calendar is noticed.
            if (!sources.dataHome.isEmpty()) {
                const QDir calendars(sources.dataHome + QStringLiteral("/evolution/calendar"));
                folders << calendars.path();
                for (const QString &source : calendars.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                    folders << calendars.filePath(source);
            }
            if (!sources.configHome.isEmpty())
                folders << sources.configHome + QStringLiteral("/evolution/sources") << sources.configHome;
            for (const QString &entry : sources.calendarFiles) {
                const QString path = expandHome(entry, sources.home);
                if (!path.isEmpty())
                    folders << (QFileInfo(path).isDir() ? path : QFileInfo(path).absolutePath());
            }
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self,
                [self, folders, files, changed] {
                    if (!self)
                        return;
                    // Runs on the store's thread, which owns the watcher.
                    self->watchFolders(folders, files);
                    if (changed)
                        NotificationCenter::defaultCenter().post(EventStoreNotifications::EventStoreChanged, self);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void EventStore::watchFolders(const QStringList &folders, const QStringList &files)
{
    // A watched file that was replaced is no longer watched: add the calendars afresh each time.
    if (const QStringList watchedFiles = m_watcher->files(); !watchedFiles.isEmpty())
        m_watcher->removePaths(watchedFiles);
    QStringList existing;
    for (const QString &file : files) {
        if (QFileInfo(file).isFile())
            existing.append(file);
    }
    if (!existing.isEmpty())
        m_watcher->addPaths(existing);

    QStringList wanted;
    for (const QString &folder : folders) {
        // A folder that does not exist yet is seen coming through the nearest one that does.
        QString clean = QDir::cleanPath(folder);
        // Climbs to the nearest existing ancestor, stopping at '/'. Example: for
        // '/home/u/.config/evolution/sources' where only '/home/u/.config' exists,
        // '/home/u/.config' is watched.
        while (!clean.isEmpty() && !QFileInfo(clean).isDir() && clean != QLatin1String("/"))
            clean = QFileInfo(clean).absolutePath();
        if (!clean.isEmpty() && QFileInfo(clean).isDir() && !wanted.contains(clean))
            wanted.append(clean);
    }
    const QStringList watched = m_watcher->directories();
    // Only folders that changed are removed or added, so the ones still wanted stay watched
    // between reloads.
    for (const QString &folder : watched) {
        if (!wanted.contains(folder))
            m_watcher->removePath(folder);
    }
    for (const QString &folder : wanted) {
        if (!watched.contains(folder))
            m_watcher->addPath(folder);
    }
}
