// SPDX-License-Identifier: MIT
#include "editor/EntryCopy.h"
#include "editor/InfoViewController.h"
#include "editor/NoteViewController.h"
#include "editor/SlideCollectionView.h"
#include "location/widgets/LocationViewController.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/Popover.h"
#include "shared/widgets/ClickableTextField.h"
#include "shared/widgets/ContentTextView.h"
#include "shell/AppDelegate.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/SideFileJournal.h"
#include "support/BytesRead.h"
#include "support/EditorFixture.h"
#include "support/StoreFolders.h"
#include "support/TimerTurns.h"
#include "viewer/MenuBuilderManager.h"
#include "viewer/ProgressViewController.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QMap>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

using namespace TestSupport;

namespace {

const QString Unfiled = HardcodedFolderIdentifiers::unfiled();
// The Trash folder's identifier: the deletion tests expect a deleted stored entry's record to land
// in this folder, and one test starts with an entry already in it.
const QString Trash = HardcodedFolderIdentifiers::trash();
// The one moment the shared Clock is frozen at, in initTestCase and again before every test, so
// entries made in different tests carry the same times; it is given in UTC so the moment itself
// does not depend on the TZ the test sets.
const QDateTime Start(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);

// Stands in for the editor's host and records what the editor tells it: the tests compare
// deletions with 0 or 1 to see whether a delete went through, and set ownsWindow before checking
// that the window title follows the assigned date.
class Host : public NoteViewControllerDelegate
{
public:
    bool ownsWindow = false;
    // Counts noteViewControllerDidDeleteNote calls; a deletion that fails or is cancelled must
    // leave it at 0.
    int deletions = 0;
    void noteViewControllerDidDeleteNote(NoteViewController *) override { ++deletions; }
    bool noteViewControllerOwnsWindow(NoteViewController *) override { return ownsWindow; }
};

// Records every call the information popover makes to its delegate, in order, so
// informationPopoverReports can check which moves reached it and that nothing arrives once the
// delegate is cleared.
class Reports : public InfoViewControllerDelegate
{
public:
    QStringList moves;
    int deletes = 0;
    QList<QDateTime> dates;
    void infoViewControllerMoveToFolderWithIdentifier(InfoViewController *, const QString &folder) override
    {
        moves.append(folder);
    }
    void infoViewControllerDeleteAction(InfoViewController *) override { ++deletes; }
    void infoViewControllerDateAssignedChanged(InfoViewController *, const QDateTime &date) override
    {
        dates.append(date);
    }
};

// Inserts text through a QTextCursor on the editor's own document, as typing would, so the editor
// holds unsaved text; the deleting, copying and refused-copy tests rely on that.
void type(NoteViewController &editor, const QString &text)
{
    QTextCursor cursor(editor.contentTextView()->document());
    // Moving to End appends rather than prepends: on an entry stored as "First." typing " Second."
    // gives "First. Second.", the text the copy check expects.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

// An editor in a window of its own, as the sheets need one.
struct Windowed
{
    // The window is declared before the editor pointer so it already exists when the editor is
    // built as its child; the window then owns the editor and deletes it, which is why the pointer
    // is raw.
    QWidget window;
    NoteViewController *editor;
    Host host;
    explicit Windowed(const NoteViewController::Services &services)
        : editor(new NoteViewController(services, &window))
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(editor);
        // The editor reports deletions and asks about window ownership through this Host, so
        // host's fields show what the editor did.
        editor->setDelegate(&host);
        window.resize(600, 400);
        // Shown at once: every test that uses Windowed needs a visible window, and some then
        // resize it or wait for it to be active.
        window.show();
    }
};

// Returns an empty array when the file cannot be opened, so a missing file compares as empty
// instead of stopping the test.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The bytes of every file of the entry's text and attachments, by path.
QMap<QString, QByteArray> entryFiles(NoteManager &store, const QString &identifier)
{
    // Maps each file's path to its bytes; comparing two such maps shows whether any file of the
    // entry was changed, added or removed.
    QMap<QString, QByteArray> files;
    // The text file is found through the realm's content record for the entry, inside the store's
    // content directory.
    const QString content
        = *store.contentDirectoryPath() + '/' + store.realmManager()->records().realmContent(identifier)->identifier;
    files.insert(content, fileBytes(content));
    // An entry whose attachment list cannot be read counts as having none, through value_or, so
    // only its text file is taken.
    for (const QString &attachment : store.entries().attachments(identifier).value_or(QStringList())) {
        // Each attachment has a second file with ".thumb" added to its name; both are read so a
        // change to either shows.
        for (const QString &name : { attachment, attachment + ".thumb" }) {
            const QString path = *store.attachmentDirectoryPath() + '/' + name;
            files.insert(path, fileBytes(path));
        }
    }
    return files;
}

// An entry with two pictures whose text file fails its check.
QString addUnreadableEntry(EditorWorld &world, const QString &folderIdentifier)
{
    // The entry gets two pictures; the tests check that its attachments survive even though its
    // text cannot be read.
    const QString identifier = world.addEntry(folderIdentifier, "Damaged words.", 2);
    const QString path = *world.store.contentDirectoryPath() + '/'
        + world.store.realmManager()->records().realmContent(identifier)->identifier;
    // The byte at offset 60 of the text file is read, XORed with 1 and written back in place, so
    // the file keeps its length and exactly one bit differs; any failing file step returns an
    // empty identifier, which every caller rejects with QVERIFY.
    QFile file(path);
    char byte = 0;
    // The second seek(60) is needed because getChar moved the position one past the byte; without
    // it the flipped byte would land at offset 61.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(60) || !file.getChar(&byte) || !file.seek(60)
        || !file.putChar(char(byte ^ 1)))
        return {};
    return identifier;
}

