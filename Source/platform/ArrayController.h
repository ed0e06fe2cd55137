// SPDX-License-Identifier: MIT
#pragma once

#include "platform/FilterPredicate.h"
#include "platform/KeyValueObject.h"
#include "platform/SortDescriptor.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QVarLengthArray>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

// Arranges a content array of keyed objects for a view: the objects that pass the filter predicate,
// in the order of the sort descriptors (a stable sort: objects that compare equal keep their
// content order). The selection is a set of objects, kept across every re-arrangement for the
// objects that stay arranged; added objects are never selected.
//
// While automaticallyRearrangesObjects() is on, a change of an object's sort or filter key (told
// through KeyValueObject) moves the object or lets it leave or join at once; while it is off (bulk
// jobs), such changes wait for rearrangeObjects(). Adding and removing objects always keeps the
// filter in force.
//
// The arranged objects are the rows of the model (one column); ObjectRole hands out the object.
class ArrayController : public QAbstractListModel, private KeyValueObserver
{
    Q_OBJECT
public:
    using Object = std::shared_ptr<KeyValueObject>;
    enum Roles { ObjectRole = Qt::UserRole + 1 };

    explicit ArrayController(QObject *parent = nullptr);
    ~ArrayController() override;

    const QList<Object> &content() const { return m_content; }
    void setContent(const QList<Object> &content);
    // Appends to the content; objects already held are not added again.
    void addObjects(const QList<Object> &objects);
    // Objects not held are ignored.
    void removeObjects(const QList<Object> &objects);

    // How a new filter predicate relates to the one in force, as its caller knows it: Narrower, every
    // object it passes passed the old one (only arranged objects are tested); Wider, every object the
    // old one passed passes it (only the others are tested). While the arrangement is stale every
    // object is tested.
    enum class FilterChange { Any, Narrower, Wider };

    const std::optional<FilterPredicate> &filterPredicate() const { return m_filter; }
    void setFilterPredicate(const std::optional<FilterPredicate> &predicate, FilterChange change = FilterChange::Any);
    // How many objects the last filter test of the content tested. A filter in force a short while
    // ago (a search word typed and taken back) is not tested again while no object changed since:
    // the objects it passed then are arranged.
    qsizetype lastFilterTestCount() const { return m_lastFilterTestCount; }
    // Whether the filter in force, or one whose outcome is kept for its return, reads the key: a
    // change of that key must reach objectsDidChange, or the kept outcome goes stale.
    bool filtersRead(const QString &key) const;
    const QList<SortDescriptor> &sortDescriptors() const { return m_sortDescriptors; }
    void setSortDescriptors(const QList<SortDescriptor> &descriptors);

    // With this on, a re-filter of many objects tests them on several threads at once: the objects'
    // keyed reads (valueForKey, valueForKeyEquals and the folded values) must then be safe to make for
    // different objects at the same time. Off by default.
    void setFiltersConcurrently(bool on) { m_filtersConcurrently = on; }

    bool automaticallyRearrangesObjects() const { return m_automaticallyRearranges; }
    void setAutomaticallyRearrangesObjects(bool on) { m_automaticallyRearranges = on; }
    void rearrangeObjects();
    // The objects' sort and filter values changed without their observers hearing of it: they take
    // their places in the arrangement (once rearranging is on again, while it is off). Returns
    // whether the arrangement may have changed: false when rearranging is on and every object kept
    // its place and whether it passes.
    bool objectsDidChange(const QList<Object> &objects);
    // Whether a sort or filter key changed while rearranging was off: the arranged objects then wait
    // for rearrangeObjects() and finding an object's row walks them.
    bool arrangementIsStale() const { return m_arrangementStale; }

    const QList<Object> &arrangedObjects() const { return m_arranged; }
    // The number of the first or the second sort key (key 0 or 1) for each arranged row, inverted
    // when descending (~n, as kept for sorting), while every row's is a number and neither a single
    // row nor a key changed since the last arrangement; null otherwise. Cheaper to read than the
    // objects, which lie far apart.
    const qint64 *arrangedSortNumbers(qsizetype key) const
    {
        const size_t index = size_t(key);
        const bool current = m_rowsKnown && !m_arrangementStale;
        return current && index < m_sortNumbers.size() && m_sortNumbersKnown[index] ? m_sortNumbers[index].data()
                                                                                   : nullptr;
    }
    KeyValueObject *arrangedObjectAt(qsizetype row) const;
    // The row of an arranged object; -1 when it is not arranged.
    qsizetype rowOfObject(const KeyValueObject *object) const;

    // In arranged order.
    QList<Object> selectedObjects() const;
    QList<qsizetype> selectionIndexes() const;
    qsizetype selectionCount() const { return m_selected.size(); }
    bool isSelected(const KeyValueObject *object) const;
    // Replaces the selection; objects that are not arranged are left out.
    void setSelectedObjects(const QList<Object> &objects);
    void setSelectionIndexes(const QList<qsizetype> &rows);

    // Objects the test refuses are never selected (and their rows are not selectable in views).
    void setSelectableTest(std::function<bool(const KeyValueObject &)> test) { m_selectable = std::move(test); }
    // What the accessible-text role answers for an arranged row (a screen reader reads it); none by
    // default.
    void setAccessibleTextProvider(std::function<QString(qsizetype row)> provider)
    {
        m_accessibleText = std::move(provider);
    }
    bool isSelectable(const KeyValueObject &object) const { return !m_selectable || m_selectable(object); }

