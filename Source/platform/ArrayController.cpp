// SPDX-License-Identifier: MIT
#include "platform/ArrayController.h"

#include "platform/Parallel.h"
#include "platform/SortDescriptorComparison.h"

#include <QThread>

#include <algorithm>
#include <array>
#include <iterator>

namespace {

// Many single-row changes cost more than one reset.
constexpr qsizetype IncrementalLimit = 64;
// The filters whose outcome is kept (a bit each in Info::passed): enough for a word typed and taken
// back letter by letter.
constexpr size_t RememberedOutcomes = 8;
// When objects added or changed at once would take more tests than this, the outcomes are forgotten
// instead.
constexpr qsizetype RememberedUpdateLimit = 256;

// Objects made by make_shared keep their reference count right before them: fetching that line ahead
// spares a copy or a release of the pointer a wait for memory (a fetch of the wrong line costs only
// the fetch).
inline void prefetchCount(const KeyValueObject *object)
{
    if (object)
        __builtin_prefetch(reinterpret_cast<const char *>(object) - sizeof(void *), 1);
}

bool sameFilter(const FilterPredicate &a, const FilterPredicate &b)
{
    return a.predicateFormat() == b.predicateFormat() && a.arguments() == b.arguments();
}

}

ArrayController::ArrayController(QObject *parent)
    : QAbstractListModel(parent)
{
}

ArrayController::~ArrayController()
{
    for (const Object &object : std::as_const(m_content))
        object->removeObserver(this);
}

void ArrayController::adopt(const Object &object)
{
    Info &info = m_info[object.get()];
    info.object = object;
    info.sequence = m_nextSequence++;
    computeSortKeys(object.get(), info);
    object->addObserver(this);
}

void ArrayController::release(KeyValueObject *object)
{
    object->removeObserver(this);
    const auto it = m_info.find(object);
    if (it != m_info.end()) {
        if (it->second.selected)
            m_selected.remove(object);
        m_info.erase(it);
    }
}

void ArrayController::computeSortKeys(KeyValueObject *object, Info &info) const
{
    info.keys.resize(m_sortDescriptors.size());
    info.values.clear();
    for (qsizetype i = 0; i < m_sortDescriptors.size(); ++i) {
        const SortDescriptor &descriptor = m_sortDescriptors[i];
        SortKey &key = info.keys[i];
        // Dates, Booleans and integers order as numbers, which is much cheaper than QVariant::compare.
        const std::optional<qint64> number = descriptor.comparison == SortDescriptor::Comparison::Default
            ? object->numberForKey(descriptor.key)
            : std::nullopt;
        key.isNumber = number.has_value();
        // ~n orders the other way round without overflowing.
        key.number = !number ? 0 : (descriptor.ascending ? *number : ~*number);
        if (!number) {
            info.values.resize(m_sortDescriptors.size());
            info.values[i] = object->valueForKey(descriptor.key);
        }
    }
}

bool ArrayController::passes(const KeyValueObject &object) const
{
    return !m_filter || m_filter->evaluateWithObject(object);
}

QVariant ArrayController::sortValue(const Info &info, qsizetype key) const
{
    return info.keys[key].isNumber ? info.object->valueForKey(m_sortDescriptors[key].key) : info.values[key];
}

bool ArrayController::arrangedBefore(const Info &a, const Info &b) const
{
    for (qsizetype i = 0; i < a.keys.size(); ++i) {
        const SortKey &x = a.keys[i];
        const SortKey &y = b.keys[i];
        int order = 0;
        if (x.isNumber && y.isNumber)
            order = x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
        else
            order = compareObjectToObject(m_sortDescriptors[i], sortValue(a, i), sortValue(b, i));
        if (order != 0)
            return order < 0;
    }
    return a.sequence < b.sequence;
}

qsizetype ArrayController::insertionRow(const Info &info) const
{
    const auto it = std::upper_bound(m_arranged.cbegin(), m_arranged.cend(), info,
        [this](const Info &value, const Object &element) { return arrangedBefore(value, infoOf(element.get())); });
    return it - m_arranged.cbegin();
}

