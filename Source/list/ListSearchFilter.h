// SPDX-License-Identifier: MIT
#pragma once

#include "list/ListTypes.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <utility>

class ListViewController;
class QAction;
class QKeyEvent;
class QMenu;

// The list's filters: the journal shown, the favourites, the search words in the search field and
// the search options, and the tag filter. Each change sets the filter predicate of the list's
// ArrayController. Main thread only.
class ListSearchFilter
{
public:
    explicit ListSearchFilter(ListViewController &list);

    void updateFilterPredicateForFolderWithIdentifier(const std::optional<QString> &identifier, bool clearSearchField);
    void updateSearchPredicateWithQuery(const QString &text);
    void updateFilterAction();
    void favoriteAction();
    // A search option item's tag: 0 All, 1 Title, 100 Basic, 101 Advanced.
    void updateFilterOptionsAction(qint64 tag);
    bool isFilterOptionChecked(qint64 tag) const;
    void setSearchFieldSearchTypeSearchQuery(SearchField field, SearchType type, const QString &query);
    QString searchQuery() const;
    void showSearchFieldPlaceholder();
    // A key pressed in the search field: Escape clears the search, Down and Return go to its first
    // result. Whether the key was taken.
    bool searchFieldKeyPressed(const QKeyEvent &event);
    // The search option items, added to the menu: "All Fields" and "Title Only", a separator,
    // "Basic" and "Advanced"; each checkable, named "updateFilterOptionsAction" with its tag as data.
    static QList<QAction *> addSearchOptionItems(QMenu *menu);
    // The search field's editing items, then a "Search" submenu of the option items with their
    // check marks, which choose options of this list.
    QMenu *makeSearchFieldContextMenu();

    // The journal test of both filters: none for the fallback, else (operator, journal identifier). A
    // journal that cannot be read takes the fallback, and the list says that not every entry could
    // be read.
    std::optional<std::pair<QString, QString>> journalCase(const std::optional<QString> &identifier) const;
    // The tags an entry must carry to be listed; none without a tag filter.
    QStringList filterTagIdentifiers() const;
    // Whether the entry carries those tags; none, and the list says so, when its tags cannot be read.
    std::optional<bool> passesTagFilter(const QString &noteIdentifier) const;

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
    std::optional<Tests> m_applied; // what the predicate in force tests, when known
    // The entries selected when the search began: selected again when it is cleared, if the search
    // took their selection away. Forgotten when another journal is shown.
    QStringList m_selectedBeforeSearch;
};
