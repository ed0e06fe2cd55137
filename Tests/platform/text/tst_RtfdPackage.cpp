// SPDX-License-Identifier: MIT
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextLimits.h"

#include <QTest>
#include <QtEndian>

namespace {

// Builds package bytes by hand, so that broken ones can be made.
struct Builder
{
    // Every package starts with these eight header bytes, and all lengths that follow are
    // big-endian.
    QByteArray bytes = QByteArray("LWRTFD\0\1", 8);
    // Appends a two-byte big-endian value, the width that file() uses for name lengths.
    Builder &u16(quint16 v)
    {
        char b[2];
        qToBigEndian(v, b);
        bytes.append(b, 2);
        return *this;
    }
    // Appends a four-byte big-endian value, used for the file count and for data sizes.
    Builder &u32(quint32 v)
    {
        char b[4];
        qToBigEndian(v, b);
        bytes.append(b, 4);
        return *this;
    }
    // Writes one entry as name length, name bytes, data length, then data.
    Builder &file(const QByteArray &name, const QByteArray &data)
    {
        u16(quint16(name.size()));
        bytes.append(name);
        u32(quint32(data.size()));
        bytes.append(data);
        return *this;
    }
};

}

class tst_RtfdPackage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void packsInAFixedOrder();
    void refusesWhatItCannotReadBack();
    void unpackChecksEveryLength_data();
    void unpackChecksEveryLength();
};

void tst_RtfdPackage::packsInAFixedOrder()
{
    const QList<RtfdPackage::File> images
        = { { QStringLiteral("b.png"), "B" }, { QStringLiteral("Ä.jpg"), "CC" }, { QStringLiteral("a b.png"), "A" } };
    const std::optional<QByteArray> packed = RtfdPackage::pack("{\\rtf1 x}", images);
    QVERIFY(packed);
    // The count covers the text plus three images. TXT.rtf comes first, then the images sorted by
    // their UTF-8 name bytes, so "Ä.jpg", whose first byte is 0xC3, sorts after "b.png".
    const QByteArray expected = Builder()
                                    .u32(4)
                                    .file("TXT.rtf", "{\\rtf1 x}")
                                    .file("a b.png", "A")
                                    .file("b.png", "B")
                                    .file("\xc3\x84.jpg", "CC")
                                    .bytes;
    QCOMPARE(*packed, expected);
    // Any input order packs to the same bytes.
    QCOMPARE(RtfdPackage::pack("{\\rtf1 x}", { images.at(2), images.at(0), images.at(1) }), packed);

    RtfdPackage::Contents contents;
    QCOMPARE(RtfdPackage::unpack(*packed, &contents), TextReadResult::Ok);
    QCOMPARE(contents.rtf, QByteArray("{\\rtf1 x}"));
    // Unpacking returns images in the stored sorted order, not the order handed to pack.
    QCOMPARE(contents.images, (QList<RtfdPackage::File> { images.at(2), images.at(0), images.at(1) }));
}

void tst_RtfdPackage::refusesWhatItCannotReadBack()
{
    // Names that pack refuses: empty, with a path separator, "..", the name reserved for the text,
    // with a control character, and 256 characters long.
    for (const QString &bad : { QString(), QStringLiteral("a/b.png"), QStringLiteral(".."), QStringLiteral("TXT.rtf"),
             QStringLiteral("tab\there.png"), QString(256, u'x') })
        QVERIFY2(!RtfdPackage::pack("{\\rtf1}", { { bad, "x" } }), qPrintable(bad));
    // Two images with the same name are refused as well.
    QVERIFY(!RtfdPackage::pack("{\\rtf1}", { { QStringLiteral("a.png"), "1" }, { QStringLiteral("a.png"), "2" } }));
    // One byte over TextLimits::maxImageBytes makes pack fail.
    QVERIFY(!RtfdPackage::pack(
        "{\\rtf1}", { { QStringLiteral("big.png"), QByteArray(TextLimits::maxImageBytes + 1, 'x') } }));
}

