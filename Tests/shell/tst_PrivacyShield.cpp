// SPDX-License-Identifier: MIT
#include "editor/NoteWindowController.h"
#include "list/ListViewController.h"
#include "platform/Application.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/text/RichText.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/WindowRestoration.h"
#include "shared/widgets/ContentTextView.h"
#include "shell/AppDelegate.h"
#include "shell/DisablePrivacyShieldViewController.h"
#include "shell/EnablePrivacyShieldViewController.h"
#include "shell/ModalWindowController.h"
#include "shell/PrivacyShieldView.h"
#include "store/EntryReads.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/RealmManager.h"
#include "store/RealmSetting.h"
#include "store/RealmShare.h"
#include "store/SaveRequest.h"
#include "store/Setting.h"
#include "store/Settings.h"
#include "store/SettingsValues.h"
#include "support/EditorFixture.h"
#include "support/KeyboardFocus.h"
#include "support/MemoryKeychain.h"
#include "support/ReadFailingRealmManager.h"
#include "support/ProgramRun.h"
#include "support/StoreFolders.h"
#include "viewer/SourceViewController.h"
#include "viewer/WindowController.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

namespace {

const QString Password = QStringLiteral("secret1");
const QString InvalidTip = QStringLiteral("The password you entered was invalid. Please try again.");
const QString SearchText = QStringLiteral("fjordwalk");

using Run = TestSupport::ProgramRun<TestSupport::RefusingNoteManager, TestSupport::Restoration::LastRunsWindows>;

// A data-access object that cannot read the privacy setting.
class PrivacyUnreadRealmManager : public TestSupport::ReadFailingRealmManager
{
public:
    PrivacyUnreadRealmManager(const SecureBytes &key, const QString &storePath, const QString &contentDirectoryPath,
        const QString &attachmentDirectoryPath)
        : ReadFailingRealmManager(nullptr, key, storePath, contentDirectoryPath, attachmentDirectoryPath)
    { }

protected:
    bool fails(const QueryDescription &query, ObjectDatabase::ReadKind) const override
    {
        return query.schema() == &RealmSetting::recordClass()
            && filterText(query, RealmSettingKeys::theKey) == Settings::privacyEnabled();
    }
};

class PrivacyUnreadStore : public TestSupport::RefusingNoteManager
{
protected:
    std::unique_ptr<RealmManager> makeRealmManager(const SecureBytes &key, const QString &storePath,
        const QString &contentDirectoryPath, const QString &attachmentDirectoryPath) override
    {
        return std::make_unique<PrivacyUnreadRealmManager>(
            key, storePath, contentDirectoryPath, attachmentDirectoryPath);
    }
};
using TestSupport::activate;
using TestSupport::addEntry;
using TestSupport::alertMessages;

bool putPrivacySetting(NoteManager &store, const QString &value)
{
    SaveRequest request;
    request.putSetting(Setting { Settings::privacyEnabled(), value });
    return store.executeSaveRequest(request);
}

bool covered(const WindowController &window)
{
    // The panes are out of the window altogether, the shield in their place.
    return window.privacyShieldView() && window.centralWidget() == window.privacyShieldView()
        && !window.isAncestorOf(window.listViewController());
}

// Every name and value that accessibility tools can read in the window.
QStringList accessibleTexts(QAccessibleInterface *node)
{
    QStringList texts;
    if (!node)
        return texts;
    texts << node->text(QAccessible::Name) << node->text(QAccessible::Value);
    for (int i = 0; i < node->childCount(); ++i)
        texts << accessibleTexts(node->child(i));
    return texts;
}

// Fails the test when a viewer window is shown with its panes in it while shields are wanted.
class ShowWatcher : public QObject
{
public:
    QStringList uncoveredShows;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            auto *window = qobject_cast<WindowController *>(watched);
            if (window && !window->privacyShieldView())
                uncoveredShows << window->objectName();
        }
        return QObject::eventFilter(watched, event);
    }
};

template <typename Controller> Controller *contentOf(QDialog &dialog)
{
    auto *window = qobject_cast<ModalWindowController *>(&dialog);
    return window ? qobject_cast<Controller *>(window->contentViewController()) : nullptr;
}

// The privacy dialog: checks what it holds from before, then types the password and presses the
// default button (or Cancel when there is none).
template <typename Controller>
void answerPrivacyDialog(ModalDialog::Script &script, const std::optional<QString> &password,
    const QString &expectedBefore = QString())
{
    script.answer([password, expectedBefore](QDialog &dialog) {
        auto *sheet = contentOf<Controller>(dialog);
        if (!sheet || sheet->password() != expectedBefore)
            return -1;
        if (!password) {
            sheet->cancelButton()->click();
            return dialog.result();
        }
        sheet->passwordTextField()->clear();
        QTest::keyClicks(sheet->passwordTextField(), *password);
        sheet->defaultButton()->click();
        return dialog.result();
    });
}

}

