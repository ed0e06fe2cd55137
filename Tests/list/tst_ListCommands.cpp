// SPDX-License-Identifier: MIT
#include "editor/EntryCopy.h"
#include "list/EntryDragSource.h"
#include "list/ListViewController.h"
#include "list/ListViewControllerDelegate.h"
#include "platform/ArrayController.h"
#include "platform/Clock.h"
#include "platform/KeyedArchive.h"
#include "platform/NotificationCenter.h"
#include "platform/Progress.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/NoteManagerNotifications.h"
#include "store/SaveRequest.h"
#include "store/SideFileJournal.h"
#include "support/BytesRead.h"
#include "support/JournalLibrary.h"
#include "support/ProgramQuit.h"
#include "support/ReadFailingNoteManager.h"
#include "support/TimerTurns.h"
#include "viewer/LongStoreJob.h"
#include "viewer/ProgressViewController.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <ctime>

namespace {

const QString Unfiled = HardcodedFolderIdentifiers::unfiled();
const QString Trash = HardcodedFolderIdentifiers::trash();
const QString All = HardcodedFolderIdentifiers::all();

QDateTime local(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::LocalTime).toUTC();
}

class Host : public ListViewControllerDelegate
{
public:
    QStringList reports;
    void listViewControllerNewNote(ListViewController *) override { reports << "new"; }
    void listViewControllerNewNoteInOwnWindow(ListViewController *) override { reports << "new window"; }
    // The viewer window's long jobs, with their progress sheets.
    std::unique_ptr<StoreJob> listViewControllerStoreJob(ListViewController *list, const QString &reason) override
    {
        return std::make_unique<LongStoreJob>(list, reason);
    }
    void listViewControllerDidSelectedNoteWithIdentifier(ListViewController *, const QString &) override { }
    void listViewControllerDidSelectMultipleNotes(ListViewController *) override { }
    void listViewControllerDidDeselectAll(ListViewController *) override { }
    void listViewControllerOpenWindowForNoteWithIdentifier(ListViewController *, const QString &identifier) override
    {
        reports << "open " + identifier;
    }
    bool listViewControllerIsFolderListVisible() override { return true; }
    void listViewControllerChangeFolderListVisibility(ListViewController *, bool) override { }
    void listViewControllerTagFilterChanged(ListViewController *) override { }
};

// The progress sheets standing on the list's window.
QList<ProgressViewController *> sheetsOf(const ListViewController &list)
{
    return list.window()->findChildren<ProgressViewController *>();
}

void deliverDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A picture large enough for its copy to be made ahead, on a worker.
QByteArray largePicture(int seed)
{
    QByteArray picture(EntryCopy::LongCopyBytes + 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < picture.size(); ++i)
        picture[i] = char(i * seed + i / 1024);
    return picture;
}

// Files written a piece at a time written as the library writes them, each once before(path) let it
// be made: one it refuses is never made, as on a full disk.
SideFileJournal::StreamWriter streamWriterThat(std::function<bool(const QString &path)> before)
{
    return [before = std::move(before)](const QString &path, const SideFileJournal::FileFiller &fill) {
        if (!before(path))
            return SideFileJournal::FileWrite { false, QStringLiteral("No space left on device") };
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !fill(file) || !file.flush())
            return SideFileJournal::FileWrite { false, file.errorString() };
        return SideFileJournal::FileWrite { true, {} };
    };
}

}

class tst_ListCommands : public QObject
{
    Q_OBJECT

    std::unique_ptr<JournalLibrary> m_library;
    TestSupport::ReadFailingRealmManager::Reads m_failingReads;
    QString m_journal;

    // count entries in Unfiled, one a day from 1 January 2016, newest listed first.
    QStringList addEntries(int count, const QString &folder = Unfiled)
    {
        QList<JournalLibrary::Entry> entries;
        for (int i = 0; i < count; ++i)
            entries.append({ folder, QStringLiteral("entry %1").arg(i), QString(), local(2016, 1, 1).addDays(i) });
        return m_library->addEntries(entries);
    }

    std::unique_ptr<ListViewController> makeList(const QString &folder)
    {
        auto list = std::make_unique<ListViewController>(m_library->store());
        list->setRepresentedFolderIdentifier(folder);
        list->updateFilterPredicateForFolderWithIdentifier(folder, true);
        list->resize(320, 500);
        return list;
    }

    QStringList folderIdentifiersOf(const QStringList &notes)
    {
        QStringList folders;
        for (const QString &identifier : notes)
            folders << m_library->store().entries().note(identifier)->folderIdentifier;
        folders.removeDuplicates();
        return folders;
    }

