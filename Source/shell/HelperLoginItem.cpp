// SPDX-License-Identifier: MIT
#include "shell/HelperLoginItem.h"

#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "shell/ShellDialogs.h"

#include <QCoreApplication>
#include <QDir>

namespace {

// The helper's autostart entry and its name on the session bus.
const QString helperIdentifier = QStringLiteral("com.vestrel.LarkwayHelper");

// A question about Larkway Helper, answered Yes or No; informationKey names its explanation.
HelperLoginItem::Reply askAboutHelper(const QString &question, const char *informationKey)
{
    // Yes is added first and No second, so the result maps onto Alert::FirstButton and
    // Alert::SecondButton.
    Alert alert;
    alert.setMessageText(question);
    alert.setInformativeText(ShellDialogs::applicationText(informationKey,
        "Larkway Helper runs in the background and lets you create journal entries from the panel's tray "
        "even when Larkway isn't running."));
    alert.addButton(ShellDialogs::applicationText("generic.button.yes", "Yes"));
    alert.addButton(ShellDialogs::applicationText("generic.button.no", "No"));
    // At logout nobody answers: the question must not hold the session's end, nor count as No.
    alert.setClosesWhenUnattended(true);
    switch (alert.runModal()) {
    case Alert::FirstButton:
        return HelperLoginItem::Reply::Yes;
    case Alert::SecondButton:
        return HelperLoginItem::Reply::No;
    // Every result other than the two buttons lands here, so an unattended close is never read as
    // No.
    default:
        return HelperLoginItem::Reply::Unanswered;
    }
}

}

LoginItem HelperLoginItem::helperLoginItem() const
{
    // setHelperProgramPath overrides the program; otherwise it is larkway-helper beside this
    // executable, e.g. /usr/bin/larkway-helper.
    const QString program
        = m_helperProgramPath.value_or(QCoreApplication::applicationDirPath() + QStringLiteral("/larkway-helper"));
    // helperIdentifier fills two roles: the entry's identifier and the helper's name on the
    // session bus.
    return LoginItem(helperIdentifier, QStringLiteral("Larkway Helper"), program, helperIdentifier);
}

bool HelperLoginItem::enableHelperApplicationLoginItem()
{
    const LoginItem item = helperLoginItem();
    const LoginItem::Result result = item.enable();
    // Only Switched counts as success; every other result gets an alert and a false answer.
    if (result == LoginItem::Result::Switched)
        return true;
    // ProgramUnusable points at the helper program; every other failure is reported as an entry
    // file that could not be written, naming item.entryPath().
    const QString information = result == LoginItem::Result::ProgramUnusable
        ? ShellDialogs::applicationText("helper-application-login-item-failed.missing-helper.information",
            "The program \"larkway-helper\" is missing beside Larkway, or cannot be started from where it is. "
            "Reinstall Larkway to get it back.")
        : ShellDialogs::applicationText("helper-application-login-item-failed.not-written.information",
            "The file \"%1\" could not be written. Check that the folder belongs to you and can be written to.")
              .arg(QDir::toNativeSeparators(item.entryPath()));
    ShellDialogs::runAlert(ShellDialogs::applicationText("helper-application-login-item-failed.question",
                               "Larkway Helper could not be set to start at login."),
        information);
    // The stored preference is set back to false, so it does not claim a login item that was never
    // made.
    UserDefaults::standard().setValue(UserDefaultsKeys::EnableHelperApplicationLoginItem, false);
    return false;
}

bool HelperLoginItem::disableHelperApplicationLoginItem()
{
    // Unlike enabling, a failure here shows no alert and leaves the stored preference alone.
    return helperLoginItem().disable() == LoginItem::Result::Switched;
}

bool HelperLoginItem::isHelperApplicationLoginItemEnabled()
{
    // The item needs only the identifiers, so this stays static and does not depend on
    // setHelperProgramPath.
    return LoginItem(helperIdentifier, QString(), QString(), helperIdentifier).isEnabled();
}

void HelperLoginItem::recordHelperApplicationLoginItem(UserDefaults &defaults)
{
    // What is stored is the actual state of the entry, not the user's last answer.
    defaults.setValue(UserDefaultsKeys::EnableHelperApplicationLoginItem, isHelperApplicationLoginItemEnabled());
}

HelperLoginItem::Reply HelperLoginItem::shouldEnableHelperApplicationLoginItem()
{
    // Both questions go through askAboutHelper, and each passes its own key for the explanation
    // text.
    return askAboutHelper(ShellDialogs::applicationText("should-enable-helper-application-login-item.question",
                              "Would you like to launch Larkway Helper?"),
        "should-enable-helper-application-login-item.information");
}

HelperLoginItem::Reply HelperLoginItem::shouldDisableHelperApplicationLoginItem()
{
    return askAboutHelper(ShellDialogs::applicationText("should-disable-helper-application-login-item.question",
                              "Would you like to quit Larkway Helper?"),
        "should-disable-helper-application-login-item.information");
}

void HelperLoginItem::quitHelperAppsNotification()
{
    // The result of disabling is ignored, and unlike a failed enable it never touches the stored
    // preference.
    disableHelperApplicationLoginItem();
}
