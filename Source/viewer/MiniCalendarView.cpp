// SPDX-License-Identifier: MIT
#include "viewer/MiniCalendarView.h"

#include "library/DateFormatter.h"
#include "platform/Clock.h"
#include "platform/LocalizedStrings.h"
#include "shared/StandardColors.h"
#include "viewer/MiniCalendarViewAccessible.h"
#include "viewer/SidebarImages.h"

#include <QAccessible>

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QToolButton>

#include <cmath>

namespace {

// Era through day names one calendar day; the time units are left out, so dates built from these
// components carry no time of day.
constexpr Calendar::Units DayUnits = Calendar::Era | Calendar::Year | Calendar::Month | Calendar::Day;

bool sameDay(const DateComponents &a, const DateComponents &b)
{
    // Only the four DayUnits fields are compared, so components of the same day match whatever
    // else they hold.
    return a.era == b.era && a.year == b.year && a.month == b.month && a.day == b.day;
}

// The first user-perceived character of text.
QString firstCharacter(const QString &text)
{
    // A grapheme boundary keeps a letter together with its combining marks.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    // When no boundary past the start is found, as for empty text, the whole text is returned.
    return end > 0 ? text.left(end) : text;
}

QToolButton *makeArrowButton(QWidget *parent, int tag, const QString &imageName, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setGeometry(
        0, 0, int(MiniCalendarView::Constants::buttonSize), int(MiniCalendarView::Constants::buttonSize));
    // The tag, 0 or 1, lets the one shared action tell which arrow was clicked.
    button->setProperty("tag", tag);
    button->setAutoRaise(true);
    // Clicking an arrow leaves the focus where it was; the keyboard reaches the calendar by Tab.
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The image is made at the parent's device pixel ratio so the icon is sharp on high-density
    // screens.
    button->setIcon(QIcon(QPixmap::fromImage(SidebarImages::named(imageName, parent->devicePixelRatioF()))));
    button->setIconSize(
        QSize(int(MiniCalendarView::Constants::buttonSize), int(MiniCalendarView::Constants::buttonSize)));
    button->show();
    return button;
}

}

