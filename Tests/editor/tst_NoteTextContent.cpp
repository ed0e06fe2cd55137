// SPDX-License-Identifier: MIT
// The editor's loading of a long text: read, opened and built on a worker, then laid out a piece at a
// time, the window's thread turning meanwhile, and never an empty text in place of one that failed.
// And its save: built, sealed and written on workers under the window's sheet.
#include "editor/NoteTextContent.h"
#include "editor/NoteViewController.h"
#include "platform/Clock.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "platform/widgets/Alert.h"
#include "shared/EntryText.h"
#include "shared/widgets/ContentTextView.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/RealmManager.h"
#include "store/SideFileJournal.h"
#include "shell/AppDelegate.h"
#include "viewer/ProgressViewController.h"
#include "support/EditorFixture.h"
#include "support/FormattedText.h"
#include "support/ProgramQuit.h"
#include "support/TimerTurns.h"

#include <QAccessible>
#include <QDir>
#include <QScopeGuard>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>

using namespace TestSupport;

namespace {

const QString Unfiled = HardcodedFolderIdentifiers::unfiled();
// A key is drawn within a frame of 60 a second; under AddressSanitizer, in three.
constexpr qint64 keyStepLimitNs = TestSupport::addressSanitizer ? 48'000'000 : 16'000'000;
const QDateTime Start(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);

QString shownText(const NoteViewController &editor)
{
    return editor.contentTextView()->toPlainText();
}

bool loaded(const NoteViewController &editor)
{
    return !editor.isLoadingText() && !editor.contentTextView()->isLayingOutInSteps()
        && !editor.contentTextView()->isReleasingInput();
}

// Shows the editor's window and makes it the active one, as a user's window is.
bool showActive(EditorInWindow &shown)
{
    shown.window.show();
    shown.window.activateWindow();
    return QTest::qWaitForWindowActive(&shown.window);
}

QString accessibleName(QWidget *widget)
{
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

// The longest step of the window's thread, by its CPU time, while a key goes into the view and is drawn.
qint64 keyStepNs(ContentTextView &view)
{
    TimerTurns turns(1);
    bool typed = false;
    QTimer::singleShot(0, &view, [&] {
        QTest::keyClick(&view, Qt::Key_X);
        typed = true;
    });
    int after = -1;
    turnEventLoopUntil([&] {
        if (typed && after < 0)
            after = turns.count();
        // Drawn by then.
        return after >= 0 && turns.count() > after + 3;
    });
    return turns.longestStepNs();
}

NoteViewController::Services hostedServices(EditorWorld &world, AppDelegate &host)
{
    NoteViewController::Services services = world.services();
    services.host = &host;
    return services;
}

// An editor in a shown window whose host puts sheets on it.
struct HostedEditor
{
    explicit HostedEditor(EditorWorld &world)
        : application(&world.store)
        , shown(hostedServices(world, application))
    {
        shown.window.show();
    }
    AppDelegate application;
    EditorInWindow shown;
};

}

class tst_NoteTextContent : public QObject
{
    Q_OBJECT
    std::unique_ptr<EditorWorld> m_world;
    // A long entry the saves edit, made once, when the first needs it.
    QString m_saved;
    const QString &savedEntry()
    {
        if (m_saved.isEmpty())
            m_saved = addLongEntry(1'500'000);
        return m_saved;
    }

    // An entry of about bytes of short lines of plain text: quick to build, with many paragraphs after
    // any key (made once).
    QString m_manyLines;
    QString manyLinesEntry()
    {
        if (m_manyLines.isEmpty()) {
            QString text;
            for (int i = 0; text.size() < 4'000'000; ++i)
                text += QStringLiteral("Line %1 of a diary kept for many years.\n").arg(i);
            m_manyLines = m_world->addEntry(Unfiled, text);
        }
        return m_manyLines;
    }

