// SPDX-License-Identifier: MIT
#pragma once

#include "list/ListTypes.h"

#include <QWidget>

class ListSettingsViewControllerDelegate;
class QCheckBox;
class QComboBox;
struct Notification;

// The entry list's settings popover: two pop-ups that show the list's sort field and direction and a
// check box that shows and switches the journal list's visibility. It starts from the values the list
// hands it, follows later sort and visibility changes through "SortingChanged" and "VisibilityChanged",
// and reports a click on the check box to its delegate. Choosing a pop-up item sends the window's sort
// command with the item's tag. Made anew each time it opens, as the content of a `Popover`.
class ListSettingsViewController : public QWidget
{
    Q_OBJECT
public:
    explicit ListSettingsViewController(QWidget *parent = nullptr);
    ~ListSettingsViewController() override;

    ListSettingsViewControllerDelegate *delegate() const { return m_delegate; }
    void setDelegate(ListSettingsViewControllerDelegate *delegate) { m_delegate = delegate; }
    SortField initialSortField() const { return m_initialSortField; }
    void setInitialSortField(SortField field) { m_initialSortField = field; }
    SortDirection initialSortDirection() const { return m_initialSortDirection; }
    void setInitialSortDirection(SortDirection direction) { m_initialSortDirection = direction; }
    bool initialIsFolderListVisibility() const { return m_initialIsFolderListVisibility; }
    void setInitialIsFolderListVisibility(bool visible) { m_initialIsFolderListVisibility = visible; }

    // Shows the initial values and starts observing; once.
    void loadViewIfNeeded();
    void sortingChanged(const Notification &notification);
    void folderListVisibilityChanged(const Notification &notification);
    void folderListVisibilityAction();

    QComboBox *sortFieldButton() const { return m_sortFieldButton; }
    QComboBox *sortDirectionButton() const { return m_sortDirectionButton; }
    QCheckBox *folderListVisibilityButton() const { return m_folderListVisibilityButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void viewDidLoad();
    // Sends the window's sort command for the chosen item's tag.
    void sortItemChosen(QComboBox *button, int index);
    // The window whose sort command the pop-ups send: the first window up the parents that is not a popup.
    QWidget *sortCommandWindow() const;

    QComboBox *m_sortFieldButton = nullptr;
    QComboBox *m_sortDirectionButton = nullptr;
    QCheckBox *m_folderListVisibilityButton = nullptr;
    ListSettingsViewControllerDelegate *m_delegate = nullptr;
    SortField m_initialSortField = SortField::DateAssigned;
    SortDirection m_initialSortDirection = SortDirection::Descending;
    bool m_initialIsFolderListVisibility = false;
    bool m_viewLoaded = false;
};
