// SPDX-License-Identifier: MIT
#include "platform/GlobPattern.h"

#include <cstring>

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so masking the top two bits and comparing with
// 0x80 picks them out; ASCII and lead bytes count as character starts.
bool isContinuation(char c)
{
    return (uchar(c) & 0xC0) == 0x80;
}

// The index after the character that starts at i.
qsizetype nextCharacter(QByteArrayView text, qsizetype i)
{
    ++i;
    while (i < text.size() && isContinuation(text[i]))
        ++i;
    return i;
}

// Counts characters, not bytes, by counting every byte that is not a continuation byte: a two-byte
// "é" counts 1.
qsizetype characterCount(QByteArrayView text)
{
    qsizetype count = 0;
    for (char c : text)
        count += isContinuation(c) ? 0 : 1;
    return count;
}

}

// Splitting on '*' yields empty pieces for a leading, trailing or doubled star; dropping them
// leaves only literal runs. For "*ab**c?" the pieces are "ab" and "c?", with anchoredStart false
// and anchoredEnd true.
GlobPattern::GlobPattern(const QByteArray &pattern)
    : m_pattern(pattern)
{
    m_hasStar = pattern.contains('*');
    m_anchoredStart = !pattern.startsWith('*');
    m_anchoredEnd = !pattern.endsWith('*');
    for (const QByteArray &piece : pattern.split('*')) {
        if (!piece.isEmpty())
            m_pieces.append(piece);
    }
}

// A '?' takes one whole text character, however many bytes it has; a literal character must match
// byte for byte, so no case or accent folding happens here. An empty piece returns from unchanged.
qsizetype GlobPattern::matchAt(QByteArrayView text, qsizetype from, QByteArrayView piece)
{
    qsizetype t = from;
    for (qsizetype p = 0; p < piece.size();) {
        if (t >= text.size())
            return -1;
        if (piece[p] == '?') {
            t = nextCharacter(text, t);
            ++p;
            continue;
        }
        // A literal character: all of its bytes must be equal.
        const qsizetype end = nextCharacter(piece, p);
        for (; p < end; ++p, ++t) {
            if (t >= text.size() || text[t] != piece[p])
                return -1;
        }
    }
    return t;
}

std::pair<qsizetype, qsizetype> GlobPattern::find(QByteArrayView text, qsizetype from, QByteArrayView piece)
{
    // A piece without '?' matches only its exact bytes, so a plain byte search finds its leftmost
    // place.
    const qsizetype question = piece.indexOf('?');
    if (question < 0) {
        if (from > text.size())
            return { -1, -1 };
        const void *hit = memmem(text.data() + from, size_t(text.size() - from), piece.data(), size_t(piece.size()));
        if (!hit)
            return { -1, -1 };
        const qsizetype start = static_cast<const char *>(hit) - text.data();
        return { start, start + piece.size() };
    }
    // Candidates: places of the literal head when there is one, else every character start.
    const QByteArrayView head = piece.first(question);
    qsizetype start = from;
    while (start < text.size()) {
        if (!head.isEmpty()) {
            const void *hit = memmem(text.data() + start, size_t(text.size() - start), head.data(), size_t(head.size()));
            if (!hit)
                return { -1, -1 };
            start = static_cast<const char *>(hit) - text.data();
        }
        const qsizetype end = matchAt(text, start, piece);
        if (end >= 0)
            return { start, end };
        // Moves past the first character of the failed candidate, so the next search looks
        // strictly beyond it.
        start = nextCharacter(text, start);
    }
    return { -1, -1 };
}

bool GlobPattern::matches(QByteArrayView text) const
{
    // Without a star the pattern is a single piece that must cover the text exactly, so its end
    // must equal the text size.
    if (!m_hasStar)
        return matchAt(text, 0, m_pattern) == text.size();

    qsizetype pos = 0;
    qsizetype first = 0;
    qsizetype last = m_pieces.size();
    if (m_anchoredStart) {
        pos = matchAt(text, 0, m_pieces.first());
        if (pos < 0)
            return false;
        first = 1;
    }
    if (m_anchoredEnd) {
        // The last piece covers a fixed number of characters at the end of the text. A pattern
        // anchored at both ends has two pieces at least, so this piece is not the first one.
        const QByteArrayView piece = m_pieces.last();
        qsizetype start = text.size();
        // Walks back over as many characters as the piece holds, skipping continuation bytes. For
        // piece "c?" and text "abcé" it stops at byte 2, the 'c'; a text shorter than the piece
        // stops at 0.
        for (qsizetype characters = characterCount(piece); characters > 0 && start > 0; --characters) {
            --start;
            while (start > 0 && isContinuation(text[start]))
                --start;
        }
        // start < pos means the end piece would overlap the start piece: "ab*ba" on "aba" has pos
        // 2 and start 1, so it fails.
        if (start < pos || matchAt(text, start, piece) != text.size())
            return false;
        --last;
        // Trimming the text keeps the middle pieces from using bytes that belong to the last
        // piece.
        text = text.first(start);
    }
    for (qsizetype i = first; i < last; ++i) {
        const auto [start, end] = find(text, pos, m_pieces.at(i));
        if (start < 0)
            return false;
        pos = end;
    }
    return true;
}
