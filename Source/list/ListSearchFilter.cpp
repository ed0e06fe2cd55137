// SPDX-License-Identifier: MIT
#include "list/ListSearchFilter.h"

#include "list/InterfaceNote.h"
#include "list/ListRowLoader.h"
#include "list/ListViewController.h"
#include "platform/ArrayController.h"
#include "platform/FilterPredicate.h"
#include "platform/LocalizedStrings.h"
#include "platform/TextFolding.h"
#include "store/EntryReads.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <algorithm>

// Both references are stored as members, so the list controller and the row loader must outlive
// this filter.
ListSearchFilter::ListSearchFilter(ListViewController &list, ListRowLoader &rows)
    : m_list(list)
    , m_rows(rows)
{
}

// Keeps the log's order and takes only entries whose status is NewlyAssigned or AlreadyAssigned;
// every other status is skipped, and a tag logged twice with such a status appears twice.
QStringList ListSearchFilter::filterTagIdentifiers() const
{
    QStringList tags;
    for (const TagAssignmentEntry &entry : m_filterTagAssignmentLog) {
        if (entry.status == TagAssignmentStatus::NewlyAssigned || entry.status == TagAssignmentStatus::AlreadyAssigned)
            tags.append(entry.tagIdentifier);
    }
    return tags;
}

// Turns a folder identifier into an operator and a value for the predicate. The All folder becomes
// "!=" the trash identifier, so everything outside the trash passes. Unfiled, regular and trash
// folders become "==" their own identifier. There is no case for a missing identifier, an absent
// folder, a smart folder, or an All folder when no trash identifier is found.
std::optional<std::pair<QString, QString>> ListSearchFilter::journalCase(
    const std::optional<QString> &identifier) const
{
    if (!identifier)
        return std::nullopt;
    std::optional<Folder> folder;
    // A failed read is reported to the row loader, but the folder is still checked below and used
    // if the read set it.
    if (!m_list.store().journals().readFolder(*identifier, folder))
        m_rows.noteReadFailure();
    if (!folder)
        return std::nullopt;
    switch (folder->type) {
    case FolderType::All: {
        const std::optional<QString> trash = m_list.store().journals().trashFolderIdentifier();
        if (!trash)
            return std::nullopt;
        return std::pair { QStringLiteral("!="), *trash };
    }
    case FolderType::Smart:
        return std::nullopt;
    case FolderType::Unfiled:
    case FolderType::Regular:
    case FolderType::Trash:
        break;
    }
    return std::pair { QStringLiteral("=="), folder->identifier };
}

// True when every piece lies inside at least one word; no pieces gives true. Example: pieces
// {"ca"} with words {"cat","dog"} gives true, while pieces {"ca","x"} gives false.
bool ListSearchFilter::eachWithin(const QList<QByteArray> &pieces, const QList<QByteArray> &words)
{
    return std::all_of(pieces.cbegin(), pieces.cend(), [&](const QByteArray &piece) {
        return std::any_of(words.cbegin(), words.cend(), [&](const QByteArray &word) { return word.contains(piece); });
    });
}

void ListSearchFilter::applyFilterPredicate(const QString &format, const QVariantList &arguments, std::optional<Tests> tests)
{
    // A row's search text holds a word when it holds one the word lies within ('*' and '?' included:
    // a match of the longer pattern holds a match of the shorter), so a query whose words take in the
    // last one's words passes only rows passed before, and the other way round.
    auto change = ArrayController::FilterChange::Any;
    // The change stays Any unless this call and the last one both have tests with the same journal
    // case and favorites flag. Example: last words {"ca"}, new words {"cat"}: "ca" lies within
    // "cat", so the change is Narrower; going back gives Wider. Equal word lists count as Narrower
    // because that test runs first.
    if (tests && m_applied && tests->journal == m_applied->journal && tests->favorites == m_applied->favorites) {
        if (eachWithin(m_applied->words, tests->words))
            change = ArrayController::FilterChange::Narrower;
        else if (eachWithin(tests->words, m_applied->words))
            change = ArrayController::FilterChange::Wider;
    }
    // A call without tests clears the stored tests, so the next call is compared as Any.
    m_applied = std::move(tests);
    m_list.arrayController().setFilterPredicate(FilterPredicate::predicateWithFormat(format, arguments), change);
    // Headers and the count are rebuilt only after the new predicate has filtered the content.
    m_list.updateGroupRows();
    m_list.updateNoteCount();
}