qsizetype ArrayController::insertIntoSorted(Info &info)
{
    if (!m_sortedValid)
        return -1;
    const auto it = std::upper_bound(m_sorted.begin(), m_sorted.end(), &info,
        [this](const Info *value, const Info *element) { return arrangedBefore(*value, *element); });
    const qsizetype at = it - m_sorted.begin();
    m_sorted.insert(it, &info);
    if (m_marksValid)
        m_marks.insert(m_marks.begin() + at, marksOf(info));
    return at;
}

void ArrayController::removeFromSorted(const QSet<const KeyValueObject *> &objects)
{
    if (!m_sortedValid)
        return;
    const auto erase = [this](size_t at) {
        m_sorted.erase(m_sorted.begin() + qsizetype(at));
        if (m_marksValid)
            m_marks.erase(m_marks.begin() + qsizetype(at));
    };
    // A few objects (month headers as a search changes) are found by their keys; more in one walk
    // that compares places without visiting the objects.
    constexpr qsizetype Few = 64;
    QSet<const Info *> infos;
    for (const KeyValueObject *object : objects) {
        const auto found = m_info.find(object);
        if (found == m_info.end())
            continue;
        const Info *info = &found->second;
        if (objects.size() <= Few) {
            const auto it = std::lower_bound(m_sorted.begin(), m_sorted.end(), info,
                [this](const Info *element, const Info *value) { return arrangedBefore(*element, *value); });
            if (it != m_sorted.end() && *it == info) {
                erase(size_t(it - m_sorted.begin()));
                continue;
            }
        }
        infos.insert(info);
    }
    if (infos.isEmpty())
        return;
    size_t kept = 0;
    for (size_t i = 0; i < m_sorted.size(); ++i) {
        if (infos.contains(m_sorted[i]))
            continue;
        m_sorted[kept] = m_sorted[i];
        if (m_marksValid)
            m_marks[kept] = m_marks[i];
        ++kept;
    }
    m_sorted.resize(kept);
    if (m_marksValid)
        m_marks.resize(kept);
}

void ArrayController::invalidateSorted()
{
    storeMarks();
    m_sortedValid = false;
}

void ArrayController::makeMarks()
{
    if (m_marksValid || !m_sortedValid)
        return;
    m_marks.resize(m_sorted.size());
    for (size_t i = 0; i < m_sorted.size(); ++i)
        m_marks[i] = marksOf(*m_sorted[i]);
    m_marksValid = true;
}

void ArrayController::storeMarks()
{
    if (!m_marksValid)
        return;
    for (size_t i = 0; i < m_sorted.size(); ++i)
        m_sorted[i]->passed = quint8(m_marks[i]);
    m_marksValid = false;
}

void ArrayController::setContent(const QList<Object> &newContent)
{
    const QList<Object> content = newContent; // the caller may pass content() itself
    // Objects that stay keep their selection.
    QSet<const KeyValueObject *> selected;
    for (const auto &[object, info] : m_info) {
        if (info.selected)
            selected.insert(object);
    }
    for (const Object &object : std::as_const(m_content))
        object->removeObserver(this);
    forgetOutcomes();
    m_marks.clear();
    m_marksValid = false;
    m_arrangedInfos.clear();
    m_arrangedInfosValid = false;
    m_info.clear();
    m_sorted.clear();
    m_sortedValid = false;
    m_selected.clear();
    m_content.clear();
    m_content.reserve(content.size());
    m_info.reserve(content.size());
    for (const Object &object : content) {
        if (!object || m_info.count(object.get()))
            continue;
        m_content.append(object);
        adopt(object);
    }
    rearrange();
    qsizetype kept = 0;
    for (const KeyValueObject *object : std::as_const(selected)) {
        const auto it = m_info.find(object);
        if (it != m_info.end() && it->second.arranged) {
            it->second.selected = true;
            m_selected.insert(object);
            ++kept;
        }
    }
    if (kept != selected.size()) {
        if (kept > 0)
            Q_EMIT arrangedObjectsChanged();
        Q_EMIT selectionChanged();
    }
}