MiniCalendarView::MiniCalendarView(QWidget *parent)
    : QWidget(parent)
    , m_favoriteIcon(SidebarImages::named(QStringLiteral("CalendarFavorite")))
    , m_favoriteIcon1(SidebarImages::named(QStringLiteral("CalendarFavorite1")))
    , m_favoriteTodayIcon(SidebarImages::named(QStringLiteral("CalendarFavoriteToday")))
    , m_favoriteTodayIcon1(SidebarImages::named(QStringLiteral("CalendarFavoriteToday1")))
    , m_date(Clock::shared().now())
    , m_calendar(Calendar::nonLeakyCurrentCalendar())
{
    // The days are painted: screen readers reach them through an interface of their own.
    static const bool installed = (QAccessible::installFactory(&MiniCalendarViewAccessible::factory), true);
    // The static initializer runs once per process, so only the first view installs the factory
    // and later views share it; installed exists only to make that happen.
    Q_UNUSED(installed);
    // Reached by Tab; a click on a day leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

MiniCalendarView::~MiniCalendarView() = default;

QSize MiniCalendarView::sizeHint() const
{
    // With the constants this is 218 by 177: the widest grid plus both side margins, and 176.5
    // rounded up.
    return QSize(int(Constants::maximumWidth + 2 * Constants::sideMargin), int(std::ceil(Constants::preferredHeight)));
}

void MiniCalendarView::setMarksUnreadable(bool unreadable)
{
    // An unchanged value returns early, so the same description is not set again.
    if (unreadable == m_marksUnreadable)
        return;
    m_marksUnreadable = unreadable;
    // An empty description is set once the marks are readable again.
    setAccessibleDescription(unreadable ? unreadableMarksNotice() : QString());
}

QString MiniCalendarView::unreadableMarksNotice()
{
    return localizedString(QStringLiteral("Viewer"), QStringLiteral("mini-calendar.unreadable.label"),
        QStringLiteral("The days with entries could not be read."));
}

void MiniCalendarView::addNavigationButtonsForTarget(QObject *target, std::function<void(QAbstractButton *)> action)
{
    // Both buttons are made together, so m_leftButton alone shows whether they exist.
    if (m_leftButton)
        return;
    m_leftButton = makeArrowButton(this, 0, QStringLiteral("MiniCalendarLeftArrow"),
        localizedString(QStringLiteral("Viewer"), QStringLiteral("mini-calendar.previous-month"),
            QStringLiteral("Previous Month")));
    m_rightButton = makeArrowButton(this, 1, QStringLiteral("MiniCalendarRightArrow"),
        localizedString(QStringLiteral("Viewer"), QStringLiteral("mini-calendar.next-month"), QStringLiteral("Next Month")));
    // target is the connection's context, so Qt drops each connection when target is destroyed;
    // each lambda keeps its own button pointer and copy of action.
    for (QAbstractButton *button : { m_leftButton, m_rightButton })
        connect(button, &QAbstractButton::clicked, target, [button, action] { action(button); });
    // Placed at once, because the view may already have its size; resizeEvent places them again
    // later.
    repositionNavigationButtons();
}

void MiniCalendarView::repositionNavigationButtons()
{
    // The buttons share row 7 lifted by buttonOffset: its bottom is 7 + 7 × 20.5 + 6 = 156.5 up,
    // so 20-high buttons reach 176.5, the preferred height.
    const QRectF line = rectForRow(Constants::numberOfRows).translated(0, Constants::buttonOffset);
    const qreal y = line.y();
    const QRectF left(line.x() + Constants::buttonInset, y, Constants::buttonSize, Constants::buttonSize);
    // The right button ends buttonInset short of the grid's right edge, mirroring the left one.
    const QRectF right(line.x() + line.width() - Constants::buttonSize - Constants::buttonInset, y,
        Constants::buttonSize, Constants::buttonSize);
    if (m_leftButton)
        m_leftButton->setGeometry(widgetRect(left).toRect());
    if (m_rightButton)
        m_rightButton->setGeometry(widgetRect(right).toRect());
}

void MiniCalendarView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Rows are measured from the bottom edge and centred across the width, so any resize moves the
    // buttons.
    repositionNavigationButtons();
}

QRectF MiniCalendarView::rectForRow(int row) const
{
    const qreal boundsWidth = width();
    // The grid is the width less both side margins, capped at maximumWidth, then centred: a
    // 240-wide view gives a 200 grid at x 20, a 150-wide one a 132 grid at x 9.
    const qreal gridWidth = std::min(boundsWidth - 2 * Constants::sideMargin, Constants::maximumWidth);
    const qreal x = (boundsWidth - gridWidth) * 0.5;
    // Row r begins bottomMargin + r × rowHeight above the bottom edge: row 0 at 7, row 6, the
    // weekdays, at 130.
    return QRectF(x, Constants::bottomMargin + Constants::rowHeight * row, gridWidth, Constants::rowHeight);
}

QRectF MiniCalendarView::widgetRect(const QRectF &rect) const
{
    // y is flipped about the height: with height 177, a rect 7 up and 20.5 high has its top at 177
    // − 7 − 20.5 = 149.5.
    return QRectF(rect.x(), height() - rect.y() - rect.height(), rect.width(), rect.height());
}

QRectF MiniCalendarView::markRect(int row, int column) const
{
    const QRectF rowRect = rectForRow(row);
    const qreal cellWidth = rowRect.width() / Constants::daysPerWeek;
    // The cell, inset by one pixel on every side.
    const QRectF inset = QRectF(rowRect.x() + column * cellWidth, rowRect.y(), cellWidth, Constants::rowHeight)
                             .adjusted(1.0, 1.0, -1.0, -1.0);
    // The mark is the largest centred square in the inset cell: a 200 grid gives cells about 28.6
    // wide, so the square's side is the height, 20.5 − 2 = 18.5.
    const qreal side = std::min(inset.width(), inset.height());
    const QRectF mark(
        inset.x() + (inset.width() - side) / 2, inset.y() + (inset.height() - side) / 2 + 3.0, side, side);
    return widgetRect(mark);
}