    // An entry of Unfiled with the text and the picture; empty when it was not stored.
    QString addPictureEntry(const QString &text, const QByteArray &picture)
    {
        Paperclips paperclips;
        paperclips.add(
            { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), QStringLiteral("Panorama.jpg"),
                QStringLiteral("public.jpeg"), picture, QByteArray("thumbnail"), PaperclipStatus::New });
        const Note note
            = Note::initWithNewIdentifier(Unfiled, text, text, local(2016, 1, 1), local(2016, 1, 1), local(2016, 1, 1),
                QStringLiteral("Europe/Berlin"), false, QString(), 0, 0, text.toUtf8(), paperclips, TagAssignmentLog());
        SaveRequest add;
        add.addNote(note);
        return m_library->store().executeSaveRequest(add) ? note.identifier : QString();
    }

    // A list of Unfiled with the entries selected, shown in a window whose long jobs show sheets.
    std::unique_ptr<ListViewController> showSelected(Host &host, const QStringList &identifiers)
    {
        auto list = makeList(Unfiled);
        list->setDelegate(&host);
        list->show();
        list->selectNotesWithIdentifiersScrollSelectionToVisible(identifiers, false);
        return list;
    }

    // The entry's text stored anew a minute later, as another window stores an edit; false when refused.
    bool editText(const QString &identifier, const QByteArray &text)
    {
        NoteManager &store = m_library->store();
        Note note = *store.entries().note(identifier);
        note.dateEdited = note.dateEdited.addSecs(60);
        note.convenienceContentData = text;
        note.conveniencePaperclips = Paperclips();
        note.convenienceTagAssignmentLog = TagAssignmentLog();
        SaveRequest edit;
        edit.updateNote(note);
        return store.executeSaveRequest(edit);
    }

    QStringList temporariesLeft()
    {
        NoteManager &store = m_library->store();
        return QDir(*store.attachmentDirectoryPath()).entryList({ "*" + SideFileJournal::temporaryMarker() + "*" })
            + QDir(*store.contentDirectoryPath()).entryList({ "*" + SideFileJournal::temporaryMarker() + "*" });
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // One library for the run, emptied before each test.
        auto store = std::make_unique<TestSupport::ReadFailingNoteManager>();
        m_failingReads = store->failing;
        m_library = std::make_unique<JournalLibrary>(std::move(store));
        QVERIFY(m_library->isOpen());
    }

    void cleanupTestCase() { m_library.reset(); }

    void init()
    {
        m_library->removeEverything();
        m_journal = m_library->addFolder(QStringLiteral("Travels"));
        UserDefaults::standard().remove(UserDefaultsKeys::ShowNoteDeletionConfirmation);
        UserDefaults::standard().remove(UserDefaultsKeys::CreateNotesInViewerWindow);
    }

    void cleanup()
    {
        m_failingReads->clear();
        Clock::shared().unfreeze();
        deliverDeferredDeletes();
    }

    // Delete asks first with the exact texts; "Delete" moves the entries to the Trash, and only a
    // ticked box with "Delete" turns the question off.
    void deleteWithConfirmation_data()
    {
        QTest::addColumn<int>("response");
        QTest::addColumn<bool>("suppression");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<bool>("asksAgain");
        QTest::newRow("delete") << int(Alert::FirstButton) << false << true << true;
        QTest::newRow("delete, box ticked") << int(Alert::FirstButton) << true << true << false;
        QTest::newRow("cancel") << int(Alert::SecondButton) << false << false << true;
        QTest::newRow("cancel, box ticked") << int(Alert::SecondButton) << true << false << true;
    }
    void deleteWithConfirmation()
    {
        QFETCH(int, response);
        QFETCH(bool, suppression);
        QFETCH(bool, moved);
        QFETCH(bool, asksAgain);
        const QStringList ids = addEntries(4);
        auto list = makeList(Unfiled);
        list->selectNotesWithIdentifiersScrollSelectionToVisible(ids.mid(0, 3), false);
        QCOMPARE(list->numberOfSelectedNotes(), 3);

        Alert::Script script;
        script.answer(response, suppression);
        list->deleteAction();
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(script.records().size(), 1);
        const Alert::Script::Record alert = script.records().first();
        QCOMPARE(alert.messageText, QStringLiteral("Delete the 3 selected entry(s)?"));
        QCOMPARE(alert.informativeText,
            QStringLiteral("Deleted entries are moved to the Trash. Entries can be dragged out of the Trash if you "
                           "change your mind."));
        QCOMPARE(alert.buttons, QStringList({ "Delete", "Cancel" }));
        QVERIFY(alert.showsSuppressionButton);
        QVERIFY(alert.sheet);

        QCOMPARE(folderIdentifiersOf(ids.mid(0, 3)), QStringList(moved ? Trash : Unfiled));
        QCOMPARE(folderIdentifiersOf(ids.mid(3)), QStringList(Unfiled));
        QCOMPARE(UserDefaults::standard().value(UserDefaultsKeys::ShowNoteDeletionConfirmation).isValid()
                ? UserDefaults::standard().value(UserDefaultsKeys::ShowNoteDeletionConfirmation).toBool()
                : true,
            asksAgain);
    }

    // With the question off, delete moves at once; more than 1000 entries show the move sheet with
    // the Trash's name. Nothing selected, nothing happens.
    void deleteWithoutConfirmation()
    {
        UserDefaults::standard().setValue(UserDefaultsKeys::ShowNoteDeletionConfirmation, false);
        const QStringList ids = addEntries(1001);
        Host host;
        auto list = makeList(Unfiled);
        list->setDelegate(&host);
        list->deleteAction(); // nothing selected
        QCOMPARE(folderIdentifiersOf(ids), QStringList(Unfiled));

        Clock::shared().freeze(QDateTime::currentDateTimeUtc());
        list->selectNotesWithIdentifiersScrollSelectionToVisible(ids, false);
        Alert::Script script; // no alert may show
        list->deleteAction();
        QCOMPARE(script.records().size(), 0);
        QCOMPARE(folderIdentifiersOf(ids), QStringList(Trash));
        const auto sheets = sheetsOf(*list);
        QCOMPARE(sheets.size(), 1);
        QCOMPARE(sheets.first()->titleTextField()->text(),
            QStringLiteral("Moving the selected entries to '%1'\u2026")
                .arg(m_library->store().journals().folder(Trash)->name));
    }

    // The sheet shows for more than 1000 moved or 100 copied entries, titled once with the
    // journal's name taken literally, full at the end, and closes 1.5 s after the job.
    void sheetThresholds_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("sheet");
        QTest::newRow("move 1000") << false << 1000 << false;
        QTest::newRow("move 1001") << false << 1001 << true;
        QTest::newRow("copy 100") << true << 100 << false;
        QTest::newRow("copy 101") << true << 101 << true;
    }
    void sheetThresholds()
    {
        QFETCH(bool, copy);
        QFETCH(int, count);
        QFETCH(bool, sheet);
        // A name with format marks stays as it is.
        SaveRequest rename;
        rename.renameFolder(m_journal, QStringLiteral("Trips %1 %@"));
        QVERIFY(m_library->store().executeSaveRequest(rename));
        const QStringList ids = addEntries(count);
        Host host;
        auto list = makeList(Unfiled);
        list->setDelegate(&host);
        list->selectNotesWithIdentifiersScrollSelectionToVisible(ids, false);
        QCOMPARE(list->numberOfSelectedNotes(), count);

        QStringList added;
        NotificationCenter::defaultCenter().addObserver(this, NoteManagerNotifications::notesAdded(),
            [&added](const Notification &notification) { added << notification.name; });
        Clock::shared().freeze(QDateTime::currentDateTimeUtc());
        Alert::Script script;
        if (copy)
            script.answer(Alert::FirstButton);
        if (copy)
            list->copySelectedNotesToFolderWithIdentifier(m_journal);
        else
            list->moveSelectedNotesToFolderWithIdentifier(m_journal);
        NotificationCenter::defaultCenter().removeObserver(this);

        QCOMPARE(folderIdentifiersOf(ids), QStringList(copy ? Unfiled : m_journal));
        QCOMPARE(added.size(), copy ? 1 : 0);
        if (copy) {
            // These entries have no text files: none is copied, and the user is told which.
            QCOMPARE(m_library->store().journals().noteCount(m_journal), 0);
            QCOMPARE(script.records().size(), 1);
            const Alert::Script::Record told = script.records().first();
            QCOMPARE(told.messageText, QStringLiteral("The entries could not be copied to 'Trips %1 %@'."));
            QVERIFY2(told.informativeText.contains(QStringLiteral("\u201centry 0\u201d: Its text is missing."))
                    && told.informativeText.endsWith(QStringLiteral("\u2026and %1 more.").arg(count - 5)),
                qPrintable(told.informativeText));
        }
        const auto sheets = sheetsOf(*list);
        QCOMPARE(sheets.size(), sheet ? 1 : 0);
        if (!sheet)
            return;
        ProgressViewController *shown = sheets.first();
        QCOMPARE(shown->titleTextField()->text(),
            QString(copy ? "Copying" : "Moving") + QStringLiteral(" the selected entries to 'Trips %1 %@'\u2026"));
        QCOMPARE(shown->totalUnitCount(), count);
        QCOMPARE(shown->progressValue(), 1.0);
        QVERIFY(shown->isVisible());
        QCOMPARE(shown->windowModality(), Qt::WindowModal);
        QPointer<ProgressViewController> guard(shown);
        Clock::shared().advance(1499);
        QVERIFY(guard && guard->isVisible());
        Clock::shared().advance(1);
        deliverDeferredDeletes();
        QVERIFY(!guard);
    }

    // A copy of a large picture reads, seals and writes its files on a worker under the window's
    // sheet, however few the entries: the window's thread turns throughout, no step of it long, and
    // the copy is whole, with nothing left behind.
    void aLargeCopyLeavesTheWindowLive()
    {
        NoteManager &store = m_library->store();
        const QByteArray picture = largePicture(7);
        const QString identifier = addPictureEntry(QStringLiteral("Ridge"), picture);
        QVERIFY(!identifier.isEmpty());
        const QString attachment = store.entries().attachments(identifier).value().value(0);
        Host host;
        auto list = showSelected(host, { identifier });

        Alert::Script script; // no alert may show
        const auto [turned, longest, longestWall]
            = TestSupport::TimerTurns::during([&] { list->copySelectedNotesToFolderWithIdentifier(m_journal); });

        QVERIFY2(turned > 0, "the window's thread did not turn while the copy ran");
        QVERIFY2(longest < TestSupport::TimerTurns::windowStepLimitNs,
            qPrintable(QStringLiteral("a step of %1 ms of CPU (the longest by the clock: %2 ms)")
                           .arg(longest / 1e6)
                           .arg(longestWall.wallNs / 1e6)));
        QCOMPARE(sheetsOf(*list).size(), 1);
        const QStringList copies = store.journals().noteIdentifiers(m_journal).value();
        QCOMPARE(copies.size(), 1);
        const QStringList copiedPictures = store.entries().attachments(copies.first()).value();
        QCOMPARE(copiedPictures.size(), 1);
        QVERIFY(copiedPictures.first() != attachment);
        QVERIFY(store.entries().attachmentData(copiedPictures.first()) == picture);
        QCOMPARE(QDir(*store.attachmentDirectoryPath()).entryList({ "*" + SideFileJournal::temporaryMarker() + "*" }),
            QStringList());
    }

    void aCopyWhoseFilesCannotBeWrittenSaysSo_data()
    {
        QTest::addColumn<bool>("afterAChange");
        QTest::newRow("its first file") << false;
        QTest::newRow("in a second round, after a source changed") << true;
    }
    // A copy whose files cannot be written ahead (the first one, which cannot even be made; or, once
    // a source changed while its copy was made, one of those made again) copies nothing, says why,
    // and leaves nothing behind; the picture is not blamed, nor the change. The copies that stood in
    // the first round are not stored on their own.
    void aCopyWhoseFilesCannotBeWrittenSaysSo()
    {
        QFETCH(bool, afterAChange);
        NoteManager &store = m_library->store();
        const QString identifier = addPictureEntry(QStringLiteral("Ridge"), largePicture(5));
        QVERIFY(!identifier.isEmpty());
        QStringList identifiers { identifier };
        if (afterAChange)
            identifiers << addPictureEntry(QStringLiteral("Valley"), largePicture(6));
        QVERIFY(!identifiers.contains(QString()));
        // Each entry's copy has three files: its text, its picture and the picture's thumbnail.
        const int firstRound = 3 * int(identifiers.size());
        std::atomic_int written = 0;
        store.realmManager()->setSideFileStreamWriter(streamWriterThat([&](const QString &) {
            if (!afterAChange)
                return false;
            if (written++ == 0) {
                QMetaObject::invokeMethod(
                    qApp, [&] { QVERIFY(editText(identifiers.last(), "Valley, later")); },
                    Qt::BlockingQueuedConnection);
            }
            return written <= firstRound;
        }));
        const auto restore = qScopeGuard([&store] { store.realmManager()->setSideFileStreamWriter({}); });
        Host host;
        auto list = showSelected(host, identifiers);

        Alert::Script script;
        script.answer(Alert::FirstButton);
        list->copySelectedNotesToFolderWithIdentifier(m_journal);
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QCOMPARE(store.journals().noteCount(m_journal), 0);
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("The entries could not be copied to 'Travels'."));
        QCOMPARE(script.records().first().informativeText,
            QStringLiteral("The copies' files could not be written: No space left on device. Nothing was copied."));
        QCOMPARE(temporariesLeft(), QStringList());
    }

    // A quit while large pictures are copied stops the copy within the entry under way: nothing is
    // copied, nothing is asked, nothing is left behind, and the other entries' files are never read.
    void aQuitStopsALargeCopy()
    {
        NoteManager &store = m_library->store();
        QStringList identifiers;
        for (int i = 0; i < 3; ++i)
            identifiers << addPictureEntry(QStringLiteral("Ridge %1").arg(i), largePicture(3 + i));
        QVERIFY(!identifiers.contains(QString()));
        std::atomic_int written = 0;
        std::optional<ProgramQuit> quit(std::in_place);
        store.realmManager()->setSideFileStreamWriter(streamWriterThat([&](const QString &) {
            if (written++ == 0)
                quit->quitFromWorker();
            return true;
        }));
        const auto restore = qScopeGuard([&store] { store.realmManager()->setSideFileStreamWriter({}); });
        Host host;
        auto list = showSelected(host, identifiers);

        Alert::Script script; // no alert may show
        list->copySelectedNotesToFolderWithIdentifier(m_journal);
        quit.reset();
        QCOMPARE(store.journals().noteCount(m_journal), 0);
        QVERIFY2(written <= 3, qPrintable(QString::number(written)));
        QCOMPARE(temporariesLeft(), QStringList());
    }

    // An entry changed while its copy is made ahead is copied as it is now, made ahead again: the
    // window's thread never reads its picture whole.
    void aSourceChangedDuringItsCopyIsCopiedAsItIsNow()
    {
        NoteManager &store = m_library->store();
        const QByteArray picture = largePicture(9);
        const QString identifier = addPictureEntry(QStringLiteral("Ridge"), picture);
        QVERIFY(!identifier.isEmpty());
        int written = 0;
        bool edited = false;
        store.realmManager()->setSideFileStreamWriter(streamWriterThat([&](const QString &) {
            if (written++ == 0) {
                QMetaObject::invokeMethod(
                    qApp, [&] { edited = editText(identifier, "Ridge, later"); }, Qt::BlockingQueuedConnection);
            }
            return true;
        }));
        const auto restore = qScopeGuard([&store] { store.realmManager()->setSideFileStreamWriter({}); });
        Host host;
        auto list = showSelected(host, { identifier });

        Alert::Script script; // no alert may show
        const qint64 before = BytesRead::byThread();
        list->copySelectedNotesToFolderWithIdentifier(m_journal);
        const qint64 read = BytesRead::byThread() - before;
        QVERIFY(edited);
        QVERIFY2(read < picture.size() / 4, qPrintable(QStringLiteral("%1 bytes read").arg(read)));
        // Two rounds of three files.
        QCOMPARE(written, 6);
        const QStringList copies = store.journals().noteIdentifiers(m_journal).value();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(store.entries().contentData(copies.first()), QByteArray("Ridge, later"));
        const QStringList copiedPictures = store.entries().attachments(copies.first()).value();
        QCOMPARE(copiedPictures.size(), 1);
        QVERIFY(store.entries().attachmentData(copiedPictures.first()) == picture);
        QCOMPARE(temporariesLeft(), QStringList());
    }

    // A copy that leaves an entry out names it by its summary and its picture by the name it was
    // attached under, never by the files of the library that hold them.
    void copyRefusalNamesTheEntryAndItsPicture()
    {
        NoteManager &store = m_library->store();
        const QString attachment = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment());
        Paperclips paperclips;
        paperclips.add({ attachment, QStringLiteral("Harbour at dawn.jpg"), QStringLiteral("public.jpeg"),
            QByteArray(64 * 1024, 'p'), QByteArray("thumbnail"), PaperclipStatus::New });
        const Note note
            = Note::initWithNewIdentifier(Unfiled, QStringLiteral("Harbour walk"), QStringLiteral("Harbour walk"),
                local(2016, 1, 1), local(2016, 1, 1), local(2016, 1, 1), QStringLiteral("Europe/Berlin"), false,
                QString(), 0, 0, QByteArray("body"), paperclips, TagAssignmentLog());
        SaveRequest add;
        add.addNote(note);
        QVERIFY(store.executeSaveRequest(add));
        QFile picture(QDir(store.attachmentDirectoryPath().value_or(QString())).filePath(attachment));
        QVERIFY(picture.open(QIODevice::ReadWrite) && picture.seek(picture.size() / 2) && picture.write("spoilt") == 6);
        picture.close();
        auto list = makeList(Unfiled);
        list->selectNotesWithIdentifiersScrollSelectionToVisible({ note.identifier }, false);

        Alert::Script script;
        script.answer(Alert::FirstButton);
        list->copySelectedNotesToFolderWithIdentifier(m_journal);
        QCOMPARE(store.journals().noteCount(m_journal), 0);
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("The entries could not be copied to 'Travels'."));
        QCOMPARE(script.records().first().informativeText,
            QStringLiteral("An entry is copied whole or not at all, and these could not be read whole:\n"
                           "\u201cHarbour walk\u201d: Its picture \u201cHarbour at dawn.jpg\u201d is damaged: it "
                           "fails its check."));
    }

    void movedSelectionGivesWayToTheNextEntry_data()
    {
        QTest::addColumn<bool>("allJournals");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QList<int>>("selectedAfter");
        QTest::newRow("the first two") << false << QList<int> { 0, 1 } << QList<int> { 2 };
        QTest::newRow("the last two") << false << QList<int> { 2, 3 } << QList<int> { 1 };
        QTest::newRow("every entry") << false << QList<int> { 0, 1, 2, 3 } << QList<int> {};
        QTest::newRow("still listed") << true << QList<int> { 1, 2 } << QList<int> { 1, 2 };
    }

    // Entries moved out of the list hand their selection to the entry listed after them (before
    // them when none follows); entries that stay listed keep it.
    void movedSelectionGivesWayToTheNextEntry()
    {
        QFETCH(bool, allJournals);
        QFETCH(QList<int>, selected);
        QFETCH(QList<int>, selectedAfter);
        addEntries(4);
        Host host;
        auto list = makeList(allJournals ? All : Unfiled);
        list->setDelegate(&host);
        QStringList listed;
        for (const InterfaceNotePointer &row : list->arrangedObjects()) {
            if (!row->isGroupRow())
                listed << row->identifier();
        }
        QCOMPARE(listed.size(), 4);
        const auto pick = [&listed](const QList<int> &indexes) {
            QStringList identifiers;
            for (const int index : indexes)
                identifiers << listed.at(index);
            return identifiers;
        };
        list->selectNotesWithIdentifiersScrollSelectionToVisible(pick(selected), false);
        list->moveSelectedNotesToFolderWithIdentifier(m_journal);
        QCOMPARE(folderIdentifiersOf(pick(selected)), QStringList { m_journal });
        QCOMPARE(list->selectedNoteIdentifiers(), pick(selectedAfter));
    }

    // A request the store refuses (here: one made while another is being applied, as a progress
    // handler could) ends with an alert and changes nothing.
    void refusedMoveIsReported()
    {
        const QStringList ids = addEntries(5);
        const QString other = addEntries(1).first();
        auto list = makeList(Unfiled);
        list->selectNotesWithIdentifiersScrollSelectionToVisible(ids, false);

        Alert::Script script;
        script.answer(Alert::FirstButton);
        bool once = false;
        Progress outer(1);
        connect(&outer, &Progress::changed, this, [&] {
            if (once)
                return;
            once = true;
            QVERIFY(m_library->store().isExecutingSaveRequest());
            list->moveSelectedNotesToFolderWithIdentifier(m_journal);
        });
        outer.becomeCurrent(1);
        SaveRequest request;
        request.moveNotes({ other }, Trash);
        QVERIFY(m_library->store().executeSaveRequest(request));
        outer.resignCurrent();

        QVERIFY(once);
        QCOMPARE(folderIdentifiersOf(ids), QStringList(Unfiled));
        QCOMPARE(folderIdentifiersOf({ other }), QStringList(Trash));
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("The entries could not be moved to 'Travels'."));
        QVERIFY(script.records().first().sheet);
    }

    // A refusal names the journal only when its name can be read, and asks to try again only when
    // the library takes changes again: a damaged one takes none for the rest of the run.
    void refusalsSayWhatHappened_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::newRow("journal that cannot be read") << false;
        QTest::newRow("damaged library") << true;
    }
    void refusalsSayWhatHappened()
    {
        QFETCH(bool, damaged);
        std::unique_ptr<JournalLibrary> spoilt = damaged ? std::make_unique<JournalLibrary>() : nullptr;
        JournalLibrary &library = damaged ? *spoilt : *m_library;
        const QString journal = damaged ? library.addFolder(QStringLiteral("Travels")) : m_journal;
        const QStringList ids
            = library.addEntries({ { Unfiled, QStringLiteral("entry"), QString(), local(2016, 1, 1) } });
        ListViewController list(library.store());
        list.setRepresentedFolderIdentifier(Unfiled);
        list.updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        list.selectNotesWithIdentifiersScrollSelectionToVisible(ids, false);
        QCOMPARE(list.numberOfSelectedNotes(), 1);
        if (damaged) {
            const QString database = library.store().realmStorePath().value_or(QString());
            const qint64 size = QFileInfo(database).size();
            QFile file(database);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, '\x5a')) == size);
        } else {
            m_failingReads->insert(TestSupport::ReadFailingRealmManager::Read::Folder);
        }

        Alert::Script script;
        script.answer(Alert::FirstButton);
        list.moveSelectedNotesToFolderWithIdentifier(journal);
        QCOMPARE(library.store().isDamaged(), damaged);
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QStringLiteral("The entries could not be moved."));
        QCOMPARE(script.records().first().informativeText.contains(QStringLiteral("try again")), !damaged);
        QCOMPARE(script.records().first().informativeText.contains(QStringLiteral("damaged")), damaged);
    }

    // Entries dropped on a journal arrive as identifiers; an empty list changes nothing.
    void moveDroppedEntries()
    {
        const QStringList ids = addEntries(3);
        auto list = makeList(Unfiled);
        list->moveNotesWithIdentifiersToDestinationFolderIdentifier({}, m_journal);
        list->moveNotesWithIdentifiersToDestinationFolderIdentifier(ids.mid(1), m_journal);
        QCOMPARE(folderIdentifiersOf(ids.mid(0, 1)), QStringList(Unfiled));
        QCOMPARE(folderIdentifiersOf(ids.mid(1)), QStringList(m_journal));
        QCOMPARE(list->arrangedObjects().size() - list->groupRowCount(), 1);
    }

    // The drag writes the plural type alone, holding the selection in list order.
    void dragWriter()
    {
        const QStringList ids = addEntries(4); // listed newest first
        auto list = makeList(Unfiled);
        list->selectNotesWithIdentifiersScrollSelectionToVisible({ ids[0], ids[3], ids[2] }, false);
        QMimeData pasteboard;
        pasteboard.setText(QStringLiteral("left over"));
        QVERIFY(list->tableViewWriteRowsWithIndexesToPasteboard(list->tableView(), { 0 }, &pasteboard));
        QCOMPARE(pasteboard.formats(), QStringList(ListViewUTI::noteIdentifiers));
        QCOMPARE(KeyedArchive::unarchiveStringList(pasteboard.data(ListViewUTI::noteIdentifiers)),
            QStringList({ ids[3], ids[2], ids[0] }));

        QListView other;
        QMimeData untouched;
        QVERIFY(!list->tableViewWriteRowsWithIndexesToPasteboard(&other, { 0 }, &untouched));
        QVERIFY(untouched.formats().isEmpty());
    }

    // Pressing on an entry not selected yet and moving drags that entry at once, with a picture of
    // the row; pressing on one of several selected entries drags them all, the picture counting them.
    void dragStartsFromThePressedRow()
    {
        const QStringList ids = addEntries(4); // listed newest first, under one month header
        auto list = makeList(Unfiled);
        list->show();
        QVERIFY(QTest::qWaitForWindowExposed(list.get()));
        QListView *view = list->tableView();
        QStringList dragged;
        QSize picture;
        // The drag runs its own event loop: look at it from there, then end it.
        const auto drag = [&](int row) {
            dragged.clear();
            picture = QSize();
            QTimer::singleShot(0, this, [&] {
                if (auto *running = view->findChild<QDrag *>()) {
                    dragged = KeyedArchive::unarchiveStringList(running->mimeData()->data(ListViewUTI::noteIdentifiers))
                                  .value_or(QStringList());
                    picture = running->pixmap().size();
                }
                QDrag::cancel();
            });
            const QPoint from = view->visualRect(list->arrayController().index(row)).center();
            QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
            QTest::mouseMove(view->viewport(), from + QPoint(0, 3 * QApplication::startDragDistance()));
            QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, from);
            QCoreApplication::processEvents(); // the look, when no drag ran it
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the drag, once over
        };
        drag(2); // row 0 is the month header
        QCOMPARE(dragged, QStringList { ids[2] });
        QCOMPARE(list->numberOfSelectedNotes(), 1);
        QVERIFY(!picture.isEmpty());
        const QSize single = picture;

        list->selectNotesWithIdentifiersScrollSelectionToVisible({ ids[3], ids[1] }, false);
        drag(1);
        QCOMPARE(dragged, (QStringList { ids[3], ids[1] }));
        QVERIFY(!picture.isEmpty());
        // Several entries show as a stack, larger than the one row.
        QVERIFY2(picture.width() > single.width() && picture.height() > single.height(),
            qPrintable(QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height())));

        // The month header drags nothing.
        drag(0);
        QVERIFY(dragged.isEmpty());
    }

    // The drag source watches the table's viewport and reads the table: it ends with the list, before
    // the table and its viewport go, so it never reads a table half destroyed.
    void dragSourceEndsBeforeTheTable()
    {
        auto list = makeList(Unfiled);
        QListView *view = list->tableView();
        auto *source = view->findChild<EntryDragSource *>();
        QVERIFY(source);
        QStringList ended;
        connect(source, &QObject::destroyed, this, [&] { ended << "drag source"; });
        connect(view, &QObject::destroyed, this, [&] { ended << "table"; });
        connect(view->viewport(), &QObject::destroyed, this, [&] { ended << "viewport"; });
        list.reset();
        QCOMPARE(ended, (QStringList { "drag source", "table", "viewport" }));
    }

    // Delete is offered for a selection outside the Trash and smart journals (not in a journal whose
    // type cannot be read); the search options carry their check marks; anything else is disabled.
    void menuValidation_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("select");
        QTest::addColumn<bool>("deleteEnabled");
        QTest::newRow("All Journals") << All << true << true;
        QTest::newRow("a journal") << "journal" << true << true;
        QTest::newRow("nothing selected") << Unfiled << false << false;
        QTest::newRow("Trash") << Trash << true << false;
        QTest::newRow("smart journal") << "smart" << true << false;
        QTest::newRow("journal of unknown type") << "unreadable" << true << false;
        QTest::newRow("no journal") << QString() << true << true;
    }
    void menuValidation()
    {
        QFETCH(QString, shown);
        QFETCH(bool, select);
        QFETCH(bool, deleteEnabled);
        const QString smart = m_library->addFolder(QStringLiteral("Smart"), FolderType::Smart);
        const QString folder = shown == QLatin1String("journal") || shown == QLatin1String("unreadable") ? m_journal
            : shown == QLatin1String("smart")                                                            ? smart
                                                                                                         : shown;
        const QString entry
            = addEntries(1, folder.isEmpty() || folder == All || folder == smart ? Unfiled : folder).first();
        auto list = makeList(All);
        if (select)
            list->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
        list->setRepresentedFolderIdentifier(folder.isEmpty() ? std::nullopt : std::optional(folder));

        QAction deleteItem;
        deleteItem.setObjectName(QStringLiteral("deleteAction"));
        if (shown == QLatin1String("unreadable"))
            m_failingReads->insert(TestSupport::ReadFailingRealmManager::Read::Folder);
        QCOMPARE(list->validateMenuItem(&deleteItem), deleteEnabled);
        m_failingReads->clear();

        list->setSearchFieldSearchTypeSearchQuery(SearchField::Title, SearchType::Advanced, QString());
        for (const int tag : { 0, 1, 100, 101 }) {
            QAction option;
            option.setObjectName(QStringLiteral("updateFilterOptionsAction"));
            option.setData(tag);
            QVERIFY(list->validateMenuItem(&option));
            QCOMPARE(option.isChecked(), tag == 1 || tag == 101);
        }
        QAction other;
        other.setObjectName(QStringLiteral("saveNoteAction"));
        QVERIFY(!list->validateMenuItem(&other));
    }

    // New entries go to the host; opening takes the first row and never a month row.
    void newAndOpen()
    {
        const QStringList ids = addEntries(3);
        auto list = makeList(Unfiled);
        list->newNoteAction(); // no host
        Host host;
        list->setDelegate(&host);
        list->newNoteAction();
        const QList<InterfaceNotePointer> rows = list->arrangedObjects();
        QVERIFY(rows.first()->isGroupRow());
        list->openNoteInOwnWindowAction({ rows.first(), rows[1] });
        list->openNoteInOwnWindowAction({});
        list->openNoteInOwnWindowAction({ rows[1], rows[2], rows[3] });
        QCOMPARE(host.reports, QStringList({ "new", "open " + rows[1]->identifier() }));
    }

    // The day's first listed entry and the listed entries; hidden entries are never found.
    void lookUps()
    {
        const QStringList ids = m_library->addEntries({
            { Unfiled, "morning", QString(), local(2016, 3, 1, 8) },
            { Unfiled, "evening", QString(), local(2016, 3, 1, 21) },
            { Trash, "binned", QString(), local(2016, 3, 2) },
            { m_journal, "elsewhere", QString(), local(2016, 3, 3) },
        });
        auto list = makeList(All);
        QCOMPARE(list->noteIdentifierOfNoteWithAssignedDate(local(2016, 3, 1, 13)), ids[1]);
        list->setSortFieldDirection(SortField::DateAssigned, SortDirection::Ascending);
        QCOMPARE(list->noteIdentifierOfNoteWithAssignedDate(local(2016, 3, 1, 23)), ids[0]);
        QCOMPARE(list->noteIdentifierOfNoteWithAssignedDate(local(2016, 3, 2)), std::nullopt);
        QVERIFY(list->isNoteIdentifierInList(ids[3]));
        QVERIFY(!list->isNoteIdentifierInList(ids[2]));
        list->updateFilterPredicateForFolderWithIdentifier(Unfiled, true);
        QVERIFY(!list->isNoteIdentifierInList(ids[3]));
    }
};

QTEST_MAIN(tst_ListCommands)
#include "tst_ListCommands.moc"
