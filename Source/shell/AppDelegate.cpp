// SPDX-License-Identifier: MIT
#include "shell/AppDelegate.h"

#include "location/LocationGuru.h"
#include "platform/Application.h"
#include "platform/UserDefaults.h"
#include "shell/UserDefaultsKeys.h"

namespace {

QVariantMap registeredDefaults()
{
    return {
        { UserDefaultsKeys::UITextSize, 1 },
        { UserDefaultsKeys::ShowNoteDeletionConfirmation, true },
        { UserDefaultsKeys::ShowEmptyTrashConfirmation, true },
        { UserDefaultsKeys::CreateNotesInViewerWindow, true },
        { UserDefaultsKeys::VLUpdateAskedForPermission, false },
        { UserDefaultsKeys::VLUpdateFrequency, 7 },
        { UserDefaultsKeys::VLLastCheckedForUpdates, 0.0 },
        { UserDefaultsKeys::EnableHelperApplicationLoginItem, false },
        { UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, true },
        { UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, true },
    };
}

}

void AppDelegate::initialize()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    setupDefaults();
    // The windows of a run come back at the next launch, also after an ordinary quit.
    UserDefaults::standard().setValue(QStringLiteral("NSQuitAlwaysKeepsWindows"), true);
}

void AppDelegate::setupDefaults()
{
    UserDefaults &defaults = UserDefaults::standard();
    defaults.registerDefaults(registeredDefaults());
    defaults.setInitialValues(registeredDefaults());
}

AppDelegate::AppDelegate(QObject *parent)
    : QObject(parent)
{ }

AppDelegate::~AppDelegate() = default;

AppDelegate *AppDelegate::shared()
{
    Application *application = Application::shared();
    return application ? dynamic_cast<AppDelegate *>(application->delegate()) : nullptr;
}

void AppDelegate::awakeFromNib()
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    LocationGuru::shared();
}

void AppDelegate::applicationWillTerminate()
{
    saveAllNotes();
}

void AppDelegate::applicationWillResignActive()
{
    saveAllNotes();
}

void AppDelegate::applicationWillHide()
{
    saveAllNotes();
}

bool AppDelegate::applicationShouldOpenUntitledFile()
{
    return false;
}

bool AppDelegate::connectToDatabase()
{
    return false;
}

void AppDelegate::saveAllNotes()
{
}

void AppDelegate::notesSavedInHelperApplicationObserver()
{
}

void AppDelegate::terminate()
{
    if (Application *application = Application::shared())
        application->terminate();
}
