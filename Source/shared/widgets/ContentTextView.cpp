// SPDX-License-Identifier: MIT
#include "shared/widgets/ContentTextView.h"

#include "platform/LocalizedStrings.h"
#include "platform/text/RichText.h"
#include "platform/text/RtfFormat.h"
#include "platform/text/TextDocument.h"
#include "platform/text/TextLimits.h"
#include "shared/StandardColors.h"
#include "shared/widgets/TextFormatActions.h"
#include "shared/widgets/TextLayoutSteps.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTextCursor>
#include <QTextImageFormat>
#include <QUuid>

namespace {

// Space between the text area's edge and the first character, as the text system's line padding.
constexpr qreal linePadding = 5.0;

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
    std::unique_ptr<TextDocument> replaced(m_document);
    disconnect(m_document, nullptr, this, nullptr);
    // QTextEdit deletes a document it replaces while the document is its child.
    replaced->setParent(nullptr);
    m_document = document.release();
    m_document->setParent(this);
    connect(m_document, &QTextDocument::contentsChanged, this, &ContentTextView::contentsChanged);
    setDocument(m_document);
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
    return m_layoutSteps->isRunning();
}

void ContentTextView::holdLayout(bool held)
{
    m_layoutSteps->setHeld(held);
}

void ContentTextView::holdInput(const QString &notice)
{
    m_holdsInput = true;
    m_heldNotice = notice;
    viewport()->update();
}

void ContentTextView::releaseInput(bool deliverHeld)
{
    m_holdsInput = false;
    m_holdsTyping = false;
    m_heldNotice.clear();
    std::vector<std::unique_ptr<QEvent>> held;
    held.swap(m_heldInput);
    viewport()->update();
    if (!deliverHeld)
        return;
    const QPointer<ContentTextView> view(this);
    for (const std::unique_ptr<QEvent> &event : held) {
        if (!view || m_holdsInput)
            return;
        QCoreApplication::sendEvent(this, event.get());
    }
}

bool ContentTextView::event(QEvent *event)
{
    if (!m_holdsInput)
        return QTextEdit::event(event);
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::InputMethod:
        if (m_heldInput.size() < size_t(heldInputLimit))
            m_heldInput.emplace_back(event->clone());
        m_holdsTyping = m_holdsTyping || event->type() != QEvent::KeyRelease;
        event->accept();
        return true;
    default:
        return QTextEdit::event(event);
    }
}

bool ContentTextView::viewportEvent(QEvent *event)
{
    if (m_holdsInput) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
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
