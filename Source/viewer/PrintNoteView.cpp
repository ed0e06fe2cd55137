// SPDX-License-Identifier: MIT
#include "viewer/PrintNoteView.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

PrintNoteView::PrintNoteView(std::unique_ptr<NotePrintout> printout, QWidget *parent)
    : QWidget(parent)
    , m_printout(std::move(printout))
{
    // Rounding up keeps a fractional size whole: for example, 3 pages of 720.5 points give 2161.5,
    // and the widget is fixed at 2162.
    setFixedSize(int(std::ceil(m_printout->paperSize().width())),
        int(std::ceil(m_printout->numberOfPages() * m_printout->pageSize().height())));
}

PrintNoteView::~PrintNoteView() = default;

void PrintNoteView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Only the region that needs repainting is handed to the printout to draw.
    m_printout->draw(painter, event->rect());
}