    // An entry of about bytes of RTF, each syllable formatted: slow to build and to lay out.
    QString addLongEntry(qint64 bytes)
    {
        TextDocument document;
        if (RichText::readRtf(FormattedText::rtf(bytes), &document) != TextReadResult::Ok)
            return {};
        const std::optional<ContentParts> parts = attributedContentParts(document);
        if (!parts)
            return {};
        const Note note = Note::initWithNewIdentifier(Unfiled, parts->summary, parts->searchable, Start, Start, Start,
            QStringLiteral("Europe/Berlin"), false, QString(), 0, 0, parts->contentData, Paperclips(),
            TagAssignmentLog());
        SaveRequest request;
        request.addNote(note);
        return m_world->store.executeSaveRequest(request) ? note.identifier : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        Clock::shared().freeze(Start);
        m_world = std::make_unique<EditorWorld>();
        QVERIFY(m_world->isReady());
    }
    void init()
    {
        m_world->store.refuseSaves = false;
        m_world->store.failingReads->clear();
    }
    void cleanupTestCase()
    {
        m_world.reset();
        Clock::shared().unfreeze();
    }

private:
    // The long entry the saves edit, shown and laid out, with text typed at its start.
    bool showEdited(NoteViewController &editor, const QString &typed)
    {
        editor.specifyRepresentedNoteIdentifier(m_saved);
        if (!turnEventLoopUntil([&] { return loaded(editor); }))
            return false;
        QTextCursor(editor.contentTextView()->document()).insertText(typed);
        return editor.dirty();
    }

private Q_SLOTS:

    // The window's thread turns in short steps while a long text is read, built and laid out. Until
    // it shows, the entry takes no edit and shows no other text; the keys typed into the text then
    // go into it. Shown, it is the stored text byte for byte.
    void aLongTextLoadsWhileTheWindowTurns()
    {
        const QString shortEntry = m_world->addEntry(Unfiled, "A short entry shown before.");
        const QString longEntry = addLongEntry(1'500'000);
        QVERIFY(!longEntry.isEmpty());
        const std::optional<QByteArray> stored = m_world->store.entries().contentData(longEntry);
        QVERIFY(stored && stored->size() > NoteTextContent::longTextBytes());
        TextDocument storedDocument;
        QCOMPARE(RichText::readRtfdData(*stored, &storedDocument), TextReadResult::Ok);
        const QString storedText = storedDocument.toPlainText();

        EditorInWindow shown(m_world->services());
        QVERIFY(showActive(shown));
        NoteViewController &editor = *shown.editor;
        editor.specifyRepresentedNoteIdentifier(shortEntry);
        editor.makeContentTextViewFirstResponder();
        std::optional<TimerTurns> turns;
        // The window's first layout and paint are not the load's.
        turns.emplace();
        QTRY_VERIFY(turns->count() >= 3);
        turns.emplace();
        // The view's taking of the text, up to its first paint of it, is measured apart: a failure
        // tells it from the steps that follow (the keys typed meanwhile among them).
        turns->setAsideTextTaking(editor.contentTextView());

        editor.specifyRepresentedNoteIdentifier(longEntry);
        QVERIFY(editor.isLoadingText());
        QCOMPARE(editor.representedNoteIdentifier(), longEntry);
        QCOMPARE(shownText(editor), QString());
        QVERIFY(!editor.favoriteButton()->isEnabled());
        editor.favoriteAction();
        QTest::keyClicks(editor.contentTextView(), "Hi ");
        QVERIFY(!editor.dirty());
        QCOMPARE(shownText(editor), QString());
        QVERIFY(turnEventLoopUntil([&] { return loaded(editor); }));
        // The last step ends at the next turn.
        const int turned = turns->count();
        QTRY_VERIFY(turns->count() > turned);
        const qint64 longest = turns->longestStepNs();
        const qint64 taken = turns->longestSetAsideNs();
        turns.reset();
        QVERIFY2(longest < TimerTurns::windowStepLimitNs, qPrintable(QStringLiteral("a step of %1 ms").arg(longest / 1e6)));
        QVERIFY2(taken > 0 && taken < TimerTurns::windowStepLimitNs,
            qPrintable(QStringLiteral("the text taken in %1 ms").arg(taken / 1e6)));
        QVERIFY(editor.favoriteButton()->isEnabled());
        QVERIFY(editor.dirty());
        QCOMPARE(shownText(editor), QStringLiteral("Hi ") + storedText);

        // Loaded again without edits, the text is the stored one exactly; a reload of the same bytes
        // leaves it in place.
        editor.specifyRepresentedNoteIdentifier(shortEntry);
        editor.specifyRepresentedNoteIdentifier(longEntry);
        QVERIFY(turnEventLoopUntil([&] { return loaded(editor); }));
        QVERIFY(RichText::rtfdData(*editor.contentTextView()->document()) == stored);
        const QTextDocument *document = editor.contentTextView()->document();
        editor.specifyRepresentedNoteIdentifier(longEntry);
        QVERIFY(turnEventLoopUntil([&] { return loaded(editor); }));
        QCOMPARE(editor.contentTextView()->document(), document);
        QVERIFY(!editor.dirty());
    }

