// SPDX-License-Identifier: MIT
#include "platform/text/RichText.h"

#include "platform/PrivateFiles.h"
#include "platform/text/HtmlPreparation.h"
#include "platform/text/RtfFormat.h"
#include "platform/text/RtfReader.h"
#include "platform/text/RtfWriter.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextCodec.h"
#include "platform/text/TextDocument.h"
#include "platform/text/TextLimits.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cstring>

namespace RichText {

namespace {

// Builds one name-to-bytes table for all the package's images and shares it through a shared_ptr,
// so copying the returned lookup doesn't copy the table. Because QHash::insert replaces, a later
// file with the same name wins over an earlier one. A name not in the table gives none.
RtfReader::ImageSource sourceFor(const QList<RtfdPackage::File> &files)
{
    auto byName = std::make_shared<QHash<QString, QByteArray>>();
    for (const RtfdPackage::File &file : files)
        byName->insert(file.name, file.data);
    return [byName](const QString &name) -> std::optional<QByteArray> {
        const auto it = byName->constFind(name);
        if (it == byName->cend())
            return std::nullopt;
        return QByteArray(it->constData(), it->size()); // a copy: the file may refer to unpacked bytes
    };
}

// Reads a regular file (never a link, device or pipe) of at most maxBytes.
TextReadResult readRegularFile(const QString &path, qsizetype maxBytes, QByteArray *out)
{
    const QFileInfo info(path);
    // An existing path that is a link, directory or device is Unsupported. A missing path,
    // including a link whose target is gone, is Unreadable.
    if (info.isSymLink() || !info.isFile())
        return info.exists() ? TextReadResult::Unsupported : TextReadResult::Unreadable;
    // The size is checked before the file is opened, so an oversized file is refused without
    // reading any of it; with maxBytes 100, a file of 101 bytes stops here.
    if (info.size() > maxBytes)
        return TextReadResult::TooLarge;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return TextReadResult::Unreadable;
    // What the file holds (read() makes room for all it is asked for), and a byte more, which tells
    // a file grown past the bound.
    QByteArray bytes = file.read(std::min<qint64>(file.size(), maxBytes) + 1);
    // A read error counts as Unreadable even when some bytes came back.
    if (file.error() != QFileDevice::NoError)
        return TextReadResult::Unreadable;
    // This catches a file that grew between the size check and the read; a file that shrank simply
    // gives fewer bytes.
    if (bytes.size() > maxBytes)
        return TextReadResult::TooLarge;
    *out = std::move(bytes);
    return TextReadResult::Ok;
}

// A single NUL marks the text as binary at once. Otherwise the text counts as binary when controls
// make up more than 1% of its units. For example, 1000 units with 10 controls passes (1000 > 1000
// is false) and 11 fails. An empty text is never binary.
bool looksBinary(QStringView text)
{
    qsizetype controls = 0;
    for (QChar c : text) {
        const ushort u = c.unicode();
        if (u == 0)
            return true;
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f' && u != '\v' && u != 0x1b)
            || (u >= 0x7f && u < 0xa0))
            ++controls;
    }
    return controls * 100 > text.size();
}

bool hasBinarySignature(const QByteArray &bytes)
{
    // The ELF literal is split in two so the letter after the hex escape isn't read as another hex
    // digit. Each signature is matched only at the very start of the bytes.
    static const QByteArrayView signatures[] = { "%PDF-", "PK\x03\x04", "\x89PNG", "\xff\xd8\xff", "GIF87a", "GIF89a",
        "\x7f"
        "ELF",
        "\x1f\x8b", "%!PS" };
    for (QByteArrayView signature : signatures) {
        if (bytes.startsWith(signature))
            return true;
    }
    return false;
}

// Valid UTF-8 without a byte order mark, made within its own buffer what decodePlainText makes of
// a text: no change lengthens it, so the text is rewritten as it is read.
TextReadResult normalizeUtf8(QByteArray bytes, QByteArray *out)
{
    // The first pass finds binary data before any byte is rewritten. It counts only lead bytes,
    // because continuation bytes are skipped. A four-byte lead counts as two UTF-16 units,
    // matching what looksBinary would see on the decoded text.
    const auto *in = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    // What looksBinary counts, over the UTF-16 units the text decodes to.
    qsizetype units = 0;
    qsizetype controls = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const uchar b = in[i];
        if ((b & 0xc0) == 0x80)
            continue;
        units += b >= 0xf0 ? 2 : 1;
        if (b == 0)
            return TextReadResult::Unsupported;
        // U+0080 to U+009F are 0xc2 0x80 to 0xc2 0x9f.
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != '\v' && b != 0x1b) || b == 0x7f
            || (b == 0xc2 && in[i + 1] < 0xa0))
            ++controls;
    }
    if (controls * 100 > units)
        return TextReadResult::Unsupported;
    char *text = bytes.data();
    qsizetype written = 0;
    qsizetype paragraphEnds = 0;
    // Units are counted again because the rewrite can shorten the text. A CR LF pair counts as two
    // units in the first pass but only one unit after it is rewritten.
    units = 0;
    for (qsizetype i = 0; i < size;) {
        const uchar b = uchar(text[i]);
        // i always moves by whole characters, so text[i] is a lead byte and its value alone gives
        // the sequence length.
        const qsizetype length = b < 0x80 ? 1 : b < 0xe0 ? 2 : b < 0xf0 ? 3 : 4;
        // Only three-byte characters can match, so the memcmp never reads past a shorter
        // character.
        const auto is = [&](const char *sequence) { return length == 3 && std::memcmp(text + i, sequence, 3) == 0; };
        ++units;
        if (b == '\r' || b == '\n' || is("\xe2\x80\xa9")) {
            // CR LF, CR, LF and the paragraph separator end paragraphs.
            text[written++] = '\n';
            ++paragraphEnds;
            // A CR LF pair is taken as one paragraph end, so "a\r\nb" becomes "a\nb". A lone CR or
            // a separator moves past its own length.
            i += b == '\r' && i + 1 < size && text[i + 1] == '\n' ? 2 : length;
            continue;
        }
        if (is("\xef\xbf\xbc") || is("\xef\xb7\x90") || is("\xef\xb7\x91")) {
            // The other reserved characters are no text.
            std::memcpy(text + written, "\xef\xbf\xbd", 3);
        } else {
            // memmove, not memcpy, because source and destination overlap once earlier line ends
            // have shortened the text.
            std::memmove(text + written, text + i, length);
            // A four-byte character decodes to a surrogate pair, which is two units.
            units += length == 4 ? 1 : 0;
        }
        written += length;
        i += length;
    }
    // N paragraph ends make N + 1 paragraphs, so the number of ends must stay below maxParagraphs.
    if (units > TextLimits::maxTextUnits || paragraphEnds >= TextLimits::maxParagraphs)
        return TextReadResult::TooLarge;
    bytes.truncate(written);
    *out = std::move(bytes);
    return TextReadResult::Ok;
}

