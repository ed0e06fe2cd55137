// SPDX-License-Identifier: MIT
#include "editor/NoteTextContent.h"

#include "editor/InsertedImageEncoder.h"
#include "editor/LongEntryText.h"
#include "platform/text/DocumentDisposal.h"
#include "platform/text/LongText.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "shared/widgets/ContentTextView.h"
#include "store/EntryReads.h"
#include "store/EntryScans.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

qint64 &longTextBytesValue()
{
    static qint64 value = LongEntryText::bytes;
    return value;
}

// Loads run one at a time, so that texts passed over quickly never hold memory side by side; one
// given up stops before its next part. The pool goes with the application, waiting for its load.
QThreadPool &textLoads()
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(1);
    }
    return *pool;
}

}

struct NoteTextContent::Load
{
    std::atomic_bool cancelled { false };
    // The text shown stays unless another is shown.
    bool keepsText = false;
    // What the worker made, once it is done.
    std::mutex mutex;
    std::condition_variable done;
    std::shared_ptr<Result> result;
};

struct NoteTextContent::Result
{
    Loaded loaded = Loaded::NotRead;
    QString problem;
    std::optional<QByteArray> data;
    // None: the data is the text shown.
    std::unique_ptr<TextDocument> document;
};

NoteTextContent::NoteTextContent(ContentTextView *view)
    : QObject(view)
    , m_view(view)
    , m_imageEncoder(new InsertedImageEncoder(view))
    , m_undoState(undoState())
{
    watchDocument();
    connect(view, &ContentTextView::textStorageReplaced, this, &NoteTextContent::watchDocument);
}

NoteTextContent::~NoteTextContent()
{
    // The view is going too: only the worker is told.
    if (m_load)
        m_load->cancelled = true;
}

qint64 NoteTextContent::longTextBytes()
{
    return longTextBytesValue();
}

void NoteTextContent::setLongTextBytes(qint64 bytes)
{
    longTextBytesValue() = bytes;
}

void NoteTextContent::watchDocument()
{
    m_undoState = undoState();
    connect(m_view->document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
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
    cancelLoad();
    QTextDocument &current = *m_view->document();
    // The same bytes mean the same text. A long text edited since it was stored is not written out
    // here to find that out, which takes longer than a frame: it is replaced.
    const bool isLong = current.characterCount() > LongText::documentCharacters;
    if (m_shownData ? *m_shownData == rtfdData : !isLong && RichText::rtfdData(current) == rtfdData) {
        m_shownData = rtfdData;
        return true;
    }
    m_replacing = true;
    if (isLong)
        replaceWithEmpty();
    QTextDocument &document = *m_view->document();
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
    cancelLoad();
    m_replacing = true;
    if (m_view->document()->characterCount() > LongText::documentCharacters) {
        replaceWithEmpty();
    } else {
        m_view->document()->clear();
        m_view->document()->clearUndoRedoStacks();
    }
    m_replacing = false;
    m_undoState = undoState();
    m_shownData.reset();
}

void NoteTextContent::replaceWithEmpty()
{
    const bool replacing = std::exchange(m_replacing, true);
    DocumentDisposal::dispose(m_view->replaceTextStorage(m_view->textStorageMaker()()));
    m_replacing = replacing;
}

void NoteTextContent::load(
    const std::function<Fetched()> &fetch, const QString &notice, bool keepShown, bool keepText, LoadEnded ended)
{
    cancelLoad();
    const std::optional<QByteArray> shown = keepShown ? m_shownData : std::nullopt;
    if (!shown && !keepText)
        showNone();
    m_view->holdInput(notice);
    auto load = std::make_shared<Load>();
    load->keepsText = keepText;
    m_load = load;
    m_loadEnded = std::move(ended);
    Q_EMIT loadingChanged();
    textLoads().start([content = QPointer(this), load, fetch, shown, makeDocument = m_view->textStorageMaker(),
                          home = thread()] {
        auto result = std::make_shared<Result>();
        Fetched fetched = fetch();
        EntryReads::ContentRead &opened = fetched.read;
        if (load->cancelled)
            return;
        if (fetched.ending) {
            result->loaded = *fetched.ending;
            result->problem = opened.problem;
        } else if (!opened.data) {
            result->problem = opened.problem;
        } else if (shown && *shown == *opened.data) {
            result->loaded = Loaded::Shown;
            result->data = std::move(opened.data);
        } else {
            std::unique_ptr<TextDocument> document = makeDocument();
            if (RichText::readRtfdData(*opened.data, document.get()) == TextReadResult::Ok && !load->cancelled) {
                document->clearUndoRedoStacks();
                document->moveToThread(home);
                result->loaded = Loaded::Shown;
                result->data = std::move(opened.data);
                result->document = std::move(document);
            } else {
                result->loaded = Loaded::NotRichText;
            }
        }
        if (load->cancelled)
            return;
        {
            const std::lock_guard lock(load->mutex);
            load->result = result;
        }
        load->done.notify_all();
        // A result that finds the editor gone, or given another text, is dropped on the window's
        // thread, its document with it.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [content, load, result] {
                if (content && content->m_load == load)
                    content->loadEnded(*result);
            },
            Qt::QueuedConnection);
    });
}

