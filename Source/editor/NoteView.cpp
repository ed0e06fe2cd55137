// SPDX-License-Identifier: MIT
#include "editor/NoteView.h"

#include "editor/EntryNotice.h"
#include "editor/NoteAttachmentStrip.h"
#include "editor/SlideCollectionView.h"
#include "platform/LocalizedStrings.h"
#include "shared/widgets/ClickableTextField.h"
#include "shared/widgets/ContentTextView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString ViewTable = QStringLiteral("NoteView");

// A line opens its popover when clicked; a wider text than the pane ends with "…" rather than widening it.
ClickableTextField *makeLine(QWidget *parent, const char *name, const QString &accessibleName, const QString &placeholder)
{
    auto *line = new ClickableTextField(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->setFocusPolicy(Qt::TabFocus);
    line->setAccessibleName(accessibleName);
    line->setPlaceholderText(placeholder);
    return line;
}

}

NoteView::NoteView(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("NoteView"));
}

void NoteView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void NoteView::setHeaderColor(const QColor &color)
{
    m_headerColor = color;
    update();
}

NoteView::Controls NoteView::makeControls(NoteAttachmentStrip &attachments)
{
    Controls controls;
    controls.dateLine = makeLine(this, "dateAssignedTextField",
        localizedString(ViewTable, QStringLiteral("date-line.accessible-name"), QStringLiteral("Date")), QString());
    controls.dateLine->setElidesText(true);
    QFont dateFont = controls.dateLine->font();
    dateFont.setBold(true);
    dateFont.setStretch(QFont::Condensed);
    dateFont.setPointSizeF(21);
    controls.dateLine->setFont(dateFont);

    auto *favorite = new QToolButton(this);
    controls.favoriteButton = favorite;
    favorite->setObjectName(QStringLiteral("favoriteButton"));
    favorite->setCheckable(true);
    favorite->setAutoRaise(true);
    // The list's heart: grey, blue when on.
    QIcon heart(QStringLiteral(":/images/HeartGray.svg"));
    heart.addFile(QStringLiteral(":/images/HeartBlue.svg"), QSize(), QIcon::Normal, QIcon::On);
    favorite->setIcon(heart);
    favorite->setToolTip(localizedString(ViewTable, QStringLiteral("favorite-button.tooltip"), QStringLiteral("Favorite")));
    favorite->setAccessibleName(favorite->toolTip());
    QToolButton *addAttachmentsButton = attachments.makeAddAttachmentsButton(this);

    // An entry without tags or a place shows where to add them.
    controls.tagsLine = makeLine(this, "assignedTagsTextField",
        localizedString(ViewTable, QStringLiteral("tags-line.accessible-name"), QStringLiteral("Tags")),
        localizedString(ViewTable, QStringLiteral("tags-line.placeholder"), QStringLiteral("Add Tags\u2026")));
    // Tag names are shown as typed, never as markup.
    controls.tagsLine->setTextFormat(Qt::PlainText);
    controls.infoLine = makeLine(this, "infoTextField",
        localizedString(ViewTable, QStringLiteral("info-line.accessible-name"), QStringLiteral("Weather and Location")),
        localizedString(ViewTable, QStringLiteral("info-line.placeholder"), QStringLiteral("Add Location\u2026")));

    controls.text = new ContentTextView(this);
    controls.text->setObjectName(QStringLiteral("contentTextView"));
    controls.text->setAccessibleName(
        localizedString(ViewTable, QStringLiteral("content-text-view.accessible-name"), QStringLiteral("Entry Text")));
    // Made in the order Tab is to follow: a control that takes no focus yet (the strip while it is
    // closed) keeps the place it was made in.
    QWidget *strip = attachments.makeCollectionView(this);
    controls.textNotice = new EntryNotice(EntryNotice::Place::InPlaceOfText, this);
    controls.textNotice->setObjectName(QStringLiteral("unreadableNotice"));
    QLabel *attachmentNotice = attachments.makeAttachmentNotice(this);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(40, 12, 12, 0);
    header->addWidget(controls.dateLine, 1);
    header->addWidget(addAttachmentsButton);
    header->addWidget(favorite);
    auto *lines = new QVBoxLayout;
    lines->setContentsMargins(40, 0, 40, 6);
    lines->setSpacing(2);
    lines->addWidget(controls.tagsLine);
    lines->addWidget(controls.infoLine);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addLayout(lines);
    layout->addWidget(strip);
    layout->addWidget(attachmentNotice);
    layout->addWidget(controls.text, 1);
    layout->addWidget(controls.textNotice, 1);

    // Tab goes through the editor as it is drawn: the header's line and buttons from the left, the
    // tags and place lines, the pictures, then the text (or the notice in its place). The editor
    // itself takes no focus: a focus proxy on it would let Tab jump from the list straight into the
    // text, past the lines.
    const QList<QWidget *> order { controls.dateLine, addAttachmentsButton, favorite, controls.tagsLine,
        controls.infoLine, strip, attachmentNotice, controls.text, controls.textNotice };
    for (qsizetype index = 1; index < order.size(); ++index)
        setTabOrder(order.at(index - 1), order.at(index));
    return controls;
}

void NoteView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    // The band lies along the view's own top, wherever the view sits in its parent.
    painter.fillRect(QRect(0, 0, width(), headerHeight), m_headerColor);
}
