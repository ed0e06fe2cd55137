// SPDX-License-Identifier: MIT
#pragma once

#include "list/InterfaceNote.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class KeyValueObject;
class ListGroupRows;
class ListViewController;

// Loads the list's rows from the store and keeps its entry rows by identifier. A large library gets
// its newest rows at once, then the outline of every other entry and the rest of each row from other
// threads, taken in small steps on the main thread; a smaller one gets whole rows at once. Main
// thread only.
class ListRowLoader : public QObject
{
    Q_OBJECT
public:
    // groups: the list's month headers, found again in the content that a load replaces.
    ListRowLoader(ListViewController &list, ListGroupRows &groups);
    ~ListRowLoader() override;

    // Loads every entry into the list, or with tags, those carrying them all. newestJournal answers
    // the journal whose newest rows a large library shows first (none for every journal); it is asked
    // only then.
    void reloadDataSource(
        bool firstLoad, const QStringList &tags, const std::function<std::optional<QString>()> &newestJournal);
    // The entry rows of the list by identifier (headers are not among them): the row of an entry,
    // and rows that join or leave the list's content.
    InterfaceNotePointer rowForIdentifier(const QString &identifier) const
    {
        return m_rowsByIdentifier.value(identifier);
    }
    void addRows(const QList<InterfaceNotePointer> &rows);
    void removeRows(const QList<InterfaceNotePointer> &rows);
    // While the outline is still read: rows at once for those of the entries that have none yet.
    void addRowsOfUnreadEntries(const QStringList &identifiers);
    // Stops a load on other threads; what it read so far stays.
    void cancel();
    // The newest rows of a journal the outline has not brought yet.
    void addNewestRowsOfJournal(const QString &journal);
    // An entry deleted before its outline row came: it never gets a row.
    void noteDeletedWhileLoadingOutline(const QString &identifier);
    // Rows of entries whose search texts are long (over longSearchTextBytes): read and made on a
    // worker, then added to the list, or taken into the entry's row where the list has one by then, as
    // they come. A later request for an entry supersedes an earlier one; a load of the list, the
    // removal of the entry's row and forgetRowReadElsewhere drop it.
    void readRowsElsewhere(const QStringList &identifiers);
    bool readsRowElsewhere(const QString &identifier) const { return m_readElsewhere.contains(identifier); }
    void forgetRowReadElsewhere(const QString &identifier) { m_readElsewhere.remove(identifier); }
    bool isReadingRowsElsewhere() const { return !m_readElsewhere.isEmpty(); }
    // LongEntryText::bytes.
    static qint64 longSearchTextBytes();
    // Only tests call it.
    static void setLongSearchTextBytes(qint64 bytes);
    // Outline rows about to be painted read their remaining fields at once.
    void loadFieldsOfRows(int first, int last);
    // Waits for the read on other threads and takes what it read.
    void finishLoadingRemainingFields();
    void finishLoadingOutline();

    bool searchTextsFolded() const;
    bool isLoadingRemainingFields() const;
    bool isLoadingOutline() const;
    // Whether the list's count covers only the rows read so far.
    bool countsRowsSoFar() const;
    // Whether the last load failed to read some entries: the list lacks their rows or their fields.
    bool readFailed() const { return m_readFailed; }
    // A read failed (for a load, also its second try): readFailureFound() is sent once a load.
    void noteReadFailure();

    static qint64 outlineLoadMinimum();
    static void setOutlineLoadMinimum(qint64 entries);
    static qint64 firstScreenRows();
    static void setFirstScreenRows(qint64 rows);

Q_SIGNALS:
    // The first read that failed since the last load.
    void readFailureFound();
    // Every row has its remaining fields (and its folded search text).
    void remainingFieldsLoaded();

private:
    struct RemainingFieldsLoad;
    bool filterReadsSearchTexts() const;
    void startLoadingRemainingFields();
    std::optional<QList<InterfaceNotePointer>> newestOutlineRows(const std::optional<QString> &journal) const;
    // Takes the next batch of outline rows read on the other thread, or (all) waits for the whole
    // outline and takes it.
    void takeOutlineRows(bool all);
    // Takes what the threads read: a batch at a time, or (all) everything.
    void takeLoadedFields(bool all = false);
    // Rows that took their remaining fields find their places.
    void applyTakenFields(const QList<std::shared_ptr<KeyValueObject>> &rows);
    // The rows a worker made for request; failed: its read failed.
    void rowsReadElsewhere(quint64 request, const QList<InterfaceNotePointer> &rows, bool failed);

    ListViewController &m_list;
    ListGroupRows &m_groups;
    QHash<QString, InterfaceNotePointer> m_rowsByIdentifier; // entry rows only
    std::unique_ptr<RemainingFieldsLoad> m_load;
    bool m_readFailed = false;
    // The entries whose rows are being read on a worker, by the request that reads them.
    QHash<QString, quint64> m_readElsewhere;
    quint64 m_requestsElsewhere = 0;
};