void ArrayController::addObjects(const QList<Object> &objects)
{
    QList<Object> added;
    for (const Object &object : objects) {
        if (!object || m_info.count(object.get()))
            continue;
        m_content.append(object);
        adopt(object);
        added.append(object);
    }
    if (added.isEmpty())
        return;
    // Month headers come and go as a search changes.
    learnOutcomes(added);
    if (added.size() > IncrementalLimit) {
        if (!m_arrangementStale) {
            // One reset: the new objects are tested and merged into the order; the others keep
            // their place and whether they passed.
            std::vector<Info *> fresh;
            fresh.reserve(size_t(added.size()));
            for (const Object &object : std::as_const(added)) {
                Info &info = m_info[object.get()];
                info.arranged = passes(*object);
                fresh.push_back(&info);
            }
            if (m_sortedValid) {
                const auto before = [this](const Info *a, const Info *b) { return arrangedBefore(*a, *b); };
                std::sort(fresh.begin(), fresh.end(), before);
                // Merged as std::merge does (of equals, the one held first), marks alongside.
                std::vector<Info *> merged;
                std::vector<quint16> marks;
                merged.reserve(m_sorted.size() + fresh.size());
                marks.reserve(m_marksValid ? merged.capacity() : 0);
                size_t held = 0;
                size_t added = 0;
                while (held < m_sorted.size() || added < fresh.size()) {
                    const bool takeHeld = added == fresh.size()
                        || (held < m_sorted.size() && !before(fresh[added], m_sorted[held]));
                    Info *info = takeHeld ? m_sorted[held] : fresh[added];
                    merged.push_back(info);
                    if (m_marksValid)
                        marks.push_back(takeHeld ? m_marks[held] : marksOf(*info));
                    ++(takeHeld ? held : added);
                }
                m_sorted = std::move(merged);
                m_marks = std::move(marks);
            }
            rearrange(false);
            return;
        }
        invalidateSorted();
    }
    bool changed = false;
    for (const Object &object : std::as_const(added)) {
        Info &info = m_info[object.get()];
        const qsizetype at = insertIntoSorted(info);
        if (!passes(*object))
            continue;
        // While arranging waits, the order is not sorted: new objects go last until it catches up.
        const qsizetype row = m_arrangementStale ? m_arranged.size() : insertionRow(info);
        m_rowsKnown = false;
        m_arrangedInfosValid = false;
        beginInsertRows({}, int(row), int(row));
        m_arranged.insert(row, object);
        info.arranged = true;
        if (at >= 0 && m_marksValid)
            m_marks[size_t(at)] |= ArrangedMark;
        endInsertRows();
        changed = true;
    }
    if (changed)
        Q_EMIT arrangedObjectsChanged();
}

void ArrayController::removeObjects(const QList<Object> &objects)
{
    QSet<const KeyValueObject *> removing;
    qsizetype arrangedCount = 0;
    bool selectionChanges = false;
    for (const Object &object : objects) {
        const auto it = object ? m_info.find(object.get()) : m_info.end();
        if (it == m_info.end() || removing.contains(object.get()))
            continue;
        removing.insert(object.get());
        arrangedCount += it->second.arranged ? 1 : 0;
        selectionChanges = selectionChanges || it->second.selected;
    }
    if (removing.isEmpty())
        return;
    removeFromSorted(removing);

    const bool rowsKnown = m_rowsKnown;
    if (arrangedCount > 0) {
        m_rowsKnown = false;
        m_arrangedInfosValid = false;
    }
    if (arrangedCount > IncrementalLimit) {
        beginResetModel();
        m_arranged.removeIf([&](const Object &object) { return removing.contains(object.get()); });
        endResetModel();
    } else if (arrangedCount > 0) {
        // A few rows (month headers as a search changes): their rows are known, or found in one walk.
        std::vector<qsizetype> rows;
        if (rowsKnown) {
            for (const KeyValueObject *object : std::as_const(removing)) {
                if (const Info &info = infoOf(object); info.arranged)
                    rows.push_back(info.row);
            }
        } else {
            for (qsizetype row = 0; row < m_arranged.size(); ++row) {
                if (removing.contains(m_arranged[row].get()))
                    rows.push_back(row);
            }
        }
        std::sort(rows.begin(), rows.end(), std::greater<>());
        for (const qsizetype row : rows) {
            beginRemoveRows({}, int(row), int(row));
            m_arranged.removeAt(row);
            endRemoveRows();
        }
    }
    // A few objects are compared with each content object directly, cheaper than a lookup.
    constexpr qsizetype FewCompared = 8;
    const std::vector<const KeyValueObject *> few = removing.size() <= FewCompared
        ? std::vector<const KeyValueObject *>(removing.cbegin(), removing.cend())
        : std::vector<const KeyValueObject *>();
    m_content.removeIf([&](const Object &object) {
        const KeyValueObject *held = object.get();
        if (few.empty() ? !removing.contains(held) : std::find(few.cbegin(), few.cend(), held) == few.cend())
            return false;
        release(object.get());
        return true;
    });
    if (arrangedCount > 0)
        Q_EMIT arrangedObjectsChanged();
    if (selectionChanges)
        Q_EMIT selectionChanged();
}

