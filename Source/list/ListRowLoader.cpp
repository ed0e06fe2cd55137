// SPDX-License-Identifier: MIT
#include "list/ListRowLoader.h"

#include "editor/LongEntryText.h"
#include "list/ListGroupRows.h"
#include "list/ListViewController.h"
#include "platform/ArrayController.h"
#include "platform/ProcessMemory.h"
#include "store/EntryReads.h"
#include "store/EntryScans.h"
#include "store/NoteManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A load reads the library in up to this many parts at once.
const int LoadSlices = qBound(1, QThread::idealThreadCount(), 4);

// An outline row with its month; touches only its arguments, so it may run on any thread.
InterfaceNotePointer makeOutlineRow(const Note &note, InterfaceNote::MonthBoundaries &months, InterfaceNote::StringPool &strings)
{
    auto row = std::make_shared<InterfaceNote>(note, &strings, InterfaceNote::Fields::Outline);
    row->computeMonthIndex(months);
    return row;
}

}

struct ListRowLoader::RemainingFieldsLoad
{
    std::mutex mutex;
    std::condition_variable outlineRead;
    std::deque<std::vector<InterfaceNotePointer>> outlines; // batches of outline rows not taken yet
    bool outlineFinished = false;
    bool outlineSucceeded = false;
    std::vector<InterfaceNotePointer> ready; // whole rows read and not taken yet
    // The threads wait while the window has this many whole rows to take: the rows would otherwise
    // hold their identifiers and dates twice over for as long as the window lags behind.
    static constexpr size_t ReadyLimit = 8000;
    std::condition_variable readyTaken; // the window took rows, or the load was cancelled
    std::condition_variable readyGiven; // rows came, or the read finished
    bool finished = false;
    bool succeeded = false;
    bool told = false; // the window is told, or takes the next batch soon
    std::atomic<bool> cancelled { false };
    QThread *thread = nullptr;
    std::mutex readHereMutex;
    QSet<QString> readHere; // rows that read their fields on the main thread
    std::atomic<bool> anyReadHere { false };

    // Main thread only.
    QElapsedTimer sinceStart;
    bool outlineTaken = false; // every entry has its row
    QSet<QString> deleted; // entries deleted while the outline was read

    ~RemainingFieldsLoad()
    {
        {
            std::lock_guard lock(mutex);
            cancelled = true;
        }
        readyTaken.notify_all();
        if (thread) {
            thread->wait();
            delete thread;
        }
    }
};

