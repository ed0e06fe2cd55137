// SPDX-License-Identifier: MIT
#include "shared/widgets/ContentTextView.h"

#include "platform/LocalizedStrings.h"
#include "platform/text/LongText.h"
#include "platform/text/LongTextLayout.h"
#include "platform/text/RichText.h"
#include "platform/text/RtfFormat.h"
#include "platform/text/TextDocument.h"
#include "platform/text/TextLimits.h"
#include "shared/StandardColors.h"
#include "shared/widgets/TextFormatActions.h"
#include "shared/widgets/TextLayoutSteps.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUuid>

namespace {

// Space between the text area's edge and the first character, as the text system's line padding.
constexpr qreal linePadding = 5.0;
// How long a turn of the event loop gives the view events released.
constexpr qint64 releaseStepNs = 8'000'000;
// Besides the presses, their releases and the moves of a drag.
constexpr size_t heldEventLimit = 4 * ContentTextView::heldInputLimit;

}

const ContentTextView::Layout &ContentTextView::editorLayout()
{
    static const Layout layout { 35.0, 0.0, QPointF(40.5, 0.0), QStringLiteral("Viewer") };
    return layout;
}

ContentTextView::ContentTextView(QWidget *parent)
    : ContentTextView(editorLayout(), parent)
{ }

ContentTextView::ContentTextView(const Layout &layout, QWidget *parent)
    : QTextEdit(parent)
    , m_layout(layout)
    , m_document(new TextDocument(this))
    , m_layoutSteps(new TextLayoutSteps(this))
{
    m_document->setDocumentMargin(linePadding);
    setDocument(m_document);
    setFrameShape(QFrame::NoFrame);
    // The inset belongs to the text area: it shows the text's background, not the window's.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    setViewportMargins(
        qRound(layout.horizontalInset), qRound(layout.verticalOffset), qRound(layout.horizontalInset), 0);
    // Comment: "The placeholder text that appears in an empty journal entry."
    m_placeholder = localizedString(layout.placeholderTable, placeholderKey, placeholderDefaultText);
    m_placeholderColor = StandardColors::systemGray();
    connect(m_document, &QTextDocument::contentsChanged, this, &ContentTextView::contentsChanged);
}

ContentTextView::~ContentTextView() = default;

bool ContentTextView::isShowingPlaceholder() const
{
    return m_document->isEmpty() && !m_placeholder.isEmpty();
}

std::unique_ptr<TextDocument> ContentTextView::replaceTextStorage(std::unique_ptr<TextDocument> document)
{
    // Events released for the text replaced go with it.
    if (!m_holdsInput)
        m_heldInput.clear();
    m_releaseTimer.stop();
    chooseLayout(document.get(), false);
    std::unique_ptr<TextDocument> replaced(m_document);
    disconnect(m_document, nullptr, this, nullptr);
    disconnect(m_document->documentLayout(), nullptr, this, nullptr);
    // QTextEdit deletes a document it replaces while the document is its child.
    replaced->setParent(nullptr);
    m_document = document.release();
    m_document->setParent(this);
    connect(m_document, &QTextDocument::contentsChanged, this, &ContentTextView::contentsChanged);
    setDocument(m_document);
    watchLayout();
    m_layoutSteps->documentReplaced();
    contentsChanged();
    Q_EMIT textStorageReplaced();
    return replaced;
}

std::function<std::unique_ptr<TextDocument>()> ContentTextView::textStorageMaker() const
{
    return [font = m_document->defaultFont(), margin = m_document->documentMargin(),
               option = m_document->defaultTextOption()] {
        auto document = std::make_unique<TextDocument>();
        document->setDefaultFont(font);
        document->setDocumentMargin(margin);
        document->setDefaultTextOption(option);
        return document;
    };
}

bool ContentTextView::isLayingOutInSteps() const
{
    if (const auto *layout = qobject_cast<const LongTextLayout *>(m_document->documentLayout()))
        return layout->isLayingOut();
    return m_layoutSteps->isRunning();
}

void ContentTextView::chooseLayout(QTextDocument *document, bool shown, qsizetype coming)
{
    // A document made elsewhere may have no layout yet: Qt's is made when it is first asked for.
    auto *current = document->findChild<QAbstractTextDocumentLayout *>(QString(), Qt::FindDirectChildrenOnly);
    const bool isLong = qobject_cast<LongTextLayout *>(current) != nullptr;
    // Once long, a text stays so while it shrinks: a layout replaced is laid out again whole.
    const bool long_ = LongTextLayout::canLayOut(*document)
        && (isLong || document->characterCount() + coming > LongText::documentCharacters);
    if (long_ == isLong)
        return;
    const QVariant cursorWidth = current ? current->property("cursorWidth") : QVariant(1);
    {
        // Nothing of the text changes: its watchers hear nothing but of the layout.
        const QSignalBlocker quiet(document);
        // Qt's layout is made again when there is none.
        document->setDocumentLayout(long_ ? new LongTextLayout(document) : nullptr);
        document->documentLayout()->setProperty("cursorWidth", cursorWidth);
    }
    if (!shown)
        return;
    watchLayout();
    Q_EMIT document->documentLayoutChanged();
    m_layoutSteps->documentReplaced();
}