void ArrayController::setFilterPredicate(const std::optional<FilterPredicate> &predicate, FilterChange change)
{
    m_filter = predicate;
    if (m_arrangementStale)
        forgetOutcomes();
    const int known = rememberedOutcome();
    rearrange(known < 0, m_arrangementStale ? FilterChange::Any : change, known);
}

bool ArrayController::filtersRead(const QString &key) const
{
    return (m_filter && m_filter->keys().contains(key))
        || std::any_of(m_outcomes.cbegin(), m_outcomes.cend(),
            [&key](const Outcome &outcome) { return outcome.filter.keys().contains(key); });
}

void ArrayController::setSortDescriptors(const QList<SortDescriptor> &descriptors)
{
    m_sortDescriptors = descriptors;
    for (auto &[object, info] : m_info)
        computeSortKeys(info.object.get(), info);
    invalidateSorted();
    // Only the order changes: which objects pass stays as it is, unless a key changed meanwhile.
    rearrange(m_arrangementStale);
}

void ArrayController::rearrangeObjects()
{
    forgetOutcomes();
    rearrange();
}

bool ArrayController::objectsDidChange(const QList<Object> &objects)
{
    storeMarks();
    learnOutcomes(objects);
    bool changed = false;
    for (const Object &object : objects) {
        const auto it = object ? m_info.find(object.get()) : m_info.end();
        if (it == m_info.end())
            continue;
        Info &info = it->second;
        const QVarLengthArray<SortKey, 3> keys = info.keys;
        const QList<QVariant> values = info.values;
        computeSortKeys(object.get(), info);
        const bool moved = values != info.values
            || !std::equal(keys.cbegin(), keys.cend(), info.keys.cbegin(), info.keys.cend(),
                [](const SortKey &a, const SortKey &b) { return a.isNumber == b.isNumber && a.number == b.number; });
        if (moved)
            invalidateSorted();
        const bool passed = info.arranged;
        if (m_automaticallyRearranges)
            info.arranged = passes(*object);
        else
            m_arrangementStale = m_arrangementStale || moved || (m_filter && passed != passes(*object));
        changed = changed || moved || passed != info.arranged;
    }
    if (changed && m_automaticallyRearranges)
        rearrange(false);
    return changed || !m_automaticallyRearranges;
}

void ArrayController::sortContent()
{
    storeMarks();
    m_sorted.clear();
    m_sorted.reserve(m_content.size());
    for (const Object &object : std::as_const(m_content))
        m_sorted.push_back(&m_info[object.get()]);
    m_sortedValid = true;
    if (m_sortDescriptors.isEmpty())
        return;

    // The usual case, up to three keys that are all numbers, sorts compact copies of the keys.
    constexpr qsizetype FastKeys = 3;
    const qsizetype keys = m_sortDescriptors.size();
    const bool numeric = keys <= FastKeys && std::all_of(m_sorted.cbegin(), m_sorted.cend(), [](const Info *info) {
        return std::all_of(info->keys.cbegin(), info->keys.cend(), [](const SortKey &key) { return key.isNumber; });
    });
    if (!numeric) {
        std::sort(m_sorted.begin(), m_sorted.end(),
            [this](const Info *a, const Info *b) { return arrangedBefore(*a, *b); });
        return;
    }
    struct Entry
    {
        std::array<qint64, FastKeys> keys {};
        quint64 sequence = 0;
        Info *info = nullptr;
    };
    std::vector<Entry> entries;
    entries.reserve(m_sorted.size());
    for (Info *info : m_sorted) {
        Entry entry;
        for (qsizetype i = 0; i < keys; ++i)
            entry.keys[size_t(i)] = info->keys[i].number;
        entry.sequence = info->sequence;
        entry.info = info;
        entries.push_back(entry);
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.keys != b.keys)
            return a.keys < b.keys;
        return a.sequence < b.sequence;
    });
    for (size_t i = 0; i < entries.size(); ++i)
        m_sorted[i] = entries[i].info;
}

