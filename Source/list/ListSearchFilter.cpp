// SPDX-License-Identifier: MIT
#include "list/ListSearchFilter.h"

#include "list/InterfaceNote.h"
#include "list/ListRowLoader.h"
#include "list/ListViewController.h"
#include "platform/ArrayController.h"
#include "platform/FilterPredicate.h"
#include "platform/LocalizedStrings.h"
#include "platform/TextFolding.h"
#include "store/NoteManager.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <algorithm>

ListSearchFilter::ListSearchFilter(ListViewController &list)
    : m_list(list)
{
}

QStringList ListSearchFilter::filterTagIdentifiers() const
{
    QStringList tags;
    for (const TagAssignmentEntry &entry : m_list.m_filterTagAssignmentLog) {
        if (entry.status == TagAssignmentStatus::NewlyAssigned || entry.status == TagAssignmentStatus::AlreadyAssigned)
            tags.append(entry.tagIdentifier);
    }
    return tags;
}

std::optional<std::pair<QString, QString>> ListSearchFilter::journalCase(
    const std::optional<QString> &identifier) const
{
    if (!identifier)
        return std::nullopt;
    std::optional<Folder> folder;
    if (!m_list.m_store.readFolder(*identifier, folder))
        m_list.m_rowLoader->noteReadFailure();
    if (!folder)
        return std::nullopt;
    switch (folder->type) {
    case FolderType::All: {
        const std::optional<QString> trash = m_list.m_store.trashFolderIdentifier();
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
    if (tests && m_applied && tests->journal == m_applied->journal && tests->favorites == m_applied->favorites) {
        if (eachWithin(m_applied->words, tests->words))
            change = ArrayController::FilterChange::Narrower;
        else if (eachWithin(tests->words, m_applied->words))
            change = ArrayController::FilterChange::Wider;
    }
    m_applied = std::move(tests);
    m_list.m_arrayController->setFilterPredicate(FilterPredicate::predicateWithFormat(format, arguments), change);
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
        m_list.m_searchTextField->clear();
        updateFilterAction();
    }
    const auto journal = journalCase(identifier);
    // The journal's newest rows at once, while the others are still read.
    if (m_list.isLoadingOutline() && journal && journal->first == QLatin1String("=="))
        m_list.m_rowLoader->addNewestRowsOfJournal(journal->second);
    if (!journal) {
        applyFilterPredicate(QStringLiteral("%K == %@"), { InterfaceNote::Keys::folderIdentifier, QString() });
        return;
    }
    const auto &[op, folder] = *journal;
    const Tests tests { *journal, m_list.m_filterFavorites, {} };
    if (!m_list.m_filterFavorites) {
        applyFilterPredicate(QStringLiteral("(%K %1 %@ OR %K == %@)").arg(op),
            { InterfaceNote::Keys::folderIdentifier, folder, InterfaceNote::Keys::identifier, InterfaceNote::groupRowIdentifier },
            tests);
        return;
    }
    applyFilterPredicate(QStringLiteral("((%K %1 %@) AND (%K == %@)) OR (%K == %@)").arg(op),
        { InterfaceNote::Keys::folderIdentifier, folder, InterfaceNote::Keys::favorite, true, InterfaceNote::Keys::identifier, InterfaceNote::groupRowIdentifier },
        tests);
}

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

void ListSearchFilter::updateSearchPredicateWithQuery(const QString &text)
{
    const auto journal = journalCase(m_list.m_representedFolderIdentifier);
    if (!journal) {
        applyFilterPredicate(QStringLiteral("%K == %@"), { InterfaceNote::Keys::folderIdentifier, QString() });
        return;
    }
    const auto &[op, folder] = *journal;
    QString format = QStringLiteral("((%K %1 %@)").arg(op);
    QVariantList arguments { InterfaceNote::Keys::folderIdentifier, folder };
    Tests tests { *journal, m_list.m_filterFavorites, {} };
    for (const QString &word : searchWords(text)) {
        format += QStringLiteral(" AND (%K LIKE[cd] %@)");
        arguments << InterfaceNote::Keys::searchable << QString(QLatin1Char('*') + word + QLatin1Char('*'));
        tests.words << TextFolding::fold(word);
    }
    if (m_list.m_filterFavorites) {
        format += QStringLiteral(" AND (%K == %@)");
        arguments << InterfaceNote::Keys::favorite << true;
    }
    format += QStringLiteral(") OR (%K == %@)");
    arguments << InterfaceNote::Keys::identifier << InterfaceNote::groupRowIdentifier;
    applyFilterPredicate(format, arguments, tests);
}

void ListSearchFilter::updateFilterAction()
{
    const QString text = m_list.m_searchTextField->text();
    if (!text.isEmpty()) {
        if (!m_list.m_activeSearchInProgress)
            m_selectedBeforeSearch = m_list.selectedNoteIdentifiers();
        updateSearchPredicateWithQuery(text);
        m_list.m_activeSearchInProgress = true;
    } else if (m_list.m_activeSearchInProgress) {
        updateFilterPredicateForFolderWithIdentifier(m_list.m_representedFolderIdentifier, false);
        m_list.m_activeSearchInProgress = false;
        // An entry chosen among the results stays chosen.
        if (m_list.numberOfSelectedNotes() == 0)
            m_list.selectNotesWithIdentifiersScrollSelectionToVisible(m_selectedBeforeSearch, true);
        m_selectedBeforeSearch.clear();
    }
    Q_EMIT m_list.restorableStateInvalidated();
}

void ListSearchFilter::favoriteAction()
{
    m_list.m_filterFavorites = !m_list.m_filterFavorites;
    m_list.setButtonImage(m_list.m_favoriteButton, m_list.m_filterFavorites ? QStringLiteral("HeartBlue") : QStringLiteral("HeartGray"));
    m_list.m_favoriteButton->setChecked(m_list.m_filterFavorites);
    const QString text = m_list.m_searchTextField->text();
    if (!text.isEmpty())
        updateSearchPredicateWithQuery(text);
    else
        updateFilterPredicateForFolderWithIdentifier(m_list.m_representedFolderIdentifier, false);
}

void ListSearchFilter::updateFilterOptionsAction(qint64 tag)
{
    SearchField field = m_list.m_selectedSearchField;
    SearchType type = m_list.m_selectedSearchType;
    if (const auto newField = searchFieldFromRawValue(tag))
        field = *newField;
    else if (const auto newType = searchTypeFromRawValue(tag))
        type = *newType;
    setSearchFieldSearchTypeSearchQuery(field, type, m_list.m_searchTextField->text());
}

bool ListSearchFilter::isFilterOptionChecked(qint64 tag) const
{
    return tag == rawValue(m_list.m_selectedSearchField) || tag == rawValue(m_list.m_selectedSearchType);
}

void ListSearchFilter::showSearchFieldPlaceholder()
{
    m_list.m_searchTextField->setPlaceholderText(m_list.m_selectedSearchField == SearchField::Title
            ? localizedString(QStringLiteral("Viewer"), QStringLiteral("search-field.placeholder.title"),
                QStringLiteral("Search Title"))
            : localizedString(
                QStringLiteral("Viewer"), QStringLiteral("search-field.placeholder.all"), QStringLiteral("Search")));
    m_list.m_searchTextField->setAccessibleName(m_list.m_searchTextField->placeholderText());
}

QList<QAction *> ListSearchFilter::addSearchOptionItems(QMenu *menu)
{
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
    QMenu *menu = m_list.m_searchTextField->createStandardContextMenu();
    menu->addSeparator();
    QMenu *options = menu->addMenu(
        localizedString(QStringLiteral("Viewer"), QStringLiteral("search-option.menu.title"), QStringLiteral("Search")));
    options->setObjectName(QStringLiteral("searchOptionsMenu"));
    for (QAction *item : addSearchOptionItems(options)) {
        m_list.validateMenuItem(item);
        QPointer<ListViewController> list(&m_list);
        QObject::connect(item, &QAction::triggered, item, [list, item] {
            if (list)
                list->updateFilterOptionsAction(item->data().toLongLong());
        });
    }
    return menu;
}

void ListSearchFilter::setSearchFieldSearchTypeSearchQuery(SearchField field, SearchType type, const QString &query)
{
    const bool changed = field != m_list.m_selectedSearchField || type != m_list.m_selectedSearchType;
    if (changed) {
        m_list.m_selectedSearchField = field;
        m_list.m_selectedSearchType = type;
    }
    showSearchFieldPlaceholder();
    const bool queryChanged = query != m_list.m_searchTextField->text();
    if (!queryChanged && !changed)
        return;
    if (queryChanged)
        m_list.m_searchTextField->setText(query);
    // An emptied field ends a search in force as well.
    if (!m_list.m_searchTextField->text().isEmpty() || (queryChanged && m_list.m_activeSearchInProgress))
        updateFilterAction();
    Q_EMIT m_list.restorableStateInvalidated();
}

bool ListSearchFilter::searchFieldKeyPressed(const QKeyEvent &event)
{
    if (event.modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (event.key()) {
    case Qt::Key_Escape:
        if (m_list.m_searchTextField->text().isEmpty())
            return false;
        m_list.m_searchTextField->clear();
        updateFilterAction();
        return true;
    case Qt::Key_Down:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_list.moveToFirstResult();
        return true;
    default:
        return false;
    }
}

QString ListSearchFilter::searchQuery() const
{
    return m_list.m_searchTextField->text();
}

std::optional<bool> ListSearchFilter::passesTagFilter(const QString &noteIdentifier) const
{
    const QStringList tags = filterTagIdentifiers();
    if (tags.isEmpty())
        return true;
    const std::optional<QList<TagAssignment>> read = m_list.m_store.tagAssignments(noteIdentifier);
    if (!read) {
        m_list.m_rowLoader->noteReadFailure();
        return std::nullopt;
    }
    const QList<TagAssignment> &assignments = *read;
    for (const QString &tag : tags) {
        const bool carried = std::any_of(assignments.cbegin(), assignments.cend(),
            [&](const TagAssignment &assignment) { return assignment.tagIdentifier == tag; });
        if (!carried)
            return false;
    }
    return true;
}