QList<MiniCalendarView::Cell> MiniCalendarView::cells() const
{
    // The layout lists the shown weeks' days from the top left; rows count from the bottom, so
    // layout index i lands in row 5 − i / 7, column i % 7.
    const QList<DateComponents> layout = m_calendar.dateComponentsLayoutOfMonthForDate(m_date);
    QList<Cell> cells;
    for (int row = 5; row >= 0; --row) {
        const int first = (5 - row) * Constants::daysPerWeek;
        // A layout shorter than 42 leaves the last cells out; entries past 42 have no row and are
        // ignored.
        for (int column = 0; column < Constants::daysPerWeek && first + column < layout.size(); ++column)
            cells.append({ layout.at(first + column), row, column });
    }
    return cells;
}

std::optional<QDateTime> MiniCalendarView::cellDate(const Cell &cell) const
{
    // Empty when the calendar cannot build a date from the components; callers then give the cell
    // no date and no mark.
    return m_calendar.dateFromComponents(cell.components);
}

QList<MiniCalendarView::Day> MiniCalendarView::days()
{
    // Only the month is compared below, as in paintEvent, to set apart the days of the months
    // around.
    const DateComponents shown = m_calendar.components(DayUnits, m_date);
    const QList<Cell> all = cells();
    const qreal cellWidth = rectForRow(0).width() / Constants::daysPerWeek;
    QList<Day> days;
    days.reserve(all.size());
    for (const Cell &cell : all) {
        Day day;
        // A cell without a date gets an invalid QDateTime and is never passed to the delegate.
        day.date = cellDate(cell).value_or(QDateTime());
        const QRectF row = rectForRow(cell.row);
        // The same frame paintEvent gives the cell, flipped into widget coordinates.
        day.rect = widgetRect(QRectF(row.x() + cell.column * cellWidth, row.y(), cellWidth, Constants::rowHeight));
        day.inMonth = cell.components.month == shown.month;
        if (m_delegate && day.date.isValid())
            day.status = m_delegate->miniCalendarViewNoteStatusForDate(this, day.date);
        days.append(day);
    }
    return days;
}

QRectF MiniCalendarView::titleTextRect(QFont *usedFont, QString *usedText) const
{
    QFont titleFont = font();
    titleFont.setBold(true);
    titleFont.setPixelSize(13);
    const QRectF line = widgetRect(rectForRow(Constants::numberOfRows).translated(0, Constants::titleOffset));
    // Between the arrows, with a little air: a narrow sidebar gets a smaller title, then an elided one.
    const qreal arrows = Constants::buttonInset + Constants::buttonSize + 2;
    // Room for the title after 4 of inset, 20 of button and 2 of air on each side: a 200 grid
    // leaves 148. It is never negative.
    const qreal room = std::max<qreal>(0, line.width() - 2 * arrows);
    QString text = title();
    // The size shrinks a pixel at a time from 13 and stops at 10; text still too wide at 10 is
    // elided at the right.
    while (QFontMetricsF(titleFont).horizontalAdvance(text) > room && titleFont.pixelSize() > 10)
        titleFont.setPixelSize(titleFont.pixelSize() - 1);
    const QFontMetricsF metrics(titleFont);
    if (metrics.horizontalAdvance(text) > room)
        text = metrics.elidedText(text, Qt::ElideRight, room);
    const qreal width = metrics.horizontalAdvance(text);
    // The chosen font and text go back through the pointers, so paintEvent draws exactly what was
    // measured here.
    if (usedFont)
        *usedFont = titleFont;
    if (usedText)
        *usedText = text;
    // Centred on the title line, with its top at the line's top in widget coordinates.
    return QRectF(line.center().x() - width / 2, line.y(), width, metrics.height());
}