void ArrayController::evaluateFilter(FilterChange change)
{
    makeMarks();
    // The places of the objects whose answer can change: a narrower filter can only drop arranged
    // objects, a wider one only add the others. Found from the marks, without a visit to the others.
    std::vector<quint32> tested;
    const bool arrangedOnly = change == FilterChange::Narrower;
    tested.reserve(change == FilterChange::Any ? m_sorted.size()
            : arrangedOnly                     ? size_t(m_arranged.size())
                                               : m_sorted.size() - std::min(m_sorted.size(), size_t(m_arranged.size())));
    for (size_t i = 0; i < m_sorted.size(); ++i) {
        if (change == FilterChange::Any || bool(m_marks[i] & ArrangedMark) == arrangedOnly)
            tested.push_back(quint32(i));
    }
    // Most of a test's time is spent waiting for memory, each object's far from the last one's: the
    // objects a few places ahead are fetched while one is tested.
    constexpr size_t InfoAhead = 12;
    constexpr size_t ObjectAhead = 6;
    constexpr size_t ValuesAhead = 3;
    const auto evaluate = [&](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            if (i + InfoAhead < last)
                __builtin_prefetch(m_sorted[tested[i + InfoAhead]]);
            if (i + ObjectAhead < last)
                __builtin_prefetch(m_sorted[tested[i + ObjectAhead]]->object.get());
            if (i + ValuesAhead < last)
                m_sorted[tested[i + ValuesAhead]]->object->prefetchValues();
            // Each place is tested once: the threads write apart.
            const quint32 at = tested[i];
            Info *info = m_sorted[at];
            info->arranged = passes(*info->object);
            m_marks[at] = info->arranged ? quint16(m_marks[at] | ArrangedMark) : quint16(m_marks[at] & ~ArrangedMark);
        }
    };
    // Below this many objects a thread costs more than it saves. Above it the objects go in runs,
    // each thread taking the next run when done, so that threads whose runs test quickly (objects
    // that pass early) take more of them.
    constexpr size_t ConcurrentMinimum = 4096;
    constexpr size_t Run = 512;
    const size_t count = tested.size();
    m_lastFilterTestCount = qsizetype(count);
    if (!m_filtersConcurrently || !m_filter || count < ConcurrentMinimum || QThread::idealThreadCount() < 2) {
        evaluate(0, count);
        return;
    }
    // The first objects are tested here alone: what a test makes once for all objects (the marks of
    // a search word in the vocabulary) is then made while every thread is free to help.
    constexpr size_t Alone = 64;
    evaluate(0, Alone);
    // Each run sets only its own objects' flags; the objects only read themselves (their folded
    // texts, kept on first use, belong to the one thread that tests them).
    Parallel::forEachIndex(qsizetype((count - Alone + Run - 1) / Run), [&](qsizetype run) {
        evaluate(Alone + size_t(run) * Run, std::min(count, Alone + size_t(run + 1) * Run));
    });
}

int ArrayController::rememberedOutcome()
{
    if (!m_filter)
        return -1;
    const auto found = std::find_if(m_outcomes.begin(), m_outcomes.end(),
        [this](const Outcome &outcome) { return sameFilter(outcome.filter, *m_filter); });
    if (found == m_outcomes.end())
        return -1;
    std::rotate(found, found + 1, m_outcomes.end());
    return m_outcomes.back().bit;
}

void ArrayController::learnOutcome(Info &info) const
{
    for (const Outcome &outcome : m_outcomes) {
        const quint8 bit = quint8(1u << outcome.bit);
        info.passed = outcome.filter.evaluateWithObject(*info.object) ? (info.passed | bit) : (info.passed & ~bit);
    }
}

void ArrayController::learnOutcomes(const QList<Object> &objects)
{
    if (m_outcomes.empty())
        return;
    if (objects.size() * qsizetype(m_outcomes.size()) > RememberedUpdateLimit) {
        forgetOutcomes();
        return;
    }
    for (const Object &object : objects) {
        const auto it = object ? m_info.find(object.get()) : m_info.end();
        if (it != m_info.end())
            learnOutcome(it->second);
    }
}