void ListRowLoader::reloadDataSource(
    bool firstLoad, const QStringList &tags, const std::function<std::optional<QString>()> &newestJournal)
{
    ArrayController &controller = m_list.arrayController();
    m_load.reset();
    m_readFailed = false;
    // The load reads them as they are now.
    m_readElsewhere.clear();
    if (!firstLoad) {
        controller.setContent({});
        m_rowsByIdentifier.clear();
        m_groups.findHeaders();
    }
    QList<InterfaceNotePointer> rows;
    // Touches only the note and the months given, so it may run on any thread.
    const auto makeRow = [](const Note &note, InterfaceNote::MonthBoundaries &months, InterfaceNote::StringPool &pool) {
        auto row = std::make_shared<InterfaceNote>(note, &pool);
        row->computeMonthIndex(months);
        return row;
    };
    const auto keepRow = [&](const InterfaceNotePointer &row) {
        // The first of entries with the same identifier stays.
        if (m_rowsByIdentifier.contains(row->identifier()))
            return;
        m_rowsByIdentifier.insert(row->identifier(), row);
        rows.append(row);
    };
    NoteManager &store = m_list.store();
    bool outlined = false;
    if (tags.isEmpty() && store.scans().noteCountBound() > outlineLoadMinimum()) {
        // A large library: the newest rows at once (of the host's journal when it shows one), the
        // outline of every other entry and the rest of every row on another thread.
        if (std::optional<QList<InterfaceNotePointer>> newest = newestOutlineRows(newestJournal())) {
            outlined = true;
            rows.reserve(newest->size());
            for (const InterfaceNotePointer &row : std::as_const(*newest))
                keepRow(row);
        }
    }
    if (outlined) {
        // Read already.
    } else if (tags.isEmpty()) {
        // Entry by entry (the whole library is never held twice over), the rows of each slice of the
        // library made on a thread of its own.
        struct Slice
        {
            std::vector<InterfaceNotePointer> rows;
            InterfaceNote::MonthBoundaries months;
            InterfaceNote::StringPool strings;
        };
        std::vector<Slice> slices(static_cast<size_t>(LoadSlices));
        const bool read
            = store.scans().forEachNoteInSlices(LoadSlices, [&slices, &makeRow](int index, const Note &note) {
                  Slice &slice = slices[size_t(index)];
                  slice.rows.push_back(makeRow(note, slice.months, slice.strings));
              });
        if (read) {
            qsizetype total = 0;
            for (const Slice &slice : slices)
                total += qsizetype(slice.rows.size());
            rows.reserve(total);
            m_rowsByIdentifier.reserve(m_rowsByIdentifier.size() + total);
            for (const Slice &slice : slices) {
                for (const InterfaceNotePointer &row : slice.rows)
                    keepRow(row);
            }
        } else {
            // A slice failed: read again, the plain way.
            slices.clear();
            InterfaceNote::MonthBoundaries months;
            InterfaceNote::StringPool strings;
            const bool readAgain = store.scans().forEachNote([&](const Note &note) {
                keepRow(makeRow(note, months, strings));
                return true;
            });
            if (!readAgain)
                noteReadFailure();
        }
    } else {
        InterfaceNote::MonthBoundaries months;
        InterfaceNote::StringPool strings;
        if (const std::optional<QList<Note>> tagged = store.entries().notesWithTags(tags)) {
            for (const Note &note : *tagged)
                keepRow(makeRow(note, months, strings));
        } else {
            noteReadFailure();
        }
    }
    QList<InterfaceNotePointer> groups;
    for (const ListGroupRows::GroupRowTuple &tuple : m_groups.groupRowTuplesForRows(rows))
        groups.append(ListGroupRows::makeGroupRow(tuple));

    QList<ArrayController::Object> content = controller.content();
    content.reserve(content.size() + rows.size() + groups.size());
    content += InterfaceNote::objects(rows);
    content += InterfaceNote::objects(groups);
    controller.setContent(content);
    m_groups.findHeaders();
    if (!firstLoad) {
        m_list.updateGroupRows();
        m_list.updateNoteCount();
    }
    if (outlined)
        startLoadingRemainingFields();
}

std::optional<QList<InterfaceNotePointer>> ListRowLoader::newestOutlineRows(
    const std::optional<QString> &journal) const
{
    QList<InterfaceNotePointer> rows;
    InterfaceNote::MonthBoundaries months;
    InterfaceNote::StringPool strings;
    const bool read = m_list.store().scans().forEachNewestNoteOutline(firstScreenRows(), journal,
        [&](qint64, const Note &note) { rows.append(makeOutlineRow(note, months, strings)); });
    if (!read)
        return std::nullopt;
    return rows;
}

void ListRowLoader::addNewestRowsOfJournal(const QString &journal)
{
    const std::optional<QList<InterfaceNotePointer>> newest = newestOutlineRows(journal);
    if (!newest)
        return; // they come with the rest
    QList<InterfaceNotePointer> missing;
    for (const InterfaceNotePointer &row : *newest) {
        if (!m_rowsByIdentifier.contains(row->identifier()) && !m_load->deleted.contains(row->identifier()))
            missing.append(row);
    }
    if (!missing.isEmpty())
        addRows(missing);
}

void ListRowLoader::addRows(const QList<InterfaceNotePointer> &rows)
{
    for (const InterfaceNotePointer &row : rows)
        m_rowsByIdentifier.insert(row->identifier(), row);
    m_list.arrayController().addObjects(InterfaceNote::objects(rows));
}

void ListRowLoader::removeRows(const QList<InterfaceNotePointer> &rows)
{
    for (const InterfaceNotePointer &row : rows) {
        m_rowsByIdentifier.remove(row->identifier());
        m_readElsewhere.remove(row->identifier());
    }
    m_list.arrayController().removeObjects(InterfaceNote::objects(rows));
}

void ListRowLoader::addRowsOfUnreadEntries(const QStringList &identifiers)
{
    if (!isLoadingOutline())
        return;
    QStringList unread;
    QSet<QString> seen;
    for (const QString &identifier : identifiers) {
        if (!m_rowsByIdentifier.contains(identifier) && !seen.contains(identifier)) {
            seen.insert(identifier);
            unread.append(identifier);
        }
    }
    if (unread.isEmpty())
        return;
    const std::optional<QList<Note>> notes = m_list.store().entries().notesWithIdentifiers(unread);
    if (!notes) {
        noteReadFailure();
        return;
    }
    QList<InterfaceNotePointer> read;
    for (const Note &note : *notes)
        read.append(std::make_shared<InterfaceNote>(note));
    if (!read.isEmpty()) {
        addRows(read);
        m_list.updateGroupRows();
        m_list.updateNoteCount();
    }
}