void ListSearchFilter::updateFilterPredicateForFolderWithIdentifier(
    const std::optional<QString> &identifier, bool clearSearchField)
{
    if (clearSearchField) {
        // As a click on the field's clear button: the field empties and sends its action. The entries
        // selected before the search belong to the journal shown before.
        m_selectedBeforeSearch.clear();
        m_list.searchTextField()->clear();
        updateFilterAction();
    }
    // The journal is resolved after any clearing of the field, so the predicate set here is the
    // last one applied.
    const auto journal = journalCase(identifier);
    // The journal's newest rows at once, while the others are still read.
    if (m_rows.isLoadingOutline() && journal && journal->first == QLatin1String("=="))
        m_rows.addNewestRowsOfJournal(journal->second);
    // With no usable journal the predicate has no tests, so the next change counts as Any.
    if (!journal) {
        applyFilterPredicate(QStringLiteral("%K == %@"), { InterfaceNote::Keys::folderIdentifier, QString() });
        return;
    }
    const auto &[op, folder] = *journal;
    // Folder predicates carry no words. The OR with groupRowIdentifier lets header rows pass every
    // filter, so month headers survive.
    const Tests tests { *journal, m_filterFavorites, {} };
    if (!m_filterFavorites) {
        applyFilterPredicate(QStringLiteral("(%K %1 %@ OR %K == %@)").arg(op),
            { InterfaceNote::Keys::folderIdentifier, folder, InterfaceNote::Keys::identifier, InterfaceNote::groupRowIdentifier },
            tests);
        return;
    }
    applyFilterPredicate(QStringLiteral("((%K %1 %@) AND (%K == %@)) OR (%K == %@)").arg(op),
        { InterfaceNote::Keys::folderIdentifier, folder, InterfaceNote::Keys::favorite, true, InterfaceNote::Keys::identifier, InterfaceNote::groupRowIdentifier },
        tests);
}

