// SPDX-License-Identifier: MIT
#pragma once

#include "shared/PreparationRunner.h"
#include "store/EntryReads.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFlags>
#include <QFuture>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

class ContentTextView;
class InsertedImageEncoder;
class QTextDocument;
class TextDocument;

// The entry's text in the editor's body text view. A load replaces it without counting as typing; the
// RTFD bytes it was read from or last saved as are kept while it is unchanged since, so that a load of
// the same bytes leaves the view alone (its selection and scroll position too) without making a fresh
// RTFD of the text to compare. Typing is told by edited(); a change that leaves the text and its
// formatting as they were (an input method's composing or a commit of nothing, a format applied again)
// is none. Pictures pasted or dropped into the text are encoded on a worker for the next save.
//
// A long text is read, opened and built into a document on a worker (one at a time for the program),
// which is then put in the view and laid out a piece at a time: the window's thread never holds it
// whole. Meanwhile the view takes no edits and keeps the keys typed into it for the text. What it
// reads it is handed (EntryReads::DetachedContentRead): it never reaches the store itself.
class NoteTextContent : public QObject
{
    Q_OBJECT
public:
    // Up to this size of stored bytes (pictures included), a change that may have left the text as it
    // was stored is told from an edit by making the text's RTFD again (about 60 ms at the most); in a
    // larger text it counts as an edit.
    static constexpr qsizetype comparedBytes = 2 * 1024 * 1024;

    explicit NoteTextContent(ContentTextView *view);
    ~NoteTextContent() override;

    // Texts whose file holds more bytes than this are loaded on a worker, and texts of more characters
    // saved from one (LongEntryText::bytes).
    static qint64 longTextBytes();
    // Only tests call it.
    static void setLongTextBytes(qint64 bytes);
    // The view's text is long: a save builds it on a worker (readDocumentAway).
    bool isLong() const;

    // False, leaving the view as it was, when the data is no readable text. Gives up a load.
    bool show(const QByteArray &rtfdData);
    // An empty text; gives up a load.
    void showNone();
    // The text now shown was stored as these bytes.
    void saved(const QByteArray &rtfdData) { m_shownData = rtfdData; }
    // Nothing was typed since the text was shown from, or saved as, stored bytes.
    bool isAsStored() const { return m_shownData.has_value(); }
    // Counts the edits of the text: a save knows whether it was typed into while it ran.
    quint64 editCount() const { return m_edits; }
    // The view's text, to be read on this thread.
    const QTextDocument &document() const;

    // What tells one stored text from another: its stored version (which write of its file it is,
    // EntryReads::ContentRead::version) and a digest of its RTFD bytes (digestOf).
    struct StoredText
    {
        QByteArray version;
        QByteArray digest;
    };
    // SHA-256 of the bytes; any thread.
    static QByteArray digestOf(QByteArrayView rtfdData);

    // How a load (or the showing of a short text) ended.
    enum class Loaded
    {
        Shown,
        NotRead, // the read gave no data: the problem says why
        NotRichText, // the data is no readable text
        Unchanged, // the stored text is the one known: the view is left as it was
        Kept, // another text is stored, and the view's own (with what was typed) kept
    };
    // How a stored text is shown.
    enum class LoadOption
    {
        // Read and built on a worker whatever its size.
        OnWorker = 0x1,
        // While it loads, the view shows the text it shows as stored (a reload, which stays when the
        // data is the same) rather than the notice in place of a text.
        KeepShown = 0x2,
        // The view's text stays unless another is shown: a read or build that fails leaves it (and
        // what was typed) in place.
        KeepText = 0x4,
    };
    Q_DECLARE_FLAGS(LoadOptions, LoadOption)

