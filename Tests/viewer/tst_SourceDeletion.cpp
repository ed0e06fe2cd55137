// SPDX-License-Identifier: MIT
#include "platform/NotificationCenter.h"
#include "platform/Progress.h"
#include "platform/widgets/Alert.h"
#include "store/EntryReads.h"
#include "store/JournalReads.h"
#include "store/NoteManagerNotifications.h"
#include "store/NoteManagerUserInfoKeys.h"
#include "store/SaveRequest.h"
#include "store/SaveTransaction.h"
#include "support/JournalLibrary.h"
#include "support/QuietSidebarHost.h"
#include "support/StoreFolders.h"
#include "viewer/ProgressViewController.h"
#include "viewer/SourceOutlineModel.h"
#include "viewer/SourceOutlineView.h"
#include "viewer/SourceViewController.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A store that refuses one transaction, counted from 1 over all requests, and reports each
// transaction it applied.
class RefusingStore : public NoteManager
{
public:
    // Transaction number to refuse, 1-based; the counter is pre-incremented before the comparison,
    // so 0 never matches and nothing is refused.
    int refuseTransaction = 0;
    int transactions = 0;
    int requests = 0;
    std::function<void(const SaveTransaction &)> applied;
    // Wraps whatever step the request already had. Each transaction is counted, the chosen one is
    // refused, and the rest are handed to the inner step, or applied directly when there is none.
    // The base class then runs the request with the wrapped step.
    bool executeSaveRequest(SaveRequest &request) override
    {
        ++requests;
        const SaveRequest::TransactionStep inner = request.transactionStep();
        request.setTransactionStep(
            [this, inner](const SaveTransaction &transaction, const std::function<bool()> &apply) {
                // Returning false without calling apply means the refused transaction's change is
                // never applied.
                if (++transactions == refuseTransaction)
                    return false;
                const bool done = inner ? inner(transaction, apply) : apply();
                // Only transactions that actually went through are reported to the hook.
                if (done && applied)
                    applied(transaction);
                return done;
            });
        return NoteManager::executeSaveRequest(request);
    }
};

// Records each delegate call as a short string in call order, so a test can compare the exact
// sequence in one check.
class Host : public TestSupport::QuietSidebarHost
{
public:
    QStringList calls;
    void sourceViewControllerDidSelectFoldersWithIdentifiers(SourceViewController *, const QStringList &ids) override
    {
        calls << QStringLiteral("select ") + ids.join(QLatin1Char(','));
    }
    void sourceViewControllerDidDeselectAll(SourceViewController *) override { calls << QStringLiteral("deselect"); }
    void sourceViewControllerWillStartBulkDatabaseJob(SourceViewController *) override
    {
        calls << QStringLiteral("will");
    }
    void sourceViewControllerDidEndBulkDatabaseJob(SourceViewController *) override { calls << QStringLiteral("did"); }
};

// A sidebar in a window of its own, with its model watched for broken promises.
struct Sidebar
{
    // Members are built in declaration order: window, then controller, then tester. The window
    // therefore exists before the controller is parented to it, and the tester watches the model
    // from the start.
    Sidebar(NoteManager &store, Host &host)
        : controller(new SourceViewController(store, &window))
        , tester(controller->outlineModel(), QAbstractItemModelTester::FailureReportingMode::QtTest)
    {
        controller->setDelegate(&host);
        // Adding the controller to the window's layout makes the window its parent, so destroying
        // the window deletes the raw controller pointer.
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(controller);
        window.resize(260, 600);
        window.show();
    }
    QWidget window;
    SourceViewController *controller;
    QAbstractItemModelTester tester;
};

}

class tst_SourceDeletion : public QObject
{
    Q_OBJECT

    std::unique_ptr<JournalLibrary> m_library;
    // Non-owning pointer to the store whose ownership moves into the library in init. It is valid
    // only between init and cleanup.
    RefusingStore *m_store = nullptr;
    Host m_host;
    // Display names mapped to the identifiers the store gave them.
    QMap<QString, QString> m_ids;

