// SPDX-License-Identifier: MIT
// One entry open in a viewer and in a window of its own, while the library refuses to store entries
// (a full disk): no line typed in either window is lost when the other stores, moves, copies or
// trashes the entry.
#include "editor/NoteTextContent.h"
#include "editor/NoteViewController.h"
#include "editor/NoteWindowController.h"
#include "list/ListViewController.h"
#include "platform/Clock.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "platform/widgets/Alert.h"
#include "shared/WindowIdentifiers.h"
#include "shared/widgets/ContentTextView.h"
#include "shell/AppDelegate.h"
#include "store/EntryReads.h"
#include "store/EntryScans.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/Note.h"
#include "store/NoteManager.h"
#include "support/EditorFixture.h"
#include "support/ProgramRun.h"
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
#include <QTextCursor>
#include <QTextDocument>

namespace {

const QString Password = QStringLiteral("secret1");
const QString Shared = QStringLiteral("Shared words.");
const QString KeptMessage = QStringLiteral("Your changes were saved as a new entry.");
constexpr int Patience = 60000;

using Run = TestSupport::ProgramRun<>;

// An entry with real RTFD, so that an editor can show its text.
QString addTextEntry(NoteManager &store, const QString &journal, const QString &text)
{
    QTextDocument document(text);
    return TestSupport::addEntry(store, journal, text, RichText::rtfdData(document).value_or(QByteArray()));
}

std::optional<QString> storedText(const NoteManager &store, const QString &identifier)
{
    const std::optional<QByteArray> data = store.entries().contentData(identifier);
    TextDocument document;
    if (!data || RichText::readRtfdData(*data, &document) != TextReadResult::Ok)
        return std::nullopt;
    return RichText::plainText(document);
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
    explicit Scene(const QString &journalName)
    {
        journal = TestSupport::addFolder(run.store, journalName);
        entry = addTextEntry(run.store, journal, Shared);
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
    // in the entry wherever the entry now is.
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
        QCOMPARE(storedText(scene.run.store, scene.entry), "Kept line. " + Shared);
        QCOMPARE(scene.run.store.entries().note(scene.entry)->folderIdentifier, place);
        QVERIFY(!messages(scene.alerts).contains(KeptMessage));
        if (act == "copy") {
            const QStringList copies = entriesIn(scene.run.store, elsewhere);
            QCOMPARE(copies.size(), 1);
            QCOMPARE(storedText(scene.run.store, copies.first()), Shared);
        }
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
    }

private:
    QTemporaryDir m_data;
};

QTEST_MAIN(tst_EntryInTwoWindows)
#include "tst_EntryInTwoWindows.moc"
