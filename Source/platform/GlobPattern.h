// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// A LIKE pattern over UTF-8 text: '*' matches any run of characters (the empty run included), '?'
// exactly one character, every other character itself. There is no escape character.
//
// Matching is iterative, without recursion or backtracking over stars: the pieces between stars
// are found left to right, each at its leftmost place, which decides the match for this pattern
// language. A text of n bytes is searched in O(n * m) at worst (m the pattern length), in about
// O(n) for the usual pieces without '?'.
class GlobPattern
{
public:
    GlobPattern() = default;
    explicit GlobPattern(const QByteArray &pattern);

    const QByteArray &pattern() const { return m_pattern; }
    bool matches(QByteArrayView text) const;
    // Whether a match in the beginning of a text is a match in the whole text (the pattern ends in
    // a star): then a text can be tried a prefix at a time.
    bool matchesEveryExtension() const { return m_hasStar && !m_anchoredEnd; }
    // The non-empty pieces between stars, and whether the pattern starts and ends without a star.
    const QList<QByteArray> &pieces() const { return m_pieces; }
    bool anchoredStart() const { return m_anchoredStart; }
    bool anchoredEnd() const { return m_anchoredEnd; }

private:
    // Where the piece matches when it starts at text[from]: the end, or -1.
    static qsizetype matchAt(QByteArrayView text, qsizetype from, QByteArrayView piece);
    // The start and end of the leftmost match of the piece at or after from; start -1 when none.
    static std::pair<qsizetype, qsizetype> find(QByteArrayView text, qsizetype from, QByteArrayView piece);

    QByteArray m_pattern;
    QList<QByteArray> m_pieces; // the non-empty pieces between stars
    bool m_anchoredStart = true;
    bool m_anchoredEnd = true;
    bool m_hasStar = false;
};
