// SPDX-License-Identifier: MIT
#include "editor/NoteViewController.h"
#include "editor/NoteWindowController.h"
#include "list/ListViewController.h"
#include "platform/Application.h"
#include "platform/KeyedArchive.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/text/RichText.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/SplitViewItem.h"
#include "platform/widgets/WindowRestoration.h"
#include "shared/WindowIdentifiers.h"
#include "shared/widgets/ContentTextView.h"
#include "shared/widgets/WindowCascade.h"
#include "shell/AppDelegate.h"
#include "shell/ModalWindowController.h"
#include "shell/PasswordViewController.h"
#include "shell/PrefsWindowController.h"
#include "shell/PrivacyShieldView.h"
#include "store/Folder.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"
#include "store/Setting.h"
#include "store/Settings.h"
#include "store/SettingsValues.h"
#include "support/EditorFixture.h"
#include "support/ProgramRun.h"
#include "support/StoreFolders.h"
#include "support/TestSupport.h"
#include "viewer/NoteSplitViewController.h"
#include "viewer/PlacardViewController.h"
#include "viewer/SourceViewController.h"
#include "viewer/WindowController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace {

const QString Generic = QStringLiteral("com.vestrel.LarkwayEncryptionPassword");
const QString Password = QStringLiteral("secret1");
// A frame as a run stored it, off the places the program gives new windows.
const QRect Stored(300, 200, 900, 600);

void clearKeychain()
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), { QStringLiteral("clear"), QStringLiteral("generic"), Generic });
    tool.waitForFinished();
}

using Run = TestSupport::ProgramRun<TestSupport::RefusingNoteManager, TestSupport::Restoration::LastRunsWindows>;

QStringList identifiers(const QList<WindowController *> &controllers)
{
    QStringList list;
    for (const WindowController *controller : controllers)
        list << controller->objectName();
    list.sort();
    return list;
}

WindowController *windowWithIdentifier(const Run &run, const QString &identifier)
{
    for (WindowController *controller : run.delegate.windowControllers()) {
        if (controller->objectName() == identifier)
            return controller;
    }
    return nullptr;
}

QString addJournal(NoteManager &store, const QString &name, const std::optional<QString> &parent = std::nullopt)
{
    return TestSupport::addFolder(store, name, parent);
}

// An entry with real RTFD, so that an entry window can show the text.
QString addTextEntry(NoteManager &store, const QString &journal, const QString &text)
{
    QTextDocument document(text);
    return TestSupport::addEntry(store, journal, text, RichText::rtfdData(document).value_or(QByteArray()));
}

// A new entry started in the window, with the text typed into it.
QString writeNewEntry(WindowController &window, const QString &text)
{
    window.newNote();
    QTextCursor cursor(window.noteViewController()->contentTextView()->document());
    cursor.insertText(text);
    return window.noteViewController()->representedNoteIdentifier().value_or(QString());
}

// The first viewer window, holding a new entry that the library now refuses to store.
WindowController *unsavedEntryWindow(Run &run)
{
    WindowController *window = run.delegate.windowControllers().first();
    writeNewEntry(*window, "Not stored yet.");
    run.store.refuseSaves = true;
    return window;
}

// The password dialog at launch: the password is typed and OK pressed.
void answerPasswordDialog(ModalDialog::Script &script)
{
    script.answer([](QDialog &dialog) {
        auto *window = qobject_cast<ModalWindowController *>(&dialog);
        auto *sheet = window ? qobject_cast<PasswordViewController *>(window->contentViewController()) : nullptr;
        if (!sheet)
            return -1;
        QTest::keyClicks(sheet->passwordTextField(), Password);
        sheet->defaultButton()->click();
        return dialog.result();
    });
}

}

