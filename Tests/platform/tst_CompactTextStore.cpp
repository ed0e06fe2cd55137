// SPDX-License-Identifier: MIT
#include "platform/CompactTextStore.h"
#include "platform/Parallel.h"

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
    // its first code, after the store has grown many times over.
    void largeVocabulary()
    {
        CompactTextStore store;
        constexpr int Words = 100000;
        const auto text = [](int i) { return "w" + QByteArray::number(i * 7919) + " x" + QByteArray::number(i); };
        QList<QByteArray> codes;
        for (int i = 0; i < Words; ++i)
            codes << store.encode(text(i));
        const quint32 words = store.wordCount();
        QCOMPARE(words, quint32(2 * Words));
        for (int i = Words - 1; i >= 0; --i) {
            QCOMPARE(store.encode(text(i)), codes[i]);
            QCOMPARE(store.decode(codes[i]), text(i));
        }
        QCOMPARE(store.wordCount(), words);
    }

    // Whatever path a pattern takes, the answer is GlobPattern's on the text itself.
    void matchesAsTheText_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        for (const char *pattern : { "*river*", "*rive*", "*iver *", "*er a*", "*r?a*", "*river*garden*", "river*",
                 "*garden", "*", "**", "*sunlightsunlight*", "*tx*", "*\xc3\xa9x*", "*\xc3\xa9*", "*xxxxx*", "*zzz*",
                 "*?*", "*e\nl*", "*line*" })
            QTest::newRow(pattern) << QByteArray(pattern);
    }
    void matchesAsTheText()
    {
        QFETCH(QByteArray, pattern);
        CompactTextStore store;
        const QList<QByteArray> texts { "the river and the garden", "a river", "garden", "", "rivers", "ar ab",
            "two\nlines here", longWord(), "x " + longWord() + " garden" };
        const GlobPattern glob(pattern);
        for (const QByteArray &text : texts) {
            const QByteArray codes = store.encode(text);
            QVERIFY2(store.matches(codes, glob) == glob.matches(text), text.constData());
        }
        // Words that join the vocabulary after a pattern was first tried are tested too.
        const QByteArray later = store.encode("sunlightsunlight river\xc3\xa9xtra zzz");
        QCOMPARE(store.matches(later, glob), glob.matches("sunlightsunlight river\xc3\xa9xtra zzz"));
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
