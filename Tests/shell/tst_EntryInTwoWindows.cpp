// SPDX-License-Identifier: MIT
// One entry open in a viewer and in a window of its own, while the library refuses to store entries
// (a full disk): no line typed in either window is lost when the other stores, moves, copies or
// trashes the entry.
#include "editor/NoteAttachmentStrip.h"
#include "editor/NoteTextContent.h"
#include "editor/NoteViewController.h"
#include "editor/NoteWindowController.h"
#include "list/ListViewController.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "platform/widgets/Alert.h"
#include "shared/WindowIdentifiers.h"
#include "shared/widgets/ContentTextView.h"
#include "shell/AppDelegate.h"
#include "store/EntryReads.h"
#include "store/EntryScans.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/Note.h"
#include "store/NoteManager.h"
#include "store/NoteManagerNotifications.h"
#include "support/EditorFixture.h"
#include "support/ProgramRun.h"
#include "support/ReadFailingRealmManager.h"
#include "support/StoreFolders.h"
#include "viewer/WindowController.h"

#include <QAction>
#include <QFile>
#include <QImage>
#include <QMenuBar>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTimer>

#include <utility>

namespace {

const QString Password = QStringLiteral("secret1");
const QString Shared = QStringLiteral("Shared words.");
const QString KeptMessage = QStringLiteral("Your changes were saved as a new entry.");
constexpr int Patience = 60000;

using Run = TestSupport::ProgramRun<>;
using TestSupport::ReadFailingRealmManager;

// An entry with real RTFD, so that an editor can show its text; with a picture, one whose text ends
// with that picture, pasted.
QString addTextEntry(NoteManager &store, const QString &journal, const QString &text, const QByteArray &picture = {})
{
    TextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(text);
    if (!picture.isEmpty()) {
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("first.png")), picture);
        QTextImageFormat image;
        image.setName(QStringLiteral("first.png"));
        cursor.insertImage(image);
    }
    return TestSupport::addEntry(store, journal, text, RichText::rtfdData(document).value_or(QByteArray()));
}

std::unique_ptr<TextDocument> storedDocument(const NoteManager &store, const QString &identifier)
{
    const std::optional<QByteArray> data = store.entries().contentData(identifier);
    auto document = std::make_unique<TextDocument>();
    if (!data || RichText::readRtfdData(*data, document.get()) != TextReadResult::Ok)
        return nullptr;
    return document;
}

std::optional<QString> storedText(const NoteManager &store, const QString &identifier)
{
    const std::unique_ptr<TextDocument> document = storedDocument(store, identifier);
    if (!document)
        return std::nullopt;
    return RichText::plainText(*document).remove(QChar::ObjectReplacementCharacter);
}

QStringList entriesIn(const NoteManager &store, const QString &journal)
{
    QStringList identifiers;
    store.scans().forEachNewestNoteOutline(
        1000, journal, [&identifiers](qint64, const Note &note) { identifiers << note.identifier; });
    return identifiers;
}

void type(NoteViewController &editor, const QString &text)
{
    QTextCursor(editor.contentTextView()->document()).insertText(text);
}

QString shownText(const NoteViewController &editor)
{
    return editor.contentTextView()->toPlainText();
}

// The user's File > Save in the editor's window.
void saveCommand(NoteViewController &editor)
{
    editor.saveRepresentedNoteTellingRefusal(NoteViewController::SaveOccasion::SaveCommand);
}

// The program with one entry in a journal of its own, shown in a viewer and in the entry's own
// window; every alert is answered with its first button.
struct Scene
{
    explicit Scene(const QString &journalName, const QByteArray &picture = {})
    {
        journal = TestSupport::addFolder(run.store, journalName);
        entry = addTextEntry(run.store, journal, Shared, picture);
        viewer = TestSupport::showViewerOnEntry(run.delegate, journal, entry, Patience);
        run.delegate.openWindowForNoteWithIdentifier(entry);
        if (!viewer || run.delegate.noteWindowControllers().size() != 1)
            return;
        window = run.delegate.noteWindowControllers().first();
        inViewer = viewer->noteViewController();
        inWindow = window->noteViewController();
        for (int i = 0; i < 8; ++i)
            alerts.answer(Alert::FirstButton);
    }
    bool isOpen() const
    {
        return window && inViewer->representedNoteIdentifier() == entry
            && inWindow->representedNoteIdentifier() == entry;
    }

