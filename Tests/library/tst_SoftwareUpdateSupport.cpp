// SPDX-License-Identifier: MIT
#include "library/SoftwareUpdateSupport.h"

#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using namespace SoftwareUpdateSupport;

class tst_SoftwareUpdateSupport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void systemVersionNumberFromOsRelease_data()
    {
        QTest::addColumn<QByteArray>("contents"); // empty: no file
        QTest::addColumn<int>("number");
        // The result's hex digits spell the version parts as written, with missing parts as 0.
        // "10.11.5" gives 0x10115, "22.04" gives 22, 04 and 0, that is 0x22040, and "12" gives
        // 0x1200.
        QTest::newRow("three parts") << QByteArray("NAME=\"Some OS\"\nVERSION_ID=\"10.11.5\"\n") << 0x10115;
        QTest::newRow("two parts") << QByteArray("VERSION_ID=10.10\n") << 0x10100;
        // Debian's "12" is 12.0.0, not 0.
        QTest::newRow("one part") << QByteArray("ID=debian\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n") << 0x1200;
        QTest::newRow("single quotes") << QByteArray("VERSION_ID='22.04'\n") << 0x22040;
        // A fourth part, a non-numeric value, a missing VERSION_ID or a missing file each give 0.
        QTest::newRow("four parts") << QByteArray("VERSION_ID=\"10.11.5.1\"\n") << 0;
        QTest::newRow("no number") << QByteArray("VERSION_ID=rolling\n") << 0;
        QTest::newRow("no version") << QByteArray("ID=arch\nBUILD_ID=rolling\n") << 0;
        QTest::newRow("no file") << QByteArray() << 0;
    }
    void systemVersionNumberFromOsRelease()
    {
        QFETCH(QByteArray, contents);
        QFETCH(int, number);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("os-release"));
        // An empty contents row writes no file, so the path does not exist.
        if (!contents.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        QCOMPARE(SoftwareUpdateSupport::systemVersionNumberFromOsRelease(path), number);
    }

    void minimumOSText_data()
    {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<bool>("fiveDigits");
        QTest::addColumn<QString>("text");
        // The value's hex text is cut into parts, and each part is read as its leading integer.
        // Four characters split 2, 1, 1, so "1095" gives 10.9.5. Five characters with fiveDigits
        // give "10100" as 10.10.0; without fiveDigits the same text reads 10.1.0.
        QTest::newRow("10.9.5") << qint64(0x1095) << true << "10.9.5";
        QTest::newRow("10.10.0") << qint64(0x10100) << true << "10.10.0";
        QTest::newRow("10.11.5") << qint64(0x10115) << true << "10.11.5";
        QTest::newRow("four-digit slicing") << qint64(0x10100) << false << "10.1.0";
        QTest::newRow("below 65001") << qint64(0xfde8) << true << "0.0.8"; // "fde8": letters read 0
        QTest::newRow("short value") << qint64(0x10) << true << "10.0.0";
        // "101a5" reads as 10.1.5 because the middle part "1a" reads as its leading integer, 1.
        QTest::newRow("letter after digits") << qint64(0x101a5) << true << "10.1.5";
    }
    void minimumOSText()
    {
        QFETCH(qint64, value);
        QFETCH(bool, fiveDigits);
        QFETCH(QString, text);
        QCOMPARE(SoftwareUpdateSupport::minimumOSText(value, fiveDigits), text);
    }

    void browsableURL_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("opens");
        // Only http and https addresses that have a host pass. A file address, another scheme, a
        // relative path, a missing host, an empty text or a non-text value all give nullopt.
        QTest::newRow("https") << QVariant(QStringLiteral("https://example.org/larkway.tar.gz")) << true;
        QTest::newRow("http") << QVariant(QStringLiteral("http://example.org/download")) << true;
        QTest::newRow("file") << QVariant(QStringLiteral("file:///etc/passwd")) << false;
        QTest::newRow("other scheme") << QVariant(QStringLiteral("javascript:alert(1)")) << false;
        QTest::newRow("relative") << QVariant(QStringLiteral("/download")) << false;
        QTest::newRow("no host") << QVariant(QStringLiteral("https:///download")) << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("not a text") << QVariant(qint64(42)) << false;
    }
    void browsableURL()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, opens);
        // Only whether an address comes back is checked, not the address itself.
        QCOMPARE(SoftwareUpdateSupport::browsableURL(value).has_value(), opens);
    }
};

QTEST_GUILESS_MAIN(tst_SoftwareUpdateSupport)
#include "tst_SoftwareUpdateSupport.moc"
