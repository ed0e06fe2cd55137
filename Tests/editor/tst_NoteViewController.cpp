// SPDX-License-Identifier: MIT
#include "editor/NoteViewController.h"
#include "location/GeocoderGuru.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "platform/widgets/Alert.h"
#include "shared/PlatformExtensions.h"
#include "shared/widgets/ClickableTextField.h"
#include "shared/widgets/ContentTextView.h"
#include "store/EncryptedContainer.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/NoteManagerNotifications.h"
#include "store/NoteManagerUserInfoKeys.h"
#include "store/Settings.h"
#include "support/EditorFixture.h"
#include "support/StoreFolders.h"
#include "weather/WeatherWrapper.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QMainWindow>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QThreadPool>
#include <QToolButton>
#include <QWindow>

using namespace TestSupport;

namespace {

// Unfiled and Trash are read once, when the test binary starts. Tests pass them to addEntry and
// compare folder fields against them. Entries made in Trash are the ones the tests later delete by
// emptying the Trash.
const QString Unfiled = HardcodedFolderIdentifiers::unfiled();
const QString Trash = HardcodedFolderIdentifiers::trash();
// Start is the one instant the shared clock is frozen at. init freezes it here again before each
// test, so every expected creation date, assigned date and autosave second is counted from this
// value.
const QDateTime Start(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);

// A delegate double that counts deletion callbacks and answers window ownership from a flag the
// test sets. theShownEntryDeletedElsewhere reads deletions, and
// theTitleAndIdentifierOfAnOwnedWindow flips ownsWindow per data row.
class Host : public NoteViewControllerDelegate
{
public:
    bool ownsWindow = false;
    int deletions = 0;
    void noteViewControllerDidDeleteNote(NoteViewController *) override { ++deletions; }
    bool noteViewControllerOwnsWindow(NoteViewController *) override { return ownsWindow; }
};

// Inserts at the end of the shown document through a cursor, with no key events and no focus, so
// tests can edit editors that are never shown. The dirty and autosave checks that follow its calls
// show the editor takes such document changes as typing.
void type(NoteViewController &editor, const QString &text)
{
    QTextCursor cursor(editor.contentTextView()->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
}

// Returns an empty array when the path cannot be opened. A missing text file therefore compares
// equal before and after, as long as callers also check isFile first.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Pictures in the text show up here as U+FFFC object replacement characters, so tests that only
// care about words strip that character before comparing.
QString shownText(const NoteViewController &editor)
{
    return editor.contentTextView()->toPlainText();
}

// The clock is frozen, so only calls like this move time. The clock counts milliseconds, hence the
// factor 1000. Autosave tests expect saves to happen inside these calls, second by second.
void advanceSeconds(qint64 seconds)
{
    Clock::shared().advance(seconds * 1000);
}

// The lines that hold only text yet are taller than a line of the text's font.
QStringList linesTallerThanText(QTextDocument &document)
{
    // Called only for its side effect: it makes the layout lay out the document, so each block's
    // QTextLayout has its lines filled in before they are counted below.
    document.documentLayout()->documentSize();
    // One line of the default font. A text line is reported only when it is more than half a point
    // taller. For a font height of 17.0, a line of 17.4 passes and a line of 17.6 is listed.
    const qreal single = QFontMetricsF(document.defaultFont()).height();
    QStringList tall;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            // Cuts the line's own characters out of the block's text using the line's start and
            // length within the block.
            const QString text = block.text().mid(line.textStart(), line.textLength());
            // A line that holds a picture is meant to be as tall as the picture, so only lines
            // without U+FFFC are checked. Each one found is listed as "text (height)", so a failed
            // compare against an empty list names the line.
            if (!text.contains(QChar::ObjectReplacementCharacter) && line.height() > single + 0.5)
                tall << QStringLiteral("%1 (%2)").arg(text).arg(line.height());
        }
    }
    return tall;
}

// Keeps the order currentPaperclips gives. Callers compare the result against the store's
// attachment list in its stored order.
QStringList paperclipIdentifiers(NoteViewController &editor)
{
    QStringList identifiers;
    for (const Paperclip &paperclip : editor.currentPaperclips())
        identifiers.append(paperclip.identifier);
    return identifiers;
}

}

// One EditorWorld serves every test. Entries and tags added by one test remain for the next, so
// tests make their own entries and compare counts against values taken just before.
class tst_NoteViewController : public QObject
{
    Q_OBJECT
    std::unique_ptr<EditorWorld> m_world;

    // Each call makes a fresh editor with no parent widget on the world's services. The unique_ptr
    // destroys it at the end of the test that made it.
    std::unique_ptr<NoteViewController> makeEditor()
    {
        return std::make_unique<NoteViewController>(m_world->services());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // TZ is set before the world and any editor exist. loadsEveryPartOfAStoredEntry expects
        // this zone as the entry's time zone identifier and the date text in it.
        qputenv("TZ", "Europe/Berlin");
        Clock::shared().freeze(Start);
        m_world = std::make_unique<EditorWorld>();
        // All later tests assume the world's store opened; failing here stops the run before any
        // of them.
        QVERIFY(m_world->isReady());
    }
    void init()
    {
        // Resets the shared state before each test: a frozen clock at Start, saves accepted, no
        // failing reads and no weather. The location fix goes to 0,0, which the information line
        // treats as no place and which new entries start with.
        Clock::shared().freeze(Start);
        m_world->store.refuseSaves = false;
        m_world->store.failingReads->clear();
        m_world->clearWeather();
        m_world->locationSource->fix(0, 0);
    }
    void cleanupTestCase()
    {
        // The world is destroyed while the clock is still frozen, and only then is the clock let
        // go.
        m_world.reset();
        Clock::shared().unfreeze();
    }

    void loadsEveryPartOfAStoredEntry()
    {
        const QString zebra = m_world->addTag("zebra");
        const QString apple = m_world->addTag("Apple");
        const QString mango = m_world->addTag("mango");
        // The third argument is the number of attachments, as the size check below confirms: three
        // attachments and three tags.
        const QString identifier = m_world->addEntry(Unfiled, "Walked to the lake.", 3, { zebra, apple, mango });
        QVERIFY(!identifier.isEmpty());
        // One attachment whose thumbnail cannot be read is left out once its files are read.
        const QStringList stored = *m_world->store.entries().attachments(identifier);
        QCOMPARE(stored.size(), 3);
        // Deleting the middle attachment's thumbnail file means the editor is expected to list
        // only the first and third once loading is done.
        QVERIFY(QFile::remove(*m_world->store.attachmentDirectoryPath() + '/' + stored.at(1) + ".thumb"));
        const qint64 made = Clock::shared().monotonicMSecs();

        auto editor = makeEditor();
        // The typing happens at time made, so it stamps Content with made. The three seconds that
        // follow separate that stamp from the load's own stamps, which land at made + 3000.
        type(*editor, "unsaved words");
        QVERIFY(editor->dirty());
        advanceSeconds(3);
        editor->specifyRepresentedNoteIdentifier(identifier);

        QCOMPARE(editor->representedNoteIdentifier(), identifier);
        // Loading throws the unsaved words away and leaves no autosave waiting for them.
        QVERIFY(!editor->dirty());
        QVERIFY(!editor->isAutosavePending());
        QCOMPARE(shownText(*editor).remove(QChar::ObjectReplacementCharacter), QString("Walked to the lake."));
        QCOMPARE(editor->currentFolderIdentifier(), Unfiled);
        // addEntry ran under the frozen clock, so the assigned date is exactly Start.
        QCOMPARE(editor->currentDateAssigned(), Start);
        QCOMPARE(editor->currentTimeZoneIdentifier(), QString("Europe/Berlin"));
        QVERIFY(waitForAttachments(*editor));
        // Waits for the worker to finish reading files; the attachment without a thumbnail is then
        // gone from the list.
        QCOMPARE(paperclipIdentifiers(*editor), (QStringList { stored.at(0), stored.at(2) }));
        for (const Paperclip &paperclip : editor->currentPaperclips())
            QCOMPARE(paperclip.status, PaperclipStatus::Existing);
        QCOMPARE(editor->currentTagAssignmentLog().count(), 3);
        for (const TagAssignmentEntry &entry : editor->currentTagAssignmentLog())
            QCOMPARE(entry.status, TagAssignmentStatus::AlreadyAssigned);
        // The tags were added as zebra, Apple and mango but show sorted without regard to case.
        // They are joined by a bar with two spaces on each side.
        QCOMPARE(editor->assignedTagsTextField()->text(), QString("Apple  |  mango  |  zebra"));
        // The assigned date is shown in the long form with the weekday.
        QCOMPARE(editor->dateAssignedTextField()->text(), QString("Saturday, March 14, 2026"));
        // Loading stamps the values it sets, but not the text, and is no save attempt.
        QCOMPARE(editor->editStamp(NoteViewController::EditStamp::Folder), made + 3000);
        QCOMPARE(editor->editStamp(NoteViewController::EditStamp::Content), made);
        QCOMPARE(editor->lastSavedAt(), made);
    }