    NoteManager &store() { return m_library->store(); }

    // Home (4 entries) holding Garden (2) with Pond (3) below it, and Kitchen (0).
    void makeHome()
    {
        // Home's subtree holds three subjournals and 4 + 2 + 3 = 9 entries, the counts the
        // deletion question must report.
        m_ids["Home"] = TestSupport::addFolder(store(), "Home");
        m_ids["Garden"] = TestSupport::addFolder(store(), "Garden", m_ids["Home"]);
        m_ids["Pond"] = TestSupport::addFolder(store(), "Pond", m_ids["Garden"]);
        m_ids["Kitchen"] = TestSupport::addFolder(store(), "Kitchen", m_ids["Home"]);
        addEntries("Home", 4);
        addEntries("Garden", 2);
        addEntries("Pond", 3);
    }

    void addEntries(const QString &journal, int count)
    {
        QList<JournalLibrary::Entry> entries;
        const QDateTime day(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
        for (int i = 0; i < count; ++i)
            entries.append({ m_ids.value(journal, journal), QStringLiteral("entry"), QString(), day.addDays(i) });
        m_library->addEntries(entries);
    }

    // No entry names a journal that does not exist.
    void expectNoOrphans()
    {
        // If the store cannot list its entries, the empty fallback makes this check pass
        // vacuously.
        for (const Note &note : store().entries().allNotes().value_or(QList<Note>()))
            QVERIFY2(store().journals().folder(note.folderIdentifier), qPrintable(note.folderIdentifier));
    }

private Q_SLOTS:
    void init()
    {
        // The raw pointer is taken before ownership moves into the library, because the unique_ptr
        // is empty after the move.
        auto refusing = std::make_unique<RefusingStore>();
        m_store = refusing.get();
        m_library = std::make_unique<JournalLibrary>(std::move(refusing));
        QVERIFY(m_library->isOpen());
        // A fresh host clears the calls recorded by the previous test.
        m_host = Host();
        m_ids.clear();
        m_ids["Trash"] = *store().journals().trashFolderIdentifier();
    }

    void cleanup()
    {
        m_library.reset();
        // Observers registered by tests capture locals by reference, so they must go before those
        // locals are out of scope and the next test posts notifications.
        NotificationCenter::defaultCenter().removeObserver(this);
    }

    // The question counts every journal and entry below the journal; confirming moves every entry to
    // the Trash and deletes the four journals, deepest first and the journal itself last, in both
    // windows' sidebars.
    void deletesTheTreeAfterAsking()
    {
        makeHome();
        Sidebar first(store(), m_host);
        Sidebar second(store(), m_host);
        first.controller->outlineView()->expandAll();
        second.controller->outlineView()->expandAll();
        first.controller->selectFolderWithIdentifier(m_ids["Home"]);
        QVERIFY(first.controller->validateUserInterfaceItem(QStringLiteral("deleteAction")));
        // Deletions must be announced in the order the store lists Home's descendants, with Home
        // itself last.
        const QStringList expectedOrder
            = store().journals().descendantFolderIdentifiers(m_ids["Home"]).value_or(QStringList())
            + QStringList { m_ids["Home"] };
        QStringList deleted;
        NotificationCenter::defaultCenter().addObserver(
            this, NoteManagerNotifications::folderDeleted(), [&deleted](const Notification &notification) {
                deleted << notification.userInfo.value(NoteManagerUserInfoKeys::folderIdentifier()).toString();
            });
        // Counters are cleared so that only calls made by the deletion run are checked.
        m_host.calls.clear();
        m_store->requests = 0;

        Alert::Script script;
        script.answer(Alert::FirstButton);
        first.controller->deleteAction();
        // Waits for the run to finish, because the sheet's answer may arrive later. Three calls
        // are expected: will, select and did.
        QTRY_COMPARE(m_host.calls.size(), 3);
        QCOMPARE(script.records().size(), 1);
        const Alert::Script::Record question = script.records().first();
        // Counted from makeHome: 3 subjournals (Garden, Pond, Kitchen) and 9 entries.
        QCOMPARE(question.messageText,
            QStringLiteral("Delete the journal 'Home' containing 3 subjournal(s) and 9 entry(s)?"));
        QVERIFY(
            question.informativeText.startsWith(QStringLiteral("Deleting a journal permanently deletes the journal")));
        QCOMPARE(question.buttons, (QStringList { "Delete Journal", "Cancel" }));
        QVERIFY(question.sheet);

        // The selected top-level journal hands its selection to All Journals.
        const QString all = *store().journals().allFolderIdentifier();
        QCOMPARE(m_host.calls, (QStringList { "will", "select " + all, "did" }));
        QCOMPARE(deleted, expectedOrder);
        // The whole tree goes to the store as one save request.
        QCOMPARE(m_store->requests, 1);
        QCOMPARE(store().journals().noteCount(m_ids["Trash"]), 9);
        for (const QString &name : { "Home", "Garden", "Pond", "Kitchen" }) {
            QVERIFY(!store().journals().folder(m_ids[name]));
            QVERIFY(!first.controller->outlineModel()->indexOfFolder(m_ids[name]).isValid());
            QVERIFY(!second.controller->outlineModel()->indexOfFolder(m_ids[name]).isValid());
        }
        QCOMPARE(first.controller->outlineModel()->rowCount(), 3);
        QCOMPARE(second.controller->outlineModel()->rowCount(), 3);
        QCOMPARE(first.controller->selectedFolderIdentifier(), all);
        // The second sidebar had no selection and is given none.
        QVERIFY(!second.controller->selectedFolderIdentifier());
        // Nine entries are below the progress threshold, so no progress sheet is left in the
        // window.
        QVERIFY(first.window.findChildren<ProgressViewController *>().isEmpty());
        expectNoOrphans();
    }

    // Cancel changes nothing; a name with format marks is shown as typed.
    void cancelChangesNothing()
    {
        // The name is made of format markers, which must appear in the question literally.
        m_ids["Odd"] = TestSupport::addFolder(store(), "%@ and %1 %ld");
        Sidebar sidebar(store(), m_host);
        sidebar.controller->selectFolderWithIdentifier(m_ids["Odd"]);
        Alert::Script script;
        script.answer(Alert::SecondButton);
        sidebar.controller->deleteAction();
        // Waits until the scripted answer is consumed, then processes events so any queued work
        // has run before the checks.
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(script.records().first().messageText,
            QStringLiteral("Delete the journal '%@ and %1 %ld' containing 0 subjournal(s) and 0 entry(s)?"));
        QVERIFY(store().journals().folder(m_ids["Odd"]));
        // No bulk job was started, so the store was never asked to change.
        QVERIFY(!m_host.calls.contains(QStringLiteral("will")));
    }

    // More than 1000 entries bring the progress sheet, which counts journals, one unit each.
    void progressSheetAboveOneThousandEntries_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<bool>("sheet");
        // The boundary: exactly 1000 entries brings no sheet, 1001 does.
        QTest::newRow("1000") << 1000 << false;
        QTest::newRow("1001") << 1001 << true;
    }

