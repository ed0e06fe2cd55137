// SPDX-License-Identifier: MIT
#include "shared/widgets/ContentTextView.h"

#include "platform/LocalizedStrings.h"
#include "platform/text/TextDocument.h"
#include "shared/StandardColors.h"

#include <QPainter>

namespace {

// Space between the text area's edge and the first character, as the text system's line padding.
constexpr qreal linePadding = 5.0;

}

const ContentTextView::Layout &ContentTextView::editorLayout()
{
    static const Layout layout { 35.0, 0.0, QPointF(40.5, 0.0), QStringLiteral("Viewer") };
    return layout;
}

ContentTextView::ContentTextView(QWidget *parent)
    : ContentTextView(editorLayout(), parent)
{ }

ContentTextView::ContentTextView(const Layout &layout, QWidget *parent)
    : QTextEdit(parent)
    , m_layout(layout)
    , m_document(new TextDocument(this))
{
    m_document->setDocumentMargin(linePadding);
    setDocument(m_document);
    setFrameShape(QFrame::NoFrame);
    // The inset belongs to the text area: it shows the text's background, not the window's.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setViewportMargins(
        qRound(layout.horizontalInset), qRound(layout.verticalOffset), qRound(layout.horizontalInset), 0);
    // Comment: "The placeholder text that appears in an empty journal entry."
    m_placeholder = localizedString(layout.placeholderTable, placeholderKey, placeholderDefaultText);
    m_placeholderColor = StandardColors::systemGray();
    connect(m_document, &QTextDocument::contentsChanged, this, &ContentTextView::contentsChanged);
}

ContentTextView::~ContentTextView() = default;

bool ContentTextView::isShowingPlaceholder() const
{
    return m_document->isEmpty() && !m_placeholder.isEmpty();
}

void ContentTextView::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    if (!isShowingPlaceholder())
        return;
    QPainter painter(viewport());
    painter.setPen(m_placeholderColor);
    painter.setFont(m_document->defaultFont());
    // The point is given in the view's coordinates; the viewport starts at the text area's inset.
    const QPointF origin = m_layout.placeholderPoint - QPointF(m_layout.horizontalInset, m_layout.verticalOffset);
    const QRectF area(origin, QSizeF(viewport()->width() - origin.x(), viewport()->height() - origin.y()));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_placeholder);
}

void ContentTextView::contentsChanged()
{
    const bool empty = m_document->isEmpty();
    if (empty != m_wasEmpty)
        viewport()->update();
    m_wasEmpty = empty;
}