QString MiniCalendarView::title() const
{
    return m_calendar.miniCalendarDateFormatter().stringFromDate(m_date);
}

void MiniCalendarView::pickDay(const QDateTime &date)
{
    // Only a day the delegate reports with entries is passed on, matching what markedDateAt lets a
    // click reach.
    if (m_delegate && m_delegate->miniCalendarViewNoteStatusForDate(this, date).hasNotes)
        m_delegate->miniCalendarViewSelectNoteWithDateAssigned(this, date);
}

std::optional<QDateTime> MiniCalendarView::startOfDayOf(const QDateTime &date) const
{
    // Keeping only the day units drops the time, so the result compares equal to cellDate() for
    // the same day.
    return m_calendar.dateFromComponents(m_calendar.components(DayUnits, date));
}

bool MiniCalendarView::inShownMonth(const QDateTime &date) const
{
    const DateComponents shown = m_calendar.components(DayUnits, m_date);
    const DateComponents day = m_calendar.components(DayUnits, date);
    // The day field is ignored: any day of the shown month in the same era and year counts.
    return day.era == shown.era && day.year == shown.year && day.month == shown.month;
}

void MiniCalendarView::chooseFocusedDay()
{
    // An existing focused day is kept while it lies in the shown month; once the arrows change the
    // month, it is replaced.
    if (m_focusedDate && inShownMonth(*m_focusedDate))
        return;
    const QDateTime now = Clock::shared().now();
    if (inShownMonth(now)) {
        // Today is preferred when the shown month contains it.
        m_focusedDate = startOfDayOf(now);
        return;
    }
    DateComponents first = m_calendar.components(DayUnits, m_date);
    // Otherwise the month's first day; if the calendar cannot build it, m_focusedDate ends empty
    // and the keys do nothing.
    first.day = 1;
    m_focusedDate = m_calendar.dateFromComponents(first);
}

void MiniCalendarView::moveFocusedDay(Calendar::Unit unit, int value)
{
    // Ensures a starting day inside the shown month before moving.
    chooseFocusedDay();
    if (!m_focusedDate)
        return;
    const std::optional<QDateTime> moved = m_calendar.dateByAddingUnitValueToDate(unit, value, *m_focusedDate);
    // Reduced to the day's first moment, so focusedDayIndex finds it by equality with cellDate.
    const std::optional<QDateTime> day = moved ? startOfDayOf(*moved) : std::nullopt;
    if (!day)
        return;
    m_focusedDate = day;
    // Leaving the month makes the new day's month the one shown: Left on the 1st shows the
    // previous month with its last day focused.
    if (!inShownMonth(*day))
        m_date = *day;
    update();
    // Screen readers are told after m_focusedDate changes, because the notice reads it.
    MiniCalendarViewAccessible::focusedDayChanged(this);
}

int MiniCalendarView::focusedDayIndex() const
{
    if (!m_focusedDate)
        return -1;
    // The days' dates alone: their marks and places are not needed.
    const QList<Cell> shown = cells();
    for (int index = 0; index < shown.size(); ++index) {
        if (cellDate(shown.at(index)) == m_focusedDate)
            return index;
    }
    return -1;
}

