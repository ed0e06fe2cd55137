// SPDX-License-Identifier: MIT
#include "shared/EntryText.h"

#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"

#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextCursor>

namespace {

// Returns the piece repeated the given number of times.
QString repeated(const QString &piece, qsizetype times)
{
    return piece.repeated(times);
}

// Counts user-perceived characters (grapheme clusters), not UTF-16 units. Each boundary after the
// start closes one character. The finder returns -1 once it is past the end, which ends the loop.
// The result is used only in failure messages.
qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

// Three people joined by two zero-width joiners: 2 + 1 + 2 + 1 + 2 = 8 UTF-16 units that form a
// single grapheme.
const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character, 8 units
// A letter e followed by a combining acute accent: two units, one character.
const QString accented = QStringLiteral("e\u0301");

}

class tst_EntryText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contentParts_data();
    void contentParts();
    void contentDataReadsBack();
    void truncatedToCharacters_data();
    void truncatedToCharacters();
    void sanitizedFileName_data();
    void sanitizedFileName();
    void foldWhitespace_data();
    void foldWhitespace();
};

// Each row gives the input text, the expected searchable text and the expected summary. Across the
// rows, searchable stops at 8,286,208 characters and keeps its white space. The summary stops at
// 1024 characters and is trimmed at both ends. The summary is empty when the opening stretch of
// the text holds only white space.
void tst_EntryText::contentParts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("searchable");
    QTest::addColumn<QString>("summary");

    // Ten million letters is more than the 8,286,208-character limit, so this text is always cut.
    const QString letters = repeated(QStringLiteral("a"), 10'000'000);
    // Even for empty text, contentParts still requires non-empty content data.
    QTest::newRow("empty") << QString() << QString() << QString();
    QTest::newRow("ten million letters") << letters << letters.left(8'286'208) << letters.left(1024);
    // With 8,286,207 letters, the family emoji becomes the 8,286,208th character. All 8 of its
    // units are kept and the accented e after it is dropped. This shows the limit is counted in
    // characters, not units.
    const QString nearlyAll = letters.left(8'286'208 - 1);
    QTest::newRow("the last character kept is a sequence of units")
        << nearlyAll + family + accented + QStringLiteral("more") << nearlyAll + family << letters.left(1024);
    // Where a character of several units straddles the limit.
    const QString all = letters.left(8'286'208);
    // The combining mark attaches to the last kept letter, so the 8,286,208th character is the
    // letter plus its mark. The mark is kept and only the b is dropped.
    QTest::newRow("a combining mark just past the limit")
        << all + QStringLiteral("\u0301b") << all + QStringLiteral("\u0301") << letters.left(1024);
    // Each é is one UTF-16 unit but two UTF-8 bytes. The cut still falls after 8,286,208 of them,
    // so the UTF-8 path does not count bytes.
    QTest::newRow("accented letters of two bytes")
        << repeated(QStringLiteral("\u00e9"), 8'300'000) << repeated(QStringLiteral("\u00e9"), 8'286'208)
        << repeated(QStringLiteral("\u00e9"), 1024);
    // 1500 accented letters (3000 units) fit under the searchable limit. The summary keeps 1024
    // whole letters, which is 2048 units.
    QTest::newRow("letters with combining accents")
        << repeated(accented, 1500) << repeated(accented, 1500) << repeated(accented, 1024);
    // The summary takes 1024 families, which is 8192 units, without splitting any joiner sequence.
    QTest::newRow("emoji sequences are not split")
        << repeated(family, 2000) << repeated(family, 2000) << repeated(family, 1024);
    // The text is only a no-break space, an em space, tabs and line feeds. Searchable keeps it
    // unchanged, while the summary trims it all away.
    QTest::newRow("only white space and line ends")
        << QStringLiteral("  \n \t\n\u00a0\u2003 ") << QStringLiteral("  \n \t\n\u00a0\u2003 ") << QString();
    // Leading spaces stay in searchable but are trimmed from the summary.
    QTest::newRow("leading spaces") << QStringLiteral("   ") + repeated(QStringLiteral("b"), 2000)
                                    << QStringLiteral("   ") + repeated(QStringLiteral("b"), 2000)
                                    << repeated(QStringLiteral("b"), 1024);
    // 4100 spaces come before the first word, yet the summary is empty rather than "words". The
    // summary is therefore taken from a leading stretch that here holds only spaces.
    QTest::newRow("words after 4,100 spaces")
        << repeated(QStringLiteral(" "), 4100) + QStringLiteral("words")
        << repeated(QStringLiteral(" "), 4100) + QStringLiteral("words") << QString();
    // The line feeds and spaces at both ends go, while the comma inside stays.
    QTest::newRow("trimmed at both ends") << QStringLiteral("\n\n Dear diary, \n")
                                          << QStringLiteral("\n\n Dear diary, \n") << QStringLiteral("Dear diary,");
    // The space and the d sit after 4095 letters, far past the 1024-letter summary cut. They never
    // reach the summary, so no trimming happens.
    QTest::newRow("space past the window is not trimmed")
        << repeated(QStringLiteral("c"), 4095) + QStringLiteral(" d")
        << repeated(QStringLiteral("c"), 4095) + QStringLiteral(" d") << repeated(QStringLiteral("c"), 1024);
}