    // The date line is 21 points and ends with "…" when the pane is too narrow for it; the favourite
    // toggle shows the list's heart and has a name.
    void dateLineAndHeart()
    {
        auto editor = makeEditor();
        editor->resize(600, 400);
        editor->show();
        // Waits until the window is exposed, so fonts and widths are real before the date field's
        // eliding is checked.
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        auto *date = qobject_cast<ClickableTextField *>(editor->dateAssignedTextField());
        QVERIFY(date);
        QCOMPARE(date->font().pointSizeF(), 21.0);
        date->setText(QStringLiteral("Wednesday, September 30, 2026"));
        // A 120-pixel field is too narrow for the long date. The shown text is cut with U+2026,
        // while text() still returns the whole string.
        date->setFixedWidth(120);
        QVERIFY2(date->shownText().endsWith(QChar(0x2026)), qPrintable(date->shownText()));
        QCOMPARE(date->text(), QStringLiteral("Wednesday, September 30, 2026"));

        auto *heart = editor->findChild<QToolButton *>(QStringLiteral("favoriteButton"));
        QVERIFY(heart);
        // Either there is no text or the style is icon only, so the heart shows as an icon alone.
        // That is why the accessible name checked below is its only name.
        QVERIFY(heart->text().isEmpty() || heart->toolButtonStyle() == Qt::ToolButtonIconOnly);
        QVERIFY(!heart->icon().isNull());
        const QImage off = heart->icon().pixmap(16, QIcon::Normal, QIcon::Off).toImage();
        const QImage on = heart->icon().pixmap(16, QIcon::Normal, QIcon::On).toImage();
        // The off and on pixmaps must differ, or a checked favourite would look the same as an
        // unchecked one.
        QVERIFY(off != on);
        QCOMPARE(heart->accessibleName(), QStringLiteral("Favorite"));
    }

    // A load opens only the text: the thumbnails are opened on a worker, an attachment's data when
    // the entry needs it, also once the stored entry and its files are gone.
    void attachmentDataIsOpenedWhenNeeded()
    {
        // The entry is put in the Trash so that emptying the Trash later deletes the stored entry
        // and its files.
        const QString identifier = m_world->addEntry(Trash, "Three pictures.", 3);
        const QStringList stored = *m_world->store.entries().attachments(identifier);
        QCOMPARE(stored.size(), 3);
        QList<QByteArray> storedData;
        QList<QByteArray> storedThumbnails;
        // Only the first two attachments are recorded, because the third is cut down below and is
        // expected to be left out everywhere.
        for (const QString &attachment : stored.first(2)) {
            storedData << m_world->store.entries().attachmentData(attachment).value();
            storedThumbnails << m_world->store.entries().attachmentThumbnailData(attachment).value();
        }
        const QString directory = *m_world->store.attachmentDirectoryPath() + '/';
        // A data file that holds no container is left out, as data that does not open always was.
        QFile cut(directory + stored.at(2));
        // Shrinking the data file to 10 bytes leaves it holding no container, so it cannot open.
        QVERIFY(cut.open(QIODevice::ReadWrite) && cut.resize(10));
        cut.close();

        {
            auto shown = makeEditor();
            shown->specifyRepresentedNoteIdentifier(identifier);
            QVERIFY(waitForAttachments(*shown));
            // Two, not three: the attachment whose data file was cut is dropped once the files are
            // read.
            QCOMPARE(shown->currentPaperclips().count(), 2);
            for (const Paperclip &paperclip : shown->currentPaperclips())
                QCOMPARE(
                    paperclip.thumbnailData, m_world->store.entries().attachmentThumbnailData(paperclip.identifier));
        }

        // The entry becomes a new one before its files are taken in and its thumbnails arrive: they are
        // read and opened then, and the one whose data holds no container is left out.
        auto editor = makeEditor();
        editor->specifyRepresentedNoteIdentifier(identifier);
        // Checked straight after loading, without waiting. All three attachments are listed and
        // none has data or a thumbnail yet.
        QCOMPARE(paperclipIdentifiers(*editor), stored);
        for (const Paperclip &paperclip : editor->currentPaperclips()) {
            QVERIFY(!paperclip.data);
            QVERIFY(!paperclip.thumbnailData);
            // Data is read on demand and must match whatever the store returns for the same
            // identifier, including the cut third one.
            QCOMPARE(editor->paperclipData(paperclip.identifier),
                m_world->store.entries().attachmentData(paperclip.identifier));
        }

        type(*editor, " More.");
        // Still no thumbnail for the first attachment: nothing has waited for the worker yet.
        QVERIFY(!editor->currentPaperclips().paperclip(0)->thumbnailData);
        SaveRequest empty;
        empty.emptyTrash();
        // Emptying the Trash deletes the entry that the dirty editor still shows.
        QVERIFY(m_world->store.executeSaveRequest(empty));
        // The files of emptied entries go on a worker after the commit.
        m_world->store.realmManager()->waitForSideFileRemovals();
        QVERIFY(!QFile::exists(directory + stored.at(0)));
        // The stored entry is gone, so the save keeps the edits under a new identifier.
        const std::optional<Note> note = editor->saveRepresentedNote();
        QVERIFY(note && note->identifier != identifier);
        QList<QByteArray> copied;
        QList<QByteArray> copiedThumbnails;
        // value_or keeps the loop going, with an empty list or empty bytes, if the new entry's
        // attachments cannot be read.
        for (const QString &attachment :
            m_world->store.entries().attachments(note->identifier).value_or(QStringList())) {
            copied << m_world->store.entries().attachmentData(attachment).value_or(QByteArray());
            copiedThumbnails << m_world->store.entries().attachmentThumbnailData(attachment).value_or(QByteArray());
        }
        // Both sides are sorted because the test does not fix the order in which the copies are
        // listed. Equal lists then show exactly the first two attachments were copied.
        std::sort(copied.begin(), copied.end());
        std::sort(storedData.begin(), storedData.end());
        QCOMPARE(copied, storedData);
        std::sort(copiedThumbnails.begin(), copiedThumbnails.end());
        std::sort(storedThumbnails.begin(), storedThumbnails.end());
        QCOMPARE(copiedThumbnails, storedThumbnails);
    }

    // The side files were sealed again under another password since the load: the data is read
    // afresh through the files held since the load, also once the library has removed the file.
    void attachmentDataIsReadAfreshUnderAnotherPassword()
    {
        const QString identifier = m_world->addEntry(Trash, "One picture.", 1);
        const QString attachment = m_world->store.entries().attachments(identifier)->value(0);
        const QByteArray data = m_world->store.entries().attachmentData(attachment).value();
        auto editor = makeEditor();
        editor->specifyRepresentedNoteIdentifier(identifier);
        QVERIFY(waitForAttachments(*editor));

        RealmManager *realm = m_world->store.realmManager();
        // The realm's password is kept so it can be set back before this test ends, since the
        // realm lives on for later tests.
        const QString password = realm->blobPassword();
        const QString path = *m_world->store.attachmentDirectoryPath() + '/' + attachment;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file is sealed under a new password and the realm is switched to it. The editor must
        // then read with the new password rather than the one in use at load.
        file.write(EncryptedContainer::seal(data, QStringLiteral("another password")).value());
        file.close();
        realm->setBlobPassword(QStringLiteral("another password"));
        // All results are gathered and the password restored before any QVERIFY. A failed check
        // returns early, and it must not leave the realm on the other password for later tests.
        const std::optional<QByteArray> afresh = editor->paperclipData(attachment);
        SaveRequest empty;
        empty.emptyTrash();
        QVERIFY(m_world->store.executeSaveRequest(empty));
        realm->waitForSideFileRemovals();
        const bool removed = !QFile::exists(path);
        // Asked after the side file has been removed, it is still expected to give the same data.
        const std::optional<QByteArray> gone = editor->paperclipData(attachment);
        realm->setBlobPassword(password);
        QVERIFY(afresh == data);
        QVERIFY(removed);
        QVERIFY(gone == data);
    }

