// SPDX-License-Identifier: MIT
#include "viewer/EventCellView.h"

#include <QHBoxLayout>
#include <QLabel>

EventCellView::EventCellView(QWidget *parent)
    : QWidget(parent)
    , m_eventTitle(new EventTitleLabel(this))
    , m_eventTime(new QLabel(this))
{
    setObjectName(Identifier);
    // 85 percent of the widget's font size: 13 pt gives 11.05 pt.
    QFont small = font();
    small.setPointSizeF(font().pointSizeF() * 0.85);
    // The cast gives the initializer list a single element type.
    for (QLabel *label : { static_cast<QLabel *>(m_eventTitle.data()), m_eventTime.data() }) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(small);
    }
    // A long title ends in "…" at the row's edge rather than widening the sidebar.
    m_eventTitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_eventTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *layout = new QHBoxLayout(this);
    // 16 on the left, 12 on the right, nothing above or below, so the row height alone sets the
    // height.
    layout->setContentsMargins(16, 0, 12, 0);
    layout->setSpacing(6);
    // Stretch 1 gives the title all spare width; the time keeps its own size.
    layout->addWidget(m_eventTitle, 1);
    layout->addWidget(m_eventTime);
}