    // A key in a long text shown takes far less than a frame of the window's thread, at its start and
    // in its middle: only the paragraph it changed is laid out again.
    void aKeyInALongTextIsQuick()
    {
        const QString entry = manyLinesEntry();
        QVERIFY(!entry.isEmpty());
        EditorInWindow shown(m_world->services());
        QVERIFY(showActive(shown));
        NoteViewController &editor = *shown.editor;
        editor.specifyRepresentedNoteIdentifier(entry);
        editor.makeContentTextViewFirstResponder();
        QVERIFY(turnEventLoopUntil([&] { return loaded(editor); }));
        ContentTextView &view = *editor.contentTextView();
        for (const int position : { 0, view.document()->characterCount() / 2 }) {
            QTextCursor cursor(view.document());
            cursor.setPosition(position);
            view.setTextCursor(cursor);
            for (int key = 0; key < 5; ++key) {
                const qint64 step = keyStepNs(view);
                QVERIFY2(step < keyStepLimitNs,
                    qPrintable(QStringLiteral("a key at %1 took %2 ms").arg(position).arg(step / 1e6)));
            }
        }
        QVERIFY(view.document()->firstBlock().text().startsWith(QStringLiteral("xxxxxLine 0")));
    }

    // Keys typed while a long text loads go in once it shows, in the order typed, a few a turn: no step
    // of the window's thread takes them all. Meanwhile the text reads to a screen reader as the notice.
    void keysTypedWhileALongTextLoadsGoInAFewATurn()
    {
        const QString entry = manyLinesEntry();
        QVERIFY(!entry.isEmpty());
        EditorInWindow shown(m_world->services());
        QVERIFY(showActive(shown));
        NoteViewController &editor = *shown.editor;
        ContentTextView &view = *editor.contentTextView();
        const QString name = accessibleName(&view);
        editor.specifyRepresentedNoteIdentifier(entry);
        editor.makeContentTextViewFirstResponder();
        QVERIFY(editor.isLoadingText());
        QCOMPARE(accessibleName(&view), QString::fromUtf8("Opening the entry\u2026"));
        const QString typed = QStringLiteral("Typed while the entry opened, one key after another. ").repeated(6);
        QTest::keyClicks(&view, typed);
        std::optional<TimerTurns> turns;
        connect(&view, &ContentTextView::textStorageReplaced, this, [&] { turns.emplace(); }, Qt::SingleShotConnection);
        QVERIFY(turnEventLoopUntil([&] { return loaded(editor); }));
        QVERIFY(turns);
        const int turned = turns->count();
        QTRY_VERIFY(turns->count() > turned);
        QVERIFY2(turns->longestStepNs() < TimerTurns::windowStepLimitNs,
            qPrintable(QStringLiteral("a step of %1 ms").arg(turns->longestStepNs() / 1e6)));
        QVERIFY(view.document()->firstBlock().text().startsWith(typed + QStringLiteral("Line 0")));
        QCOMPARE(accessibleName(&view), name);
    }