bool hasUnpairedSurrogate(QStringView text)
{
    // A high surrogate followed by a low one is stepped over as a pair. Any other surrogate means
    // the text has an unpaired one: a low surrogate on its own, or a high surrogate at the end or
    // before a non-low unit.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// The text of a plain text file, its paragraphs ended by "\n": as UTF-8 (utf8), or as UTF-16 (wide)
// where UTF-8 cannot carry it.
TextReadResult decodePlainText(QByteArray bytes, QByteArray *utf8, std::optional<QString> *wide)
{
    // The usual file is made its text where it lies, without a decoded copy beside it.
    if (!bytes.startsWith("\xef\xbb\xbf") && QByteArrayView(bytes).isValidUtf8())
        return normalizeUtf8(std::move(bytes), utf8);
    QString text;
    // The byte order mark decides the encoding. Text with no mark that is not valid UTF-8 falls
    // through to the last branch, which decodes it as Windows-1252 whenever the UTF-8 decoder
    // reports an error.
    if (bytes.startsWith("\xef\xbb\xbf")) {
        text = QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    } else if (bytes.startsWith("\xff\xfe")) {
        text = QStringDecoder(QStringConverter::Utf16LE).decode(QByteArrayView(bytes).sliced(2));
    } else if (bytes.startsWith("\xfe\xff")) {
        text = QStringDecoder(QStringConverter::Utf16BE).decode(QByteArrayView(bytes).sliced(2));
    } else {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        text = decoder.decode(bytes);
        if (decoder.hasError()) {
            text = QString(); // not beside the second decoding
            text = TextCodec::decodeWindows1252(bytes);
        }
    }
    // Frees the raw bytes so they and the decoded text are not both held through the rest of the
    // work.
    bytes = QByteArray();
    if (looksBinary(text))
        return TextReadResult::Unsupported;
    // CR LF is replaced before a lone CR, so each pair becomes one "\n" and not two.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    // Line ends and paragraph separators end paragraphs; the other reserved characters are no text.
    qsizetype paragraphEnds = 0;
    for (QChar &c : text) {
        if (c.unicode() == 0x2029)
            c = u'\n';
        if (c == u'\n')
            ++paragraphEnds;
        else if (RtfFormat::isReservedCharacter(c))
            c = QChar::ReplacementCharacter;
    }
    // These are the same limits normalizeUtf8 applies, so both paths refuse the same texts.
    if (text.size() > TextLimits::maxTextUnits || paragraphEnds >= TextLimits::maxParagraphs)
        return TextReadResult::TooLarge;
    // UTF-8 cannot carry a lone surrogate, so such a text stays UTF-16 and the caller builds the
    // document from it.
    if (hasUnpairedSurrogate(text))
        *wide = std::move(text);
    else
        *utf8 = text.toUtf8();
    return TextReadResult::Ok;
}

void setPlainText(QTextDocument *into, const QString &text)
{
    // With undo turned off, the replacement leaves no history behind. The caller's undo setting is
    // put back afterwards, and the document ends up marked unmodified.
    const bool undo = into->isUndoRedoEnabled();
    into->setUndoRedoEnabled(false);
    into->clear();
    into->setPlainText(text);
    into->setUndoRedoEnabled(undo);
    into->setModified(false);
}

TextReadResult readHtml(QByteArray bytes, QTextDocument *into)
{
    // The decoder is chosen from the HTML itself. When no valid decoder is found, the bytes are
    // read as UTF-8.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    QString html = decoder.isValid() ? decoder.decode(bytes) : QString::fromUtf8(bytes);
    // The buffers are released step by step (bytes, then html, images and prepared html) to keep
    // peak memory near a single copy of the text.
    bytes = QByteArray();
    if (looksBinary(html))
        return TextReadResult::Unsupported;
    std::optional<HtmlPreparation::Prepared> prepared = HtmlPreparation::prepare(html);
    html = QString();
    // A failed preparation is reported as TooLarge.
    if (!prepared)
        return TextReadResult::TooLarge;
    // Parsed in a document of its own that loads nothing, then carried over as RTF so that the
    // result holds only what the text system stores.
    TextDocument scratch;
    scratch.setDefaultFont(into->defaultFont());
    for (const auto &[name, data] : std::as_const(prepared->images))
        scratch.addResource(QTextDocument::ImageResource, QUrl(name), data);
    prepared->images.clear();
    scratch.setHtml(prepared->html);
    prepared->html = QString();
    QList<RtfdPackage::File> images;
    const std::optional<QByteArray> rtf = RtfWriter::write(scratch, &images);
    // When the writer refuses the scratch document, the target document is left untouched.
    if (!rtf)
        return TextReadResult::TooLarge;
    // The images the writer produced are served back to the reader by name, from memory.
    return RtfReader::read(*rtf, into, sourceFor(images));
}

}