// Builds a document from the text and checks its parts. It then builds the same parts from the
// UTF-8 text and the document's default font, and checks that both ways agree.
void tst_EntryText::contentParts()
{
    QFETCH(QString, text);
    QFETCH(QString, searchable);
    QFETCH(QString, summary);
    TextDocument document;
    document.setPlainText(text);
    const std::optional<ContentParts> parts = attributedContentParts(document);
    QVERIFY(parts);
    // Content data is produced even when the text is empty.
    QVERIFY(!parts->contentData.isEmpty());
    // QCOMPARE prints both sides on failure, which is unreadable at these sizes.
    QVERIFY2(parts->searchable == searchable,
        qPrintable(QStringLiteral("searchable has %1 characters").arg(characterCount(parts->searchable))));
    QVERIFY2(parts->summary == summary,
        qPrintable(QStringLiteral("summary has %1 characters").arg(characterCount(parts->summary))));

    // The same parts from the text alone as UTF-8, without the document.
    const std::optional<ContentParts> fromText = plainTextContentParts(text.toUtf8(), document.defaultFont());
    QVERIFY(fromText);
    // Both ways must yield byte-identical content data for the same plain text and font.
    QVERIFY(fromText->contentData == parts->contentData);
    // The UTF-8 path leaves the QString field empty and fills searchableUtf8 instead.
    QVERIFY(fromText->searchable.isEmpty());
    QVERIFY2(fromText->searchableUtf8 == searchable.toUtf8(),
        qPrintable(QStringLiteral("searchable has %1 characters")
                .arg(characterCount(QString::fromUtf8(fromText->searchableUtf8)))));
    QCOMPARE(fromText->summary, summary);
}

// The content data is RTFD that reads back to the same text and formatting.
void tst_EntryText::contentDataReadsBack()
{
    // Builds a bold "Title" line and a plain "Body" line. It checks their plain forms, then reads
    // the RTFD back into a new document.
    TextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.insertText(QStringLiteral("Title"), bold);
    // The new block shows up as a line feed in the plain text and in the summary.
    cursor.insertBlock();
    cursor.insertText(QStringLiteral("Body"));
    const std::optional<ContentParts> parts = attributedContentParts(document);
    QVERIFY(parts);
    QCOMPARE(parts->searchable, QStringLiteral("Title\nBody"));
    QCOMPARE(parts->summary, QStringLiteral("Title\nBody"));
    TextDocument read;
    QCOMPARE(RichText::readRtfdData(parts->contentData, &read), TextReadResult::Ok);
    QCOMPARE(RichText::plainText(read), QStringLiteral("Title\nBody"));
    // Encoding the document that was read back gives the same bytes. This means the bold
    // formatting survives the round trip, not just the text.
    QCOMPARE(attributedContentParts(read)->contentData, parts->contentData);
}

// Here n counts grapheme clusters. When n is at or above the count, the whole text is returned;
// when n is 0, the result is empty.
void tst_EntryText::truncatedToCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("n");
    QTest::addColumn<QString>("result");

    const QString ten = QStringLiteral("abcdefghij");
    QTest::newRow("n = count") << ten << qsizetype(10) << ten;
    QTest::newRow("n > count") << ten << qsizetype(50) << ten;
    QTest::newRow("n = 0") << ten << qsizetype(0) << QString();
    QTest::newRow("empty text") << QString() << qsizetype(5) << QString();
    QTest::newRow("empty text, n = 0") << QString() << qsizetype(0) << QString();
    // CR LF is a single cluster, so two characters end after the line feed. A CR followed by
    // another CR is two clusters.
    QTest::newRow("CR LF is one character") << QStringLiteral("a\r\nb") << qsizetype(2) << QStringLiteral("a\r\n");
    QTest::newRow("CR alone") << QStringLiteral("a\r\rb") << qsizetype(2) << QStringLiteral("a\r");
    // Both combining marks join the b, so two characters end after the second mark.
    QTest::newRow("combining marks") << QStringLiteral("ab\u0301\u0302c") << qsizetype(2)
                                     << QStringLiteral("ab\u0301\u0302");
    // Each emoji is a surrogate pair, so one character means two units.
    QTest::newRow("surrogate pairs") << QStringLiteral("\U0001F600\U0001F600x") << qsizetype(1)
                                     << QStringLiteral("\U0001F600");
    // Regional indicators pair up into flags, so the first character is the first two indicators
    // (four units).
    QTest::newRow("flags") << QStringLiteral("\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7") << qsizetype(1)
                           << QStringLiteral("\U0001F1E9\U0001F1EA");
    // A leading, a vowel and a trailing jamo form one syllable, so the second leading jamo is
    // dropped.
    QTest::newRow("Hangul jamo") << QStringLiteral("\u1100\u1161\u11a8\u1100") << qsizetype(1)
                                 << QStringLiteral("\u1100\u1161\u11a8");
    QTest::newRow("emoji family") << family + family << qsizetype(1) << family;
    QTest::newRow("joiner before a copyright sign")
        << QStringLiteral("\U0001F468\u200D\u00a9x") << qsizetype(1) << QStringLiteral("\U0001F468\u200D\u00a9");
    // The row expects the conjunct with its vowel sign to count as one character. Two characters
    // therefore reach through the final a.
    QTest::newRow("Devanagari") << QStringLiteral("\u0915\u094D\u0937\u093Fa") << qsizetype(2)
                                << QStringLiteral("\u0915\u094D\u0937\u093Fa");
}