    void progressSheetAboveOneThousandEntries()
    {
        QFETCH(int, entries);
        QFETCH(bool, sheet);
        m_ids["Big"] = TestSupport::addFolder(store(), "Big");
        m_ids["Small"] = TestSupport::addFolder(store(), "Small", m_ids["Big"]);
        // For 1001 entries, Small gets 501 and Big gets 500; for 1000, each gets 500.
        addEntries("Small", entries - entries / 2);
        addEntries("Big", entries / 2);
        Sidebar sidebar(store(), m_host);

        // The bar's value at the end of each journal's move.
        QList<double> atEachMove;
        QPointer<ProgressViewController> shown;
        // Runs after each applied transaction. It remembers the sheet if one is showing and
        // samples the bar after each journal-contents move.
        m_store->applied = [&](const SaveTransaction &transaction) {
            shown = sidebar.window.findChild<ProgressViewController *>();
            if (shown && transaction.type == SaveTransactionType::MoveFolderContents)
                atEachMove << shown->masterParentProgress().fractionCompleted();
        };
        QVERIFY(sidebar.controller->deleteFolderWithIdentifier(m_ids["Big"]));
        QCOMPARE(store().journals().noteCount(m_ids["Trash"]), entries);
        QCOMPARE(bool(shown), sheet);
        if (!sheet)
            return;
        QCOMPARE(shown->initialTitle(), QStringLiteral("Deleting selected journal and its contents\u2026"));
        // Two journals, Big and Small, give two units.
        QCOMPARE(shown->totalUnitCount(), 2);
        // Each journal's move fills its own unit as it runs, inside the one request.
        QCOMPARE(atEachMove, (QList<double> { 0.5, 1.0 }));
    }