quint8 ArrayController::outcomeBit()
{
    std::erase_if(m_outcomes, [this](const Outcome &outcome) { return sameFilter(outcome.filter, *m_filter); });
    quint8 bit = 0;
    if (m_outcomes.size() >= RememberedOutcomes) {
        bit = m_outcomes.front().bit;
        m_outcomes.erase(m_outcomes.begin());
    } else {
        while (std::any_of(m_outcomes.cbegin(), m_outcomes.cend(), [bit](const Outcome &outcome) { return outcome.bit == bit; }))
            ++bit;
    }
    m_outcomes.push_back({ *m_filter, bit });
    return bit;
}

void ArrayController::rearrange(bool evaluate, FilterChange change, int rememberedBit)
{
    if (!m_sortedValid) {
        // Sorted once for every filter to come, until a sort key or the content changes.
        sortContent();
    }
    makeMarks();
    if (rememberedBit >= 0)
        m_lastFilterTestCount = 0;
    else if (evaluate)
        evaluateFilter(change);
    m_arrangementStale = false;
    // What the filter passes is kept for when it comes back.
    const quint8 known = rememberedBit >= 0 ? quint8(1u << rememberedBit) : 0;
    const quint8 kept = m_filter && !known ? quint8(1u << outcomeBit()) : 0;
    // Whether the arrangement stays as it is (most keystrokes in a search), found without copying
    // the objects; each arranged object learns its row on the way. The marks say which objects are
    // arranged: only those, and those that leave, are visited. They lie far apart in memory: those a
    // few places ahead are fetched while one is looked at.
    constexpr size_t Ahead = 16;
    const size_t count = m_sorted.size();
    const size_t numbered = std::min(m_sortNumbers.size(), size_t(m_sortDescriptors.size()));
    for (size_t key = 0; key < m_sortNumbers.size(); ++key) {
        m_sortNumbersKnown[key] = key < numbered;
        m_sortNumbers[key].resize(key < numbered ? count : 0);
    }
    const auto arrangedNow = [&](quint16 mark) { return known ? (mark & known) != 0 : (mark & ArrangedMark) != 0; };
    std::vector<Info *> arrangedInfos;
    arrangedInfos.reserve(size_t(m_arranged.size()));
    const bool previousKnown = m_arrangedInfosValid && m_arrangedInfos.size() == size_t(m_arranged.size());
    qint32 rows = 0;
    bool same = true;
    for (size_t i = 0; i < count; ++i) {
        if (i + Ahead < count && arrangedNow(m_marks[i + Ahead])) {
            const Info *next = m_sorted[i + Ahead];
            __builtin_prefetch(&next->arranged);
            __builtin_prefetch(&next->keys);
            __builtin_prefetch(&next->object);
        }
        quint16 mark = m_marks[i];
        const bool arranged = arrangedNow(mark);
        const bool flagged = mark & ArrangedMark; // as the Info says
        if (kept)
            mark = arranged ? quint16(mark | kept) : quint16(mark & ~kept);
        mark = arranged ? quint16(mark | ArrangedMark) : quint16(mark & ~ArrangedMark);
        m_marks[i] = mark;
        if (!arranged) {
            if (flagged)
                m_sorted[i]->arranged = false;
            continue;
        }
        Info *info = m_sorted[i];
        info->arranged = true;
        same = same && rows < m_arranged.size()
            && (previousKnown ? m_arrangedInfos[size_t(rows)] == info
                              : std::as_const(m_arranged)[rows].get() == info->object.get());
        for (size_t key = 0; key < numbered; ++key) {
            m_sortNumbersKnown[key] = m_sortNumbersKnown[key] && info->keys[qsizetype(key)].isNumber;
            m_sortNumbers[key][size_t(rows)] = info->keys[qsizetype(key)].number;
        }
        info->row = rows++;
        arrangedInfos.push_back(info);
    }
    m_rowsKnown = true;
    for (size_t key = 0; key < numbered; ++key)
        m_sortNumbers[key].resize(size_t(rows));
    // A selected object no longer arranged leaves the selection (the selection is small).
    const qsizetype selectedBefore = m_selected.size();
    for (auto it = m_selected.begin(); it != m_selected.end();) {
        Info &info = m_info.find(*it)->second;
        if (info.arranged) {
            ++it;
            continue;
        }
        info.selected = false;
        it = m_selected.erase(it);
    }
    const std::vector<Info *> previousInfos = previousKnown ? std::move(m_arrangedInfos) : std::vector<Info *>();
    m_arrangedInfos = std::move(arrangedInfos);
    m_arrangedInfosValid = true;
    if (same && rows == m_arranged.size()) {
        if (m_selected.size() != selectedBefore)
            Q_EMIT selectionChanged();
        return;
    }
    beginResetModel();
    // The objects that stay come in the same order as before (the order changes only with the sort
    // keys): they move over from the old arrangement instead of being copied. The old arrangement's
    // Infos tell an object that stays without a visit to it.
    QList<Object> arranged(rows);
    Object *out = arranged.data();
    Object *const previous = m_arranged.data();
    const qsizetype previousCount = m_arranged.size();
    qsizetype old = 0;
    for (size_t i = 0; i < count; ++i) {
        const bool now = m_marks[i] & ArrangedMark;
        if (i + Ahead / 2 < count && (m_marks[i + Ahead / 2] & ArrangedMark) && !previousKnown)
            prefetchCount(m_sorted[i + Ahead / 2]->object.get());
        const Info *info = m_sorted[i];
        bool was = false;
        if (old < previousCount) {
            if (previousKnown)
                was = previousInfos[size_t(old)] == info;
            else
                was = previous[old].get() == info->object.get();
        }
        if (now && was)
            *out++ = std::move(previous[old]);
        else if (now)
            *out++ = info->object;
        old += was ? 1 : 0;
    }
    // The rows that left let go of their objects here, each count fetched ahead.
    for (qsizetype row = 0; row < previousCount; ++row) {
        if (row + qsizetype(Ahead) < previousCount)
            prefetchCount(previous[row + qsizetype(Ahead)].get());
        previous[row].reset();
    }
    m_arranged = std::move(arranged);
    endResetModel();
    Q_EMIT arrangedObjectsChanged();
    if (m_selected.size() != selectedBefore)
        Q_EMIT selectionChanged();
}