void ListRowLoader::readRowsElsewhere(const QStringList &identifiers)
{
    const EntryScans::DetachedNotesRead read = m_list.store().scans().detachedNotesWithIdentifiers(identifiers);
    if (!read)
        return;
    const quint64 request = ++m_requestsElsewhere;
    for (const QString &identifier : identifiers)
        m_readElsewhere.insert(identifier, request);
    // The rows come back through the application object, and are dropped when the list is gone.
    QThreadPool::globalInstance()->start([loader = QPointer(this), read, request] {
        std::optional<QList<Note>> notes = read();
        QList<InterfaceNotePointer> rows;
        InterfaceNote::StringPool strings;
        for (const Note &note : notes.value_or(QList<Note>()))
            rows.append(std::make_shared<InterfaceNote>(note, &strings));
        const bool failed = !notes;
        notes.reset(); // the texts read, freed here
        QMetaObject::invokeMethod(
            qApp,
            [loader, request, rows, failed] {
                if (loader)
                    loader->rowsReadElsewhere(request, rows, failed);
            },
            Qt::QueuedConnection);
    });
}

void ListRowLoader::rowsReadElsewhere(quint64 request, const QList<InterfaceNotePointer> &rows, bool failed)
{
    if (failed)
        noteReadFailure();
    QList<InterfaceNotePointer> fresh;
    bool changed = false;
    for (const InterfaceNotePointer &row : rows) {
        const auto pending = m_readElsewhere.constFind(row->identifier());
        if (pending == m_readElsewhere.cend() || *pending != request)
            continue;
        m_readElsewhere.erase(pending);
        if (const InterfaceNotePointer listed = m_rowsByIdentifier.value(row->identifier())) {
            listed->updateWithRow(*row);
            changed = true;
        } else {
            fresh.append(row);
        }
    }
    // The entries the read did not find are gone.
    m_readElsewhere.removeIf([request](const QHash<QString, quint64>::iterator it) { return it.value() == request; });
    if (!fresh.isEmpty())
        addRows(fresh);
    if (fresh.isEmpty() && !changed)
        return;
    m_list.updateGroupRows();
    m_list.updateNoteCount();
    m_list.tableView()->viewport()->update();
}

// The remaining fields of outline rows, read on other threads after the outline load. Rows fold
// their search texts as they are made.

namespace {

qint64 &outlineLoadMinimumValue()
{
    static qint64 value = 5000;
    return value;
}

qint64 &firstScreenRowsValue()
{
    static qint64 value = 1000;
    return value;
}

qint64 &longSearchTextBytesValue()
{
    static qint64 value = LongEntryText::bytes;
    return value;
}

}

qint64 ListRowLoader::firstScreenRows()
{
    return firstScreenRowsValue();
}

void ListRowLoader::setFirstScreenRows(qint64 rows)
{
    firstScreenRowsValue() = rows;
}

qint64 ListRowLoader::longSearchTextBytes()
{
    return longSearchTextBytesValue();
}

void ListRowLoader::setLongSearchTextBytes(qint64 bytes)
{
    longSearchTextBytesValue() = bytes;
}

qint64 ListRowLoader::outlineLoadMinimum()
{
    return outlineLoadMinimumValue();
}

void ListRowLoader::setOutlineLoadMinimum(qint64 entries)
{
    outlineLoadMinimumValue() = entries;
}

bool ListRowLoader::searchTextsFolded() const
{
    return !m_load;
}

bool ListRowLoader::filterReadsSearchTexts() const
{
    const std::optional<FilterPredicate> &filter = m_list.arrayController().filterPredicate();
    return filter && filter->keys().contains(InterfaceNote::Keys::searchable);
}

bool ListRowLoader::isLoadingRemainingFields() const
{
    return m_load != nullptr;
}

