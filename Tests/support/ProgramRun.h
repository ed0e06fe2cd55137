// SPDX-License-Identifier: MIT
#pragma once

#include "platform/Application.h"
#include "platform/ErrorInfo.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/WindowRestoration.h"
#include "shell/AppDelegate.h"
#include "support/EditorFixture.h"

#include <QString>
#include <QStringList>

class NoteManager;
class QTemporaryDir;
class QWidget;
class WindowController;

namespace TestSupport {

// Once per test program: the main program's defaults, with launches past the update question that
// never look for updates, and no questions about the helper at login.
void prepareProgramDefaults();

// Points the data home and the window state file into the directory and makes a library there with
// the password, privacy mode on or off. False when the directory or the library could not be made.
bool prepareProgramLibrary(const QTemporaryDir &directory, const QString &password, bool privacyMode);

// Both, for a test program whose runs share one library, privacy mode off.
bool prepareProgramWithLibrary(const QTemporaryDir &directory, const QString &password);

enum class Restoration { None, LastRunsWindows };

// One run of the program as its entry runs it: early unlock, the restoration of the last run's
// windows when asked, launching; quit() takes the ordinary quit path.
template <typename Store = RefusingNoteManager, Restoration restoration = Restoration::None>
struct ProgramRun
{
    ProgramRun()
        : application(&delegate)
    {
        delegate.awakeFromNib();
        if constexpr (restoration == Restoration::LastRunsWindows)
            restorationErrors = WindowRestoration::shared().restoreWindows();
        delegate.applicationDidFinishLaunching();
    }
    void quit() { application.terminate(); }

    Store store;
    AppDelegate delegate { &store };
    Application application;
    QList<ErrorInfo> restorationErrors;
};

// Adds an entry with the text to the journal; its identifier, or empty when the save failed.
QString addEntry(NoteManager &store, const QString &journal, const QString &text,
    const QByteArray &body = QByteArrayLiteral("RTFD body"));

// The run's first viewer, shown and active, on the journal with the entry selected in its list; null
// when it did not become active within patienceMs.
WindowController *showViewerOnEntry(
    AppDelegate &delegate, const QString &journal, const QString &entry, int patienceMs);

// Brings the window to the front and waits until it is active.
void activate(QWidget *window);

QStringList alertMessages(const Alert::Script &alerts);

}
