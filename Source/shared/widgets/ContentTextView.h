// SPDX-License-Identifier: MIT
#pragma once

#include <QBasicTimer>
#include <QColor>
#include <QPointF>
#include <QString>
#include <QTextEdit>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QMenu;
class TextDocument;
class TextLayoutSteps;

// The text view in which an entry's body is written. It keeps the text away from the left and right
// edges and draws a grey placeholder while the body is empty (also while it has the focus); the
// placeholder is never part of the text. Its document is a TextDocument, so text read into it
// never fetches a file or URL.
class ContentTextView : public QTextEdit
{
    Q_OBJECT
public:
    // The measurements that differ between the journal's editor and the helper's quick-entry form.
    struct Layout
    {
        qreal horizontalInset; // the text area's inset from the left and right edges (none at top)
        qreal verticalOffset; // moves the text area down
        QPointF placeholderPoint; // top left of the placeholder, in the view's coordinates
        QString placeholderTable; // string table of "entry-content.placeholder"
    };
    // The journal editor's: inset 35, no offset, placeholder at (40.5, 0), table "Viewer".
    static const Layout &editorLayout();

    static inline const QString placeholderKey = QStringLiteral("entry-content.placeholder");
    static inline const QString placeholderDefaultText = QStringLiteral("Type journal entry\u2026");

    explicit ContentTextView(QWidget *parent = nullptr);
    ContentTextView(const Layout &layout, QWidget *parent = nullptr);
    ~ContentTextView() override;

    // Ctrl+Tab moves the focus on from the text, and from any control of the windows that show one:
    // true for Ctrl+Tab, false for Ctrl+Shift+Tab (also as Backtab), none for any other key.
    static std::optional<bool> controlTabMovesForward(const QKeyEvent *event);

    const Layout &measurements() const { return m_layout; }
    // The body text; the document is owned by the view.
    TextDocument *textStorage() const { return m_document; }
    // Puts document in place of the text storage and hands back the one it replaces. A long text is
    // laid out a piece at a time, and after an edit only where it changed (LongTextLayout; one with
    // tables, by Qt's layout in steps, TextLayoutSteps); so is one that grows long.
    std::unique_ptr<TextDocument> replaceTextStorage(std::unique_ptr<TextDocument> document);
    // Makes an empty document set up as the text storage is (margin, default font and text
    // options), to be filled on any thread and put in place.
    std::function<std::unique_ptr<TextDocument>()> textStorageMaker() const;
    bool isLayingOutInSteps() const;
    // While held, the document's layout takes no step (another thread reads the document meanwhile).
    void holdLayout(bool held);

    // While input is held the view takes no edits, though it looks as usual: the keys, input method
    // events and clicks sent to it are kept, in order (the first heldInputLimit keys and clicks; a key
    // past them beeps), while drops are refused and the context menu does not open; notice stands in
    // place of the placeholder, and is then the name screen readers read. Released, it is given the kept
    // events a few milliseconds a turn of the event loop, the window drawing between them (what comes
    // meanwhile goes after them; a shortcut, a drop or the context menu waits for them), or they are
    // dropped, as they are when input is held again or the text replaced first.
    static constexpr int heldInputLimit = 1000;
    void holdInput(const QString &notice);
    void releaseInput(bool deliverHeld);
    bool holdsInput() const { return m_holdsInput; }
    // Keys were pressed or text put in through an input method while input was held.
    bool holdsTyping() const { return m_holdsTyping; }
    // Events released and not given yet.
    bool isReleasingInput() const { return !m_holdsInput && !m_heldInput.empty(); }
    // Gives the view now what was released and not given yet.
    void deliverReleasedInput();
    // Neither read-only nor holding its input.
    bool takesEdits() const { return !isReadOnly() && !m_holdsInput; }

    // The placeholder's localised text and colour (the palette's system grey).
    QString placeholder() const { return m_placeholder; }
    QColor placeholderColor() const { return m_placeholderColor; }
    // Whether the placeholder shows: the text is empty.
    bool isShowingPlaceholder() const;

    // Whether the window's find command may search this view with an inline bar or a panel; the
    // editor switches the bar off and the panel on.
    bool usesFindBar() const { return m_usesFindBar; }
    void setUsesFindBar(bool uses) { m_usesFindBar = uses; }
    bool usesFindPanel() const { return m_usesFindPanel; }
    void setUsesFindPanel(bool uses) { m_usesFindPanel = uses; }

    // Whether pictures pasted or dropped go into the text (the journal's editor), each at the start
    // of a line. A dropped picture file keeps its own bytes; other files and URLs are refused, and so
    // is a picture too large for an entry's text.
    bool acceptsPictures() const { return m_acceptsPictures; }
    void setAcceptsPictures(bool accepts) { m_acceptsPictures = accepts; }

    // What a paste or drop of source brings as pictures: their bytes in order, or refused.
    struct Pictures
    {
        enum class Kind
        {
            None, // no files, URLs or pictures: text, handled as usual
            Refused,
            Pictures,
        };
        Kind kind = Kind::None;
        QList<QByteArray> data;
    };
    static Pictures picturesFromMimeData(const QMimeData *source);

    // Whether the formatting commands act on this view and show in its context menu (the journal's
    // editor).
    bool allowsFormatting() const { return m_allowsFormatting; }
    void setAllowsFormatting(bool allows) { m_allowsFormatting = allows; }
    // The context menu: the edit items and, where formatting is allowed, a Format submenu with
    // the Format menu's items.
    QMenu *makeContextMenu(const QPoint &position);

Q_SIGNALS:
    // replaceTextStorage put another document in place.
    void textStorageReplaced();

protected:
    bool event(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    // Tab writes a tab; Ctrl+Tab leaves the text for the next control, Ctrl+Shift+Tab (and Shift+Tab)
    // for the previous one.
    void keyPressEvent(QKeyEvent *event) override;

private:
    // An event kept while input is held, and whether it went to the viewport (the mouse) or the view.
    struct HeldEvent
    {
        std::unique_ptr<QEvent> event;
        bool toViewport = false;
    };

    // Repaints where the placeholder stands when the text turns empty or stops being empty.
    void contentsChanged();
    // Keeps an event sent while input is held or released events wait; false when it is not one to keep.
    bool keepEvent(QEvent *event, bool toViewport);
    // Gives the view released events, for a few milliseconds or all of them.
    void deliverHeldInput(bool all);
    // A long document without frames takes LongTextLayout, any other Qt's layout; coming: characters
    // about to be added.
    void chooseLayout(QTextDocument *document, bool shown, qsizetype coming = 0);
    void chooseLayoutLater();
    void watchLayout();
    // Paragraphs laid out again above y moved what stood below them by dy.
    void keepInPlace(qreal y, qreal dy);

    // Before the children the constructor makes: event() reads them as they are added.
    bool m_holdsInput = false;
    bool m_holdsTyping = false;
    bool m_deliveringHeld = false;
    int m_heldPresses = 0;
    QString m_heldNotice;
    QString m_nameBeforeHold;
    std::deque<HeldEvent> m_heldInput;
    QBasicTimer m_releaseTimer;
    bool m_layoutChoiceDue = false;
    Layout m_layout;
    TextDocument *m_document;
    TextLayoutSteps *m_layoutSteps;
    QString m_placeholder;
    QColor m_placeholderColor;
    bool m_wasEmpty = true;
    bool m_usesFindBar = true;
    bool m_usesFindPanel = false;
    bool m_acceptsPictures = false;
    bool m_allowsFormatting = false;
};
