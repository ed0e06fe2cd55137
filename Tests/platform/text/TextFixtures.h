// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text/TextDocument.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFragment>
#include <QTextImageFormat>

#include <memory>

namespace TextFixtures {

// The fragment whose text is exactly text; an invalid one when there is none.
inline QTextFragment fragmentWithText(const QTextDocument &document, const QString &text)
{
    // Walks every block in document order and each fragment in it, so the first fragment whose
    // whole text matches is returned; a fragment is a run of one character format, so text that
    // spans two formats never matches.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().text() == text)
                return it.fragment();
        }
    }
    // A default-constructed QTextFragment is invalid, which callers can check with isValid().
    return {};
}

// The document's images in text order, one entry per image character.
inline QList<QTextImageFormat> images(const QTextDocument &document)
{
    QList<QTextImageFormat> found;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat()) {
                // One fragment can hold several image characters of the same format, so a fragment
                // of length n adds n equal entries.
                for (qsizetype i = 0; i < it.fragment().length(); ++i)
                    found.append(it.fragment().charFormat().toImageFormat());
            }
        }
    }
    return found;
}

inline QByteArray imageData(const QTextDocument &document, const QString &name)
{
    // Empty when nothing is registered under name or the resource is not held as bytes.
    return document.resource(QTextDocument::ImageResource, QUrl(name)).toByteArray();
}

inline QByteArray imageBytes(const char *format, QColor color, QSize size = QSize(8, 6))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // The left half is painted white over the fill, so the picture is not a single colour: at the
    // default 8x6 size, columns 0 to 3 are white.
    QPainter(&image).fillRect(0, 0, size.width() / 2, size.height(), Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // If the format cannot be encoded, nothing is written and an empty array is returned.
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray png()
{
    return imageBytes("PNG", Qt::red);
}
inline QByteArray jpeg()
{
    return imageBytes("JPEG", Qt::blue, QSize(16, 12));
}

// A document with every attribute the text system stores and two images, one of them used twice.
inline std::unique_ptr<TextDocument> richDocument()
{
    auto document = std::make_unique<TextDocument>();
    // Both resource names contain spaces and the second is a file URL; the image formats below use
    // the exact same strings, which is how they find these resources.
    document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("photo one.png")), png());
    document->addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///tmp/Some Picture.jpeg")), jpeg());
    QTextCursor cursor(document.get());

    // Builds a fresh format for each run, so a run carries only the attributes its own lambda
    // sets.
    auto format = [](auto change) {
        QTextCharFormat f;
        change(f);
        return f;
    };
    cursor.insertText(QStringLiteral("Plain "));
    cursor.insertText(QStringLiteral("bold "), format([](QTextCharFormat &f) { f.setFontWeight(QFont::Bold); }));
    cursor.insertText(QStringLiteral("italic "), format([](QTextCharFormat &f) { f.setFontItalic(true); }));
    cursor.insertText(QStringLiteral("underline "), format([](QTextCharFormat &f) { f.setFontUnderline(true); }));
    cursor.insertText(QStringLiteral("strike "), format([](QTextCharFormat &f) { f.setFontStrikeOut(true); }));
    // "super" has no trailing space, so the superscript and subscript runs touch each other.
    cursor.insertText(QStringLiteral("super"),
        format([](QTextCharFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignSuperScript); }));
    cursor.insertText(QStringLiteral("sub "),
        format([](QTextCharFormat &f) { f.setVerticalAlignment(QTextCharFormat::AlignSubScript); }));
    cursor.insertText(QStringLiteral("red on yellow "), format([](QTextCharFormat &f) {
        f.setForeground(QColor(200, 10, 20));
        f.setBackground(QColor(255, 240, 0));
    }));
    cursor.insertText(QStringLiteral("serif 17.5 "), format([](QTextCharFormat &f) {
        f.setFontFamilies({ QStringLiteral("DejaVu Serif") });
        f.setFontPointSize(17.5);
    }));
    cursor.insertText(QStringLiteral("a link"), format([](QTextCharFormat &f) {
        f.setAnchor(true);
        // The href holds a space, quotes, an ampersand and a backslash.
        f.setAnchorHref(QStringLiteral("https://example.org/a b?q=\"x\"&y=\\"));
        f.setFontUnderline(true);
        f.setForeground(Qt::blue);
    }));
    cursor.insertText(QStringLiteral(" and bold italic"), format([](QTextCharFormat &f) {
        f.setFontWeight(QFont::Bold);
        f.setFontItalic(true);
    }));

    QTextBlockFormat indented;
    indented.setAlignment(Qt::AlignHCenter);
    indented.setLeftMargin(36);
    indented.setRightMargin(18);
    // A negative indent makes the first line start 12 points left of the 36-point margin.
    indented.setTextIndent(-12);
    indented.setTopMargin(6);
    indented.setBottomMargin(12);
    indented.setLineHeight(150, QTextBlockFormat::ProportionalHeight);
    // One tab of each kind; the delimiter tab at 288 aligns on '.', which the "d 1.5" below
    // supplies.
    indented.setTabPositions({ QTextOption::Tab(72, QTextOption::LeftTab), QTextOption::Tab(144, QTextOption::RightTab),
        QTextOption::Tab(216, QTextOption::CenterTab), QTextOption::Tab(288, QTextOption::DelimiterTab, u'.') });
    // The empty character format keeps the previous run's bold italic from carrying into this
    // paragraph.
    cursor.insertBlock(indented, QTextCharFormat());
    cursor.insertText(QStringLiteral("a\tb\tc\td 1.5"));

    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    right.setLineHeight(20, QTextBlockFormat::FixedHeight);
    cursor.insertBlock(right);
    // U+2028 breaks the line without starting a new block, and U+00A0 is a no-break space.
    cursor.insertText(QStringLiteral("café 日本語 😀 Ελληνικά {braces} back\\slash") + QChar(0x2028)
        + QStringLiteral("next line") + QChar(0x00a0) + QStringLiteral("nbsp"));

    QTextBlockFormat justified;
    justified.setAlignment(Qt::AlignJustify);
    justified.setLineHeight(14, QTextBlockFormat::MinimumHeight);
    cursor.insertBlock(justified);
    QTextImageFormat first;
    first.setName(QStringLiteral("photo one.png"));
    first.setWidth(40);
    first.setHeight(30);
    // The first image has an explicit 40x30 size; the second sets none.
    cursor.insertImage(first);
    cursor.insertText(QStringLiteral(" between "));
    QTextImageFormat second;
    second.setName(QStringLiteral("file:///tmp/Some Picture.jpeg"));
    cursor.insertImage(second);
    // The first image is used twice, so images() reports three entries for this paragraph while
    // only two resources exist.
    cursor.insertImage(first);

    QTextCharFormat large;
    large.setFontPointSize(30);
    cursor.insertBlock(QTextBlockFormat(), large); // an empty paragraph keeps its font

    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    // A copy of the second image's format, so it names the same resource and adds only the link.
    QTextImageFormat linked = second;
    linked.setAnchor(true);
    linked.setAnchorHref(QStringLiteral("https://example.org/image"));
    cursor.insertImage(linked);
    cursor.insertText(QStringLiteral(" last"));
    return document;
}

}
