// SPDX-License-Identifier: MIT
#include "platform/ArrayController.h"

#include "platform/SortDescriptorComparison.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {

// Answers four keys. The setters call didChangeValueForKey so an observing controller reacts;
// writing m_shown directly tells it nothing, which some tests rely on.
class Row : public KeyValueObject
{
public:
    Row(QString name, qint64 rank, bool shown = true)
        : m_name(std::move(name))
        , m_rank(rank)
        , m_shown(shown)
    {
    }
    QVariant valueForKey(const QString &key) const override
    {
        if (key == QLatin1String("name"))
            return m_name;
        if (key == QLatin1String("rank"))
            return m_rank;
        if (key == QLatin1String("shown"))
            return m_shown;
        if (key == QLatin1String("when"))
            return m_when;
        // Any other key gives an invalid QVariant.
        return {};
    }
    void setRank(qint64 rank)
    {
        m_rank = rank;
        didChangeValueForKey(QStringLiteral("rank"));
    }
    void setShown(bool shown)
    {
        m_shown = shown;
        didChangeValueForKey(QStringLiteral("shown"));
    }
    QString m_name;
    qint64 m_rank;
    bool m_shown;
    // Left default-constructed, this is an invalid date; the large-content test leaves some rows
    // that way.
    QDateTime m_when;
};

using RowPointer = std::shared_ptr<Row>;

RowPointer row(const QString &name, qint64 rank, bool shown = true)
{
    return std::make_shared<Row>(name, rank, shown);
}

// Joins the objects' m_name values with spaces. The static_cast requires every object to be a Row,
// as all content in these tests is.
QString names(const QList<ArrayController::Object> &objects)
{
    QStringList list;
    for (const auto &object : objects)
        list << static_cast<Row *>(object.get())->m_name;
    return list.join(QLatin1Char(' '));
}

// Something done to the controller or its rows between two filters.
using Change = std::function<void(ArrayController &, const QList<RowPointer> &)>;

// The predicate shown == true. Dereferencing the optional requires the format to parse.
FilterPredicate shownOnly()
{
    return *FilterPredicate::predicateWithFormat(QStringLiteral("%K == %@"), { QStringLiteral("shown"), true });
}

}

// Registers Change so it can be used as a QTest data column.
Q_DECLARE_METATYPE(Change)