class tst_PrivacyShield : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_data;
    MemoryKeychain m_keychain;
    std::unique_ptr<ScopedKeychain> m_scopedKeychain;

    struct Prepared
    {
        QString journal;
        QString walk;
        QString first;
        QString second;
    };

    // A run that leaves two viewer windows, the first on a journal with a search and an entry
    // selected, and quits. The library's privacy mode is on: the run starts covered.
    Prepared prepareTwoWindows()
    {
        Prepared prepared;
        Run run;
        if (!run.delegate.privacyShieldsShowing() || !run.delegate.hidePrivacyShieldsIfValidPassword(Password))
            return {};
        prepared.journal = TestSupport::addFolder(run.store, QStringLiteral("Travels"));
        prepared.walk = addEntry(run.store, prepared.journal, SearchText + QStringLiteral(" by the sea"));
        addEntry(run.store, prepared.journal, QStringLiteral("harbour"));
        WindowController *first = run.delegate.windowControllers().first();
        first->selectFolderWithIdentifier(prepared.journal);
        first->listViewController()->setSearchFieldSearchTypeSearchQuery(SearchField::All, SearchType::Basic, SearchText);
        first->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ prepared.walk }, false);
        first->listViewController()->makeSearchFieldFirstResponder();
        run.delegate.newViewerWindowAction(nullptr);
        prepared.first = first->objectName();
        prepared.second = run.delegate.windowControllers().last()->objectName();
        run.quit();
        return prepared;
    }

    static WindowController *window(const Run &run, const QString &identifier)
    {
        for (WindowController *controller : run.delegate.windowControllers()) {
            if (controller->objectName() == identifier)
                return controller;
        }
        return nullptr;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TestSupport::prepareProgramDefaults();
        m_scopedKeychain = std::make_unique<ScopedKeychain>(m_keychain);
    }

    void init()
    {
        TestSupport::prepareProgramDefaults();
        m_data.reset(new QTemporaryDir);
        QVERIFY(m_data->isValid());
        m_keychain.items.clear();
        QVERIFY(TestSupport::prepareProgramLibrary(*m_data, Password, true));
    }

    // Restored windows come back covered before they are first shown; only the active one offers
    // the password field, nothing of the panes can be reached, a wrong password is told in that
    // window alone, and the right one in either window uncovers both, with a quick entry that came
    // meanwhile listed.
    void launchCoversTheRestoredWindows()
    {
        const Prepared prepared = prepareTwoWindows();
        QVERIFY(!prepared.walk.isEmpty());

        // What the windows showed is kept sealed; which windows they were is not.
        QFile kept(WindowRestoration::shared().stateFilePath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        const QByteArray bytes = kept.readAll();
        QVERIFY(bytes.contains(prepared.first.toUtf8()));
        QVERIFY(!bytes.contains(SearchText.toUtf8()));
        QVERIFY(!bytes.contains(prepared.journal.toUtf8()));
        const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
            | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        QCOMPARE(kept.permissions() & others, QFileDevice::Permissions());
        QVERIFY(kept.permissions().testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        kept.close();

        ShowWatcher watcher;
        qApp->installEventFilter(&watcher);
        Run run;
        qApp->removeEventFilter(&watcher);
        QVERIFY(watcher.uncoveredShows.isEmpty());
        QVERIFY(run.delegate.privacyShieldsShowing());
        QCOMPARE(run.delegate.windowControllers().size(), 2);
        WindowController *first = window(run, prepared.first);
        WindowController *second = window(run, prepared.second);
        QVERIFY(first && second);
        QVERIFY(covered(*first) && covered(*second));
        QVERIFY(!first->windowTitle().contains(SearchText));

        activate(first);
        auto *firstShield = qobject_cast<PrivacyShieldView *>(first->privacyShieldView());
        auto *secondShield = qobject_cast<PrivacyShieldView *>(second->privacyShieldView());
        QVERIFY(firstShield && secondShield);
        QTRY_VERIFY(firstShield->passwordTextField()->isVisible());
        QCOMPARE(firstShield->imageName(), QStringLiteral("PrivacyIcon"));
        QVERIFY(firstShield->passwordTextField()->hasFocus());
        QVERIFY(!secondShield->passwordTextField()->isVisible());
        QCOMPARE(secondShield->imageName(), QStringLiteral("PrivacyIconDisabled"));

        // Tab, select-all, copy and the menus' shortcuts reach no pane.
        QApplication::clipboard()->setText(QStringLiteral("untouched"));
        const qsizetype entries = run.store.entries().allNotes()->size();
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(first, Qt::Key_Tab);
            QVERIFY(firstShield->isAncestorOf(QApplication::focusWidget()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(first, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("untouched"));
        QCOMPARE(run.store.entries().allNotes()->size(), entries);
        for (const QString &text : accessibleTexts(QAccessible::queryAccessibleInterface(first)))
            QVERIFY2(!text.contains(SearchText) && !text.contains(QStringLiteral("harbour")), qPrintable(text));

        // A wrong password: told in that window only, and gone from the field, which keeps the keys,
        // so that what is typed next is tried alone.
        const QString secondTip = secondShield->tipTextField()->text();
        QTest::keyClicks(firstShield->passwordTextField(), QStringLiteral("not the password"));
        QTest::keyClick(firstShield->passwordTextField(), Qt::Key_Return);
        QCOMPARE(firstShield->tipTextField()->text(), InvalidTip);
        QCOMPARE(secondShield->tipTextField()->text(), secondTip);
        QVERIFY(covered(*first) && covered(*second));
        QCOMPARE(firstShield->passwordTextField()->text(), QString());
        QVERIFY(firstShield->passwordTextField()->hasFocus());
        // Return in an empty field checks nothing.
        QTest::keyClick(firstShield->passwordTextField(), Qt::Key_Return);
        QVERIFY(covered(*first));
        QCOMPARE(firstShield->tipTextField()->text(), InvalidTip);

        // A quick entry announced meanwhile is taken in behind the shields.
        {
            RealmShare helper(Password);
            QVERIFY(helper.openShare());
            QVERIFY(helper.writeSharedNote(QStringLiteral("from the tray"), QString(), false, QString(), 0.0, 0.0));
        }
        run.delegate.notesSavedInHelperApplicationObserver();
        QCOMPARE(run.store.entries().allNotes()->size(), entries + 1);
        QString quick;
        for (const Note &note : run.store.entries().allNotes().value_or(QList<Note>())) {
            if (note.summary.contains(QStringLiteral("from the tray")))
                quick = note.identifier;
        }
        QVERIFY(!quick.isEmpty());

        // The right password in the other window uncovers both.
        activate(second);
        QTRY_VERIFY(secondShield->passwordTextField()->isVisible());
        QVERIFY(!firstShield->passwordTextField()->isVisible());
        QTest::keyClicks(secondShield->passwordTextField(), Password);
        QTest::keyClick(secondShield->passwordTextField(), Qt::Key_Return);
        QVERIFY(!run.delegate.privacyShieldsShowing());
        QVERIFY(run.delegate.privacyShieldModeEnabled());
        QVERIFY(!first->privacyShieldView() && !second->privacyShieldView());
        QVERIFY(first->isAncestorOf(first->listViewController()));
        QVERIFY(first->listViewController()->isVisible() || !first->isVisible());
        // The panes were kept: the first window shows what it showed, the second lists the new entry.
        QCOMPARE(first->selectedFolderIdentifier(), prepared.journal);
        QCOMPARE(first->listViewController()->searchQuery(), SearchText);
        QCOMPARE(first->selectedNoteIdentifiers(), QStringList { prepared.walk });
        second->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ quick }, false);
        QCOMPARE(second->selectedNoteIdentifiers(), QStringList { quick });
    }

    // The first launch's questions wait under the shields: the password typed into the shield, with
    // its Return, unlocks, and only then come the update and the helper questions, once.
    void launchQuestionsWaitForTheShields()
    {
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setValue(UserDefaultsKeys::VLUpdateAskedForPermission, false);
        defaults.setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, true);
        Alert::Script alerts;
        alerts.answer(Alert::ThirdButton);
        alerts.answer(Alert::SecondButton);
        Run run;
        QVERIFY(run.delegate.privacyShieldsShowing());
        QCOMPARE(alertMessages(alerts), QStringList());
        WindowController *window = run.delegate.windowControllers().value(0);
        QVERIFY(window);
        activate(window);
        auto *shield = qobject_cast<PrivacyShieldView *>(window->privacyShieldView());
        QVERIFY(shield);
        QTRY_VERIFY(shield->passwordTextField()->hasFocus());
        QTest::keyClicks(QApplication::focusWidget(), Password);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!run.delegate.privacyShieldsShowing());
        QVERIFY(!covered(*window));
        QTRY_COMPARE(alertMessages(alerts),
            QStringList(
                { "Do you want to check for an updated version?", "Would you like to launch Larkway Helper?" }));
        QVERIFY(defaults.boolValue(UserDefaultsKeys::VLUpdateAskedForPermission));
        QVERIFY(!defaults.boolValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem));
        QVERIFY(!defaults.boolValue(UserDefaultsKeys::EnableHelperApplicationLoginItem));
    }

    // An entry window restored under the shields: once the password is typed, the keys go to its text
    // (it had them when the window was made), which shows the focus, also to a screen reader.
    void anUncoveredEntryWindowGivesTheKeysToItsText()
    {
        QString entry;
        {
            Run run;
            QVERIFY(run.delegate.hidePrivacyShieldsIfValidPassword(Password));
            const QTextDocument text(QStringLiteral("By the harbour"));
            entry = addEntry(run.store, *run.store.journals().unfiledFolderIdentifier(), text.toPlainText(),
                RichText::rtfdData(text).value_or(QByteArray()));
            run.delegate.openWindowForNoteWithIdentifier(entry);
            QCOMPARE(run.delegate.noteWindowControllers().size(), 1);
            run.quit();
        }
        Run run;
        QVERIFY(run.delegate.privacyShieldsShowing());
        NoteWindowController *window = run.delegate.noteWindowControllers().value(0);
        QVERIFY(window);
        QCOMPARE(window->representedNoteIdentifier(), entry);
        auto *shield = qobject_cast<PrivacyShieldView *>(window->privacyShieldView());
        QVERIFY(shield);
        activate(window);
        QTRY_VERIFY(shield->passwordTextField()->hasFocus());
        QTest::keyClicks(shield->passwordTextField(), Password);
        QTest::keyClick(shield->passwordTextField(), Qt::Key_Return);
        QVERIFY(!run.delegate.privacyShieldsShowing());
        QWidget *text = window->noteViewController()->contentTextView();
        QCOMPARE(QApplication::focusWidget(), text);
        QAccessibleInterface *focused = TestSupport::focusedAccessible(window);
        QVERIFY(focused);
        QCOMPARE(focused->object(), text);
    }

    // Quitting while covered keeps every window's state as it was, and the next launch brings it back.
    void quitWhileCoveredKeepsTheState()
    {
        const Prepared prepared = prepareTwoWindows();
        QVERIFY(!prepared.walk.isEmpty());
        {
            Run run;
            QCOMPARE(run.delegate.windowControllers().size(), 2);
            QVERIFY(covered(*window(run, prepared.first)));
            // A window made while covered (a reopen from a second launch) is covered too.
            QVERIFY(run.delegate.applicationOpenUntitledFile());
            QCOMPARE(run.delegate.windowControllers().size(), 3);
            QVERIFY(covered(*run.delegate.windowControllers().last()));
            QVERIFY(!run.delegate.windowControllers().last()->close());
            run.quit();
        }
        Run next;
        QVERIFY(next.delegate.hidePrivacyShieldsIfValidPassword(Password));
        WindowController *first = window(next, prepared.first);
        QVERIFY(first);
        QCOMPARE(first->selectedFolderIdentifier(), prepared.journal);
        QCOMPARE(first->listViewController()->searchQuery(), SearchText);
        QCOMPARE(first->selectedNoteIdentifiers(), QStringList { prepared.walk });
        activate(first);
        QTRY_VERIFY(first->listViewController()->isSearchFieldFirstResponder());
    }

    // The shields check the key file, not the keychain.
    void aStaleKeychainPasswordDoesNotUncover()
    {
        Run run;
        QVERIFY(run.delegate.privacyShieldsShowing());
        m_keychain.items.first().password = QStringLiteral("stale password");
        QVERIFY(!run.delegate.hidePrivacyShieldsIfValidPassword(QStringLiteral("stale password")));
        QVERIFY(run.delegate.privacyShieldsShowing());
        QVERIFY(run.delegate.hidePrivacyShieldsIfValidPassword(Password));
    }

    // Switching on asks for the password until it is right (the dialog keeps what was typed),
    // stores the mode and covers nothing before the next launch.
    void switchingOn()
    {
        {
            NoteManager store;
            QVERIFY(store.openDatabase(Password));
            QVERIFY(putPrivacySetting(store, SettingsValues::no()));
        }
        Run run;
        QVERIFY(!run.delegate.privacyShieldModeEnabled());
        ModalDialog::Script dialogs;
        Alert::Script alerts;
        answerPrivacyDialog<EnablePrivacyShieldViewController>(dialogs, QStringLiteral("wrong password"));
        alerts.answer(Alert::FirstButton);
        answerPrivacyDialog<EnablePrivacyShieldViewController>(dialogs, Password, QStringLiteral("wrong password"));
        alerts.answer(Alert::FirstButton);
        run.delegate.changePrivacyShieldMode(nullptr);
        QCOMPARE(dialogs.pendingAnswers(), 0);
        QCOMPARE(alertMessages(alerts),
            QStringList({ "The password you entered is not correct. Would you like to try again?",
                "Privacy activated." }));
        QVERIFY(run.delegate.privacyShieldModeEnabled());
        QVERIFY(!run.delegate.privacyShieldsShowing());
        QVERIFY(!run.delegate.windowControllers().first()->privacyShieldView());
        QCOMPARE(run.store.journals().setting(Settings::privacyEnabled()), SettingsValues::yes());
    }

    // Switching off while covered: a wrong password then Cancel changes nothing; the right one
    // uncovers every window and stores the mode.
    void switchingOffUncovers()
    {
        Run run;
        run.delegate.newViewerWindowAction(nullptr);
        QVERIFY(run.delegate.privacyShieldsShowing());
        ModalDialog::Script dialogs;
        Alert::Script alerts;
        answerPrivacyDialog<DisablePrivacyShieldViewController>(dialogs, QStringLiteral("wrong password"));
        alerts.answer(Alert::SecondButton);
        run.delegate.changePrivacyShieldMode(nullptr);
        QVERIFY(run.delegate.privacyShieldModeEnabled());
        QVERIFY(run.delegate.privacyShieldsShowing());
        QVERIFY(covered(*run.delegate.windowControllers().first()));

        answerPrivacyDialog<DisablePrivacyShieldViewController>(dialogs, Password);
        run.delegate.changePrivacyShieldMode(nullptr);
        QCOMPARE(dialogs.pendingAnswers(), 0);
        QCOMPARE(alerts.records().size(), 1);
        QVERIFY(!run.delegate.privacyShieldModeEnabled());
        QVERIFY(!run.delegate.privacyShieldsShowing());
        for (WindowController *controller : run.delegate.windowControllers())
            QVERIFY(!controller->privacyShieldView());
        QCOMPARE(run.store.journals().setting(Settings::privacyEnabled()), SettingsValues::no());
    }

    // A privacy setting that cannot be read is no mode switched off: the windows come back covered.
    void anUnreadPrivacySettingCovers()
    {
        {
            NoteManager store;
            QVERIFY(store.openDatabase(Password));
            QVERIFY(putPrivacySetting(store, SettingsValues::no()));
        }
        TestSupport::ProgramRun<PrivacyUnreadStore, TestSupport::Restoration::LastRunsWindows> run;
        QVERIFY(run.store.isConnected());
        QVERIFY(run.delegate.privacyShieldModeEnabled());
        QVERIFY(run.delegate.privacyShieldsShowing());
    }

    void aSettingThatIsNotStoredChangesNoMode_data()
    {
        QTest::addColumn<bool>("startsOn");
        QTest::newRow("switching on") << false;
        QTest::newRow("switching off while covered") << true;
    }

    // The mode follows the stored setting: a refused write is told and leaves the mode as it was,
    // though a right password still uncovers.
    void aSettingThatIsNotStoredChangesNoMode()
    {
        QFETCH(bool, startsOn);
        if (!startsOn) {
            NoteManager store;
            QVERIFY(store.openDatabase(Password));
            QVERIFY(putPrivacySetting(store, SettingsValues::no()));
        }
        Run run;
        QCOMPARE(run.delegate.privacyShieldsShowing(), startsOn);
        run.store.refuseSaves = true;
        ModalDialog::Script dialogs;
        Alert::Script alerts;
        if (startsOn)
            answerPrivacyDialog<DisablePrivacyShieldViewController>(dialogs, Password);
        else
            answerPrivacyDialog<EnablePrivacyShieldViewController>(dialogs, Password);
        alerts.answer(Alert::FirstButton);
        run.delegate.changePrivacyShieldMode(nullptr);
        QCOMPARE(alertMessages(alerts), QStringList { "Privacy could not be changed." });
        QCOMPARE(run.delegate.privacyShieldModeEnabled(), startsOn);
        QVERIFY(!run.delegate.privacyShieldsShowing());
        QCOMPARE(run.store.journals().setting(Settings::privacyEnabled()),
            startsOn ? SettingsValues::yes() : SettingsValues::no());
    }
};

QTEST_MAIN(tst_PrivacyShield)
#include "tst_PrivacyShield.moc"
