// SPDX-License-Identifier: MIT
#include "shared/widgets/ContentTextView.h"

#include "platform/LocalizedStrings.h"
#include "platform/text/RichText.h"
#include "platform/text/RtfFormat.h"
#include "platform/text/TextDocument.h"
#include "platform/text/TextLimits.h"
#include "shared/StandardColors.h"
#include "shared/widgets/TextFormatActions.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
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

void ContentTextView::paintEvent(QPaintEvent *event)
{
    QTextEdit::paintEvent(event);
    if (!isShowingPlaceholder())
        return;
    QPainter painter(viewport());
    painter.setPen(m_placeholderColor);
    painter.setFont(m_document->defaultFont());
    // The point is given in the view's coordinates; the viewport starts at the text area's inset.
    const QPointF origin = m_layout.placeholderPoint - QPointF(m_layout.horizontalInset, m_layout.verticalOffset);
    const QRectF area(origin, QSizeF(viewport()->width() - origin.x(), viewport()->height() - origin.y()));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_placeholder);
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
