// SPDX-License-Identifier: MIT
#include "editor/NoteViewController.h"
#include "editor/NoteWindowController.h"
#include "location/widgets/LocationViewController.h"
#include "platform/Clock.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/Popover.h"
#include "shared/widgets/ClickableTextField.h"
#include "shared/widgets/ContentTextView.h"
#include "shared/widgets/TextFormatActions.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "support/EditorFixture.h"
#include "weather/WeatherWrapper.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QGeoCoordinate>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QWindow>

#include <algorithm>

using namespace TestSupport;

namespace {

const QString Unfiled = HardcodedFolderIdentifiers::unfiled();
const QDateTime Start(QDate(2026, 3, 14), QTime(9, 0), Qt::UTC);

// Every item of the menu and its submenus.
QList<QAction *> allItems(const QList<QAction *> &items)
{
    QList<QAction *> all;
    for (QAction *item : items) {
        if (item->isSeparator())
            continue;
        all.append(item);
        if (item->menu())
            all.append(allItems(item->menu()->actions()));
    }
    return all;
}

QAction *item(NoteWindowController &window, const QString &name)
{
    for (QAction *action : allItems(window.menuBar()->actions())) {
        if (action->objectName() == name)
            return action;
    }
    return nullptr;
}

void type(NoteViewController &editor, const QString &text)
{
    QTextCursor(editor.contentTextView()->document()).insertText(text);
}

// The window becomes the active one, as a click on it makes it.
bool activate(QWidget *window)
{
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

QList<QMessageBox *> shownMessageBoxes()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes << box;
    }
    return boxes;
}
}

class tst_NoteWindowController : public QObject
{
    Q_OBJECT
    std::unique_ptr<EditorWorld> m_world;

    std::unique_ptr<NoteWindowController> makeWindow()
    {
        auto window = std::make_unique<NoteWindowController>(new NoteViewController(m_world->services()));
        window->windowDidLoad();
        window->noteViewController()->specifyRepresentedNoteIdentifier(m_world->addEntry(Unfiled, "Windowed words."));
        window->show();
        window->activateWindow();
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        Clock::shared().freeze(Start);
        m_world = std::make_unique<EditorWorld>();
        QVERIFY(m_world->isReady());
    }
    void cleanupTestCase()
    {
        m_world.reset();
        Clock::shared().unfreeze();
    }

    // The entry window shows the edited mark while the editor holds unsaved edits, and the title
    // stays the entry's date.
    void theTitleShowsTheEditedMark()
    {
        const auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        NoteViewController &editor = *window->noteViewController();
        QVERIFY(window->windowTitle().contains("[*]"));
        QCOMPARE(window->windowHandle()->title(), QString("March 14, 2026"));

        editor.contentTextView()->textCursor().insertText("More ");
        QVERIFY(editor.dirty());
        QVERIFY(window->isWindowModified());
        QCOMPARE(window->windowHandle()->title(), QString("*March 14, 2026"));
        editor.saveRepresentedNote();
        QVERIFY(!window->isWindowModified());
        QCOMPARE(window->windowHandle()->title(), QString("March 14, 2026"));
    }

    // A close whose save the library refuses (a full disk) asks: Cancel keeps the window with the
    // edits, which a later save stores; Close Anyway lets them go.
    void closingWithEditsThatCannotBeSaved()
    {
        const auto window = makeWindow();
        NoteViewController &editor = *window->noteViewController();
        const QString identifier = *editor.representedNoteIdentifier();
        QTextCursor(editor.contentTextView()->document()).insertText("Kept ");
        m_world->store.refuseSaves = true;
        Alert::Script alerts;
        alerts.answer(Alert::SecondButton);
        QVERIFY(!window->close());
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindowModified());
        QCOMPARE(alerts.records().first().buttons, QStringList({ "Close Anyway", "Cancel" }));
        m_world->store.refuseSaves = false;
        QVERIFY(editor.saveRepresentedNote());
        QCOMPARE(m_world->storedText(identifier), QString("Kept Windowed words."));

