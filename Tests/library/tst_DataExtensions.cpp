// SPDX-License-Identifier: MIT
#include "library/DataExtensions.h"

#include <QSignalSpy>
#include <QTest>

class tst_DataExtensions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void texts()
    {
        QCOMPARE(DataExtensions::hexString(QByteArray("\x0a\xff", 2)), std::optional(QStringLiteral("0AFF")));
        QCOMPARE(DataExtensions::hexString(QByteArray("\x00\x01", 2)), std::optional(QStringLiteral("0001")));
        QCOMPARE(DataExtensions::hexString(QByteArray()), std::nullopt);
        QCOMPARE(DataExtensions::base64String(QByteArray("\xfb\xff", 2)), QStringLiteral("+/8="));
        QCOMPARE(DataExtensions::base64String(QByteArray()), QString());
    }
};

QTEST_GUILESS_MAIN(tst_DataExtensions)
#include "tst_DataExtensions.moc"
