// SPDX-License-Identifier: MIT
#include "shared/StandardColors.h"

#include <QSignalSpy>
#include <QTest>

using Member = const QColor &(*)();
// Registers the function-pointer type so a test column can hold a StandardColors member.
Q_DECLARE_METATYPE(Member)

class tst_StandardColors : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each row pairs a member with its expected red, green, blue and alpha as fractions from 0 to
    // 1.
    void components_data()
    {
        QTest::addColumn<Member>("member");
        QTest::addColumn<QList<double>>("rgba");
        QTest::newRow("deepTeal") << &StandardColors::deepTeal << QList<double> { 0.07, 0.28, 0.30, 1 };
        QTest::newRow("darkTeal") << &StandardColors::darkTeal << QList<double> { 0.08, 0.34, 0.36, 1 };
        QTest::newRow("mediumTeal") << &StandardColors::mediumTeal << QList<double> { 0.20, 0.58, 0.60, 1 };
        QTest::newRow("teal") << &StandardColors::teal << QList<double> { 0.32, 0.68, 0.70, 1 };
        QTest::newRow("lightTeal") << &StandardColors::lightTeal << QList<double> { 0.50, 0.81, 0.83, 1 };
        QTest::newRow("paleTeal") << &StandardColors::paleTeal << QList<double> { 0.70, 0.91, 0.93, 1 };
        QTest::newRow("amber") << &StandardColors::amber << QList<double> { 0.99, 0.80, 0.20, 1 };
        QTest::newRow("gray80") << &StandardColors::gray80 << QList<double> { 0.8, 0.8, 0.8, 1 };
        QTest::newRow("gray20") << &StandardColors::gray20 << QList<double> { 0.2, 0.2, 0.2, 1 };
        QTest::newRow("gray85") << &StandardColors::gray85 << QList<double> { 0.85, 0.85, 0.85, 1 };
        QTest::newRow("gray85Translucent")
            << &StandardColors::gray85Translucent << QList<double> { 0.85, 0.85, 0.85, 0.3 };
        QTest::newRow("gray65") << &StandardColors::gray65 << QList<double> { 0.65, 0.65, 0.65, 1 };
        QTest::newRow("gray13") << &StandardColors::gray13 << QList<double> { 0.13, 0.13, 0.13, 1 };
        QTest::newRow("gray50") << &StandardColors::gray50 << QList<double> { 0.5, 0.5, 0.5, 1 };
        QTest::newRow("gray90") << &StandardColors::gray90 << QList<double> { 0.9, 0.9, 0.9, 1 };
        // systemGray is checked against Qt::gray's own components rather than fixed numbers.
        QTest::newRow("systemGray") << &StandardColors::systemGray
                                    << QList<double> { QColor(Qt::gray).redF(), QColor(Qt::gray).greenF(),
                                           QColor(Qt::gray).blueF(), 1 };
    }
    // Each member must return the same object on every call, be in RGB spec, and match the
    // expected components.
    void components()
    {
        QFETCH(Member, member);
        QFETCH(QList<double>, rgba);
        const QColor &colour = member();
        // Equal addresses show the member returns a stored colour rather than a new one each time.
        QCOMPARE(&member(), &colour); // the same object at every read
        // A colour made in another spec fails here even if its converted components match.
        QCOMPARE(colour.spec(), QColor::Rgb);
        const QList<double> read { colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF() };
        // QColor keeps 16-bit components, so values such as 0.07 read back only approximately. A
        // tolerance of 1e-4 covers that.
        for (int i = 0; i < 4; ++i)
            QVERIFY2(
                std::abs(read[i] - rgba[i]) < 1e-4, qPrintable(QStringLiteral("component %1: %2").arg(i).arg(read[i])));
    }
};

QTEST_GUILESS_MAIN(tst_StandardColors)
#include "tst_StandardColors.moc"
