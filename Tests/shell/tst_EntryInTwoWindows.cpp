// SPDX-License-Identifier: MIT
// One entry open in a viewer and in a window of its own, while the library refuses to store entries
// (a full disk): no line typed in either window is lost when the other stores, moves, copies or
// trashes the entry.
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
#include "store/HardcodedFolderIdentifiers.h"
#include "store/Note.h"
#include "store/NoteManager.h"
#include "support/ProgramRun.h"
#include "support/StoreFolders.h"
#include "viewer/WindowController.h"

#include <QAction>
#include <QMenuBar>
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
    const std::optional<QByteArray> data = store.contentData(identifier);
    TextDocument document;
    if (!data || RichText::readRtfdData(*data, &document) != TextReadResult::Ok)
        return std::nullopt;
    return RichText::plainText(document);
}

QStringList entriesIn(const NoteManager &store, const QString &journal)
{
    QStringList identifiers;
    store.forEachNewestNoteOutline(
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

// A viewer on the entry and the entry's own window.
struct TwoWindows
{
    WindowController *viewer = nullptr;
    NoteWindowController *window = nullptr;
    NoteViewController *inViewer = nullptr;
    NoteViewController *inWindow = nullptr;
};

TwoWindows openTwoWindows(Run &run, const QString &journal, const QString &entry)
{
    TwoWindows two;
    two.viewer = TestSupport::showViewerOnEntry(run.delegate, journal, entry, Patience);
    if (!two.viewer)
        return two;
    run.delegate.openWindowForNoteWithIdentifier(entry);
    if (run.delegate.noteWindowControllers().size() != 1)
        return two;
    two.window = run.delegate.noteWindowControllers().first();
    two.inViewer = two.viewer->noteViewController();
    two.inWindow = two.window->noteViewController();
    return two;
}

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
        Run run;
        const QString unfiled = *run.store.unfiledFolderIdentifier();
        const QString entry = addTextEntry(run.store, unfiled, Shared);
        const TwoWindows two = openTwoWindows(run, unfiled, entry);
        QVERIFY(two.window && two.inViewer);
        QCOMPARE(two.inViewer->representedNoteIdentifier(), entry);
        QCOMPARE(two.inWindow->representedNoteIdentifier(), entry);
        NoteViewController &first = windowFirst ? *two.inWindow : *two.inViewer;
        NoteViewController &second = windowFirst ? *two.inViewer : *two.inWindow;
        Alert::Script alerts;
        for (int i = 0; i < 8; ++i)
            alerts.answer(Alert::FirstButton);

        run.store.refuseEntrySaves = true;
        type(first, "First line. ");
        saveCommand(first);
        // The second window's retry falls a second after the first's.
        Clock::shared().advance(1000);
        type(second, "Second line. ");
        saveCommand(second);
        QVERIFY(first.dirty() && second.dirty());
        QCOMPARE(messages(alerts).count(QStringLiteral("Your changes to this entry could not be saved.")), 2);

        run.store.refuseEntrySaves = false;
        Clock::shared().advance((AutosaveLimits::interval - 1) * 1000);
        QVERIFY(!first.dirty());
        QVERIFY(second.dirty());
        QCOMPARE(shownText(second), "Second line. " + Shared);
        Clock::shared().advance(1000);
        QVERIFY(!first.dirty() && !second.dirty());
        QCOMPARE(storedText(run.store, entry), "First line. " + Shared);
        QCOMPARE(first.representedNoteIdentifier(), entry);
        QCOMPARE(shownText(first), "First line. " + Shared);
        const std::optional<QString> added = second.representedNoteIdentifier();
        QVERIFY(added && *added != entry);
        QCOMPARE(storedText(run.store, *added), "Second line. " + Shared);
        QCOMPARE(shownText(second), "Second line. " + Shared);
        QCOMPARE(run.store.note(*added)->folderIdentifier, unfiled);
        QCOMPARE(messages(alerts).count(KeptMessage), 1);
        QVERIFY(alerts.records().last().sheet);
        if (windowFirst)
            QTRY_COMPARE(two.viewer->selectedNoteIdentifiers(), QStringList { *added });
        else
            QCOMPARE(two.window->objectName(), noteWindowIdentifier(*added));
    }

    // An editor whose edits include no typing takes the text the other window stored: its save keeps
    // that text and adds its own change (the favourite mark), and no second entry is made.
    void anEditWithoutTypingTakesTheOtherWindowsText()
    {
        Run run;
        const QString journal = TestSupport::addFolder(run.store, QStringLiteral("Favourites"));
        const QString entry = addTextEntry(run.store, journal, Shared);
        const TwoWindows two = openTwoWindows(run, journal, entry);
        QVERIFY(two.window && two.inViewer);
        Alert::Script alerts;
        for (int i = 0; i < 4; ++i)
            alerts.answer(Alert::FirstButton);

        run.store.refuseEntrySaves = true;
        two.inViewer->favoriteButton()->click();
        saveCommand(*two.inViewer);
        QVERIFY(two.inViewer->dirty());
        run.store.refuseEntrySaves = false;
        type(*two.inWindow, "Typed line. ");
        saveCommand(*two.inWindow);
        QCOMPARE(shownText(*two.inViewer), "Typed line. " + Shared);
        QVERIFY(two.inViewer->dirty());

        saveCommand(*two.inViewer);
        QVERIFY(!two.inViewer->dirty());
        QCOMPARE(two.inViewer->representedNoteIdentifier(), entry);
        QCOMPARE(storedText(run.store, entry), "Typed line. " + Shared);
        QVERIFY(run.store.note(entry)->favorite);
        QVERIFY(!messages(alerts).contains(KeptMessage));
        QCOMPARE(entriesIn(run.store, journal), QStringList { entry });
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
        Run run;
        const QString unfiled = *run.store.unfiledFolderIdentifier();
        const QString journal = TestSupport::addFolder(run.store, QStringLiteral("Elsewhere"));
        const QString entry = addTextEntry(run.store, unfiled, Shared);
        const TwoWindows two = openTwoWindows(run, unfiled, entry);
        QVERIFY(two.window && two.inViewer);
        Alert::Script alerts;
        for (int i = 0; i < 4; ++i)
            alerts.answer(Alert::FirstButton);

        run.store.refuseEntrySaves = true;
        type(*two.inWindow, "Kept line. ");
        saveCommand(*two.inWindow);
        QVERIFY(two.inWindow->dirty());
        ListViewController &list = *two.viewer->listViewController();
        list.selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, true);
        QCOMPARE(list.selectedNoteIdentifiers(), QStringList { entry });
        QString place = unfiled;
        if (act == "move") {
            list.moveSelectedNotesToFolderWithIdentifier(journal);
            place = journal;
        } else if (act == "copy") {
            list.copySelectedNotesToFolderWithIdentifier(journal);
        } else {
            list.deleteAction();
            place = HardcodedFolderIdentifiers::trash();
        }
        QTRY_COMPARE(run.store.note(entry)->folderIdentifier, place);
        QVERIFY(two.inWindow->dirty());
        QCOMPARE(shownText(*two.inWindow), "Kept line. " + Shared);
        QCOMPARE(two.inWindow->representedNoteIdentifier(), entry);

        run.store.refuseEntrySaves = false;
        Clock::shared().advance(AutosaveLimits::interval * 1000);
        QVERIFY(!two.inWindow->dirty());
        QCOMPARE(storedText(run.store, entry), "Kept line. " + Shared);
        QCOMPARE(run.store.note(entry)->folderIdentifier, place);
        QVERIFY(!messages(alerts).contains(KeptMessage));
        if (act == "copy") {
            const QStringList copies = entriesIn(run.store, journal);
            QCOMPARE(copies.size(), 1);
            QCOMPARE(storedText(run.store, copies.first()), Shared);
        }
    }

private:
    QTemporaryDir m_data;
};

QTEST_MAIN(tst_EntryInTwoWindows)
#include "tst_EntryInTwoWindows.moc"