    bool isLoading() const { return m_load != nullptr; }
    // Waits for the load under way and ends it now, the keys typed meanwhile in the text.
    void finishLoad();
    // The same while the event loop turns, user input waiting for the end: the window goes on drawing.
    void awaitLoad();
    // What was typed into the view while a load held its input goes in now: the load is waited for, and
    // the keys it released that wait for later turns go in too.
    void finishLoadIfTyped();
    // Keys were typed into the view while a load holds its input.
    bool holdsTyping() const;
    // Shown in place of the text while a long one is read.
    static QString loadingNotice();

    // The stored entry's text, a long one (over longTextBytes, or with OnWorker) read and built on a
    // worker (one at a time for the program), a short one here; ended runs when it is shown, or found
    // unreadable, with the version and digest of what was read. While a long one loads, the view
    // shows the notice in place of a text, or, with KeepShown, the text it shows as stored, and takes
    // no edits; the keys typed into it meanwhile go in once it is shown (none when it is not, and the
    // view is then empty). Nothing runs once the load is given up (show, showNone, another load).
    using StoredEnded = std::function<void(Loaded loaded, const QString &problem, const StoredText &stored)>;
    void showStored(const EntryReads::DetachedContentRead &read, LoadOptions options, StoredEnded ended);
    // The entry was stored elsewhere while the view holds edits of it. Its stored text is read (on a
    // worker as showStored does for a long entry, keeping the view's text and what is typed meanwhile)
    // and told from the one known by its digest: the same ends Unchanged; another is shown when nothing
    // was typed since the text was stored (Shown), and is otherwise Kept. A read that fails ends
    // NotRead, a text that does not open NotRichText; the view's text stays but for Shown.
    void showStoredUnlessTyped(
        const EntryReads::DetachedContentRead &read, const QByteArray &knownDigest, StoredEnded ended);

    // Runs read with the view's document on a worker and returns once it is done, the event loop
    // turning meanwhile with the input as given (PreparationRunner::Input). A quit that ends the event
    // loop does not end the read: it is waited for. Until then nothing on this thread touches the
    // document: the view neither paints nor lays it out, and what is typed into it, or a resize, waits
    // for the end; a load or show asked for meanwhile first waits for the read. No load runs.
    void readDocumentAway(const std::function<void(const QTextDocument &document)> &read,
        PreparationRunner::Input input);

Q_SIGNALS:
    void edited();
    // A load began, or ended or was given up.
    void loadingChanged();

private:
    struct Load;
    struct Result;
    // What a load read; ending, when set, ends it so without building a text.
    struct Fetched
    {
        std::optional<Loaded> ending;
        EntryReads::ContentRead read;
        QByteArray digest;
    };
    using Fetch = std::function<Fetched()>;
    using LoadEnded = std::function<void(Loaded loaded, const QString &problem, const StoredText &stored)>;
    // Runs fetch on a worker (load, with OnWorker) or here and shows its text.
    void run(const Fetch &fetch, LoadOptions options, LoadEnded ended);
    void load(const Fetch &fetch, LoadOptions options, LoadEnded ended);
    // Follows the changes of the view's document (again after it is replaced).
    void watchDocument();
    // Whether a change of the document (removed and added characters) changed its text or formats.
    bool changesContent(int removed, int added);
    std::pair<int, int> undoState() const;
    void loadEnded(Result &result);
    void cancelLoad();
    // Puts an empty document in the view's place (the old one goes on a later turn); a long one is not
    // cleared in place, which would take as long as freeing it.
    void replaceWithEmpty();
    // A read of the document on a worker (readDocumentAway) is over.
    void awaitDocumentRead();

    ContentTextView *m_view;
    InsertedImageEncoder *m_imageEncoder;
    // Set while the text is replaced here.
    bool m_replacing = false;
    std::optional<QByteArray> m_shownData;
    // The undo and redo steps after the last change seen: a change that adds or takes none touched
    // only the layout.
    std::pair<int, int> m_undoState;
    std::shared_ptr<Load> m_load;
    LoadEnded m_loadEnded;
    // Of readDocumentAway, while it runs.
    QFuture<void> m_documentRead;
    quint64 m_edits = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(NoteTextContent::LoadOptions)
