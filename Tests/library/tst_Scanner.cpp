// SPDX-License-Identifier: MIT
#include "library/Scanner.h"

#include <QSignalSpy>
#include <QTest>

class tst_Scanner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scansStepByStep()
    {
        // The input resembles a date format with a quoted literal, so the scan steps over the
        // quotes one at a time.
        Scanner scanner(QStringLiteral("d 'de' MMMM"));
        QString text;
        // The scan stops just before the quote, leaves the location on it, and sets text to "d ".
        QVERIFY(scanner.scanUpToString(u"'", &text));
        QCOMPARE(text, QStringLiteral("d "));
        // Nothing lies between the location and the stop, so the call fails even though the stop
        // is right there.
        QVERIFY(!scanner.scanUpToString(u"'", &text)); // already at the quote
        QVERIFY(scanner.scanString(u"'"));
        // A failed scanString leaves the location alone, as the remainder read next still starts
        // right after the quote.
        QVERIFY(!scanner.scanString(u"x"));
        QCOMPARE(scanner.scanRemainderOfString(), QStringLiteral("de' MMMM"));
        // Reading the remainder does not advance, so the same text comes back twice.
        QCOMPARE(scanner.scanRemainderOfString(), QStringLiteral("de' MMMM")); // the location stays
        // When the stop string is absent, the scan takes everything to the end and still succeeds.
        QVERIFY(scanner.scanUpToString(u"?", &text)); // no stop: up to the end
        QCOMPARE(text, QStringLiteral("de' MMMM"));
        QVERIFY(scanner.isAtEnd());
        QCOMPARE(scanner.scanRemainderOfString(), QString());
    }

    void collectsCharactersOfASet()
    {
        Scanner scanner(QStringLiteral("<0a ff>"));
        QString hex = QStringLiteral("untouched");
        // Characters outside the set are skipped rather than ending the scan. "<", the space and
        // ">" are dropped, the output becomes "0aff" (replacing "untouched", not appended to it),
        // and the scanner ends up at the end.
        QVERIFY(scanner.scanAllCharactersFromSet(u"0123456789abcdef", &hex));
        QCOMPARE(hex, QStringLiteral("0aff"));
        QVERIFY(scanner.isAtEnd());
        Scanner none(QStringLiteral("xyz"));
        // When no set character is found, the call fails and leaves the output string as it was.
        QVERIFY(!none.scanAllCharactersFromSet(u"0123456789", &hex));
        QCOMPARE(hex, QStringLiteral("0aff"));
    }

    void floats_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("found");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("location");
        // The location column is the scan position after the call. In "42 rest" the number ends at
        // the space, at index 2.
        QTest::newRow("integer") << "42 rest" << true << 42.0 << 2;
        QTest::newRow("fraction") << "-1.25x" << true << -1.25 << 5;
        QTest::newRow("leading point") << ".5" << true << 0.5 << 2;
        QTest::newRow("trailing point") << "3." << true << 3.0 << 2;
        QTest::newRow("exponent") << "1.5e3," << true << 1500.0 << 5;
        // "e+" is followed by no digits, so only "2" is taken and the location stays at 1, before
        // the "e".
        QTest::newRow("incomplete exponent") << "2e+" << true << 2.0 << 1;
        // A sign with no digits is no number: the call fails and the location stays at 0.
        QTest::newRow("sign alone") << "-x" << false << 0.0 << 0;
        QTest::newRow("no number") << "abc" << false << 0.0 << 0;
    }
    void floats()
    {
        QFETCH(QString, text);
        QFETCH(bool, found);
        QFETCH(double, value);
        Scanner scanner(text);
        double scanned = 0;
        QCOMPARE(scanner.scanCGFloat(&scanned), found);
        QCOMPARE(scanned, value);
        QTEST(int(scanner.scanLocation()), "location");
    }
};

QTEST_GUILESS_MAIN(tst_Scanner)
#include "tst_Scanner.moc"
