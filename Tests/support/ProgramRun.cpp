// SPDX-License-Identifier: MIT
#include "support/ProgramRun.h"

#include "list/ListViewController.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "store/Note.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"
#include "store/Setting.h"
#include "store/Settings.h"
#include "store/SettingsValues.h"
#include "viewer/WindowController.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace TestSupport {

// The program name is set before AppDelegate::initialize runs, and the four preference writes come
// after it, so whatever initialize puts under those keys is overwritten by these values.
void prepareProgramDefaults()
{
    UserDefaults::setProgramName(QStringLiteral("larkway"));
    AppDelegate::initialize();
    UserDefaults::standard().setValue(UserDefaultsKeys::VLUpdateAskedForPermission, true);
    UserDefaults::standard().setValue(UserDefaultsKeys::VLUpdateFrequency, 0);
    UserDefaults::standard().setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
    UserDefaults::standard().setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);
}

bool prepareProgramLibrary(const QTemporaryDir &directory, const QString &password, bool privacyMode)
{
    // An invalid directory has no path: the library would go to the root folder.
    if (!directory.isValid())
        return false;
    // Set before the NoteManager below is made, so the library it creates lands in the temporary
    // directory's data folder and not in the user's own data home.
    qputenv("XDG_DATA_HOME", QFile::encodeName(directory.path() + "/data"));
    WindowRestoration::shared().setStateFilePath(directory.path() + "/state/Windows.cbor");
    // A local store: it goes when the function returns, but the library it made stays on disk for
    // the runs that follow.
    NoteManager store;
    if (!store.createDatabase(password))
        return false;
    // A new library starts with privacy mode on.
    if (privacyMode)
        return true;
    // Privacy mode off takes a second save of the setting. Its result is the function's result, so
    // a failed setting write gives false even though the library already exists.
    SaveRequest request;
    request.putSetting(Setting { Settings::privacyEnabled(), SettingsValues::no() });
    return store.executeSaveRequest(request);
}

bool prepareProgramWithLibrary(const QTemporaryDir &directory, const QString &password)
{
    // Defaults first, then the library; the order is the one the two header functions expect.
    prepareProgramDefaults();
    return prepareProgramLibrary(directory, password, false);
}

QString addEntry(NoteManager &store, const QString &journal, const QString &text, const QByteArray &body)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The text goes in as both of the first two text arguments. All three dates are the same
    // current UTC moment, and the zone is fixed, so the entry is dated now.
    const Note note = Note::initWithNewIdentifier(journal, text, text, now, now, now, "Europe/Berlin", false, QString(),
        0, 0, body, Paperclips(), TagAssignmentLog());
    SaveRequest request;
    request.addNote(note);
    // The note has its identifier before the save, so a failed save has to be mapped to empty
    // here.
    return store.executeSaveRequest(request) ? note.identifier : QString();
}

WindowController *showViewerOnEntry(AppDelegate &delegate, const QString &journal, const QString &entry, int patienceMs)
{
    // QList::first needs a non-empty list, so the run must already have made at least one viewer.
    WindowController *viewer = delegate.windowControllers().first();
    viewer->show();
    // On a timeout nothing is selected and null comes back; the journal and entry are only
    // selected in an active viewer.
    if (!QTest::qWaitForWindowActive(viewer, patienceMs))
        return nullptr;
    viewer->selectFolderWithIdentifier(journal);
    viewer->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, true);
    return viewer;
}

void activate(QWidget *window)
{
    // The window system and Qt's own active-window state are both asked, then the function waits.
    window->raise();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    // QVERIFY inside a void helper returns only from activate on failure, so the calling test has
    // to check QTest::currentTestFailed itself.
    QVERIFY(QTest::qWaitForWindowActive(window));
}

QStringList alertMessages(const Alert::Script &alerts)
{
    QStringList messages;
    for (const Alert::Script::Record &record : alerts.records())
        messages << record.messageText;
    return messages;
}

}