// Checks the listed result, then checks that the function agrees with a cut computed directly from
// QTextBoundaryFinder.
void tst_EntryText::truncatedToCharacters()
{
    QFETCH(QString, text);
    QFETCH(qsizetype, n);
    QFETCH(QString, result);
    QCOMPARE(::truncatedToCharacters(text, n), result);
    // The same cut as the Unicode tables give.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    // The end starts at full length, so when n is larger than the count, the loop breaks on -1 and
    // the whole text is kept.
    qsizetype end = text.isEmpty() ? 0 : text.size();
    // For example, with "a\r\nb" and n = 2 the boundaries are 1 and 3, so end is 3 and the result
    // is "a\r\n".
    for (qsizetype i = 0; i < n; ++i) {
        const qsizetype boundary = finder.toNextBoundary();
        if (boundary < 0)
            break;
        end = boundary;
    }
    // When n is 0 the loop never runs and end would stay at full length, so it is reset here.
    if (n == 0)
        end = 0;
    QCOMPARE(::truncatedToCharacters(text, n), text.left(end));
}

void tst_EntryText::sanitizedFileName_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("result");
    QTest::newRow("date") << QStringLiteral("12/31/16") << QStringLiteral("12-31-16");
    QTest::newRow("all nine") << QStringLiteral("/\\?%*|\"<>") << QStringLiteral("---------");
    QTest::newRow("kept") << QStringLiteral("Letters 123 .dots: colons") << QStringLiteral("Letters 123 .dots: colons");
    // A slash followed by a combining mark is left unchanged.
    QTest::newRow("slash with a combining mark") << QStringLiteral("a/\u0301b") << QStringLiteral("a/\u0301b");
    QTest::newRow("control characters kept") << QStringLiteral("a\tb\u0001") << QStringLiteral("a\tb\u0001");
    QTest::newRow("empty") << QString() << QString();
}

void tst_EntryText::sanitizedFileName()
{
    QFETCH(QString, text);
    QFETCH(QString, result);
    QCOMPARE(::sanitizedFileName(text), result);
}

// The title is the first line only, with tabs as spaces, trimmed at both ends and cut to a number
// of characters. Read with the 257-character row, the tab counts as one of the first 257
// characters before trimming removes it, which leaves 256 letters.
void tst_EntryText::foldWhitespace_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    const QString letters = repeated(QStringLiteral("x"), 300);
    QTest::newRow("tab, 300 letters, line feed")
        << QStringLiteral("\t") + letters + QStringLiteral("\nmore") << letters.left(256);
    // A line feed at the very start makes the first line empty, so the title is empty.
    QTest::newRow("starts with a line feed") << QStringLiteral("\nabc") << QString();
    QTest::newRow("first line only, tabs as spaces") << QStringLiteral("  a\tb  \nc") << QStringLiteral("a b");
    // Runs of spaces inside the line are not collapsed.
    QTest::newRow("runs of spaces stay") << QStringLiteral("a   b") << QStringLiteral("a   b");
    // 257 accented letters is 514 units, so the cut counts characters, not units.
    QTest::newRow("257 characters") << repeated(accented, 400) << repeated(accented, 257);
    // The no-break space and the em space are trimmed as white space.
    QTest::newRow("space separators trimmed") << QStringLiteral("\u00a0x\u2003") << QStringLiteral("x");
    QTest::newRow("empty") << QString() << QString();
}

void tst_EntryText::foldWhitespace()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    TextDocument document;
    document.setPlainText(text);
    QCOMPARE(::foldWhitespace(document), title);
}

QTEST_MAIN(tst_EntryText)
#include "tst_EntryText.moc"