// Finds the combo box row whose item data holds the folder identifier by a linear scan, returning
// -1 when no row holds it.
int folderIndex(const QComboBox &popUp, const QString &identifier)
{
    for (int i = 0; i < popUp.count(); ++i) {
        if (popUp.itemData(i).toString() == identifier)
            return i;
    }
    return -1;
}

}

// Drives the editor's commands (delete, move, copy, the information popover, date, location and
// the clickable lines) against one shared EditorWorld; init resets the frozen clock, the store's
// refusal and the deletion question before each test, since tests change them.
class tst_EditorCommands : public QObject
{
    Q_OBJECT
    std::unique_ptr<EditorWorld> m_world;
    // Journals A and B are made once for the whole run, so entries pile up in them from test to
    // test; the copy tests therefore compare with the list or count taken just before.
    QString m_journalA;
    QString m_journalB;

    // Writes the deletion-question preference to the standard user defaults, the same place the
    // editor's suppression checkbox changes it.
    void setConfirmation(bool on)
    {
        UserDefaults::standard().setValue(UserDefaultsKeys::ShowNoteDeletionConfirmation, on);
    }
    // Read back after a deletion, to see whether the alert's suppression checkbox turned the
    // question off.
    bool confirmation() const
    {
        return UserDefaults::standard().boolValue(UserDefaultsKeys::ShowNoteDeletionConfirmation);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // TZ is set before anything reads local time, so times shown by the editor are the same on
        // any machine.
        qputenv("TZ", "Europe/Berlin");
        // Frozen before the world is built, so everything it makes is stamped with Start.
        Clock::shared().freeze(Start);
        m_world = std::make_unique<EditorWorld>();
        QVERIFY(m_world->isReady());
        // The folder names show in alerts: a failed copy to m_journalB reports "copied to 'B'".
        m_journalA = addFolder(m_world->store, "A");
        m_journalB = addFolder(m_world->store, "B");
        QVERIFY(!m_journalA.isEmpty() && !m_journalB.isEmpty());
    }
    void init()
    {
        Clock::shared().freeze(Start);
        // A test that sets refuseSaves may stop at a failed check before clearing it, so it is
        // cleared here for the next test.
        m_world->store.refuseSaves = false;
        // Several tests turn the question off or suppress it; each test starts with it on.
        setConfirmation(true);
    }
    void cleanupTestCase()
    {
        m_world.reset();
        Clock::shared().unfreeze();
    }

    void deleting_data()
    {
        // stored picks a stored entry over a new one; dirty adds typed text; confirm is the
        // preference; answer and suppress are what the scripted alert replies; sheet is the
        // expected message, empty for no alert; deleted and confirmAfter are the expected outcome.
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("dirty");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("suppress");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<bool>("confirmAfter");
        // With the question off and nothing unsaved, the delete goes through with no alert at all.
        QTest::newRow("no question") << true << false << false << 0 << false << "" << true << false;
        QTest::newRow("delete, suppressed")
            << true << false << true << int(Alert::FirstButton) << true << "Delete this entry?" << true << false;
        // Cancelling with the suppression box ticked leaves the preference on: only an accepted
        // delete turns the question off.
        QTest::newRow("cancel keeps the question")
            << true << false << true << int(Alert::SecondButton) << true << "Delete this entry?" << false << true;
        // Unsaved text is asked about even with the question turned off, and that alert offers no
        // suppression box.
        QTest::newRow("discard and delete")
            << true << true << false << int(Alert::FirstButton) << false
            << "Discard the changes you've made to this entry and then delete it?" << true << false;
        // A new entry that was never stored still gets the question, and since suppress is false
        // the preference stays on.
        QTest::newRow("unstored, edited")
            << false << true << true << int(Alert::FirstButton) << false
            << "Discard the changes you've made to this entry and then delete it?" << true << true;
        QTest::newRow("unstored, clean") << false << false << true << int(Alert::FirstButton) << false
                                         << "Delete this entry?" << true << true;
    }
    void deleting()
    {
        QFETCH(bool, stored);
        QFETCH(bool, dirty);
        QFETCH(bool, confirm);
        QFETCH(int, answer);
        QFETCH(bool, suppress);
        QFETCH(QString, sheet);
        QFETCH(bool, deleted);
        QFETCH(bool, confirmAfter);
        setConfirmation(confirm);

        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        // An unstored row has no identifier; clearRepresentedNoteWithForceForNewNote gives the
        // editor a fresh entry instead.
        const QString identifier = stored ? m_world->addEntry(m_journalA, "Kept words.") : QString();
        if (stored)
            editor.specifyRepresentedNoteIdentifier(identifier);
        else
            editor.clearRepresentedNoteWithForceForNewNote(true);
        if (dirty)
            type(editor, " Unsaved words.");
        // Counted after typing, so a later count shows whether deleting an unstored entry wrongly
        // added one to the store.
        const qint64 notesBefore = m_world->store.entries().allNotes()->size();

        Alert::Script script;
        // An answer is queued only when an alert is expected; an unexpected alert then shows up in
        // the records count.
        if (!sheet.isEmpty())
            script.answer(answer, suppress);
        editor.deleteAction();
        // The alert may appear after deleteAction returns, so the test waits until the queued
        // answer is used, then lets the answer's follow-up run.
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QCoreApplication::processEvents();

        QCOMPARE(script.records().size(), sheet.isEmpty() ? 0 : 1);
        if (!sheet.isEmpty()) {
            QCOMPARE(script.records().first().messageText, sheet);
            QVERIFY(script.records().first().sheet);
            // The suppression box is offered only when there are no unsaved edits, as the rows'
            // sheets expect.
            QCOMPARE(script.records().first().showsSuppressionButton, !dirty);
        }
        QCOMPARE(windowed.host.deletions, deleted ? 1 : 0);
        QCOMPARE(confirmation(), confirmAfter);
        if (stored) {
            QCOMPARE(m_world->store.entries().note(identifier)->folderIdentifier, deleted ? Trash : m_journalA);
            // Discarded edits never reach the store, not even in the Trash.
            QCOMPARE(*m_world->storedText(identifier), QStringLiteral("Kept words."));
        } else if (deleted) {
            // Deleting an unstored entry adds nothing to the store and leaves the editor empty and
            // clean.
            QCOMPARE(m_world->store.entries().allNotes()->size(), notesBefore);
            QVERIFY(!editor.dirty());
            QVERIFY(editor.contentTextView()->toPlainText().isEmpty());
        }
    }

