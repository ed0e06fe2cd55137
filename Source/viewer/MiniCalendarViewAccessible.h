// SPDX-License-Identifier: MIT
#pragma once

#include <QAccessibleWidget>
#include <QList>

class MiniCalendarView;

// What screen readers see of the month calendar: a group named after the month shown, with the two
// arrow buttons and then one child per painted day (its date as the name, whether it has entries or a
// favourite as the description). A day with entries is a button that picks the day. While the view
// has the focus, the keyboard's day is its focused child.
class MiniCalendarViewAccessible : public QAccessibleWidget
{
public:
    explicit MiniCalendarViewAccessible(MiniCalendarView *view);
    ~MiniCalendarViewAccessible() override;

    // For QAccessible::installFactory().
    static QAccessibleInterface *factory(const QString &className, QObject *object);

    // Tells screen readers that the keyboard moved to another day.
    static void focusedDayChanged(MiniCalendarView *view);

    QString text(QAccessible::Text t) const override;
    QAccessibleInterface *focusChild() const override;
    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;

private:
    class Day;
    MiniCalendarView *view() const;
    int widgetChildCount() const;

    mutable QList<QAccessible::Id> m_days;
};