void ArrayController::observedValueDidChange(KeyValueObject *object, const QString &key)
{
    const auto it = m_info.find(object);
    if (it == m_info.end())
        return;
    const bool outcomeKey = std::any_of(m_outcomes.cbegin(), m_outcomes.cend(),
        [&key](const Outcome &outcome) { return outcome.filter.keys().contains(key); });
    bool sortKey = false;
    for (const SortDescriptor &descriptor : std::as_const(m_sortDescriptors))
        sortKey = sortKey || descriptor.key == key;
    const bool filterKey = m_filter && m_filter->keys().contains(key);
    if (outcomeKey || sortKey || filterKey)
        storeMarks();
    if (outcomeKey)
        learnOutcome(it->second);
    if ((!sortKey && !filterKey) || !m_automaticallyRearranges) {
        if (sortKey || filterKey)
            m_arrangementStale = true;
        if (sortKey) {
            computeSortKeys(object, it->second);
            invalidateSorted();
        }
        if (it->second.arranged) {
            const qsizetype row = rowOfObject(object);
            const QModelIndex index = this->index(int(row));
            Q_EMIT dataChanged(index, index);
        }
        return;
    }

    Info &info = it->second;
    if (sortKey) {
        removeFromSorted({ object });
        computeSortKeys(object, info);
        insertIntoSorted(info);
    }
    const bool wasArranged = info.arranged;
    const bool nowArranged = passes(*object);
    const qsizetype oldRow = wasArranged ? rowOfObject(object) : -1;
    const Object shared = info.object;
    m_rowsKnown = false;
    m_arrangedInfosValid = false;
    if (wasArranged && nowArranged) {
        // Moved as one row, so views keep its selection and current index.
        m_arranged.removeAt(oldRow);
        const qsizetype newRow = insertionRow(info);
        m_arranged.insert(oldRow, shared);
        if (newRow != oldRow) {
            beginMoveRows({}, int(oldRow), int(oldRow), {}, int(newRow > oldRow ? newRow + 1 : newRow));
            m_arranged.move(oldRow, newRow);
            endMoveRows();
            Q_EMIT arrangedObjectsChanged();
        }
        const QModelIndex index = this->index(int(newRow));
        Q_EMIT dataChanged(index, index);
        return;
    }
    if (wasArranged) {
        beginRemoveRows({}, int(oldRow), int(oldRow));
        m_arranged.removeAt(oldRow);
        info.arranged = false;
        endRemoveRows();
        const bool wasSelected = info.selected;
        if (wasSelected) {
            info.selected = false;
            m_selected.remove(object);
        }
        Q_EMIT arrangedObjectsChanged();
        if (wasSelected)
            Q_EMIT selectionChanged();
        return;
    }
    if (nowArranged) {
        const qsizetype row = insertionRow(info);
        beginInsertRows({}, int(row), int(row));
        m_arranged.insert(row, shared);
        info.arranged = true;
        endInsertRows();
        Q_EMIT arrangedObjectsChanged();
    }
}

