// SPDX-License-Identifier: MIT
#include "editor/NoteViewController.h"
#include "list/ListViewController.h"
#include "platform/Application.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/WindowRestoration.h"
#include "shared/widgets/ContentTextView.h"
#include "shell/AppDelegate.h"
#include "shell/ChangePasswordViewController.h"
#include "shell/ModalWindowController.h"
#include "store/EntryReads.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/Paperclips.h"
#include "store/RealmShare.h"
#include "store/SaveRequest.h"
#include "store/Setting.h"
#include "store/Settings.h"
#include "store/SettingsValues.h"
#include "support/EditorFixture.h"
#include "support/MemoryKeychain.h"
#include "support/ProgramRun.h"
#include "viewer/WindowController.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// OldPassword is the password init gives each fresh library, and NewPassword is what answerChange
// types into both the new and verify fields. The alert texts are compared word for word with what
// alertMessages records, so they must match the program's wording exactly.
const QString OldPassword = QStringLiteral("secret1");
const QString NewPassword = QStringLiteral("new secret 2");
const QString Success = QStringLiteral("Your password was successfully changed.");
const QString WrongOld = QStringLiteral("The old password is not correct. Would you like to enter it again?");
const QString NotChanged = QStringLiteral("Your password could not be changed.");

// A library whose key file cannot be written, as on a full disk.
class KeyFileStore : public NoteManager
{
public:
    // Set by a test before it starts a change. While it is true, every atomic write through this
    // store reports failure.
    bool failWrites = false;

protected:
    bool writeFileAtomically(const QString &path, const QByteArray &bytes) override
    {
        // The && short-circuits: while failWrites is set, the base write is never attempted, so
        // nothing on disk changes. Reads and everything else still go to NoteManager, so the
        // library opens normally.
        return !failWrites && NoteManager::writeFileAtomically(path, bytes);
    }
};

using Run = TestSupport::ProgramRun<KeyFileStore>;
using TestSupport::alertMessages;

// The change dialog: checks what the old-password field holds from before, types the three
// passwords over it and presses Change (or Cancel).
void answerChange(ModalDialog::Script &script, const std::optional<QString> &oldPassword,
    const QString &expectedOldBefore = QString())
{
    // The lambda is queued in the script and answers the next modal dialog the program runs. What
    // it returns is taken as that dialog's result. It returns -1 in place of a button's result
    // when the dialog is not the expected one or Change stays disabled.
    script.answer([oldPassword, expectedOldBefore](QDialog &dialog) {
        auto *window = qobject_cast<ModalWindowController *>(&dialog);
        // Both casts must succeed: the dialog must be a ModalWindowController whose content is a
        // ChangePasswordViewController. Otherwise sheet is null and the answer is -1.
        auto *sheet = window ? qobject_cast<ChangePasswordViewController *>(window->contentViewController()) : nullptr;
        // expectedOldBefore checks what the sheet kept from the previous round. It is empty the
        // first time, and after Try Again it is the old password typed before.
        if (!sheet || sheet->oldPassword() != expectedOldBefore)
            return -1;
        // std::nullopt means press Cancel without typing anything.
        if (!oldPassword) {
            sheet->cancelButton()->click();
            return dialog.result();
        }
        // keyClicks appends to whatever a field already holds, so the fields are cleared first.
        // Without this, a retained "wrong old password" would be joined with OldPassword and the
        // second try would fail again.
        for (QLineEdit *field : { sheet->oldPasswordTextField(), sheet->newPasswordTextField(), sheet->verifyTextField() })
            field->clear();
        QTest::keyClicks(sheet->oldPasswordTextField(), *oldPassword);
        QTest::keyClicks(sheet->newPasswordTextField(), NewPassword);
        QTest::keyClicks(sheet->verifyTextField(), NewPassword);
        // A disabled Change button means the sheet's rules rejected the input; answering -1 then
        // makes the test fail instead of hanging.
        if (!sheet->changeButton()->isEnabled())
            return -1;
        sheet->changeButton()->click();
        return dialog.result();
    });
}

// Every file below the directory, by relative path.
QMap<QString, QByteArray> filesBelow(const QString &directory)
{
    // Keyed by path relative to the directory, so two snapshots compare file by file. Files that
    // cannot be opened are left out.
    QMap<QString, QByteArray> files;
    QDirIterator it(directory, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(directory).relativeFilePath(path), file.readAll());
    }
    return files;
}

}