    // Text changed since the load, its words or only its format, is read again; text saved since
    // is left alone.
    void reloadingAfterEditsShowsTheStoredText()
    {
        const QString identifier = m_world->addEntry(Unfiled, "Stored words.");
        auto editor = makeEditor();
        editor->specifyRepresentedNoteIdentifier(identifier);
        type(*editor, " Unsaved.");
        // Loading the same identifier again drops the unsaved sentence and shows the stored text.
        editor->specifyRepresentedNoteIdentifier(identifier);
        QCOMPARE(shownText(*editor), QString("Stored words."));

        QTextCursor all(editor->contentTextView()->document());
        all.select(QTextCursor::Document);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        // Making the whole text bold changes only its format, not its words; the next reload must
        // still undo it.
        all.mergeCharFormat(bold);
        editor->specifyRepresentedNoteIdentifier(identifier);
        QTextCursor first(editor->contentTextView()->document());
        // Position 1 is inside the first word. Had the bold format stayed, this character would
        // read as bold.
        first.setPosition(1);
        QVERIFY(first.charFormat().fontWeight() != QFont::Bold);

        type(*editor, " Saved.");
        // Once the text is saved, the shown text matches the stored text. Reloading it keeps the
        // selection from 2 to 6 as it was.
        QVERIFY(editor->saveRepresentedNote());
        QTextCursor selection = editor->contentTextView()->textCursor();
        selection.setPosition(2);
        selection.setPosition(6, QTextCursor::KeepAnchor);
        editor->contentTextView()->setTextCursor(selection);
        editor->specifyRepresentedNoteIdentifier(identifier);
        QCOMPARE(shownText(*editor), QString("Stored words. Saved."));
        QCOMPARE(editor->contentTextView()->textCursor().anchor(), 2);
        QCOMPARE(editor->contentTextView()->textCursor().position(), 6);
    }

    // A picture inserted as an image is encoded on a worker: the text document keeps its PNG bytes
    // before the first save, and the save stores those bytes.
    void insertedPicturesAreEncodedInTheBackground()
    {
        auto editor = makeEditor();
        // Forcing gives a blank new entry, so the picture below goes into an entry that has never
        // been saved.
        editor->clearRepresentedNoteWithForceForNewNote(true);
        auto *document = qobject_cast<TextDocument *>(editor->contentTextView()->document());
        QVERIFY(document);
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        // The image is registered as a document resource under this name, and insertImage refers
        // to it by that same name.
        document->addResource(QTextDocument::ImageResource, QUrl("pasted.png"), image);
        QTextCursor cursor(document);
        cursor.insertText("Look: ");
        QTextImageFormat format;
        format.setName("pasted.png");
        cursor.insertImage(format);
        // Encoded bytes are keyed by the image's cacheKey and appear only once the worker is done,
        // hence QTRY.
        QTRY_VERIFY(document->encodedImages().contains(image.cacheKey()));
        const QByteArray png = document->encodedImages().value(image.cacheKey());
        QImage decoded;
        QVERIFY(decoded.loadFromData(png));
        // The decoded PNG is converted to RGB32 before comparing, because decoding may give
        // another image format than the source.
        QCOMPARE(decoded.convertToFormat(QImage::Format_RGB32), image);

        const std::optional<Note> note = editor->saveRepresentedNote();
        QVERIFY(note);
        TextDocument stored;
        // The saved content is read back into a fresh document. Its resource must be the very PNG
        // bytes encoded before the save.
        QCOMPARE(RichText::readRtfdData(m_world->store.entries().contentData(note->identifier).value(), &stored),
            TextReadResult::Ok);
        QCOMPARE(stored.resource(QTextDocument::ImageResource, QUrl("pasted.png")).toByteArray(), png);
    }

    // A picture pasted after text starts a line of its own. The text layout would make the text's
    // line as tall as a picture too wide for the rest of it; every line of text stays one line high,
    // in the view and once the entry is saved and read again.
    void pastedPicturesLeaveSingleLines_data()
    {
        QTest::addColumn<int>("position");
        // The text is "First line\nSecond line\nThird line". "First line\n" takes 11 characters,
        // so "Second line" spans 11 to 22. 22 is the end of that line and 17 falls just after
        // "Second".
        QTest::newRow("end of a line") << 22;
        QTest::newRow("inside a line") << 17;
    }
    void pastedPicturesLeaveSingleLines()
    {
        QFETCH(int, position);
        const QString identifier = m_world->addEntry(Unfiled, "First line\nSecond line\nThird line");
        // Each editor is shown at 600 by 400, so the layout has a real width to wrap against.
        const auto shown = [this](const QString &entry) {
            auto editor = makeEditor();
            editor->resize(600, 400);
            editor->show();
            editor->specifyRepresentedNoteIdentifier(entry);
            return editor;
        };
        auto editor = shown(identifier);
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        ContentTextView *view = editor->contentTextView();
        // Twice the viewport's width, so the picture can never fit beside any text on its line.
        QImage wide(2 * view->viewport()->width(), 60, QImage::Format_RGB32);
        wide.fill(Qt::darkCyan);
        // The clipboard takes ownership of the mime data, so it is not deleted here.
        auto *clipboard = new QMimeData;
        clipboard->setImageData(wide);
        QApplication::clipboard()->setMimeData(clipboard);
        QTextCursor cursor(view->document());
        cursor.setPosition(position);
        view->setTextCursor(cursor);
        view->paste();
        // Exactly one picture was pasted: one U+FFFC in the text.
        QCOMPARE(view->document()->toPlainText().count(QChar::ObjectReplacementCharacter), 1);
        QCOMPARE(linesTallerThanText(*view->document()), QStringList());

        const std::optional<Note> saved = editor->saveRepresentedNote();
        QVERIFY(saved);
        // A second editor reads the saved entry from the store, so the check below covers the
        // stored form and not just the live view.
        auto reopened = shown(identifier);
        QVERIFY(QTest::qWaitForWindowExposed(reopened.get()));
        QTextDocument &stored = *reopened->contentTextView()->document();
        QCOMPARE(stored.toPlainText().count(QChar::ObjectReplacementCharacter), 1);
        QCOMPARE(linesTallerThanText(stored), QStringList());
    }

    void reloadingTheShownTextKeepsTheCursor()
    {
        // The entry has one attachment, so the text also holds one picture character.
        const QString identifier = m_world->addEntry(Unfiled, "First line.\nSecond line.", 1);
        auto editor = makeEditor();
        editor->specifyRepresentedNoteIdentifier(identifier);
        QTextCursor cursor = editor->contentTextView()->textCursor();
        cursor.setPosition(5);
        cursor.setPosition(9, QTextCursor::KeepAnchor);
        editor->contentTextView()->setTextCursor(cursor);

        // Reloading text that matches what is stored keeps the selection from 5 to 9.
        editor->specifyRepresentedNoteIdentifier(identifier);
        QCOMPARE(editor->contentTextView()->textCursor().anchor(), 5);
        QCOMPARE(editor->contentTextView()->textCursor().position(), 9);

        // Another text replaces it, and is not taken for typing.
        const QString other = m_world->addEntry(Unfiled, "Another day.");
        editor->specifyRepresentedNoteIdentifier(other);
        QCOMPARE(shownText(*editor), QString("Another day."));
        QVERIFY(!editor->dirty());
        QVERIFY(!editor->isAutosavePending());
        // Loading another entry leaves nothing to undo: loading is not recorded in the undo stack.
        QVERIFY(!editor->contentTextView()->document()->isUndoAvailable());
    }