class tst_ArrayController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortIsStableInBothDirections_data()
    {
        QTest::addColumn<bool>("ascending");
        QTest::addColumn<QString>("arranged");
        QTest::newRow("ascending") << true << "a1 b1 c2 d3";
        // Content order is c2 a1 d3 b1. The tie a1 before b1 keeps that content order in both
        // directions; descending reverses only the ranks.
        QTest::newRow("descending") << false << "d3 c2 a1 b1";
    }
    void sortIsStableInBothDirections()
    {
        QFETCH(bool, ascending);
        QFETCH(QString, arranged);
        ArrayController controller;
        // Checks, on every change, that the model's signals and row counts stay consistent.
        QAbstractItemModelTester tester(&controller);
        controller.setContent({ row("c2", 2), row("a1", 1), row("d3", 3), row("b1", 1) });
        controller.setSortDescriptors({ { QStringLiteral("rank"), ascending } });
        QCOMPARE(names(controller.arrangedObjects()), arranged);
        QCOMPARE(controller.rowCount(), 4);
    }

    void filterStaysInForceWhenObjectsComeAndGo()
    {
        ArrayController controller;
        QAbstractItemModelTester tester(&controller);
        const RowPointer hidden = row("h", 0, false);
        const RowPointer a = row("a", 1);
        controller.setSortDescriptors({ { QStringLiteral("rank"), true } });
        controller.setFilterPredicate(shownOnly());
        controller.setContent({ a, hidden });
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("a"));

        // a is already in the content, so it is not added twice: content becomes a, hidden, c, x,
        // b (five objects). x is hidden, so it is filtered out.
        controller.addObjects({ row("c", 3), row("x", 2, false), row("b", 2), a });
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("a b c"));
        QCOMPARE(controller.content().size(), 5);

        // stranger is not in the content and is ignored; the content goes from 5 to 3.
        controller.removeObjects({ a, hidden, row("stranger", 9) });
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("b c"));
        QCOMPARE(controller.content().size(), 3);

        // Equal ranks keep their content order: x was added before b.
        controller.setFilterPredicate(std::nullopt);
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("x b c"));
    }

    // The selection is a set of objects: it follows them through re-sorting, loses those that leave,
    // and never gains added objects.
    void selectionIsKeptByObject()
    {
        ArrayController controller;
        QAbstractItemModelTester tester(&controller);
        QSignalSpy changed(&controller, &ArrayController::selectionChanged);
        const RowPointer a = row("a", 1);
        const RowPointer b = row("b", 2);
        const RowPointer c = row("c", 3);
        controller.setSortDescriptors({ { QStringLiteral("rank"), true } });
        controller.setContent({ a, b, c });
        // stranger is not arranged, so it is dropped. The selection is reported in arranged order,
        // "a c", whatever order it was given in, and it changes once.
        controller.setSelectedObjects({ c, a, row("stranger", 0) });
        QCOMPARE(names(controller.selectedObjects()), QStringLiteral("a c"));
        QCOMPARE(controller.selectionIndexes(), (QList<qsizetype> { 0, 2 }));
        QCOMPARE(changed.size(), 1);

        // Descending puts c at 0 and a at 2, so the indexes stay 0 and 2 while the objects behind
        // them swap.
        controller.setSortDescriptors({ { QStringLiteral("rank"), false } });
        QCOMPARE(controller.selectionIndexes(), (QList<qsizetype> { 0, 2 }));
        QCOMPARE(names(controller.selectedObjects()), QStringLiteral("c a"));

        // Added objects are not selected, and no selectionChanged is emitted.
        controller.addObjects({ row("d", 0), row("e", 9) });
        QCOMPARE(names(controller.selectedObjects()), QStringLiteral("c a"));
        QCOMPARE(changed.size(), 1);

        // The filter hides c, which removes it from the selection with one signal.
        controller.setFilterPredicate(*FilterPredicate::predicateWithFormat("%K != %@", { "name", "c" }));
        QCOMPARE(names(controller.selectedObjects()), QStringLiteral("a"));
        QCOMPARE(changed.size(), 2);

        controller.removeObjects({ a });
        QCOMPARE(controller.selectionCount(), 0);
        QCOMPARE(changed.size(), 3);

        // Arranged is now e(9) b(2) d(0), since a is gone and c is filtered out; index 1 is b.
        controller.setSelectionIndexes({ 1 });
        QCOMPARE(names(controller.selectedObjects()), QStringLiteral("b"));
        // The same pointers keep b selected; the fourth signal came from setSelectionIndexes, not
        // from this call.
        controller.setContent(controller.content()); // the same objects stay selected
        QCOMPARE(names(controller.selectedObjects()), QStringLiteral("b"));
        QCOMPARE(changed.size(), 4);
        // An equal-looking row that is a different object does not keep the selection.
        controller.setContent({ row("b", 2) }); // new objects: nothing stays selected
        QCOMPARE(controller.selectionCount(), 0);
        QCOMPARE(changed.size(), 5);
    }

    void changedKeysRearrangeAtOnceOrWhenAsked()
    {
        ArrayController controller;
        QAbstractItemModelTester tester(&controller);
        const RowPointer a = row("a", 1);
        const RowPointer b = row("b", 2);
        const RowPointer c = row("c", 3);
        controller.setSortDescriptors({ { QStringLiteral("rank"), true } });
        controller.setFilterPredicate(shownOnly());
        controller.setContent({ a, b, c });
        controller.setSelectedObjects({ a });

        // Rank 1 becomes 5 and the rows re-sort at once to b2 c3 a5; the selection follows a to
        // index 2.
        a->setRank(5); // moves last and stays selected
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("b c a"));
        QCOMPARE(controller.selectionIndexes(), (QList<qsizetype> { 2 }));
        // Hiding b removes it through the filter, and showing it again returns it to its sorted
        // place.
        b->setShown(false);
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("c a"));
        b->setShown(true);
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("b c a"));
        // Leaving through the filter clears the selection; showing a again does not reselect it.
        a->setShown(false); // leaving drops it from the selection
        QCOMPARE(controller.selectionCount(), 0);
        a->setShown(true);

        // Bulk mode: changes wait, added objects are still filtered, one rearrangement catches up.
        controller.setAutomaticallyRearrangesObjects(false);
        // While rearranging is off, c's new rank and b's hiding leave the arrangement as it was;
        // the added d lands at the end and the hidden row stays out.
        c->setRank(0);
        b->setShown(false);
        controller.addObjects({ row("d", 4), row("hidden", 1, false) });
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("b c a d"));
        controller.setAutomaticallyRearrangesObjects(true);
        controller.rearrangeObjects();
        // After catching up: c0 d4 a5, with b hidden.
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("c d a"));

        // A row no longer held is not observed.
        controller.removeObjects({ c });
        // After removal, changes to c do not affect the arrangement.
        c->setRank(100);
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("d a"));
    }

    // The order is sorted once and then only filtered: every change of the content or of a sort
    // key must reach that order, in and out of bulk mode.
    void newFiltersKeepTheCurrentOrder()
    {
        ArrayController controller;
        QAbstractItemModelTester tester(&controller);
        const RowPointer a = row("a", 1);
        const RowPointer b = row("b", 2, false);
        const RowPointer c = row("c", 3);
        controller.setSortDescriptors({ { QStringLiteral("rank"), true } });
        controller.setContent({ a, b, c });
        controller.setFilterPredicate(shownOnly());
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("a c"));

        // a moves to rank 4, hidden d (rank 0) arrives and c leaves, all while filtered. Dropping
        // the filter must put hidden b and d in sorted places: d0 b2 a4.
        a->setRank(4); // while shown
        controller.addObjects({ row("d", 0, false) });
        controller.removeObjects({ c });
        controller.setFilterPredicate(std::nullopt);
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("d b a"));

        // In bulk mode the new key counts when arranging catches up, not the one sorted by before.
        controller.setAutomaticallyRearrangesObjects(false);
        b->setRank(9);
        controller.setAutomaticallyRearrangesObjects(true);
        controller.rearrangeObjects();
        // The rank 9 set in bulk mode is the one used: d0 a4 b9.
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("d a b"));
        controller.setFilterPredicate(shownOnly());
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("a"));

        // Many objects at once, then another direction.
        QList<ArrayController::Object> many;
        for (int i = 0; i < 100; ++i)
            many.append(row(QStringLiteral("m%1").arg(i), 10 + i % 3));
        controller.addObjects(many);
        controller.setSortDescriptors({ { QStringLiteral("rank"), false } });
        controller.setFilterPredicate(std::nullopt);
        const QList<ArrayController::Object> &arranged = controller.arrangedObjects();
        QCOMPARE(arranged.size(), 103);
        QCOMPARE(names(arranged.first(2)), QStringLiteral("m2 m5"));
        QCOMPARE(names(arranged.last(3)), QStringLiteral("b a d"));
    }

    // A narrower filter tests only the arranged objects, a wider one only the others; after keys
    // changed in bulk mode, every object.
    void narrowerAndWiderFiltersTestOnlyWhatCanChange()
    {
        ArrayController controller;
        QAbstractItemModelTester tester(&controller);
        const RowPointer hidden = row("b", 2, false);
        // a1, hidden b2, c3 and d4.
        controller.setContent({ row("a", 1), hidden, row("c", 3), row("d", 4) });
        // Shown, and none of the names given.
        const auto shownBut = [](const QStringList &names) {
            QString format = QStringLiteral("(%K == %@)");
            QVariantList arguments { QStringLiteral("shown"), true };
            for (const QString &name : names) {
                format += QStringLiteral(" AND (%K != %@)");
                arguments << QStringLiteral("name") << name;
            }
            return *FilterPredicate::predicateWithFormat(format, arguments);
        };
        controller.setFilterPredicate(shownOnly());
        // A filter with no earlier results tests all four objects.
        QCOMPARE(controller.lastFilterTestCount(), 4);

        // Narrower tests only the arranged a, c and d (3 tests). The next narrower one tests a and
        // c (2). Wider tests only the unarranged b, c and d (3); b fails on shown.
        controller.setFilterPredicate(shownBut({ "d" }), ArrayController::FilterChange::Narrower);
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("a c"));
        QCOMPARE(controller.lastFilterTestCount(), 3);
        controller.setFilterPredicate(shownBut({ "d", "c" }), ArrayController::FilterChange::Narrower);
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("a"));
        QCOMPARE(controller.lastFilterTestCount(), 2);
        controller.setFilterPredicate(shownBut({}), ArrayController::FilterChange::Wider);
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("a c d"));
        QCOMPARE(controller.lastFilterTestCount(), 3);

        // A key changed while rearranging was off: the arrangement is stale, so every object.
        controller.setAutomaticallyRearrangesObjects(false);
        // b's change came in bulk mode, so the next narrower filter tests all four objects and b
        // appears.
        hidden->setShown(true);
        controller.setAutomaticallyRearrangesObjects(true);
        controller.setFilterPredicate(shownBut({ "d" }), ArrayController::FilterChange::Narrower);
        QCOMPARE(controller.lastFilterTestCount(), 4);
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("a b c"));
    }

    // A filter in force a short while ago tests nothing when it comes back, and arranges what a first
    // use would: the objects that came or changed since learnt what it passes. Many at once, or a
    // rearrangement asked for, and every object is tested again.
    void aFilterThatComesBackIsNotTestedAgain_data()
    {
        QTest::addColumn<Change>("change");
        QTest::addColumn<bool>("tested");
        QTest::addColumn<QString>("rows");
        // Each change runs while notC is in force. tested says whether shownOnly tests anything
        // when it comes back; rows is the expected arrangement.
        QTest::newRow("nothing") << Change([](ArrayController &, const QList<RowPointer> &) {}) << false << "a c";
        QTest::newRow("a value told") << Change([](ArrayController &, const QList<RowPointer> &rows) {
            // b is shown through its setter, so the controller learns the new result without
            // testing again.
            rows[1]->setShown(true);
        }) << false << "a b c";
        QTest::newRow("a value changed in silence") << Change([](ArrayController &controller, const QList<RowPointer> &rows) {
            rows[2]->m_shown = false;
            // The silent write is reported through objectsDidChange, so c drops out.
            controller.objectsDidChange({ rows[2] });
        }) << false << "a";
        QTest::newRow("an object added") << Change([](ArrayController &controller, const QList<RowPointer> &) {
            controller.addObjects({ row("e", 0) });
        }) << false << "e a c";
        // Hidden objects and one shown one, at once.
        const auto addMany = [](int hidden) {
            return Change([hidden](ArrayController &controller, const QList<RowPointer> &) {
                QList<ArrayController::Object> many;
                for (int i = 0; i < hidden; ++i)
                    many.append(row(QStringLiteral("m"), 10, false));
                many.append(row("f", 10));
                controller.addObjects(many);
            });
        };
        // 70 hidden rows plus f are added without retesting, but 300 at once make shownOnly test
        // again; both give a c f.
        QTest::newRow("many objects added") << addMany(70) << false << "a c f";
        QTest::newRow("more objects added than are tested for it") << addMany(300) << true << "a c f";
        QTest::newRow("an object removed") << Change([](ArrayController &controller, const QList<RowPointer> &rows) {
            controller.removeObjects({ rows[0] });
        }) << false << "c";
        QTest::newRow("the order") << Change([](ArrayController &controller, const QList<RowPointer> &) {
            controller.setSortDescriptors({ { QStringLiteral("rank"), false } });
        }) << false << "c a";
        QTest::newRow("arranged again when asked") << Change([](ArrayController &controller, const QList<RowPointer> &rows) {
            rows[0]->m_shown = false;
            // The silent write is not reported; rearrangeObjects tests every object again and
            // finds a hidden.
            controller.rearrangeObjects();
        }) << true << "c";
        QTest::newRow("keys changed in bulk") << Change([](ArrayController &controller, const QList<RowPointer> &rows) {
            controller.setAutomaticallyRearrangesObjects(false);
            rows[3]->setShown(true);
            controller.setAutomaticallyRearrangesObjects(true);
        }) << false << "a c d";
    }
    void aFilterThatComesBackIsNotTestedAgain()
    {
        QFETCH(Change, change);
        QFETCH(bool, tested);
        QFETCH(QString, rows);
        ArrayController controller;
        QAbstractItemModelTester tester(&controller);
        const QList<RowPointer> content { row("a", 1), row("b", 2, false), row("c", 3), row("d", 4, false) };
        controller.setSortDescriptors({ { QStringLiteral("rank"), true } });
        // Builds the content from the iterator range, turning each RowPointer into an Object.
        controller.setContent({ content.cbegin(), content.cend() });
        const FilterPredicate notC
            = *FilterPredicate::predicateWithFormat(QStringLiteral("%K != %@"), { QStringLiteral("name"), "c" });
        // Shown, then narrower and back, as a word typed and taken back.
        controller.setFilterPredicate(shownOnly());
        controller.setFilterPredicate(*FilterPredicate::predicateWithFormat(QStringLiteral("(%K == %@) AND (%K != %@)"),
            { QStringLiteral("shown"), true, QStringLiteral("name"), "c" }), ArrayController::FilterChange::Narrower);
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("a"));
        // shownOnly was in force a short while ago, so its return runs zero tests.
        controller.setFilterPredicate(notC);
        controller.setFilterPredicate(shownOnly());
        QCOMPARE(controller.lastFilterTestCount(), 0);
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("a c"));
        controller.setFilterPredicate(notC);

        change(controller, content);
        controller.setFilterPredicate(shownOnly());
        QCOMPARE(controller.lastFilterTestCount() > 0, tested);
        QCOMPARE(names(controller.arrangedObjects()), rows);
        // Kept once tested again.
        controller.setFilterPredicate(notC);
        controller.setFilterPredicate(shownOnly());
        QCOMPARE(controller.lastFilterTestCount(), 0);
        QCOMPARE(names(controller.arrangedObjects()), rows);
    }

    // The first two sort keys' numbers of each arranged row, kept by a rearrangement for readers that
    // would otherwise visit every object; none once a single row moved, or when the key is no number.
    void sortNumbersFollowTheRows()
    {
        ArrayController controller;
        const RowPointer a = row("a", 1);
        const RowPointer b = row("b", 2, false);
        const RowPointer c = row("c", 3);
        controller.setContent({ a, b, c });
        // With no sort descriptors there are no numbers.
        QVERIFY(!controller.arrangedSortNumbers(0)); // no sort key
        controller.setSortDescriptors({ { QStringLiteral("rank"), false } });
        controller.setFilterPredicate(shownOnly());
        const qint64 *numbers = controller.arrangedSortNumbers(0);
        QVERIFY(numbers);
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("c a"));
        // Inverted, as kept for a descending sort: equal ranks stay equal.
        QCOMPARE(numbers[0], ~qint64(3));
        QCOMPARE(numbers[1], ~qint64(1));

        a->setRank(5);
        // a moving drops the numbers until the next arrangement; clearing the filter arranges
        // again.
        QVERIFY(!controller.arrangedSortNumbers(0));
        controller.setFilterPredicate(std::nullopt);
        numbers = controller.arrangedSortNumbers(0);
        QVERIFY(numbers);
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("a c b"));
        QCOMPARE(std::vector<qint64>(numbers, numbers + 3), (std::vector<qint64> { ~qint64(5), ~qint64(3), ~qint64(2) }));

        // Only one sort key, so index 1 has no numbers.
        QVERIFY(!controller.arrangedSortNumbers(1));

        controller.setSortDescriptors({ { QStringLiteral("shown"), true }, { QStringLiteral("rank"), true } });
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("b c a"));
        numbers = controller.arrangedSortNumbers(1);
        QVERIFY(numbers);
        // false sorts before true, so hidden b comes first, then c3 and a5. The ascending rank
        // numbers are stored as they are: 2, 3, 5.
        QCOMPARE(std::vector<qint64>(numbers, numbers + 3), (std::vector<qint64> { 2, 3, 5 }));
        QVERIFY(!controller.arrangedSortNumbers(2));
        // A key changed in bulk leaves them behind until the rows are arranged again.
        controller.setAutomaticallyRearrangesObjects(false);
        c->setRank(9);
        QVERIFY(!controller.arrangedSortNumbers(1));
        controller.setAutomaticallyRearrangesObjects(true);
        controller.rearrangeObjects();
        // With c at 9, the order is b2 a5 c9, so index 1 holds a's 5.
        QCOMPARE(controller.arrangedSortNumbers(1)[1], 5);

        controller.setSortDescriptors({ { QStringLiteral("name"), true } });
        // A text key gives no numbers.
        QVERIFY(!controller.arrangedSortNumbers(0));
    }

    // Most keystrokes of a search keep the same rows: then views are told nothing and keep their
    // selection; a filter that changes the rows resets them once.
    void filterKeepingTheRowsTellsViewsNothing()
    {
        ArrayController controller;
        QAbstractItemModelTester tester(&controller);
        const RowPointer a = row("a", 1);
        const RowPointer b = row("b", 2, false);
        const RowPointer c = row("c", 3);
        controller.setSortDescriptors({ { QStringLiteral("rank"), true } });
        controller.setContent({ a, b, c });
        controller.setFilterPredicate(shownOnly());
        controller.setSelectedObjects({ c });
        QSignalSpy resets(&controller, &QAbstractItemModel::modelReset);
        QSignalSpy arranged(&controller, &ArrayController::arrangedObjectsChanged);
        QSignalSpy selection(&controller, &ArrayController::selectionChanged);

        // The new filter excludes only rank 2 (b), which was already hidden. The rows stay the
        // same, so there is no reset, no arrangedObjectsChanged, and c stays selected.
        controller.setFilterPredicate(*FilterPredicate::predicateWithFormat(QStringLiteral("(%K == %@) AND (%K != %@)"),
            { QStringLiteral("shown"), true, QStringLiteral("rank"), 2 }));
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("a c"));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(arranged.count(), 0);
        QCOMPARE(names(controller.selectedObjects()), QStringLiteral("c"));

        // rank != 3 swaps c for b: one reset, and c leaves the selection with one signal.
        controller.setFilterPredicate(*FilterPredicate::predicateWithFormat(QStringLiteral("%K != %@"),
            { QStringLiteral("rank"), 3 }));
        QCOMPARE(names(controller.arrangedObjects()), QStringLiteral("a b"));
        QCOMPARE(resets.count(), 1);
        QCOMPARE(arranged.count(), 1);
        QCOMPARE(controller.selectedObjects().size(), 0);
        QCOMPARE(selection.count(), 1);
    }

    // Thousands of rows, ties and values that are no numbers (invalid dates, texts) arrange as a
    // stable sort and a filter over every row would, whether the filter runs on several threads or
    // not, and stay so as many rows come at once.
    void largeContentArrangesAsAStableSort_data()
    {
        QTest::addColumn<bool>("concurrently");
        QTest::addColumn<QList<SortDescriptor>>("descriptors");
        const SortDescriptor rankUp { QStringLiteral("rank"), true };
        const SortDescriptor rankDown { QStringLiteral("rank"), false };
        const SortDescriptor whenDown { QStringLiteral("when"), false };
        const SortDescriptor nameUp { QStringLiteral("name"), true };
        for (const bool concurrently : { false, true }) {
            const char *mode = concurrently ? "concurrently" : "on one thread";
            QTest::addRow("rank up, %s", mode) << concurrently << QList<SortDescriptor> { rankUp };
            QTest::addRow("rank down, date down, %s", mode) << concurrently << QList<SortDescriptor> { rankDown, whenDown };
            QTest::addRow("date down, name up, %s", mode) << concurrently << QList<SortDescriptor> { whenDown, nameUp };
        }
    }
    void largeContentArrangesAsAStableSort()
    {
        QFETCH(bool, concurrently);
        QFETCH(QList<SortDescriptor>, descriptors);
        QList<ArrayController::Object> rows;
        const QDateTime start(QDate(2020, 1, 1), QTime(0, 0), Qt::UTC);
        for (int i = 0; i < 9000; ++i) {
            // 7919 shares no factor with 9000, so the names r0…r8999 are distinct but scattered. i
            // % 37 gives many ties, every third row is hidden, every 50th row keeps an invalid
            // date, and the others get hours 0 to 499 after start.
            const RowPointer made = row(QStringLiteral("r%1").arg((i * 7919) % 9000), i % 37, i % 3 != 0);
            if (i % 50 != 0)
                made->m_when = start.addSecs((i * 104729) % 500 * 3600);
            rows.append(made);
        }
        // The expected result is a stable sort where the first descriptor with a nonzero
        // comparison decides, followed by removing rows the filter rejects.
        const auto reference = [&](const QList<ArrayController::Object> &content, const FilterPredicate &filter) {
            QList<ArrayController::Object> sorted = content;
            std::stable_sort(sorted.begin(), sorted.end(), [&](const auto &a, const auto &b) {
                for (const SortDescriptor &descriptor : descriptors) {
                    const int order = compareObjectToObject(
                        descriptor, a->valueForKey(descriptor.key), b->valueForKey(descriptor.key));
                    if (order != 0)
                        return order < 0;
                }
                return false;
            });
            sorted.removeIf([&](const auto &object) { return !filter.evaluateWithObject(*object); });
            return sorted;
        };
        const FilterPredicate filter = *FilterPredicate::predicateWithFormat(
            QStringLiteral("%K == %@ AND %K LIKE[cd] %@"), { QStringLiteral("shown"), true, QStringLiteral("name"), "R*7*" });

        ArrayController controller;
        controller.setFiltersConcurrently(concurrently);
        controller.setSortDescriptors(descriptors);
        // 6000 rows first, then 3000 added at once, so adding many rows must keep the same result.
        controller.setContent(rows.first(6000));
        controller.setFilterPredicate(filter);
        QCOMPARE(controller.arrangedObjects(), reference(rows.first(6000), filter));
        controller.addObjects(rows.sliced(6000));
        QCOMPARE(controller.arrangedObjects(), reference(rows, filter));
        controller.setFilterPredicate(shownOnly());
        QCOMPARE(controller.arrangedObjects(), reference(rows, shownOnly()));
        // Reversing the descriptors swaps which key decides first.
        std::reverse(descriptors.begin(), descriptors.end());
        controller.setSortDescriptors(descriptors);
        QCOMPARE(controller.arrangedObjects(), reference(rows, shownOnly()));
    }

    void manyChangesAtOnce()
    {
        ArrayController controller;
        QAbstractItemModelTester tester(&controller);
        QList<ArrayController::Object> rows;
        for (int i = 0; i < 500; ++i)
            rows.append(row(QString::number(i), (i * 7919) % 500, i % 2 == 0));
        controller.setSortDescriptors({ { QStringLiteral("rank"), true } });
        controller.setFilterPredicate(shownOnly());
        controller.setContent(rows.first(100));
        controller.addObjects(rows.sliced(100));
        QCOMPARE(controller.rowCount(), 250);
        // Removing the first 300 leaves 200 rows, of which 100 are shown.
        controller.removeObjects(rows.sliced(0, 300));
        QCOMPARE(controller.rowCount(), 100);
        qint64 last = -1;
        for (const auto &object : controller.arrangedObjects()) {
            const qint64 rank = object->valueForKey(QStringLiteral("rank")).toLongLong();
            QVERIFY(rank > last);
            last = rank;
        }
    }
};

QTEST_GUILESS_MAIN(tst_ArrayController)
#include "tst_ArrayController.moc"
