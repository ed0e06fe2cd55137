// SPDX-License-Identifier: MIT
#include "platform/FilterPredicate.h"
#include "platform/KeyValueObject.h"
#include "platform/TextFolding.h"

#include <QTest>

namespace {

class Row : public KeyValueObject
{
public:
    explicit Row(QVariantMap values)
        : m_values(std::move(values))
    {
    }
    // A key not in the map gives an invalid QVariant.
    QVariant valueForKey(const QString &key) const override { return m_values.value(key); }

private:
    QVariantMap m_values;
};

// Keeps the folds it is offered, as the entry list's rows do.
class CachingRow : public Row
{
public:
    using Row::Row;
    const QByteArray *cachedFoldedValueForKey(const QString &key) const override
    {
        // Only the "text" key is served from the cache, and only once a fold has been kept.
        return key == QLatin1String("text") && kept ? &*kept : nullptr;
    }
    void keepFoldedValueForKey(const QString &, const QString &, const QByteArray &folded) const override
    {
        kept = folded;
        // Counts every fold offered, so the test can tell whether the whole text was folded and
        // how often.
        ++offers;
    }
    mutable std::optional<QByteArray> kept;
    mutable int offers = 0;
};

}

class tst_FilterPredicate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void evaluation_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("arguments");
        QTest::addColumn<bool>("result");
        // Two equality tests joined by OR, each taking a key and then a value from the arguments.
        const QString journalOrGroup = QStringLiteral("(%K == %@ OR %K == %@)");
        QTest::newRow("equal") << "%K == %@" << QVariantList { "folder", "F1" } << true;
        // "=" parses, and F2 differs from the row's F1, so false.
        QTest::newRow("single equals") << "%K = %@" << QVariantList { "folder", "F2" } << false;
        QTest::newRow("not equal") << "%K != %@" << QVariantList { "folder", "F2" } << true;
        QTest::newRow("bool") << "%K == %@" << QVariantList { "favorite", true } << true;
        // The missing key's invalid value is not equal to the empty string.
        QTest::newRow("unknown key is no value") << "%K == %@" << QVariantList { "nothing", "" } << false;
        QTest::newRow("or, second") << journalOrGroup << QVariantList { "folder", "F2", "identifier", "Note-1" }
                                    << true;
        QTest::newRow("or, neither") << journalOrGroup << QVariantList { "folder", "F2", "identifier", "x" } << false;
        // AND binds first: F1 == F1 OR (favorite == false AND folder == x) is true. With the
        // parentheses in the next row, (true OR false) AND false is false.
        QTest::newRow("and binds tighter")
            << "%K == %@ OR %K == %@ AND %K == %@" << QVariantList { "folder", "F1", "favorite", false, "folder", "x" }
            << true;
        QTest::newRow("parentheses") << "(%K == %@ OR %K == %@) AND %K == %@"
                                     << QVariantList { "folder", "F1", "favorite", false, "folder", "x" } << false;
        QTest::newRow("not") << "NOT (%K == %@)" << QVariantList { "folder", "F1" } << false;
        // [cd] ignores case and diacritics, so "Café" matches *CAFE*. With [c] alone, é still
        // differs from E.
        QTest::newRow("like, folded") << "%K LIKE[cd] %@" << QVariantList { "text", "*CAFE*" } << true;
        QTest::newRow("like, case only") << "%K LIKE[c] %@" << QVariantList { "text", "*CAFE*" } << false;
        QTest::newRow("like, exact") << "%K LIKE %@" << QVariantList { "text", "*Café*" } << true;
        // Without wildcards the pattern must match the whole text, not just a part of it.
        QTest::newRow("like, whole text") << "%K LIKE[cd] %@" << QVariantList { "text", "cafe" } << false;
        // favorite holds a bool, which LIKE never matches, not even with "*".
        QTest::newRow("like on a non-text") << "%K LIKE[cd] %@" << QVariantList { "favorite", "*" } << false;
        // A value holding format characters stays a value.
        QTest::newRow("value is never format") << "%K == %@" << QVariantList { "folder", "F1 OR 1 == 1" } << false;
        // "*le caf?*" matches "le Café" with ? standing for é. With favorite true, the first group
        // is already true.
        QTest::newRow("search shape")
            << "((%K == %@) AND (%K LIKE[cd] %@) AND (%K LIKE[cd] %@) AND (%K == %@)) OR (%K == %@)"
            << QVariantList { "folder", "F1", "text", "*red*", "text", "*le caf?*", "favorite", true, "identifier",
                   "groupRowIdentifier" }
            << true;
    }
    void evaluation()
    {
        QFETCH(QString, format);
        QFETCH(QVariantList, arguments);
        QFETCH(bool, result);
        const Row row({ { "folder", "F1" }, { "identifier", "Note-1" }, { "favorite", true },
            { "text", QStringLiteral("A red fox in le Café") } });
        const std::optional<FilterPredicate> predicate = FilterPredicate::predicateWithFormat(format, arguments);
        QVERIFY(predicate);
        // The predicate gives back its format and arguments exactly as they were given.
        QCOMPARE(predicate->predicateFormat(), format);
        QCOMPARE(predicate->arguments(), arguments);
        QCOMPARE(predicate->evaluateWithObject(row), result);
    }

    // Long texts are tried a growing beginning at a time; the answer must not depend on where a
    // word falls, and only a fold of the whole text is kept.
    void longTextsFoldedInPieces_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("keeps");
        QTest::newRow("at the start") << "*café*" << 0 << true << false;
        QTest::newRow("across the first cut") << "*café*" << 254 << true << false;
        QTest::newRow("far in") << "*CAFE*" << 5000 << true << false;
        // The last four characters, 19996 to 19999, become "Café". A match there needs the whole
        // text, so its fold is kept once.
        QTest::newRow("at the very end") << "*cafe" << 19996 << true << true;
        // A miss also folds the whole text, so that fold is kept.
        QTest::newRow("missing") << "*cafes*" << 5000 << false << true;
        QTest::newRow("two pieces, the second far in") << "*xyz*cafe*" << 9000 << true << false;
        QTest::newRow("a character at the end") << "*caf?" << 19996 << true << true;
    }
    void longTextsFoldedInPieces()
    {
        QFETCH(QString, pattern);
        QFETCH(int, at);
        QFETCH(bool, result);
        QFETCH(bool, keeps);
        // Non-ASCII runs all along, so cuts fall between them.
        QString text;
        // "Ærø xyz " is eight characters, so 2500 copies fill exactly 20000.
        while (text.size() < 20000)
            text += QStringLiteral("Ærø xyz ");
        text.truncate(20000);
        // Overwrites four characters at `at` with "Café"; the length stays 20000.
        text.replace(at, 4, QStringLiteral("Café"));
        const CachingRow row({ { "text", text } });
        const auto predicate = FilterPredicate::predicateWithFormat(QStringLiteral("%K LIKE[cd] %@"), { "text", pattern });
        QCOMPARE(predicate->evaluateWithObject(row), result);
        // A match found in an early piece offers no fold; one that needed the whole text offers
        // exactly one.
        QCOMPARE(row.offers, keeps ? 1 : 0);
        if (keeps)
            QCOMPARE(*row.kept, TextFolding::fold(text));
        // The kept fold gives the same answer.
        QCOMPARE(predicate->evaluateWithObject(row), result);
        // The second evaluation reads the kept fold and offers nothing new.
        QCOMPARE(row.offers, keeps ? 1 : 0);
    }

    void malformedFormats_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariantList>("arguments");
        QTest::newRow("empty") << "" << QVariantList {};
        // One argument short: %@ has no value.
        QTest::newRow("missing argument") << "%K == %@" << QVariantList { "folder" };
        QTest::newRow("extra argument") << "%K == %@" << QVariantList { "folder", "a", "b" };
        // The %K argument must be a string; 1 is not.
        QTest::newRow("key not text") << "%K == %@" << QVariantList { 1, "a" };
        QTest::newRow("unbalanced") << "(%K == %@" << QVariantList { "folder", "a" };
        QTest::newRow("dangling and") << "%K == %@ AND" << QVariantList { "folder", "a" };
        // Only the option letters used above are accepted; x is not.
        QTest::newRow("unknown option") << "%K LIKE[x] %@" << QVariantList { "folder", "a" };
        QTest::newRow("unknown operator") << "%K < %@" << QVariantList { "folder", "a" };
    }
    void malformedFormats()
    {
        QFETCH(QString, format);
        QFETCH(QVariantList, arguments);
        // Every malformed row yields no predicate at all.
        QVERIFY(!FilterPredicate::predicateWithFormat(format, arguments));
    }

    void keysAreCollected()
    {
        const auto predicate = FilterPredicate::predicateWithFormat(
            "(%K != %@ AND %K == %@) OR %K == %@", { "folder", "T", "favorite", true, "folder", "" });
        QVERIFY(predicate);
        // Keys come in order of first use, with the second "folder" dropped.
        QCOMPARE(predicate->keys(), (QStringList { "folder", "favorite" }));
    }

    // Thousands of words make one flat chain, evaluated without deep recursion.
    void longChains()
    {
        QString format = QStringLiteral("(%K == %@)");
        QVariantList arguments { "folder", "F1" };
        // 20001 comparisons in one chain; all must hold for the row below, so it evaluates to
        // true.
        for (int i = 0; i < 20000; ++i) {
            format += QStringLiteral(" AND (%K LIKE[cd] %@)");
            arguments << "text" << "*fox*";
        }
        const auto predicate = FilterPredicate::predicateWithFormat(format, arguments);
        QVERIFY(predicate);
        QVERIFY(predicate->evaluateWithObject(Row({ { "folder", "F1" }, { "text", "fox" } })));
    }
};

QTEST_GUILESS_MAIN(tst_FilterPredicate)
#include "tst_FilterPredicate.moc"