    Run run;
    QString journal;
    QString entry;
    WindowController *viewer = nullptr;
    NoteWindowController *window = nullptr;
    NoteViewController *inViewer = nullptr;
    NoteViewController *inWindow = nullptr;
    Alert::Script alerts;
};

QStringList messages(const Alert::Script &alerts)
{
    return TestSupport::alertMessages(alerts);
}

}

class tst_EntryInTwoWindows : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(TestSupport::prepareProgramWithLibrary(m_data, Password));
        Clock::shared().freeze(QDateTime(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC));
    }
    void cleanupTestCase()
    {
        Clock::shared().unfreeze();
    }

    void typedLinesInBothWindowsAreKept_data()
    {
        QTest::addColumn<bool>("windowFirst");
        QTest::newRow("the entry window's retry comes first") << true;
        QTest::newRow("the viewer's retry comes first") << false;
    }
    // A line is typed and saved in one window, another in the other window, and the library refuses
    // both. Once there is room, the first retry stores its line in the entry; the other window's
    // edits are not written over it but added beside it as a new entry, which that window then shows
    // (the viewer's list selects it), and its sheet says so. Neither window loses its line.
    void typedLinesInBothWindowsAreKept()
    {
        QFETCH(bool, windowFirst);
        Scene scene(QStringLiteral("Both retried"));
        QVERIFY(scene.isOpen());
        NoteViewController &first = windowFirst ? *scene.inWindow : *scene.inViewer;
        NoteViewController &second = windowFirst ? *scene.inViewer : *scene.inWindow;

        scene.run.store.refuseEntrySaves = true;
        type(first, "First line. ");
        saveCommand(first);
        // The second window's retry falls a second after the first's.
        Clock::shared().advance(1000);
        type(second, "Second line. ");
        saveCommand(second);
        QVERIFY(first.dirty() && second.dirty());
        QCOMPARE(messages(scene.alerts).count(QStringLiteral("Your changes to this entry could not be saved.")), 2);

        scene.run.store.refuseEntrySaves = false;
        Clock::shared().advance((AutosaveLimits::interval - 1) * 1000);
        QVERIFY(!first.dirty());
        QVERIFY(second.dirty());
        QCOMPARE(shownText(second), "Second line. " + Shared);
        Clock::shared().advance(1000);
        QVERIFY(!second.dirty());
        QCOMPARE(storedText(scene.run.store, scene.entry), "First line. " + Shared);
        QCOMPARE(first.representedNoteIdentifier(), scene.entry);
        QCOMPARE(shownText(first), "First line. " + Shared);
        const std::optional<QString> added = second.representedNoteIdentifier();
        QVERIFY(added && *added != scene.entry);
        QCOMPARE(storedText(scene.run.store, *added), "Second line. " + Shared);
        QCOMPARE(shownText(second), "Second line. " + Shared);
        QCOMPARE(scene.run.store.entries().note(*added)->folderIdentifier, scene.journal);
        QCOMPARE(messages(scene.alerts).count(KeptMessage), 1);
        QVERIFY(scene.alerts.records().last().sheet);
        if (windowFirst)
            QTRY_COMPARE(scene.viewer->selectedNoteIdentifiers(), QStringList { *added });
        else
            QCOMPARE(scene.window->objectName(), noteWindowIdentifier(*added));
    }

    // An editor whose edits include no typing takes the text the other window stored: its save keeps
    // that text and adds its own change (the favourite mark), and no second entry is made.
    void anEditWithoutTypingTakesTheOtherWindowsText()
    {
        Scene scene(QStringLiteral("Favourites"));
        QVERIFY(scene.isOpen());
        scene.run.store.refuseEntrySaves = true;
        scene.inViewer->favoriteButton()->click();
        saveCommand(*scene.inViewer);
        QVERIFY(scene.inViewer->dirty());
        scene.run.store.refuseEntrySaves = false;
        type(*scene.inWindow, "Typed line. ");
        saveCommand(*scene.inWindow);
        QCOMPARE(shownText(*scene.inViewer), "Typed line. " + Shared);
        QVERIFY(scene.inViewer->dirty());

        saveCommand(*scene.inViewer);
        QVERIFY(!scene.inViewer->dirty());
        QCOMPARE(scene.inViewer->representedNoteIdentifier(), scene.entry);
        QCOMPARE(storedText(scene.run.store, scene.entry), "Typed line. " + Shared);
        QVERIFY(scene.run.store.entries().note(scene.entry)->favorite);
        QVERIFY(!messages(scene.alerts).contains(KeptMessage));
        QCOMPARE(entriesIn(scene.run.store, scene.journal), QStringList { scene.entry });
    }

    // A picture attached in the entry window stays with its line while the library refuses them, and
    // the viewer stores the entry meanwhile: the window's retry adds both as a new entry, the picture
    // as its file was, and the viewer's entry gets none of it.
    void aPictureAttachedInARefusedWindowIsKept()
    {
        Scene scene(QStringLiteral("Pictured"));
        QVERIFY(scene.isOpen());
        QTemporaryDir files;
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(Qt::blue);
        const QString path = files.filePath(QStringLiteral("blue.png"));
        QVERIFY(image.save(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray picture = file.readAll();

        scene.run.store.refuseEntrySaves = true;
        QSignalSpy read(scene.inWindow, &NoteViewController::attachmentsRead);
        scene.inWindow->addAttachmentFiles({ path });
        QVERIFY(read.wait(Patience));
        QCOMPARE(scene.inWindow->currentPaperclips().count(), 1);
        type(*scene.inWindow, "Pictured line. ");
        saveCommand(*scene.inWindow);
        QVERIFY(scene.inWindow->dirty());

        scene.run.store.refuseEntrySaves = false;
        type(*scene.inViewer, "Viewer line. ");
        saveCommand(*scene.inViewer);
        QVERIFY(!scene.inViewer->dirty());
        Clock::shared().advance(AutosaveLimits::interval * 1000);
        QVERIFY(!scene.inWindow->dirty());
        const std::optional<QString> added = scene.inWindow->representedNoteIdentifier();
        QVERIFY(added && *added != scene.entry);
        QCOMPARE(storedText(scene.run.store, *added), "Pictured line. " + Shared);
        const std::optional<QStringList> stored = scene.run.store.entries().attachments(*added);
        QVERIFY(stored && stored->size() == 1);
        QVERIFY(scene.run.store.entries().attachmentData(stored->first()) == picture);
        QCOMPARE(storedText(scene.run.store, scene.entry), "Viewer line. " + Shared);
        QCOMPARE(scene.run.store.entries().attachments(scene.entry), std::optional(QStringList()));
        QCOMPARE(messages(scene.alerts).count(KeptMessage), 1);
    }

    void editsKeptWhileTheOtherWindowActs_data()
    {
        QTest::addColumn<QString>("act");
        QTest::newRow("moved") << "move";
        QTest::newRow("copied") << "copy";
        QTest::newRow("put in the Trash") << "trash";
    }
    // The entry window holds a line the library refused; meanwhile the viewer moves the entry, copies
    // it or puts it in the Trash. The line stays in the window, unsaved, and its next save stores it
    // in the entry wherever the entry now is; but never in the Trash: there the entry stays as it was
    // put, and the line goes to a new entry in the entry's journal, which the sheet names.
    void editsKeptWhileTheOtherWindowActs()
    {
        QFETCH(QString, act);
        Scene scene(QStringLiteral("Acted on"));
        QVERIFY(scene.isOpen());
        const QString elsewhere = TestSupport::addFolder(scene.run.store, QStringLiteral("Elsewhere"));
        scene.run.store.refuseEntrySaves = true;
        type(*scene.inWindow, "Kept line. ");
        saveCommand(*scene.inWindow);
        QVERIFY(scene.inWindow->dirty());
        ListViewController &list = *scene.viewer->listViewController();
        QCOMPARE(list.selectedNoteIdentifiers(), QStringList { scene.entry });
        QString place = scene.journal;
        if (act == "move") {
            list.moveSelectedNotesToFolderWithIdentifier(elsewhere);
            place = elsewhere;
        } else if (act == "copy") {
            list.copySelectedNotesToFolderWithIdentifier(elsewhere);
        } else {
            list.deleteAction();
            place = HardcodedFolderIdentifiers::trash();
        }
        QTRY_COMPARE(scene.run.store.entries().note(scene.entry)->folderIdentifier, place);
        QVERIFY(scene.inWindow->dirty());
        QCOMPARE(shownText(*scene.inWindow), "Kept line. " + Shared);
        QCOMPARE(scene.inWindow->representedNoteIdentifier(), scene.entry);

        scene.run.store.refuseEntrySaves = false;
        Clock::shared().advance(AutosaveLimits::interval * 1000);
        QVERIFY(!scene.inWindow->dirty());
        QCOMPARE(scene.run.store.entries().note(scene.entry)->folderIdentifier, place);
        if (act == "trash") {
            QCOMPARE(storedText(scene.run.store, scene.entry), Shared);
            const std::optional<QString> kept = scene.inWindow->representedNoteIdentifier();
            QVERIFY(kept && *kept != scene.entry);
            QCOMPARE(storedText(scene.run.store, *kept), "Kept line. " + Shared);
            QCOMPARE(scene.run.store.entries().note(*kept)->folderIdentifier, scene.journal);
            QCOMPARE(messages(scene.alerts).count(KeptMessage), 1);
            const QString told = scene.alerts.records().last().informativeText;
            QVERIFY2(told.contains("Trash") && told.contains(QStringLiteral("\u201cActed on\u201d")), qPrintable(told));
            return;
        }
        QCOMPARE(storedText(scene.run.store, scene.entry), "Kept line. " + Shared);
        QVERIFY(!messages(scene.alerts).contains(KeptMessage));
        if (act == "copy") {
            const QStringList copies = entriesIn(scene.run.store, elsewhere);
            QCOMPARE(copies.size(), 1);
            QCOMPARE(storedText(scene.run.store, copies.first()), Shared);
        }
    }

    void anotherWindowsChangeIsNotWrittenOver_data()
    {
        QTest::addColumn<QString>("there");
        QTest::addColumn<bool>("apart");
        QTest::newRow("bold applied elsewhere") << "bold" << true;
        QTest::newRow("a picture replaced elsewhere") << "picture" << true;
        QTest::newRow("the favourite mark set elsewhere") << "favourite" << false;
        QTest::newRow("a failed read") << "unread" << true;
    }
    // The entry window holds a typed line when the viewer stores a change that the entry's plain text
    // does not show (bold, another picture), or the favourite mark, or a change that cannot be read
    // here. The window's save writes over none of it: what the line leaves alone (the favourite mark)
    // is taken and stored with the line; otherwise the line goes to a new entry beside the entry, made
    // now, and the window's sheet says so (and that what was stored could not be read).
    void anotherWindowsChangeIsNotWrittenOver()
    {
        QFETCH(QString, there);
        QFETCH(bool, apart);
        const QByteArray first = TestSupport::pngImage(8, 8, Qt::red);
        const QByteArray second = TestSupport::pngImage(8, 8, Qt::blue);
        // Heard before the editors hear the viewer's save: from then the reads of the stored entry fail.
        QObject watcher;
        ReadFailingRealmManager::Reads failing;
        bool failLook = false;
        NotificationCenter::defaultCenter().addObserver(
            &watcher, NoteManagerNotifications::notesUpdated(), [&](const Notification &) {
                if (std::exchange(failLook, false))
                    *failing = { ReadFailingRealmManager::Read::Note, ReadFailingRealmManager::Read::Content,
                        ReadFailingRealmManager::Read::NotesWithIdentifiers };
            });
        Scene scene(QStringLiteral("Changed elsewhere"), there == "picture" ? first : QByteArray());
        QVERIFY(scene.isOpen());
        failing = scene.run.store.failingReads;
        NoteViewController &viewer = *scene.inViewer;
        type(*scene.inWindow, "Typed line. ");
        if (there == "bold") {
            QTextCursor all(viewer.contentTextView()->document());
            all.select(QTextCursor::Document);
            QTextCharFormat bold;
            bold.setFontWeight(QFont::Bold);
            all.mergeCharFormat(bold);
        } else if (there == "picture") {
            QTextDocument &document = *viewer.contentTextView()->document();
            document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("second.png")), second);
            QTextCursor picture(&document);
            picture.setPosition(Shared.size());
            picture.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            QTextImageFormat image;
            image.setName(QStringLiteral("second.png"));
            picture.insertImage(image);
        } else if (there == "favourite") {
            viewer.favoriteButton()->click();
        } else {
            type(viewer, "Theirs. ");
            failLook = true;
        }
        QVERIFY(viewer.dirty());
        saveCommand(viewer);
        QVERIFY(!viewer.dirty());
        failing->clear();

        // Before the window's autosave: its Save command stores the line.
        Clock::shared().advance((AutosaveLimits::interval - 5) * 1000);
        saveCommand(*scene.inWindow);
        QVERIFY(!scene.inWindow->dirty());
        const std::optional<QString> saved = scene.inWindow->representedNoteIdentifier();
        QVERIFY(saved);
        QCOMPARE(*saved != scene.entry, apart);
        QCOMPARE(messages(scene.alerts).count(KeptMessage), apart ? 1 : 0);
        // The viewer's change is stored as it made it.
        const std::unique_ptr<TextDocument> stored = storedDocument(scene.run.store, scene.entry);
        QVERIFY(stored);
        const QByteArray storedData = *scene.run.store.entries().contentData(scene.entry);
        if (there == "bold") {
            QCOMPARE(RichText::plainText(*stored), Shared);
            QVERIFY(stored->begin().begin().fragment().charFormat().fontWeight() >= QFont::Bold);
        } else if (there == "picture") {
            QVERIFY(storedData.contains(second) && !storedData.contains(first));
        } else if (there == "favourite") {
            QVERIFY(scene.run.store.entries().note(scene.entry)->favorite);
            QCOMPARE(storedText(scene.run.store, scene.entry), "Typed line. " + Shared);
        } else {
            QCOMPARE(storedText(scene.run.store, scene.entry), "Theirs. " + Shared);
            QVERIFY2(scene.alerts.records().last().informativeText.contains("could not be read"),
                qPrintable(scene.alerts.records().last().informativeText));
        }
        if (!apart)
            return;
        // The line, in a new entry of the same journal, made and edited now.
        QCOMPARE(storedText(scene.run.store, *saved), "Typed line. " + Shared);
        const std::optional<Note> kept = scene.run.store.entries().note(*saved);
        QCOMPARE(kept->folderIdentifier, scene.journal);
        QCOMPARE(kept->dateEdited, Clock::shared().now());
        QCOMPARE(kept->dateCreated, Clock::shared().now());
        QCOMPARE(scene.inWindow->currentDateEdited(), Clock::shared().now());
        QCOMPARE(entriesIn(scene.run.store, scene.journal).size(), 2);
    }

    // A long entry's save, which runs under its sheet while the window turns (its text and a large new
    // picture written ahead), meets the viewer's store of the entry: before it stores, the save finds
    // the entry changed, writes over nothing and stores its edits once, as a new entry.
    void aSaveUnderItsSheetMeetsAnotherWindowsStore()
    {
        const qint64 longBytes = NoteTextContent::longTextBytes();
        NoteTextContent::setLongTextBytes(0);
        const auto restore = qScopeGuard([longBytes] { NoteTextContent::setLongTextBytes(longBytes); });
        Scene scene(QStringLiteral("Under a sheet"));
        QVERIFY(scene.isOpen());
        NoteViewController &viewer = *scene.inViewer;
        NoteViewController &window = *scene.inWindow;
        QVERIFY(TestSupport::turnEventLoopUntil([&] { return !viewer.isLoadingText() && !window.isLoadingText(); }));
        type(window, "Mine. ");
        QByteArray picture(NoteAttachmentStrip::Constants::longSaveBytes + 1024, Qt::Uninitialized);
        for (qsizetype i = 0; i < picture.size(); ++i)
            picture[i] = char(i * 7 + i / 4096);
        window.currentPaperclips().add(Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()),
            "large.jpg", "public.jpeg", picture, QByteArray("thumbnail"), PaperclipStatus::New });
        bool storedMeanwhile = false;
        QTimer::singleShot(0, &viewer, [&] {
            QVERIFY(window.isSaving());
            type(viewer, "Theirs. ");
            saveCommand(viewer);
            storedMeanwhile = !viewer.dirty();
        });
        saveCommand(window);
        QVERIFY(storedMeanwhile);
        QVERIFY(!window.dirty());
        const std::optional<QString> kept = window.representedNoteIdentifier();
        QVERIFY(kept && *kept != scene.entry);
        QCOMPARE(storedText(scene.run.store, scene.entry), "Theirs. " + Shared);
        QCOMPARE(storedText(scene.run.store, *kept), "Mine. " + Shared);
        const std::optional<QStringList> pictures = scene.run.store.entries().attachments(*kept);
        QVERIFY(pictures && pictures->size() == 1);
        QVERIFY(scene.run.store.entries().attachmentData(pictures->first()) == picture);
        QCOMPARE(scene.run.store.entries().attachments(scene.entry), std::optional(QStringList()));
        QCOMPARE(messages(scene.alerts).count(KeptMessage), 1);
        // Stored once: no later save finds anything left to store.
        const int saves = scene.run.store.attemptedSaves;
        Clock::shared().advance(AutosaveLimits::longestUnsaved * 1000);
        QCOMPARE(scene.run.store.attemptedSaves, saves);
        QCOMPARE(entriesIn(scene.run.store, scene.journal).size(), 2);
    }

    void aLongEntryStoredElsewhereIsLookedAtOnAWorker_data()
    {
        QTest::addColumn<QString>("here");
        QTest::addColumn<QString>("there");
        QTest::addColumn<bool>("savedAtOnce");
        QTest::newRow("favourite here, a line there") << "favourite" << "line" << false;
        QTest::newRow("a line here, a line there") << "line" << "line" << false;
        QTest::newRow("a line here, a line there, saved while looked at") << "line" << "line" << true;
        QTest::newRow("favourite here, a line there, saved while looked at") << "favourite" << "line" << true;
        QTest::newRow("a line here, the favourite mark there") << "line" << "favourite" << false;
    }
    // As above with an entry long enough to be read on a worker: the viewer holding a refused edit
    // looks at what the entry window stored away from the window's thread, keeping its text and the
    // keys typed meanwhile, and stays edited. Another text is taken where nothing was typed here, and
    // otherwise kept and stored beside it; the same text lets this window's edits go into the entry.
    void aLongEntryStoredElsewhereIsLookedAtOnAWorker()
    {
        QFETCH(QString, here);
        QFETCH(QString, there);
        QFETCH(bool, savedAtOnce);
        const qint64 longBytes = NoteTextContent::longTextBytes();
        NoteTextContent::setLongTextBytes(0);
        const auto restore = qScopeGuard([longBytes] { NoteTextContent::setLongTextBytes(longBytes); });
        Scene scene(QStringLiteral("Long"));
        QVERIFY(scene.isOpen());
        NoteViewController &viewer = *scene.inViewer;
        NoteViewController &window = *scene.inWindow;
        QVERIFY(TestSupport::turnEventLoopUntil([&] { return !viewer.isLoadingText() && !window.isLoadingText(); }));
        QCOMPARE(shownText(viewer), Shared);

        scene.run.store.refuseEntrySaves = true;
        if (here == "favourite")
            viewer.favoriteButton()->click();
        else
            type(viewer, "Mine. ");
        saveCommand(viewer);
        QVERIFY(viewer.dirty());
        const QString kept = shownText(viewer);
        scene.run.store.refuseEntrySaves = false;
        if (there == "favourite")
            window.favoriteButton()->click();
        else
            type(window, "Theirs. ");
        saveCommand(window);
        QVERIFY(!window.dirty());
        const QString theirs = shownText(window);
        QVERIFY(viewer.isLoadingText());
        QCOMPARE(shownText(viewer), kept);
        // Saved at once, with no key typed meanwhile, the edits wait for the look.
        const QString held = savedAtOnce ? QString() : QStringLiteral("Held ");
        QTest::keyClicks(viewer.contentTextView(), held);
        if (!savedAtOnce) {
            QVERIFY(TestSupport::turnEventLoopUntil([&] { return !viewer.isLoadingText(); }));
            QVERIFY(viewer.dirty());
        }

        saveCommand(viewer);
        QVERIFY(!viewer.isLoadingText());
        QVERIFY(!viewer.dirty());
        const QString mine = shownText(viewer);
        QVERIFY2(mine.contains(held) && QString(mine).remove(held) == (here == "favourite" ? theirs : kept),
            qPrintable(shownText(viewer)));
        const std::optional<QString> saved = viewer.representedNoteIdentifier();
        QVERIFY(saved);
        QCOMPARE(storedText(scene.run.store, *saved), shownText(viewer));
        const bool apart = here == "line" && there == "line";
        QCOMPARE(*saved != scene.entry, apart);
        QCOMPARE(messages(scene.alerts).contains(KeptMessage), apart);
        QCOMPARE(storedText(scene.run.store, scene.entry), apart ? theirs : shownText(viewer));
        QCOMPARE(entriesIn(scene.run.store, scene.journal).size(), apart ? 2 : 1);
        // A favourite mark set in either window is kept.
        QCOMPARE(scene.run.store.entries().note(scene.entry)->favorite, here == "favourite" || there == "favourite");
    }

private:
    QTemporaryDir m_data;
};

QTEST_MAIN(tst_EntryInTwoWindows)
#include "tst_EntryInTwoWindows.moc"