void ListRowLoader::startLoadingRemainingFields()
{
    const EntryScans::DetachedOutlineRead readOutline = m_list.store().scans().detachedNoteOutlineRead();
    const EntryScans::DetachedNoteRead read = m_list.store().scans().detachedRemainingFieldsRead();
    auto load = std::make_unique<RemainingFieldsLoad>();
    RemainingFieldsLoad *state = load.get();
    state->sinceStart.start();
    const auto tell = [this, state] {
        {
            std::lock_guard lock(state->mutex);
            if (std::exchange(state->told, true))
                return;
        }
        QMetaObject::invokeMethod(this, [this] { takeLoadedFields(); }, Qt::QueuedConnection);
    };
    state->thread = QThread::create([state, readOutline, read, tell] {
        // The outline first, newest first, so that the list fills from its top; each entry of one
        // date in the order of a whole read.
        struct Outline
        {
            qint64 assigned;
            qint64 position;
            InterfaceNotePointer row;
        };
        std::vector<Outline> outline;
        InterfaceNote::StringPool strings;
        const bool outlineSucceeded = readOutline && readOutline([&](qint64 position, const Note &note) {
            if (state->cancelled.load(std::memory_order_relaxed))
                return false;
            // Its month is worked out as the window takes it, in the time zone then in force.
            auto row = std::make_shared<InterfaceNote>(note, &strings, InterfaceNote::Fields::Outline);
            const QDateTime &date = row->dateAssigned();
            outline.push_back({ date.isValid() ? date.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(),
                position, std::move(row) });
            return true;
        });
        if (state->cancelled)
            return;
        std::sort(outline.begin(), outline.end(), [](const Outline &a, const Outline &b) {
            return a.assigned != b.assigned ? a.assigned > b.assigned : a.position < b.position;
        });
        // Handed over a few thousand rows at a time, so that the window takes them in small steps.
        constexpr size_t OutlineBatchSize = 2000;
        for (size_t first = 0; outlineSucceeded && first < outline.size(); first += OutlineBatchSize) {
            std::vector<InterfaceNotePointer> batch;
            batch.reserve(std::min(OutlineBatchSize, outline.size() - first));
            for (size_t i = first; i < outline.size() && i < first + OutlineBatchSize; ++i)
                batch.push_back(std::move(outline[i].row));
            {
                std::lock_guard lock(state->mutex);
                state->outlines.push_back(std::move(batch));
            }
            tell();
        }
        std::vector<Outline>().swap(outline); // freed before the whole rows are read
        {
            std::lock_guard lock(state->mutex);
            state->outlineFinished = true;
            state->outlineSucceeded = outlineSucceeded;
        }
        state->outlineRead.notify_all();
        tell();

        // Then what the outline did not bring, handed over as the outline is; rows that read it on the
        // window's thread meanwhile are passed over.
        constexpr size_t BatchSize = 2000;
        std::vector<std::vector<InterfaceNotePointer>> batches(static_cast<size_t>(LoadSlices));
        std::vector<InterfaceNote::StringPool> pools(static_cast<size_t>(LoadSlices));
        const auto handOver = [&](std::vector<InterfaceNotePointer> &batch) {
            {
                std::unique_lock lock(state->mutex);
                state->readyTaken.wait(lock, [state] {
                    return state->cancelled.load(std::memory_order_relaxed)
                        || state->ready.size() < RemainingFieldsLoad::ReadyLimit;
                });
                state->ready.insert(state->ready.end(), batch.begin(), batch.end());
            }
            state->readyGiven.notify_all();
            batch.clear();
            tell();
            // The notes read for the batch are freed among the rows' texts, which stay.
            ProcessMemory::releaseFreePages();
        };
        const bool succeeded = read && read(LoadSlices, [&](int slice, const Note &note) {
            if (state->cancelled.load(std::memory_order_relaxed))
                return false;
            if (state->anyReadHere.load(std::memory_order_acquire)) {
                std::lock_guard lock(state->readHereMutex);
                if (state->readHere.contains(note.identifier))
                    return true;
            }
            std::vector<InterfaceNotePointer> &batch = batches[size_t(slice)];
            batch.push_back(std::make_shared<InterfaceNote>(note, &pools[size_t(slice)]));
            if (batch.size() >= BatchSize)
                handOver(batch);
            return true;
        });
        for (std::vector<InterfaceNotePointer> &batch : batches) {
            if (!batch.empty())
                handOver(batch);
        }
        {
            std::lock_guard lock(state->mutex);
            state->finished = true;
            state->succeeded = succeeded;
        }
        state->readyGiven.notify_all();
        tell();
    });
    m_load = std::move(load);
    state->thread->start(QThread::LowPriority);
}

