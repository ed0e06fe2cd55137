// SPDX-License-Identifier: MIT
#include "platform/CompactTextStore.h"
#include "platform/Parallel.h"
#include "platform/TextFolding.h"

#include <QTest>

class tst_CompactTextStore : public QObject
{
    Q_OBJECT

    static QByteArray longWord() { return QByteArray("sunlight").repeated(9) + "\xc3\xa9" + QByteArray("x").repeated(70); }

private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("words") << QByteArray("the river and the river");
        QTest::newRow("runs of spaces at both ends") << QByteArray("  two   spaces \n line  ");
        QTest::newRow("only spaces") << QByteArray("     ");
        QTest::newRow("multi-byte") << QByteArray("caf\xc3\xa9 \xe6\x97\xa5\xe8\xa8\x98 na\xc3\xafve");
        QTest::newRow("words longer than a part") << longWord() + " end " + longWord();
        // A word and the spaces after it are larger than the store's blocks of bytes.
        QTest::newRow("a megabyte of spaces") << "word" + QByteArray(1 << 20, ' ') + "end" + QByteArray(1 << 20, ' ');
    }
    void roundTrip()
    {
        QFETCH(QByteArray, text);
        CompactTextStore store;
        const QByteArray codes = store.encode(text);
        QCOMPARE(store.decode(codes), text);
        // Words are stored once.
        const quint32 words = store.wordCount();
        QCOMPARE(store.encode(text), codes);
        QCOMPARE(store.wordCount(), words);
        QCOMPARE(store.decode(store.encode(text + text)), text + text);
    }

    // A vocabulary far larger than the words a thread keeps at hand: each word is found again, under
    // its first code, after the store has grown many times over. Over a million words, so that codes
    // take one to four bytes: the one-word test finds a text's words (and no other) whatever the
    // length of their codes.
    void largeVocabulary()
    {
        CompactTextStore store;
        constexpr int Words = 540000;
        const auto text = [](int i) { return "w" + QByteArray::number(qint64(i) * 7919) + " x" + QByteArray::number(i); };
        QList<QByteArray> codes;
        for (int i = 0; i < Words; ++i)
            codes << store.encode(text(i));
        const quint32 words = store.wordCount();
        QCOMPARE(words, quint32(2 * Words));
        QVERIFY(codes.last().size() >= 8);
        for (int i = Words - 1; i >= 0; --i) {
            QCOMPARE(store.encode(text(i)), codes[i]);
            QCOMPARE(store.decode(codes[i]), text(i));
        }
        QCOMPARE(store.wordCount(), words);
        const QByteArray mixed = store.encode(text(0) + " " + text(70000) + " " + text(Words - 1) + " " + text(5));
        for (const int i : { 0, 1, 63, 64, 8191, 8192, 70000, Words / 2, Words - 1 }) {
            const QByteArray own = "*x" + QByteArray::number(i) + " *";
            QVERIFY2(store.matches(codes[i] + store.encode(" "), GlobPattern(own)), own.constData());
            QVERIFY(store.matches(codes[i], GlobPattern("*w" + QByteArray::number(qint64(i) * 7919) + "*")));
            QVERIFY(!store.matches(codes[i], GlobPattern("*w" + QByteArray::number(qint64(i) * 7919) + "q*")));
        }
        QVERIFY(store.matches(mixed, GlobPattern("*x" + QByteArray::number(Words - 1) + "*")));
        QVERIFY(store.matches(mixed, GlobPattern("*x5*")));
        QVERIFY(!store.matches(mixed, GlobPattern("*x6*")));
    }

    // Whatever path a pattern takes, the answer is GlobPattern's on the text itself.
    void matchesAsTheText_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        for (const char *pattern : { "*river*", "*rive*", "*iver *", "*er a*", "*r?a*", "*river*garden*", "river*",
                 "*garden", "*", "**", "*sunlightsunlight*", "*tx*", "*\xc3\xa9x*", "*\xc3\xa9*", "*xxxxx*", "*zzz*",
                 "*?*", "*e\nl*", "*line*", "*r   g*", "*r g*" })
            QTest::newRow(pattern) << QByteArray(pattern);
    }
    void matchesAsTheText()
    {
        QFETCH(QByteArray, pattern);
        CompactTextStore store;
        const QList<QByteArray> texts { "the river and the garden", "a river", "garden", "", "rivers", "ar ab",
            "two\nlines here", longWord(), "x " + longWord() + " garden", "river" + QByteArray(200, ' ') + "garden" };
        const GlobPattern glob(pattern);
        for (const QByteArray &text : texts) {
            const QByteArray codes = store.encode(text);
            QVERIFY2(store.matches(codes, glob) == glob.matches(text), text.constData());
        }
        // Words that join the vocabulary after a pattern was first tried are tested too.
        const QByteArray later = store.encode("sunlightsunlight river\xc3\xa9xtra zzz");
        QCOMPARE(store.matches(later, glob), glob.matches("sunlightsunlight river\xc3\xa9xtra zzz"));
    }

    // The folded test answers as GlobPattern on the fold of the whole text, and the plain test of the
    // same codes still answers on the text itself.
    void matchesFoldedAsTheFold_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        for (const char *pattern : { "*cafe*", "*caf*", "*e r*", "*naive*", "*river*", "*r?v*", "*cafe*river*", "cafe*",
                 "*sunlight*", "*ee*", "*\xc3\xa9*", "*st*", "*Cafe*", "*x*" })
            QTest::newRow(pattern) << QByteArray(pattern);
    }
    void matchesFoldedAsTheFold()
    {
        QFETCH(QByteArray, pattern);
        CompactTextStore store;
        const QList<QByteArray> texts { "Caf\xc3\xa9 RIVER", "cafe river", "NA\xc3\x8fVE  Caf\xc3\xa9\n",
            "Cafe\xcc\x81 e\xcc\x81" "e", "\xc3\x89" "E", QByteArray("Sunlight").repeated(9) + "\xc3\x89x river",
            "Stra\xc3\x9f" "e", "" };
        const GlobPattern glob(pattern);
        for (const QByteArray &text : texts) {
            const QByteArray codes = store.encode(text);
            const QByteArray fold = TextFolding::fold(QString::fromUtf8(text));
            QVERIFY2(store.matchesFolded(codes, glob) == glob.matches(fold), text.constData());
            QVERIFY2(store.matches(codes, glob) == glob.matches(text), text.constData());
        }
    }

    // A piece typed a letter at a time: each piece's word marks start from the last piece's, and words
    // that came after those marks, or hold the shorter piece only, get answers of their own.
    void growingPieceReusesMarks()
    {
        CompactTextStore store;
        const QList<QByteArray> texts { "a ligature here", "the light on", "sunlight", "nothing at all", "gilt" };
        QList<QByteArray> codes;
        for (const QByteArray &text : texts)
            codes << store.encode(text);
        const QList<QByteArray> pieces { "l", "li", "lig", "ligh", "light", "lighted", "ligh", "igh", "gh" };
        for (qsizetype step = 0; step < pieces.size(); ++step) {
            const GlobPattern glob('*' + pieces[step] + '*');
            if (step == 3) {
                // New words after the shorter pieces' marks were made.
                codes << store.encode("slighted ligament");
            }
            const QList<QByteArray> all = texts + QList<QByteArray> { "slighted ligament" };
            for (qsizetype i = 0; i < codes.size(); ++i)
                QVERIFY2(store.matches(codes[i], glob) == glob.matches(all[i]), pieces[step] + " in " + all[i]);
        }
    }

    // Texts are encoded and tested on several threads at once.
    void concurrentUse()
    {
        CompactTextStore store;
        constexpr int Texts = 4000;
        std::vector<QByteArray> codes(Texts);
        const auto text = [](int i) { return QByteArray("entry ") + QByteArray::number(i % 97) + " word" + QByteArray::number(i); };
        Parallel::forEachIndex(4, [&](qsizetype part) {
            for (int i = int(part); i < Texts; i += 4)
                codes[size_t(i)] = store.encode(text(i));
        });
        const GlobPattern pattern("*word12*");
        std::vector<char> matched(Texts);
        Parallel::forEachIndex(4, [&](qsizetype part) {
            for (int i = int(part); i < Texts; i += 4)
                matched[size_t(i)] = store.matches(codes[size_t(i)], pattern);
        });
        for (int i = 0; i < Texts; ++i) {
            QCOMPARE(store.decode(codes[size_t(i)]), text(i));
            QCOMPARE(bool(matched[size_t(i)]), pattern.matches(text(i)));
        }
    }
};

QTEST_GUILESS_MAIN(tst_CompactTextStore)
#include "tst_CompactTextStore.moc"
