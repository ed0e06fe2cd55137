// SPDX-License-Identifier: MIT
#pragma once

#include "list/ListTypes.h"
#include "store/TagAssignmentLog.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

class ListRowLoader;
class ListViewController;
class QAction;
class QKeyEvent;
class QMenu;

// The list's filters: the journal shown, the favourites, the search words in the search field and
// the search options, and the tag filter. It keeps their state; each change sets the filter
// predicate of the list's ArrayController. Main thread only.
class ListSearchFilter : public QObject
{
    Q_OBJECT
public:
    // Whether an entry carries the tag filter's tags. Unreadable (its tags could not be read) is no
    // answer either way: the list keeps what it shows and says that not every entry could be read.
    enum class TagTest
    {
        Passes,
        Fails,
        Unreadable,
    };

    // What a key pressed in the search field asks of the list.
    enum class KeyAnswer
    {
        NotTaken, // the field handles it
        Taken, // done here
        ToFirstResult, // words are searched for: their first result, selected, takes the keyboard
        ToList, // no words: the list takes the keyboard with its selection as it is
    };

    // rows: the list's loader, told of reads that fail and asked for a journal's newest rows.
    ListSearchFilter(ListViewController &list, ListRowLoader &rows);

    void updateFilterPredicateForFolderWithIdentifier(const std::optional<QString> &identifier, bool clearSearchField);
    void updateSearchPredicateWithQuery(const QString &text);
    void updateFilterAction();
    // Shows the favourites alone, or everything again.
    void favoriteAction();
    // A search option item's tag: 0 All, 1 Title, 100 Basic, 101 Advanced.
    void updateFilterOptionsAction(qint64 tag);
    bool isFilterOptionChecked(qint64 tag) const;
    void setSearchFieldSearchTypeSearchQuery(SearchField field, SearchType type, const QString &query);
    QString searchQuery() const;
    void showSearchFieldPlaceholder();
    // A key pressed in the search field: Escape clears the search; Down and Return go to the list.
    KeyAnswer searchFieldKeyPressed(const QKeyEvent &event);
    // The search option items, added to the menu: "All Fields" and "Title Only", a separator,
    // "Basic" and "Advanced"; each checkable, named "updateFilterOptionsAction" with its tag as data.
    static QList<QAction *> addSearchOptionItems(QMenu *menu);
    // The search field's editing items, then a "Search" submenu of the option items with their
    // check marks, which choose options of this list.
    QMenu *makeSearchFieldContextMenu();

    SearchField selectedSearchField() const { return m_selectedSearchField; }
    SearchType selectedSearchType() const { return m_selectedSearchType; }
    bool activeSearchInProgress() const { return m_activeSearchInProgress; }
    bool filterFavorites() const { return m_filterFavorites; }
    // The tag filter, edited in place by the tag popover.
    TagAssignmentLog &filterTagAssignmentLog() { return m_filterTagAssignmentLog; }

    // The journal test of both filters: none for the fallback, else (operator, journal identifier). A
    // journal that cannot be read takes the fallback, and the list says that not every entry could
    // be read.
    std::optional<std::pair<QString, QString>> journalCase(const std::optional<QString> &identifier) const;
    // The one journal whose entries the list shows ("==" of journalCase); none for the others.
    std::optional<QString> singleJournalShown() const;
    // The tags an entry must carry to be listed; none without a tag filter.
    QStringList filterTagIdentifiers() const;
    TagTest passesTagFilter(const QString &noteIdentifier) const;

Q_SIGNALS:
    // What the window keeps of the search (its words and options) changed.
    void searchChanged();

private:
    // What a list predicate tests: rows of the journal (operator, identifier), favourites only or
    // not, whose search text holds every word (folded).
    struct Tests
    {
        std::pair<QString, QString> journal;
        bool favorites = false;
        QList<QByteArray> words;
    };

    // tests: what the predicate tests, when it is a journal's (with or without words); it tells a
    // narrowing or widening change from the last one, so that only the rows that can change are tested.
    void applyFilterPredicate(const QString &format, const QVariantList &arguments, std::optional<Tests> tests = {});
    static QStringList searchWords(const QString &text);
    // Whether every piece lies within one of the words.
    static bool eachWithin(const QList<QByteArray> &pieces, const QList<QByteArray> &words);

    ListViewController &m_list;
    ListRowLoader &m_rows;
    std::optional<Tests> m_applied; // what the predicate in force tests, when known
    // The entries selected when the search began: selected again when it is cleared, if the search
    // took their selection away. Forgotten when another journal is shown.
    QStringList m_selectedBeforeSearch;
    bool m_activeSearchInProgress = false;
    bool m_filterFavorites = false;
    SearchField m_selectedSearchField = SearchField::All;
    SearchType m_selectedSearchType = SearchType::Basic;
    TagAssignmentLog m_filterTagAssignmentLog;
};
