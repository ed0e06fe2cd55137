// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>

#include <optional>
#include <utility>

class ContentTextView;
class InsertedImageEncoder;

// The entry's text in the editor's body text view. A load replaces it without counting as typing; the
// RTFD bytes it was read from or last saved as are kept while it is unchanged since, so that a load of
// the same bytes leaves the view alone (its selection and scroll position too) without making a fresh
// RTFD of the text to compare. Typing is told by edited(); a change that leaves the text and its
// formatting as they were (an input method's composing or a commit of nothing, a format applied again)
// is none. Pictures pasted or dropped into the text are encoded on a worker for the next save.
class NoteTextContent : public QObject
{
    Q_OBJECT
public:
    // Up to this size of stored bytes (pictures included), a change that may have left the text as it
    // was stored is told from an edit by making the text's RTFD again (about 60 ms at the most); in a
    // larger text it counts as an edit.
    static constexpr qsizetype comparedBytes = 2 * 1024 * 1024;

    explicit NoteTextContent(ContentTextView *view);

    // False, leaving the view as it was, when the data is no readable text.
    bool show(const QByteArray &rtfdData);
    void showNone();
    // The text now shown was stored as these bytes.
    void saved(const QByteArray &rtfdData) { m_shownData = rtfdData; }
    // Nothing was typed since the text was shown from, or saved as, stored bytes.
    bool isAsStored() const { return m_shownData.has_value(); }

Q_SIGNALS:
    void edited();

private:
    // Whether a change of the document (removed and added characters) changed its text or formats.
    bool changesContent(int removed, int added);
    std::pair<int, int> undoState() const;

    ContentTextView *m_view;
    InsertedImageEncoder *m_imageEncoder;
    // Set while the text is replaced here.
    bool m_replacing = false;
    std::optional<QByteArray> m_shownData;
    // The undo and redo steps after the last change seen: a change that adds or takes none touched
    // only the layout.
    std::pair<int, int> m_undoState;
};