std::optional<QByteArray> rtfdData(const QTextDocument &document)
{
    QList<RtfdPackage::File> images;
    std::optional<QByteArray> rtf = RtfWriter::write(document, &images);
    // None when the writer refuses the document. Packing happens only after the RTF and images
    // exist.
    if (!rtf)
        return std::nullopt;
    return RtfdPackage::pack(std::move(*rtf), std::move(images));
}

TextReadResult readRtfdData(const QByteArray &data, QTextDocument *into)
{
    RtfdPackage::Contents contents;
    const TextReadResult unpacked = RtfdPackage::unpack(data, &contents);
    // Any result from unpacking other than Ok is passed on unchanged, before any RTF is read.
    if (unpacked != TextReadResult::Ok)
        return unpacked;
    return RtfReader::read(contents.rtf, into, sourceFor(contents.images));
}

std::optional<QByteArray> rtfData(const QTextDocument &document)
{
    return RtfWriter::write(document);
}

TextReadResult readRtf(const QByteArray &rtf, QTextDocument *into)
{
    return RtfReader::read(rtf, into);
}

bool writeRtfdDirectory(const QTextDocument &document, const QString &path)
{
    QList<RtfdPackage::File> images;
    const std::optional<QByteArray> rtf = RtfWriter::write(document, &images);
    if (!rtf)
        return false;
    const QFileInfo target(path);
    const QDir parent = target.absoluteDir();
    // A path with no file name, such as one ending in a separator, or whose parent directory
    // doesn't exist, is refused before anything is written.
    if (target.fileName().isEmpty() || !parent.exists())
        return false;
    // TXT.rtf comes first, then the images, each under the name the RTF refers to.
    QList<PrivateFiles::NamedFile> files { { RtfdPackage::textFileName, *rtf } };
    for (const RtfdPackage::File &image : std::as_const(images))
        files.append({ image.name, image.data });
    if (!PrivateFiles::writeDirectory(
            parent.absolutePath(), target.fileName(), QString(), files, PrivateFiles::Clash::Fail))
        return false;
    // The sync result is not checked, so true is returned whenever the write itself succeeded.
    PrivateFiles::syncDirectory(parent.absolutePath());
    return true;
}

