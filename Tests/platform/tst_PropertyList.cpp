// SPDX-License-Identifier: MIT
#include "platform/PropertyList.h"

#include <QtEndian>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

// Registering the enum lets it be a QTest data column.
Q_DECLARE_METATYPE(PropertyList::Format)

namespace {

// The sample holds booleans, 64-bit integers (a negative one and one beyond 32 bits), a double,
// and text with characters XML must escape. It also has a null string, bytes including a zero
// byte, and dates, one of them before 2001, the reference date of the binary form's timestamps.
// Lists and maps appear both empty and nested.
QVariant sample()
{
    return QVariantMap {
        { "flag", true },
        { "off", false },
        { "count", qint64(42) },
        { "negative", qint64(-7) },
        { "large", qint64(1) << 40 },
        { "ratio", 0.1 },
        { "text", QString::fromUtf8("a<b & \"c\" — ünïcode ☂") },
        { "empty", QString() },
        { "bytes", QByteArray("\0\x01\xff", 3) },
        { "when", QDateTime(QDate(2024, 7, 14), QTime(21, 5, 9), QTimeZone::utc()) },
        { "before2001", QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), QTimeZone::utc()) },
        { "list", QVariantList { 1, "two", QVariantList {}, QVariantMap {} } },
        { "nested", QVariantMap { { "inner", QVariantMap { { "deep", 3.5 } } } } },
    };
}

// Nested arrays in the binary form, each object one byte of marker and a 4-byte reference.
QByteArray deepBinaryList(int depth)
{
    // Objects are numbered in order: object i references object i + 1, and the last, at depth,
    // references nothing, so depth levels of nesting give depth + 1 objects.
    QByteArray data("bplist00");
    QList<quint64> offsets;
    for (int i = 0; i <= depth; ++i) {
        offsets << quint64(data.size());
        if (i < depth) {
            data += char(0xA1);
            const quint32 ref = qToBigEndian(quint32(i + 1));
            data += QByteArray(reinterpret_cast<const char *>(&ref), 4);
        } else {
            data += char(0xA0);
        }
    }
    // The offset table follows the objects, with one 8-byte big-endian offset per object, in
    // object order.
    const quint64 table = quint64(data.size());
    for (quint64 offset : offsets) {
        const quint64 big = qToBigEndian(offset);
        data += QByteArray(reinterpret_cast<const char *>(&big), 8);
    }
    // The trailer is 32 bytes: six zero bytes, then offset size 8 and reference size 4 matching
    // what was written above, then the object count, top object 0 and the table's offset. For
    // depth 1, the objects sit at 8 and 13, the table at 14, and the count is 2.
    data += QByteArray(6, '\0') + char(8) + char(4);
    for (quint64 value : { quint64(depth + 1), quint64(0), table }) {
        const quint64 big = qToBigEndian(value);
        data += QByteArray(reinterpret_cast<const char *>(&big), 8);
    }
    return data;
}

}