void NoteTextContent::loadEnded(Result &result)
{
    const bool keepsText = m_load->keepsText;
    m_load.reset();
    const LoadEnded ended = std::exchange(m_loadEnded, {});
    // A text kept stays as it is, with what was typed into it meanwhile.
    if (keepsText && (result.loaded == Loaded::NotRead || result.loaded == Loaded::NotRichText))
        result.loaded = Loaded::Kept;
    const bool shown = result.loaded != Loaded::NotRead && result.loaded != Loaded::NotRichText;
    if (result.loaded == Loaded::Shown) {
        if (result.document) {
            m_replacing = true;
            DocumentDisposal::dispose(m_view->replaceTextStorage(std::move(result.document)));
            m_replacing = false;
        }
        m_shownData = std::move(result.data);
    } else if (!shown) {
        showNone();
    }
    Q_EMIT loadingChanged();
    if (ended)
        ended(result.loaded, result.problem);
    m_view->releaseInput(shown);
}

void NoteTextContent::finishLoad()
{
    if (!m_load)
        return;
    std::shared_ptr<Result> result;
    {
        std::unique_lock lock(m_load->mutex);
        m_load->done.wait(lock, [this] { return m_load->result != nullptr; });
        result = m_load->result;
    }
    loadEnded(*result);
    m_view->deliverReleasedInput();
}

size_t NoteTextContent::storedTextHash(const QString &searchable)
{
    return qHash(searchable, 0);
}

void NoteTextContent::showStored(NoteManager &store, const QString &noteIdentifier, const QString &notice,
    bool keepShown, bool withTextHash, StoredEnded ended)
{
    const EntryReads::DetachedContentRead content = store.entries().detachedContentRead(noteIdentifier);
    auto hash = std::make_shared<std::optional<size_t>>();
    EntryScans::DetachedNotesRead whole;
    if (withTextHash)
        whole = store.scans().detachedNotesWithIdentifiers({ noteIdentifier });
    const Fetch fetch = [read = content.read, whole, hash]() -> Fetched {
        if (whole) {
            const std::optional<QList<Note>> notes = whole();
            // A text whose entry could not be read whole would pass for it.
            if (!notes || notes->size() != 1)
                return { Loaded::NotRead, { std::nullopt, QStringLiteral("The library could not be read.") } };
            *hash = storedTextHash(notes->first().searchable);
        }
        return { std::nullopt, read() };
    };
    // A search text that long goes with a text as long.
    run(fetch, withTextHash || content.size > longTextBytes(), notice, keepShown, false,
        [hash, ended = std::move(ended)](Loaded loaded, const QString &problem) { ended(loaded, problem, *hash); });
}

void NoteTextContent::takeStored(
    NoteManager &store, const QString &noteIdentifier, const QString &notice, size_t knownTextHash, StoredEnded ended)
{
    const EntryReads::DetachedContentRead content = store.entries().detachedContentRead(noteIdentifier);
    const std::optional<QHash<QString, qint64>> sizes = store.entries().searchTextSizes({ noteIdentifier });
    const bool isLong = content.size > longTextBytes() || !sizes || sizes->value(noteIdentifier) > longTextBytes();
    auto hash = std::make_shared<std::optional<size_t>>();
    EntryScans::DetachedNotesRead whole = store.scans().detachedNotesWithIdentifiers({ noteIdentifier });
    // A short one is read here, with the store's own connection.
    if (!isLong)
        whole = [&store, noteIdentifier] { return store.entries().notesWithIdentifiers({ noteIdentifier }); };
    const Fetch fetch = [read = content.read, whole, asStored = isAsStored(), knownTextHash, hash]() -> Fetched {
        const std::optional<QList<Note>> notes = whole ? whole() : std::nullopt;
        // An entry that cannot be read tells of no other text.
        if (!notes || notes->size() != 1)
            return { Loaded::Unchanged, {} };
        *hash = storedTextHash(notes->first().searchable);
        if (**hash == knownTextHash)
            return { Loaded::Unchanged, {} };
        if (!asStored)
            return { Loaded::Kept, {} };
        return { std::nullopt, read() };
    };
    run(fetch, isLong, notice, true, true,
        [hash, ended = std::move(ended)](Loaded loaded, const QString &problem) { ended(loaded, problem, *hash); });
}

void NoteTextContent::run(
    const Fetch &fetch, bool onWorker, const QString &notice, bool keepShown, bool keepText, LoadEnded ended)
{
    if (onWorker) {
        load(fetch, notice, keepShown, keepText, std::move(ended));
        return;
    }
    const Fetched fetched = fetch();
    Loaded loaded = Loaded::Shown;
    if (fetched.ending)
        loaded = *fetched.ending;
    else if (!fetched.read.data)
        loaded = Loaded::NotRead;
    else if (!show(*fetched.read.data))
        loaded = Loaded::NotRichText;
    // show leaves the view as it was when the data is no text.
    if (keepText && (loaded == Loaded::NotRead || loaded == Loaded::NotRichText))
        loaded = Loaded::Kept;
    ended(loaded, fetched.read.problem);
}

void NoteTextContent::takeTypingHeld()
{
    if (isLoading() && m_view->holdsTyping())
        finishLoad();
    // The keys released a few a turn go in before the text is read.
    m_view->deliverReleasedInput();
}

void NoteTextContent::cancelLoad()
{
    if (!m_load)
        return;
    m_load->cancelled = true;
    m_load.reset();
    m_loadEnded = {};
    m_view->releaseInput(false);
    Q_EMIT loadingChanged();
}
