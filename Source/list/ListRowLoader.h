// SPDX-License-Identifier: MIT
#pragma once

#include "list/InterfaceNote.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class KeyValueObject;
class ListViewController;

// Loads the list's rows from the store. A large library gets its newest rows at once, then the
// outline of every other entry and the rest of each row from other threads, taken in small steps
// on the main thread; a smaller one gets whole rows at once. Main thread only.
class ListRowLoader : public QObject
{
public:
    explicit ListRowLoader(ListViewController &list);
    ~ListRowLoader() override;

    // Loads every entry (or those carrying the list's tag filter) into the list.
    void reloadDataSource(bool firstLoad);
    // Stops a load on other threads; what it read so far stays.
    void cancel();
    // The newest rows of a journal the outline has not brought yet.
    void addNewestRowsOfJournal(const QString &journal);
    // An entry deleted before its outline row came: it never gets a row.
    void noteDeletedWhileLoadingOutline(const QString &identifier);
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
    // A read failed (for a load, also its second try): the list says so, once.
    void noteReadFailure();

    static qint64 outlineLoadMinimum();
    static void setOutlineLoadMinimum(qint64 entries);
    static qint64 firstScreenRows();
    static void setFirstScreenRows(qint64 rows);

private:
    struct RemainingFieldsLoad;
    bool filterReadsSearchTexts() const;
    void startLoadingRemainingFields();
    // The journal whose newest rows a load reads first: none for every journal.
    std::optional<QString> journalOfNewestRows() const;
    std::optional<QList<InterfaceNotePointer>> newestOutlineRows(const std::optional<QString> &journal) const;
    // Takes the next batch of outline rows read on the other thread, or (all) waits for the whole
    // outline and takes it.
    void takeOutlineRows(bool all);
    // Takes what the threads read: a batch at a time, or (all) everything.
    void takeLoadedFields(bool all = false);
    // Rows that took their remaining fields find their places.
    void applyTakenFields(const QList<std::shared_ptr<KeyValueObject>> &rows);

    ListViewController &m_list;
    std::unique_ptr<RemainingFieldsLoad> m_load;
    bool m_readFailed = false;
};
