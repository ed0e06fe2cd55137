// SPDX-License-Identifier: MIT
#include "library/DataExtensions.h"

#include <QSignalSpy>
#include <QTest>

class tst_DataExtensions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // hexString writes two uppercase digits per byte and keeps leading zeros, so 00 01 gives
    // "0001". Empty input gives nullopt from hexString but an empty string from base64String. The
    // bytes fb ff produce both the + and / characters and one = pad.
    void texts()
    {
        QCOMPARE(DataExtensions::hexString(QByteArray("\x0a\xff", 2)), std::optional(QStringLiteral("0AFF")));
        QCOMPARE(DataExtensions::hexString(QByteArray("\x00\x01", 2)), std::optional(QStringLiteral("0001")));
        QCOMPARE(DataExtensions::hexString(QByteArray()), std::nullopt);
        QCOMPARE(DataExtensions::base64String(QByteArray("\xfb\xff", 2)), QStringLiteral("+/8="));
        QCOMPARE(DataExtensions::base64String(QByteArray()), QString());
    }

    void bytes()
    {
        const QByteArray data("\x01\xfe\x00\x7f", 4);
        QCOMPARE(DataExtensions::byteAtIndex(data, 1), quint8(0xfe));
        QCOMPARE(DataExtensions::byteAtIndex(data, 2), quint8(0));

        // The tail starts with a NUL byte, so the append must honor the given length instead of
        // stopping at a terminator.
        const char tail[] = { '\0', 'z' };
        QCOMPARE(DataExtensions::dataByAppendingBytes(data, tail, 2), QByteArray("\x01\xfe\x00\x7f\x00z", 6));
        QCOMPARE(DataExtensions::dataByAppendingBytes(data, tail, 0), data);
        // dataByAppendingBytes returns a new array and leaves its input at four bytes.
        QCOMPARE(data.size(), 4);

        QByteArray changed = data;
        DataExtensions::appendByte(changed, 0xff);
        QCOMPARE(changed, QByteArray("\x01\xfe\x00\x7f\xff", 5));
        // The arguments are a start and a length: removing (1, 2) from 01 fe 00 7f ff leaves 01 7f
        // ff.
        DataExtensions::deleteBytesInRange(changed, 1, 2);
        QCOMPARE(changed, QByteArray("\x01\x7f\xff", 3));
        // A zero length at the end index is accepted and changes nothing. Removing (0, 3) then
        // empties the array.
        DataExtensions::deleteBytesInRange(changed, 3, 0);
        DataExtensions::deleteBytesInRange(changed, 0, 3);
        QCOMPARE(changed, QByteArray());
    }
};

QTEST_GUILESS_MAIN(tst_DataExtensions)
#include "tst_DataExtensions.moc"