    void deletingWhatIsInTheTrashSavesNothing()
    {
        setConfirmation(false);
        Windowed windowed(m_world->services());
        const QString identifier = m_world->addEntry(Trash, "Old.");
        windowed.editor->specifyRepresentedNoteIdentifier(identifier);
        // A record already in the Trash is not moved or saved again: the store's attempted saves
        // stay at this count, yet the host is still told of the deletion.
        const int saves = m_world->store.attemptedSaves;
        windowed.editor->deleteAction();
        QCOMPARE(m_world->store.attemptedSaves, saves);
        QCOMPARE(windowed.host.deletions, 1);
    }

    void deletingAnEntryWhoseTextCannotBeRead_data()
    {
        QTest::addColumn<bool>("fromPopover");
        QTest::newRow("Delete command") << false;
        QTest::newRow("information popover's Delete") << true;
    }
    // Its record goes to the Trash and its files stay exactly as they were.
    void deletingAnEntryWhoseTextCannotBeRead()
    {
        QFETCH(bool, fromPopover);
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        // The files are read before the editor loads the entry, so the later comparison also
        // covers anything loading might write.
        const QString identifier = addUnreadableEntry(*m_world, m_journalA);
        QVERIFY(!identifier.isEmpty());
        const QMap<QString, QByteArray> files = entryFiles(m_world->store, identifier);
        editor.specifyRepresentedNoteIdentifier(identifier);
        QVERIFY(editor.isTextUnreadable());

        Alert::Script script;
        script.answer(Alert::FirstButton);
        // The popover path opens the information popover and presses its Delete button, which
        // stays enabled even for an entry whose text cannot be read.
        if (fromPopover) {
            editor.noteInfoAction();
            auto *info = qobject_cast<InfoViewController *>(editor.popover()->contentWidget());
            QVERIFY(info);
            QVERIFY(info->deleteButton()->isEnabled());
            info->deleteButton()->click();
        } else {
            editor.deleteAction();
        }
        // The deletion happens only once the alert is answered, which may be after the call
        // returns, hence the wait.
        QTRY_COMPARE(windowed.host.deletions, 1);
        QCOMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QString("Delete this entry?"));
        QCOMPARE(m_world->store.entries().note(identifier)->folderIdentifier, Trash);
        // The record moves to the Trash while every text and attachment file keeps its exact
        // bytes.
        QCOMPARE(entryFiles(m_world->store, identifier), files);
    }

    void aRefusedDeletionIsReported_data()
    {
        QTest::addColumn<bool>("unreadable");
        QTest::newRow("readable entry") << false;
        QTest::newRow("entry whose text cannot be read") << true;
    }
    // The entry stays where it was, the host is not told, and nothing waits to move it later.
    void aRefusedDeletionIsReported()
    {
        QFETCH(bool, unreadable);
        setConfirmation(false);
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        const QString identifier
            = unreadable ? addUnreadableEntry(*m_world, m_journalA) : m_world->addEntry(m_journalA, "Stays.");
        QVERIFY(!identifier.isEmpty());
        editor.specifyRepresentedNoteIdentifier(identifier);
        QCOMPARE(editor.isTextUnreadable(), unreadable);

        // Saves are refused only after the entry is loaded, so loading is unaffected and only the
        // move to the Trash fails.
        m_world->store.refuseSaves = true;
        Alert::Script script;
        script.answer(Alert::FirstButton);
        editor.deleteAction();
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QCOMPARE(script.records().first().messageText, QString("The entries could not be moved to 'Trash'."));
        QCOMPARE(windowed.host.deletions, 0);
        QCOMPARE(editor.currentFolderIdentifier(), m_journalA);
        QVERIFY(!editor.dirty());
        // No autosave is left waiting, so nothing would move the entry later without being asked.
        QVERIFY(!editor.isAutosavePending());
        m_world->store.refuseSaves = false;
        // Once saves are allowed again, an explicit save still leaves the entry in journal A,
        // showing the failed move was dropped rather than held back.
        editor.saveRepresentedNote();
        QCOMPARE(m_world->store.entries().note(identifier)->folderIdentifier, m_journalA);
    }

    // Neither the paperclip, nor the strip, nor the information popover changes such an entry.
    void anEntryWhoseTextCannotBeReadTakesNoEdit()
    {
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        const QString identifier = addUnreadableEntry(*m_world, m_journalA);
        QVERIFY(!identifier.isEmpty());
        editor.specifyRepresentedNoteIdentifier(identifier);
        const QDateTime assigned = editor.currentDateAssigned();

        // The paperclip button is found by object name and must be disabled for such an entry.
        auto *paperclip = editor.findChild<QToolButton *>(QStringLiteral("addAttachmentsButton"));
        QVERIFY(paperclip && !paperclip->isEnabled());
        QTemporaryDir files;
        const QString picture = files.filePath("picture.png");
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pngImage(20, 20, Qt::red)) > 0);
        file.close();
        QSignalSpy read(&editor, &NoteViewController::attachmentsRead);
        // Adding files directly, around the disabled button, still reads them (attachmentsRead
        // fires within 20 s), yet the entry keeps its two attachments.
        editor.addAttachmentFiles({ picture });
        QVERIFY(read.wait(20000));
        QCOMPARE(editor.currentPaperclips().count(), 2);

        editor.collectionView()->selectAll();
        // Deleting every selected attachment leaves both slides in place.
        editor.deleteAttachmentsAction();
        QCOMPARE(editor.slides().size(), 2);

        editor.noteInfoAction();
        auto *info = qobject_cast<InfoViewController *>(editor.popover()->contentWidget());
        QVERIFY(info);
        QVERIFY(!info->folderButton()->isEnabled());
        QVERIFY(!info->dateAssignedPicker()->isEnabled());
        // The date change is sent straight to the editor's delegate method, around the disabled
        // picker, and must not be taken.
        editor.infoViewControllerDateAssignedChanged(info, assigned.addDays(2));
        QCOMPARE(editor.currentDateAssigned(), assigned);

        editor.changeLocation(48.1, 11.6);
        // The location change is ignored too, so the latitude still reads 0.0 and nothing waits to
        // be saved.
        QCOMPARE(editor.currentLatitude(), 0.0);
        QVERIFY(!editor.dirty());
        QVERIFY(!editor.isAutosavePending());
    }

    void movingAndCopying()
    {
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        const QString identifier = m_world->addEntry(m_journalA, "First.");
        editor.specifyRepresentedNoteIdentifier(identifier);

        // The entry's own journal: nothing, not even a save.
        const int saves = m_world->store.attemptedSaves;
        editor.moveToFolderWithIdentifier(m_journalA);
        editor.copyToFolderWithIdentifier(m_journalA);
        QVERIFY(!editor.dirty());
        QCOMPARE(m_world->store.attemptedSaves, saves);

        // A copy of an edited entry holds the latest text.
        type(editor, " Second.");
        // Copying an edited entry saves it first (the editor is clean afterwards) and the copy
        // holds the typed text.
        editor.copyToFolderWithIdentifier(m_journalB);
        QVERIFY(!editor.dirty());
        const QStringList copies = m_world->store.journals().noteIdentifiers(m_journalB).value();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(*m_world->storedText(copies.first()), QStringLiteral("First. Second."));

        // A move waits for the next save.
        editor.moveToFolderWithIdentifier(m_journalB);
        QVERIFY(editor.dirty());
        QCOMPARE(m_world->store.entries().note(identifier)->folderIdentifier, m_journalA);
        editor.saveRepresentedNote();
        QCOMPARE(m_world->store.entries().note(identifier)->folderIdentifier, m_journalB);
    }

    // Copy To of an entry with a large picture reads, seals and writes its files on a worker under
    // the window's sheet, as a large save does: the window's thread turns throughout, no step of it
    // long, and the copy is whole. On a full disk nothing is copied, and the alert says why.
    void aLargeCopyLeavesTheWindowLive_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("copied") << false;
        QTest::newRow("disk full") << true;
    }
    void aLargeCopyLeavesTheWindowLive()
    {
        QFETCH(bool, diskFull);
        // With AppDelegate as the host, the copy can put its progress sheet on the window, which
        // the test counts.
        AppDelegate application(&m_world->store);
        NoteViewController::Services services = m_world->services();
        services.host = &application;
        Windowed windowed(services);
        NoteViewController &editor = *windowed.editor;
        const QString identifier = m_world->addEntry(m_journalA, "Panorama.");
        editor.specifyRepresentedNoteIdentifier(identifier);
        // One MiB over EntryCopy::LongCopyBytes, so the copy takes the long path that runs on a
        // worker.
        QByteArray picture(EntryCopy::LongCopyBytes + 1024 * 1024, Qt::Uninitialized);
        // The bytes vary with position (i = 1 gives 11; i = 4096 gives 45056 + 1, whose low byte
        // is 1), so a copy with misplaced blocks would not compare equal at the end.
        for (qsizetype i = 0; i < picture.size(); ++i)
            picture[i] = char(i * 11 + i / 4096);
        const QString attachment = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment());
        // Added straight to the paperclips as New and then saved, so the store holds the large
        // picture before the copy starts.
        editor.currentPaperclips().add(Paperclip {
            attachment, "panorama.jpg", "public.jpeg", picture, QByteArray("thumbnail"), PaperclipStatus::New });
        editor.setDirty(true);
        QVERIFY(editor.saveRepresentedNote());
        // The save's sheet closes as the save ends, and goes on the next turn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const qsizetype sheets = windowed.window.findChildren<ProgressViewController *>().size();
        const QStringList before = m_world->store.journals().noteIdentifiers(m_journalB).value();
        if (diskFull) {
            // On a full disk every side-file write fails with the given message; the alert's
            // informative text must quote it.
            m_world->store.realmManager()->setSideFileStreamWriter(
                [](const QString &, const SideFileJournal::FileFiller &) {
                    return SideFileJournal::FileWrite { false, QStringLiteral("No space left on device") };
                });
        }
        // Restores the store's own writer however the test leaves, including the early return
        // below and a failed check.
        const auto restore = qScopeGuard([this] { m_world->store.realmManager()->setSideFileStreamWriter({}); });

        Alert::Script script; // no alert may show, but on a full disk
        if (diskFull)
            script.answer(Alert::FirstButton);
        // TimerTurns::during runs the copy and reports how many turns the window's thread made,
        // the longest step in CPU time and the longest step by the clock.
        const auto [turned, longest, longestWall]
            = TestSupport::TimerTurns::during([&] { editor.copyToFolderWithIdentifier(m_journalB); });
        if (diskFull) {
            QTRY_COMPARE(script.pendingAnswers(), 0);
            QCOMPARE(script.records().first().messageText, QStringLiteral("The entries could not be copied to 'B'."));
            QCOMPARE(script.records().first().informativeText,
                QStringLiteral("The copies' files could not be written: No space left on device. Nothing was copied."));
            QCOMPARE(m_world->store.journals().noteIdentifiers(m_journalB).value(), before);
            return;
        }

        QVERIFY2(turned > 0, "the window's thread did not turn while the copy ran");
        // Both times are in nanoseconds and printed in milliseconds by dividing by 1e6.
        QVERIFY2(longest < TestSupport::TimerTurns::windowStepLimitNs,
            qPrintable(QStringLiteral("a step of %1 ms of CPU (the longest by the clock: %2 ms)")
                           .arg(longest / 1e6)
                           .arg(longestWall.wallNs / 1e6)));
        QCOMPARE(windowed.window.findChildren<ProgressViewController *>().size(), sheets + 1);
        QStringList copies = m_world->store.journals().noteIdentifiers(m_journalB).value();
        // Removing the identifiers that were in B before leaves only the new copy, though earlier
        // tests left other copies there.
        for (const QString &earlier : before)
            copies.removeOne(earlier);
        QCOMPARE(copies.size(), 1);
        QCOMPARE(*m_world->storedText(copies.first()), QStringLiteral("Panorama."));
        const QStringList copiedPictures = m_world->store.entries().attachments(copies.first()).value();
        QCOMPARE(copiedPictures.size(), 1);
        QVERIFY(m_world->store.entries().attachmentData(copiedPictures.first()) == picture);
    }

    // Copy To of an entry with many small pictures, each file some milliseconds of key derivations
    // on the window's thread, is made on a worker too: the window's thread reads none of them.
    void aCopyOfManySmallPicturesIsMadeOnAWorker()
    {
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        const QString identifier = m_world->addEntry(m_journalA, "Contact sheet.");
        editor.specifyRepresentedNoteIdentifier(identifier);
        // Six pictures of 200 KiB each; picture i is filled with 'a' + i, so the last is all 'f'.
        constexpr int Pictures = 6;
        constexpr qsizetype PictureBytes = 200 * 1024;
        for (int i = 0; i < Pictures; ++i)
            editor.currentPaperclips().add(
                Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()),
                    QStringLiteral("frame %1.jpg").arg(i), "public.jpeg", QByteArray(PictureBytes, char('a' + i)),
                    QByteArray("thumbnail"), PaperclipStatus::New });
        editor.setDirty(true);
        QVERIFY(editor.saveRepresentedNote());
        const QStringList before = m_world->store.journals().noteIdentifiers(m_journalB).value();

        Alert::Script script; // no alert may show
        // BytesRead::byThread counts the bytes the calling thread has read; the window's thread
        // must read less than a single picture during the copy.
        const qint64 read = BytesRead::byThread();
        editor.copyToFolderWithIdentifier(m_journalB);
        const qint64 windowRead = BytesRead::byThread() - read;
        QVERIFY2(windowRead < PictureBytes, qPrintable(QStringLiteral("%1 bytes read").arg(windowRead)));
        QStringList copies = m_world->store.journals().noteIdentifiers(m_journalB).value();
        for (const QString &earlier : before)
            copies.removeOne(earlier);
        QCOMPARE(copies.size(), 1);
        const QStringList copiedPictures = m_world->store.entries().attachments(copies.first()).value();
        QCOMPARE(copiedPictures.size(), Pictures);
        QCOMPARE(m_world->store.entries().attachmentData(copiedPictures.last()), QByteArray(PictureBytes, 'f'));
    }

    // A copy the store refused, or one it could not make whole (a text that fails its check), is
    // reported; nothing is copied.
    void aRefusedCopyIsReported_data()
    {
        QTest::addColumn<QString>("why");
        // "dirty" has typed text, so the copy must save first and that save is refused; "refused"
        // has a clean entry whose copy is refused; "unreadable" allows saves but its text fails
        // its check.
        QTest::newRow("refused save") << "dirty";
        QTest::newRow("refused copy") << "refused";
        QTest::newRow("text that cannot be read") << "unreadable";
    }
    void aRefusedCopyIsReported()
    {
        QFETCH(QString, why);
        Windowed windowed(m_world->services());
        const QString identifier
            = why == "unreadable" ? addUnreadableEntry(*m_world, m_journalA) : m_world->addEntry(m_journalA, "Text.");
        QVERIFY(!identifier.isEmpty());
        windowed.editor->specifyRepresentedNoteIdentifier(identifier);
        if (why == "dirty")
            type(*windowed.editor, " More.");
        // The count of B before the copy must equal the count after it: a refused copy leaves no
        // partial entry.
        const std::optional<qint64> copies = m_world->store.journals().noteCount(m_journalB);
        QVERIFY(copies);
        // Saves stay allowed for the damaged entry, so its alert comes from the failed check and
        // not from a refusal.
        m_world->store.refuseSaves = why != "unreadable";
        Alert::Script script;
        script.answer(Alert::FirstButton);
        windowed.editor->copyToFolderWithIdentifier(m_journalB);
        QTRY_COMPARE(script.pendingAnswers(), 0);
        QCOMPARE(script.records().first().messageText, QStringLiteral("The entries could not be copied to 'B'."));
        if (why == "unreadable") {
            const QString told = script.records().first().informativeText;
            // The message opens with a left curly quote before the entry's words, then says what
            // is wrong with its text.
            QVERIFY2(told.contains(QStringLiteral("\u201cDamaged words."))
                    && told.contains(QStringLiteral("Its text is damaged"))
                    && told.contains(QStringLiteral("fails its check")),
                qPrintable(told));
        }
        m_world->store.refuseSaves = false;
        QCOMPARE(m_world->store.journals().noteCount(m_journalB), copies);
    }

    void informationPopoverReports()
    {
        Reports reports;
        // Used on its own, without an editor or window; the delegate receives what its controls
        // report.
        InfoViewController info;
        info.setDelegate(&reports);
        // A journal the builder does not know leaves the pop-up on its first row once the view is
        // loaded.
        info.setCurrentFolderIdentifier("no such journal");
        const MenuBuilderManager builder(m_world->store);
        info.viewDidLoad(&builder);
        QComboBox &popUp = *info.folderButton();
        QCOMPARE(popUp.currentIndex(), 0);

        info.setCurrentFolderIdentifier(m_journalA);
        // Choosing the journal already current reports nothing; choosing B and then A again
        // reports both, in order.
        info.moveToFolderAction(folderIndex(popUp, m_journalA));
        QVERIFY(reports.moves.isEmpty());
        info.moveToFolderAction(folderIndex(popUp, m_journalB));
        info.moveToFolderAction(folderIndex(popUp, m_journalA));
        QCOMPARE(reports.moves, QStringList({ m_journalB, m_journalA }));

        // With no delegate, a choice still changes the controller's current journal, while delete
        // and date changes reach no one and Reports stays unchanged.
        info.setDelegate(nullptr);
        info.moveToFolderAction(folderIndex(popUp, m_journalB));
        QCOMPARE(info.currentFolderIdentifier(), m_journalB);
        info.deleteAction();
        info.dateAssignedChangedAction();
        QCOMPARE(reports.deletes, 0);
        QVERIFY(reports.dates.isEmpty());
    }

    void theAssignedDate()
    {
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        // When the host owns the window, the editor's date change also shows in the window title,
        // checked below.
        windowed.host.ownsWindow = true;
        const QString identifier = m_world->addEntry(m_journalA, "Dated.");
        editor.specifyRepresentedNoteIdentifier(identifier);
        const QDateTime assigned = editor.currentDateAssigned();
        const QString title = windowed.window.windowTitle();
        const QString line = editor.dateAssignedTextField()->text();

        // A date one hour later leaves the assigned date and the clean state as they were.
        editor.infoViewControllerDateAssignedChanged(nullptr, assigned.addSecs(3600));
        QCOMPARE(editor.currentDateAssigned(), assigned);
        QVERIFY(!editor.dirty());

        // Three days and ten minutes later is taken: the editor is dirty with an autosave pending,
        // and the date line and window title change before the save stores it.
        const QDateTime later = assigned.addDays(3).addSecs(600);
        editor.infoViewControllerDateAssignedChanged(nullptr, later);
        QCOMPARE(editor.currentDateAssigned(), later);
        QVERIFY(editor.dirty());
        QVERIFY(editor.isAutosavePending());
        QVERIFY(editor.dateAssignedTextField()->text() != line);
        QVERIFY(windowed.window.windowTitle() != title);
        editor.saveRepresentedNote();
        QCOMPARE(m_world->store.entries().note(identifier)->dateAssigned, later);
    }

    void theInformationPopoverFollowsTheEntry()
    {
        // The program's journal choosers come through the editor's host.
        AppDelegate application(&m_world->store);
        NoteViewController::Services services = m_world->services();
        services.host = &application;
        Windowed windowed(services);
        NoteViewController &editor = *windowed.editor;
        const QString identifier = m_world->addEntry(m_journalB, "Shown.");
        editor.specifyRepresentedNoteIdentifier(identifier);
        // A click on the date line opens it.
        auto *dateLine = qobject_cast<ClickableTextField *>(editor.dateAssignedTextField());
        QVERIFY(dateLine);
        // Clicking the centre of the line's text bounds, where its highlight is drawn, opens the
        // popover.
        QTest::mouseClick(dateLine, Qt::LeftButton, {}, dateLine->highlightBounds().center());
        QVERIFY(editor.popover() && editor.popover()->isVisible());
        auto *info = qobject_cast<InfoViewController *>(editor.popover()->contentWidget());
        QVERIFY(info);
        QCOMPARE(info->folderButton()->currentData().toString(), m_journalB);
        // Choosing a journal in the popover moves the editor's entry to it.
        info->moveToFolderAction(folderIndex(*info->folderButton(), m_journalA));
        QCOMPARE(editor.currentFolderIdentifier(), m_journalA);

        // Loading another entry closes it.
        editor.specifyRepresentedNoteIdentifier(m_world->addEntry(m_journalA, "Next."));
        // The popover may close only after events run, so this waits for it.
        QTRY_VERIFY(!editor.popover());
    }

    void aLocationReportCountsWhenEitherCoordinateDiffers()
    {
        NoteViewController editor(m_world->services());
        editor.specifyRepresentedNoteIdentifier(m_world->addEntry(m_journalA, "Here."));
        // As the location picker reports them; (0, 0) removes the location.
        const auto report = [&editor](double latitude, double longitude) {
            // Reported as the location picker reports them, with no picker behind it.
            editor.locationViewControllerChangedToLocation(nullptr, QGeoCoordinate(latitude, longitude));
        };
        // On an entry that has no location, reporting (0, 0) changes nothing.
        report(0, 0);
        QVERIFY(!editor.dirty());
        // A change in latitude alone, with longitude still 0, counts as a change.
        report(52.5, 0);
        QVERIFY(editor.dirty());
        editor.saveRepresentedNote();
        // After the save, (0, 0) counts again and clears the location, leaving the latitude at 0.
        report(0, 0);
        QVERIFY(editor.dirty());
        QCOMPARE(editor.currentLatitude(), 0.0);
    }

    // An entry without tags or place shows where to add them; the whole placeholder opens the popover.
    void emptyLinesShowWhereToAddTagsAndPlace()
    {
        // No weather and a (0, 0) fix, so a new entry gets neither weather nor place and both
        // lines stay empty.
        m_world->clearWeather();
        m_world->locationSource->fix(0, 0);
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        editor.clearRepresentedNoteWithForceForNewNote(true);
        // Waiting for the window to be shown gives the lines their real sizes before heights and
        // bounds are measured.
        QVERIFY(QTest::qWaitForWindowExposed(&windowed.window));
        auto *tags = qobject_cast<ClickableTextField *>(editor.assignedTagsTextField());
        auto *info = qobject_cast<ClickableTextField *>(editor.infoTextField());
        QVERIFY(tags && info);
        QCOMPARE(tags->text(), QString());
        QCOMPARE(info->text(), QString());
        QCOMPARE(tags->placeholderText(), QString("Add Tags\u2026"));
        QCOMPARE(info->placeholderText(), QString("Add Location\u2026"));
        QCOMPARE(tags->accessibleName(), QString("Tags"));
        QCOMPARE(info->accessibleName(), QString("Weather and Location"));
        QCOMPARE(info->focusPolicy(), Qt::TabFocus);
        for (ClickableTextField *line : { tags, info }) {
            QVERIFY(line->isShowingPlaceholder());
            // A line showing only its placeholder is still at least one text row high.
            QVERIFY(line->height() >= line->fontMetrics().height());
        }

        // Clicked at the end of the placeholder, far beyond the margins of an empty text.
        const auto endOf
            = [](ClickableTextField *line) { return QPoint(line->highlightBounds().right() - 3, line->height() / 2); };
        // The click lands at least 40 pixels in, beyond where an empty text's margins would end,
        // so only the placeholder's width explains it opening the popover.
        QVERIFY(endOf(tags).x() > 40);
        QTest::mouseClick(tags, Qt::LeftButton, {}, endOf(tags));
        QVERIFY(editor.tagPopover());
        // Closed before the next click so the location popover opens on its own.
        editor.tagPopover()->close();
        QTest::mouseClick(info, Qt::LeftButton, {}, endOf(info));
        QVERIFY(editor.popover());
        QVERIFY(qobject_cast<LocationViewController *>(editor.popover()->contentWidget()));
        editor.popover()->close();

        // Return on the focused line opens its popover too.
        info->setFocus();
        QTest::keyClick(info, Qt::Key_Return);
        QVERIFY(editor.popover() && editor.popover()->isVisible());
        editor.popover()->close();
    }

    void linesAreButtonsForTheKeyboard_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("name");
        // Two keys for three lines give six rows, each named after the line and key.
        for (const auto &[key, keyName] :
            { std::pair { int(Qt::Key_Space), "Space" }, { int(Qt::Key_Return), "Return" } }) {
            QTest::addRow("date, %s", keyName) << "dateAssignedTextField" << key << "Date";
            QTest::addRow("tags, %s", keyName) << "assignedTagsTextField" << key << "Tags";
            QTest::addRow("place, %s", keyName) << "infoTextField" << key << "Weather and Location";
        }
    }
    // The date, tags and place lines are reached by Tab, read as named buttons with what they show,
    // and opened by Space or Return, as by a screen reader's press.
    void linesAreButtonsForTheKeyboard()
    {
        QFETCH(QString, line);
        QFETCH(int, key);
        QFETCH(QString, name);
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        editor.specifyRepresentedNoteIdentifier(m_world->addEntry(m_journalA, "Keys.", 0, { m_world->addTag("keys") }));
        editor.changeLocation(52.5, 13.4);
        windowed.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&windowed.window));
        auto *field = editor.findChild<ClickableTextField *>(line);
        QVERIFY(field);
        // The tags line opens the editor's tag popover, the others its general one; the content is
        // returned only while that popover is visible.
        const auto popoverShown = [&]() -> QWidget * {
            Popover *popover = line == "assignedTagsTextField" ? editor.tagPopover() : editor.popover();
            return popover && popover->isVisible() ? popover->contentWidget() : nullptr;
        };
        // The date line must show the information controller and the place line the location
        // picker; for tags any content will do.
        const auto rightContent = [&](QWidget *content) {
            if (line == "dateAssignedTextField")
                return qobject_cast<InfoViewController *>(content) != nullptr;
            if (line == "infoTextField")
                return qobject_cast<LocationViewController *>(content) != nullptr;
            return content != nullptr;
        };

        // Reached from the favourite button by Tab or by Shift+Tab (the text view keeps Tab for itself).
        const auto reach = [&](Qt::Key tab) {
            editor.favoriteButton()->setFocus();
            for (int presses = 0;
                 presses < 12 && !field->hasFocus() && QApplication::focusWidget() != editor.contentTextView();
                 ++presses)
                QTest::keyClick(QApplication::focusWidget(), tab);
            return field->hasFocus();
        };
        QVERIFY(reach(Qt::Key_Tab) || reach(Qt::Key_Backtab));
        QCOMPARE(field->focusPolicy(), Qt::TabFocus);

        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(field);
        QVERIFY(accessible);
        QCOMPARE(accessible->role(), QAccessible::Button);
        QCOMPARE(accessible->text(QAccessible::Name), name);
        QVERIFY(!field->text().isEmpty());
        // The name is fixed per line while the description carries what the line shows, so the
        // line must not be empty.
        QCOMPARE(accessible->text(QAccessible::Description), field->text());
        QVERIFY(accessible->state().focused);

        QTest::keyClick(field, Qt::Key(key));
        QVERIFY(rightContent(popoverShown()));
        // The popover is closed through its content's window, and the wait below confirms it hid
        // before the screen reader's press is tried.
        popoverShown()->window()->close();
        QTRY_VERIFY(!popoverShown());

        QAccessibleActionInterface *actions = accessible->actionInterface();
        QVERIFY(actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The accessible press action must open the same popover as the key.
        actions->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(rightContent(popoverShown()));
        popoverShown()->window()->close();
    }

    void popoversPointAtTheirLineAndClearItsHighlight_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("date") << "dateAssignedTextField";
        QTest::newRow("tags") << "assignedTagsTextField";
        QTest::newRow("information") << "infoTextField";
    }
    void popoversPointAtTheirLineAndClearItsHighlight()
    {
        QFETCH(QString, line);
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        windowed.window.resize(900, 500);
        editor.specifyRepresentedNoteIdentifier(
            m_world->addEntry(m_journalA, "Pointed at.", 0, { m_world->addTag("walk " + line) }));
        editor.changeLocation(52.5, 13.4);
        windowed.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&windowed.window));
        auto *field = editor.findChild<ClickableTextField *>(line);
        QVERIFY(field);
        const QPoint onText(field->highlightBounds().center());
        // A synthetic mouse move over the text's centre lights the highlight, seen as a colour
        // with non-zero alpha.
        QMouseEvent move(QEvent::MouseMove, onText, field->mapToGlobal(onText), Qt::NoButton, {}, {});
        QApplication::sendEvent(field, &move);
        QVERIFY(field->highlightColor().alpha() > 0);

        QTest::mousePress(field, Qt::LeftButton, {}, onText);
        Popover *popover = line == "assignedTagsTextField" ? editor.tagPopover() : editor.popover();
        QVERIFY(popover);
        // The popover is anchored on the field itself, at its text's bounds.
        QCOMPARE(popover->host(), field);
        // The arrow points at the line's text, not at the middle of the line's width.
        QCOMPARE(popover->anchorRect(), field->highlightBounds());
        // The text covers under half the line's width, so pointing at the text and at the line's
        // middle differ.
        QVERIFY(field->highlightBounds().width() < field->width() / 2);
        popover->close();
        // Closing the popover clears the hover highlight back to alpha 0.
        QCOMPARE(field->highlightColor().alpha(), 0);
    }

    // The location picker's arrow continues the edge of the picker beside it (the header's white over
    // the map), where its background shows nowhere. (It was the background's grey.)
    void theLocationPickersArrowContinuesItsEdge()
    {
        Windowed windowed(m_world->services());
        NoteViewController &editor = *windowed.editor;
        windowed.window.resize(900, 600);
        editor.specifyRepresentedNoteIdentifier(m_world->addEntry(m_journalA, "Where the arrow points.", 0, {}));
        editor.changeLocation(52.5, 13.4);
        windowed.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&windowed.window));
        auto *field = editor.findChild<ClickableTextField *>("infoTextField");
        QVERIFY(field);
        QTest::mousePress(field, Qt::LeftButton, {}, field->highlightBounds().center());
        Popover *popover = editor.popover();
        QVERIFY(popover && popover->isVisible());
        QCOMPARE(popover->edge(), Popover::Edge::Below);
        // The arrow's tip is the anchor's centre, mapped from field coordinates through global
        // ones into the popover's own.
        const int tip = popover->mapFromGlobal(field->mapToGlobal(popover->anchorRect().center())).x();
        const QImage shown = popover->grab().toImage();
        // One pixel is taken inside the arrow, 2 pixels short of its full length, and one 2 pixels
        // inside the body's top edge, both in the tip's column.
        const QColor arrow = shown.pixelColor(tip, Popover::arrowLength - 2);
        const QColor edge = shown.pixelColor(tip, popover->bodyRect().top() + 2);
        // The largest channel difference: an arrow of (250, 250, 250) against an edge of (255,
        // 255, 255) gives 5 and passes.
        const int apart = std::max({ std::abs(arrow.red() - edge.red()), std::abs(arrow.green() - edge.green()),
            std::abs(arrow.blue() - edge.blue()) });
        // Near enough not to be told apart: the map beneath the header shows through it.
        QVERIFY2(apart <= 6, qPrintable(QStringLiteral("arrow %1, edge %2").arg(arrow.name(), edge.name())));
        popover->close();
    }
};

// QTEST_MAIN builds a full QApplication, which the widgets under test need.
QTEST_MAIN(tst_EditorCommands)
#include "tst_EditorCommands.moc"
