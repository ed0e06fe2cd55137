// SPDX-License-Identifier: MIT
#include "editor/NoteTextContent.h"

#include "editor/InsertedImageEncoder.h"
#include "editor/LongEntryText.h"
#include "platform/LocalizedStrings.h"
#include "platform/text/DocumentDisposal.h"
#include "platform/text/LongText.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "shared/widgets/ContentTextView.h"
#include "store/EntryReads.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QPointer>
#include <QResizeEvent>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <vector>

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

// Turns the event loop until the future is done; a quit that ends the loop leaves the rest to the
// caller's wait.
void turnUntilFinished(const QFuture<void> &future, QEventLoop::ProcessEventsFlags flags)
{
    QEventLoop loop;
    QFutureWatcher<void> watcher;
    QObject::connect(&watcher, &QFutureWatcher<void>::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(future);
    if (!future.isFinished())
        loop.exec(flags);
}

// While another thread reads the view's document, nothing here may touch it: the view does not paint,
// lay out, resize its text or take input. Input and the last resize are kept and given to the view
// once the read is over; clicks, drops and the context menu do nothing.
class DocumentLoan : public QObject
{
public:
    DocumentLoan(ContentTextView &view, InsertedImageEncoder &images)
        : m_view(&view)
        , m_viewport(view.viewport())
        , m_layout(view.document()->documentLayout())
        , m_images(&images)
    {
        m_view->setUpdatesEnabled(false);
        m_view->holdLayout(true);
        m_images->setHeld(true);
        m_view->installEventFilter(this);
        m_viewport->installEventFilter(this);
        m_layout->installEventFilter(this);
    }
    ~DocumentLoan() override
    {
        if (m_images)
            m_images->setHeld(false);
        if (m_layout)
            m_layout->removeEventFilter(this);
        if (!m_view)
            return;
        m_viewport->removeEventFilter(this);
        m_view->removeEventFilter(this);
        m_view->holdLayout(false);
        m_view->setUpdatesEnabled(true);
        if (m_resizedFrom) {
            QResizeEvent resize(m_view->size(), *m_resizedFrom);
            QCoreApplication::sendEvent(m_view, &resize);
        }
        for (std::unique_ptr<QEvent> &event : m_input)
            QCoreApplication::postEvent(m_view, event.release());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_layout)
            return event->type() == QEvent::Timer;
        switch (event->type()) {
        case QEvent::Resize:
            if (watched != m_view)
                return false;
            if (!m_resizedFrom)
                m_resizedFrom = static_cast<QResizeEvent *>(event)->oldSize();
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
            if (m_input.size() < size_t(ContentTextView::heldInputLimit))
                m_input.emplace_back(event->clone());
            return true;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Paint:
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<ContentTextView> m_view;
    QWidget *m_viewport;
    QPointer<QAbstractTextDocumentLayout> m_layout;
    QPointer<InsertedImageEncoder> m_images;
    std::optional<QSize> m_resizedFrom;
    std::vector<std::unique_ptr<QEvent>> m_input;
};

}

struct NoteTextContent::Load
{
    std::atomic_bool cancelled { false };
    // The text shown stays unless another is shown.
    bool keepsText = false;
    // Done once the worker has set result (or was cancelled).
    QFuture<void> done;
    std::shared_ptr<Result> result;
};

struct NoteTextContent::Result
{
    Loaded loaded = Loaded::NotRead;
    QString problem;
    std::optional<QByteArray> data;
    StoredText stored;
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
    awaitDocumentRead();
}

qint64 NoteTextContent::longTextBytes()
{
    return longTextBytesValue();
}

void NoteTextContent::setLongTextBytes(qint64 bytes)
{
    longTextBytesValue() = bytes;
}

QString NoteTextContent::loadingNotice()
{
    return localizedString(
        QStringLiteral("NoteView"), QStringLiteral("loading-text.notice"), QStringLiteral("Opening the entry\u2026"));
}

const QTextDocument &NoteTextContent::document() const
{
    return *m_view->document();
}

bool NoteTextContent::isLong() const
{
    return m_view->document()->characterCount() > longTextBytes();
}

QByteArray NoteTextContent::digestOf(QByteArrayView rtfdData)
{
    return QCryptographicHash::hash(rtfdData, QCryptographicHash::Sha256);
}

void NoteTextContent::watchDocument()
{
    m_undoState = undoState();
    connect(m_view->document(), &QTextDocument::contentsChange, this, [this](int position, int removed, int added) {
        if (m_replacing || !changesContent(removed, added))
            return;
        m_shownData.reset();
        ++m_edits;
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
    awaitDocumentRead();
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
    awaitDocumentRead();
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

void NoteTextContent::load(const Fetch &fetch, LoadOptions options, LoadEnded ended)
{
    cancelLoad();
    awaitDocumentRead();
    const std::optional<QByteArray> shown = options.testFlag(LoadOption::KeepShown) ? m_shownData : std::nullopt;
    if (!shown && !options.testFlag(LoadOption::KeepText))
        showNone();
    m_view->holdInput(loadingNotice());
    auto load = std::make_shared<Load>();
    load->keepsText = options.testFlag(LoadOption::KeepText);
    m_load = load;
    m_loadEnded = std::move(ended);
    Q_EMIT loadingChanged();
    load->done = QtConcurrent::run(&textLoads(),
        [content = QPointer(this), load, fetch, shown, makeDocument = m_view->textStorageMaker(),
            home = thread()]() mutable {
            auto result = std::make_shared<Result>();
            Fetched fetched = fetch();
            EntryReads::ContentRead &opened = fetched.read;
            if (load->cancelled)
                return;
            result->problem = opened.problem;
            if (fetched.ending) {
                result->loaded = *fetched.ending;
                result->stored = { opened.version, fetched.digest };
            } else if (!opened.data) {
                result->loaded = Loaded::NotRead;
            } else {
                result->stored = { opened.version, fetched.digest };
                if (shown && *shown == *opened.data) {
                    result->loaded = Loaded::Shown;
                    result->data = std::move(opened.data);
                } else {
                    std::unique_ptr<TextDocument> document = makeDocument();
                    if (RichText::readRtfdData(*opened.data, document.get()) == TextReadResult::Ok
                        && !load->cancelled) {
                        document->clearUndoRedoStacks();
                        document->moveToThread(home);
                        result->loaded = Loaded::Shown;
                        result->data = std::move(opened.data);
                        result->document = std::move(document);
                    } else {
                        result->loaded = Loaded::NotRichText;
                    }
                }
            }
            if (load->cancelled)
                return;
            // Read once the future is done (finishLoad), or here as the result comes in.
            load->result = result;
            // A result that finds the editor gone, or given another text, is dropped on the window's
            // thread, its document with it: the worker keeps none of it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [content, load = std::move(load), result = std::move(result)] {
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
    const bool failed = result.loaded == Loaded::NotRead || result.loaded == Loaded::NotRichText;
    if (result.loaded == Loaded::Shown) {
        if (result.document) {
            m_replacing = true;
            DocumentDisposal::dispose(m_view->replaceTextStorage(std::move(result.document)));
            m_replacing = false;
        }
        m_shownData = std::move(result.data);
    } else if (failed && !keepsText) {
        showNone();
    }
    Q_EMIT loadingChanged();
    if (ended)
        ended(result.loaded, result.problem, result.stored);
    // A text kept stays as it is, with what was typed into it meanwhile.
    m_view->releaseInput(!failed || keepsText);
}

void NoteTextContent::finishLoad()
{
    if (!m_load)
        return;
    const std::shared_ptr<Load> load = m_load;
    load->done.waitForFinished();
    // Set before the future is done: a load not cancelled always leaves its result.
    if (m_load == load && load->result)
        loadEnded(*load->result);
    // The keys released a few a turn go in now too.
    m_view->deliverReleasedInput();
}

void NoteTextContent::awaitLoad()
{
    while (m_load) {
        const std::shared_ptr<Load> load = m_load;
        turnUntilFinished(load->done, QEventLoop::ExcludeUserInputEvents);
        // Its end may have come in as the loop turned; a quit leaves it to the wait.
        if (m_load == load)
            finishLoad();
    }
}

void NoteTextContent::finishLoadIfTyped()
{
    if (isLoading() && m_view->holdsTyping())
        finishLoad();
    // The keys released a few a turn go in before the text is read.
    m_view->deliverReleasedInput();
}

bool NoteTextContent::holdsTyping() const
{
    return isLoading() && m_view->holdsTyping();
}

void NoteTextContent::showStored(const EntryReads::DetachedContentRead &read, LoadOptions options, StoredEnded ended)
{
    const Fetch fetch = [read = read.read]() -> Fetched {
        EntryReads::ContentRead opened = read();
        QByteArray digest = opened.data ? digestOf(*opened.data) : QByteArray();
        return { std::nullopt, std::move(opened), std::move(digest) };
    };
    if (read.size > longTextBytes())
        options |= LoadOption::OnWorker;
    run(fetch, options & ~LoadOptions(LoadOption::KeepText), std::move(ended));
}

void NoteTextContent::showStoredUnlessTyped(
    const EntryReads::DetachedContentRead &read, const QByteArray &knownDigest, StoredEnded ended)
{
    const Fetch fetch = [read = read.read, asStored = isAsStored(), knownDigest]() -> Fetched {
        EntryReads::ContentRead opened = read();
        if (!opened.data)
            return { std::nullopt, std::move(opened), {} };
        QByteArray digest = digestOf(*opened.data);
        const QByteArray version = opened.version;
        if (digest == knownDigest)
            return { Loaded::Unchanged, { std::nullopt, {}, version }, digest };
        if (!asStored)
            return { Loaded::Kept, { std::nullopt, {}, version }, digest };
        return { std::nullopt, std::move(opened), std::move(digest) };
    };
    LoadOptions options { LoadOption::KeepShown, LoadOption::KeepText };
    if (read.size > longTextBytes())
        options |= LoadOption::OnWorker;
    run(fetch, options, std::move(ended));
}

void NoteTextContent::run(const Fetch &fetch, LoadOptions options, LoadEnded ended)
{
    if (options.testFlag(LoadOption::OnWorker)) {
        load(fetch, options, std::move(ended));
        return;
    }
    const Fetched fetched = fetch();
    Loaded loaded = Loaded::Shown;
    StoredText stored;
    if (fetched.ending) {
        loaded = *fetched.ending;
        stored = { fetched.read.version, fetched.digest };
    } else if (!fetched.read.data) {
        loaded = Loaded::NotRead;
    } else if (!show(*fetched.read.data)) {
        // show leaves the view as it was when the data is no text.
        loaded = Loaded::NotRichText;
    } else {
        stored = { fetched.read.version, fetched.digest };
    }
    ended(loaded, fetched.read.problem, stored);
}

void NoteTextContent::readDocumentAway(
    const std::function<void(const QTextDocument &document)> &read, PreparationRunner::Input input)
{
    finishLoad();
    awaitDocumentRead();
    const QTextDocument &document = *m_view->document();
    const DocumentLoan loan(*m_view, *m_imageEncoder);
    m_documentRead = QtConcurrent::run([&read, &document] { read(document); });
    turnUntilFinished(m_documentRead,
        input == PreparationRunner::Input::HeldBack ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    awaitDocumentRead();
}

void NoteTextContent::awaitDocumentRead()
{
    if (!m_documentRead.isValid())
        return;
    m_documentRead.waitForFinished();
    m_documentRead = {};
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