TextReadResult readRtfdDirectory(const QString &path, QTextDocument *into)
{
    const QFileInfo info(path);
    // Same rule as readRegularFile: a path that exists but is not a directory is Unsupported, and
    // a missing path is Unreadable.
    if (!info.isDir())
        return info.exists() ? TextReadResult::Unsupported : TextReadResult::Unreadable;
    const QDir directory(path);
    if (!directory.exists(RtfdPackage::textFileName))
        return TextReadResult::Unsupported;
    // The package whole, as a file would be, before anything in it is read.
    qint64 packageBytes = 0;
    // Hidden files are included and links are left out. The loop stops as soon as the running
    // total passes the limit, so a huge directory is refused before any file is opened.
    for (const QFileInfo &file : directory.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        packageBytes += file.size();
        if (packageBytes > TextLimits::maxImportBytes)
            return TextReadResult::TooLarge;
    }
    QByteArray rtf;
    const TextReadResult read
        = readRegularFile(directory.filePath(RtfdPackage::textFileName), TextLimits::maxImportBytes, &rtf);
    if (read != TextReadResult::Ok)
        return read;
    const QString root = directory.absolutePath();
    // The lookup captures the root by value. Each image is read only when the RTF names it, under
    // the image size limit. A name that fails isPlainFileName, or a file that can't be read, gives
    // none instead of failing the whole read.
    return RtfReader::read(rtf, into, [root](const QString &name) -> std::optional<QByteArray> {
        if (!RtfdPackage::isPlainFileName(name))
            return std::nullopt;
        QByteArray bytes;
        if (readRegularFile(QDir(root).filePath(name), TextLimits::maxImageBytes, &bytes) != TextReadResult::Ok)
            return std::nullopt;
        return bytes;
    });
}

