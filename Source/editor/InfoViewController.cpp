// SPDX-License-Identifier: MIT
#include "editor/InfoViewController.h"

#include "editor/FolderMenuBuilder.h"
#include "library/DateFormatter.h"
#include "platform/Clock.h"
#include "platform/LocalizedStrings.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString infoText(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("NoteView"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

QString dateText(const QDateTime &date)
{
    return DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
        std::nullopt, DateFormatter::Style::Medium, DateFormatter::Style::Short)
        .stringFromDate(date);
}

}

InfoViewControllerDelegate::~InfoViewControllerDelegate() = default;

InfoViewController::InfoViewController(QWidget *parent)
    : QWidget(parent)
{
    const QDateTime now = Clock::shared().now();
    m_dateCreated = now;
    m_dateEdited = now;
    m_dateAssigned = now;

    setObjectName(QStringLiteral("InfoViewController"));
    m_folderButton = new QComboBox(this);
    m_folderButton->setObjectName(QStringLiteral("folderButton"));
    m_folderButton->setAccessibleName(infoText("info-popover.journal.label", "Journal"));
    m_dateCreatedTextField = new QLabel(this);
    m_dateCreatedTextField->setObjectName(QStringLiteral("dateCreatedTextField"));
    m_dateEditedTextField = new QLabel(this);
    m_dateEditedTextField->setObjectName(QStringLiteral("dateEditedTextField"));
    m_dateAssignedPicker = new QDateTimeEdit(this);
    m_dateAssignedPicker->setObjectName(QStringLiteral("dateAssignedPicker"));
    m_dateAssignedPicker->setCalendarPopup(true);
    m_dateAssignedPicker->setAccessibleName(infoText("info-popover.date.label", "Date"));
    m_deleteButton = new QPushButton(infoText("info-popover.button.delete", "Delete"), this);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));

    auto *form = new QFormLayout;
    form->addRow(infoText("info-popover.journal.label", "Journal"), m_folderButton);
    form->addRow(infoText("info-popover.created.label", "Created"), m_dateCreatedTextField);
    form->addRow(infoText("info-popover.edited.label", "Edited"), m_dateEditedTextField);
    form->addRow(infoText("info-popover.date.label", "Date"), m_dateAssignedPicker);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_deleteButton, 0, Qt::AlignRight);

    connect(m_folderButton, &QComboBox::activated, this, &InfoViewController::moveToFolderAction);
    connect(m_deleteButton, &QPushButton::clicked, this, &InfoViewController::deleteAction);
    // The date goes out once the user is done with it, not at every keystroke.
    connect(m_dateAssignedPicker, &QDateTimeEdit::editingFinished, this,
        &InfoViewController::dateAssignedChangedAction);
    connect(m_dateAssignedPicker->calendarWidget(), &QCalendarWidget::clicked, this,
        &InfoViewController::dateAssignedChangedAction);
}

InfoViewController::~InfoViewController() = default;

void InfoViewController::viewDidLoad(const FolderMenuBuilder *builder)
{
    if (builder)
        builder->buildIndentedFolderMenu(*m_folderButton);
    FolderMenuBuilder::selectFolderItem(*m_folderButton, m_currentFolderIdentifier);
    m_dateCreatedTextField->setText(dateText(m_dateCreated));
    m_dateEditedTextField->setText(dateText(m_dateEdited));
    m_dateAssignedPicker->setDateTime(m_dateAssigned.toLocalTime());
}

void InfoViewController::moveToFolderAction(int index)
{
    const QVariant value = m_folderButton->itemData(index);
    if (value.typeId() != QMetaType::QString)
        return;
    const QString identifier = value.toString();
    if (identifier == m_currentFolderIdentifier)
        return;
    if (m_delegate)
        m_delegate->infoViewControllerMoveToFolderWithIdentifier(this, identifier);
    m_currentFolderIdentifier = identifier;
}

void InfoViewController::deleteAction()
{
    if (m_delegate)
        m_delegate->infoViewControllerDeleteAction(this);
}

void InfoViewController::dateAssignedChangedAction()
{
    if (m_delegate)
        m_delegate->infoViewControllerDateAssignedChanged(this, m_dateAssignedPicker->dateTime().toUTC());
}
