// SPDX-License-Identifier: MIT
#include "editor/TagViewController.h"

#include "editor/TagCollectionView.h"
#include "editor/TagListModel.h"
#include "editor/TagView.h"
#include "editor/TagViewControllerDelegate.h"
#include "platform/LocalizedStrings.h"
#include "store/EntryReads.h"
#include "store/IdentifierPrefixes.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Looks the key up in the "Tag" string table, with defaultText as the fallback.
QString text(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Tag"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

}

TagViewController::TagViewController(NoteManager &store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
{
    setObjectName(QStringLiteral("TagViewController"));

    m_titleTextField = new QLabel(this);
    m_titleTextField->setObjectName(QStringLiteral("titleTextField"));
    // Plain text, so nothing in the title can be read as markup.
    m_titleTextField->setTextFormat(Qt::PlainText);
    m_titleTextField->setAlignment(Qt::AlignCenter);
    QFont titleFont = m_titleTextField->font();
    titleFont.setBold(true);
    m_titleTextField->setFont(titleFont);

    m_tagTextField = new QLineEdit(this);
    m_tagTextField->setObjectName(QStringLiteral("tagTextField"));
    m_tagTextField->setPlaceholderText(text("new-tag.placeholder", "New tag"));
    m_tagTextField->setAccessibleName(text("new-tag.accessible-name", "New tag name"));
    connect(m_tagTextField, &QLineEdit::textChanged, this, &TagViewController::tagTextChanged);
    // Return in the field and the button both lead to addTagAction.
    connect(m_tagTextField, &QLineEdit::returnPressed, this, &TagViewController::addTagAction);

    m_addTagButton = new QPushButton(text("add-tag.title", "Add"), this);
    m_addTagButton->setObjectName(QStringLiteral("addTagButton"));
    // Not an auto-default button, so it is not pressed by Return as well.
    m_addTagButton->setAutoDefault(false);
    // Hidden until the field has text; tagTextChanged shows it.
    m_addTagButton->hide();
    connect(m_addTagButton, &QPushButton::clicked, this, &TagViewController::addTagAction);

    m_model = new TagListModel(this);
    // Ticks and renames in the list come back to this controller through
    // TagCollectionViewItemDelegate.
    m_model->setDelegate(this);
    m_tagView = new TagView(this);
    m_collectionView = new TagCollectionView(this);
    m_collectionView->setObjectName(QStringLiteral("collectionView"));
    m_collectionView->setAccessibleName(text("tags.accessible-name", "Tags"));
    m_collectionView->setController(this);
    m_collectionView->setItemDelegate(m_tagView);
    m_collectionView->setModel(m_model);
    m_collectionView->setMinimumSize(240, 260);

    auto *field = new QHBoxLayout;
    field->setContentsMargins(0, 0, 0, 0);
    field->addWidget(m_tagTextField, 1);
    field->addWidget(m_addTagButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    layout->setSpacing(8);
    layout->addWidget(m_titleTextField);
    layout->addLayout(field);
    layout->addWidget(m_collectionView, 1);
}

TagViewController::~TagViewController()
{
    // The model is a child and outlives this destructor's body; with no delegate it cannot call
    // back into a controller that is being destroyed.
    m_model->setDelegate(nullptr);
}

void TagViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    // The mode is read only here, so it has to be set before the first load or show.
    m_titleTextField->setText(m_mode == TagViewControllerMode::AssignToNote
            ? text("assign-tags.title", "Assign Tags")
            : text("filter-tags.title", "Filter by Tag"));
    loadTags();
}

void TagViewController::showEvent(QShowEvent *event)
{
    loadViewIfNeeded();
    QWidget::showEvent(event);
    // Typing goes straight to a new tag's name.
    m_tagTextField->setFocus(Qt::PopupFocusReason);
}

bool TagViewController::loadTags()
{
    // nullopt means the read failed: the rows stay as they were and m_tagsRead becomes false.
    const std::optional<QList<Tag>> read = m_store.entries().allTags();
    m_tagsRead = read.has_value();
    if (!read)
        return false;
    const QList<Tag> &tags = *read;
    QSet<QString> assigned;
    // A tag is ticked when any of its log entries is NewlyAssigned or AlreadyAssigned; Unassigned
    // entries do not count.
    for (const TagAssignmentEntry &entry : *m_log) {
        if (entry.status == TagAssignmentStatus::NewlyAssigned || entry.status == TagAssignmentStatus::AlreadyAssigned)
            assigned.insert(entry.tagIdentifier);
    }
    QList<TagModel> rows;
    rows.reserve(tags.size());
    for (const Tag &tag : tags)
        rows.append(TagModel { tag.identifier, tag.name, assigned.contains(tag.identifier) });
    m_model->setTagModels(std::move(rows));
    return true;
}

bool TagViewController::isNameTaken(const QString &name) const
{
    // Example: "Café" typed with a combining accent matches a stored "CAFÉ" with a precomposed É,
    // because both compose to the same letters and case is ignored.
    const QString composed = name.normalized(QString::NormalizationForm_C);
    const QList<TagModel> &rows = m_model->tagModels();
    // Only the rows are checked, not the store, which is why the rows have to be freshly read.
    return std::any_of(rows.begin(), rows.end(), [&](const TagModel &row) {
        return row.name.normalized(QString::NormalizationForm_C).compare(composed, Qt::CaseInsensitive) == 0;
    });
}

void TagViewController::tagTextChanged(const QString &text)
{
    // White space counts: a name of spaces can be added.
    m_addTagButton->setVisible(!text.isEmpty());
}

void TagViewController::addTagAction()
{
    // Not trimmed: the name is taken exactly as typed.
    const QString name = m_tagTextField->text();
    if (name.isEmpty())
        return;
    // A name checked against tags that could not be read could make a second tag of that name.
    if ((!m_tagsRead && !loadTags()) || isNameTaken(name))
        return;
    // Each new tag gets a fresh identifier.
    const Tag tag = Tag::initWithNewIdentifier(name);
    SaveRequest request;
    request.addTag(tag);
    // A refused add (a full disk) keeps the typed name and changes nothing.
    if (!m_store.executeSaveRequest(request))
        return;
    // A tag made in the editor's popover is at once chosen for the entry; the filter is left alone.
    if (m_mode == TagViewControllerMode::AssignToNote) {
        // The log entry has its own new identifier and links the tag to the represented entry.
        m_log->add(TagAssignmentEntry { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()),
            tag.identifier, m_representedNoteIdentifier, TagAssignmentStatus::NewlyAssigned });
    }
    // The reload brings the new row, ticked from the log entry just added. A failed read keeps the
    // old rows.
    loadTags();
    tellDelegate();
    // Clearing also emits textChanged, which hides the button too.
    m_tagTextField->clear();
    m_addTagButton->hide();
}

