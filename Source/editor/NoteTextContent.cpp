// SPDX-License-Identifier: MIT
#include "editor/NoteTextContent.h"

#include "editor/InsertedImageEncoder.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "shared/widgets/ContentTextView.h"

#include <QTextDocument>

NoteTextContent::NoteTextContent(ContentTextView *view)
    : QObject(view)
    , m_view(view)
    , m_imageEncoder(new InsertedImageEncoder(view))
{
    connect(view->document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        if (m_replacing)
            return;
        m_shownData.reset();
        if (added)
            m_imageEncoder->encodeInsertedImages(position, added);
        if (removed || added)
            Q_EMIT edited();
    });
}

bool NoteTextContent::show(const QByteArray &rtfdData)
{
    QTextDocument &document = *m_view->document();
    // The same bytes mean the same text.
    if (m_shownData ? *m_shownData == rtfdData : RichText::rtfdData(document) == rtfdData) {
        m_shownData = rtfdData;
        return true;
    }
    m_replacing = true;
    const TextReadResult result = RichText::readRtfdData(rtfdData, &document);
    m_replacing = false;
    if (result != TextReadResult::Ok)
        return false;
    document.clearUndoRedoStacks();
    m_shownData = rtfdData;
    return true;
}

void NoteTextContent::showNone()
{
    QTextDocument &document = *m_view->document();
    m_replacing = true;
    document.clear();
    m_replacing = false;
    document.clearUndoRedoStacks();
    m_shownData.reset();
}
