// SPDX-License-Identifier: MIT
#pragma once

#include "editor/TagCollectionViewItemDelegate.h"
#include "store/TagAssignmentLog.h"

#include <QWidget>

class NoteManager;
class QLabel;
class QLineEdit;
class QPushButton;
class TagCollectionView;
class TagListModel;
class TagView;
class TagViewControllerDelegate;

// Who opened the tag popover: the entry editor choosing its entry's tags, or the entry list
// choosing the tags it filters by.
enum class TagViewControllerMode
{
    AssignToNote,
    FilterList,
};

// The tag popover: every stored tag with a check box; the user ticks tags, adds, renames and deletes
// them. The chosen tags live in the caller's log, which the popover edits in place; adding, renaming
// and deleting are saved at once, one save request each, and count only once the store committed
// them. The delegate is told after every change. Made anew each time it opens, as a Popover's content.
//
// Names are compared case-insensitively on their composed (NFC) form and stored exactly as typed.
class TagViewController : public QWidget, public TagCollectionViewItemDelegate
{
    Q_OBJECT
public:
    explicit TagViewController(NoteManager &store, QWidget *parent = nullptr);
    ~TagViewController() override;

    // Set by the caller before loadViewIfNeeded.
    TagViewControllerMode mode() const { return m_mode; }
    void setMode(TagViewControllerMode mode) { m_mode = mode; }
    TagViewControllerDelegate *delegate() const { return m_delegate; }
    // The delegate must outlive the popover (callers make it the popover's parent).
    void setDelegate(TagViewControllerDelegate *delegate) { m_delegate = delegate; }
    QString representedNoteIdentifier() const { return m_representedNoteIdentifier; }
    void setRepresentedNoteIdentifier(const QString &identifier) { m_representedNoteIdentifier = identifier; }
    // The caller's log, edited in place; it must outlive the popover. A log of the popover's own
    // until one is given.
    TagAssignmentLog &currentTagAssignmentLog() const { return *m_log; }
    void setCurrentTagAssignmentLog(TagAssignmentLog &log) { m_log = &log; }

    // The title and the rows; once.
    void loadViewIfNeeded();
    // Rebuilds the rows from the store; a failed read keeps the rows and answers false.
    bool loadTags();
    void addTagAction();
    // Deletes the selected tags.
    void deleteTagsAction();

    // Whether a row already has the name.
    bool isNameTaken(const QString &name) const;

    void tagCollectionViewItemAssignTagWithIdentifier(const QString &identifier) override;
    void tagCollectionViewItemUnassignTagWithIdentifier(const QString &identifier) override;
    bool tagCollectionViewItemRenameTagWithIdentifier(
        const QString &identifier, const QString &oldName, const QString &newName) override;

    QLabel *titleTextField() const { return m_titleTextField; }
    QLineEdit *tagTextField() const { return m_tagTextField; }
    QPushButton *addTagButton() const { return m_addTagButton; }
    TagCollectionView *collectionView() const { return m_collectionView; }
    TagListModel *tagListModel() const { return m_model; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void tagTextChanged(const QString &text);
    void tellDelegate();
    // The index of the first log entry of the tag; -1 when it has none.
    qint64 logEntryIndex(const QString &tagIdentifier) const;
    // AlreadyAssigned becomes Unassigned, NewlyAssigned leaves the log, Unassigned stays.
    void unassignInLog(const QString &tagIdentifier);

    NoteManager &m_store;
    TagViewControllerMode m_mode = TagViewControllerMode::AssignToNote;
    TagViewControllerDelegate *m_delegate = nullptr;
    QString m_representedNoteIdentifier;
    TagAssignmentLog m_ownLog;
    TagAssignmentLog *m_log = &m_ownLog;
    bool m_viewLoaded = false;
    // Whether the rows are the store's tags as last read; a name is checked against them.
    bool m_tagsRead = false;

    QLabel *m_titleTextField = nullptr;
    QLineEdit *m_tagTextField = nullptr;
    QPushButton *m_addTagButton = nullptr;
    TagCollectionView *m_collectionView = nullptr;
    TagListModel *m_model = nullptr;
    TagView *m_tagView = nullptr;
};
