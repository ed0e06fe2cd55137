// SPDX-License-Identifier: MIT
#include "library/VersionString.h"

#include <QSignalSpy>
#include <QTest>

// Tests that version text splits into five numeric fields and that two version strings order
// consistently.
class tst_VersionString : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fields_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QList<int>>("fields");
        // Columns are major, minor, point, product status, development number; status is 0 for d,
        // 1 for a, 2 for b, 3 for fc or rc and 4 for final, so "1.2.3b5" expects 1, 2, 3, 2, 5.
        QTest::newRow("full") << "1.2.3b5" << QList<int> { 1, 2, 3, 2, 5 };
        QTest::newRow("beta without point") << "1.0b2" << QList<int> { 1, 0, 0, 2, 2 };
        QTest::newRow("alpha on major") << "2a" << QList<int> { 2, 0, 0, 1, 0 };
        QTest::newRow("development") << "3.1d12" << QList<int> { 3, 1, 0, 0, 12 };
        QTest::newRow("fc candidate") << "1.0fc1" << QList<int> { 1, 0, 0, 3, 1 };
        QTest::newRow("rc candidate") << "1.0rc2" << QList<int> { 1, 0, 0, 3, 2 };
        // A marker other than d, a, b, fc or rc, including upper case, is expected to leave the
        // version final with development number 0, ignoring the digits after it.
        QTest::newRow("f without c is final") << "1.0f2" << QList<int> { 1, 0, 0, 4, 0 };
        QTest::newRow("upper-case marker is final") << "1.0B2" << QList<int> { 1, 0, 0, 4, 0 };
        QTest::newRow("trailing period is final") << "1.2." << QList<int> { 1, 2, 0, 4, 0 };
        QTest::newRow("plain") << "10.4.11" << QList<int> { 10, 4, 11, 4, 0 };
        // Empty text is still expected to parse, as 0.0.0 final.
        QTest::newRow("empty") << "" << QList<int> { 0, 0, 0, 4, 0 };
    }
    void fields()
    {
        QFETCH(QString, version);
        QFETCH(QList<int>, fields);
        const VersionFields f = returnMajorVersionMinorVersionPointVersionProductStatusDevelopmentVersion(version);
        QCOMPARE((QList<int> { f.major, f.minor, f.point, f.productStatus, f.developmentVersion }), fields);
    }

    void compare_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("other");
        // Expected result is -1, 0 or 1 for version before, equal to or after other.
        QTest::addColumn<int>("result");
        QTest::newRow("same text") << "1.2b3"
                                   << "1.2b3" << 0;
        // Missing fields count as zero, so "1.0" equals "1.0.0".
        QTest::newRow("same fields") << "1.0"
                                     << "1.0.0" << 0;
        QTest::newRow("shorter first") << "1.2"
                                       << "1.2.1" << -1;
        // Beta status 2 sorts below final status 4 when the numbers match.
        QTest::newRow("beta before final") << "1.2b3"
                                           << "1.2" << -1;
        // Fields compare as numbers, not text, so minor 10 exceeds 9.
        QTest::newRow("numeric minor") << "1.10"
                                       << "1.9" << 1;
        QTest::newRow("candidate after beta") << "1.0fc1"
                                              << "1.0b9" << 1;
        QTest::newRow("candidate before final") << "1.0rc2"
                                                << "1.0" << -1;
        QTest::newRow("development before alpha") << "2.0d5"
                                                  << "2.0a1" << -1;
        QTest::newRow("development number") << "2.0b10"
                                            << "2.0b9" << 1;
        QTest::newRow("major decides") << "2"
                                       << "1.99.99" << 1;
    }
    void compare()
    {
        QFETCH(QString, version);
        QFETCH(QString, other);
        QFETCH(int, result);
        QCOMPARE(compareVersionStrings(version, other), result);
        // Swapping the arguments must negate the result, so every row also checks the reverse
        // order.
        QCOMPARE(compareVersionStrings(other, version), -result);
    }
};

QTEST_GUILESS_MAIN(tst_VersionString)
#include "tst_VersionString.moc"
