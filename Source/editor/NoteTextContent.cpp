// SPDX-License-Identifier: MIT
#include "editor/NoteTextContent.h"

#include "editor/InsertedImageEncoder.h"
#include "platform/text/DocumentDisposal.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "shared/widgets/ContentTextView.h"
#include "shared/widgets/TextLayoutSteps.h"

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
    static qint64 value = 256 * 1024;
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
    // The same bytes mean the same text.
    if (m_shownData ? *m_shownData == rtfdData : RichText::rtfdData(current) == rtfdData) {
        m_shownData = rtfdData;
        return true;
    }
    m_replacing = true;
    if (current.characterCount() > TextLayoutSteps::longDocumentCharacters)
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
    if (m_view->document()->characterCount() > TextLayoutSteps::longDocumentCharacters) {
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

void NoteTextContent::load(const std::function<NoteManager::ContentRead()> &read, const QString &notice,
    bool keepShown, LoadEnded ended)
{
    cancelLoad();
    const std::optional<QByteArray> shown = keepShown ? m_shownData : std::nullopt;
    if (!shown)
        showNone();
    m_view->holdInput(notice);
    auto load = std::make_shared<Load>();
    m_load = load;
    m_loadEnded = std::move(ended);
    Q_EMIT loadingChanged();
    textLoads().start([content = QPointer(this), load, read, shown, makeDocument = m_view->textStorageMaker(),
                          home = thread()] {
        auto result = std::make_shared<Result>();
        NoteManager::ContentRead opened = read();
        if (load->cancelled)
            return;
        if (!opened.data) {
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
    m_load.reset();
    const LoadEnded ended = std::exchange(m_loadEnded, {});
    const bool shown = result.loaded == Loaded::Shown;
    if (shown) {
        if (result.document) {
            m_replacing = true;
            DocumentDisposal::dispose(m_view->replaceTextStorage(std::move(result.document)));
            m_replacing = false;
        }
        m_shownData = std::move(result.data);
    } else {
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
}

size_t NoteTextContent::storedTextHash(const QString &searchable)
{
    return qHash(searchable, 0);
}

void NoteTextContent::showStored(NoteManager &store, const QString &noteIdentifier, const QString &notice,
    bool keepShown, bool withTextHash, StoredEnded ended)
{
    NoteManager::DetachedContentRead content = store.detachedContentRead(noteIdentifier);
    auto hash = std::make_shared<std::optional<size_t>>();
    if (withTextHash) {
        content.read = [read = content.read, whole = store.detachedNotesWithIdentifiers({ noteIdentifier }), hash] {
            const std::optional<QList<Note>> notes = whole ? whole() : std::nullopt;
            if (notes && notes->size() == 1)
                *hash = storedTextHash(notes->first().searchable);
            return read();
        };
    }
    const auto end = [withTextHash, hash, ended = std::move(ended)](Loaded loaded, const QString &problem) {
        // A text whose entry could not be read whole would pass for it.
        if (withTextHash && !*hash && loaded == Loaded::Shown)
            return ended(Loaded::NotRead, QStringLiteral("The library could not be read."), std::nullopt);
        ended(loaded, problem, *hash);
    };
    if (content.size > longTextBytes()) {
        load(content.read, notice, keepShown, end);
        return;
    }
    const NoteManager::ContentRead read = content.read();
    if (!read.data)
        end(Loaded::NotRead, read.problem);
    else if (!show(*read.data))
        end(Loaded::NotRichText, QString());
    else
        end(Loaded::Shown, QString());
}

void NoteTextContent::takeTypingHeld()
{
    if (isLoading() && m_view->holdsTyping())
        finishLoad();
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
