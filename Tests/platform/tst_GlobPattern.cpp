// SPDX-License-Identifier: MIT
#include "platform/GlobPattern.h"
#include "platform/TextFolding.h"

#include <QElapsedTimer>
#include <QTest>

class tst_GlobPattern : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void folding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("options");
        QTest::addColumn<QByteArray>("folded");
        const int both = TextFolding::CaseInsensitive | TextFolding::DiacriticInsensitive;
        QTest::newRow("ascii") << "Red FOX" << both << QByteArray("red fox");
        QTest::newRow("precomposed") << QStringLiteral("Café") << both << QByteArray("cafe");
        QTest::newRow("decomposed") << QStringLiteral("Cafe\u0301") << both << QByteArray("cafe");
        QTest::newRow("german") << QStringLiteral("Übermäßig") << both << QByteArray("ubermaßig");
        QTest::newRow("greek") << QStringLiteral("ΆΣ") << both << QStringLiteral("ασ").toUtf8();
        QTest::newRow("outside the BMP") << QStringLiteral("\U0001F600 ok") << both << QStringLiteral("\U0001F600 ok").toUtf8();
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
        QCOMPARE(TextFolding::fold(text, options), folded);
    }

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
        QTest::newRow("both ends overlap refused") << "ab*ba" << "aba" << false;
        QTest::newRow("both ends") << "ab*ba" << "abba" << true;
        QTest::newRow("question one character") << "*c?t*" << "a cat sat" << true;
        QTest::newRow("question not zero") << "*c?t*" << "ct" << false;
        QTest::newRow("question is one non-ASCII character") << "*caf?*" << QStringLiteral("le café") << true;
        QTest::newRow("question at the end") << "*fo?" << QStringLiteral("le fo€") << true;
        QTest::newRow("stars in a row") << "**a**b**" << "xaxbx" << true;
        QTest::newRow("order matters") << "*b*a*" << "ab" << false;
        QTest::newRow("leftmost piece then the rest") << "*ab*ac*" << "abab ac" << true;
        QTest::newRow("star alone") << "*" << "" << true;
        QTest::newRow("empty pattern") << "" << "" << true;
        QTest::newRow("empty pattern, text") << "" << "a" << false;
        QTest::newRow("regex characters are literal") << "*a.c*" << "abc" << false;
        QTest::newRow("brackets are literal") << "*[a]*" << "[a]" << true;
        QTest::newRow("backslash is literal") << "*\\d*" << "a\\d" << true;
    }
    void matching()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QCOMPARE(GlobPattern(pattern.toUtf8()).matches(text.toUtf8()), matches);
    }

    // Patterns that make a backtracking matcher take exponential or quadratic time run in about one
    // pass over a text of millions of characters.
    void longTextsRunInBoundedTime()
    {
        const QByteArray text(4'000'000, 'a');
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!GlobPattern("*a*a*a*a*a*a*a*a*a*a*b*").matches(text));
        QVERIFY(!GlobPattern("*aaaaaaaaaaaaaaaaaaab*").matches(text));
        QVERIFY(GlobPattern("*a?a?a?a*").matches(text));
        QVERIFY(!GlobPattern("*a?a?a?b*").matches(QByteArray(200'000, 'a')));
        QVERIFY2(timer.elapsed() < 3000, qPrintable(QString::number(timer.elapsed())));
    }
};

QTEST_GUILESS_MAIN(tst_GlobPattern)
#include "tst_GlobPattern.moc"
