// SPDX-License-Identifier: MIT
#include "library/StringExtensions.h"

#include <QSignalSpy>
#include <QTest>

using namespace StringExtensions;

class tst_StringExtensions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void characterHelpers()
    {
        QCOMPARE(ellipse(), QString(QChar(0x2026)));
        QCOMPARE(stringWithCharacter(u'\'').size(), 1);
        // A lone surrogate unit stays one unit.
        QCOMPARE(stringWithCharacter(char16_t(0xD83D)).at(0).unicode(), 0xD83D);

        QString text = QStringLiteral("ab");
        deleteLastCharacter(text);
        QCOMPARE(text, QStringLiteral("a"));
        deleteLastCharacter(text);
        deleteLastCharacter(text);
        QCOMPARE(text, QString());
        // Units, not user-perceived characters: half of a surrogate pair goes.
        text = QStringLiteral("x\U0001F600");
        deleteLastCharacter(text);
        QCOMPARE(text.size(), 2);
    }

    void replaceOccurrences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<int>("sensitivity");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("count");
        QTest::newRow("several") << "a-b-c"
                                 << "-"
                                 << "+" << int(Qt::CaseSensitive) << "a+b+c" << 2;
        QTest::newRow("overlapping counted once") << "aaa"
                                                  << "aa"
                                                  << "b" << int(Qt::CaseSensitive) << "ba" << 1;
        QTest::newRow("replacement holds target") << "ab"
                                                  << "a"
                                                  << "aa" << int(Qt::CaseSensitive) << "aab" << 1;
        QTest::newRow("none") << "abc"
                              << "x"
                              << "y" << int(Qt::CaseSensitive) << "abc" << 0;
        QTest::newRow("empty target") << "abc"
                                      << ""
                                      << "y" << int(Qt::CaseSensitive) << "abc" << 0;
        QTest::newRow("case insensitive") << "Aa"
                                          << "a"
                                          << "b" << int(Qt::CaseInsensitive) << "bb" << 2;
    }
    void replaceOccurrences()
    {
        QFETCH(QString, text);
        QFETCH(QString, target);
        QFETCH(QString, replacement);
        QFETCH(int, sensitivity);
        QFETCH(int, count);
        QCOMPARE(replaceOccurrencesOfString(text, target, replacement, Qt::CaseSensitivity(sensitivity)), count);
        QTEST(text, "result");
    }

    void beginsWith()
    {
        QVERIFY(stringBeginsWithString(QStringLiteral("abc"), QString()));
        QVERIFY(stringBeginsWithString(QString(), QString()));
        QVERIFY(stringBeginsWithString(QStringLiteral("abc"), QStringLiteral("ab")));
        QVERIFY(!stringBeginsWithString(QStringLiteral("abc"), QStringLiteral("AB")));
        QVERIFY(stringBeginsWithString(QStringLiteral("abc"), QStringLiteral("AB"), Qt::CaseInsensitive));
        QVERIFY(!stringBeginsWithString(QStringLiteral("a"), QStringLiteral("ab")));
    }

    void leadingInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");
        QTest::newRow("digits") << "2015" << qint64(2015);
        QTest::newRow("stops at non-digit") << "12ab3" << qint64(12);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("no digits") << "W" << qint64(0);
        QTest::newRow("sign and space") << "  -07" << qint64(-7);
        QTest::newRow("saturates") << "99999999999999999999" << std::numeric_limits<qint64>::max();
        QTest::newRow("saturates negative") << "-99999999999999999999" << std::numeric_limits<qint64>::min();
    }
    void leadingInteger()
    {
        QFETCH(QString, text);
        QTEST(StringExtensions::leadingInteger(text), "value");
    }

    void fileSystemRepresentation()
    {
        QCOMPARE(stringWithFileSystemRepresentation("/tmp/caf\xc3\xa9"), QStringLiteral("/tmp/caf\u00e9"));
        QCOMPARE(stringWithFileSystemRepresentation(nullptr), QString());
    }
};

QTEST_GUILESS_MAIN(tst_StringExtensions)
#include "tst_StringExtensions.moc"
