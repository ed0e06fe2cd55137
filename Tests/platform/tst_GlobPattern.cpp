// SPDX-License-Identifier: MIT
#include "platform/GlobPattern.h"
#include "platform/TextFolding.h"

#include <QElapsedTimer>
#include <QTest>

// Qt Test runs each private slot as one test case, and each slot ending in _data supplies the rows
// for the slot of the same name without that suffix.
class tst_GlobPattern : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folding_data()
    {
        // Each row gives the input text, a TextFolding option mask and the expected UTF-8 bytes of
        // the fold.
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("options");
        QTest::addColumn<QByteArray>("folded");
        // The two flags are combined with a bitwise or, so a row can ask for either fold alone or
        // for both.
        const int both = TextFolding::CaseInsensitive | TextFolding::DiacriticInsensitive;
        QTest::newRow("ascii") << "Red FOX" << both << QByteArray("red fox");
        QTest::newRow("precomposed") << QStringLiteral("Café") << both << QByteArray("cafe");
        // A plain e followed by a combining acute must fold to the same bytes as the precomposed
        // row above once marks are dropped.
        QTest::newRow("decomposed") << QStringLiteral("Cafe\u0301") << both << QByteArray("cafe");
        // The expected bytes keep ß as it is, so the fold maps it to itself rather than expanding
        // it to two letters.
        QTest::newRow("german") << QStringLiteral("Übermäßig") << both << QByteArray("ubermaßig");
        // Under both flags the tonos on the capital Alpha goes as a mark, and the capital Sigma
        // folds to the ordinary small sigma.
        QTest::newRow("greek") << QStringLiteral("ΆΣ") << both << QStringLiteral("ασ").toUtf8();
        // A character above U+FFFF takes a surrogate pair in QString, and the row expects it to
        // come through whole, neither split nor dropped.
        QTest::newRow("outside the BMP") << QStringLiteral("\U0001F600 ok") << both << QStringLiteral("\U0001F600 ok").toUtf8();
        // Case folding alone keeps the accent, and diacritic folding alone in the next row keeps
        // the capitals.
        QTest::newRow("case only keeps marks") << QStringLiteral("CAFÉ") << int(TextFolding::CaseInsensitive)
                                               << QStringLiteral("café").toUtf8();
        QTest::newRow("diacritics only keeps case") << QStringLiteral("CAFÉ")
                                                    << int(TextFolding::DiacriticInsensitive) << QByteArray("CAFE");
    }
    void folding()
    {
        QFETCH(QString, text);
        QFETCH(int, options);
        QFETCH(QByteArray, folded);
        // fold returns UTF-8 bytes, so the comparison is byte for byte.
        QCOMPARE(TextFolding::fold(text, options), folded);
    }

    // Characters fold through a table; it must give what folding the whole text at once gives, for
    // every character of the Basic Multilingual Plane, alone and among marks and neighbours.
    void foldingTableMatchesWholeTextFolding()
    {
        // The reference works on code points: it decomposes to form D only when marks are to be
        // removed, skips non-spacing marks, applies simple case folding, and appends each result
        // as UTF-8.
        const auto reference = [](const QString &text, int options) {
            const QString decomposed
                = options & TextFolding::DiacriticInsensitive ? text.normalized(QString::NormalizationForm_D) : text;
            QByteArray out;
            for (const char32_t c : decomposed.toUcs4()) {
                if ((options & TextFolding::DiacriticInsensitive) && QChar::category(c) == QChar::Mark_NonSpacing)
                    continue;
                const char32_t folded = options & TextFolding::CaseInsensitive ? QChar::toCaseFolded(c) : c;
                out += QStringView(QChar::fromUcs4(folded)).toUtf8();
            }
            return out;
        };
        // The masks 1, 2 and 3 are checked in turn, and the mismatch count restarts at zero for
        // each.
        for (const int options : { 1, 2, 3 }) {
            int mismatches = 0;
            // The loop starts at 0x80, so ASCII is covered only by the rows above; lone surrogates
            // are skipped because they are not characters on their own.
            for (char32_t c = 0x80; c < 0x10000; ++c) {
                if (QChar::isSurrogate(c))
                    continue;
                const QChar character { char16_t(c) };
                // Each character is tried in three settings: alone, followed by combining marks
                // and a letter, and after a precomposed é with combining marks after it.
                for (const QString &text : { QString(character), QString(character) + QStringLiteral("\u0316\u0301x"),
                         QStringLiteral("\u00E9") + character + QStringLiteral("\u0F72\u0F71") }) {
                    // The prefix increment makes the fifth comparison false, so at most four
                    // mismatches are printed, but every mismatch still counts toward the final
                    // check.
                    if (TextFolding::fold(text, options) != reference(text, options) && ++mismatches < 5)
                        qWarning("U+%04X, options %d", unsigned(c), options);
                }
            }
            QCOMPARE(mismatches, 0);
        }
    }

    // For every start index, the cut must not fall before the start, and folding the text up to
    // the cut must give a prefix of folding the whole text.
    void prefixBoundary()
    {
        const QString text = QStringLiteral("ÄÖÜ straße Cafe\u0301 ΆΣ \U0001F600 end");
        for (qsizetype from = 0; from <= text.size(); ++from) {
            const qsizetype cut = TextFolding::prefixBoundary(text, from);
            QVERIFY(cut >= from);
            // QStringView::first needs the cut to be at most the text's size, so this line also
            // depends on the boundary never passing the end.
            QVERIFY(TextFolding::fold(text).startsWith(TextFolding::fold(QStringView(text).first(cut))));
        }
        // From index 0 the cut skips the three umlauted letters and lands on the space at index 3;
        // for "ÄÖ", where no character follows, it lands at the end, 2.
        QCOMPARE(TextFolding::prefixBoundary(text, 0), 3);
        QCOMPARE(TextFolding::prefixBoundary(QStringLiteral("ÄÖ"), 0), 2);
    }

    // In these rows '*' matches any run, including an empty one, and '?' matches exactly one
    // character; every other character is literal, and a pattern without a star must match the
    // whole text.
    void matching_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("substring") << "*fox*" << "the red fox ran" << true;
        QTest::newRow("substring missing") << "*wolf*" << "the red fox ran" << false;
        QTest::newRow("exact") << "fox" << "fox" << true;
        QTest::newRow("exact is whole") << "fox" << "foxes" << false;
        QTest::newRow("prefix") << "fox*" << "foxes" << true;
        QTest::newRow("suffix") << "*es" << "foxes" << true;
        QTest::newRow("suffix missing") << "*ex" << "foxes" << false;
        // Prefix and suffix would have to share the middle a of "aba", so the match is refused;
        // "abba" is the shortest text that fits both ends.
        QTest::newRow("both ends overlap refused") << "ab*ba" << "aba" << false;
        QTest::newRow("both ends") << "ab*ba" << "abba" << true;
        QTest::newRow("question one character") << "*c?t*" << "a cat sat" << true;
        QTest::newRow("question not zero") << "*c?t*" << "ct" << false;
        // é is two bytes in UTF-8 and € is three, so '?' must cover one whole character rather
        // than one byte.
        QTest::newRow("question is one non-ASCII character") << "*caf?*" << QStringLiteral("le café") << true;
        QTest::newRow("question at the end") << "*fo?" << QStringLiteral("le fo€") << true;
        QTest::newRow("stars in a row") << "**a**b**" << "xaxbx" << true;
        QTest::newRow("order matters") << "*b*a*" << "ab" << false;
        // The first "ab" at 0 is taken, and "ac" is then found at 5 after it, so placing each
        // piece leftmost still reaches the match.
        QTest::newRow("leftmost piece then the rest") << "*ab*ac*" << "abab ac" << true;
        QTest::newRow("star alone") << "*" << "" << true;
        QTest::newRow("empty pattern") << "" << "" << true;
        QTest::newRow("empty pattern, text") << "" << "a" << false;
        // The dot, the brackets and the backslash in these rows are ordinary characters.
        QTest::newRow("regex characters are literal") << "*a.c*" << "abc" << false;
        QTest::newRow("brackets are literal") << "*[a]*" << "[a]" << true;
        QTest::newRow("backslash is literal") << "*\\d*" << "a\\d" << true;
    }
    void matching()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        // Pattern and text are both converted to UTF-8 before matching, so the matcher works on
        // bytes.
        QCOMPARE(GlobPattern(pattern.toUtf8()).matches(text.toUtf8()), matches);
    }

    // Patterns that make a backtracking matcher take exponential or quadratic time run in about one
    // pass over a text of millions of characters.
    void longTextsRunInBoundedTime()
    {
        // Four million 'a' bytes, large enough that anything worse than about linear time would
        // exceed the limit below.
        const QByteArray text(4'000'000, 'a');
        QElapsedTimer timer;
        timer.start();
        // Ten 'a' pieces with no 'b' in the text; a backtracking matcher would try a combinatorial
        // number of placements before failing.
        QVERIFY(!GlobPattern("*a*a*a*a*a*a*a*a*a*a*b*").matches(text));
        QVERIFY(!GlobPattern("*aaaaaaaaaaaaaaaaaaab*").matches(text));
        QVERIFY(GlobPattern("*a?a?a?a*").matches(text));
        // This case uses a text of 200,000 bytes rather than the four million above.
        QVERIFY(!GlobPattern("*a?a?a?b*").matches(QByteArray(200'000, 'a')));
        // All four cases together must finish under 3000 ms, and the failure message prints the
        // measured time.
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    }
};

// QTEST_GUILESS_MAIN creates a QCoreApplication, so the test needs no GUI.
QTEST_GUILESS_MAIN(tst_GlobPattern)
#include "tst_GlobPattern.moc"