    void anUnknownEntryBecomesANewOne()
    {
        const QString shown = m_world->addEntry(Unfiled, "Text of the entry shown before.");
        auto editor = makeEditor();
        editor->specifyRepresentedNoteIdentifier(shown);
        // The store has no entry under this identifier.
        editor->specifyRepresentedNoteIdentifier("Note-00000000-0000-0000-0000-000000000000");
        // The editor is left on a blank new entry with no identifier, not on an unreadable one.
        QVERIFY(!editor->representedNoteIdentifier());
        QVERIFY(!editor->dirty());
        QVERIFY(!editor->isTextUnreadable());
        QCOMPARE(shownText(*editor), QString()); // never the text of the entry shown before

        type(*editor, "Written again.");
        const std::optional<Note> saved = editor->saveRepresentedNote();
        QVERIFY(saved);
        // Typing into it and saving makes a new entry; the entry shown before keeps its text.
        QVERIFY(saved->identifier != shown);
        QCOMPARE(m_world->storedText(saved->identifier), QString("Written again."));
        QCOMPARE(m_world->storedText(shown), QString("Text of the entry shown before."));
    }

    // An entry whose record, attachments or tags cannot be read is no unknown entry, nor one without
    // them: it stays the editor's, blank and read-only, and what is typed is saved neither over it
    // nor as a new entry. So too when it is read again after a change made elsewhere.
    void anEntryThatCannotBeReadIsNotMadeNew_data()
    {
        using Read = ReadFailingRealmManager::Read;
        // The read kinds are stored as int in the data column and cast back to
        // ReadFailingRealmManager::Read when inserted into failingReads.
        QTest::addColumn<int>("read");
        QTest::addColumn<bool>("onReload");
        QTest::newRow("record") << int(Read::Note) << false;
        QTest::newRow("attachments") << int(Read::Attachments) << false;
        QTest::newRow("tags") << int(Read::TagAssignments) << false;
        QTest::newRow("a tag") << int(Read::Tag) << false;
        QTest::newRow("record, on a reload") << int(Read::Note) << true;
        QTest::newRow("tags, on a reload") << int(Read::TagAssignments) << true;
    }

    void anEntryThatCannotBeReadIsNotMadeNew()
    {
        QFETCH(int, read);
        QFETCH(bool, onReload);
        const QString shown = m_world->addEntry(Unfiled, "Text of the entry shown before.", 2);
        const QString unread = m_world->addEntry(Unfiled, "Unread entry.", 1, { m_world->addTag("Unread tag") });
        // Counts are taken now because the shared world already holds entries from earlier tests.
        const qsizetype entriesBefore = m_world->store.entries().allNotes()->size();
        const std::optional<QString> storedBefore = m_world->storedText(unread);
        QVERIFY(storedBefore && storedBefore->startsWith("Unread entry."));
        auto editor = makeEditor();
        editor->specifyRepresentedNoteIdentifier(shown);
        if (onReload) {
            // The editor holds the only copy of the identifier's text, which the reload lets go.
            editor->specifyRepresentedNoteIdentifier(QString::fromUtf8(unread.toUtf8()));
            QVERIFY(!editor->isTextUnreadable());
            m_world->store.failingReads->insert(ReadFailingRealmManager::Read(read));
            // Posting notesUpdated that names the entry makes the editor read it again while the
            // chosen read fails.
            NotificationCenter::defaultCenter().post(NoteManagerNotifications::notesUpdated(), &m_world->store,
                { { NoteManagerUserInfoKeys::noteIdentifiers(), QStringList { unread } } });
        } else {
            m_world->store.failingReads->insert(ReadFailingRealmManager::Read(read));
            editor->specifyRepresentedNoteIdentifier(unread);
        }
        // Reads are allowed again before the checks, so the store's answers below show what is
        // really stored.
        m_world->store.failingReads->clear();
        QCOMPARE(editor->representedNoteIdentifier(), unread);
        QVERIFY(editor->isTextUnreadable());
        QVERIFY(editor->unreadableNotice()->isVisibleTo(editor.get()));
        QCOMPARE(shownText(*editor), QString());
        QCOMPARE(editor->currentPaperclips().count(), 0);

        type(*editor, "Typed anyway.");
        // setDirty forces the editor dirty, so the refused save below is not down to typing that
        // went unnoticed.
        editor->setDirty(true);
        QVERIFY(!editor->saveRepresentedNote());
        // No entry was added, and the unreadable entry's text, attachment and tag are as before.
        QCOMPARE(m_world->store.entries().allNotes()->size(), entriesBefore);
        QCOMPARE(m_world->storedText(unread), storedBefore);
        QCOMPARE(m_world->store.entries().attachments(unread)->size(), 1);
        QCOMPARE(m_world->store.entries().tagAssignments(unread)->size(), 1);
    }

