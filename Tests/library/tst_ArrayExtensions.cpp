// SPDX-License-Identifier: MIT
#include "library/ArrayExtensions.h"
#include "library/ObjectExtensions.h"

#include <QSignalSpy>
#include <QTest>

using namespace ArrayExtensions;

namespace {

// Three-way comparator for the searches and removals below, returning -1, 0 or 1 as a sorts
// before, with or after b; for example compareInts(3, 5) is -1.
int compareInts(int a, int b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

}

// Qt Test runs each private slot as a test function, and a slot named X_data supplies the rows
// that QFETCH and QTEST read in X.
class tst_ArrayExtensions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The first cutOff items are joined by ", " and the cut-off text follows with the number of
    // items left put in place of its %d or %ld. In "cut after two", a and b are shown, 4 - 2 = 2
    // are left, so the text is "and 2 more". A cut-off at or past the list size adds no text, and
    // a cut-off of 0 gives the cut-off text alone. In the last row, 3 items are left, %d becomes 3
    // and %% becomes a single %.
    void joinWithCutOff_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<int>("cutOff");
        QTest::addColumn<QString>("cutOffText");
        QTest::addColumn<QString>("text");
        const QStringList abcd { "a", "b", "c", "d" };
        QTest::newRow("cut after two") << abcd << 2 << "and %d more"
                                       << "a, b, and 2 more";
        QTest::newRow("all shown") << abcd << 4 << "and %d more"
                                   << "a, b, c, d";
        QTest::newRow("more than all") << abcd << 9 << "and %d more"
                                       << "a, b, c, d";
        QTest::newRow("none shown") << abcd << 0 << "%ld items"
                                    << "4 items";
        QTest::newRow("plain cut-off text") << abcd << 3 << "..."
                                            << "a, b, c, ...";
        QTest::newRow("empty list") << QStringList() << 2 << "and %d more"
                                    << "";
        // The cut-off text is never handed to printf: other conversions stay as they are.
        QTest::newRow("foreign conversions") << abcd << 1 << "%s %d%% %n"
                                             << "a, %s 3% %n";
    }
    // The separator is always ", ", so it also comes before the cut-off text, as in "a, b, c,
    // ...".
    void joinWithCutOff()
    {
        QFETCH(QStringList, list);
        QFETCH(int, cutOff);
        QFETCH(QString, cutOffText);
        QTEST(componentsJoinedByStringCutOffAfterCountFormattedCutoffString(
                  list, QStringLiteral(", "), cutOff, cutOffText),
            "text");
    }

    // The results show that "to" counts positions in the list as it was before the move: moving A
    // from 0 to 2 puts it before C, giving B A C D, and a "to" of 4, the list size, appends it.
    void moves_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("result");
        QTest::newRow("forward") << 0 << 2 << QStringList { "B", "A", "C", "D" };
        QTest::newRow("backward") << 3 << 1 << QStringList { "A", "D", "B", "C" };
        QTest::newRow("to the end") << 0 << 4 << QStringList { "B", "C", "D", "A" };
        QTest::newRow("in place") << 2 << 2 << QStringList { "A", "B", "C", "D" };
    }
    // The by-object form finds the object by value before moving it, so it agrees with the index
    // form only because the four strings are distinct.
    void moves()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QStringList list { "A", "B", "C", "D" };
        moveObjectAtIndexToIndex(list, from, to);
        QTEST(list, "result");

        QStringList byObject { "A", "B", "C", "D" };
        moveObjectToIndex(byObject, byObject.at(from), to);
        QTEST(byObject, "result");
    }

    // An object that is not in the list is neither inserted nor does it move anything.
    void moveOfAnAbsentObjectChangesNothing()
    {
        QStringList list { "A", "B" };
        moveObjectToIndex(list, QStringLiteral("X"), 0);
        QCOMPARE(list, (QStringList { "A", "B" }));
    }

    // The sorted list holds a duplicate 5. The insert index is the first position whose element is
    // not below the object: both 5 and 4 give 2, and 8 gives 5, the size. The index search returns
    // the position of the first equal element, 2 for the 5s, or NotFound.
    void binarySearches_data()
    {
        QTest::addColumn<QList<int>>("list");
        QTest::addColumn<int>("object");
        QTest::addColumn<qsizetype>("insertIndex");
        QTest::addColumn<qsizetype>("index");
        const QList<int> sorted { 1, 3, 5, 5, 7 };
        QTest::newRow("before equals") << sorted << 5 << qsizetype(2) << qsizetype(2);
        QTest::newRow("past the end") << sorted << 8 << qsizetype(5) << NotFound;
        QTest::newRow("at the start") << sorted << 0 << qsizetype(0) << NotFound;
        QTest::newRow("between") << sorted << 4 << qsizetype(2) << NotFound;
        QTest::newRow("first") << sorted << 1 << qsizetype(0) << qsizetype(0);
        QTest::newRow("last") << sorted << 7 << qsizetype(4) << qsizetype(4);
        QTest::newRow("empty") << QList<int>() << 3 << qsizetype(0) << NotFound;
        QTest::newRow("one element, same") << QList<int> { 3 } << 3 << qsizetype(0) << qsizetype(0);
        QTest::newRow("one element, larger") << QList<int> { 3 } << 4 << qsizetype(1) << NotFound;
        QTest::newRow("one element, smaller") << QList<int> { 3 } << 2 << qsizetype(0) << NotFound;
    }
    // Both searches are given compareInts, the same order the rows' lists are sorted in.
    void binarySearches()
    {
        QFETCH(QList<int>, list);
        QFETCH(int, object);
        QTEST(fastFindInsertIndexForObjectComparator(list, object, compareInts), "insertIndex");
        QTEST(fastIndexOfObjectComparator(list, object, compareInts), "index");
    }

    // Bananas has type 300 and falls between apples and Pears by name, so its index is 2. A type
    // of 200 sorts between 100 and 300 whatever its name, so its index is 1. With no descriptors
    // the result is 0, the front of the list.
    void insertIndexBySortDescriptors()
    {
        // Sorted by type, then by name without regard to case.
        const QList<QVariantMap> journals {
            { { "type", 100 }, { "name", "Unfiled" } },
            { { "type", 300 }, { "name", "apples" } },
            { { "type", 300 }, { "name", "Pears" } },
        };
        // Each descriptor holds a key, true for ascending and a comparison kind; the name
        // descriptor only decides between journals whose types are equal.
        const QList<SortDescriptor> descriptors {
            { QStringLiteral("type"), true, SortDescriptor::Comparison::Default },
            { QStringLiteral("name"), true, SortDescriptor::Comparison::LocalizedCaseInsensitive },
        };
        // valueForKey tells the search how to read a key from one element, so the same search
        // serves any element type.
        const auto valueForKey = [](const QVariantMap &map, const QString &key) { return map.value(key); };
        const QVariantMap bananas { { "type", 300 }, { "name", "Bananas" } };
        QCOMPARE(fastFindInsertIndexForObjectSortDescriptors(journals, bananas, descriptors, valueForKey), 2);
        const QVariantMap smart { { "type", 200 }, { "name", "Zzz" } };
        QCOMPARE(fastFindInsertIndexForObjectSortDescriptors(journals, smart, descriptors, valueForKey), 1);
        QCOMPARE(fastFindInsertIndexForObjectSortDescriptors(journals, smart, {}, valueForKey), 0);
    }

    void listHelpers()
    {
        const QList<int> list { 1, 2, 3, 2 };
        QCOMPARE(arrayByInsertingObjectAtIndex(list, 9, 1), (QList<int> { 1, 9, 2, 3, 2 }));
        // Every element equal to 2 is removed, both of them, not only the first.
        QCOMPARE(arrayByRemovingObject(list, 2), (QList<int> { 1, 3 }));
        QCOMPARE(arrayByRemovingObjectsFromArray(list, { 2, 3 }), (QList<int> { 1 }));
        QCOMPARE(indexesOfObject(list, 2), (QList<qsizetype> { 1, 3 }));
        QVERIFY(intersectsArray(list, { 7, 3 }));
        QVERIFY(!intersectsArray(list, { 7 }));
        // An empty list counts as all equal to any value.
        QVERIFY(areAllObjectsEqual(QList<int> {}, 4));
        QVERIFY(areAllObjectsEqual(QList<int> { 4, 4 }, 4));
        QVERIFY(!areAllObjectsEqual(list, 2));
        QVERIFY(areAllValuesEqual(QVariantMap { { "a", 1 }, { "b", 1 } }, QVariant(1)));

        // The inserted elements keep their order, 7 then 8, starting at index 1.
        QList<int> changed = list;
        insertObjectsFromArrayAtIndex(changed, { 7, 8 }, 1);
        QCOMPARE(changed, (QList<int> { 1, 7, 8, 2, 3, 2 }));
        // Only the first 2, at index 3, is replaced and the trailing 2 stays; replacing an absent
        // 42 changes nothing.
        replaceObjectWithObject(changed, 2, 5);
        QCOMPARE(changed, (QList<int> { 1, 7, 8, 5, 3, 2 }));
        replaceObjectWithObject(changed, 42, 5);
        QCOMPARE(changed, (QList<int> { 1, 7, 8, 5, 3, 2 }));
        // Elements that compare the same as one of the others go, with all their equals.
        QList<int> tens { 11, 25, 19, 30, 11 };
        // Comparing by tens, 10 matches 11, 19 and the second 11, so all three go and 25 and 30
        // remain.
        removeObjectsInArrayUsingComparator(tens, { 10 }, [](int a, int b) { return compareInts(a / 10, b / 10); });
        QCOMPARE(tens, (QList<int> { 25, 30 }));
        removeObjectsEqualTo(changed, 5);
        QCOMPARE(changed, (QList<int> { 1, 7, 8, 3, 2 }));
        removeObjectsEqualTo(tens, 42);
        QCOMPARE(tens, (QList<int> { 25, 30 }));

        // An empty list gives nullopt rather than failing.
        QCOMPARE(firstObject(list), std::optional(1));
        QCOMPARE(firstObject(QList<int> {}), std::nullopt);
        QCOMPARE(arrayWithObject(QStringLiteral("one")), QStringList { QStringLiteral("one") });
    }

    // The encoding is stored as an int column and turned back into an encoding in cArrays. A whole
    // list fails if any one string cannot be encoded, as "ok" next to the euro sign in Latin-1
    // shows. UTF-16 fails even for "a", because its code units contain zero bytes.
    void cArrays_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<bool>("made");
        QTest::addColumn<QByteArrayList>("strings");
        const int utf8 = QStringConverter::Utf8;
        const int latin1 = QStringConverter::Latin1;
        QTest::newRow("UTF-8") << QStringList { "ls", "caf\u00e9", "" } << utf8 << true
                               << QByteArrayList { "ls", "caf\xc3\xa9", "" };
        QTest::newRow("byte order mark kept") << QStringList { QChar(0xFEFF) + QStringLiteral("x") } << utf8 << true
                                              << QByteArrayList { "\xef\xbb\xbfx" };
        QTest::newRow("Latin-1") << QStringList { "caf\u00e9" } << latin1 << true << QByteArrayList { "caf\xe9" };
        QTest::newRow("empty list") << QStringList {} << utf8 << true << QByteArrayList {};
        // No zero-terminated form: the C side would read a different list or a shorter string.
        QTest::newRow("not in Latin-1") << QStringList { "ok", "\u20ac" } << latin1 << false << QByteArrayList {};
        QTest::newRow("zero character") << QStringList { QString(QChar(0)) + "x" } << utf8 << false
                                        << QByteArrayList {};
        QTest::newRow("UTF-16") << QStringList { "a" } << int(QStringConverter::Utf16LE) << false << QByteArrayList {};
        QTest::newRow("lone surrogate") << QStringList { QString(QChar(0xD800)) } << utf8 << false << QByteArrayList {};
    }
    void cArrays()
    {
        QFETCH(QStringList, list);
        QFETCH(int, encoding);
        QFETCH(QByteArrayList, strings);
        // No partial array is returned: either every string converts or the result is nullopt.
        std::optional<CStringArray> made = cArrayUsingEncoding(list, QStringConverter::Encoding(encoding));
        QTEST(made.has_value(), "made");
        if (!made)
            return;
        // The pointers stay valid when the owner moves and the list it was made from is gone.
        list.clear();
        const CStringArray owner = std::move(*made);
        made.reset();
        QCOMPARE(owner.count(), strings.size());
        const char *const *pointers = owner.data();
        for (qsizetype i = 0; i < strings.size(); ++i)
            QCOMPARE(QByteArray(pointers[i]), strings[i]);
        // A null pointer follows the count strings, so C code can walk the array without being
        // told its length.
        QCOMPARE(pointers[strings.size()], nullptr);
    }

    // The key function returns nullopt for a map with no name. Two such maps count as having the
    // same key, while a missing name beside a present one does not; an empty list passes.
    void sameKey()
    {
        const auto name = [](const QVariantMap &map) {
            return map.contains("name") ? std::optional(map.value("name")) : std::nullopt;
        };
        QVERIFY(allHaveSameKey(QList<QVariantMap> {}, name));
        QVERIFY(allHaveSameKey(QList<QVariantMap> { { { "name", "a" } }, { { "name", "a" } } }, name));
        QVERIFY(!allHaveSameKey(QList<QVariantMap> { { { "name", "a" } }, { { "name", "b" } } }, name));
        QVERIFY(allHaveSameKey(QList<QVariantMap> { {}, {} }, name));
        QVERIFY(!allHaveSameKey(QList<QVariantMap> { {}, { { "name", "a" } } }, name));
    }

    // Elements that are not maps are skipped, and so are maps without the key. Positions still
    // count every element, so id 3 is found at index 3.
    void dictionaryElements()
    {
        const QVariantList list { QVariantMap { { "id", 1 }, { "name", "a" } }, QStringLiteral("not a map"),
            QVariantMap { { "id", 2 } }, QVariantMap { { "id", 3 }, { "name", "c" } } };
        QCOMPARE(arrayOfObjectsInDictionariesForKey(list, "name"), (QVariantList { "a", "c" }));
        QVERIFY(containsAtLeastOneDictionaryWithObjectForKey(list, "id"));
        QVERIFY(!containsAtLeastOneDictionaryWithObjectForKey(list, "size"));
        QCOMPARE(indexOfDictionaryWithObjectForKey(list, 3, "id"), 3);
        QCOMPARE(indexOfDictionaryWithObjectForKey(list, 4, "id"), NotFound);
        QCOMPARE(searchForDictionaryWithObjectForKey(list, 2, "id"), std::optional(QVariantMap { { "id", 2 } }));
        QCOMPARE(searchForDictionaryWithObjectForKey(list, "x", "name"), std::nullopt);
    }

    // isSharedWith checks Qt's implicit sharing: a plain copy of a container would share its data
    // until it is written, so false here means that a separate copy was made.
    void deepCopies()
    {
        const QVariantMap inner { { "width", 800 }, { "tags", QVariantList { "a", QVariant(), "b" } } };
        const QVariantList list { 1, QVariant(), inner, QVariantList { QVariantList { "x" } } };
        const QVariantList copy = deepMutableCopy(list);
        // Empty elements go from lists at every depth; map values stay as they are.
        QCOMPARE(copy,
            (QVariantList { 1, QVariantMap { { "width", 800 }, { "tags", QVariantList { "a", "b" } } },
                QVariantList { QVariantList { "x" } } }));
        // Nested containers are copies of their own, not shared with the original.
        QVERIFY(!copy[1].toMap().isSharedWith(list[2].toMap()));
        // The invalid element at index 1 was dropped, so copy[2] corresponds to list[3].
        QVERIFY(!copy[2].toList()[0].toList().isSharedWith(list[3].toList()[0].toList()));

        const QVariantMap map { { "inner", inner }, { "empty", QVariant() } };
        const QVariantMap mapCopy = deepMutableCopy(map);
        QCOMPARE(mapCopy.keys(), map.keys());
        QVERIFY(!mapCopy.value("empty").isValid());
        QVERIFY(!mapCopy.value("inner").toMap().isSharedWith(inner));
        QCOMPARE(mapCopy.value("inner").toMap().value("tags"), (QVariantList { "a", "b" }));
        QCOMPARE(deepMutableCopy(QVariantList {}), QVariantList {});
    }

    // compare gives 0 for equal values and 1 for any difference, in either order, so it tells only
    // equality and not order. Maps are compared by content.
    void compareWithoutOrder()
    {
        QCOMPARE(ObjectExtensions::compare(QStringLiteral("a"), QStringLiteral("a")), 0);
        QCOMPARE(ObjectExtensions::compare(QStringLiteral("a"), QStringLiteral("b")), 1);
        QCOMPARE(ObjectExtensions::compare(QStringLiteral("b"), QStringLiteral("a")), 1);
        QCOMPARE(
            ObjectExtensions::compare(QVariant(QVariantMap { { "k", 1 } }), QVariant(QVariantMap { { "k", 1 } })), 0);
    }

    // Values already present, such as 1, are not added again, and new ones, such as 3, are
    // appended.
    void merges()
    {
        QVariantList numbers { 1, 2 };
        mergeObjectsFromArray(numbers, { 1, 3 });
        QCOMPARE(numbers, (QVariantList { 1, 2, 3 }));

        QVariantMap settings { { "name", "old" }, { "window", QVariantMap { { "width", 800 }, { "height", 500 } } },
            { "recent", QVariantList { "a" } }, { "kept", true } };
        // The incoming scalars replace the old ones, and the nested window map merges key by key,
        // so height survives. Keys found only in the target stay, and new keys are added.
        mergeObjectsFromDictionary(settings,
            { { "name", "new" }, { "window", QVariantMap { { "width", 1024 } } },
                { "recent", QVariantList { "a", "b" } }, { "added", 7 } });
        const QVariantMap expected { { "name", "new" },
            { "window", QVariantMap { { "width", 1024 }, { "height", 500 } } }, { "recent", QVariantList { "a", "b" } },
            { "kept", true }, { "added", 7 } };
        QCOMPARE(settings, expected);

        // Nested lists merge element by element; a map meeting a map merges too.
        QVariantList nested { QVariantList { 1 }, QVariantMap { { "k", 1 } } };
        mergeObjectsFromArray(nested, { QVariantList { 1, 2 }, QVariantMap { { "j", 2 } } });
        QCOMPARE(nested, (QVariantList { QVariantList { 1, 2 }, QVariantMap { { "k", 1 }, { "j", 2 } } }));

        // Merging a list into itself appends nothing and stays finite.
        QVariantList self { 1, 2 };
        // The same list is passed as both target and source.
        mergeObjectsFromArray(self, self);
        QCOMPARE(self, (QVariantList { 1, 2 }));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication; the included .moc file is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_ArrayExtensions)
#include "tst_ArrayExtensions.moc"
