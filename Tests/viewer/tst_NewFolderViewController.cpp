// SPDX-License-Identifier: MIT
#include "platform/NotificationCenter.h"
#include "platform/widgets/Alert.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/JournalReads.h"
#include "store/NoteManagerNotifications.h"
#include "store/SaveRequest.h"
#include "support/JournalLibrary.h"
#include "support/ReadFailingNoteManager.h"
#include "support/StoreFolders.h"
#include "viewer/NewFolderViewController.h"

#include <QPushButton>
#include <QLineEdit>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace {

// When refuse is set, the save fails at once without the base NoteManager save being run;
// otherwise the result of that save is passed on.
class RefusingStore : public TestSupport::ReadFailingNoteManager
{
public:
    bool refuse = false;
    bool executeSaveRequest(SaveRequest &request) override
    {
        return !refuse && NoteManager::executeSaveRequest(request);
    }
};

// The information line expected whenever the sheet's parent is not one of the user's journals.
const QString TopLevel = QStringLiteral("Enter name for the new journal to be created at the top journal level.");

}

class tst_NewFolderViewController : public QObject
{
    Q_OBJECT

    std::unique_ptr<JournalLibrary> m_library;
    // Points into the store that m_library owns; it is valid only while m_library is alive.
    RefusingStore *m_store = nullptr;
    std::unique_ptr<QWidget> m_window;
    // Identifier of the one user journal made in init; its name keeps "%@" so the information line
    // must show it verbatim.
    QString m_home;

    NoteManager &store() { return m_library->store(); }

    // The sheet is created without a parent and presentAsSheetOnPane parents it to the window; the
    // QPointer turns null once the sheet is deleted, which the tests wait for.
    QPointer<NewFolderViewController> present(const std::optional<QString> &selected)
    {
        auto *sheet = new NewFolderViewController(store());
        sheet->setSelectedFolderIdentifier(selected);
        sheet->presentAsSheetOnPane(m_window.get());
        return sheet;
    }

