// SPDX-License-Identifier: MIT
#include "shared/widgets/TextLayoutSteps.h"

#include "platform/text/LongText.h"
#include "platform/text/LongTextLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace {

// Characters laid out between two looks at the clock.
constexpr int charactersAtOnce = 4096;

}

TextLayoutSteps::TextLayoutSteps(QTextEdit *view)
    : QObject(view)
    , m_view(view)
{
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, &TextLayoutSteps::step);
}

TextLayoutSteps::~TextLayoutSteps()
{
    stop();
}

void TextLayoutSteps::documentReplaced()
{
    stop();
    QTextDocument *document = m_view->document();
    if (!document || document->characterCount() <= LongText::documentCharacters
        || qobject_cast<LongTextLayout *>(document->documentLayout()))
        return;
    m_layout = document->documentLayout();
    // Qt's steps come from the layout's timers, which wait meanwhile.
    m_layout->installEventFilter(this);
    m_position = 0;
    if (!m_held)
        m_timer.start();
}

void TextLayoutSteps::setHeld(bool held)
{
    m_held = held;
    if (held)
        m_timer.stop();
    else if (m_layout)
        m_timer.start();
}

bool TextLayoutSteps::eventFilter(QObject *watched, QEvent *event)
{
    return watched == m_layout && event->type() == QEvent::Timer;
}

void TextLayoutSteps::step()
{
    QTextDocument *document = m_view->document();
    if (!m_layout || !document || document->documentLayout() != m_layout) {
        stop();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    const int end = document->characterCount();
    QTextBlock block;
    while (m_position < end && clock.nsecsElapsed() < stepNs) {
        // A block is laid out whole, with every block before it.
        block = document->findBlock(std::min(m_position + charactersAtOnce, end - 1));
        if (!block.isValid())
            break;
        m_layout->blockBoundingRect(block);
        m_position = block.position() + block.length();
    }
    if (m_position >= end || !block.isValid()) {
        stop();
        return;
    }
    // The scroll bars follow what is laid out (the view asks the layout how far it has come).
    const QRectF laidOut = m_layout->blockBoundingRect(block);
    QMetaObject::invokeMethod(m_layout, "documentSizeChanged", Qt::DirectConnection,
        Q_ARG(QSizeF, QSizeF(laidOut.right(), laidOut.bottom())));
}

void TextLayoutSteps::stop()
{
    m_timer.stop();
    // Its timers take over again: the last of them tells the view the document's whole size.
    if (m_layout)
        m_layout->removeEventFilter(this);
    m_layout.clear();
}