KeyValueObject *ArrayController::arrangedObjectAt(qsizetype row) const
{
    return row >= 0 && row < m_arranged.size() ? m_arranged[row].get() : nullptr;
}

qsizetype ArrayController::rowOfObject(const KeyValueObject *object) const
{
    const auto it = m_info.find(object);
    if (it == m_info.end() || !it->second.arranged)
        return -1;
    if (m_rowsKnown)
        return it->second.row;
    // While the order is current a binary search finds it; otherwise walk.
    if (!m_arrangementStale) {
        const auto found = std::lower_bound(m_arranged.cbegin(), m_arranged.cend(), it->second,
            [this](const Object &element, const Info &value) { return arrangedBefore(infoOf(element.get()), value); });
        if (found != m_arranged.cend() && found->get() == object)
            return found - m_arranged.cbegin();
    }
    for (qsizetype row = 0; row < m_arranged.size(); ++row) {
        if (m_arranged[row].get() == object)
            return row;
    }
    return -1;
}

QList<ArrayController::Object> ArrayController::selectedObjects() const
{
    QList<Object> selected;
    for (const qsizetype row : selectionIndexes())
        selected.append(m_arranged[row]);
    return selected;
}

QList<qsizetype> ArrayController::selectionIndexes() const
{
    QList<qsizetype> rows;
    if (m_selected.isEmpty())
        return rows;
    // The selected objects find their rows, unless the order waits to be made again.
    if (m_rowsKnown || !m_arrangementStale) {
        rows.reserve(m_selected.size());
        for (const KeyValueObject *object : m_selected)
            rows.append(rowOfObject(object));
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    for (qsizetype row = 0; row < m_arranged.size(); ++row) {
        if (infoOf(m_arranged[row].get()).selected)
            rows.append(row);
    }
    return rows;
}

bool ArrayController::isSelected(const KeyValueObject *object) const
{
    const auto it = m_info.find(object);
    return it != m_info.end() && it->second.selected;
}

void ArrayController::setSelectedObjects(const QList<Object> &objects)
{
    QSet<const KeyValueObject *> wanted;
    for (const Object &object : objects) {
        const auto it = object ? m_info.find(object.get()) : m_info.end();
        if (it != m_info.end() && it->second.arranged && isSelectable(*object))
            wanted.insert(object.get());
    }
    bool changed = false;
    for (const KeyValueObject *object : std::as_const(m_selected)) {
        if (!wanted.contains(object)) {
            m_info.find(object)->second.selected = false;
            changed = true;
        }
    }
    for (const KeyValueObject *object : std::as_const(wanted)) {
        Info &info = m_info.find(object)->second;
        changed = changed || !info.selected;
        info.selected = true;
    }
    m_selected = std::move(wanted);
    if (changed)
        Q_EMIT selectionChanged();
}

void ArrayController::setSelectionIndexes(const QList<qsizetype> &rows)
{
    QList<Object> objects;
    for (qsizetype row : rows) {
        if (row >= 0 && row < m_arranged.size())
            objects.append(m_arranged[row]);
    }
    setSelectedObjects(objects);
}

int ArrayController::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_arranged.size());
}

Qt::ItemFlags ArrayController::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractListModel::flags(index);
    if (const KeyValueObject *object = index.isValid() ? arrangedObjectAt(index.row()) : nullptr;
        object && !isSelectable(*object))
        flags &= ~Qt::ItemIsSelectable;
    return flags;
}

QVariant ArrayController::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_arranged.size())
        return {};
    if (role == Qt::AccessibleTextRole && m_accessibleText)
        return m_accessibleText(index.row());
    if (role != ObjectRole)
        return {};
    return QVariant::fromValue(static_cast<void *>(m_arranged[index.row()].get()));
}