    // Keys typed into a text still loading are not lost when the entry is left before it shows: the
    // save that comes first waits for the text and stores them in it.
    void typingIntoALoadingTextIsSaved()
    {
        const QString longEntry = addLongEntry(500'000);
        const QString shortEntry = m_world->addEntry(Unfiled, "A short entry.");
        const std::optional<QString> storedText = m_world->storedText(longEntry);
        QVERIFY(storedText);

        EditorInWindow shown(m_world->services());
        QVERIFY(showActive(shown));
        NoteViewController &editor = *shown.editor;
        editor.makeContentTextViewFirstResponder();
        editor.specifyRepresentedNoteIdentifier(longEntry);
        QVERIFY(editor.isLoadingText());
        QTest::keyClicks(editor.contentTextView(), "Kept ");
        QVERIFY(editor.saveRepresentedNote());
        QVERIFY(!editor.isLoadingText());
        editor.specifyRepresentedNoteIdentifier(shortEntry);
        QCOMPARE(m_world->storedText(longEntry).value_or(QString()), QStringLiteral("Kept ") + *storedText);
    }

    // An entry chosen while a long text loads is the one shown: the load it replaced never shows.
    void theLastEntryChosenIsShown_data()
    {
        QTest::addColumn<bool>("isLong");
        QTest::newRow("a short entry") << false;
        QTest::newRow("another long entry") << true;
    }
    void theLastEntryChosenIsShown()
    {
        QFETCH(bool, isLong);
        const QString first = addLongEntry(600'000);
        const QString last = isLong ? addLongEntry(700'000) : m_world->addEntry(Unfiled, "The entry chosen last.");
        const std::optional<QString> lastText = m_world->storedText(last);
        QVERIFY(!first.isEmpty() && !last.isEmpty() && lastText);

        EditorInWindow shown(m_world->services());
        NoteViewController &editor = *shown.editor;
        editor.specifyRepresentedNoteIdentifier(first);
        QVERIFY(editor.isLoadingText());
        editor.specifyRepresentedNoteIdentifier(last);
        QCOMPARE(editor.isLoadingText(), isLong);
        QVERIFY(turnEventLoopUntil([&] { return loaded(editor); }));
        // Loads take turns: once a load begun later is over, the first one's text has come and gone.
        EditorInWindow other(m_world->services());
        other.editor->specifyRepresentedNoteIdentifier(first);
        QVERIFY(turnEventLoopUntil([&] { return loaded(*other.editor); }));
        QCOMPARE(editor.representedNoteIdentifier(), last);
        QCOMPARE(shownText(editor), *lastText);
    }

    // A long text that cannot be read is named in place of the text, as a short one is: never an empty
    // text that the next save would store over it.
    void aLongTextThatCannotBeReadIsNamed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        QTest::newRow("bit flipped") << "flip"
                                     << "is damaged: it fails its check.";
        QTest::newRow("not rich text") << "garbage"
                                       << "Its text is in no format Larkway reads.";
    }
    void aLongTextThatCannotBeReadIsNamed()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const QString broken = addLongEntry(600'000);
        QVERIFY(m_world->spoilTextFile(broken, fault, 600'000));
        const QDateTime editedBefore = m_world->store.entries().note(broken)->dateEdited;

        EditorInWindow shown(m_world->services());
        NoteViewController &editor = *shown.editor;
        editor.specifyRepresentedNoteIdentifier(broken);
        QVERIFY(editor.isLoadingText());
        QVERIFY(!editor.isTextUnreadable());
        QVERIFY(turnEventLoopUntil([&] { return loaded(editor); }));
        QVERIFY(editor.isTextUnreadable());
        QVERIFY(editor.unreadableNotice()->text().contains(reason));
        QCOMPARE(shownText(editor), QString());
        QVERIFY(!editor.favoriteButton()->isEnabled());
        editor.setDirty(true);
        QVERIFY(!editor.saveRepresentedNote());
        QCOMPARE(m_world->store.entries().note(broken)->dateEdited, editedBefore);
    }

    // A save asked for while a long text loads, keys typed into it, waits for the text while the
    // window turns: the text is shown from a turn of the event loop, not from a wait that holds it.
    void aSaveWaitsForALoadWithTheWindowLive()
    {
        const std::optional<QString> storedText = m_world->storedText(savedEntry());
        QVERIFY(storedText);
        EditorInWindow shown(m_world->services());
        QVERIFY(showActive(shown));
        NoteViewController &editor = *shown.editor;
        editor.makeContentTextViewFirstResponder();
        editor.specifyRepresentedNoteIdentifier(m_saved);
        QTest::keyClicks(editor.contentTextView(), "Kept ");
        TimerTurns turns;
        int turnsWhenShown = -1;
        connect(editor.contentTextView(), &ContentTextView::textStorageReplaced, &turns,
            [&] { turnsWhenShown = turns.count(); });
        QVERIFY(editor.isLoadingText());
        QVERIFY(editor.saveRepresentedNote());
        QVERIFY2(turnsWhenShown > 0, "the window's thread did not turn while it waited for the text");
        QCOMPARE(m_world->storedText(m_saved), QStringLiteral("Kept ") + *storedText);
    }

    void aLongTextIsSavedAwayFromTheWindow_data()
    {
        QTest::addColumn<QString>("occasion");
        QTest::newRow("Save command") << "save";
        QTest::newRow("autosave") << "autosave";
        QTest::newRow("leaving it") << "leave";
        QTest::newRow("closing its window") << "close";
        QTest::newRow("a quit") << "quit";
    }
    // An edited long text is built, sealed and written on workers under the window's "Saving the
    // entry…" sheet: the window's thread takes only short steps, the store's write among them. A quit
    // that ends the event loop meanwhile still has the edit stored, and its search text, encoded on a
    // worker, is the text's, characters beyond ASCII and outside the Basic Multilingual Plane included.
    void aLongTextIsSavedAwayFromTheWindow()
    {
        QFETCH(QString, occasion);
        const QString typed = QStringLiteral("X\u00e9\u20ac\U0001F600 ");
        const std::optional<QString> storedText = m_world->storedText(savedEntry());
        QVERIFY(storedText);
        const QString shortEntry = m_world->addEntry(Unfiled, "A short entry.");
        HostedEditor hosted(*m_world);
        EditorInWindow &shown = hosted.shown;
        QVERIFY(QTest::qWaitForWindowExposed(&shown.window));
        NoteViewController &editor = *shown.editor;
        QVERIFY(showEdited(editor, typed));

        std::optional<ProgramQuit> quit;
        bool underSheet = false;
        QTimer::singleShot(0, &shown.window, [&] {
            const ProgressViewController *sheet = shown.window.findChild<ProgressViewController *>();
            underSheet = sheet && sheet->isVisible() && editor.isSaving();
            if (occasion == "quit")
                quit.emplace().quit();
        });
        const TimerTurns::Turned turned = TimerTurns::during([&] {
            if (occasion == "save") {
                editor.saveRepresentedNoteTellingRefusal(NoteViewController::SaveOccasion::SaveCommand);
            } else if (occasion == "autosave") {
                Clock::shared().advance(AutosaveLimits::interval * 1000);
            } else if (occasion == "leave") {
                editor.saveRepresentedNote();
                editor.specifyRepresentedNoteIdentifier(shortEntry);
            } else if (occasion == "close") {
                QVERIFY(editor.saveRepresentedNoteBeforeClosing());
            } else {
                editor.saveRepresentedNote();
            }
        });
        quit.reset();
        QVERIFY(underSheet);
        QVERIFY(!editor.dirty());
        QCOMPARE(m_world->storedText(m_saved), typed + *storedText);
        std::optional<Note> note;
        QVERIFY(m_world->store.entries().readNote(m_saved, note, EntryReads::NoteFields::All) && note);
        QCOMPARE(note->searchable, typed + *storedText);
        if (occasion == "quit")
            return;
        QVERIFY2(turned.count > 0, "the window's thread did not turn while the text was saved");
        QVERIFY2(turned.longestStepNs < TimerTurns::windowStepLimitNs,
            qPrintable(QStringLiteral("a step of %1 ms of CPU (the longest by the clock: %2 ms)")
                           .arg(turned.longestStepNs / 1e6)
                           .arg(turned.longestWallStep.wallNs / 1e6)));
    }

    void aFailedSaveOfALongTextIsTold_data()
    {
        QTest::addColumn<bool>("diskFull");
        QTest::newRow("refused by the library") << false;
        QTest::newRow("its file not written") << true;
    }
    // A long text's save that fails is told on the window as any refused save is, the edit stays, and
    // nothing written ahead for it is left beside the library's files; once there is room it is stored.
    void aFailedSaveOfALongTextIsTold()
    {
        QFETCH(bool, diskFull);
        const std::optional<QString> storedText = m_world->storedText(savedEntry());
        QVERIFY(storedText);
        HostedEditor hosted(*m_world);
        QVERIFY(QTest::qWaitForWindowExposed(&hosted.shown.window));
        NoteViewController &editor = *hosted.shown.editor;
        QVERIFY(showEdited(editor, "Y"));
        m_world->store.refuseSaves = !diskFull;
        if (diskFull) {
            m_world->store.realmManager()->setSideFileStreamWriter([](const QString &, const SideFileJournal::FileFiller &) {
                return SideFileJournal::FileWrite { false, QStringLiteral("No space left on device") };
            });
        }
        const auto restore = qScopeGuard([this] { m_world->store.realmManager()->setSideFileStreamWriter({}); });

        Alert::Script alerts;
        alerts.answer(Alert::FirstButton);
        editor.saveRepresentedNoteTellingRefusal(NoteViewController::SaveOccasion::SaveCommand);
        QCOMPARE(alerts.pendingAnswers(), 0);
        QCOMPARE(alerts.records().first().messageText, QStringLiteral("Your changes to this entry could not be saved."));
        QVERIFY(editor.dirty());
        QCOMPARE(m_world->storedText(m_saved), storedText);
        QCOMPARE(QDir(*m_world->store.contentDirectoryPath())
                     .entryList({ QStringLiteral("*") + SideFileJournal::temporaryMarker() + QStringLiteral("*") }),
            QStringList());

        m_world->store.refuseSaves = false;
        m_world->store.realmManager()->setSideFileStreamWriter({});
        QVERIFY(editor.saveRepresentedNote());
        QCOMPARE(m_world->storedText(m_saved), QStringLiteral("Y") + *storedText);
    }
};

QTEST_MAIN(tst_NoteTextContent)
#include "tst_NoteTextContent.moc"
