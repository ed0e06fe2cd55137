// SPDX-License-Identifier: MIT
#include "editor/NoteViewController.h"
#include "list/ListViewController.h"
#include "platform/Application.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/text/TextDocument.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/WindowRestoration.h"
#include "shared/EntryText.h"
#include "shared/widgets/ContentTextView.h"
#include "shell/AppDelegate.h"
#include "store/EntryReads.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"
#include "store/Setting.h"
#include "store/Settings.h"
#include "store/SettingsValues.h"
#include "support/EditorFixture.h"
#include "support/MemoryKeychain.h"
#include "support/ProgramRun.h"
#include "support/StoreFolders.h"
#include "viewer/ProgressViewController.h"
#include "viewer/WindowController.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

const QString Password = QStringLiteral("secret1");
const QString Placeholder = QStringLiteral("(no selected entry)");

using Run = TestSupport::ProgramRun<>;
using TestSupport::activate;
using TestSupport::addEntry;

// Finds the action by object name anywhere under the window's menu bar; returns null when no
// action has that name.
QAction *item(const WindowController &window, const QString &action)
{
    return window.menuBar()->findChild<QAction *>(action);
}

// The item's menu opens: its items are validated as the menu shows them.
bool enabledWhenShown(const WindowController &window, const QString &action)
{
    // The action's parent is taken as its menu. An action that is missing, or whose parent is not
    // a QMenu, reads as disabled.
    QAction *found = item(window, action);
    auto *menu = found ? qobject_cast<QMenu *>(found->parent()) : nullptr;
    if (!menu)
        return false;
    // The menu is not popped up; aboutToShow is emitted by hand, so the validation connected to it
    // runs without an event loop. aboutToHide follows the read, so each call gives the menu a full
    // show and hide pair.
    Q_EMIT menu->aboutToShow();
    const bool enabled = found->isEnabled();
    Q_EMIT menu->aboutToHide();
    return enabled;
}

// The titles of a submenu's items after it opened.
QStringList opened(QMenu *menu)
{
    // Emitting aboutToShow lets the submenu rebuild its items before they are read, because these
    // menus fill only as they open.
    Q_EMIT menu->aboutToShow();
    QStringList titles;
    // Titles are read through iconText and compared with the plain journal names, R&D Norway
    // included.
    for (QAction *entry : menu->actions())
        titles << entry->iconText();
    return titles;
}

// The item of that title in the menu, opened first (submenus fill as they open).
QAction *journalItem(QMenu *menu, const QString &title)
{
    // The menu is opened again on every call, so the lookup sees items rebuilt for the current
    // front window and selection. The first item whose title matches wins; null when none does.
    Q_EMIT menu->aboutToShow();
    for (QAction *entry : menu->actions()) {
        if (entry->iconText() == title)
            return entry;
    }
    return nullptr;
}

QMarginsF margins()
{
    // These are the shared print info's margins in points: Page Setup writes them and each print
    // starts from them.
    return AppDelegate::sharedPrintInfo().pageLayout().margins(QPageLayout::Point);
}

// An entry with the text and the pictures; its identifier, or empty when the save failed.
QString addEntryWithPaperclips(
    NoteManager &store, const QString &journal, const QString &text, const Paperclips &paperclips)
{
    // The entry's content goes through a TextDocument, so attributedContentParts gives the same
    // summary, searchable text and content data that an edited entry would have.
    TextDocument document;
    document.setPlainText(text);
    const std::optional<ContentParts> parts = attributedContentParts(document);
    // One timestamp fills all three dates on the new note.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const Note note = Note::initWithNewIdentifier(journal, parts->summary, parts->searchable, now, now, now,
        QStringLiteral("Europe/Berlin"), false, QString(), 0, 0, parts->contentData, paperclips, TagAssignmentLog());
    SaveRequest request;
    request.addNote(note);
    // The note reaches the store only through a save request. A failed save gives an empty string,
    // which callers check with isEmpty.
    return store.executeSaveRequest(request) ? note.identifier : QString();
}

// helpOpensTheGuide registers this object as the handler for file URLs. It then records every URL
// that QDesktopServices would open, and nothing is launched.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to open, in the order it came.
    QList<QUrl> urls;