void TagViewController::deleteTagsAction()
{
    const QModelIndexList selected = m_collectionView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    QList<TagModel> rows;
    // Copied out of the model first; selected rows outside the model's range are skipped.
    for (const QModelIndex &index : selected) {
        if (const TagModel *row = m_model->tagModel(index.row()))
            rows.append(*row);
    }
    bool deleted = false;
    // One save request per tag, so some tags can be deleted while others are refused.
    for (const TagModel &row : rows) {
        SaveRequest request;
        request.deleteTag(row.identifier);
        // The log changes only for a tag the store has deleted; a refusal goes on with the next.
        if (!m_store.executeSaveRequest(request))
            continue;
        deleted = true;
        unassignInLog(row.identifier);
    }
    // If no tag was deleted, the rows, the log and the delegate are all left untouched.
    if (!deleted)
        return;
    loadTags();
    tellDelegate();
}

qint64 TagViewController::logEntryIndex(const QString &tagIdentifier) const
{
    // Linear scan from the start; the first entry for the tag wins.
    for (qint64 i = 0; i < m_log->count(); ++i) {
        if (m_log->entry(i)->tagIdentifier == tagIdentifier)
            return i;
    }
    return -1;
}

void TagViewController::unassignInLog(const QString &tagIdentifier)
{
    const qint64 index = logEntryIndex(tagIdentifier);
    if (index < 0)
        return;
    TagAssignmentEntry *entry = m_log->entry(index);
    if (entry->status == TagAssignmentStatus::AlreadyAssigned)
        entry->status = TagAssignmentStatus::Unassigned;
    else if (entry->status == TagAssignmentStatus::NewlyAssigned)
        m_log->removeEntry(index);
}

void TagViewController::tagCollectionViewItemAssignTagWithIdentifier(const QString &identifier)
{
    const qint64 index = logEntryIndex(identifier);
    // An entry that is already NewlyAssigned or AlreadyAssigned stays as it is, so ticking again
    // adds no second entry.
    if (index >= 0) {
        // Assigned before this edit, taken off and put back: it stays as stored.
        TagAssignmentEntry *entry = m_log->entry(index);
        if (entry->status == TagAssignmentStatus::Unassigned)
            entry->status = TagAssignmentStatus::AlreadyAssigned;
    } else {
        m_log->add(TagAssignmentEntry { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()),
            identifier, m_representedNoteIdentifier, TagAssignmentStatus::NewlyAssigned });
    }
    // Told even when the tick changed nothing in the log.
    tellDelegate();
}

void TagViewController::tagCollectionViewItemUnassignTagWithIdentifier(const QString &identifier)
{
    unassignInLog(identifier);
    tellDelegate();
}

bool TagViewController::tagCollectionViewItemRenameTagWithIdentifier(
    const QString &identifier, const QString &oldName, const QString &newName)
{
    Q_UNUSED(oldName);
    // The tag's own row counts too: a change of letter case alone is refused.
    if (newName.isEmpty() || isNameTaken(newName))
        return false;
    SaveRequest request;
    request.renameTag(identifier, newName);
    // A refused save leaves the store and the rows alone; the model then keeps the old name.
    if (!m_store.executeSaveRequest(request))
        return false;
    // The reload brings in the new name, so renameTag finds the row already renamed.
    loadTags();
    // A rename goes to tagViewControllerTagRenamed rather than tellDelegate, because the log is
    // untouched.
    if (m_delegate)
        m_delegate->tagViewControllerTagRenamed(this);
    return true;
}

void TagViewController::tellDelegate()
{
    if (m_delegate)
        m_delegate->tagViewControllerTagAssignmentsChanged(this);
}
