// SPDX-License-Identifier: MIT
#include "shell/UpdateChecks.h"

#include "library/SoftwareUpdateNotifications.h"
#include "library/widgets/VLSoftwareUpdateDeluxe.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "shell/AppDelegate.h"

#include <limits>

namespace {

// Seconds since 1 January 2001, 00:00 UTC, by the program's clock.
double secondsSinceReferenceDate()
{
    constexpr qint64 referenceDateMSecs = 978307200000LL;
    // Subtracting in whole milliseconds before dividing keeps the fraction of a second, matching
    // the double stored as the last check time.
    return double(Clock::shared().nowMSecs() - referenceDateMSecs) / 1000.0;
}

}

UpdateChecks::UpdateChecks(AppDelegate &delegate)
    : m_delegate(delegate)
{ }

void UpdateChecks::checkForUpdatesAction(QObject *sender)
{
    VLSoftwareUpdateDeluxe *checker = VLSoftwareUpdateDeluxe::sharedInstance();
    if (!checker)
        return;
    // The sender picks the mode: the menu passes itself, the launch check passes null, so a silent
    // check neither reports "up to date" nor shows errors, and loads in the background.
    const bool interactive = sender != nullptr;
    checker->setTellIfUpToDate(interactive);
    checker->setDisplayErrors(interactive);
    checker->setLoadInBackground(!interactive);
    checker->checkForUpdateUsingBundle(SoftwareUpdateBundle::mainBundle());
}

void UpdateChecks::checkForUpdatesIfNeeded()
{
    UserDefaults &defaults = UserDefaults::standard();
    // Once permission has been asked, the stored frequency in days decides; the alert below is
    // never shown again.
    if (defaults.boolValue(UserDefaultsKeys::VLUpdateAskedForPermission)) {
        constexpr qint64 secondsPerDay = 86400;
        const qint64 frequency = defaults.integerValue(UserDefaultsKeys::VLUpdateFrequency);
        // Days whose seconds do not fit an integer can only come from an edited file: never check.
        if (frequency < 1 || frequency > std::numeric_limits<qint64>::max() / secondsPerDay)
            return;
        const double lastChecked = defaults.doubleValue(UserDefaultsKeys::VLLastCheckedForUpdates);
        const double now = secondsSinceReferenceDate();
        // With a frequency of 7 the threshold is 604800 seconds; a last check time later than now
        // (the clock set back) gives a negative difference, so no check runs until the clock
        // passes it.
        if (now - lastChecked > double(frequency * secondsPerDay)) {
            checkForUpdatesAction(nullptr);
            // Stored only when a check started, so a launch that skips does not push the next
            // check back.
            defaults.setValue(UserDefaultsKeys::VLLastCheckedForUpdates, now);
        }
        return;
    }

    // Reached until some answer is given: every path below sets the asked flag, so the question
    // comes once.
    Alert question;
    question.setMessageText(QStringLiteral("Do you want to check for an updated version?"));
    question.setInformativeText(
        QStringLiteral("To ensure that you are using the latest version, this software can automatically check for "
                       "updates. You can change the update setting in the Preferences window.\n\nNo personal "
                       "information will be transmitted."));
    question.addButton(QStringLiteral("Check Now"));
    question.addButton(QStringLiteral("Never Check"));
    question.addButton(QStringLiteral("Later"));
    switch (question.runModal()) {
    case Alert::FirstButton:
        // A non-null sender makes this a visible check that also reports when the version is
        // current.
        checkForUpdatesAction(&m_delegate);
        break;
    case Alert::SecondButton:
        // A frequency of 0 fails the "< 1" test above, so every later launch returns without
        // checking.
        defaults.setValue(UserDefaultsKeys::VLUpdateFrequency, 0);
        break;
    // "Later" keeps the frequency; the next check then waits one full period from now.
    default:
        break;
    }
    // Starting the count from this answer, also after "Check Now", whose check ran just above.
    defaults.setValue(UserDefaultsKeys::VLLastCheckedForUpdates, secondsSinceReferenceDate());
    defaults.setValue(UserDefaultsKeys::VLUpdateAskedForPermission, true);
}