    // A change the store refuses anywhere in the run stores none of it: every journal is still there
    // with its entries, and the user is told.
    void refusedChangeDeletesNoJournal_data()
    {
        QTest::addColumn<int>("refused");
        // The row names place the four moves before the four deletions, so transaction 2 is a move
        // and transactions 5 and 8 are the first and last deletions.
        QTest::newRow("second move") << 2;
        QTest::newRow("first deletion") << 5;
        QTest::newRow("last deletion") << 8;
    }

    void refusedChangeDeletesNoJournal()
    {
        QFETCH(int, refused);
        makeHome();
        Sidebar sidebar(store(), m_host);
        // makeHome's additions also went through the store, so the counters are reset to number
        // only the deletion run.
        m_store->requests = 0;
        m_store->transactions = 0;
        m_store->refuseTransaction = refused;
        Alert::Script script;
        // No question is recorded here; the first-button answer is spent on the single error alert
        // that reports the failure.
        script.answer(Alert::FirstButton);
        QVERIFY(!sidebar.controller->deleteFolderWithIdentifier(m_ids["Home"]));
        QCOMPARE(m_store->requests, 1);
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("The journal 'Home' could not be deleted."));
        // The bulk job starts and ends, but no selection is handed over because nothing was
        // deleted.
        QCOMPARE(m_host.calls, (QStringList { "will", "did" }));
        for (const QString &name : { "Home", "Garden", "Pond", "Kitchen" }) {
            QVERIFY(store().journals().folder(m_ids[name]));
            QVERIFY(sidebar.controller->outlineModel()->indexOfFolder(m_ids[name]).isValid());
        }
        QCOMPARE(store().journals().noteCount(m_ids["Trash"]), 0);
        // Pond, the deepest journal, still holds its 3 entries, so no move was kept.
        QCOMPARE(store().journals().noteCount(m_ids["Pond"]), 3);
        expectNoOrphans();
    }

    // Whatever the run posts, no entry names a journal that is gone by then.
    void noNotificationSeesAnOrphan()
    {
        makeHome();
        Sidebar sidebar(store(), m_host);
        int checked = 0;
        for (const QString &name :
            { NoteManagerNotifications::notesUpdated(), NoteManagerNotifications::folderDeleted() }) {
            // Each observer counts the notification and checks for orphans at the moment it is
            // posted, not only after the run.
            NotificationCenter::defaultCenter().addObserver(this, name, [&](const Notification &) {
                ++checked;
                expectNoOrphans();
            });
        }
        QVERIFY(sidebar.controller->deleteFolderWithIdentifier(m_ids["Home"]));
        // Eight posts in total. The first test sees one folder deletion per journal of the four,
        // so the rest are entry updates.
        QCOMPARE(checked, 8);
        QCOMPARE(store().journals().noteCount(m_ids["Trash"]), 9);
    }
};

// Creates the application object and runs the private slots as tests, with init and cleanup around
// each.
QTEST_MAIN(tst_SourceDeletion)
#include "tst_SourceDeletion.moc"