// The loop runs one step past the end and treats that position as space, so a trailing word is
// closed too. Example: "  ab\tc\n" gives {"ab","c"}, and an empty or all-blank text gives an empty
// list.
QStringList ListSearchFilter::searchWords(const QString &text)
{
    // Split at white space and line breaks of every kind; empty pieces are dropped.
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text.at(i).isSpace();
        if (space && start >= 0) {
            words.append(text.sliced(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return words;
}

// Each word adds a case- and diacritic-insensitive LIKE with '*' on both sides, so it matches
// anywhere in the searchable text; a '*' or '?' the user typed stays a wildcard. Example: "ab cd"
// in a regular journal builds "((%K == %@) AND (%K LIKE[cd] %@) AND (%K LIKE[cd] %@)) OR (%K ==
// %@)" with "*ab*" and "*cd*". The folded words go into the tests for the narrowing comparison.
void ListSearchFilter::updateSearchPredicateWithQuery(const QString &text)
{
    const auto journal = journalCase(m_list.representedFolderIdentifier());
    if (!journal) {
        applyFilterPredicate(QStringLiteral("%K == %@"), { InterfaceNote::Keys::folderIdentifier, QString() });
        return;
    }
    const auto &[op, folder] = *journal;
    QString format = QStringLiteral("((%K %1 %@)").arg(op);
    QVariantList arguments { InterfaceNote::Keys::folderIdentifier, folder };
    Tests tests { *journal, m_filterFavorites, {} };
    for (const QString &word : searchWords(text)) {
        format += QStringLiteral(" AND (%K LIKE[cd] %@)");
        arguments << InterfaceNote::Keys::searchable << QString(QLatin1Char('*') + word + QLatin1Char('*'));
        tests.words << TextFolding::fold(word);
    }
    if (m_filterFavorites) {
        format += QStringLiteral(" AND (%K == %@)");
        arguments << InterfaceNote::Keys::favorite << true;
    }
    format += QStringLiteral(") OR (%K == %@)");
    arguments << InterfaceNote::Keys::identifier << InterfaceNote::groupRowIdentifier;
    applyFilterPredicate(format, arguments, tests);
}

// Non-empty text, even blanks alone, runs the search. The prior selection is saved only when a
// search starts, so later keystrokes keep the first one. Emptying the field ends a running search,
// returns to the folder predicate and restores that selection only if nothing was chosen
// meanwhile. searchChanged is sent on every call.
void ListSearchFilter::updateFilterAction()
{
    const QString text = m_list.searchTextField()->text();
    if (!text.isEmpty()) {
        if (!m_activeSearchInProgress)
            m_selectedBeforeSearch = m_list.selectedNoteIdentifiers();
        updateSearchPredicateWithQuery(text);
        m_activeSearchInProgress = true;
    } else if (m_activeSearchInProgress) {
        updateFilterPredicateForFolderWithIdentifier(m_list.representedFolderIdentifier(), false);
        m_activeSearchInProgress = false;
        // An entry chosen among the results stays chosen.
        if (m_list.numberOfSelectedNotes() == 0)
            m_list.selectNotesWithIdentifiersScrollSelectionToVisible(m_selectedBeforeSearch, true);
        m_selectedBeforeSearch.clear();
    }
    Q_EMIT searchChanged();
}

// Reapplies whichever predicate fits the field's current text with the flipped favorites flag;
// whether a search is in progress is left unchanged.
void ListSearchFilter::favoriteAction()
{
    m_filterFavorites = !m_filterFavorites;
    const QString text = m_list.searchTextField()->text();
    if (!text.isEmpty())
        updateSearchPredicateWithQuery(text);
    else
        updateFilterPredicateForFolderWithIdentifier(m_list.representedFolderIdentifier(), false);
}

// A tag that names a search field is checked first; a tag that is neither a field nor a type
// leaves both unchanged. The setter below then only refreshes the placeholder and returns.
void ListSearchFilter::updateFilterOptionsAction(qint64 tag)
{
    SearchField field = m_selectedSearchField;
    SearchType type = m_selectedSearchType;
    if (const auto newField = searchFieldFromRawValue(tag))
        field = *newField;
    else if (const auto newType = searchTypeFromRawValue(tag))
        type = *newType;
    setSearchFieldSearchTypeSearchQuery(field, type, m_list.searchTextField()->text());
}

// A menu item shows as checked when its tag equals the raw value of the current field or of the
// current type.
bool ListSearchFilter::isFilterOptionChecked(qint64 tag) const
{
    return tag == rawValue(m_selectedSearchField) || tag == rawValue(m_selectedSearchType);
}

// The placeholder depends only on the selected field, and the accessible name follows it.
void ListSearchFilter::showSearchFieldPlaceholder()
{
    QLineEdit *field = m_list.searchTextField();
    field->setPlaceholderText(m_selectedSearchField == SearchField::Title
            ? localizedString(QStringLiteral("Viewer"), QStringLiteral("search-field.placeholder.title"),
                QStringLiteral("Search Title"))
            : localizedString(
                QStringLiteral("Viewer"), QStringLiteral("search-field.placeholder.all"), QStringLiteral("Search")));
    field->setAccessibleName(field->placeholderText());
}

QList<QAction *> ListSearchFilter::addSearchOptionItems(QMenu *menu)
{
    // An entry with a null key marks a separator, and its tag is never used.
    const struct
    {
        const char *key;
        const char *title;
        qint64 tag;
    } options[] = {
        { "search-option.all-fields.title", "All Fields", rawValue(SearchField::All) },
        { "search-option.title-only.title", "Title Only", rawValue(SearchField::Title) },
        { nullptr, nullptr, 0 },
        { "search-option.basic.title", "Basic", rawValue(SearchType::Basic) },
        { "search-option.advanced.title", "Advanced", rawValue(SearchType::Advanced) },
    };
    // Only the four option actions are returned, not the separators, so callers can set check
    // marks and connect triggers.
    QList<QAction *> items;
    for (const auto &option : options) {
        if (!option.key) {
            menu->addSeparator();
            continue;
        }
        QAction *item = menu->addAction(localizedString(
            QStringLiteral("Viewer"), QString::fromLatin1(option.key), QString::fromLatin1(option.title)));
        item->setObjectName(QStringLiteral("updateFilterOptionsAction"));
        item->setData(option.tag);
        item->setCheckable(true);
        items.append(item);
    }
    return items;
}

QMenu *ListSearchFilter::makeSearchFieldContextMenu()
{
    // The menu is parented to nothing, so the caller owns it and must delete it.
    QMenu *menu = m_list.searchTextField()->createStandardContextMenu();
    menu->addSeparator();
    QMenu *options = menu->addMenu(
        localizedString(QStringLiteral("Viewer"), QStringLiteral("search-option.menu.title"), QStringLiteral("Search")));
    options->setObjectName(QStringLiteral("searchOptionsMenu"));
    for (QAction *item : addSearchOptionItems(options)) {
        item->setChecked(isFilterOptionChecked(item->data().toLongLong()));
        // The menu may outlive the list.
        connect(
            item, &QAction::triggered, this, [this, item] { updateFilterOptionsAction(item->data().toLongLong()); });
    }
    return menu;
}

void ListSearchFilter::setSearchFieldSearchTypeSearchQuery(SearchField field, SearchType type, const QString &query)
{
    // The field and type are stored before the placeholder is shown, so the placeholder reflects
    // the new field.
    const bool changed = field != m_selectedSearchField || type != m_selectedSearchType;
    if (changed) {
        m_selectedSearchField = field;
        m_selectedSearchType = type;
    }
    showSearchFieldPlaceholder();
    QLineEdit *searchField = m_list.searchTextField();
    const bool queryChanged = query != searchField->text();
    // Nothing changed: only the placeholder is refreshed and no signal is sent.
    if (!queryChanged && !changed)
        return;
    if (queryChanged)
        searchField->setText(query);
    // An emptied field ends a search in force as well.
    if (!searchField->text().isEmpty() || (queryChanged && m_activeSearchInProgress))
        updateFilterAction();
    Q_EMIT searchChanged();
}

ListSearchFilter::KeyAnswer ListSearchFilter::searchFieldKeyPressed(const QKeyEvent &event)
{
    // Any modifier other than the keypad one leaves the key to others, so a keypad Enter still
    // counts.
    if (event.modifiers() & ~Qt::KeypadModifier)
        return KeyAnswer::NotTaken;
    QLineEdit *field = m_list.searchTextField();
    switch (event.key()) {
    case Qt::Key_Escape:
        // Escape on an empty field is not taken, so it can reach other handlers.
        if (field->text().isEmpty())
            return KeyAnswer::NotTaken;
        // Calling clear() does not run the field's action, so the filter is updated here to end
        // the search.
        field->clear();
        updateFilterAction();
        return KeyAnswer::Taken;
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Words narrow the list to their results; blanks alone narrow nothing.
        return searchWords(field->text()).isEmpty() ? KeyAnswer::ToList : KeyAnswer::ToFirstResult;
    default:
        return KeyAnswer::NotTaken;
    }
}

QString ListSearchFilter::searchQuery() const
{
    return m_list.searchTextField()->text();
}

// Gives a journal only for the "==" cases, which are regular, unfiled and trash folders. The All
// folder, smart folders and unreadable folders give none.
std::optional<QString> ListSearchFilter::singleJournalShown() const
{
    const auto journal = journalCase(m_list.representedFolderIdentifier());
    if (journal && journal->first == QLatin1String("=="))
        return journal->second;
    return std::nullopt;
}

// With no filter tags every entry passes without reading the store. A failed read is reported and
// gives Unreadable. Otherwise the entry must carry every tag. Example: tags {a,b} with an entry
// carrying only a returns Fails at b.
ListSearchFilter::TagTest ListSearchFilter::passesTagFilter(const QString &noteIdentifier) const
{
    const QStringList tags = filterTagIdentifiers();
    if (tags.isEmpty())
        return TagTest::Passes;
    const std::optional<QList<TagAssignment>> read = m_list.store().entries().tagAssignments(noteIdentifier);
    if (!read) {
        m_rows.noteReadFailure();
        return TagTest::Unreadable;
    }
    const QList<TagAssignment> &assignments = *read;
    for (const QString &tag : tags) {
        const bool carried = std::any_of(assignments.cbegin(), assignments.cend(),
            [&](const TagAssignment &assignment) { return assignment.tagIdentifier == tag; });
        if (!carried)
            return TagTest::Fails;
    }
    return TagTest::Passes;
}
