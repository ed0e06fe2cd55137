// SPDX-License-Identifier: MIT
#include "viewer/MiniCalendarViewAccessible.h"

#include "shared/ViewerTexts.h"
#include "viewer/MiniCalendarView.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <QWindow>

// One painted day, found by its place in the grid so that it follows the month shown.
class MiniCalendarViewAccessible::Day : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    // Holds only the view and a grid position; the day is looked up on every query, so one
    // interface serves whichever month is shown.
    Day(MiniCalendarView *view, int index)
        : m_view(view)
        , m_index(index)
    {
    }

    // Becomes invalid once the view is destroyed, because m_view is a QPointer.
    bool isValid() const override { return m_view; }
    // No QObject backs a day: it is only painted.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_view ? m_view->window()->windowHandle() : nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    void setText(QAccessible::Text, const QString &) override { }

    QString text(QAccessible::Text t) const override
    {
        const std::optional<MiniCalendarView::Day> shown = day();
        if (!shown)
            return {};
        switch (t) {
        case QAccessible::Name:
            // The name is the date in the default locale's long format.
            return QLocale().toString(shown->date.date(), QLocale::LongFormat);
        case QAccessible::Description:
            // While marks are unreadable, a day without one is said to be unknown rather than
            // empty.
            if (!shown->status.hasNotes && m_view->marksUnreadable())
                return ViewerTexts::viewer("mini-calendar.day.unknown", "Not known whether it has entries");
            if (!shown->status.hasNotes)
                return ViewerTexts::viewer("mini-calendar.day.no-entries", "No entries");
            return shown->status.hasFavorite
                ? ViewerTexts::viewer("mini-calendar.day.favorite", "Entries, a favourite among them")
                : ViewerTexts::viewer("mini-calendar.day.entries", "Entries");
        default:
            return {};
        }
    }

    QRect rect() const override
    {
        const std::optional<MiniCalendarView::Day> shown = day();
        if (!shown)
            return {};
        // The aligned rect covers the fractional frame before it is mapped to screen coordinates.
        const QRect local = shown->rect.toAlignedRect();
        return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::Role role() const override
    {
        const std::optional<MiniCalendarView::Day> shown = day();
        // Only days with entries can be picked, so only they are buttons.
        return shown && shown->status.hasNotes ? QAccessible::Button : QAccessible::StaticText;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        const std::optional<MiniCalendarView::Day> shown = day();
        // Invisible when its position no longer holds a day or the view is hidden.
        if (!shown || !m_view->isVisible())
            state.invisible = true;
        state.focusable = true;
        state.focused = shown && m_view->hasFocus() && shown->date == m_view->focusedDate();
        // Days of the months around are greyed.
        if (shown && !shown->inMonth)
            state.disabled = !shown->status.hasNotes;
        return state;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Only the action interface is offered.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }

    QStringList actionNames() const override
    {
        const std::optional<MiniCalendarView::Day> shown = day();
        // The press action exists only for days that can be picked.
        return shown && shown->status.hasNotes ? QStringList { pressAction() } : QStringList();
    }

    void doAction(const QString &name) override
    {
        const std::optional<MiniCalendarView::Day> shown = day();
        if (shown && name == pressAction())
            m_view->pickDay(shown->date);
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    std::optional<MiniCalendarView::Day> day() const
    {
        if (!m_view)
            return std::nullopt;
        // Read afresh each time, so the answer follows the shown month and the delegate's current
        // status.
        const QList<MiniCalendarView::Day> days = m_view->days();
        if (m_index < 0 || m_index >= days.size())
            return std::nullopt;
        return days.at(m_index);
    }

    QPointer<MiniCalendarView> m_view;
    int m_index;
};

MiniCalendarViewAccessible::MiniCalendarViewAccessible(MiniCalendarView *view)
    : QAccessibleWidget(view, QAccessible::Grouping)
{
}

MiniCalendarViewAccessible::~MiniCalendarViewAccessible()
{
    // The day interfaces registered by child() are removed together with the calendar's own.
    for (QAccessible::Id id : std::as_const(m_days))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *MiniCalendarViewAccessible::factory(const QString &className, QObject *object)
{
    // The view is matched by its class name; any other object gets nullptr here.
    if (className == QLatin1String("MiniCalendarView") && object && object->isWidgetType())
        return new MiniCalendarViewAccessible(static_cast<MiniCalendarView *>(object));
    return nullptr;
}

MiniCalendarView *MiniCalendarViewAccessible::view() const
{
    return static_cast<MiniCalendarView *>(widget());
}

int MiniCalendarViewAccessible::widgetChildCount() const
{
    // The view's own child widgets, such as the arrow buttons, come first; the days follow them.
    return QAccessibleWidget::childCount();
}

QString MiniCalendarViewAccessible::text(QAccessible::Text t) const
{
    // Without an accessible name set, the month title names the calendar.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
        return view()->title();
    return QAccessibleWidget::text(t);
}

void MiniCalendarViewAccessible::focusedDayChanged(MiniCalendarView *view)
{
    // Nothing is sent while no assistive tool is active or another widget has the focus.
    if (!QAccessible::isActive() || !view->hasFocus())
        return;
    QAccessibleInterface *calendar = QAccessible::queryAccessibleInterface(view);
    QAccessibleInterface *day = calendar ? calendar->focusChild() : nullptr;
    if (!day)
        return;
    QAccessibleEvent event(view, QAccessible::Focus);
    // The event names the day by its child index.
    event.setChild(calendar->indexOfChild(day));
    QAccessible::updateAccessibility(&event);
}

QAccessibleInterface *MiniCalendarViewAccessible::focusChild() const
{
    // Without the focus no day is focused, and the base answers for the child widgets.
    if (!view()->hasFocus())
        return QAccessibleWidget::focusChild();
    const int day = view()->focusedDayIndex();
    // Offset by the widget children: with two arrow buttons, day index 0 is child 2.
    return day >= 0 ? child(widgetChildCount() + day) : nullptr;
}

int MiniCalendarViewAccessible::childCount() const
{
    return widgetChildCount() + int(view()->days().size());
}

QAccessibleInterface *MiniCalendarViewAccessible::child(int index) const
{
    const int widgets = widgetChildCount();
    if (index < widgets)
        return QAccessibleWidget::child(index);
    const int day = index - widgets;
    // Indices past the last day give nullptr.
    if (day >= int(view()->days().size()))
        return nullptr;
    // Day interfaces are made lazily for every position up to the one asked and then kept, so
    // position k keeps the same id across months.
    while (m_days.size() <= day)
        m_days.append(QAccessible::registerAccessibleInterface(new Day(view(), int(m_days.size()))));
    return QAccessible::accessibleInterface(m_days.at(day));
}

int MiniCalendarViewAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    if (!child)
        return -1;
    // A registered day is found by its unique id; anything else is left to the base.
    const int day = int(m_days.indexOf(QAccessible::uniqueId(const_cast<QAccessibleInterface *>(child))));
    if (day >= 0)
        return widgetChildCount() + day;
    return QAccessibleWidget::indexOfChild(child);
}