void ContentTextView::chooseLayoutLater()
{
    if (m_layoutChoiceDue)
        return;
    m_layoutChoiceDue = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_layoutChoiceDue = false;
            chooseLayout(m_document, true);
        },
        Qt::QueuedConnection);
}

void ContentTextView::watchLayout()
{
    auto *layout = qobject_cast<LongTextLayout *>(m_document->documentLayout());
    if (!layout)
        return;
    connect(layout, &LongTextLayout::frameAdded, this, &ContentTextView::chooseLayoutLater, Qt::UniqueConnection);
    connect(layout, &LongTextLayout::moved, this, &ContentTextView::keepInPlace, Qt::UniqueConnection);
}

void ContentTextView::keepInPlace(qreal y, qreal dy)
{
    // What is shown stays in place while paragraphs above it are laid out again.
    QScrollBar *bar = verticalScrollBar();
    if (bar->value() >= y)
        bar->setValue(bar->value() + qRound(dy));
}

void ContentTextView::holdLayout(bool held)
{
    m_layoutSteps->setHeld(held);
}

void ContentTextView::holdInput(const QString &notice)
{
    // Events released for the text shown until now go with it.
    m_heldInput.clear();
    m_heldPresses = 0;
    m_releaseTimer.stop();
    if (!m_holdsInput)
        m_nameBeforeHold = accessibleName();
    m_holdsInput = true;
    m_heldNotice = notice;
    // Read where it is seen: in place of a text, not over one kept while another loads.
    if (!notice.isEmpty() && m_document->isEmpty())
        setAccessibleName(notice);
    viewport()->update();
}

void ContentTextView::releaseInput(bool deliverHeld)
{
    if (m_holdsInput && accessibleName() != m_nameBeforeHold)
        setAccessibleName(m_nameBeforeHold);
    m_holdsInput = false;
    m_holdsTyping = false;
    m_heldPresses = 0;
    m_heldNotice.clear();
    viewport()->update();
    if (!deliverHeld)
        m_heldInput.clear();
    deliverHeldInput(false);
}

void ContentTextView::deliverReleasedInput()
{
    if (!m_holdsInput)
        deliverHeldInput(true);
}

void ContentTextView::deliverHeldInput(bool all)
{
    m_releaseTimer.stop();
    const QPointer<ContentTextView> view(this);
    QElapsedTimer clock;
    clock.start();
    while (!m_heldInput.empty() && (all || clock.nsecsElapsed() < releaseStepNs)) {
        HeldEvent held = std::move(m_heldInput.front());
        m_heldInput.pop_front();
        m_deliveringHeld = true;
        QCoreApplication::sendEvent(held.toViewport ? static_cast<QObject *>(viewport()) : this, held.event.get());
        if (!view)
            return;
        m_deliveringHeld = false;
        if (m_holdsInput)
            return;
    }
    if (!m_heldInput.empty())
        m_releaseTimer.start(0, this);
}

void ContentTextView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_releaseTimer.timerId())
        deliverHeldInput(false);
    else
        QTextEdit::timerEvent(event);
}

bool ContentTextView::keepEvent(QEvent *event, bool toViewport)
{
    if (m_deliveringHeld || (!m_holdsInput && m_heldInput.empty()))
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        break;
    case QEvent::MouseMove:
        // A drag that selects, not the pointer passing by.
        if (static_cast<QMouseEvent *>(event)->buttons() == Qt::NoButton)
            return false;
        break;
    case QEvent::ShortcutOverride:
    case QEvent::DragEnter:
    case QEvent::ContextMenu:
        // What acts on the text waits for what was typed before it.
        if (!m_holdsInput)
            deliverHeldInput(true);
        return false;
    default:
        return false;
    }
    const bool typing = event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod;
    if (m_holdsInput) {
        if (m_heldPresses >= heldInputLimit || m_heldInput.size() >= heldEventLimit) {
            // Told, not lost without a word.
            if (event->type() == QEvent::KeyPress)
                QApplication::beep();
            event->accept();
            return true;
        }
        m_holdsTyping = m_holdsTyping || typing;
        if (typing || event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            ++m_heldPresses;
    } else if (m_heldInput.size() >= heldEventLimit) {
        // What comes while released events wait goes after them; the queue stays bounded.
        deliverHeldInput(true);
        return false;
    }
    m_heldInput.push_back({ std::unique_ptr<QEvent>(event->clone()), toViewport });
    event->accept();
    return true;
}

bool ContentTextView::event(QEvent *event)
{
    if (keepEvent(event, false))
        return true;
    return QTextEdit::event(event);
}

bool ContentTextView::viewportEvent(QEvent *event)
{
    if (keepEvent(event, true))
        return true;
    if (m_holdsInput) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::ContextMenu:
            event->ignore();
            return true;
        default:
            break;
        }
    }
    return QTextEdit::viewportEvent(event);
}

