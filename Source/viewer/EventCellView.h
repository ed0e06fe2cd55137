// SPDX-License-Identifier: MIT
#pragma once

#include "viewer/EventTitleLabel.h"

#include <QPointer>
#include <QWidget>

class QLabel;

// One row of the sidebar's today's events: the event's title, cut with "…" where it is too long, and,
// on the right, its start time. Both are plain text.
class EventCellView : public QWidget
{
    Q_OBJECT
public:
    static inline const QString Identifier = QStringLiteral("EventCellView");

    explicit EventCellView(QWidget *parent = nullptr);

    EventTitleLabel *eventTitle() const { return m_eventTitle; }
    QLabel *eventTime() const { return m_eventTime; }

private:
    QPointer<EventTitleLabel> m_eventTitle;
    QPointer<QLabel> m_eventTime;
};
