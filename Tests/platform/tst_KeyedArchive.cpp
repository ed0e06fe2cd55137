// SPDX-License-Identifier: MIT
#include "platform/KeyedArchive.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

// Round-trips values through KeyedArchive and checks that malformed or hostile bytes are refused.
class tst_KeyedArchive : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void valuesComeBackWithTheirTypes()
    {
        // The time has 250 ms and a UTC zone, so the round trip must keep the instant to the
        // millisecond.
        const QDateTime when(QDate(2024, 3, 9), QTime(8, 30, 1, 250), QTimeZone::utc());
        KeyedArchive archive;
        archive.setValue("text", QString::fromUtf8("Tagebuch ✎"));
        archive.setValue("type", 400);
        archive.setValue("favorite", true);
        archive.setValue("latitude", -33.8688);
        archive.setValue("dateCreated", when);
        // The explicit size 2 keeps the leading zero byte.
        archive.setValue("payload", QByteArray("\0\x01", 2));
        archive.setValue("ids", QStringList { "A", "B" });
        archive.setValue("forecast", QVariantMap { { "daily", QVariantMap { { "summary", "Rain" } } } });

        // fromData gives an empty result when parsing fails, so QVERIFY(read) checks that the
        // archive parsed.
        const auto read = KeyedArchive::fromData(archive.toData());
        QVERIFY(read);
        QCOMPARE(read->string("text"), QString::fromUtf8("Tagebuch ✎"));
        QCOMPARE(read->integer("type"), 400);
        QCOMPARE(read->boolean("favorite"), true);
        QCOMPARE(read->real("latitude"), -33.8688);
        QCOMPARE(read->real("type"), 400.0); // an integer is a number
        QCOMPARE(read->date("dateCreated"), when);
        QCOMPARE(read->data("payload"), QByteArray("\0\x01", 2));
        QCOMPARE(read->stringList("ids"), std::optional<QStringList>({ "A", "B" }));
        QCOMPARE(read->map("forecast")->value("daily").toMap().value("summary"), QVariant("Rain"));
        // Eight keys, one for each setValue above.
        QCOMPARE(read->keys().size(), 8);
    }

    void mismatchesAnswerTheDefault()
    {
        // Every key below is stored with a type other than the one it is read as, so each typed
        // getter must return its default.
        const auto read = KeyedArchive::fromData(KeyedArchive::archive({
            { "type", "400" },
            { "name", 5 },
            { "favorite", 1 },
            { "when", "2024-01-01T00:00:00Z" },
            { "ids", QVariantList { "A", 2 } },
            { "payload", "text" },
            { "ratio", 1.5 },
        }));
        QVERIFY(read);
        // Neither a numeric string nor the real 1.5 is read as an integer, even though real
        // accepts an integer.
        QCOMPARE(read->integer("type", 300), 300);
        QCOMPARE(read->integer("ratio", 7), 7);
        QCOMPARE(read->string("name", "fallback"), QString("fallback"));
        QCOMPARE(read->boolean("favorite", false), false);
        QCOMPARE(read->date("when"), QDateTime());
        // A list with a non-string element does not read as a string list.
        QVERIFY(!read->stringList("ids"));
        QCOMPARE(read->data("payload"), QByteArray());
        QVERIFY(!read->map("name"));
        QCOMPARE(read->string("missing", "none"), QString("none"));
        QCOMPARE(read->optionalInteger("type"), std::nullopt);
        // The optional getters give nullopt on a type mismatch or a missing key, and a value when
        // the type fits.
        QCOMPARE(read->optionalInteger("name"), std::optional<qint64>(5));
        QCOMPARE(read->optionalString("name"), std::nullopt);
        QCOMPARE(read->optionalString("payload"), std::optional<QString>("text"));
        QCOMPARE(read->optionalString("missing"), std::nullopt);
        // A missing key gives an invalid QVariant.
        QVERIFY(!read->value("missing").isValid());
    }

    void stringListRoot()
    {
        // The root here is a list; unarchiveStringList needs a list whose elements are all
        // strings, and fromData needs a keyed map.
        const QByteArray data = KeyedArchive::archiveList(QStringList { "Note-1", "Note-2" });
        QCOMPARE(KeyedArchive::unarchiveStringList(data), std::optional<QStringList>({ "Note-1", "Note-2" }));
        QVERIFY(!KeyedArchive::unarchiveStringList(KeyedArchive::archiveList(QVariantList { "a", 1 })));
        QVERIFY(!KeyedArchive::unarchiveStringList(KeyedArchive::archive({ { "a", "b" } })));
        QVERIFY(!KeyedArchive::fromData(data)); // a list is not a keyed archive
    }

    void untrustedInputIsRefused_data()
    {
        QTest::addColumn<QByteArray>("data");
        // A small valid archive that the truncated and trailing-bytes rows start from.
        const QByteArray good = KeyedArchive::archive({ { "text", "hello" }, { "n", 1 } });
        QByteArray deep;
        for (int i = 0; i < 40; ++i)
            deep += char(0xA1) + QByteArray("\x61k"); // {"k": {"k": ...
        deep += char(0xF6);
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("garbage") << QByteArray("not cbor at all");
        // Dropping the last two bytes leaves the archive incomplete.
        QTest::newRow("truncated") << good.left(good.size() - 2);
        // A complete archive followed by one more byte.
        QTest::newRow("trailing bytes") << good + QByteArray("\x01");
        // A map whose key is not text.
        QTest::newRow("integer key") << QByteArray("\xA1\x01\x02", 3);
        // Forty nested levels must be refused under the default limits.
        QTest::newRow("too deep") << deep;
        // A map that claims 2^32 entries in a few bytes.
        QTest::newRow("huge count") << QByteArray("\xBB\x00\x00\x00\x01\x00\x00\x00\x00\x61k\x01", 12);
        // A text that claims more bytes than there are.
        QTest::newRow("long text") << QByteArray("\xA1\x61k\x7A\x7F\xFF\xFF\xFF" "abc", 11);
    }

    void untrustedInputIsRefused()
    {
        QFETCH(QByteArray, data);
        QVERIFY(!KeyedArchive::fromData(data));
    }

    void sizeLimit()
    {
        // A 1000-character text passes the default limits but not a limit of 100 bytes, since the
        // encoded data is larger than that.
        const QByteArray data = KeyedArchive::archive({ { "text", QString(1000, 'x') } });
        QVERIFY(KeyedArchive::fromData(data));
        KeyedArchive::Limits small;
        small.maximumSize = 100;
        QVERIFY(!KeyedArchive::fromData(data, small));
    }
};

QTEST_GUILESS_MAIN(tst_KeyedArchive)
#include "tst_KeyedArchive.moc"