TextReadResult readFile(const QString &path, QTextDocument *into, std::optional<QByteArray> *plainText)
{
    // Cleared first, so a failed or non-plain read never leaves an earlier text in plainText.
    plainText->reset();
    const QFileInfo info(path);
    if (!info.exists())
        return TextReadResult::Unreadable;
    if (info.isDir())
        return readRtfdDirectory(path, into);
    QByteArray bytes;
    const TextReadResult read = readRegularFile(path, TextLimits::maxImportBytes, &bytes);
    if (read != TextReadResult::Ok)
        return read;
    const QString suffix = info.suffix().toLower();
    // The content decides before the suffix: a .txt file whose bytes look like RTF is read as RTF.
    if (RtfReader::looksLikeRtf(bytes))
        return RtfReader::read(bytes, into);
    // A program, a picture or an archive, whatever its name says.
    if (hasBinarySignature(bytes))
        return TextReadResult::Unsupported;
    // Content that doesn't look like RTF but has the .rtf suffix is Malformed. It is not read as
    // plain text.
    if (suffix == QLatin1String("rtf"))
        return TextReadResult::Malformed;
    if (suffix == QLatin1String("html") || suffix == QLatin1String("htm"))
        return readHtml(std::move(bytes), into);
    QByteArray utf8;
    std::optional<QString> wide;
    const TextReadResult decoded = decodePlainText(std::move(bytes), &utf8, &wide);
    if (decoded != TextReadResult::Ok)
        return decoded;
    // Only a text with an unpaired surrogate is built into into here; every other plain text goes
    // to the caller as UTF-8.
    if (wide)
        setPlainText(into, *wide);
    else
        *plainText = std::move(utf8);
    return decoded;
}

TextReadResult readFile(const QString &path, QTextDocument *into)
{
    std::optional<QByteArray> plain;
    const TextReadResult read = readFile(path, into, &plain);
    // A plain text result is built into the document here, so callers of this overload always get
    // a filled document on Ok.
    if (read == TextReadResult::Ok && plain)
        setPlainText(into, QString::fromUtf8(*plain));
    return read;
}

std::optional<QByteArray> plainTextRtfdData(QStringView text, const QFont &defaultFont)
{
    std::optional<QByteArray> rtf = RtfWriter::writePlainText(text, defaultFont);
    if (!rtf)
        return std::nullopt;
    return RtfdPackage::pack(std::move(*rtf), {});
}

std::optional<QByteArray> plainTextRtfdData(QByteArrayView utf8Text, const QFont &defaultFont)
{
    // Pieces of about 64 KB, each ending before the first byte of a character.
    constexpr qsizetype pieceBytes = 64 * 1024;
    std::optional<QByteArray> rtf = RtfWriter::writePlainText(
        [utf8Text](const std::function<void(QStringView)> &take) {
            for (qsizetype start = 0; start < utf8Text.size();) {
                // When the 64 KB mark lands on a continuation byte, end moves forward to the next
                // lead byte. This way no character is split, and each piece decodes on its own.
                qsizetype end = std::min(utf8Text.size(), start + pieceBytes);
                while (end < utf8Text.size() && (uchar(utf8Text[end]) & 0xc0) == 0x80)
                    ++end;
                take(QString::fromUtf8(utf8Text.sliced(start, end - start)));
                start = end;
            }
        },
        defaultFont);
    if (!rtf)
        return std::nullopt;
    return RtfdPackage::pack(std::move(*rtf), {});
}

QByteArray pngData(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The result of save is not checked; if saving fails, the bytes returned may be empty.
    image.save(&buffer, "PNG");
    return png;
}

bool containsImages(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            // Returns at the first image fragment found, so only a document with no images is
            // scanned to the end.
            if (it.fragment().charFormat().isImageFormat())
                return true;
        }
    }
    return false;
}

QString plainText(const QTextDocument &document)
{
    // Every block ends in one separator character: a paragraph separator, or the start or end of
    // a frame (tables).
    QString text = document.toRawText();
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        // Only these three characters are rewritten; every other character, including the image
        // placeholder, is kept as it is.
        if (u == 0x2029 || u == 0xfdd0 || u == 0xfdd1)
            c = u'\n';
    }
    return text;
}

}
