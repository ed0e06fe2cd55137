// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QWidget>

class InfoViewController;
class FolderMenuBuilder;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QPushButton;

// The receiver of the information popover's choices: the entry editor.
class InfoViewControllerDelegate
{
public:
    virtual ~InfoViewControllerDelegate();
    virtual void infoViewControllerMoveToFolderWithIdentifier(InfoViewController *popover, const QString &folderIdentifier)
        = 0;
    virtual void infoViewControllerDeleteAction(InfoViewController *popover) = 0;
    virtual void infoViewControllerDateAssignedChanged(InfoViewController *popover, const QDateTime &date) = 0;
};

// The entry information popover's content: the entry's journal in a pop-up, its creation and last-edit
// dates, a picker for its assigned date and a Delete button. It changes nothing itself: every choice
// goes to its delegate. The opener sets the values before the view loads; later changes of the entry
// are not followed.
class InfoViewController : public QWidget
{
    Q_OBJECT
public:
    explicit InfoViewController(QWidget *parent = nullptr);
    ~InfoViewController() override;

    InfoViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(InfoViewControllerDelegate *delegate) { m_delegate = delegate; }
    QString currentFolderIdentifier() const { return m_currentFolderIdentifier; }
    void setCurrentFolderIdentifier(const QString &identifier) { m_currentFolderIdentifier = identifier; }
    QDateTime dateCreated() const { return m_dateCreated; }
    void setDateCreated(const QDateTime &date) { m_dateCreated = date; }
    QDateTime dateEdited() const { return m_dateEdited; }
    void setDateEdited(const QDateTime &date) { m_dateEdited = date; }
    QDateTime dateAssigned() const { return m_dateAssigned; }
    void setDateAssigned(const QDateTime &date) { m_dateAssigned = date; }

    // Fills the controls: the journals from the builder (none without one), the dates from the values.
    void viewDidLoad(const FolderMenuBuilder *builder);

    // The journal pop-up chose the item's journal.
    void moveToFolderAction(int index);
    void deleteAction();
    void dateAssignedChangedAction();

    QComboBox *folderButton() const { return m_folderButton; }
    QLabel *dateCreatedTextField() const { return m_dateCreatedTextField; }
    QLabel *dateEditedTextField() const { return m_dateEditedTextField; }
    QDateTimeEdit *dateAssignedPicker() const { return m_dateAssignedPicker; }
    QPushButton *deleteButton() const { return m_deleteButton; }

private:
    InfoViewControllerDelegate *m_delegate = nullptr;
    QString m_currentFolderIdentifier;
    QDateTime m_dateCreated;
    QDateTime m_dateEdited;
    QDateTime m_dateAssigned;

    QComboBox *m_folderButton = nullptr;
    QLabel *m_dateCreatedTextField = nullptr;
    QLabel *m_dateEditedTextField = nullptr;
    QDateTimeEdit *m_dateAssignedPicker = nullptr;
    QPushButton *m_deleteButton = nullptr;
};