bool ListRowLoader::isLoadingOutline() const
{
    return m_load && !m_load->outlineTaken;
}

void ListRowLoader::takeOutlineRows(bool all)
{
    RemainingFieldsLoad &load = *m_load;
    if (load.outlineTaken)
        return;
    std::vector<InterfaceNotePointer> batch;
    bool finished = false;
    bool succeeded = false;
    {
        std::unique_lock lock(load.mutex);
        if (all)
            load.outlineRead.wait(lock, [&load] { return load.outlineFinished; });
        while (!load.outlines.empty()) {
            std::vector<InterfaceNotePointer> &next = load.outlines.front();
            batch.insert(batch.end(), std::make_move_iterator(next.begin()), std::make_move_iterator(next.end()));
            load.outlines.pop_front();
            if (!all)
                break;
        }
        finished = load.outlineFinished && load.outlines.empty();
        succeeded = load.outlineSucceeded;
    }
    QList<InterfaceNotePointer> fresh;
    const auto keep = [&](const InterfaceNotePointer &row) {
        // Rows the store's notifications made meanwhile are newer than what was read.
        if (m_rowsByIdentifier.contains(row->identifier()) || load.deleted.contains(row->identifier()))
            return;
        m_rowsByIdentifier.insert(row->identifier(), row);
        fresh.append(row);
    };
    InterfaceNote::MonthBoundaries months;
    for (const InterfaceNotePointer &row : batch) {
        row->computeMonthIndex(months);
        keep(row);
    }
    if (finished) {
        load.outlineTaken = true;
        load.deleted.clear();
        if (!succeeded) {
            // The read on the other thread failed: read the rest here.
            InterfaceNote::StringPool strings;
            const bool readAgain = m_list.store().scans().forEachNoteOutline([&](qint64, const Note &note) {
                keep(makeOutlineRow(note, months, strings));
                return true;
            });
            if (!readAgain)
                noteReadFailure();
        }
    }
    if (!fresh.isEmpty()) {
        m_groups.prepareHeadersForRows(fresh);
        m_list.arrayController().addObjects(InterfaceNote::objects(fresh));
    }
    // Until the host's first journal selection the groups and the count wait.
    if (m_list.arrayController().filterPredicate() && (!fresh.isEmpty() || finished)) {
        m_list.updateGroupRows();
        m_list.updateNoteCount();
    }
}

namespace {

// A window shown whose first picture is not drawn yet (its first paint follows its expose).
bool windowAwaitsFirstPaint()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    return std::any_of(
        windows.cbegin(), windows.cend(), [](const QWindow *window) { return window->isVisible() && !window->isExposed(); });
}

}

void ListRowLoader::takeLoadedFields(bool all)
{
    if (!m_load)
        return;
    // The rows read at an unlock come in while the window that shows them (or its shield) is still to
    // be drawn: its first picture comes first. Not for long, as a window may never be exposed
    // (minimised, on another desktop).
    constexpr qint64 LongestWaitForPaint = 1000;
    if (!all && m_load->sinceStart.elapsed() < LongestWaitForPaint && windowAwaitsFirstPaint()) {
        QTimer::singleShot(5, this, [this] { takeLoadedFields(); });
        return;
    }
    {
        std::lock_guard lock(m_load->mutex);
        m_load->told = false;
    }
    takeOutlineRows(false);
    if (!m_load->outlineTaken) {
        // One batch at a time, with the window's input and painting in between.
        bool more = false;
        {
            std::lock_guard lock(m_load->mutex);
            more = !m_load->outlines.empty();
            m_load->told = m_load->told || more;
        }
        if (more)
            QTimer::singleShot(1, this, [this] { takeLoadedFields(); });
        return; // the fields follow the outline
    }
    // A few thousand rows a turn, so that input and painting come in between however far the
    // threads ran ahead.
    constexpr size_t FieldsBatchSize = 2000;
    std::vector<InterfaceNotePointer> ready;
    bool finished = false;
    bool succeeded = false;
    bool more = false;
    {
        std::lock_guard lock(m_load->mutex);
        if (all || m_load->ready.size() <= FieldsBatchSize) {
            ready.swap(m_load->ready);
        } else {
            const auto end = m_load->ready.begin() + FieldsBatchSize;
            ready.assign(std::make_move_iterator(m_load->ready.begin()), std::make_move_iterator(end));
            m_load->ready.erase(m_load->ready.begin(), end);
            more = true;
            m_load->told = true;
        }
        finished = m_load->finished && !more;
        succeeded = m_load->succeeded;
    }
    m_load->readyTaken.notify_all();
    if (more)
        QTimer::singleShot(1, this, [this] { takeLoadedFields(); });
    QList<ArrayController::Object> taken;
    const auto take = [&](const InterfaceNote &whole) {
        const InterfaceNotePointer row = m_rowsByIdentifier.value(whole.identifier());
        // A row that the store's notifications refreshed meanwhile is newer than what was read.
        if (!row || row->hasAllFields())
            return;
        row->takeRemainingFields(whole);
        taken.append(row);
    };
    for (const InterfaceNotePointer &whole : ready)
        take(*whole);
    if (finished) {
        m_load.reset();
        if (!succeeded) {
            // The read on other threads failed: read again, the plain way.
            const bool readAgain = m_list.store().scans().forEachNote([&](const Note &note) {
                if (const InterfaceNotePointer row = m_rowsByIdentifier.value(note.identifier);
                    row && !row->hasAllFields())
                    take(InterfaceNote(note));
                return true;
            });
            if (!readAgain)
                noteReadFailure();
        }
    }
    applyTakenFields(taken);
    if (finished) {
        ready = {}; // the whole rows read, freed before their pages go back
        ProcessMemory::releaseFreePages();
        m_list.updateNoteCount();
        Q_EMIT remainingFieldsLoaded();
    }
}

