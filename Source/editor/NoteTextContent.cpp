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
    , m_undoState(undoState())
{
    connect(view->document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        if (m_replacing || !changesContent(removed, added))
            return;
        m_shownData.reset();
        if (added)
            m_imageEncoder->encodeInsertedImages(position, added);
        Q_EMIT edited();
    });
}

std::pair<int, int> NoteTextContent::undoState() const
{
    const QTextDocument &document = *m_view->document();
    return { document.availableUndoSteps(), document.availableRedoSteps() };
}

bool NoteTextContent::changesContent(int removed, int added)
{
    const std::pair<int, int> before = std::exchange(m_undoState, undoState());
    if (removed != added)
        return true;
    if (!removed)
        return false;
    QTextDocument &document = *m_view->document();
    // An input method's composing text and its attributes, and a commit of nothing, are laid out over
    // the paragraph without a change of the text: every change of the text or its formats is a step
    // that can be undone (typing merges into one, but it changes the text's length).
    if (document.isUndoRedoEnabled() && m_undoState == before)
        return false;
    // A format applied again, or a text replaced by the same: the same as stored is no edit.
    if (!m_shownData || m_shownData->size() > comparedBytes)
        return true;
    return RichText::rtfdData(document) != *m_shownData;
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
    m_undoState = undoState();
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
    m_undoState = undoState();
    m_shownData.reset();
}
