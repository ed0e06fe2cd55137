// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text/RtfFormat.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QTextBlockFormat>
#include <QTextCharFormat>

class QTextDocument;

// What the RTF reader has read, kept until the whole file is read: paragraphs of text runs and
// images, each format once, and the image files. Counts and sizes are held to TextLimits: an append
// that would pass them returns false.
class RtfDocumentBuilder
{
public:
    struct Image
    {
        QString name;
        int width = 0; // twips, 0 when unknown
        int height = 0;
        QString link;
    };

    // A new character format; returns its index for the text that takes it.
    int addCharFormat(const QTextCharFormat &format);

    bool appendText(int charFormat, QStringView text);
    bool appendText(int charFormat, QLatin1StringView text);
    // Ends the paragraph being read; charFormat is the format at its end.
    bool endParagraph(const RtfFormat::ParagraphStyle &style, int charFormat);
    bool appendImage(const Image &image);

    // The image file of that name; none when there is none.
    const QByteArray *imageFile(const QString &name) const;
    // Whether one more image file of that size stays within the limits.
    bool hasRoomForImage(qsizetype bytes) const;
    // Keeps an image file under the preferred name when it is free or holds the same bytes, else
    // under a new name "image-N.type"; returns the name kept.
    QString addImageFile(const QString &preferred, const QByteArray &bytes, const QString &type);

    // Replaces the document's content and image resources; leaves it with no undo history.
    void apply(QTextDocument *document) const;

private:
    struct Span
    {
        int style = -1;
        QString text;
        int image = -1;
    };
    struct Paragraph
    {
        int style = 0;
        int endStyle = 0;
        QList<Span> spans;
    };

    template <typename Text> bool append(int charFormat, Text text);
    int blockFormatIndex(const RtfFormat::ParagraphStyle &style);

    QList<Paragraph> m_paragraphs;
    Paragraph m_paragraph;
    qsizetype m_units = 0;
    QList<QTextCharFormat> m_charFormats;
    QList<QTextBlockFormat> m_blockFormats;
    QHash<RtfFormat::ParagraphStyle, int> m_blockFormatIndex;
    QList<Image> m_images;
    QMap<QString, QByteArray> m_imageFiles;
    qsizetype m_imageBytes = 0;
    int m_generatedImages = 0;
};