void MiniCalendarView::keyPressEvent(QKeyEvent *event)
{
    // Keys with Control, Alt or Meta go to the base so that shortcuts reach the window; Shift is
    // not filtered.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        QWidget::keyPressEvent(event);
        return;
    }
    // The grid is painted left to right whatever the layout direction: so are the arrows.
    switch (event->key()) {
    case Qt::Key_Left:
        moveFocusedDay(Calendar::Day, -1);
        break;
    case Qt::Key_Right:
        moveFocusedDay(Calendar::Day, 1);
        break;
    case Qt::Key_Up:
        // Up and Down move by a week, one row of the grid.
        moveFocusedDay(Calendar::Day, -Constants::daysPerWeek);
        break;
    case Qt::Key_Down:
        moveFocusedDay(Calendar::Day, Constants::daysPerWeek);
        break;
    case Qt::Key_PageUp:
        moveFocusedDay(Calendar::Month, -1);
        break;
    case Qt::Key_PageDown:
        moveFocusedDay(Calendar::Month, 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // With no day focused yet, today or the month's first day is chosen first; pickDay then
        // ignores a day without entries.
        chooseFocusedDay();
        if (m_focusedDate)
            pickDay(*m_focusedDate);
        break;
    default:
        // Other keys, such as Tab, go on unaccepted.
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MiniCalendarView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The month may have changed by its arrows since the view last had the focus.
    chooseFocusedDay();
    // Repaints for the focus ring, which paintEvent draws only while the view has the focus.
    update();
    // After the focus event that the view itself sends once this returns.
    QMetaObject::invokeMethod(
        this, [this] { MiniCalendarViewAccessible::focusedDayChanged(this); }, Qt::QueuedConnection);
}

void MiniCalendarView::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // Repaints to remove the ring.
    update();
}

std::optional<QDateTime> MiniCalendarView::markedDateAt(const QPointF &point)
{
    // Without a delegate no day has marks, so nothing can be pressed.
    if (!m_delegate)
        return std::nullopt;
    for (const Cell &cell : cells()) {
        // Each mark lies inside its own inset cell, so at most one mark contains the point.
        if (!markRect(cell.row, cell.column).contains(point))
            continue;
        const std::optional<QDateTime> date = cellDate(cell);
        if (date && m_delegate->miniCalendarViewNoteStatusForDate(this, *date).hasNotes)
            return date;
        // A point on the mark of a day without entries hits nothing, and the search ends there.
        return std::nullopt;
    }
    return std::nullopt;
}

// The mark is pressed while the pointer is on the mark the press began on. Decided here, on every
// mouse event, so that painting only shows the state.
void MiniCalendarView::updatePressedMark()
{
    // Cleared first, so a pointer off the pressed mark leaves nothing pressed; moving back onto it
    // presses it again.
    m_clickDate.reset();
    if (!m_pressedMarkDate)
        return;
    if (const std::optional<QDateTime> current = markedDateAt(m_currentPoint); current == m_pressedMarkDate)
        m_clickDate = current;
}

void MiniCalendarView::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    // Only the left button starts a press. m_clickPoint is set even off any mark, so later moves
    // are tracked until release.
    if (event->button() != Qt::LeftButton)
        return;
    m_clickPoint = event->position();
    m_currentPoint = event->position();
    // Only this day can be picked on release.
    m_pressedMarkDate = markedDateAt(event->position());
    updatePressedMark();
    update();
}

void MiniCalendarView::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    // Moves made outside a left press change nothing.
    if (!m_clickPoint)
        return;
    m_currentPoint = event->position();
    updatePressedMark();
    update();
}

void MiniCalendarView::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_clickPoint)
        return;
    // Read before the state is cleared; the press is reset and repainted before the delegate is
    // called, so a delegate that changes the view finds no press left.
    const std::optional<QDateTime> picked = m_clickDate;
    m_clickPoint.reset();
    m_currentPoint = QPointF();
    m_pressedMarkDate.reset();
    m_clickDate.reset();
    update();
    // Reported only when the release falls on the mark the press began on.
    if (picked && m_delegate)
        m_delegate->miniCalendarViewSelectNoteWithDateAssigned(this, *picked);
}

void MiniCalendarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    QFont smallFont = font();
    smallFont.setBold(true);
    smallFont.setPixelSize(11);
    QFont titleFont = smallFont;
    titleFont.setPixelSize(13);
    // Days of the months around are drawn mid grey.
    const QColor outsideGray = QColor::fromRgbF(0.5, 0.5, 0.5);
    // Text is centred across the cell and hangs from its top.
    const int alignment = Qt::AlignHCenter | Qt::AlignTop;

    const DateComponents shown = m_calendar.components(DayUnits, m_date);
    const DateComponents today = m_calendar.components(DayUnits, Clock::shared().now());
    // The ring needs both the focus and a focused day.
    const bool focused = hasFocus() && m_focusedDate;

    painter.setFont(smallFont);
    // Row 6 holds the weekday initials, one per column, in the order the calendar gives its names.
    const QRectF weekdayRow = rectForRow(6);
    const qreal cellWidth = weekdayRow.width() / Constants::daysPerWeek;
    const QStringList weekdays = m_calendar.shortWeekdayNames();
    painter.setPen(StandardColors::mediumTeal());
    for (int column = 0; column < Constants::daysPerWeek && column < weekdays.size(); ++column) {
        const QRectF cell(weekdayRow.x() + column * cellWidth, weekdayRow.y(), cellWidth, Constants::rowHeight);
        // Only the first character of each short name is drawn, so it fits a narrow column.
        painter.drawText(widgetRect(cell), alignment, firstCharacter(weekdays.at(column)));
    }

    for (const Cell &cell : cells()) {
        const QRectF rowRect = rectForRow(cell.row);
        const bool inMonth = cell.components.month == shown.month;
        // A day of an adjacent month never gets today's colour, even on today's date.
        const bool isToday = sameDay(cell.components, today) && inMonth;
        QColor textColor = inMonth ? StandardColors::gray85() : outsideGray;
        qreal raise = 0;

        const std::optional<QDateTime> date = cellDate(cell);
        if (date && m_delegate) {
            const MiniCalendarViewDelegate::NoteStatus status
                = m_delegate->miniCalendarViewNoteStatusForDate(this, *date);
            if (!status.hasNotes) {
                if (isToday)
                    textColor = StandardColors::amber();
            } else {
                const QRectF mark = markRect(cell.row, cell.column);
                // Pressed only while the press is still on this mark, as updatePressedMark
                // decided.
                const bool pressed = m_clickDate && *m_clickDate == *date;
                textColor = isToday ? StandardColors::amber() : StandardColors::gray85();
                if (status.hasFavorite) {
                    // Four images: favourite and favourite-today, each with a pressed variant
                    // whose name ends in 1.
                    const QImage &icon = isToday ? (pressed ? m_favoriteTodayIcon1 : m_favoriteTodayIcon)
                                                 : (pressed ? m_favoriteIcon1 : m_favoriteIcon);
                    const QSizeF iconSize = icon.deviceIndependentSize();
                    // The image's lower left corner sits 2 left of and 0.5 below the mark's.
                    painter.drawImage(QPointF(mark.x() - 2.0, mark.bottom() + 0.5 - iconSize.height()), icon);
                    // In bottom-up coordinates, so the day number is drawn half a point higher
                    // over the heart.
                    raise = 0.5;
                } else {
                    painter.setPen(Qt::NoPen);
                    // Without a favourite a filled disc covers the mark, in another teal while
                    // pressed.
                    painter.setBrush(pressed ? StandardColors::deepTeal() : StandardColors::darkTeal());
                    painter.drawEllipse(mark);
                }
            }
        }

        const QRectF textRect(
            rowRect.x() + cell.column * cellWidth, rowRect.y() + raise, cellWidth, Constants::rowHeight);
        painter.setPen(textColor);
        painter.drawText(widgetRect(textRect), alignment, QString::number(cell.components.day));

        // The optionals are compared, so a cell without a date never matches a set focused day.
        if (focused && date == m_focusedDate) {
            const QRectF cellRect = widgetRect(
                QRectF(rowRect.x() + cell.column * cellWidth, rowRect.y(), cellWidth, Constants::rowHeight));
            painter.setPen(QPen(StandardColors::lightTeal(), 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(cellRect.adjusted(1.0, 1.0, -1.0, -1.0), 4.0, 4.0);
        }
    }

    QString titleText;
    // Measured afresh, so the title shrinks or elides to the current width; titleFont is replaced
    // by the font chosen.
    const QRectF titleRect = titleTextRect(&titleFont, &titleText);
    painter.setFont(titleFont);
    painter.setPen(StandardColors::gray85());
    painter.drawText(titleRect, Qt::AlignCenter, titleText);
}
