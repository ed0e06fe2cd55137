// SPDX-License-Identifier: MIT
#include "editor/InfoViewController.h"

#include "editor/FolderMenuBuilder.h"
#include "library/Calendar.h"
#include "library/DateFormatter.h"
#include "platform/Clock.h"
#include "platform/LocalizedStrings.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Looks the key up in the NoteView table and falls back to the given text, which is read as UTF-8
// and may hold non-ASCII characters.
QString infoText(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("NoteView"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

// A medium date with a short time and no calendar given, as both the Created and the Edited lines
// show it.
QString dateText(const QDateTime &date)
{
    return DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
        std::nullopt, DateFormatter::Style::Medium, DateFormatter::Style::Short)
        .stringFromDate(date);
}

// The locale's short time pattern written for QDateTimeEdit, so the picker shows the clock the Created and
// Edited lines show (12- or 24-hour).
QString pickerTimeFormat()
{
    // With the date style None, the pattern holds only the locale's short time.
    const QString pattern = DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
        std::nullopt, DateFormatter::Style::None, DateFormatter::Style::Short)
                                .dateFormat();
    QString format;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        // A quoted literal is copied whole, quotes included, through its closing quote. An
        // unclosed quote runs to the end of the pattern. For example, in "HH 'h' mm" the 'h' stays
        // a literal and is not read as an hour.
        if (c == u'\'') {
            const qsizetype end = pattern.indexOf(u'\'', i + 1);
            const qsizetype last = end < 0 ? pattern.size() - 1 : end;
            format += pattern.mid(i, last - i + 1);
            i = last;
            continue;
        }
        // Separators such as ':' and spaces are copied as they are.
        if (!c.isLetter()) {
            format += c;
            continue;
        }
        // Counts the repeats of this letter, for example 2 for "hh" and 1 for "a", so that the
        // whole run becomes one field.
        qsizetype run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        // The picker takes at most two letters for an hour, so "hhh" would still give "hh".
        const qsizetype width = std::min<qsizetype>(run, 2);
        switch (c.unicode()) {
        // h and K both become the picker's 12-hour h, and H and k its 24-hour H, each kept at one
        // or two letters.
        case u'h':
        case u'K':
            format += QString(width, u'h');
            break;
        case u'H':
        case u'k':
            format += QString(width, u'H');
            break;
        // Minutes and seconds are always two digits, whatever the run length.
        case u'm':
            format += QStringLiteral("mm");
            break;
        case u's':
            format += QStringLiteral("ss");
            break;
        // Every day-period letter becomes the picker's AM/PM marker.
        case u'a':
        case u'b':
        case u'B':
            format += QStringLiteral("AP");
            break;
        default: // zone names and the like have no counterpart in the picker
            break;
        }
        // Skips the rest of the run, since the loop's ++i moves past its last letter.
        i += run - 1;
    }
    // A dropped zone can leave a trailing space. For example, "h:mm a zzzz" builds "h:mm AP " and
    // is trimmed to "h:mm AP".
    return format.trimmed();
}

// Qt counts Monday 1 to Sunday 7, the calendar Sunday 1 to Saturday 7.
Qt::DayOfWeek qtDayOfWeek(int weekday)
{
    // For example, Sunday (1) becomes 7 and Monday (2) becomes 1.
    return Qt::DayOfWeek(weekday == 1 ? 7 : weekday - 1);
}

}

InfoViewControllerDelegate::~InfoViewControllerDelegate() = default;

InfoViewController::InfoViewController(QWidget *parent)
    : QWidget(parent)
{
    // All three dates start at the same now, so a view loaded without the setters still shows a
    // real date.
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
    // Weeks start and the clock reads as in the sidebar calendar and the Created line.
    m_dateAssignedPicker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat) + u' ' + pickerTimeFormat());
    m_dateAssignedPicker->calendarWidget()->setFirstDayOfWeek(
        qtDayOfWeek(Calendar::nonLeakyCurrentCalendar().firstWeekday()));
    m_dateAssignedPicker->setAccessibleName(infoText("info-popover.date.label", "Date"));
    m_deleteButton = new QPushButton(infoText("info-popover.button.delete", "Delete"), this);
    m_deleteButton->setObjectName(QStringLiteral("deleteButton"));

    // The form has no parent of its own. The vertical layout installed on this widget takes it in.
    auto *form = new QFormLayout;
    form->addRow(infoText("info-popover.journal.label", "Journal"), m_folderButton);
    form->addRow(infoText("info-popover.created.label", "Created"), m_dateCreatedTextField);
    form->addRow(infoText("info-popover.edited.label", "Edited"), m_dateEditedTextField);
    form->addRow(infoText("info-popover.date.label", "Date"), m_dateAssignedPicker);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_deleteButton, 0, Qt::AlignRight);

    // activated is emitted only when the user picks an item, so the selection made in viewDidLoad
    // moves nothing.
    connect(m_folderButton, &QComboBox::activated, this, &InfoViewController::moveToFolderAction);
    connect(m_deleteButton, &QPushButton::clicked, this, &InfoViewController::deleteAction);
    // The date goes out once the user is done with it, not at every keystroke.
    connect(
        m_dateAssignedPicker, &QDateTimeEdit::editingFinished, this, &InfoViewController::dateAssignedChangedAction);
    // Picking a day in the calendar pop-up also sends the date, since that pick does not end the
    // editing.
    connect(m_dateAssignedPicker->calendarWidget(), &QCalendarWidget::clicked, this,
        &InfoViewController::dateAssignedChangedAction);
}

InfoViewController::~InfoViewController() = default;

void InfoViewController::viewDidLoad(const FolderMenuBuilder *builder)
{
    // Without a builder, the pop-up keeps the items it has, which is none after construction.
    if (builder)
        builder->buildIndentedFolderMenu(*m_folderButton);
    // Runs after the items are built. An identifier that no item carries leaves the first item
    // selected.
    FolderMenuBuilder::selectFolderItem(*m_folderButton, m_currentFolderIdentifier);
    m_dateCreatedTextField->setText(dateText(m_dateCreated));
    m_dateEditedTextField->setText(dateText(m_dateEdited));
    // The picker edits local time, and dateAssignedChangedAction converts the value back to UTC.
    m_dateAssignedPicker->setDateTime(m_dateAssigned.toLocalTime());
}

void InfoViewController::moveToFolderAction(int index)
{
    // Reads the item's Qt::UserRole data, where the builder puts the journal's identifier.
    const QVariant value = m_folderButton->itemData(index);
    // An item without string data stands for no journal and is ignored.
    if (value.typeId() != QMetaType::QString)
        return;
    const QString identifier = value.toString();
    // Choosing the journal already shown sends nothing.
    if (identifier == m_currentFolderIdentifier)
        return;
    if (m_delegate)
        m_delegate->infoViewControllerMoveToFolderWithIdentifier(this, identifier);
    // Recorded even without a delegate, so that picking the same journal again is ignored.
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
