// SPDX-License-Identifier: MIT
#include "platform/TextFolding.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstring>

namespace TextFolding {

namespace {

void appendUtf8(QByteArray &out, char32_t c)
{
    if (c < 0x80) {
        out.append(char(c));
    } else if (c < 0x800) {
        out.append(char(0xC0 | (c >> 6)));
        out.append(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.append(char(0xE0 | (c >> 12)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    } else {
        out.append(char(0xF0 | (c >> 18)));
        out.append(char(0x80 | ((c >> 12) & 0x3F)));
        out.append(char(0x80 | ((c >> 6) & 0x3F)));
        out.append(char(0x80 | (c & 0x3F)));
    }
}

void foldRun(QByteArray &out, QStringView run, int options)
{
    // ASCII characters are starters, so runs cut at them decompose as the whole text would.
    const QString decomposed = (options & DiacriticInsensitive) ? run.toString().normalized(QString::NormalizationForm_D)
                                                                : run.toString();
    for (qsizetype i = 0; i < decomposed.size(); ++i) {
        char32_t c = decomposed.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < decomposed.size() && decomposed.at(i + 1).isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), decomposed.at(++i).unicode());
        else if (QChar::isSurrogate(c))
            c = QChar::ReplacementCharacter;
        if ((options & DiacriticInsensitive) && QChar::category(c) == QChar::Mark_NonSpacing)
            continue;
        if (options & CaseInsensitive)
            c = QChar::toCaseFolded(c);
        appendUtf8(out, c);
    }
}

// The fold of single characters of the Basic Multilingual Plane, made a block of 256 at a time
// the first time a text needs one. A character's own fold may stand for it inside any run when
// every character of its decomposition that canonical ordering could move (a non-zero combining
// class) is a non-spacing mark that folding drops anyway; other characters, and surrogates, send
// their run to foldRun.
struct Folded
{
    quint8 length = 0;
    bool standsAlone = false;
    char bytes[14] = {};
};
using Block = std::array<Folded, 256>;
// Indexed by the options (0 to 3), then by the high byte of the character.
std::array<std::array<std::atomic<const Block *>, 256>, 4> blocks;

const Block *makeBlock(int options, int high)
{
    auto *block = new Block;
    for (int low = 0; low < 256; ++low) {
        const char16_t c = char16_t(high << 8 | low);
        Folded &entry = (*block)[size_t(low)];
        if (QChar::isSurrogate(c))
            continue;
        bool standsAlone = true;
        if (options & DiacriticInsensitive) {
            const QString decomposed = QString(QChar(c)).normalized(QString::NormalizationForm_D);
            for (QChar part : decomposed) {
                if (part.isSurrogate() || (part.combiningClass() != 0 && part.category() != QChar::Mark_NonSpacing))
                    standsAlone = false;
            }
        }
        QByteArray folded;
        foldRun(folded, QStringView(&c, 1), options);
        if (!standsAlone || folded.size() > qsizetype(sizeof entry.bytes))
            continue;
        entry.standsAlone = true;
        entry.length = quint8(folded.size());
        std::memcpy(entry.bytes, folded.constData(), size_t(folded.size()));
    }
    return block;
}

const Folded &foldedCharacter(char16_t c, int options)
{
    std::atomic<const Block *> &slot = blocks[size_t(options & 3)][c >> 8];
    const Block *block = slot.load(std::memory_order_acquire);
    if (!block) {
        // Threads that race here each make the block; one of them is kept.
        const Block *made = makeBlock(options & 3, c >> 8);
        if (slot.compare_exchange_strong(block, made, std::memory_order_acq_rel))
            block = made;
        else
            delete made;
    }
    return (*block)[c & 0xFF];
}

// Appends to a QByteArray through a raw pointer, growing it in steps.
class Writer
{
public:
    explicit Writer(QByteArray &out, qsizetype expected)
        : m_out(out)
    {
        m_out.resize(qMax<qsizetype>(expected, 16));
        m_data = m_out.data();
    }
    char *reserve(qsizetype extra)
    {
        if (m_size + extra > m_out.size()) {
            m_out.resize(qMax(m_out.size() * 2, m_size + extra));
            m_data = m_out.data();
        }
        return m_data + m_size;
    }
    void advance(qsizetype count) { m_size += count; }
    void append(const QByteArray &bytes)
    {
        std::memcpy(reserve(bytes.size()), bytes.constData(), size_t(bytes.size()));
        m_size += bytes.size();
    }
    void finish() { m_out.resize(m_size); }

private:
    QByteArray &m_out;
    char *m_data = nullptr;
    qsizetype m_size = 0;
};

}

QByteArray fold(QStringView text, int options)
{
    QByteArray out;
    Writer writer(out, text.size() + text.size() / 8);
    const bool lower = options & CaseInsensitive;
    const qsizetype n = text.size();
    const char16_t *data = text.utf16();
    qsizetype i = 0;
    while (i < n) {
        if (data[i] < 0x80) {
            qsizetype end = i + 1;
            while (end < n && data[end] < 0x80)
                ++end;
            char *to = writer.reserve(end - i);
            if (lower) {
                for (qsizetype k = i; k < end; ++k)
                    to[k - i] = char(data[k] >= u'A' && data[k] <= u'Z' ? data[k] + 32 : data[k]);
            } else {
                for (qsizetype k = i; k < end; ++k)
                    to[k - i] = char(data[k]);
            }
            writer.advance(end - i);
            i = end;
            continue;
        }
        qsizetype end = i + 1;
        while (end < n && data[end] >= 0x80)
            ++end;
        bool standAlone = true;
        for (qsizetype k = i; k < end && standAlone; ++k)
            standAlone = !QChar::isSurrogate(data[k]) && foldedCharacter(data[k], options).standsAlone;
        if (standAlone) {
            for (qsizetype k = i; k < end; ++k) {
                const Folded &folded = foldedCharacter(data[k], options);
                std::memcpy(writer.reserve(folded.length), folded.bytes, folded.length);
                writer.advance(folded.length);
            }
        } else {
            QByteArray run;
            foldRun(run, text.sliced(i, end - i), options);
            writer.append(run);
        }
        i = end;
    }
    writer.finish();
    return out;
}

qsizetype prefixBoundary(QStringView text, qsizetype from)
{
    const qsizetype n = text.size();
    for (qsizetype i = qMax<qsizetype>(from, 0); i < n; ++i) {
        if (text[i].unicode() < 0x80)
            return i;
    }
    return n;
}

}