// Each test runs against a fresh temporary library locked with OldPassword and a keychain held in
// memory. The keychain is installed once for the whole case and reset before each test.
class tst_PasswordChange : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_data;
    // init empties items and turns refuseWrites off, so no test sees another's keychain state.
    MemoryKeychain m_keychain;
    std::unique_ptr<ScopedKeychain> m_scopedKeychain;

private Q_SLOTS:
    void initTestCase()
    {
        TestSupport::prepareProgramDefaults();
        // Held in a unique_ptr, so the in-memory keychain stays in place until the test object is
        // destroyed.
        m_scopedKeychain = std::make_unique<ScopedKeychain>(m_keychain);
    }

    void init()
    {
        // reset deletes the previous test's temporary directory before a new one is made.
        m_data.reset(new QTemporaryDir);
        QVERIFY(m_data->isValid());
        m_keychain.items.clear();
        m_keychain.refuseWrites = false;
        QVERIFY(TestSupport::prepareProgramLibrary(*m_data, OldPassword, false));
    }

    // A wrong old password, Try Again, then the right one: one success. Only the key file and the
    // keychain changed: the entry files are the same bytes, an unsaved edit stays and saves, and a
    // quick entry sealed under the old password is taken in.
    void wrongThenRight()
    {
        Run run;
        const QString unfiled = *run.store.journals().unfiledFolderIdentifier();
        Paperclips paperclips;
        paperclips.add(Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()),
            QStringLiteral("picture.png"), QStringLiteral("public.png"), TestSupport::pngImage(40, 30, Qt::green),
            TestSupport::pngImage(4, 3, Qt::green), PaperclipStatus::New });
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The note carries a picture, so the change is checked against both the content and the
        // attachment directories.
        const Note pictured = Note::initWithNewIdentifier(unfiled, "with a picture", "with a picture", now, now, now,
            "Europe/Berlin", false, QString(), 0, 0, QByteArray("RTFD body"), paperclips, TagAssignmentLog());
        SaveRequest request;
        request.addNote(pictured);
        QVERIFY(run.store.executeSaveRequest(request));
        // Snapshots taken before the change; after it, the same paths must hold the same bytes.
        const QMap<QString, QByteArray> contents = filesBelow(*run.store.contentDirectoryPath());
        const QMap<QString, QByteArray> attachments = filesBelow(*run.store.attachmentDirectoryPath());
        QVERIFY(!contents.isEmpty());
        QVERIFY(!attachments.isEmpty());

        WindowController *viewer = run.delegate.windowControllers().first();
        viewer->newNote();
        const QString draft = *viewer->noteViewController()->representedNoteIdentifier();
        // The draft is typed into but not saved, so an unsaved edit is pending while the password
        // changes.
        QTextCursor(viewer->noteViewController()->contentTextView()->document()).insertText(QStringLiteral("unsaved"));
        QVERIFY(viewer->isWindowModified());
        {
            // Writes a quick entry sealed under the old password. The scope closes the share
            // before the change starts.
            RealmShare helper(OldPassword);
            QVERIFY(helper.openShare());
            QVERIFY(helper.writeSharedNote(QStringLiteral("from the tray"), QString(), false, QString(), 0.0, 0.0));
        }

        // Answers are used in order. First the dialog gets a wrong old password, and the first
        // alert button (Try Again) answers the WrongOld question. Then the dialog comes back
        // holding that wrong text and gets the right one. The second FirstButton dismisses the
        // success alert.
        ModalDialog::Script dialogs;
        Alert::Script alerts;
        answerChange(dialogs, QStringLiteral("wrong old password"));
        alerts.answer(Alert::FirstButton);
        answerChange(dialogs, OldPassword, QStringLiteral("wrong old password"));
        alerts.answer(Alert::FirstButton);
        // All of the change's dialogs and alerts run inside this call. pendingAnswers being 0
        // shows that every scripted answer was consumed.
        run.delegate.changeEncryptionPassword(nullptr);
        QCOMPARE(dialogs.pendingAnswers(), 0);
        QCOMPARE(alertMessages(alerts), QStringList({ WrongOld, Success }));
        QVERIFY(alerts.records().last().informativeText.contains(QStringLiteral("has also been saved to the keyring")));
        QCOMPARE(m_keychain.items.first().password, NewPassword);

        const QMap<QString, QByteArray> contentsAfter = filesBelow(*run.store.contentDirectoryPath());
        // Only paths from the earlier snapshot are checked, so files added since, such as the
        // saved draft, do not matter. Attachments must match as a whole.
        for (auto it = contents.cbegin(); it != contents.cend(); ++it)
            QCOMPARE(contentsAfter.value(it.key()), it.value());
        QCOMPARE(filesBelow(*run.store.attachmentDirectoryPath()), attachments);
        QVERIFY(viewer->isWindowModified());
        viewer->saveNoteAction(nullptr);
        QVERIFY(!viewer->isWindowModified());
        QVERIFY(run.store.entries().note(draft)->searchable.contains(QStringLiteral("unsaved")));
        bool imported = false;
        for (const Note &note : run.store.entries().allNotes().value_or(QList<Note>()))
            imported = imported || note.summary.contains(QStringLiteral("from the tray"));
        QVERIFY(imported);

        // The shields and the next unlock take the new password only, keychain or not.
        run.delegate.showPrivacyShields();
        QVERIFY(!run.delegate.hidePrivacyShieldsIfValidPassword(OldPassword));
        QVERIFY(run.delegate.hidePrivacyShieldsIfValidPassword(NewPassword));
        // With the keychain empty, opening the library depends only on the password passed in.
        m_keychain.items.clear();
        NoteManager next;
        QVERIFY(!next.openDatabase(OldPassword));
        QVERIFY(next.openDatabase(NewPassword));
        QCOMPARE(next.entries().note(pictured.identifier)->summary, QStringLiteral("with a picture"));
        QCOMPARE(next.entries().attachmentData(paperclips.paperclip(0)->identifier),
            TestSupport::pngImage(40, 30, Qt::green));
    }

    // Cancel in the wrong-password alert, or in the dialog, changes nothing.
    void cancelChangesNothing()
    {
        Run run;
        ModalDialog::Script dialogs;
        Alert::Script alerts;
        answerChange(dialogs, QStringLiteral("wrong old password"));
        // The second button in the WrongOld alert ends the change without showing the dialog
        // again. The next call then cancels in the dialog itself.
        alerts.answer(Alert::SecondButton);
        run.delegate.changeEncryptionPassword(nullptr);
        answerChange(dialogs, std::nullopt);
        run.delegate.changeEncryptionPassword(nullptr);
        QCOMPARE(dialogs.pendingAnswers(), 0);
        QCOMPARE(alertMessages(alerts), QStringList { WrongOld });
        QVERIFY(run.store.verifyPassword(OldPassword));
        // The keychain still holds the old password, so neither cancel path wrote to it.
        QCOMPARE(m_keychain.items.first().password, OldPassword);
    }

    // A change the store refuses is told, the old password still holds, and the dialog comes back
    // with what was typed.
    void aRefusedChangeIsTold()
    {
        Run run;
        // The rewritten key cannot be saved. The scripted answers dismiss the NotChanged alert,
        // then cancel the dialog when it comes back still holding OldPassword.
        run.store.failWrites = true;
        ModalDialog::Script dialogs;
        Alert::Script alerts;
        answerChange(dialogs, OldPassword);
        alerts.answer(Alert::FirstButton);
        answerChange(dialogs, std::nullopt, OldPassword);
        run.delegate.changeEncryptionPassword(nullptr);
        QCOMPARE(dialogs.pendingAnswers(), 0);
        QCOMPARE(alertMessages(alerts), QStringList { NotChanged });
        QVERIFY(run.store.verifyPassword(OldPassword));
        QVERIFY(!run.store.verifyPassword(NewPassword));
    }

    // When the keychain did not take the new password, the success alert does not claim it did.
    void aKeychainMissIsNotClaimed()
    {
        Run run;
        // The keychain refuses the new password, but the store's change still succeeds, as the
        // last check shows.
        m_keychain.refuseWrites = true;
        ModalDialog::Script dialogs;
        Alert::Script alerts;
        answerChange(dialogs, OldPassword);
        alerts.answer(Alert::FirstButton);
        run.delegate.changeEncryptionPassword(nullptr);
        QCOMPARE(alertMessages(alerts), QStringList { Success });
        QVERIFY(!alerts.records().first().informativeText.contains(QStringLiteral("has also been saved to the keyring")));
        QVERIFY(run.store.verifyPassword(NewPassword));
    }
};

// QTEST_MAIN makes an application that can show widgets, which the dialogs and viewer windows
// need.
QTEST_MAIN(tst_PasswordChange)
#include "tst_PasswordChange.moc"