class tst_PropertyList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<PropertyList::Format>("format");
        QTest::newRow("xml") << PropertyList::Format::Xml;
        QTest::newRow("binary") << PropertyList::Format::Binary;
    }

    void roundTrip()
    {
        QFETCH(PropertyList::Format, format);
        // serialize returns an empty optional on failure. Binary output must start with the
        // bplist00 magic, and XML output must not.
        const auto data = PropertyList::serialize(sample(), format);
        QVERIFY(data);
        QCOMPARE(data->startsWith("bplist00"), format == PropertyList::Format::Binary);
        const auto back = PropertyList::parse(*data);
        QVERIFY(back);
        QCOMPARE(*back, sample());
        // QVariant equality can hold across numeric types, so the type ids are checked too,
        // pinning integers to qint64 and keeping booleans and doubles as they were.
        QCOMPARE(back->toMap().value("count").typeId(), int(QMetaType::LongLong));
        QCOMPARE(back->toMap().value("flag").typeId(), int(QMetaType::Bool));
        QCOMPARE(back->toMap().value("ratio").typeId(), int(QMetaType::Double));
    }

    void xmlForm()
    {
        const auto xml = PropertyList::serialize(
            QVariantMap { { "summary", "Rain & fog" }, { "high", 22 } }, PropertyList::Format::Xml);
        QVERIFY(xml);
        // Keys come out sorted, high before summary, each indented by one tab. The & is escaped as
        // &amp; and 22 is written as an integer element.
        QCOMPARE(*xml,
            QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                       "<plist version=\"1.0\">\n"
                       "<dict>\n"
                       "\t<key>high</key>\n"
                       "\t<integer>22</integer>\n"
                       "\t<key>summary</key>\n"
                       "\t<string>Rain &amp; fog</string>\n"
                       "</dict>\n"
                       "</plist>\n"));
    }

    void valuesAListCannotHold()
    {
        // Each case must yield an empty optional: a null value at the top or nested in a list, a
        // type with no plist form, and an unsigned value above the largest qint64.
        QVERIFY(!PropertyList::serialize(QVariant(), PropertyList::Format::Xml));
        QVERIFY(!PropertyList::serialize(
            QVariantMap { { "k", QVariantList { QVariant() } } }, PropertyList::Format::Binary));
        QVERIFY(!PropertyList::serialize(QVariant::fromValue(QPoint(1, 2)), PropertyList::Format::Xml));
        QVERIFY(!PropertyList::serialize(QVariant(std::numeric_limits<quint64>::max()), PropertyList::Format::Xml));
    }

    void readsHandWrittenXml()
    {
        // The hand-written input has indentation whitespace, a hexadecimal integer, a self-closing
        // empty string and dict, an infinite real, base64 split over lines with whitespace, and a
        // UTC date.
        const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                               "<plist version=\"1.0\">\n"
                               "  <dict>\n"
                               "    <key>Larkway</key>\n"
                               "    <dict>\n"
                               "      <key>1</key>\n"
                               "      <dict>\n"
                               "        <key>CurrentVersion</key><string>1.2.0</string>\n"
                               "        <key>MinimumOSVersion</key><integer>0x10115</integer>\n"
                               "        <key>Notes</key><string/>\n"
                               "        <key>Extra</key><dict/>\n"
                               "        <key>Scale</key><real>+infinity</real>\n"
                               "        <key>Blob</key><data>\n"
                               "          AAEC\n"
                               "          /w==\n"
                               "        </data>\n"
                               "        <key>Released</key><date>2016-05-01T12:00:00Z</date>\n"
                               "      </dict>\n"
                               "    </dict>\n"
                               "  </dict>\n"
                               "</plist>\n";
        const auto value = PropertyList::parse(xml);
        QVERIFY(value);
        const QVariantMap entry = value->toMap().value("Larkway").toMap().value("1").toMap();
        QCOMPARE(entry.value("CurrentVersion"), QVariant("1.2.0"));
        // The 0x prefix is read as hexadecimal into a qint64.
        QCOMPARE(entry.value("MinimumOSVersion"), QVariant(qint64(0x10115)));
        QCOMPARE(entry.value("Notes"), QVariant(QString("")));
        QCOMPARE(entry.value("Extra"), QVariant(QVariantMap()));
        QVERIFY(std::isinf(entry.value("Scale").toDouble()));
        QCOMPARE(entry.value("Blob").toByteArray(), QByteArray("\x00\x01\x02\xff", 4));
        QCOMPARE(entry.value("Released").toDateTime(), QDateTime(QDate(2016, 5, 1), QTime(12, 0), QTimeZone::utc()));
    }

    void malformedInputIsNone_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The valid binary form of sample() is the base for the truncated and bad-trailer rows
        // below.
        const QByteArray binary = *PropertyList::serialize(sample(), PropertyList::Format::Binary);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a list") << QByteArray("garbage");
        QTest::newRow("no plist root") << QByteArray("<dict></dict>");
        QTest::newRow("empty plist") << QByteArray("<plist></plist>");
        QTest::newRow("unclosed") << QByteArray("<plist><array><string>x</string>");
        QTest::newRow("key without value") << QByteArray("<plist><dict><key>a</key></dict></plist>");
        QTest::newRow("value without key") << QByteArray("<plist><dict><string>x</string></dict></plist>");
        // A number must be the whole of its text and must fit in 64 bits; twenty nines exceed
        // qint64.
        QTest::newRow("integer text") << QByteArray("<plist><integer>12abc</integer></plist>");
        QTest::newRow("integer overflow") << QByteArray("<plist><integer>99999999999999999999</integer></plist>");
        QTest::newRow("real text") << QByteArray("<plist><real>fast</real></plist>");
        QTest::newRow("date text") << QByteArray("<plist><date>yesterday</date></plist>");
        QTest::newRow("bad base64") << QByteArray("<plist><data>!!!</data></plist>");
        QTest::newRow("unknown element") << QByteArray("<plist><color>red</color></plist>");
        // A plist holds exactly one root value, with no stray text beside values and nothing after
        // the closing root.
        QTest::newRow("two values") << QByteArray("<plist><true/><false/></plist>");
        QTest::newRow("text beside values") << QByteArray("<plist><array>x<true/></array></plist>");
        QTest::newRow("element after root") << QByteArray("<plist><true/></plist><plist/>");
        // A string's content may hold no elements.
        QTest::newRow("markup in string") << QByteArray("<plist><string>a<b/></string></plist>");
        // Cutting 10 bytes leaves the trailer incomplete. Replacing the last 32 bytes, the whole
        // trailer, with 0xff sets its sizes, count and offsets all to 0xff bytes.
        QTest::newRow("truncated binary") << binary.left(binary.size() - 10);
        QTest::newRow("binary bad trailer") << binary.left(binary.size() - 32) + QByteArray(32, '\xff');
        // 301 nested arrays must be refused while 101 are read (see moderateNestingIsRead), so the
        // depth allowed lies between those. 200001 levels repeat the case far beyond it.
        QTest::newRow("deep binary") << deepBinaryList(300);
        QTest::newRow("huge deep binary") << deepBinaryList(200000);
        // The XML form is held to a nesting cap too: 300 arrays around a single true.
        QByteArray deepXml = "<plist>";
        for (int i = 0; i < 300; ++i)
            deepXml += "<array>";
        deepXml += "<true/>";
        for (int i = 0; i < 300; ++i)
            deepXml += "</array>";
        QTest::newRow("deep xml") << deepXml + "</plist>";
    }

    void malformedInputIsNone()
    {
        QFETCH(QByteArray, data);
        QVERIFY(!PropertyList::parse(data));
    }

    void moderateNestingIsRead()
    {
        // deepBinaryList(100) nests 101 arrays and must still parse to a list.
        const auto value = PropertyList::parse(deepBinaryList(100));
        QVERIFY(value);
        QCOMPARE(value->typeId(), int(QMetaType::QVariantList));
    }
};

QTEST_GUILESS_MAIN(tst_PropertyList)
#include "tst_PropertyList.moc"