void ListRowLoader::applyTakenFields(const QList<ArrayController::Object> &rows)
{
    if (rows.isEmpty())
        return;
    // The other two dates are sort keys under their sort fields, the search text a filter key
    // while a search is in force or kept for its return.
    if (m_list.selectedSortField() != SortField::DateAssigned
        || m_list.arrayController().filtersRead(InterfaceNote::Keys::searchable)) {
        // The months change only with the rows shown.
        const bool changed = m_list.arrayController().objectsDidChange(rows);
        if (changed)
            m_list.updateGroupRows();
        m_list.updateNoteCount();
    }
    m_list.tableView()->viewport()->update();
}

void ListRowLoader::loadFieldsOfRows(int first, int last)
{
    if (!m_load)
        return;
    const QList<ArrayController::Object> &arranged = m_list.arrayController().arrangedObjects();
    QList<ArrayController::Object> taken;
    for (int row = std::max(first, 0); row <= last && row < arranged.size(); ++row) {
        InterfaceNote *outline = InterfaceNote::of(arranged[row]);
        if (outline->isGroupRow() || outline->hasAllFields())
            continue;
        std::optional<Note> note;
        if (!m_list.store().entries().readNote(outline->identifier(), note))
            noteReadFailure();
        if (note) {
            outline->takeRemainingFields(InterfaceNote(*note));
            taken.append(arranged[row]);
            std::lock_guard lock(m_load->readHereMutex);
            m_load->readHere.insert(outline->identifier());
            m_load->anyReadHere.store(true, std::memory_order_release);
        }
    }
    // Not while the view paints.
    if (!taken.isEmpty())
        QTimer::singleShot(0, this, [this, taken] { applyTakenFields(taken); });
}

void ListRowLoader::finishLoadingRemainingFields()
{
    if (!m_load)
        return;
    takeOutlineRows(true);
    // The threads hand over a bounded number of rows at a time: taken until they are done.
    while (m_load) {
        {
            std::unique_lock lock(m_load->mutex);
            m_load->readyGiven.wait(lock, [this] { return !m_load->ready.empty() || m_load->finished; });
        }
        takeLoadedFields(true);
    }
}

void ListRowLoader::finishLoadingOutline()
{
    if (isLoadingOutline())
        takeOutlineRows(true);
}

ListRowLoader::ListRowLoader(ListViewController &list, ListGroupRows &groups)
    : m_list(list)
    , m_groups(groups)
{
}

ListRowLoader::~ListRowLoader() = default;

void ListRowLoader::cancel()
{
    m_load.reset();
}

void ListRowLoader::noteDeletedWhileLoadingOutline(const QString &identifier)
{
    if (isLoadingOutline())
        m_load->deleted.insert(identifier);
}

void ListRowLoader::noteReadFailure()
{
    if (std::exchange(m_readFailed, true))
        return;
    Q_EMIT readFailureFound();
}

bool ListRowLoader::countsRowsSoFar() const
{
    return m_load && (filterReadsSearchTexts() || !m_load->outlineTaken);
}