void tst_RtfdPackage::unpackChecksEveryLength_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<TextReadResult>("result");

    const QByteArray rtf = "{\\rtf1 x}";
    QTest::newRow("text alone") << Builder().u32(1).file("TXT.rtf", rtf).bytes << TextReadResult::Ok;
    QTest::newRow("empty") << QByteArray() << TextReadResult::Malformed;
    // The same body follows a header that differs only in its last byte.
    QTest::newRow("other magic") << QByteArray("LWRTFD\0\2", 8) + Builder().u32(1).file("TXT.rtf", rtf).bytes.mid(8)
                                 << TextReadResult::Malformed;
    QTest::newRow("no files") << Builder().u32(0).bytes << TextReadResult::Malformed;
    // Only two of the four count bytes are present.
    QTest::newRow("count cut short") << Builder().bytes + QByteArray("\0\0", 2) << TextReadResult::Malformed;
    // A count no input could hold is reported as TooLarge. A count the bytes merely fall short of
    // is Malformed.
    QTest::newRow("too many files") << Builder().u32(0xffffffff).file("TXT.rtf", rtf).bytes << TextReadResult::TooLarge;
    QTest::newRow("more files than bytes") << Builder().u32(3).file("TXT.rtf", rtf).bytes << TextReadResult::Malformed;
    // The name length is 500, but only seven bytes follow.
    QTest::newRow("name past the end") << Builder().u32(1).u16(500).bytes + "TXT.rtf" << TextReadResult::Malformed;
    // The data size says 100, but only the nine bytes of the text follow. The .mid(8) keeps just
    // the four-byte value, without the header.
    QTest::newRow("size past the end") << Builder().u32(1).u16(7).bytes + "TXT.rtf" + Builder().u32(100).bytes.mid(8)
            + rtf << TextReadResult::Malformed;
    // A size of 0xffffffff is reported as TooLarge rather than Malformed, even though its data is
    // missing too.
    QTest::newRow("size over the cap") << Builder().u32(1).u16(7).bytes + "TXT.rtf"
            + Builder().u32(0xffffffff).bytes.mid(8)
                                       << TextReadResult::TooLarge;
    QTest::newRow("trailing bytes") << Builder().u32(1).file("TXT.rtf", rtf).bytes + "x" << TextReadResult::Malformed;
    // TXT.rtf must be the first entry and must appear exactly once.
    QTest::newRow("text not first") << Builder().u32(2).file("a.png", "A").file("TXT.rtf", rtf).bytes
                                    << TextReadResult::Malformed;
    QTest::newRow("no text") << Builder().u32(1).file("a.png", "A").bytes << TextReadResult::Malformed;
    QTest::newRow("text twice") << Builder().u32(2).file("TXT.rtf", rtf).file("TXT.rtf", rtf).bytes
                                << TextReadResult::Malformed;
    // Names must be unique and strictly ascending, the order pack writes them in.
    QTest::newRow("same name twice")
        << Builder().u32(3).file("TXT.rtf", rtf).file("a.png", "A").file("a.png", "A").bytes
        << TextReadResult::Malformed;
    QTest::newRow("out of order") << Builder().u32(3).file("TXT.rtf", rtf).file("b.png", "B").file("a.png", "A").bytes
                                  << TextReadResult::Malformed;
    // Names must be plain file names that are non-empty and valid UTF-8.
    QTest::newRow("path in a name") << Builder().u32(2).file("TXT.rtf", rtf).file("../a.png", "A").bytes
                                    << TextReadResult::Malformed;
    QTest::newRow("empty name") << Builder().u32(2).file("TXT.rtf", rtf).file("", "A").bytes
                                << TextReadResult::Malformed;
    QTest::newRow("name not UTF-8") << Builder().u32(2).file("TXT.rtf", rtf).file("a\xff.png", "A").bytes
                                    << TextReadResult::Malformed;
}

void tst_RtfdPackage::unpackChecksEveryLength()
{
    QFETCH(QByteArray, bytes);
    QFETCH(TextReadResult, result);
    RtfdPackage::Contents contents;
    // A sentinel shows that a failed unpack does not write to contents.
    contents.rtf = "untouched";
    QCOMPARE(RtfdPackage::unpack(bytes, &contents), result);
    if (result != TextReadResult::Ok)
        QCOMPARE(contents.rtf, QByteArray("untouched"));
}

QTEST_GUILESS_MAIN(tst_RtfdPackage)
#include "tst_RtfdPackage.moc"
