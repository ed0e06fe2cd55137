// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>

#include <optional>

class ContentTextView;
class InsertedImageEncoder;

// The entry's text in the editor's body text view. A load replaces it without counting as typing; the
// RTFD bytes it was read from or last saved as are kept while it is unchanged since, so that a load of
// the same bytes leaves the view alone (its selection and scroll position too) without making a fresh
// RTFD of the text to compare. Typing is told by edited(); pictures pasted or dropped into the text
// are encoded on a worker for the next save.
class NoteTextContent : public QObject
{
    Q_OBJECT
public:
    explicit NoteTextContent(ContentTextView *view);

    // False, leaving the view as it was, when the data is no readable text.
    bool show(const QByteArray &rtfdData);
    void showNone();
    // The text now shown was stored as these bytes.
    void saved(const QByteArray &rtfdData) { m_shownData = rtfdData; }

Q_SIGNALS:
    void edited();

private:
    ContentTextView *m_view;
    InsertedImageEncoder *m_imageEncoder;
    // Set while the text is replaced here.
    bool m_replacing = false;
    std::optional<QByteArray> m_shownData;
};