    // The journals that are not built in.
    QList<Folder> userJournals()
    {
        QList<Folder> journals;
        for (const QList<Folder> folders = store().journals().allFolders().value(); const Folder &folder : folders) {
            if (folder.type == FolderType::Regular && folder.identifier != m_home)
                journals << folder;
        }
        return journals;
    }

private Q_SLOTS:
    void init()
    {
        // The store is swapped for RefusingStore; its pointer is kept before ownership moves into
        // the library.
        auto refusing = std::make_unique<RefusingStore>();
        m_store = refusing.get();
        m_library = std::make_unique<JournalLibrary>(std::move(refusing));
        QVERIFY(m_library->isOpen());
        m_home = TestSupport::addFolder(store(), QStringLiteral("Home %@"));
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 400);
        m_window->show();
    }

    void cleanup()
    {
        // The window goes first, taking any sheet still parented to it, before the library whose
        // store the sheets use.
        m_window.reset();
        m_library.reset();
    }

    // A journal of the user's own becomes the parent and is named; anything else means the top level.
    void parentAndInformationLine_data()
    {
        QTest::addColumn<QString>("selected"); // "none", "home" or an identifier
        QTest::addColumn<bool>("inside");
        QTest::newRow("nothing selected") << "none" << false;
        QTest::newRow("All Journals") << HardcodedFolderIdentifiers::all() << false;
        QTest::newRow("Unfiled") << HardcodedFolderIdentifiers::unfiled() << false;
        QTest::newRow("Trash") << HardcodedFolderIdentifiers::trash() << false;
        QTest::newRow("no such journal") << "Folder-gone" << false;
        QTest::newRow("a journal of the user's") << "home" << true;
    }

    void parentAndInformationLine()
    {
        QFETCH(QString, selected);
        QFETCH(bool, inside);
        // "none" maps to no selection, "home" to m_home, and anything else to that literal
        // identifier.
        std::optional<QString> identifier;
        if (selected == QLatin1String("home"))
            identifier = m_home;
        else if (selected != QLatin1String("none"))
            identifier = selected;
        QPointer<NewFolderViewController> sheet = present(identifier);
        QVERIFY(sheet->isVisible());
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->parentWidget(), m_window.get());
        QCOMPARE(sheet->informationTextField()->text(),
            inside ? QStringLiteral("Enter name for the new journal to be created inside the 'Home %@' journal.")
                   : TopLevel);
        // Identifiers that are not the user's journals are dropped to nullopt, not kept.
        QCOMPARE(sheet->selectedFolderIdentifier(), inside ? std::optional(m_home) : std::nullopt);

        // Leading and trailing spaces are typed on purpose; the stored name keeps them.
        QTest::keyClicks(sheet->nameField(), QStringLiteral(" Trips "));
        QStringList added;
        // Records whether the sheet was still showing when the folder-added notification arrived;
        // "closed" means it hides before the save happens.
        NotificationCenter::defaultCenter().addObserver(this, NoteManagerNotifications::folderAdded(),
            [&added, &sheet](const Notification &) { added << (sheet && sheet->isVisible() ? "open" : "closed"); });
        QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
        // Removed straight after the click so the lambda, which captures locals, cannot run later.
        NotificationCenter::defaultCenter().removeObserver(this);
        QCOMPARE(added, QStringList { "closed" });
        const QList<Folder> journals = userJournals();
        QCOMPARE(journals.size(), 1);
        QCOMPARE(journals.first().name, QStringLiteral(" Trips "));
        QCOMPARE(journals.first().parentIdentifier.value_or(QString()), inside ? m_home : QString());
        QTRY_VERIFY(!sheet);
    }

    // A journal is not made without a name that shows: Create stays off and Return does nothing, the
    // sheet staying open; Cancel and Escape store nothing.
    void emptyNameAndCancel()
    {
        QPointer<NewFolderViewController> cancelled = present(std::nullopt);
        QTest::keyClicks(cancelled->nameField(), QStringLiteral("Never"));
        QTest::mouseClick(cancelled->cancelButton(), Qt::LeftButton);
        QTRY_VERIFY(!cancelled);
        QPointer<NewFolderViewController> escaped = present(std::nullopt);
        QTest::keyClick(escaped->nameField(), Qt::Key_Escape);
        QTRY_VERIFY(!escaped);
        QVERIFY(userJournals().isEmpty());

        QPointer<NewFolderViewController> empty = present(std::nullopt);
        QCOMPARE(empty->folderName(), QString());
        QVERIFY(!empty->createButton()->isEnabled());
        QTest::keyClick(empty->nameField(), Qt::Key_Return);
        QVERIFY(empty && empty->isVisible());
        QVERIFY(userJournals().isEmpty());
        // Only spaces still leave Create disabled.
        QTest::keyClicks(empty->nameField(), QStringLiteral("   "));
        QVERIFY(!empty->createButton()->isEnabled());
        // Calling the action directly is refused as well, not just the button and Return.
        empty->newFolderAction();
        QVERIFY(empty && empty->isVisible());
        QVERIFY(userJournals().isEmpty());
        QTest::keyClicks(empty->nameField(), QStringLiteral("x"));
        QVERIFY(empty->createButton()->isEnabled());
        QTest::keyClick(empty->nameField(), Qt::Key_Return);
        QCOMPARE(userJournals().size(), 1);
        // The name is stored with its leading spaces: a visible character enables Create but
        // nothing is trimmed.
        QCOMPARE(userJournals().first().name, QStringLiteral("   x"));
    }

    // The line names the parent as typed: markup in its name shows as text.
    void informationLineIsPlainText()
    {
        const QString marked = TestSupport::addFolder(store(), QStringLiteral("<b>Bold</b>"));
        QPointer<NewFolderViewController> sheet = present(marked);
        // Plain text format keeps the label from rendering the name's tags.
        QCOMPARE(sheet->informationTextField()->textFormat(), Qt::PlainText);
        QVERIFY(sheet->informationTextField()->text().contains(QStringLiteral("'<b>Bold</b>'")));
        QTest::keyClick(sheet->nameField(), Qt::Key_Escape);
        QTRY_VERIFY(!sheet);
    }

    // A journal of the user's that cannot be read is no journal gone: it stays the parent, so the new
    // journal is made inside it once it reads, and never at the top level.
    void aParentThatCannotBeReadIsNoTopLevel_data()
    {
        QTest::addColumn<bool>("readsAtSave");
        QTest::newRow("read again at the save") << true;
        QTest::newRow("still not read at the save") << false;
    }

    void aParentThatCannotBeReadIsNoTopLevel()
    {
        QFETCH(bool, readsAtSave);
        // Folder reads now fail, yet the sheet still keeps m_home as the parent.
        m_store->failing->insert(TestSupport::ReadFailingRealmManager::Read::Folder);
        QPointer<NewFolderViewController> sheet = present(m_home);
        QCOMPARE(sheet->selectedFolderIdentifier(), std::optional(m_home));
        QVERIFY(sheet->informationTextField()->text() != TopLevel);
        // Clearing before the save lets the parent be read when the journal is made.
        if (readsAtSave)
            m_store->failing->clear();
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Trips"));
        Alert::Script script;
        // The alert that a failed save raises is answered only in the case where one is expected.
        if (!readsAtSave)
            script.answer(Alert::FirstButton);
        sheet->newFolderAction();
        // Reads are restored so userJournals itself can list the folders.
        m_store->failing->clear();
        const QList<Folder> journals = userJournals();
        QCOMPARE(journals.size(), readsAtSave ? 1 : 0);
        if (readsAtSave)
            QCOMPARE(journals.first().parentIdentifier, std::optional(m_home));
        else
            QTRY_COMPARE(script.records().size(), 1);
    }

    // A save the store refuses leaves no sheet and tells the user.
    void refusedSaveIsTold()
    {
        // The store now refuses every save.
        m_store->refuse = true;
        QPointer<NewFolderViewController> sheet = present(std::nullopt);
        QTest::keyClicks(sheet->nameField(), QStringLiteral("Trips"));
        Alert::Script script;
        script.answer(Alert::FirstButton);
        sheet->newFolderAction();
        // Waits until the scripted answer has been used by the alert.
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QCOMPARE(script.records().first().messageText, QStringLiteral("The journal 'Trips' could not be created."));
        QTRY_VERIFY(!sheet);
        QVERIFY(userJournals().isEmpty());
    }
};

QTEST_MAIN(tst_NewFolderViewController)
#include "tst_NewFolderViewController.moc"