class tst_WindowRestoration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        TestSupport::prepareProgramDefaults();
    }

    void init()
    {
        m_data.reset(new QTemporaryDir);
        QVERIFY(m_data->isValid());
        clearKeychain();
        // Uncovered launches: the privacy shields have tests of their own.
        QVERIFY(TestSupport::prepareProgramLibrary(*m_data, Password, false));
    }

    // Launch opens one viewer window when none came back, and a new window gets an identifier of its
    // own; closing one drops exactly that one from the registry and its observer from the centre.
    void windowsAreMadeAndDropped()
    {
        Run run;
        QCOMPARE(run.delegate.windowControllers().size(), 1);
        WindowController *first = run.delegate.windowControllers().first();
        QVERIFY(first->isVisible());
        QVERIFY(first->objectName().startsWith(UIIdentifierPrefixes::ViewerWindow));
        QCOMPARE(first->objectName().size(), 13 + 36);
        QCOMPARE(first->selectedFolderIdentifier(), run.store.allFolderIdentifier());

        run.delegate.newViewerWindowAction(nullptr);
        QCOMPARE(run.delegate.windowControllers().size(), 2);
        WindowController *second = run.delegate.windowControllers().last();
        QVERIFY(second->isVisible());
        QVERIFY(second->objectName() != first->objectName());
        QTRY_COMPARE(run.delegate.frontmostWindowController(), second);

        QPointer<WindowController> closed(first);
        QVERIFY(first->close());
        QCOMPARE(run.delegate.windowControllers(), QList<WindowController *> { second });
        QTRY_VERIFY(!closed);
        QVERIFY(second->isVisible());
        QVERIFY(second->close());
        QVERIFY(run.delegate.windowControllers().isEmpty());
    }

    // Two viewer windows survive a quit and the next launch, with their identifiers and frames, and
    // no further window opens.
    void viewerWindowsComeBack()
    {
        QStringList kept;
        QList<QRect> frames;
        {
            Run run;
            run.delegate.newViewerWindowAction(nullptr);
            QCOMPARE(run.delegate.windowControllers().size(), 2);
            run.delegate.windowControllers().at(0)->setGeometry(40, 60, 900, 600);
            run.delegate.windowControllers().at(1)->setGeometry(120, 140, 820, 540);
            for (WindowController *controller : run.delegate.windowControllers())
                frames << controller->geometry();
            kept = identifiers(run.delegate.windowControllers());
            run.quit();
        }

        Run next;
        QVERIFY(next.restorationErrors.isEmpty());
        QCOMPARE(identifiers(next.delegate.windowControllers()), kept);
        for (WindowController *controller : next.delegate.windowControllers()) {
            QVERIFY(controller->isVisible());
            QVERIFY(frames.contains(controller->geometry()));
        }
    }

    // A frame comes back whole under the windowing platform it was saved under. Under another one its
    // position means nothing (a Wayland session's are all at the top left): the size and the
    // maximised state come back, and the window goes where the program places a new one. So does a
    // frame stored before the platform was stored with it.
    void aFrameOfAnotherPlatformGivesItsSize_data()
    {
        QTest::addColumn<QVariantMap>("frame");
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<bool>("placed");
        QTest::addColumn<bool>("maximized");
        QWidget saved;
        saved.setGeometry(Stored);
        const QByteArray geometry = saved.saveGeometry();
        const QString here = QGuiApplication::platformName();
        QTest::newRow("saved here") << QVariantMap { { "framePlatform", here }, { "frame", geometry } } << Stored
                                    << true << false;
        QTest::newRow("saved under X11") << QVariantMap { { "framePlatform", "xcb" }, { "frame", geometry } }
                                         << Stored << false << false;
        QTest::newRow("saved before the platform was kept") << QVariantMap { { "frame", geometry } } << Stored << true
                                                            << false;
        const QRect topLeft(QPoint(0, 0), Stored.size());
        saved.setGeometry(topLeft);
        QTest::newRow("saved before the platform was kept, at the top left")
            << QVariantMap { { "frame", saved.saveGeometry() } } << topLeft << false << false;
        QTest::newRow("saved under Wayland") << QVariantMap { { "framePlatform", "wayland" },
            { "frameWidth", Stored.width() }, { "frameHeight", Stored.height() }, { "frameMaximized", false } }
                                             << Stored << false << false;
        QTest::newRow("maximised under Wayland") << QVariantMap { { "framePlatform", "wayland" },
            { "frameWidth", Stored.width() }, { "frameHeight", Stored.height() }, { "frameMaximized", true } }
                                                 << Stored << false << true;
    }
    void aFrameOfAnotherPlatformGivesItsSize()
    {
        QFETCH(QVariantMap, frame);
        QFETCH(QRect, stored);
        QFETCH(bool, placed);
        QFETCH(bool, maximized);
        const QString identifier = newViewerWindowIdentifier();
        QVariantMap window = frame;
        window.insert(QStringLiteral("identifier"), identifier);
        window.insert(QStringLiteral("restorationClass"), AppDelegate::restorationClass);
        window.insert(QStringLiteral("state"), QVariantMap());
        QFile file(WindowRestoration::shared().stateFilePath());
        QVERIFY(QDir().mkpath(QFileInfo(file.fileName()).absolutePath()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(KeyedArchive::archive({ { QStringLiteral("windows"), QVariantList { window } } }));
        file.close();

        Run run;
        WindowController *restored = windowWithIdentifier(run, identifier);
        QVERIFY(restored);
        QCOMPARE(run.delegate.windowControllers().size(), 1);
        QCOMPARE(restored->isMaximized(), maximized);
        if (!maximized)
            QCOMPARE(restored->size(), stored.size());
        if (placed)
            QCOMPARE(restored->geometry(), stored);
        else
            QVERIFY2(restored->geometry().topLeft() != stored.topLeft(),
                qPrintable(QStringLiteral("at %1,%2").arg(restored->x()).arg(restored->y())));
    }

    // What each viewer window showed comes back with it: sort, expanded and selected journals,
    // search and selected entries; an entry typed just before the quit was saved and is shown again.
    void viewerStateComesBack()
    {
        QString firstWindow;
        QString secondWindow;
        QString parent;
        QString child;
        QStringList walks;
        QString written;
        {
            Run run;
            parent = addJournal(run.store, "Travels");
            child = addJournal(run.store, "Norway", parent);
            QVERIFY(!addJournal(run.store, "Tromsø", child).isEmpty());
            walks = QStringList { addTextEntry(run.store, child, "fjord walk"), addTextEntry(run.store, child, "fjord ferry") };
            addTextEntry(run.store, child, "harbour");

            WindowController *first = run.delegate.windowControllers().first();
            firstWindow = first->objectName();
            ListViewController &list = *first->listViewController();
            first->sourceViewController()->restoreExpandedStateWithFolderIdentifiers({ parent, child });
            first->selectFolderWithIdentifier(child);
            list.setSortFieldDirection(SortField::DateEdited, SortDirection::Ascending);
            list.setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, "fjord");
            list.selectNotesWithIdentifiersScrollSelectionToVisible(walks, false);

            run.delegate.newViewerWindowAction(nullptr);
            WindowController *second = run.delegate.windowControllers().last();
            secondWindow = second->objectName();
            written = writeNewEntry(*second, "Northern lights tonight.");
            QVERIFY(!written.isEmpty());
            QVERIFY(second->isWindowModified());
            run.quit();
        }

        Run next;
        QVERIFY(next.restorationErrors.isEmpty());
        QCOMPARE(next.delegate.windowControllers().size(), 2);
        WindowController *first = windowWithIdentifier(next, firstWindow);
        QVERIFY(first);
        ListViewController &list = *first->listViewController();
        QCOMPARE(list.selectedSortField(), SortField::DateEdited);
        QCOMPARE(list.selectedSortDirection(), SortDirection::Ascending);
        QCOMPARE(first->sourceViewController()->expandedFolderIdentifiers(), QStringList({ parent, child }));
        QCOMPARE(first->selectedFolderIdentifier(), child);
        QCOMPARE(list.searchQuery(), QString("fjord"));
        QStringList selected = first->selectedNoteIdentifiers();
        selected.sort();
        walks.sort();
        QCOMPARE(selected, walks);
        QCOMPARE(first->noteSplitViewController()->splitViewItems().at(1)->viewController(),
            first->multipleSelectionViewController());

        WindowController *second = windowWithIdentifier(next, secondWindow);
        QVERIFY(second);
        QCOMPARE(second->selectedFolderIdentifier(), next.store.allFolderIdentifier());
        QCOMPARE(second->selectedNoteIdentifiers(), QStringList { written });
        QCOMPARE(second->noteViewController()->contentTextView()->toPlainText(), QString("Northern lights tonight."));
        QVERIFY(!second->isWindowModified());
    }

    void closingTheLastWindowKeepsItAsAQuitDoes_data()
    {
        QTest::addColumn<bool>("closeButton");
        QTest::newRow("quit") << false;
        QTest::newRow("close button") << true;
    }

    // Closing the last viewer window quits the program and keeps that window as a quit does: its
    // sort, expanded and selected journals and selected entries come back, with the entry window
    // that was open beside it.
    void closingTheLastWindowKeepsItAsAQuitDoes()
    {
        QFETCH(bool, closeButton);
        QString viewer;
        QString parent;
        QString child;
        QString walk;
        {
            Run run;
            parent = addJournal(run.store, "Travels");
            child = addJournal(run.store, "Norway", parent);
            QVERIFY(!addJournal(run.store, "Tromsø", child).isEmpty());
            walk = addTextEntry(run.store, child, "fjord walk");
            addTextEntry(run.store, child, "harbour");

            WindowController *window = run.delegate.windowControllers().first();
            viewer = window->objectName();
            window->sourceViewController()->restoreExpandedStateWithFolderIdentifiers({ parent, child });
            window->selectFolderWithIdentifier(child);
            window->listViewController()->setSortFieldDirection(SortField::DateEdited, SortDirection::Ascending);
            window->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ walk }, false);
            run.delegate.openWindowForNoteWithIdentifier(walk);
            QCOMPARE(run.delegate.noteWindowControllers().size(), 1);
            if (closeButton) {
                QVERIFY(window->close());
                QTRY_VERIFY(run.application.isTerminating());
                // Nothing written after the quit drops the closed window again.
                QTest::qWait(WindowRestoration::SaveDelay + 200);
            } else {
                run.quit();
            }
        }

        Run next;
        QVERIFY(next.restorationErrors.isEmpty());
        QCOMPARE(identifiers(next.delegate.windowControllers()), QStringList { viewer });
        WindowController *window = next.delegate.windowControllers().first();
        QCOMPARE(window->listViewController()->selectedSortField(), SortField::DateEdited);
        QCOMPARE(window->listViewController()->selectedSortDirection(), SortDirection::Ascending);
        QCOMPARE(window->sourceViewController()->expandedFolderIdentifiers(), QStringList({ parent, child }));
        QCOMPARE(window->selectedFolderIdentifier(), child);
        QCOMPARE(window->selectedNoteIdentifiers(), QStringList { walk });
        QCOMPARE(next.delegate.noteWindowControllers().size(), 1);
        QCOMPARE(next.delegate.noteWindowControllers().first()->representedNoteIdentifier(), walk);
    }

    // A last window that stays open (its edits could not be saved and the user kept it) is written
    // as it goes on to change.
    void refusedCloseOfTheLastWindowKeepsWriting()
    {
        {
            Run run;
            WindowController *window = unsavedEntryWindow(run);
            Alert::Script alerts;
            alerts.answer(Alert::SecondButton);
            QVERIFY(!window->close());
            QCOMPARE(alerts.records().size(), 1);
            QTest::qWait(0);
            QVERIFY(!run.application.isTerminating());

            window->listViewController()->setSortFieldDirection(SortField::DateCreated, SortDirection::Ascending);
            alerts.answer(Alert::FirstButton);
            run.quit();
            QVERIFY(run.application.isTerminating());
        }
        Run next;
        QCOMPARE(next.delegate.windowControllers().size(), 1);
        QCOMPARE(next.delegate.windowControllers().first()->listViewController()->selectedSortDirection(),
            SortDirection::Ascending);
    }

    void hidingOrLeavingSavesEveryEditor_data()
    {
        QTest::addColumn<Qt::ApplicationState>("state");
        QTest::newRow("another program comes to the front") << Qt::ApplicationInactive;
        QTest::newRow("hidden") << Qt::ApplicationHidden;
    }

    // Hiding the program or switching to another one saves the entry of every viewer window.
    void hidingOrLeavingSavesEveryEditor()
    {
        QFETCH(Qt::ApplicationState, state);
        Run run;
        run.delegate.newViewerWindowAction(nullptr);
        QList<QPair<WindowController *, QString>> written;
        for (WindowController *window : run.delegate.windowControllers())
            written.append({ window, writeNewEntry(*window, "Written in " + window->objectName()) });

        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        Q_EMIT qGuiApp->applicationStateChanged(state);
        for (const auto &[window, identifier] : written) {
            QVERIFY(!window->isWindowModified());
            QCOMPARE(run.store.note(identifier)->searchable, "Written in " + window->objectName());
        }
    }

    // Quitting while an entry cannot be saved: the user is warned and may stay with the edits;
    // quitting anyway ends the program.
    void quitWithEditsThatCannotBeSaved()
    {
        Run run;
        WindowController *window = unsavedEntryWindow(run);
        Alert::Script alerts;
        alerts.answer(Alert::SecondButton);
        run.quit();
        QVERIFY(!run.application.isTerminating());
        QCOMPARE(alerts.records().size(), 1);
        QCOMPARE(alerts.records().first().buttons, QStringList({ "Quit Anyway", "Cancel" }));
        QVERIFY(window->isWindowModified());
        QCOMPARE(window->noteViewController()->contentTextView()->toPlainText(), QString("Not stored yet."));

        alerts.answer(Alert::FirstButton);
        run.quit();
        QVERIFY(run.application.isTerminating());
        QCOMPARE(alerts.records().size(), 2);
    }

    void aSignalQuitAsksNothingAboutUnsavedEdits_data()
    {
        QTest::addColumn<bool>("whileAsking");
        QTest::newRow("the quit's question shows") << true;
        QTest::newRow("no question shows") << false;
    }
    // A signal (a logout) while the quit asks about edits the library refuses closes that question
    // unanswered and ends the program without a second one; a signal with no question showing asks
    // none. Nobody is there to answer: the edits are not stored.
    void aSignalQuitAsksNothingAboutUnsavedEdits()
    {
        QFETCH(bool, whileAsking);
        // The signals reach the first application object of a process only.
        if (!TestSupport::isTestChild()) {
            const TestSupport::ChildRun child = TestSupport::runTestFunctionInChild(
                QString::fromLatin1(QTest::currentTestFunction()) + ':' + QString::fromLatin1(QTest::currentDataTag()));
            QVERIFY2(!child.crashed && child.exitCode == 0, child.output.constData());
            return;
        }
        Run run;
        WindowController *window = unsavedEntryWindow(run);
        const QString identifier = *window->noteViewController()->representedNoteIdentifier();
        QSignalSpy terminated(&run.application, &Application::terminated);
        run.application.terminateOnSignals();
        qsizetype mostShown = 0;
        bool signalled = false;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&] {
            QList<QMessageBox *> shown;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
                    shown << box;
            }
            mostShown = std::max(mostShown, shown.size());
            if (!shown.isEmpty() && !signalled) {
                signalled = true;
                ::raise(SIGTERM);
            }
            // A question more would hold the test as it holds a logout.
            if (shown.size() > (whileAsking ? 1 : 0)) {
                for (QMessageBox *box : shown)
                    box->done(0);
            }
        });
        watch.start();
        if (whileAsking) {
            run.quit();
        } else {
            signalled = true;
            ::raise(SIGTERM);
        }
        QTRY_COMPARE(terminated.count(), 1);
        watch.stop();
        QCOMPARE(mostShown, whileAsking ? 1 : 0);
        QVERIFY(run.application.isTerminatingUnattended());
        QCOMPARE(run.store.note(identifier)->searchable, QString());
    }

    // A window closed before the quit stays closed.
    void closedWindowsStayClosed()
    {
        QString kept;
        {
            Run run;
            run.delegate.newViewerWindowAction(nullptr);
            kept = run.delegate.windowControllers().at(1)->objectName();
            QVERIFY(run.delegate.windowControllers().at(0)->close());
            run.quit();
        }
        Run next;
        QCOMPARE(identifiers(next.delegate.windowControllers()), QStringList { kept });
    }

    // With the library still locked every window of the last run fails with "LarkwayDomain" 100;
    // the password is asked for and one new viewer window opens.
    void lockedLibraryRestoresNothing()
    {
        QStringList kept;
        {
            Run run;
            run.delegate.newViewerWindowAction(nullptr);
            kept = identifiers(run.delegate.windowControllers());
            run.quit();
        }
        clearKeychain();
        ModalDialog::Script dialogs;
        answerPasswordDialog(dialogs);
        Run next;
        QCOMPARE(dialogs.pendingAnswers(), 0);
        QVERIFY(!next.delegate.connectedToExistingDatabaseDuringPreRunLoopStage());
        QCOMPARE(next.restorationErrors.size(), 2);
        for (const ErrorInfo &error : next.restorationErrors) {
            QCOMPARE(error.domain, QStringLiteral("LarkwayDomain"));
            QCOMPARE(error.code, 100);
        }
        QCOMPARE(next.delegate.windowControllers().size(), 1);
        QVERIFY(!kept.contains(next.delegate.windowControllers().first()->objectName()));
    }

    void identifiersThatFail_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::newRow("new entry window") << newNoteWindowIdentifier();
        QTest::newRow("other prefix") << QStringLiteral("InspectorWindow:1");
        QTest::newRow("prefix in other case") << QStringLiteral("viewerwindow:") + QUuid::createUuid().toString();
        QTest::newRow("empty") << QString();
    }

    // Identifiers of no restorable kind fail with code 100 even with the library open.
    void identifiersThatFail()
    {
        QFETCH(QString, identifier);
        Run run;
        QVERIFY(run.delegate.connectedToExistingDatabaseDuringPreRunLoopStage());
        std::optional<ErrorInfo> failure;
        bool called = false;
        AppDelegate::restoreWindowWithIdentifier(
            identifier, KeyedArchive(), [&](QWidget *window, const std::optional<ErrorInfo> &error) {
                called = true;
                QVERIFY(!window);
                failure = error;
            });
        QVERIFY(called);
        QVERIFY(failure);
        QCOMPARE(failure->domain, QStringLiteral("LarkwayDomain"));
        QCOMPARE(failure->code, 100);
    }

    // An entry window of a new entry is "NewNoteWindow:" until its first save and then comes back
    // at the next launch as "NoteWindow:", beside the window of a stored entry; one left empty is not
    // kept, so the launch meets no window it cannot open. Opening an entry that has its window brings
    // that window instead of a second one.
    void entryWindowsComeBack()
    {
        UserDefaults::standard().setValue(UserDefaultsKeys::CreateNotesInViewerWindow, false);
        QString written;
        QString stored;
        {
            Run run;
            stored = addTextEntry(run.store, *run.store.unfiledFolderIdentifier(), "Stored before.");
            run.delegate.newNoteAction(nullptr);
            QCOMPARE(run.delegate.noteWindowControllers().size(), 1);
            NoteWindowController *window = run.delegate.noteWindowControllers().first();
            QVERIFY(window->isVisible());
            QVERIFY(window->objectName().startsWith(UIIdentifierPrefixes::NewNoteWindow));
            QTextCursor(window->noteViewController()->contentTextView()->document()).insertText("Own window.");
            QVERIFY(window->isWindowModified());
            QAction save;
            save.setObjectName("saveNoteAction");
            QVERIFY(window->validateMenuItem(&save));
            window->saveNoteAction();
            QVERIFY(!window->isWindowModified());
            QVERIFY(!window->validateMenuItem(&save));
            written = *window->representedNoteIdentifier();
            QCOMPARE(window->objectName(), noteWindowIdentifier(written));

            run.delegate.openWindowForNoteWithIdentifier(written);
            run.delegate.openWindowForNoteWithIdentifier(stored);
            run.delegate.openWindowForNoteWithIdentifier(stored);
            QCOMPARE(run.delegate.noteWindowControllers().size(), 2);
            NoteWindowController *second = run.delegate.noteWindowControllers().last();
            QCOMPARE(second->representedNoteIdentifier(), stored);
            QTextCursor(second->noteViewController()->contentTextView()->document()).insertText("Edited ");
            run.delegate.newNoteAction(nullptr);
            QCOMPARE(run.delegate.noteWindowControllers().size(), 3);
            run.quit();
            QVERIFY(run.application.isTerminating());
        }
        UserDefaults::standard().setValue(UserDefaultsKeys::CreateNotesInViewerWindow, true);

        Run next;
        QVERIFY(next.restorationErrors.isEmpty());
        QStringList shown;
        for (NoteWindowController *window : next.delegate.noteWindowControllers())
            shown << window->noteViewController()->contentTextView()->toPlainText();
        shown.sort();
        QCOMPARE(shown, QStringList({ "Edited Stored before.", "Own window." }));
    }

    // Closing saves; the shields keep the window open against its close button and a deletion; a
    // deletion closes it otherwise.
    void closingAnEntryWindow()
    {
        Run run;
        const QString identifier = addTextEntry(run.store, *run.store.unfiledFolderIdentifier(), "Text.");
        run.delegate.openWindowForNoteWithIdentifier(identifier);
        QPointer<NoteWindowController> window = run.delegate.noteWindowControllers().first();
        NoteViewController &editor = *window->noteViewController();
        QTextCursor(editor.contentTextView()->document()).insertText("More. ");

        run.delegate.setPrivacyShieldsShowing(true);
        QVERIFY(!window->close());
        UserDefaults::standard().setValue(UserDefaultsKeys::ShowNoteDeletionConfirmation, false);
        {
            // Unsaved edits are discarded first.
            Alert::Script alerts;
            alerts.answer(Alert::FirstButton);
            editor.deleteAction();
            QTRY_COMPARE(alerts.pendingAnswers(), 0);
            QCoreApplication::processEvents();
        }
        QVERIFY(window->isVisible());
        run.delegate.setPrivacyShieldsShowing(false);
        QCOMPARE(run.store.note(identifier)->folderIdentifier, *run.store.trashFolderIdentifier());

        run.delegate.openWindowForNoteWithIdentifier(
            addTextEntry(run.store, *run.store.unfiledFolderIdentifier(), "Second."));
        QPointer<NoteWindowController> second = run.delegate.noteWindowControllers().last();
        second->noteViewController()->deleteAction();
        QVERIFY(!second || !second->isVisible());
        UserDefaults::standard().setValue(UserDefaultsKeys::ShowNoteDeletionConfirmation, true);

        QTextCursor(editor.contentTextView()->document()).insertText("Last words. ");
        QVERIFY(window->close());
        QCOMPARE(run.store.note(identifier)->searchable, QString("Last words. Text."));
        QTRY_VERIFY(!window && !second);
        QVERIFY(run.delegate.noteWindowControllers().isEmpty());
    }

    // The application's Move To and Copy To act on the entry of an entry window in front; the shields
    // take the editor out of the window and give it back.
    void entryWindowMenusAndShield()
    {
        Run run;
        const QString identifier = addTextEntry(run.store, *run.store.unfiledFolderIdentifier(), "Travels.");
        const QString moved = addJournal(run.store, "Moved");
        const QString copied = addJournal(run.store, "Copied");
        run.delegate.openWindowForNoteWithIdentifier(identifier);
        NoteWindowController *window = run.delegate.noteWindowControllers().first();
        NoteViewController *editor = window->noteViewController();
        window->raise();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        QCOMPARE(run.delegate.frontNoteWindowController(), window);

        run.delegate.moveToFolderAction(moved);
        QVERIFY(editor->dirty());
        QTextCursor(editor->contentTextView()->document()).insertText("Latest. ");
        run.delegate.copyToFolderAction(copied);
        QVERIFY(!editor->dirty());
        QCOMPARE(run.store.note(identifier)->folderIdentifier, moved);
        const QStringList copies = run.store.noteIdentifiers(copied).value();
        QCOMPARE(copies.size(), 1);
        QCOMPARE(run.store.note(copies.first())->searchable, QString("Latest. Travels."));

        run.delegate.showPrivacyShields();
        QVERIFY(window->privacyShieldView());
        QCOMPARE(window->centralWidget(), window->privacyShieldView());
        QVERIFY(!window->isAncestorOf(editor));
        run.delegate.moveToFolderAction(*run.store.unfiledFolderIdentifier());
        QCOMPARE(editor->currentFolderIdentifier(), moved);
        QVERIFY(!window->close());
        run.delegate.hidePrivacyShields();
        QVERIFY(!window->privacyShieldView());
        QCOMPARE(window->centralWidget(), editor);
        QVERIFY(window->close());
    }

    // The first entry window of a run sits at the top left of the available area with the default
    // size; the next one keeps the size and goes where the first one's cascade pointed.
    void entryWindowPlacement()
    {
        Run run;
        WindowCascade::shared().restart();
        NoteWindowController *first = run.delegate.makeNoteWindowController();
        NoteWindowController *second = run.delegate.makeNoteWindowController();
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        const QSizeF size = defaultNoteWindowSize();
        const QSize windowSize(qRound(size.width()), qRound(size.height()));
        QCOMPARE(first->geometry(), QRect(available.topLeft(), windowSize));
        QCOMPARE(second->geometry().size(), first->geometry().size());
        QCOMPARE(second->geometry().topLeft(), first->geometry().topLeft() + QPoint(22, 22));
        first->close();
        second->close();
    }

    // The preferences window comes back where it was, as the one controller the menu command then
    // shows; with the library still locked it stays closed like every other window.
    void preferencesWindowComesBack()
    {
        QRect frame;
        {
            Run run;
            run.delegate.openPreferencesWindowAction(nullptr);
            PrefsWindowController *preferences = run.delegate.preferencesWindowController();
            QVERIFY(preferences && preferences->isVisible());
            QCOMPARE(preferences->objectName(), QStringLiteral("PreferencesWindow:"));
            preferences->move(preferences->pos() + QPoint(37, 23));
            frame = preferences->geometry();
            run.quit();
        }
        {
            Run next;
            QVERIFY(next.restorationErrors.isEmpty());
            PrefsWindowController *preferences = next.delegate.preferencesWindowController();
            QVERIFY(preferences && preferences->isVisible());
            QCOMPARE(preferences->geometry(), frame);
            next.delegate.openPreferencesWindowAction(nullptr);
            QCOMPARE(next.delegate.preferencesWindowController(), preferences);
            next.quit();
        }
        clearKeychain();
        ModalDialog::Script dialogs;
        answerPasswordDialog(dialogs);
        Run locked;
        QCOMPARE(locked.restorationErrors.size(), 2);
        for (const ErrorInfo &error : locked.restorationErrors)
            QCOMPARE(error.code, 100);
        QVERIFY(!locked.delegate.preferencesWindowController()->isVisible());
    }

    // A viewer identifier asked for twice yields the same window.
    void viewerRestoredTwiceIsOneWindow()
    {
        Run run;
        const QString identifier = newViewerWindowIdentifier();
        QList<QWidget *> windows;
        for (int i = 0; i < 2; ++i) {
            AppDelegate::restoreWindowWithIdentifier(
                identifier, KeyedArchive(), [&](QWidget *window, const std::optional<ErrorInfo> &error) {
                    QVERIFY(!error);
                    windows << window;
                });
        }
        QCOMPARE(windows.size(), 2);
        QVERIFY(windows[0]);
        QCOMPARE(windows[0], windows[1]);
        QCOMPARE(windows[0]->objectName(), identifier);
        QCOMPARE(run.delegate.windowControllers().size(), 2);
    }

    // Without a viewer window, or with the library open and nothing selected, a new entry goes to
    // Unfiled.
    void newEntriesGoToUnfiledByDefault()
    {
        Run run;
        QCOMPARE(run.delegate.figureDefaultFolderIdentifierForNewNote(), run.store.unfiledFolderIdentifier());
        QVERIFY(run.delegate.windowControllers().first()->close());
        QCOMPARE(run.delegate.figureDefaultFolderIdentifierForNewNote(), run.store.unfiledFolderIdentifier());
    }

    // A journal the window shows that cannot be read just now is no journal gone: a new entry goes
    // there, not to Unfiled. All Journals, known by its identifier, still sends it to Unfiled.
    void newEntriesGoToTheShownJournalWhenItCannotBeRead()
    {
        Run run;
        const QString home = TestSupport::addFolder(run.store, QStringLiteral("Home"));
        WindowController *window = run.delegate.windowControllers().first();
        const std::pair<QString, std::optional<QString>> cases[]
            = { { home, home }, { HardcodedFolderIdentifiers::all(), run.store.unfiledFolderIdentifier() } };
        for (const auto &[selected, target] : cases) {
            window->selectFolderWithIdentifier(selected);
            run.store.failingReads->insert(TestSupport::ReadFailingRealmManager::Read::Folder);
            QCOMPARE(run.delegate.figureDefaultFolderIdentifierForNewNote(), target);
            run.store.failingReads->clear();
        }
    }

    // Reopening with no window opens one viewer window while the library is open.
    void reopenOpensAViewerWindow()
    {
        Run run;
        QVERIFY(run.delegate.windowControllers().first()->close());
        QVERIFY(run.delegate.windowControllers().isEmpty());
        run.application.reopen();
        QCOMPARE(run.delegate.windowControllers().size(), 1);
        QVERIFY(run.delegate.windowControllers().first()->isVisible());
        QCOMPARE(run.delegate.windowControllers().first()->selectedFolderIdentifier(), run.store.allFolderIdentifier());
    }

private:
    std::unique_ptr<QTemporaryDir> m_data;
};

QTEST_MAIN(tst_WindowRestoration)
#include "tst_WindowRestoration.moc"
