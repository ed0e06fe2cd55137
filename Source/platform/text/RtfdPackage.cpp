// SPDX-License-Identifier: MIT
#include "platform/text/RtfdPackage.h"

#include "platform/text/TextLimits.h"

#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace {

// Files are written as "TXT.rtf" only, so this one value marks data that pack made and unpack can
// read.
constexpr char magic[8] = { 'L', 'W', 'R', 'T', 'F', 'D', '\0', '\1' };
// A name longer than this in UTF-8 is refused by isPlainFileName, which keeps every name well
// inside the u16 length field.
constexpr qsizetype maxNameBytes = 255;

void appendU16(QByteArray &out, quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    out.append(bytes, 2);
}

void appendU32(QByteArray &out, quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// Reads forward through data. Each read first checks what is left, so a length field larger than
// the remaining bytes fails instead of running past the end. It keeps only a reference, so data
// must outlive the cursor.
class Cursor
{
public:
    explicit Cursor(const QByteArray &data)
        : m_data(data)
    { }
    qsizetype left() const { return m_data.size() - m_pos; }
    bool read(qsizetype count, QByteArray *out)
    {
        // A negative count is refused too, so a read never moves backwards.
        if (count < 0 || count > left())
            return false;
        *out = QByteArray::fromRawData(m_data.constData() + m_pos, count);
        m_pos += count;
        return true;
    }
    template <typename T> bool readInt(T *value)
    {
        if (left() < qsizetype(sizeof(T)))
            return false;
        *value = qFromBigEndian<T>(m_data.constData() + m_pos);
        m_pos += sizeof(T);
        return true;
    }

private:
    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

}

// Refuses separators, control characters, "." and "..", so a name is a single component with no
// path part.
bool RtfdPackage::isPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.toUtf8().size() > maxNameBytes)
        return false;
    for (QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

std::optional<QByteArray> RtfdPackage::pack(QByteArray rtf, QList<File> images)
{
    if (rtf.size() > TextLimits::maxRtfBytes || images.size() > TextLimits::maxImages)
        return std::nullopt;
    // Sorts by UTF-8 bytes rather than QString order, because unpack checks the images in UTF-8
    // byte order.
    std::sort(
        images.begin(), images.end(), [](const File &a, const File &b) { return a.name.toUtf8() < b.name.toUtf8(); });
    QByteArray prefix(magic, sizeof magic);
    // The count includes "TXT.rtf".
    appendU32(prefix, quint32(images.size() + 1));
    // UTF-16 length equals UTF-8 length here only because the name is ASCII.
    appendU16(prefix, quint16(textFileName.size()));
    prefix.append(textFileName.toUtf8());
    appendU32(prefix, quint32(rtf.size()));
    // Sizes are summed before anything is copied, so a package past its limit is refused early. An
    // image "image-1.png" of 1000 bytes adds 2 + 11 + 4 + 1000 = 1017.
    qsizetype total = prefix.size() + rtf.size();
    QSet<QString> names { textFileName };
    for (const File &image : images) {
        // Checking names against "TXT.rtf" in the set also refuses an image with that name.
        if (!isPlainFileName(image.name) || names.contains(image.name) || image.data.size() > TextLimits::maxImageBytes)
            return std::nullopt;
        names.insert(image.name);
        total += 2 + image.name.toUtf8().size() + 4 + image.data.size();
        if (total > TextLimits::maxPackageBytes)
            return std::nullopt;
    }
    // The text is usually by far the largest part: move it within its buffer instead of copying it.
    const qsizetype rtfSize = rtf.size();
    // Reserving the full total means the appends below never reallocate.
    rtf.reserve(total);
    rtf.resize(rtfSize + prefix.size());
    // The text's old and new places overlap, so memmove is needed. The prefix may only be copied
    // after the move, or it would overwrite the start of the text.
    std::memmove(rtf.data() + prefix.size(), rtf.constData(), rtfSize);
    std::memcpy(rtf.data(), prefix.constData(), prefix.size());
    for (const File &image : std::as_const(images)) {
        const QByteArray name = image.name.toUtf8();
        appendU16(rtf, quint16(name.size()));
        rtf.append(name);
        appendU32(rtf, quint32(image.data.size()));
        rtf.append(image.data);
    }
    return rtf;
}

TextReadResult RtfdPackage::unpack(const QByteArray &data, Contents *contents)
{
    if (data.size() > TextLimits::maxPackageBytes)
        return TextReadResult::TooLarge;
    // The size is checked before the magic, so an oversized input reports TooLarge even when it is
    // malformed.
    if (!data.startsWith(QByteArrayView(magic, sizeof magic)))
        return TextReadResult::Malformed;
    Cursor cursor(data);
    QByteArray skipped;
    // This read cannot fail, since startsWith has just matched the magic.
    cursor.read(sizeof magic, &skipped);
    quint32 count = 0;
    if (!cursor.readInt(&count) || count == 0)
        return TextReadResult::Malformed;
    // The count is bounded before the loop, so a huge count does not make it loop long.
    if (count > quint32(TextLimits::maxImages + 1))
        return TextReadResult::TooLarge;
    Contents result;
    QSet<QString> names;
    QString previous;
    for (quint32 i = 0; i < count; ++i) {
        quint16 nameSize = 0;
        QByteArray nameBytes;
        quint32 size = 0;
        QByteArray bytes;
        if (!cursor.readInt(&nameSize) || !cursor.read(nameSize, &nameBytes) || !cursor.readInt(&size))
            return TextReadResult::Malformed;
        const QString name = QString::fromUtf8(nameBytes);
        // fromUtf8 replaces invalid bytes, so re-encoding differs and refuses them.
        if (name.toUtf8() != nameBytes || !isPlainFileName(name) || names.contains(name))
            return TextReadResult::Malformed;
        const bool isText = i == 0;
        // "TXT.rtf" must come first and nowhere else. Images must be strictly ascending in UTF-8,
        // which also rules out repeats.
        if ((name == textFileName) != isText || (!isText && !previous.isEmpty() && nameBytes <= previous.toUtf8()))
            return TextReadResult::Malformed;
        // The declared size is checked against its limit before any bytes are taken.
        if (qsizetype(size) > (isText ? TextLimits::maxRtfBytes : TextLimits::maxImageBytes))
            return TextReadResult::TooLarge;
        if (!cursor.read(size, &bytes))
            return TextReadResult::Malformed;
        names.insert(name);
        if (isText) {
            result.rtf = bytes;
        } else {
            previous = name;
            result.images.append({ name, bytes });
        }
    }
    // Trailing bytes after the last file are refused.
    if (cursor.left() != 0)
        return TextReadResult::Malformed;
    *contents = std::move(result);
    return TextReadResult::Ok;
}
