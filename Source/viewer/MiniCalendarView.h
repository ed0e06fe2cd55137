// SPDX-License-Identifier: MIT
#pragma once

#include "library/Calendar.h"
#include "viewer/MiniCalendarViewDelegate.h"

#include <QDateTime>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

// The sidebar's month calendar: a title with the month and year between two arrow buttons, a row of
// weekday initials and six weeks of days. Days on which the delegate reports entries carry a dot, or a
// heart when one of them is a favourite; pressing and releasing on a mark reports that day.
//
// The layout is worked out with y growing upwards from the bottom edge, row 0 being the bottom week;
// rectForRow() answers in those coordinates and the view flips them when it paints and hit-tests.
class MiniCalendarView : public QWidget
{
    Q_OBJECT
public:
    struct Constants
    {
        static constexpr int daysPerWeek = 7;
        static constexpr int numberOfRows = 7; // six weeks and the weekday row; the title sits at row 7
        static constexpr qreal rowHeight = 20.5;
        static constexpr qreal bottomMargin = 7.0;
        static constexpr qreal sideMargin = 9.0;
        static constexpr qreal maximumWidth = 200.0;
        static constexpr qreal titleOffset = 5.0;
        static constexpr qreal buttonOffset = 6.0;
        static constexpr qreal buttonInset = 4.0;
        static constexpr qreal buttonSize = 20.0;
        // Height that shows the arrow buttons whole.
        static constexpr qreal preferredHeight = 176.5;
    };

    explicit MiniCalendarView(QWidget *parent = nullptr);
    ~MiniCalendarView() override;

    // Not owned; the owner outlives the view or clears it.
    MiniCalendarViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(MiniCalendarViewDelegate *delegate) { m_delegate = delegate; }
    // Any moment of the month shown. Setting it (or the calendar) does not repaint: the owner asks.
    QDateTime date() const { return m_date; }
    void setDate(const QDateTime &date) { m_date = date; }
    const Calendar &calendar() const { return m_calendar; }
    void setCalendar(const Calendar &calendar) { m_calendar = calendar; }

    // While the delegate could not read which days have entries, the view tells screen readers so
    // (in its description), and its days without a mark are not said to have none. The owner shows
    // unreadableMarksNotice() where it can be seen.
    bool marksUnreadable() const { return m_marksUnreadable; }
    void setMarksUnreadable(bool unreadable);
    static QString unreadableMarksNotice();

    // Makes the two arrow buttons, tagged 0 (previous month) and 1 (next month) in their property
    // "tag", whose clicks call action with the button while target lives. Once; later calls do nothing.
    void addNavigationButtonsForTarget(QObject *target, std::function<void(QAbstractButton *)> action);
    QAbstractButton *leftButton() const { return m_leftButton; }
    QAbstractButton *rightButton() const { return m_rightButton; }
    void repositionNavigationButtons();

    // Grid row r (0..5 weeks from the bottom, 6 weekday initials, 7 the title's reference line), with
    // y growing upwards from the bottom edge.
    QRectF rectForRow(int row) const;
    // The same in widget coordinates.
    QRectF widgetRect(const QRectF &rect) const;
    // The mark rectangle of the day cell at (row, column), in widget coordinates.
    QRectF markRect(int row, int column) const;
    // The day whose mark is pressed now, if any.
    std::optional<QDateTime> clickDate() const { return m_clickDate; }

    QSize sizeHint() const override;

    // The day cells as a screen reader meets them, the top left one first, with their frames in
    // widget coordinates and what the delegate reports of them.
    struct Day
    {
        QDateTime date;
        QRectF rect;
        bool inMonth = false;
        MiniCalendarViewDelegate::NoteStatus status;
    };
    QList<Day> days();
    // The month and year shown in the title.
    QString title() const;
    // Where the title is drawn, between the arrows, with the font and text that fit there.
    QRectF titleTextRect(QFont *usedFont = nullptr, QString *usedText = nullptr) const;
    // As a click on the day's mark: reported only for a day with entries.
    void pickDay(const QDateTime &date);

    // The keyboard's day (its first moment), ringed while the view has the focus. The view takes the
    // focus from Tab; the arrows move the day by a day or a week, Page Up and Page Down by a month,
    // and the month shown follows it; Return, Enter or Space picks it as a click on its mark does.
    std::optional<QDateTime> focusedDate() const { return m_focusedDate; }
    // Where the focused day is among days(), or -1.
    int focusedDayIndex() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    struct Cell
    {
        DateComponents components;
        int row = 0;
        int column = 0;
    };
    QList<Cell> cells() const;
    std::optional<QDateTime> cellDate(const Cell &cell) const;
    // The day with a mark under point, in widget coordinates.
    std::optional<QDateTime> markedDateAt(const QPointF &point);
    void updatePressedMark();
    // The first moment of date's day.
    std::optional<QDateTime> startOfDayOf(const QDateTime &date) const;
    bool inShownMonth(const QDateTime &date) const;
    // Keeps the focused day in the month shown: today there, else the month's first day.
    void chooseFocusedDay();
    // Moves the focused day, the month shown following it.
    void moveFocusedDay(Calendar::Unit unit, int value);

    QAbstractButton *m_leftButton = nullptr;
    QAbstractButton *m_rightButton = nullptr;
    std::optional<QPointF> m_clickPoint;
    QPointF m_currentPoint;
    std::optional<QDateTime> m_pressedMarkDate; // the mark under the press, kept while the press lasts
    std::optional<QDateTime> m_clickDate;
    std::optional<QDateTime> m_focusedDate;
    QImage m_favoriteIcon;
    QImage m_favoriteIcon1;
    QImage m_favoriteTodayIcon;
    QImage m_favoriteTodayIcon1;
    MiniCalendarViewDelegate *m_delegate = nullptr;
    bool m_marksUnreadable = false;
    QDateTime m_date;
    Calendar m_calendar;
};