        QTextCursor(editor.contentTextView()->document()).insertText("Lost ");
        m_world->store.refuseSaves = true;
        alerts.answer(Alert::FirstButton);
        QVERIFY(window->close());
        m_world->store.refuseSaves = false;
        QCOMPARE(m_world->storedText(identifier), QString("Kept Windowed words."));
    }

    void aRefusedSaveIsToldAtOnce_data()
    {
        QTest::addColumn<QString>("occasion");
        QTest::addColumn<bool>("toldEachTime");
        QTest::newRow("the window loses the focus") << "focus" << false;
        QTest::newRow("the window is minimised") << "minimise" << false;
        QTest::newRow("the Save command") << "save" << true;
    }
    // A save the library refuses (a full disk) as the window loses the focus or is minimised, or by
    // the Save command, is told at once on a sheet of the window (the clock stands still: no
    // autosave tells it); the edits stay, and the autosave tries them again. Leaving the window again
    // tells nothing more until a save succeeds; the Save command tells it each time.
    void aRefusedSaveIsToldAtOnce()
    {
        QFETCH(QString, occasion);
        QFETCH(bool, toldEachTime);
        QWidget elsewhere;
        elsewhere.show();
        const auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        NoteViewController &editor = *window->noteViewController();
        const QString identifier = *editor.representedNoteIdentifier();
        const auto occur = [&] {
            if (occasion == "focus")
                QVERIFY(activate(&elsewhere));
            else if (occasion == "minimise")
                window->showMinimized();
            else
                item(*window, "saveNoteAction")->trigger();
        };
        const auto comeBack = [&] {
            window->showNormal();
            QVERIFY(activate(window.get()));
        };
        Alert::Script alerts;
        for (int i = 0; i < 3; ++i)
            alerts.answer(Alert::FirstButton);

        type(editor, "Kept ");
        m_world->store.refuseSaves = true;
        const int attempts = m_world->store.attemptedSaves;
        occur();
        QVERIFY(m_world->store.attemptedSaves > attempts);
        QCOMPARE(alerts.records().size(), 1);
        QCOMPARE(alerts.records().first().messageText, QString("Your changes to this entry could not be saved."));
        QVERIFY(alerts.records().first().sheet);
        QVERIFY(window->isWindowModified());
        QCOMPARE(editor.contentTextView()->toPlainText(), QString("Kept Windowed words."));
        QVERIFY(editor.isAutosavePending());

        comeBack();
        occur();
        QCOMPARE(alerts.records().size(), toldEachTime ? 2 : 1);

        // Once the library takes the edits, the next refusal is told again.
        m_world->store.refuseSaves = false;
        comeBack();
        Clock::shared().advance(AutosaveLimits::interval * 1000);
        QVERIFY(!window->isWindowModified());
        QCOMPARE(m_world->storedText(identifier), QString("Kept Windowed words."));
        const qsizetype told = alerts.records().size();
        m_world->store.refuseSaves = true;
        type(editor, "Again ");
        occur();
        QCOMPARE(alerts.records().size(), told + 1);
        m_world->store.refuseSaves = false;
        QVERIFY(editor.saveRepresentedNote());
    }

    // An alert that says a save was refused is the only one: the window losing the focus to it
    // tells nothing more (real message boxes here, which take the activation as on a desktop).
    void theAlertOfARefusalIsTheOnlyOne()
    {
        const auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        NoteViewController &editor = *window->noteViewController();
        type(editor, "Copied ");
        m_world->store.refuseSaves = true;
        const auto closeBoxes = qScopeGuard([] {
            for (QMessageBox *box : shownMessageBoxes())
                box->close();
        });
        window->copyNoteToFolderWithIdentifier(HardcodedFolderIdentifiers::trash());
        QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeWindow()));
        QCoreApplication::processEvents();
        const QList<QMessageBox *> boxes = shownMessageBoxes();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first()->text(), QString("The entries could not be copied to 'Trash'."));
        m_world->store.refuseSaves = false;
        QVERIFY(editor.saveRepresentedNote());
    }

    // One key, one command: a shortcut given twice runs neither.
    void everyShortcutIsUnique()
    {
        const auto window = makeWindow();
        QHash<QKeySequence, QString> seen;
        for (QAction *action : allItems(window->menuBar()->actions())) {
            if (action->shortcut().isEmpty())
                continue;
            QVERIFY2(!seen.contains(action->shortcut()),
                qPrintable(action->objectName() + " and " + seen.value(action->shortcut())));
            seen.insert(action->shortcut(), action->objectName());
        }
        QCOMPARE(seen.value(QKeySequence("Ctrl+I")), QString("italicAction"));
        QCOMPARE(seen.value(QKeySequence("Ctrl+Shift+I")), QString("noteInfoAction"));
    }

    // The Format menu's keys reach the entry's text, and a change counts as an edit.
    void formattingIsAnEdit()
    {
        const auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        NoteViewController &editor = *window->noteViewController();
        QVERIFY(window->menuBar()->findChild<QMenu *>("formatMenu"));
        editor.makeContentTextViewFirstResponder();
        QTRY_COMPARE(window->focusWidget(), editor.contentTextView());
        editor.contentTextView()->selectAll();
        QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier);
        QVERIFY(TextFormatActions::isChecked(editor.contentTextView(), TextFormatActions::Command::Bold));
        QVERIFY(editor.dirty());
        QVERIFY(editor.saveRepresentedNote());
        editor.specifyRepresentedNoteIdentifier(*editor.representedNoteIdentifier());
        editor.contentTextView()->selectAll();
        QVERIFY(TextFormatActions::isChecked(editor.contentTextView(), TextFormatActions::Command::Bold));
    }

    void changesThatLeaveTheTextAsItWas_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("edits");
        QTest::newRow("an input method's commit of nothing") << "commit nothing" << false;
        QTest::newRow("an input method composing, then giving up") << "compose" << false;
        QTest::newRow("a format applied again") << "same format" << false;
        QTest::newRow("a word replaced by itself") << "same word" << false;
        QTest::newRow("an input method's commit") << "commit" << true;
        QTest::newRow("a word replaced by another as long") << "other word" << true;
    }
    // A change that leaves the text and its formatting as they were (what an input method sends as
    // the focus leaves the text, a format given again) is no edit: the entry stays unmarked and
    // nothing is saved. Typing after it is an edit all the same.
    void changesThatLeaveTheTextAsItWas()
    {
        QFETCH(QString, change);
        QFETCH(bool, edits);
        const auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        NoteViewController &editor = *window->noteViewController();
        ContentTextView *view = editor.contentTextView();
        editor.makeContentTextViewFirstResponder();
        const auto inputMethod = [view](const QString &preedit, const QString &commit) {
            QInputMethodEvent event(preedit, {});
            event.setCommitString(commit);
            QCoreApplication::sendEvent(view, &event);
        };
        // "Windowed" of "Windowed words."
        QTextCursor word(view->document());
        word.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
        QSignalSpy changes(view->document(), &QTextDocument::contentsChange);
        if (change == "commit nothing") {
            inputMethod({}, {});
        } else if (change == "compose") {
            inputMethod("wo", {});
            inputMethod("wor", {});
            inputMethod({}, {});
        } else if (change == "same format") {
            word.mergeCharFormat(word.charFormat());
        } else if (change == "same word") {
            word.insertText("Windowed");
        } else if (change == "commit") {
            inputMethod({}, "Yes ");
        } else {
            word.insertText("Windwoed");
        }
        QVERIFY(!changes.isEmpty());
        QCOMPARE(editor.dirty(), edits);
        QCOMPARE(window->isWindowModified(), edits);
        QCOMPARE(editor.isAutosavePending(), edits);

        type(editor, "Then typed. ");
        QVERIFY(editor.dirty());
        QVERIFY(editor.saveRepresentedNote());
    }

    // An entry window begins its new entry as a viewer begins one: dated now, in the journal for new
    // entries, with today's weather and the current place on its information line before any save.
    void aNewEntryInItsOwnWindowTakesThePlaceAndWeather()
    {
        m_world->setTodaysWeather("rain", "Rain all day.");
        m_world->locationSource->fix(52.52, 13.40);
        const auto cleanUp = qScopeGuard([this] {
            m_world->clearWeather();
            m_world->locationSource->fix(0, 0);
        });
        NoteViewController viewer(m_world->services());
        viewer.clearRepresentedNoteWithForceForNewNote(true);

        NoteWindowController window(new NoteViewController(m_world->services()));
        window.windowDidLoad();
        NoteViewController &editor = *window.noteViewController();
        QVERIFY(!editor.representedNoteIdentifier());
        QVERIFY(!editor.dirty());
        QCOMPARE(editor.currentLatitude(), 52.52);
        QCOMPARE(editor.currentLongitude(), 13.40);
        QCOMPARE(WeatherWrapper::synopsisFromField(editor.currentWeather()), QString("22° Rainy"));
        QCOMPARE(editor.infoTextField()->text(), viewer.infoTextField()->text());
        QCOMPARE(editor.currentFolderIdentifier(), viewer.currentFolderIdentifier());
        QCOMPARE(editor.currentDateCreated(), Clock::shared().now());

        type(editor, "Begun in its own window.");
        const std::optional<Note> note = editor.saveRepresentedNote();
        QVERIFY(note);
        QCOMPARE(note->latitude, 52.52);
        QCOMPARE(WeatherWrapper::synopsisFromField(note->weather), QString("22° Rainy"));
    }

    // A window made for a stored entry loads it at once, never holding a new entry first: the place
    // service hears of no place it does not show, where the computer is least of all.
    void aStoredEntrysWindowAsksForNoOtherPlace()
    {
        m_world->locationSource->fix(48.8566, 2.3522);
        const auto cleanUp = qScopeGuard([this] { m_world->locationSource->fix(0, 0); });
        const QGeoCoordinate current(48.8566, 2.3522);
        const QString entry = m_world->addEntry(Unfiled, "Written at home.");
        // The place service idle, as it is most of the time: a place is asked at once.
        m_world->geocodingProvider.answerAll({});
        Clock::shared().advance(2000);
        QCoreApplication::processEvents();
        QVERIFY(!m_world->services().geocoder->isGeocoding());
        const qsizetype askedBefore = m_world->geocodingProvider.asked().size();

        NoteWindowController window(new NoteViewController(m_world->services()));
        window.windowDidLoad(entry);
        NoteViewController &editor = *window.noteViewController();
        QCOMPARE(editor.representedNoteIdentifier(), entry);
        QCOMPARE(editor.currentLatitude(), 0.0);
        QVERIFY(!editor.dirty());
        QCoreApplication::processEvents();
        const auto near = [&current](const QGeoCoordinate &place) { return place.distanceTo(current) < 100; };
        const QList<QGeoCoordinate> asked = m_world->geocodingProvider.asked().mid(askedBefore);
        QVERIFY(std::none_of(asked.cbegin(), asked.cend(), near));
        const QList<QGeoCoordinate> queued = m_world->services().geocoder->queue();
        QVERIFY(std::none_of(queued.cbegin(), queued.cend(), near));
    }

    // A new entry's location picker, opened before its first save, names the entry's place as its
    // "Original location"; moving on meanwhile, the save keeps that place rather than the fix of its
    // moment, so that the entry and the picker name one place.
    void aNewEntryKeepsThePlaceItsOpenPickerShows()
    {
        m_world->locationSource->fix(52.52, 13.40);
        const auto cleanUp = qScopeGuard([this] { m_world->locationSource->fix(0, 0); });
        NoteWindowController window(new NoteViewController(m_world->services()));
        window.windowDidLoad();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        NoteViewController &editor = *window.noteViewController();
        QCOMPARE(editor.currentLatitude(), 52.52);
        editor.locationAction();
        QVERIFY(editor.popover());
        const auto *picker = qobject_cast<LocationViewController *>(editor.popover()->contentWidget());
        QVERIFY(picker);
        QCOMPARE(picker->assignedLatitude(), 52.52);

        m_world->locationSource->fix(52.60, 13.50);
        type(editor, "On the move.");
        const std::optional<Note> note = editor.saveRepresentedNote();
        QVERIFY(note);
        QCOMPARE(note->latitude, picker->assignedLatitude());
        QCOMPARE(note->longitude, picker->assignedLongitude());
        QCOMPARE(editor.currentLatitude(), 52.52);
        editor.popover()->close();
    }

    // The Entry menu opens the tag popover and the location picker of the shown entry.
    void theEntryMenuOpensTheTagsAndThePlace()
    {
        const auto window = makeWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        NoteViewController &editor = *window->noteViewController();
        QAction *tags = item(*window, "showTagsAction");
        QAction *place = item(*window, "locationAction");
        QVERIFY(tags && place);
        QCOMPARE(tags->text(), QString("Tags\u2026"));
        QCOMPARE(place->text(), QString("Location\u2026"));
        QVERIFY(window->validateMenuItem(tags));
        QVERIFY(window->validateMenuItem(place));

        tags->trigger();
        QVERIFY(editor.tagPopover() && editor.tagPopover()->isVisible());
        QCOMPARE(editor.tagPopover()->host(), editor.assignedTagsTextField());
        editor.tagPopover()->close();
        QTRY_VERIFY(!editor.tagPopover());
        place->trigger();
        QVERIFY(editor.popover() && editor.popover()->isVisible());
        QVERIFY(qobject_cast<LocationViewController *>(editor.popover()->contentWidget()));
        editor.popover()->close();

        // Hidden with its window, the editor takes neither.
        window->hide();
        QVERIFY(!window->validateMenuItem(tags));
        tags->trigger();
        QVERIFY(!editor.tagPopover());
    }
};

QTEST_MAIN(tst_NoteWindowController)
#include "tst_NoteWindowController.moc"
