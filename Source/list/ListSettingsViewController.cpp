// SPDX-License-Identifier: MIT
#include "list/ListSettingsViewController.h"

#include "list/FolderListNotifications.h"
#include "list/ListSettingsViewControllerDelegate.h"
#include "platform/NotificationCenter.h"
#include "shared/ViewerTexts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QVBoxLayout>

namespace {

// Whether a notification value is a number (Booleans included).
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// findData matches the item's data, which is an enum raw value. A tag that no item carries leaves
// the current item unchanged.
void selectItemWithTag(QComboBox *button, qint64 tag)
{
    const int index = button->findData(tag);
    if (index >= 0)
        button->setCurrentIndex(index);
}

}

// Each pop-up item carries its enum's raw value as data. That value is the tag matched by
// selectItemWithTag and sent by sortItemChosen. The initial values are not applied here but in
// viewDidLoad, so the setters can still be called between construction and the first show.
ListSettingsViewController::ListSettingsViewController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ListSettingsViewController"));

    m_sortFieldButton = new QComboBox(this);
    m_sortFieldButton->setObjectName(QStringLiteral("sortFieldButton"));
    m_sortFieldButton->addItem(ViewerTexts::viewer("list-settings.sort-by-date-created.title", "Date Created"),
        rawValue(SortField::DateCreated));
    m_sortFieldButton->addItem(
        ViewerTexts::viewer("list-settings.sort-by-date-edited.title", "Date Edited"), rawValue(SortField::DateEdited));
    m_sortFieldButton->addItem(ViewerTexts::viewer("list-settings.sort-by-date-assigned.title", "Date Assigned"),
        rawValue(SortField::DateAssigned));
    m_sortDirectionButton = new QComboBox(this);
    m_sortDirectionButton->setObjectName(QStringLiteral("sortDirectionButton"));
    m_sortDirectionButton->addItem(
        ViewerTexts::viewer("list-settings.sort-ascending.title", "Ascending"), rawValue(SortDirection::Ascending));
    m_sortDirectionButton->addItem(
        ViewerTexts::viewer("list-settings.sort-descending.title", "Descending"), rawValue(SortDirection::Descending));
    m_folderListVisibilityButton
        = new QCheckBox(ViewerTexts::viewer("list-settings.show-journal-list.title", "Show Journal List"), this);
    m_folderListVisibilityButton->setObjectName(QStringLiteral("folderListVisibilityButton"));

    auto *form = new QFormLayout;
    form->addRow(ViewerTexts::viewer("list-settings.sort-by.label", "Sort by:"), m_sortFieldButton);
    form->addRow(ViewerTexts::viewer("list-settings.order.label", "Order:"), m_sortDirectionButton);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->addLayout(form);
    layout->addWidget(m_folderListVisibilityButton);

    // activated and clicked are emitted only for user actions, not for setCurrentIndex or
    // setChecked. Showing a value that arrived in a notification therefore does not send a command
    // back.
    connect(m_sortFieldButton, &QComboBox::activated, this,
        [this](int index) { sortItemChosen(m_sortFieldButton, index); });
    connect(m_sortDirectionButton, &QComboBox::activated, this,
        [this](int index) { sortItemChosen(m_sortDirectionButton, index); });
    connect(m_folderListVisibilityButton, &QCheckBox::clicked, this, [this] { folderListVisibilityAction(); });
}

// The observer lambdas added in viewDidLoad capture this, so they are removed together with the
// widget.
ListSettingsViewController::~ListSettingsViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Loading is put off until the first show, so the initial values set after construction are the
// ones displayed.
void ListSettingsViewController::showEvent(QShowEvent *event)
{
    loadViewIfNeeded();
    QWidget::showEvent(event);
}

void ListSettingsViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    viewDidLoad();
}

void ListSettingsViewController::viewDidLoad()
{
    // The initial values are shown before observing starts, so any later notification replaces
    // them.
    selectItemWithTag(m_sortFieldButton, rawValue(m_initialSortField));
    selectItemWithTag(m_sortDirectionButton, rawValue(m_initialSortDirection));
    m_folderListVisibilityButton->setChecked(m_initialIsFolderListVisibility);

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, SortingNotifications::SortingChanged,
        [this](const Notification &notification) { sortingChanged(notification); });
    center.addObserver(this, FolderListNotifications::VisibilityChanged,
        [this](const Notification &notification) { folderListVisibilityChanged(notification); });
}

// A single SortTag key carries either a field or a direction. The tag is tried as a field first
// and then as a direction. A tag that is neither, or a value that is not a number, changes
// nothing.
void ListSettingsViewController::sortingChanged(const Notification &notification)
{
    const QVariant value = notification.userInfo.value(SortingUserInfoKeys::SortTag);
    if (!isNumber(value))
        return;
    const qint64 tag = value.toLongLong();
    if (sortFieldFromRawValue(tag))
        selectItemWithTag(m_sortFieldButton, tag);
    else if (sortDirectionFromRawValue(tag))
        selectItemWithTag(m_sortDirectionButton, tag);
}

// The check box shows visibility, which is the opposite of "State". For example, a State of true
// (1.0) unchecks the box and 0 checks it.
void ListSettingsViewController::folderListVisibilityChanged(const Notification &notification)
{
    // "State" is true when the journal list is now hidden.
    const QVariant collapsed = notification.userInfo.value(FolderListVisibilityUserInfoKeys::State);
    if (isNumber(collapsed))
        m_folderListVisibilityButton->setChecked(collapsed.toDouble() == 0.0);
}

// Called after the click has already toggled the box, so the delegate receives the box's new
// state.
void ListSettingsViewController::folderListVisibilityAction()
{
    if (m_delegate)
        m_delegate->listSettingsViewControllerChangeFolderListVisibility(
            this, m_folderListVisibilityButton->isChecked());
}

// Triggers the first of the window's "sortByAction" actions whose data equals the item's tag. With
// no window, a negative index or no matching action, nothing happens.
void ListSettingsViewController::sortItemChosen(QComboBox *button, int index)
{
    QWidget *window = sortCommandWindow();
    if (!window || index < 0)
        return;
    const qint64 tag = button->itemData(index).toLongLong();
    for (QAction *item : window->findChildren<QAction *>(QStringLiteral("sortByAction"))) {
        if (item->data().toLongLong() == tag) {
            item->trigger();
            return;
        }
    }
}

// The settings are shown inside a popover, so popup windows are skipped along with plain child
// widgets. The result is null when no window is found above.
QWidget *ListSettingsViewController::sortCommandWindow() const
{
    QWidget *widget = parentWidget();
    while (widget && (!widget->isWindow() || widget->windowType() == Qt::Popup))
        widget = widget->parentWidget();
    return widget;
}