public Q_SLOTS:
    // The slot's name must match the "open" string given to QDesktopServices::setUrlHandler, or
    // the handler is never called.
    void open(const QUrl &url) { urls << url; }
};

}

// Each test starts the program on a fresh library, works its menus through the actions' object
// names, and scripts any dialog or alert that would otherwise wait for the user.
class tst_ApplicationMenus : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_data;
    // An in-memory keychain that m_scopedKeychain makes current for the whole run. init clears its
    // items, so no stored item from one test reaches the next.
    MemoryKeychain m_keychain;
    // The scoped keychain is held from initTestCase until the test object is destroyed, so the
    // memory keychain stays installed across all tests.
    std::unique_ptr<ScopedKeychain> m_scopedKeychain;

private Q_SLOTS:
    void initTestCase()
    {
        // initTestCase runs once, before the first test.
        TestSupport::prepareProgramDefaults();
        m_scopedKeychain = std::make_unique<ScopedKeychain>(m_keychain);
    }

    void init()
    {
        // Each test gets a new temporary folder. Resetting the pointer deletes the previous
        // QTemporaryDir, which removes its folder by default.
        m_data.reset(new QTemporaryDir);
        QVERIFY(m_data->isValid());
        m_keychain.items.clear();
        // The library is prepared with Password after the keychain was emptied, so each test
        // starts from the same state.
        QVERIFY(TestSupport::prepareProgramLibrary(*m_data, Password, false));
    }

    void validation_data()
    {
        // "front" picks what is in front: selection, viewer, other or shields. The two bools are
        // the expected enabled states for the two groups named in the comment on validation. For
        // example, the "shields showing" row expects both groups to be disabled.
        QTest::addColumn<QString>("front");
        QTest::addColumn<bool>("entryCommands");
        QTest::addColumn<bool>("newWindowsAndPassword");
        QTest::newRow("viewer with a selection") << "selection" << true << true;
        QTest::newRow("viewer without a selection") << "viewer" << false << true;
        QTest::newRow("another window in front") << "other" << false << true;
        QTest::newRow("shields showing") << "shields" << false << false;
    }

    // Print, Page Setup, Move To and Copy To follow the front window and the shields; New Viewer
    // Window and Change Password follow the shields; Help, the privacy item, Quit and Close Window are
    // always there. A window's own menu that opens puts that window in front, so that its items act on
    // it: with another window in front the application answers for the viewer's items until then.
    void validation()
    {
        QFETCH(QString, front);
        QFETCH(bool, entryCommands);
        QFETCH(bool, newWindowsAndPassword);
        Run run;
        // The Run starts the program with its viewer as the first window controller.
        WindowController *viewer = run.delegate.windowControllers().first();
        const QString entry
            = addEntry(run.store, *run.store.journals().unfiledFolderIdentifier(), QStringLiteral("a day"));
        activate(viewer);
        // Every case except "viewer" selects the entry. So "other" and "shields" differ from
        // "selection" only in what covers or replaces the viewer.
        if (front != QLatin1String("viewer"))
            viewer->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
        // A separate top-level widget takes the front in the "other" case. It lives until the test
        // returns.
        QWidget other;
        if (front == QLatin1String("other")) {
            other.show();
            activate(&other);
        }
        if (front == QLatin1String("shields"))
            run.delegate.showPrivacyShields();

        for (const char *action : { "printAction", "printInfoAction" }) {
            // With another window in front, opening the viewer's menu would bring the viewer
            // forward, so the delegate's validateMenuItem is asked directly. It must answer false
            // even though the viewer holds a selection.
            if (front == QLatin1String("other"))
                QCOMPARE(run.delegate.validateMenuItem(item(*viewer, QLatin1String(action))), entryCommands);
            else
                QCOMPARE(enabledWhenShown(*viewer, QLatin1String(action)), entryCommands);
        }
        auto *moveTo = viewer->menuBar()->findChild<QMenu *>(QStringLiteral("moveToMenu"));
        auto *copyTo = viewer->menuBar()->findChild<QMenu *>(QStringLiteral("copyToMenu"));
        QVERIFY(moveTo && copyTo);
        // Opening one rebuilds both.
        const QStringList expected
            = entryCommands ? QStringList({ "Unfiled", "Trash" }) : QStringList { Placeholder };
        QCOMPARE(opened(copyTo), expected);
        // Move To is read without opening it, which shows that opening Copy To also filled Move
        // To.
        QStringList moveTitles;
        for (QAction *entryItem : moveTo->actions())
            moveTitles << entryItem->iconText();
        QCOMPARE(moveTitles, expected);
        // The placeholder is only a label and must not be choosable.
        if (!entryCommands)
            QVERIFY(!moveTo->actions().first()->isEnabled());
        // These two items depend only on the shields: they stay enabled in the "other" row and are
        // disabled only in "shields showing".
        for (const char *action : { "newViewerWindowAction", "changeEncryptionPassword" })
            QCOMPARE(enabledWhenShown(*viewer, QLatin1String(action)), newWindowsAndPassword);
        for (const char *action :
            { "showHelp", "changePrivacyShieldMode", "openPreferencesWindowAction", "terminate", "performClose" })
            QVERIFY(enabledWhenShown(*viewer, QLatin1String(action)));
        // The viewer's menus were opened above, which put the viewer in front. Print now
        // validates, and Copy To lists the journals for the entry that is still selected.
        if (front == QLatin1String("other")) {
            QVERIFY(enabledWhenShown(*viewer, QStringLiteral("printAction")));
            QCOMPARE(opened(copyTo), QStringList({ "Unfiled", "Trash" }));
        }
    }

    // The privacy item's title follows the mode each time its menu opens.
    void privacyItemTitle()
    {
        Run run;
        WindowController *viewer = run.delegate.windowControllers().first();
        QAction *privacy = item(*viewer, QStringLiteral("changePrivacyShieldMode"));
        // Opening the menu sets the title, so the text is read only after each open.
        QVERIFY(enabledWhenShown(*viewer, privacy->objectName()));
        QCOMPARE(privacy->text(), QStringLiteral("Activate Privacy…"));
        // Enabling the mode does not rename the item by itself; the new title appears when the
        // menu opens again.
        run.delegate.setPrivacyShieldModeEnabled(true);
        QVERIFY(enabledWhenShown(*viewer, privacy->objectName()));
        QCOMPARE(privacy->text(), QStringLiteral("Deactivate Privacy…"));
    }

    // A journal chosen in Move To or Copy To gets the front window's selected entries; a parent
    // journal is the first item of its own submenu.
    void moveAndCopyFromTheMenus()
    {
        Run run;
        const QString travels = TestSupport::addFolder(run.store, QStringLiteral("Travels"));
        // Travels gets the child R&D Norway, so Travels appears with a submenu rather than as a
        // plain item.
        const QString norway = TestSupport::addFolder(run.store, QStringLiteral("R&D Norway"), travels);
        const QString entry
            = addEntry(run.store, *run.store.journals().unfiledFolderIdentifier(), QStringLiteral("fjord"));
        WindowController *viewer = run.delegate.windowControllers().first();
        activate(viewer);
        viewer->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
        auto *moveTo = viewer->menuBar()->findChild<QMenu *>(QStringLiteral("moveToMenu"));
        auto *copyTo = viewer->menuBar()->findChild<QMenu *>(QStringLiteral("copyToMenu"));

        // Only top-level journals appear at this level; R&D Norway shows up only inside Travels'
        // submenu.
        QCOMPARE(opened(moveTo), QStringList({ "Unfiled", "Travels", "Trash" }));
        QMenu *travelsMenu = journalItem(moveTo, QStringLiteral("Travels"))->menu();
        QVERIFY(travelsMenu);
        Q_EMIT travelsMenu->aboutToShow();
        // The count fixes the submenu at three items, with the parent journal first and its child
        // among them.
        QCOMPARE(travelsMenu->actions().size(), 3);
        QAction *intoNorway = journalItem(travelsMenu, QStringLiteral("R&D Norway"));
        QVERIFY(intoNorway);
        // Triggering a journal item moves the front window's selected entry into that journal.
        intoNorway->trigger();
        QCOMPARE(run.store.entries().note(entry)->folderIdentifier, norway);

        // The entry is selected again by identifier so that Copy To acts on it after the move.
        viewer->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
        opened(copyTo);
        // The first item of Travels' own submenu is Travels itself, so this copies into the parent
        // journal.
        journalItem(journalItem(copyTo, QStringLiteral("Travels"))->menu(), QStringLiteral("Travels"))->trigger();
        // The copy makes a new entry in Travels and leaves the original in R&D Norway.
        QCOMPARE(run.store.journals().noteIdentifiers(travels).value().size(), 1);
        QCOMPARE(run.store.entries().note(entry)->folderIdentifier, norway);

        // Fired once another window came to the front, an item does nothing.
        opened(moveTo);
        QAction *intoTrash = journalItem(moveTo, QStringLiteral("Trash"));
        QWidget other;
        other.show();
        activate(&other);
        intoTrash->trigger();
        QCOMPARE(run.store.entries().note(entry)->folderIdentifier, norway);
    }

    // Move To takes an entry selected in the Trash back out of it.
    void moveToTakesAnEntryOutOfTheTrash()
    {
        Run run;
        const QString trash = *run.store.journals().trashFolderIdentifier();
        const QString entry = addEntry(run.store, trash, QStringLiteral("thrown away"));
        WindowController *viewer = run.delegate.windowControllers().first();
        activate(viewer);
        // The viewer shows the Trash, so the entry there can be selected.
        viewer->selectFolderWithIdentifier(trash);
        viewer->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, false);
        auto *moveTo = viewer->menuBar()->findChild<QMenu *>(QStringLiteral("moveToMenu"));
        // journalItem opens Move To. Unfiled must be enabled even though the selection lies in the
        // Trash.
        QAction *intoUnfiled = journalItem(moveTo, QStringLiteral("Unfiled"));
        QVERIFY(intoUnfiled && intoUnfiled->isEnabled());
        intoUnfiled->trigger();
        QCOMPARE(run.store.entries().note(entry)->folderIdentifier, *run.store.journals().unfiledFolderIdentifier());
    }

    // Print saves the front editor first and prints after the print dialog within the margins Page Setup
    // chose; while it is disabled its shortcut does nothing.
    void printSavesAndKeepsTheMargins()
    {
        Run run;
        WindowController *viewer = run.delegate.windowControllers().first();
        activate(viewer);
        QAction *print = item(*viewer, QStringLiteral("printAction"));
        QAction *pageSetup = item(*viewer, QStringLiteral("printInfoAction"));

        // The script answers modal dialogs in queue order, and pendingAnswers counts the answers
        // not yet used. This answer sets 20 pt margins on any Page Setup dialog and returns -1 for
        // a dialog of another type.
        ModalDialog::Script dialogs;
        dialogs.answer([](QDialog &dialog) {
            auto *setup = qobject_cast<QPageSetupDialog *>(&dialog);
            if (!setup)
                return -1;
            setup->printer()->setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
            return 1;
        });
        // Nothing selected: both are disabled, and their shortcuts too.
        pageSetup->trigger();
        print->trigger();
        QCOMPARE(dialogs.pendingAnswers(), 1);

        // A new entry, selected, with edits not saved yet.
        viewer->newNote();
        const QString entry = viewer->selectedNoteIdentifiers().value(0);
        QVERIFY(!entry.isEmpty());
        // Text inserted straight into the editor's document marks the window modified without
        // saving it.
        QTextCursor(viewer->noteViewController()->contentTextView()->document()).insertText(QStringLiteral("morning walk"));
        QVERIFY(viewer->isWindowModified());
        // Page Setup now uses the queued answer, and the shared print info takes the 20 pt
        // margins.
        pageSetup->trigger();
        QCOMPARE(dialogs.pendingAnswers(), 0);
        QCOMPARE(margins(), QMarginsF(20, 20, 20, 20));

        // The print dialog comes next; here it prints to a PDF file.
        QTemporaryDir out;
        const QString pdf = QDir(out.path()).filePath(QStringLiteral("print.pdf"));
        // The second answer is for the print dialog; it sends the output to a PDF file in a
        // temporary folder.
        dialogs.answer([&pdf](QDialog &dialog) {
            auto *printDialog = qobject_cast<QPrintDialog *>(&dialog);
            if (!printDialog)
                return -1;
            printDialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            printDialog->printer()->setOutputFileName(pdf);
            return 1;
        });
        // Afterwards the window is no longer modified, and the stored searchable text holds the
        // typed words. This proves the edit was saved as part of printing.
        print->trigger();
        QCOMPARE(dialogs.pendingAnswers(), 0);
        QVERIFY(!viewer->isWindowModified());
        QVERIFY(run.store.entries().note(entry)->searchable.contains(QStringLiteral("morning walk")));
        // Printing leaves the shared margins as Page Setup set them.
        QCOMPARE(margins(), QMarginsF(20, 20, 20, 20));
        QFile printed(pdf);
        QVERIFY(printed.open(QIODevice::ReadOnly));
        // A PDF file begins with the bytes %PDF-.
        QVERIFY(printed.read(5) == "%PDF-");
        // The text starts at Page Setup's margins.
        QProcess boxes;
        // The pdftotext tool with -bbox writes each word with its box to standard output, which
        // "-" selects. The test waits up to 30 seconds for it.
        boxes.start(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), pdf, QStringLiteral("-") });
        QVERIFY(boxes.waitForFinished(30000));
        const QString words = QString::fromUtf8(boxes.readAllStandardOutput());
        // The expression captures the xMin and yMin of the word "morning", in points from the
        // page's top left.
        const QRegularExpressionMatch word
            = QRegularExpression(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>morning</word>"))
                  .match(words);
        QVERIFY2(word.hasMatch(), qPrintable(words));
        // The tolerance is 2 pt across and 4 pt down. For example, an xMin of 20.4 passes and 22.5
        // fails.
        QVERIFY2(qAbs(word.captured(1).toDouble() - 20) < 2, qPrintable(word.captured(0)));
        QVERIFY2(qAbs(word.captured(2).toDouble() - 20) < 4, qPrintable(word.captured(0)));
    }

    // Each print has a printer of its own: Page Setup, opened while a printout is under way, changes the
    // next print and leaves the running one on the paper it began with.
    void pageSetupDuringAPrintChangesTheNextPrintOnly()
    {
        Run run;
        WindowController *viewer = run.delegate.windowControllers().first();
        activate(viewer);
        const QString journal = TestSupport::addFolder(run.store, QStringLiteral("Photographs"));
        // The photo is filled with seeded random noise, which JPEG compresses poorly. The
        // attachments are therefore large, and the printout runs through several progress steps.
        QImage photo(2000, 1500, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            // Each row is seeded with y + 1, so the image is the same on every run. For example, a
            // row of 2000 RGB32 pixels is 8000 bytes, which is 2000 quint32 values.
            QRandomGenerator(y + 1).fillRange(
                reinterpret_cast<quint32 *>(photo.scanLine(y)), photo.bytesPerLine() / int(sizeof(quint32)));
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(photo.save(&buffer, "JPEG", 90));
        QStringList entries;
        // Six entries are made, "day 0" to "day 5", each with one photo; an empty identifier means
        // the save failed.
        for (int i = 0; i < 6; ++i) {
            Paperclips paperclips;
            paperclips.add(Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()),
                QStringLiteral("photo.jpg"), QStringLiteral("public.jpeg"), jpeg, TestSupport::pngImage(8, 8, Qt::red),
                PaperclipStatus::New });
            entries << addEntryWithPaperclips(run.store, journal, QStringLiteral("day %1").arg(i), paperclips);
            QVERIFY(!entries.last().isEmpty());
        }
        viewer->selectFolderWithIdentifier(journal);
        viewer->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible(entries, false);
        // The selection must hold all six entries before printing.
        QCOMPARE(viewer->selectedNoteIdentifiers().size(), entries.size());
        QTemporaryDir out;
        const QString pdf = QDir(out.path()).filePath(QStringLiteral("photographs.pdf"));

        ModalDialog::Script dialogs;
        bool ownPrinter = false;
        // This print-dialog answer is queued before the Page Setup answer, because Print opens its
        // dialog first.
        dialogs.answer([&pdf, &ownPrinter](QDialog &dialog) {
            auto *printDialog = qobject_cast<QPrintDialog *>(&dialog);
            if (!printDialog)
                return -1;
            // The dialog sets up the job's own printer (a printer, not a file, is painted on as it prints).
            ownPrinter = printDialog->printer() != &AppDelegate::sharedPrintInfo()
                && printDialog->printer()->pageLayout().margins()
                    == AppDelegate::sharedPrintInfo().pageLayout().margins();
            printDialog->printer()->setOutputFormat(QPrinter::PdfFormat);
            printDialog->printer()->setOutputFileName(pdf);
            return 1;
        });
        const QMarginsF began = margins();
        // The changed margins add 30 pt on each side. For example, a left margin of 20 becomes 50.
        const QMarginsF changed = began + QMarginsF(30, 30, 30, 30);
        dialogs.answer([&changed](QDialog &dialog) {
            auto *setup = qobject_cast<QPageSetupDialog *>(&dialog);
            if (!setup)
                return -1;
            setup->printer()->setPageMargins(changed, QPageLayout::Point);
            return 1;
        });
        // Page Setup opens once the printout has begun, while its pages are printed.
        bool setUpDuringThePrint = false;
        // The timer runs every millisecond while the print is under way. It waits for a visible
        // progress sheet whose progress is above 0, then stops itself and opens Page Setup through
        // the delegate. It records whether that sheet was still visible and below 1 when Page
        // Setup returned.
        QTimer pageSetup;
        pageSetup.setInterval(1);
        connect(&pageSetup, &QTimer::timeout, this, [&] {
            const QList<ProgressViewController *> sheets = viewer->findChildren<ProgressViewController *>();
            if (sheets.isEmpty() || !sheets.last()->isVisible() || sheets.last()->progressValue() <= 0)
                return;
            pageSetup.stop();
            run.delegate.printInfoAction(nullptr);
            setUpDuringThePrint = sheets.last()->isVisible() && sheets.last()->progressValue() < 1;
        });
        pageSetup.start();
        // The print runs from this trigger, and by the time the checks below run, both queued
        // answers must have been used.
        item(*viewer, QStringLiteral("printAction"))->trigger();
        QCOMPARE(dialogs.pendingAnswers(), 0);
        QVERIFY(ownPrinter);
        QVERIFY(setUpDuringThePrint);
        // The shared print info now holds the changed margins, ready for the next print.
        QCOMPARE(margins(), changed);

        // Every entry's line, on whichever page, starts at the margin the printout began with.
        QProcess boxes;
        boxes.start(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), pdf, QStringLiteral("-") });
        QVERIFY(boxes.waitForFinished(30000));
        const QString words = QString::fromUtf8(boxes.readAllStandardOutput());
        const QRegularExpression day(QStringLiteral("<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\"[^>]*>day</word>"));
        QStringList lefts;
        // Every "day" word, on whichever page, must start within 2 pt of the margin the printout
        // began with. The lefts are collected so that a failure message lists all of them.
        for (const QRegularExpressionMatch &found : day.globalMatch(words)) {
            lefts << found.captured(1);
            QVERIFY2(qAbs(found.captured(1).toDouble() - began.left()) < 2, qPrintable(lefts.join(", ")));
        }
        // There must be exactly one match per entry, which makes six.
        QCOMPARE(lefts.size(), entries.size());
        // Only the first "day" word is checked against the top margin, because later lines sit
        // lower on their pages.
        const QRegularExpressionMatch first = day.match(words);
        QVERIFY2(qAbs(first.captured(2).toDouble() - began.top()) < 4, qPrintable(first.captured(0)));
    }

    // The guide is made at build time and found beside the program; Help opens it.
    void helpOpensTheGuide()
    {
        // The guide's path must exist, and the file there must be a PDF.
        const std::optional<QString> path = AppDelegate::helpDocumentPath();
        QVERIFY(path);
        QFile guide(*path);
        QVERIFY(guide.open(QIODevice::ReadOnly));
        QVERIFY(guide.read(5) == "%PDF-");

        Run run;
        // The desktop services' choice, which the catcher stands in for.
        run.delegate.setHelpLauncher(QString());
        UrlCatcher catcher;
        // File URLs go to the catcher's open slot. The handler is removed right after the trigger
        // so it does not reach other tests.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        QAction *help = item(*run.delegate.windowControllers().first(), QStringLiteral("showHelp"));
        help->trigger();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        // Exactly one URL must be opened: the guide as a local file.
        QCOMPARE(catcher.urls, QList<QUrl> { QUrl::fromLocalFile(*path) });
    }

    void helpSaysWhenTheGuideCannotBeOpened_data()
    {
        // exitCode is what the launcher script exits with. Only 0 counts as opened; the row names
        // say how 3 and 4 are read.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("alerted");
        QTest::newRow("opened") << 0 << false;
        QTest::newRow("no program for PDF documents") << 3 << true;
        QTest::newRow("launcher failed") << 4 << true;
    }

    // The launcher is handed the guide; when it finds nothing to show it with, an alert says so and
    // names the guide's file.
    void helpSaysWhenTheGuideCannotBeOpened()
    {
        QFETCH(int, exitCode);
        QFETCH(bool, alerted);
        const std::optional<QString> path = AppDelegate::helpDocumentPath();
        QVERIFY(path);
        QTemporaryDir scripts;
        const QString handed = scripts.filePath(QStringLiteral("handed"));
        const QString launcher = scripts.filePath(QStringLiteral("launcher"));
        QFile script(launcher);
        QVERIFY(script.open(QIODevice::WriteOnly));
        // The script writes its first argument to the "handed" file and exits with the row's code.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n").arg(handed).arg(exitCode).toUtf8());
        script.close();
        // The script is made executable by its owner, so it can be started.
        QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        Run run;
        run.delegate.setHelpLauncher(launcher);
        Alert::Script alerts;
        // The alert is answered with its first button, so it does not wait for the user.
        alerts.answer(Alert::FirstButton);
        item(*run.delegate.windowControllers().first(), QStringLiteral("showHelp"))->trigger();
        // The test waits until the script has run, and then until the delegate has no QProcess
        // child left, before it counts the alerts.
        QTRY_VERIFY(QFile::exists(handed));
        QTRY_VERIFY(!run.delegate.findChild<QProcess *>());
        QFile argument(handed);
        QVERIFY(argument.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(argument.readAll()), *path);
        QTRY_COMPARE(alerts.records().size(), alerted ? 1 : 0);
        if (alerted) {
            QCOMPARE(alerts.records().first().messageText, QStringLiteral("The Larkway guide could not be opened."));
            // The alert's informative text must name the guide's file.
            QVERIFY(alerts.records().first().informativeText.contains(*path));
        }
    }

    // A launcher that cannot be started is a guide not opened as well.
    void helpWithoutALauncherSaysSo()
    {
        Run run;
        // A launcher path that does not exist cannot be started, and this must lead to the same
        // alert as a launcher that fails.
        run.delegate.setHelpLauncher(QStringLiteral("/nonexistent/xdg-open"));
        Alert::Script alerts;
        alerts.answer(Alert::FirstButton);
        item(*run.delegate.windowControllers().first(), QStringLiteral("showHelp"))->trigger();
        QTRY_COMPARE(alerts.records().size(), 1);
        QCOMPARE(alerts.records().first().messageText, QStringLiteral("The Larkway guide could not be opened."));
    }

    // Help > About Larkway names the program and its version, also while the shields show.
    void aboutShowsTheVersion()
    {
        Run run;
        WindowController *viewer = run.delegate.windowControllers().first();
        QAction *about = item(*viewer, QStringLiteral("orderFrontStandardAboutPanel"));
        QVERIFY(about);
        QCOMPARE(about->text(), QStringLiteral("About Larkway"));
        // The About item lives in the Help menu.
        QCOMPARE(about->parent()->objectName(), QStringLiteral("helpMenu"));
        // With the shields showing, About must stay enabled.
        run.delegate.showPrivacyShields();
        QVERIFY(enabledWhenShown(*viewer, about->objectName()));
        Alert::Script alerts;
        alerts.answer(Alert::FirstButton);
        about->trigger();
        QCOMPARE(alerts.records().size(), 1);
        QCOMPARE(alerts.records().first().messageText, QStringLiteral("Larkway"));
        // The version macro is joined to the literal at compile time. The informative text must
        // begin with "Version", the version and a line break.
        QVERIFY(alerts.records().first().informativeText.startsWith(QStringLiteral("Version " LARKWAY_VERSION "\n")));
    }
};

// QTEST_MAIN creates the application and runs each private slot as a test. The moc include is
// needed because this file declares Q_OBJECT classes.
QTEST_MAIN(tst_ApplicationMenus)
#include "tst_ApplicationMenus.moc"