void ContentTextView::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    const QString &placeholder = m_holdsInput ? m_heldNotice : m_placeholder;
    if (!m_document->isEmpty() || placeholder.isEmpty())
        return;
    QPainter painter(viewport());
    painter.setPen(m_placeholderColor);
    painter.setFont(m_document->defaultFont());
    // The point is given in the view's coordinates; the viewport starts at the text area's inset.
    const QPointF origin = m_layout.placeholderPoint - QPointF(m_layout.horizontalInset, m_layout.verticalOffset);
    const QRectF area(origin, QSizeF(viewport()->width() - origin.x(), viewport()->height() - origin.y()));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, placeholder);
}

void ContentTextView::contentsChanged()
{
    if (m_document->characterCount() > LongText::documentCharacters
        && !qobject_cast<LongTextLayout *>(m_document->documentLayout()))
        chooseLayoutLater();
    const bool empty = m_document->isEmpty();
    if (empty != m_wasEmpty)
        viewport()->update();
    m_wasEmpty = empty;
}

ContentTextView::Pictures ContentTextView::picturesFromMimeData(const QMimeData *source)
{
    Pictures pictures;
    if (!source)
        return pictures;
    // A picture the text could not store is refused now rather than at every save.
    const auto take = [&pictures](const QByteArray &data) {
        if (data.isEmpty() || data.size() > TextLimits::maxImageBytes || RtfFormat::imageType(data).isEmpty()
            || QImage::fromData(data).isNull())
            return false;
        pictures.data.append(data);
        return true;
    };
    if (source->hasUrls()) {
        pictures.kind = Pictures::Kind::Refused;
        for (const QUrl &url : source->urls()) {
            const QFileInfo info(url.isLocalFile() ? url.toLocalFile() : QString());
            QFile file(info.filePath());
            if (!info.isFile() || info.size() > TextLimits::maxImageBytes || !file.open(QIODevice::ReadOnly)
                || !take(file.read(TextLimits::maxImageBytes + 1))) {
                pictures.data.clear();
                return pictures;
            }
        }
        pictures.kind = Pictures::Kind::Pictures;
        return pictures;
    }
    if (source->hasImage()) {
        const QImage image = qvariant_cast<QImage>(source->imageData());
        pictures.kind
            = !image.isNull() && take(RichText::pngData(image)) ? Pictures::Kind::Pictures : Pictures::Kind::Refused;
    }
    return pictures;
}

bool ContentTextView::canInsertFromMimeData(const QMimeData *source) const
{
    if (!m_acceptsPictures)
        return QTextEdit::canInsertFromMimeData(source);
    if (source->hasUrls() || source->hasImage())
        return picturesFromMimeData(source).kind == Pictures::Kind::Pictures;
    return QTextEdit::canInsertFromMimeData(source);
}

void ContentTextView::insertFromMimeData(const QMimeData *source)
{
    const Pictures pictures = m_acceptsPictures ? picturesFromMimeData(source) : Pictures {};
    if (pictures.kind == Pictures::Kind::None) {
        // A paste that makes the text long is laid out as a long text's edit, not whole at once.
        if (source->hasText())
            chooseLayout(m_document, true, source->text().size());
        QTextEdit::insertFromMimeData(source);
        return;
    }
    if (pictures.kind != Pictures::Kind::Pictures) {
        QApplication::beep();
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    for (const QByteArray &data : pictures.data) {
        // Kept as the bytes themselves: the text stores them as they are.
        const QString name = QStringLiteral("picture-%1.%2")
                                 .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), RtfFormat::imageType(data));
        document()->addResource(QTextDocument::ImageResource, QUrl(name), data);
        QTextImageFormat format;
        format.setName(name);
        // Each picture starts a line of its own. After text on its line, a picture that does not fit
        // beside it moves to the next line, and the text layout then makes the text's line as tall
        // as the picture: single lines would show a gap the picture's height.
        if (!cursor.atBlockStart())
            cursor.insertBlock();
        cursor.insertImage(format);
    }
    cursor.endEditBlock();
    setTextCursor(cursor);
}

QMenu *ContentTextView::makeContextMenu(const QPoint &position)
{
    QMenu *menu = createStandardContextMenu(position);
    if (!m_allowsFormatting)
        return menu;
    menu->addSeparator();
    QMenu *format = menu->addMenu(localizedString(
        QStringLiteral("Viewer"), QStringLiteral("menu-bar.format-menu.title"), QStringLiteral("F&ormat")));
    format->setObjectName(QStringLiteral("formatMenu"));
    auto *actions = new TextFormatActions([this] { return this; }, menu);
    actions->addToMenu(format);
    actions->update();
    return menu;
}

std::optional<bool> ContentTextView::controlTabMovesForward(const QKeyEvent *event)
{
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (!tab || !event->modifiers().testFlag(Qt::ControlModifier))
        return std::nullopt;
    return event->key() == Qt::Key_Tab && !event->modifiers().testFlag(Qt::ShiftModifier);
}

void ContentTextView::keyPressEvent(QKeyEvent *event)
{
    if (const std::optional<bool> forward = controlTabMovesForward(event)) {
        // QTextEdit keeps the focus while Tab writes tabs: the move is the plain widget's.
        QWidget::focusNextPrevChild(*forward);
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void ContentTextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = makeContextMenu(event->pos());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