    // An entry whose text file is damaged, missing or unreadable is shown read-only with the reason:
    // no edit is taken, and neither it nor a copy in its name is saved.
    void anEntryWhoseTextCannotBeReadIsShownReadOnly_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        // Each fault name is passed to spoilTextFile, and each reason is a piece of text the
        // notice must contain.
        QTest::newRow("bit flipped") << "flip"
                                     << "is damaged: it fails its check.";
        QTest::newRow("file missing") << "missing"
                                      << "is missing.";
        QTest::newRow("file unreadable") << "unreadable"
                                         << "cannot be read:";
        QTest::newRow("not rich text") << "garbage"
                                       << "Its text is in no format Larkway reads.";
    }
    void anEntryWhoseTextCannotBeReadIsShownReadOnly()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const QString tag = m_world->addTag("holiday");
        const QString shown = m_world->addEntry(Unfiled, "Text of the entry shown before.");
        const QString broken = m_world->addEntry(Unfiled, "Broken entry.", 2, { tag });
        const QString path = m_world->contentFilePath(broken);
        QVERIFY(m_world->spoilTextFile(broken, fault));
        // The bytes are kept for the end check. When the file is missing or is not a file, the
        // empty array stands for it.
        const QByteArray bytesBefore = QFileInfo(path).isFile() ? readFile(path) : QByteArray();
        const qsizetype entriesBefore = m_world->store.entries().allNotes()->size();
        // A whole copy of the record is kept so its edit date and folder can be compared after the
        // attempts below.
        const Note storedBefore = *m_world->store.entries().note(broken);

        auto editor = makeEditor();
        editor->specifyRepresentedNoteIdentifier(shown);
        editor->specifyRepresentedNoteIdentifier(broken);
        QCOMPARE(editor->representedNoteIdentifier(), broken);
        QVERIFY(editor->isTextUnreadable());
        QVERIFY(editor->unreadableNotice()->isVisibleTo(editor.get()));
        QVERIFY(!editor->contentTextView()->isVisibleTo(editor.get()));
        const QString notice = editor->unreadableNotice()->text();
        QVERIFY2(notice.startsWith("This entry's text cannot be read.") && notice.contains(reason), qPrintable(notice));
        QCOMPARE(editor->unreadableNotice()->accessibleName(), QString("This entry's text cannot be read."));
        QCOMPARE(shownText(*editor), QString()); // never the text of the entry shown before
        // The text cannot be read, yet its two attachments are still listed.
        QCOMPARE(editor->currentPaperclips().count(), 2);
        QVERIFY(!editor->favoriteButton()->isEnabled());

        // Nothing is taken as an edit, and nothing is saved.
        type(*editor, "Typed anyway.");
        // Marking as favourite and moving to the Trash are tried as well; neither may count as an
        // edit.
        editor->favoriteAction();
        editor->moveRepresentedNoteToFolderWithIdentifier(Trash, true);
        QVERIFY(!editor->dirty());
        QVERIFY(!editor->isAutosavePending());
        editor->setDirty(true);
        QVERIFY(!editor->saveRepresentedNote());
        QCOMPARE(m_world->store.entries().allNotes()->size(), entriesBefore);
        QCOMPARE(m_world->store.entries().note(broken)->dateEdited, storedBefore.dateEdited);
        QCOMPARE(m_world->store.entries().note(broken)->folderIdentifier, storedBefore.folderIdentifier);
        // The text file's bytes are unchanged, or it is still absent.
        QCOMPARE(QFileInfo(path).isFile() ? readFile(path) : QByteArray(), bytesBefore);

        // Another entry shows as usual again.
        editor->specifyRepresentedNoteIdentifier(shown);
        QVERIFY(!editor->isTextUnreadable());
        QVERIFY(editor->contentTextView()->isVisibleTo(editor.get()));
        QVERIFY(editor->favoriteButton()->isEnabled());
        QCOMPARE(shownText(*editor), QString("Text of the entry shown before."));
        // The unreadable fault leaves a directory at the text file's path; rmdir succeeding
        // confirms it and removes it.
        if (fault == "unreadable")
            QVERIFY(QDir().rmdir(path));
    }

    // A picture whose picture or thumbnail file is missing or fails its check is named in a notice
    // above the text once the check a load starts on a worker is over; whole pictures give none.
    void damagedPicturesAreNamed_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("reason");
        // The whole row expects no notice; the other rows name the second picture with the given
        // reason.
        QTest::newRow("whole") << QString() << QString();
        QTest::newRow("picture damaged, thumbnail whole") << "flip"
                                                          << "Its picture file \"%1\" is damaged: it fails its check.";
        QTest::newRow("picture missing") << "missing"
                                         << "Its picture file \"%1\" is missing.";
        QTest::newRow("thumbnail damaged") << "thumbnail"
                                           << "Its thumbnail file \"%1.thumb\" is damaged: it fails its check.";
    }
    void damagedPicturesAreNamed()
    {
        QFETCH(QString, fault);
        QFETCH(QString, reason);
        const QString identifier = m_world->addEntry(Unfiled, "Pictures.", 2);
        const QStringList stored = *m_world->store.entries().attachments(identifier);
        QCOMPARE(stored.size(), 2);
        // The second attachment is the one spoiled. It shows as image1.png in the notice, and
        // image0.png must not appear.
        const QString path = *m_world->store.attachmentDirectoryPath() + '/' + stored.at(1);
        if (fault == "missing") {
            QVERIFY(QFile::remove(path));
        } else if (!fault.isEmpty()) {
            // One bit of the middle byte is flipped in the picture file or its thumbnail. For a
            // 1000-byte file, byte 500 has its lowest bit inverted.
            QFile file(fault == "flip" ? path : path + ".thumb");
            const qint64 at = file.size() / 2;
            char byte = 0;
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(at) && file.getChar(&byte) && file.seek(at)
                && file.putChar(char(byte ^ 1)));
        }

        auto editor = makeEditor();
        editor->specifyRepresentedNoteIdentifier(identifier);
        QVERIFY(waitForAttachments(*editor));
        QLabel &notice = *editor->attachmentNotice();
        // The notice shows only when a file was spoiled.
        QCOMPARE(notice.isVisibleTo(editor.get()), !fault.isEmpty());
        if (fault.isEmpty())
            return;
        QCOMPARE(notice.accessibleName(), QString("Some pictures of this entry cannot be read."));
        // The notice names the file with the platform's native separators, so the expected line is
        // built the same way.
        const QString line = "image1.png: " + reason.arg(QDir::toNativeSeparators(path));
        QVERIFY2(notice.text().contains(line) && !notice.text().contains("image0.png"), qPrintable(notice.text()));
        // A damaged picture whose thumbnail is whole still shows in the strip.
        QCOMPARE(editor->slides().size(), fault == "flip" ? 2 : 1);

        // Loading an entry with whole pictures hides the notice again.
        editor->specifyRepresentedNoteIdentifier(m_world->addEntry(Unfiled, "Whole."));
        QVERIFY(!notice.isVisibleTo(editor.get()));
    }

    // A refused autosave is said once, on the window, until a save succeeds again.
    void aRefusedAutosaveIsReportedOnce()
    {
        const QString identifier = m_world->addEntry(Unfiled, "Kept.");
        QWidget window;
        // The window is the editor's parent, so the alert is expected to be a sheet on that
        // window.
        auto *editor = new NoteViewController(m_world->services(), &window);
        window.show();
        editor->specifyRepresentedNoteIdentifier(identifier);
        // Four first-button answers are scripted, more than the test needs. The records show every
        // alert the editor raised.
        Alert::Script script;
        for (int i = 0; i < 4; ++i)
            script.answer(Alert::FirstButton);
        const int attempts = m_world->store.attemptedSaves;

        m_world->store.refuseSaves = true;
        type(*editor, " More.");
        // Fifty seconds hold three attempts: the first 15 s after the edit, then retries at 30 and
        // 45, matching autosaveRule's refused row.
        advanceSeconds(50);
        QCOMPARE(m_world->store.attemptedSaves - attempts, 3);
        // Three refusals give only one alert.
        QTRY_COMPARE(script.records().size(), 1);
        QCOMPARE(script.records().first().messageText, QString("Your changes to this entry could not be saved."));
        QVERIFY(script.records().first().sheet);

        m_world->store.refuseSaves = false;
        // The retry at 60 s, 15 s later, succeeds.
        advanceSeconds(15);
        QVERIFY(!editor->dirty());
        QCOMPARE(m_world->storedText(identifier), QString("Kept. More."));

        // Refused again after a save: said again.
        m_world->store.refuseSaves = true;
        type(*editor, " Again.");
        // Typing after a good save, then a refused attempt 15 s later, raises the alert a second
        // time.
        advanceSeconds(20);
        QTRY_COMPARE(script.records().size(), 2);
        m_world->store.refuseSaves = false;
        QVERIFY(editor->saveRepresentedNote());
    }

    void clearingMakesABlankNewEntry()
    {
        const QString identifier = m_world->addEntry(Unfiled, "Stored.", 1);
        m_world->setTodaysWeather("rain", "Rain all day.");
        m_world->locationSource->fix(52.52, 13.40);
        NoteViewController::Services services = m_world->services();
        // New entries get this folder instead of the store's usual one.
        services.newNoteFolderIdentifier = [] { return QStringLiteral("Folder-chosen"); };
        NoteViewController editor(services);

        // Without force a new entry, even an edited one, stays as it is.
        type(editor, "draft");
        // Without force, a new entry, even an edited one, stays as it is.
        editor.clearRepresentedNoteWithForceForNewNote(false);
        QCOMPARE(shownText(editor), QString("draft"));
        QVERIFY(editor.dirty());

        editor.specifyRepresentedNoteIdentifier(identifier);
        type(editor, " more");
        // Ten seconds pass before clearing, so the dates of Start plus 10 s show the new entry's
        // dates are taken when it is cleared.
        advanceSeconds(10);
        editor.clearRepresentedNoteWithForceForNewNote(false);
        QVERIFY(!editor.representedNoteIdentifier());
        QVERIFY(!editor.dirty());
        QVERIFY(!editor.isAutosavePending());
        QCOMPARE(shownText(editor), QString());
        QVERIFY(editor.contentTextView()->isShowingPlaceholder());
        QCOMPARE(editor.currentDateCreated(), Start.addSecs(10));
        QCOMPARE(editor.currentDateAssigned(), Start.addSecs(10));
        QCOMPARE(editor.currentFolderIdentifier(), QString("Folder-chosen"));
        QVERIFY(!editor.currentFavorite());
        // The weather and the location come from what the world set just above.
        QCOMPARE(WeatherWrapper::synopsisFromField(editor.currentWeather()), QString("22° Rainy"));
        QCOMPARE(editor.currentLatitude(), 52.52);
        QCOMPARE(editor.currentLongitude(), 13.40);
        QCOMPARE(editor.currentPaperclips().count(), 0);
        QCOMPARE(editor.currentTagAssignmentLog().count(), 0);
        // The dropped edit was not saved, not even when the timer would have fired.
        advanceSeconds(20);
        // The stored text is unchanged and still ends with one U+FFFC for its single attachment.
        QCOMPARE(m_world->storedText(identifier).value(), QString("Stored.\uFFFC"));
        // The information line joins the weather synopsis and the coordinates with an em dash.
        QCOMPARE(editor.infoTextField()->text(), QString("22° Rainy\u2014") + coordinateString(52.52, 13.40));
    }

    void autosaveRule_data()
    {
        // All times are seconds after Start. typing and tagChanges say when each happens, saves
        // lists the seconds at which notesUpdated arrives, and attempts counts save attempts.
        QTest::addColumn<QList<int>>("typing");
        QTest::addColumn<QList<int>>("tagChanges");
        QTest::addColumn<int>("refusedUntil");
        QTest::addColumn<int>("end");
        QTest::addColumn<QList<int>>("saves");
        QTest::addColumn<int>("attempts");

        // Typing every two seconds from 0 to 140, so no quiet spell ever comes.
        QList<int> everyTwoSeconds;
        for (int t = 0; t <= 140; t += 2)
            everyTwoSeconds << t;
        QList<int> lateTyping;
        for (int t = 200; t <= 218; t += 2)
            lateTyping << t;

        // A lone edit at 0 is saved 15 s later, at 15.
        QTest::newRow("one edit saves 15 s later")
            << QList<int> { 0 } << QList<int> {} << 0 << 40 << QList<int> { 15 } << 1;
        // Saves are tried every 15 s but held back while typing goes on. At 120 s, exactly 120 s
        // have passed, so nothing is saved. At 135, more than 120 s have passed, and it saves.
        QTest::newRow("steady typing saves only once 120 s have strictly passed")
            << everyTwoSeconds << QList<int> {} << 0 << 140 << QList<int> { 135 } << 1;
        // A tag change alone starts the timer and is saved at 15. It sets no edit stamp that could
        // hold the save back.
        QTest::newRow("a tag change sets no stamp")
            << QList<int> {} << QList<int> { 0 } << 0 << 40 << QList<int> { 15 } << 1;
        // The tag change at 0 makes the save due at 15. Typing at 12, 3 s before, holds it back to
        // the next firing at 30.
        QTest::newRow("typing 3 s before the firing holds it back")
            << QList<int> { 12 } << QList<int> { 0 } << 0 << 40 << QList<int> { 30 } << 1;
        // Saves are refused until 20: the attempt at 15 fails and the retry at 30 succeeds, two
        // attempts in all.
        QTest::newRow("a refused save is tried again")
            << QList<int> { 0 } << QList<int> {} << 20 << 60 << QList<int> { 30 } << 2;
        // Typing starts at 200 and goes on. At 215 far more than 120 s have passed since the load,
        // so it saves despite the typing.
        QTest::newRow("a long quiet spell does not reset the last save")
            << lateTyping << QList<int> {} << 0 << 220 << QList<int> { 215 } << 1;
    }
    void autosaveRule()
    {
        QFETCH(QList<int>, typing);
        QFETCH(QList<int>, tagChanges);
        QFETCH(int, refusedUntil);
        QFETCH(int, end);
        QFETCH(QList<int>, saves);
        QFETCH(int, attempts);

        const QString identifier = m_world->addEntry(Unfiled, "Start.");
        auto editor = makeEditor();
        editor->specifyRepresentedNoteIdentifier(identifier);
        QList<int> saved;
        QObject receiver;
        // Records, for each notesUpdated post, how many seconds after Start it came.
        NotificationCenter::defaultCenter().addObserver(&receiver, NoteManagerNotifications::notesUpdated(),
            [&](const Notification &) { saved << int(Start.secsTo(Clock::shared().now())); });
        const int attemptsBefore = m_world->store.attemptedSaves;
        for (int t = 0; t <= end; ++t) {
            // The refusal flag is set for each second before that second's edits and clock step.
            m_world->store.refuseSaves = t < refusedUntil;
            if (typing.contains(t))
                type(*editor, "x");
            if (tagChanges.contains(t))
                editor->tagAssignmentsChanged();
            // No step after the last second, so end is the last time observed.
            if (t < end)
                advanceSeconds(1);
        }
        QCOMPARE(saved, saves);
        QCOMPARE(m_world->store.attemptedSaves - attemptsBefore, attempts);
        // The editor stays dirty only when the last typing came after the last save. In the
        // late-typing row, typing at 218 is after the save at 215.
        QCOMPARE(editor->dirty(), !typing.isEmpty() && typing.last() > saves.last());
    }

    void aRefusedSaveKeepsTheEdits()
    {
        const QString identifier = m_world->addEntry(Unfiled, "Kept.");
        QWidget window;
        auto *editor = new NoteViewController(m_world->services(), &window);
        editor->specifyRepresentedNoteIdentifier(identifier);
        type(*editor, " More.");
        // The spy starts after the typing, so the change to dirty caused by typing is not counted.
        QSignalSpy dirtyChanges(editor, &NoteViewController::dirtyChanged);
        m_world->store.refuseSaves = true;
        // Four seconds separate the attempt's time from the typing's time.
        advanceSeconds(4);
        const qint64 attempted = Clock::shared().monotonicMSecs();
        QVERIFY(!editor->saveRepresentedNote());
        QVERIFY(editor->dirty());
        QVERIFY(editor->isAutosavePending());
        // A refused save still stamps lastSavedAt and the content stamp with the time of the
        // attempt.
        QCOMPARE(editor->lastSavedAt(), attempted);
        QCOMPARE(editor->editStamp(NoteViewController::EditStamp::Content), attempted);
        // A refused save leaves dirty as it was and emits nothing.
        QCOMPARE(dirtyChanges.count(), 0);

        // Closing asks whether to lose the edits; Cancel keeps the window.
        {
            Alert::Script script;
            script.answer(Alert::SecondButton);
            // Answering the second button keeps the window open. Answering the first gives the
            // edits up and allows closing.
            QVERIFY(!editor->saveRepresentedNoteBeforeClosing());
            QCOMPARE(script.records().size(), 1);
            QCOMPARE(script.records().first().messageText, QString("Your changes to this entry could not be saved."));
            script.answer(Alert::FirstButton);
            QVERIFY(editor->saveRepresentedNoteBeforeClosing());
        }
        m_world->store.refuseSaves = false;
        // No answers are scripted here, since a save that succeeds is expected to close without
        // asking.
        Alert::Script noAlerts;
        QVERIFY(editor->saveRepresentedNoteBeforeClosing());
        QVERIFY(!editor->dirty());
        QCOMPARE(m_world->storedText(identifier), QString("Kept. More."));
        // The single dirtyChanged is the move back to clean.
        QCOMPARE(dirtyChanges.count(), 1);
        // A clean editor has nothing to save.
        advanceSeconds(10);
        // A clean editor skips the save, so lastSavedAt keeps the earlier attempt's time.
        QVERIFY(!editor->saveRepresentedNote());
        QCOMPARE(editor->lastSavedAt(), attempted);
    }

    void theViewersNewCommandStoresTheEntryAtOnce()
    {
        m_world->setTodaysWeather("clear-day", "Sunny.");
        m_world->locationSource->fix(48.8566, 2.3522);
        auto editor = makeEditor();
        // The result of this save, made before the editor shows anything, is not checked.
        editor->saveRepresentedNote();
        editor->clearRepresentedNoteWithForceForNewNote(true);
        // Forcing dirty on a blank new entry stores it at once with empty text.
        editor->setDirty(true);
        const std::optional<Note> note = editor->saveRepresentedNote();
        QVERIFY(note);
        QCOMPARE(editor->representedNoteIdentifier(), note->identifier);
        QVERIFY(!editor->dirty());
        const std::optional<Note> stored = m_world->store.entries().note(note->identifier);
        QVERIFY(stored);
        QCOMPARE(stored->latitude, 48.8566);
        QCOMPARE(stored->longitude, 2.3522);
        // The stored weather equals the weather field built for today.
        QCOMPARE(stored->weather, m_world->weatherWrapper->buildFieldForToday().value());
        QCOMPARE(stored->folderIdentifier, Unfiled);
        QCOMPARE(m_world->storedText(note->identifier), QString());
    }

    void aNewEntrysFirstSave_data()
    {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        // The location service's fix is at the first row's point. The other rows choose a place by
        // hand, one of them 0,0 for a removed place.
        QTest::newRow("current location") << false << 40.7128 << -74.006;
        QTest::newRow("chosen location kept") << true << 35.6762 << 139.6503;
        QTest::newRow("chosen removal kept") << true << 0.0 << 0.0;
    }
    void aNewEntrysFirstSave()
    {
        QFETCH(bool, chosen);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        // The location service had no fix when the entry was begun; it has one at the first save.
        auto editor = makeEditor();
        editor->clearRepresentedNoteWithForceForNewNote(true);
        // The entry is begun with latitude 0, before the service has a fix.
        QCOMPARE(editor->currentLatitude(), 0.0);
        const QString tagA = m_world->addTag("alpha");
        const QString tagB = m_world->addTag("beta");
        m_world->locationSource->fix(40.7128, -74.006);
        // A place chosen by hand, even 0,0, must be kept over the fix set just above.
        if (chosen)
            editor->changeLocation(latitude, longitude);
        for (const QString &tag : { tagA, tagB }) {
            // The log entries carry an empty entry identifier. The save must fill it in and turn
            // each status into AlreadyAssigned.
            editor->currentTagAssignmentLog().add(
                TagAssignmentEntry { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::tagAssignment()), tag,
                    QString(), TagAssignmentStatus::NewlyAssigned });
        }
        editor->tagAssignmentsChanged();
        type(*editor, "Tokyo trip");
        const std::optional<Note> note = editor->saveRepresentedNote();
        QVERIFY(note);
        const std::optional<Note> stored = m_world->store.entries().note(note->identifier);
        QCOMPARE(stored->latitude, latitude);
        QCOMPARE(stored->longitude, longitude);
        // The clock never moved, so the creation date is Start.
        QCOMPARE(stored->dateCreated, Start);
        // The summary is the typed text.
        QCOMPARE(stored->summary, QString("Tokyo trip"));
        const QList<TagAssignment> assignments = *m_world->store.entries().tagAssignments(note->identifier);
        QCOMPARE(assignments.size(), 2);
        for (const TagAssignment &assignment : assignments)
            QCOMPARE(assignment.noteIdentifier, note->identifier);
        for (const TagAssignmentEntry &entry : editor->currentTagAssignmentLog())
            QCOMPARE(entry.status, TagAssignmentStatus::AlreadyAssigned);
        QCOMPARE(editor->assignedTagsTextField()->text(), QString("alpha  |  beta"));
    }

    void theTitleAndIdentifierOfAnOwnedWindow_data()
    {
        QTest::addColumn<bool>("hasDelegate");
        QTest::addColumn<bool>("owns");
        QTest::newRow("entry window") << true << true;
        QTest::newRow("viewer window") << true << false;
        QTest::newRow("no host") << false << false;
    }
    void theTitleAndIdentifierOfAnOwnedWindow()
    {
        QFETCH(bool, hasDelegate);
        QFETCH(bool, owns);
        Host host;
        host.ownsWindow = owns;
        QWidget window;
        // An owned window is renamed NoteWindow: followed by the identifier on its first save;
        // otherwise it keeps this name.
        window.setObjectName("NewNoteWindow:1");
        window.setWindowTitle("Untitled");
        auto *editor = new NoteViewController(m_world->services(), &window);
        // Without a delegate, nothing claims the window, and the editor behaves as when it does
        // not own it.
        if (hasDelegate)
            editor->setDelegate(&host);
        const QString identifier = m_world->addEntry(Unfiled, "Titled.");
        editor->specifyRepresentedNoteIdentifier(identifier);
        // An owned window's title becomes the entry's date in long form, without the weekday.
        QCOMPARE(window.windowTitle(), owns ? QString("March 14, 2026") : QString("Untitled"));

        editor->clearRepresentedNoteWithForceForNewNote(true);
        type(*editor, "New");
        const std::optional<Note> note = editor->saveRepresentedNote();
        QVERIFY(note);
        QCOMPARE(window.objectName(), owns ? "NoteWindow:" + note->identifier : QString("NewNoteWindow:1"));
    }

    void storeNotificationsAboutTheShownEntry()
    {
        Host host;
        const QString identifier = m_world->addEntry(Unfiled, "Original.");
        const QString other = m_world->addEntry(Unfiled, "Other.");
        auto editor = makeEditor();
        editor->setDelegate(&host);
        editor->specifyRepresentedNoteIdentifier(identifier);

        // Clean: a change made elsewhere is shown; a change of another entry is not.
        const auto updateElsewhere = [&](const QString &text) {
            // A second editor saves new text to the same entry, and the store's notification about
            // that save reaches the shown editor.
            NoteViewController elsewhere(m_world->services());
            elsewhere.specifyRepresentedNoteIdentifier(identifier);
            elsewhere.contentTextView()->clear();
            type(elsewhere, text);
            QVERIFY(elsewhere.saveRepresentedNote());
        };
        updateElsewhere("Changed elsewhere.");
        QCOMPARE(shownText(*editor), QString("Changed elsewhere."));
        QVERIFY(!editor->dirty());
        // A notification that names only the other entry must leave the shown text alone.
        NotificationCenter::defaultCenter().post(NoteManagerNotifications::notesUpdated(), &m_world->store,
            { { NoteManagerUserInfoKeys::noteIdentifiers(), QStringList { other } } });
        QCOMPARE(shownText(*editor), QString("Changed elsewhere."));

        // Dirty: the edits stay, but a move made by the entry list is taken over (one to the Trash is
        // not: tst_EntryInTwoWindows).
        type(*editor, " Mine.");
        // A move of the entry, made through a save request while the editor is dirty.
        const QString moved = TestSupport::addFolder(m_world->store, QStringLiteral("Moved"));
        SaveRequest move;
        move.moveNotes({ identifier }, moved);
        QVERIFY(m_world->store.executeSaveRequest(move));
        QCOMPARE(editor->currentFolderIdentifier(), moved);
        QCOMPARE(shownText(*editor), QString("Changed elsewhere. Mine."));
        QVERIFY(editor->dirty());
        QVERIFY(editor->saveRepresentedNote());
        QCOMPARE(m_world->store.entries().note(identifier)->folderIdentifier, moved);
        QCOMPARE(m_world->storedText(identifier), QString("Changed elsewhere. Mine."));

        // The editor's own later move wins over an older one.
        editor->moveRepresentedNoteToFolderWithIdentifier(Unfiled, false);
        type(*editor, "!");
        QVERIFY(editor->saveRepresentedNote());
        QCOMPARE(m_world->store.entries().note(identifier)->folderIdentifier, Unfiled);

        // Dirty: text stored elsewhere meanwhile is not written over; the edits are added beside it.
        type(*editor, " More.");
        // Text stored elsewhere while the editor is dirty is not written over. The save keeps the
        // edits as a new entry with the same creation date and the editor's folder.
        updateElsewhere("Theirs.");
        QCOMPARE(shownText(*editor), QString("Changed elsewhere. Mine.! More."));
        QVERIFY(editor->dirty());
        const std::optional<Note> kept = editor->saveRepresentedNote();
        QVERIFY(kept && kept->identifier != identifier);
        QCOMPARE(editor->representedNoteIdentifier(), kept->identifier);
        QCOMPARE(m_world->storedText(identifier), QString("Theirs."));
        QCOMPARE(m_world->storedText(kept->identifier), QString("Changed elsewhere. Mine.! More."));
        QCOMPARE(m_world->store.entries().note(kept->identifier)->folderIdentifier, Unfiled);
        QCOMPARE(m_world->store.entries().note(kept->identifier)->dateCreated,
            m_world->store.entries().note(identifier)->dateCreated);
    }

    void theShownEntryDeletedElsewhere_data()
    {
        QTest::addColumn<bool>("dirty");
        QTest::newRow("clean") << false;
        QTest::newRow("with unsaved edits") << true;
    }
    void theShownEntryDeletedElsewhere()
    {
        QFETCH(bool, dirty);
        Host host;
        const QString tag = m_world->addTag("gone");
        // The entry has one attachment and one tag and sits in the Trash, so emptying the Trash
        // deletes it.
        const QString identifier = m_world->addEntry(Trash, "In the Trash.", 1, { tag });
        auto editor = makeEditor();
        editor->setDelegate(&host);
        editor->specifyRepresentedNoteIdentifier(identifier);
        // The old attachment identifiers are kept to show that the saved copy gets new ones.
        const QStringList oldAttachments = paperclipIdentifiers(*editor);
        if (dirty)
            type(*editor, " Still writing.");
        SaveRequest empty;
        empty.emptyTrash();
        QVERIFY(m_world->store.executeSaveRequest(empty));
        QVERIFY(!m_world->store.entries().note(identifier));
        // A clean editor tells its delegate once. A dirty one does not tell it and keeps the edits
        // for a new entry.
        QCOMPARE(host.deletions, dirty ? 0 : 1);
        if (!dirty)
            return;

        QVERIFY(!editor->representedNoteIdentifier());
        QVERIFY(editor->dirty());
        const std::optional<Note> note = editor->saveRepresentedNote();
        QVERIFY(note);
        QVERIFY(note->identifier != identifier);
        QCOMPARE(m_world->storedText(note->identifier).value().remove(QChar::ObjectReplacementCharacter),
            QString("In the Trash. Still writing."));
        const QStringList attachments = *m_world->store.entries().attachments(note->identifier);
        QCOMPARE(attachments.size(), 1);
        // The one attachment was copied under a new identifier, and its data can still be read.
        QVERIFY(!oldAttachments.contains(attachments.first()));
        QVERIFY(m_world->store.entries().attachmentData(attachments.first()));
        QCOMPARE(m_world->store.entries().tagAssignments(note->identifier)->size(), 1);
        // Not in the Trash the entry was emptied from: kept edits never go there unasked.
        QCOMPARE(m_world->store.entries().note(note->identifier)->folderIdentifier, Unfiled);
    }

    void tagNotifications()
    {
        const QString red = m_world->addTag("red");
        const QString blue = m_world->addTag("blue");
        const QString identifier = m_world->addEntry(Unfiled, "Tagged.", 0, { red, blue });
        auto editor = makeEditor();
        editor->specifyRepresentedNoteIdentifier(identifier);
        // A second log entry for the same tag: only the first one goes.
        editor->currentTagAssignmentLog().add(
            TagAssignmentEntry { "TagAssignment-x", red, identifier, TagAssignmentStatus::NewlyAssigned });
        // red shows once, even though two log entries name it.
        QCOMPARE(editor->assignedTagsTextField()->text(), QString("blue  |  red"));

        SaveRequest rename;
        rename.renameTag(blue, "Azure");
        QVERIFY(m_world->store.executeSaveRequest(rename));
        QCOMPARE(editor->assignedTagsTextField()->text(), QString("Azure  |  red  |  red"));

        SaveRequest remove;
        remove.deleteTag(red);
        QVERIFY(m_world->store.executeSaveRequest(remove));
        // Of three log entries, the first one for red is dropped. The added duplicate becomes the
        // second.
        QCOMPARE(editor->currentTagAssignmentLog().count(), 2);
        QCOMPARE(editor->currentTagAssignmentLog().entry(1)->identifier, QString("TagAssignment-x"));
        // Tag changes made through the store do not count as edits.
        QVERIFY(!editor->dirty());
        // The removed tag no longer exists, so the second entry shows nothing.
        QCOMPARE(editor->assignedTagsTextField()->text(), QString("Azure"));
    }

    void informationLine_data()
    {
        QTest::addColumn<bool>("weather");
        QTest::addColumn<double>("latitude");
        QTest::addColumn<double>("longitude");
        QTest::addColumn<bool>("placeKnown");
        QTest::addColumn<QString>("expected");
        // The expected place text is built by the same coordinateString the editor is expected to
        // use.
        const QString place = coordinateString(51.5, -0.12);
        QTest::newRow("weather and coordinate") << true << 51.5 << -0.12 << false << QString("22° Rainy\u2014") + place;
        QTest::newRow("weather and address") << true << 51.5 << -0.12 << true << "22° Rainy\u2014Baker Street 221b";
        QTest::newRow("place alone") << false << 51.5 << -0.12 << true << "Baker Street 221b";
        QTest::newRow("weather alone") << true << 0.0 << 0.0 << false << "22° Rainy";
        // A latitude of 0 means no place even with a longitude that is not 0, and the line is
        // empty.
        QTest::newRow("latitude 0 is no place") << false << 0.0 << 9.5 << false << "";
    }
    void informationLine()
    {
        QFETCH(bool, weather);
        QFETCH(double, latitude);
        QFETCH(double, longitude);
        QFETCH(bool, placeKnown);
        QFETCH(QString, expected);
        if (weather)
            m_world->setTodaysWeather("rain", "Rain.");
        auto editor = makeEditor();
        editor->clearRepresentedNoteWithForceForNewNote(true);
        // Setting the place starts a lookup, whose answer is given below.
        editor->changeLocation(latitude, longitude);
        if (placeKnown) {
            // A place found 10 m or more away changes nothing.
            const QVariantMap address { { "Street", "Baker Street 221b" } };
            Placemark placemark;
            placemark.addressDictionary = address;
            const QString before = editor->infoTextField()->text();
            // A place is found 10.5 m east of the entry's point. That is 10 m or more, so the line
            // must not change.
            NotificationCenter::defaultCenter().post(GeocoderGuruNotifications::PlacemarkFound, m_world->geocoder.get(),
                { { GeocoderGuruUserInfoKeys::Placemark, QVariant::fromValue(placemark) },
                    { GeocoderGuruUserInfoKeys::Location,
                        QVariant::fromValue(QGeoCoordinate(latitude, longitude).atDistanceAndAzimuth(10.5, 90)) } });
            QCOMPARE(editor->infoTextField()->text(), before);
            // The geocoder's service answers: the line shows the address.
            QTRY_VERIFY([&] {
                m_world->geocodingProvider.answerAll(address);
                return editor->infoTextField()->text() == expected;
            }());
        }
        QCOMPARE(editor->infoTextField()->text(), expected);
    }

    // The entry's place stays with the geocoder through a failed answer, however long the service is
    // down, and is asked again after the pause: the line names it once the service answers.
    void informationLineNamesThePlaceAfterAnOutage()
    {
        // A place no other test names: the geocoder's memory lasts the run.
        const QGeoCoordinate harbour(57.41, -6.19);
        auto editor = makeEditor();
        editor->clearRepresentedNoteWithForceForNewNote(true);
        editor->changeLocation(harbour.latitude(), harbour.longitude());
        // Exactly one lookup is waiting for this new place.
        QCOMPARE(m_world->geocodingProvider.waiting(), 1);
        // Eight failures in a row. After each, the clock jumps by the longest pause, so the next
        // request falls due, and the line keeps the coordinates meanwhile.
        for (int failure = 0; failure < 8; ++failure) {
            m_world->geocodingProvider.failAll(QStringLiteral("The server answered 503"));
            QCOMPARE(editor->infoTextField()->text(), coordinateString(harbour));
            Clock::shared().advance(GeocoderGuru::maxBackoff);
            // QTRY is used because the new request may only be sent some time after the clock
            // moves.
            QTRY_COMPARE(m_world->geocodingProvider.waiting(), 1);
        }
        m_world->geocodingProvider.answerAll({ { "Street", "Baker Street 221b" } });
        QTRY_COMPARE(editor->infoTextField()->text(), QStringLiteral("Baker Street 221b"));
    }

    void typingIntoANewEntryReachesTheStore()
    {
        QMainWindow window;
        // The editor has no parent at first; setCentralWidget then gives its ownership to the
        // window.
        auto *editor = new NoteViewController(m_world->services());
        window.setCentralWidget(editor);
        window.resize(600, 400);
        // dirtyChanged drives the window's modified mark, which shows through the [*] in the
        // title.
        connect(editor, &NoteViewController::dirtyChanged, &window, &QWidget::setWindowModified);
        window.setWindowTitle("Viewer[*]");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        editor->clearRepresentedNoteWithForceForNewNote(true);
        editor->makeContentTextViewFirstResponder();
        QTRY_VERIFY(editor->isContentTextViewFirstResponder());

        // Real key events, sent to the focused text view.
        QTest::keyClicks(editor->contentTextView(), "Dear diary,");
        QTest::keyClick(editor->contentTextView(), Qt::Key_Return);
        QTest::keyClicks(editor->contentTextView(), "the lake was frozen.");
        QVERIFY(window.isWindowModified());
        QVERIFY(!editor->representedNoteIdentifier());
        // After 14 s nothing is stored. At the fifteenth second the first save gives the entry an
        // identifier, and the window is no longer marked modified.
        advanceSeconds(14);
        QVERIFY(!editor->representedNoteIdentifier());
        advanceSeconds(1);
        QVERIFY(editor->representedNoteIdentifier());
        QVERIFY(!window.isWindowModified());
        QCOMPARE(
            m_world->storedText(*editor->representedNoteIdentifier()), QString("Dear diary,\nthe lake was frozen."));
        // The summary is the whole text, newline included.
        QCOMPARE(m_world->store.entries().note(*editor->representedNoteIdentifier())->summary,
            QString("Dear diary,\nthe lake was frozen."));

        // Reopened in another editor, the text is there.
        NoteViewController reopened(m_world->services());
        reopened.specifyRepresentedNoteIdentifier(*editor->representedNoteIdentifier());
        QCOMPARE(shownText(reopened), QString("Dear diary,\nthe lake was frozen."));
    }
};

// QTEST_MAIN builds the application object for the widgets and runs each private slot in turn. The
// moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(tst_NoteViewController)
#include "tst_NoteViewController.moc"