    int rowCount(const QModelIndex &parent = {}) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant data(const QModelIndex &index, int role) const override;

Q_SIGNALS:
    // The set of selected objects changed.
    void selectionChanged();
    // The arranged objects or their order changed.
    void arrangedObjectsChanged();

private:
    struct SortKey
    {
        bool isNumber = false;
        // In the descriptor's direction: the smaller goes first (a descending key is stored inverted).
        qint64 number = 0;
    };
    struct Info
    {
        Object object;
        quint64 sequence = 0; // content order
        QVarLengthArray<SortKey, 3> keys;
        QList<QVariant> values; // one per key when some key is not a number; empty otherwise
        bool arranged = false;
        bool selected = false;
        quint8 passed = 0; // a bit per remembered filter outcome
        qint32 row = -1; // the arranged row, while m_rowsKnown
    };

    const Info &infoOf(const KeyValueObject *object) const { return m_info.find(object)->second; }
    void observedValueDidChange(KeyValueObject *object, const QString &key) override;
    void adopt(const Object &object);
    void release(KeyValueObject *object);
    void computeSortKeys(KeyValueObject *object, Info &info) const;
    bool passes(const KeyValueObject &object) const;
    // Tests the content objects against the filter (on several threads when allowed): all, or only
    // the arranged ones (Narrower) or the others (Wider).
    void evaluateFilter(FilterChange change = FilterChange::Any);
    // The value of a sort key for comparing with one that is not a number.
    QVariant sortValue(const Info &info, qsizetype key) const;
    // Makes m_sorted from the content.
    void sortContent();
    // Whether a goes before b.
    bool arrangedBefore(const Info &a, const Info &b) const;
    qsizetype insertionRow(const Info &info) const;
    // Keeps the order of all content (m_sorted) current for one object that came or whose sort
    // keys changed; no effect while that order waits to be made again. Returns its place, -1 then.
    qsizetype insertIntoSorted(Info &info);
    // The order of all content is to be made again: the marks go back into the Infos first.
    void invalidateSorted();
    // Makes the marks of m_sorted from the Infos, unless they are current.
    void makeMarks();
    // Writes the marks' outcomes back into the Infos and lets the marks go: before anything reads
    // or writes an Info's outcomes, or the order is made again.
    void storeMarks();
    static quint16 marksOf(const Info &info) { return quint16(info.passed | (info.arranged ? ArrangedMark : 0)); }
    void removeFromSorted(const QSet<const KeyValueObject *> &objects);
    // Arranges the content in the order of m_sorted. evaluate: test every object against the filter;
    // otherwise the objects keep whether they passed (the filter and their keys did not change), or
    // take it from the remembered outcome in the given bit of their Info.
    void rearrange(bool evaluate = true, FilterChange change = FilterChange::Any, int rememberedBit = -1);
    // The bit of a recent filter equal to the one in force, made the most recent; -1 when none was in
    // force since an object's values last changed.
    int rememberedOutcome();
    // The bit in which the filter in force keeps what it passes.
    quint8 outcomeBit();
    // Objects that came or changed learn what each remembered filter passes.
    void learnOutcome(Info &info) const;
    void learnOutcomes(const QList<Object> &objects);
    void forgetOutcomes() { m_outcomes.clear(); }

    QList<Object> m_content;
    QList<Object> m_arranged;
    // Node-based, so the Info pointers in m_sorted stay valid while objects come and go.
    std::unordered_map<const KeyValueObject *, Info> m_info;
    // Every content object in the order of the sort descriptors, so a new filter only picks from it.
    std::vector<Info *> m_sorted;
    bool m_sortedValid = false;
    // For each place of m_sorted, while m_marksValid: its Info's remembered outcomes (the Info's own
    // may be stale meanwhile) and ArrangedMark when it is arranged (as its Info says too). A filter
    // change reads them one after the other and visits only the Infos of rows that are or were
    // arranged, instead of every object's, which lie far apart.
    static constexpr quint16 ArrangedMark = 0x100;
    std::vector<quint16> m_marks;
    bool m_marksValid = false;
    // The arranged objects' Infos in arranged order, while m_arrangedInfosValid.
    std::vector<Info *> m_arrangedInfos;
    bool m_arrangedInfosValid = false;
    std::optional<FilterPredicate> m_filter;
    QList<SortDescriptor> m_sortDescriptors;
    quint64 m_nextSequence = 0;
    // The selected objects (each Info's flag says the same), so that the selection is found without
    // a walk of the arranged rows.
    QSet<const KeyValueObject *> m_selected;
    std::function<bool(const KeyValueObject &)> m_selectable;
    std::function<QString(qsizetype row)> m_accessibleText;
    bool m_automaticallyRearranges = true;
    bool m_arrangementStale = false; // a key changed while rearranging was off
    bool m_filtersConcurrently = false;
    // Whether every arranged Info's row is its row in m_arranged: set by a rearrange, cleared by a
    // change of single rows.
    bool m_rowsKnown = false;
    qsizetype m_lastFilterTestCount = 0;
    // For the first two sort keys, by arranged row, made by a rearrange.
    std::array<std::vector<qint64>, 2> m_sortNumbers;
    std::array<bool, 2> m_sortNumbersKnown {};
    struct Outcome
    {
        FilterPredicate filter;
        quint8 bit = 0; // in Info::passed
    };
    std::vector<Outcome> m_outcomes; // the most recent last
};
