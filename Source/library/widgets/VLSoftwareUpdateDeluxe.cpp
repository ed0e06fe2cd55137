// SPDX-License-Identifier: MIT
#include "library/widgets/VLSoftwareUpdateDeluxe.h"

#include "library/SoftwareUpdateNotifications.h"
#include "library/SoftwareUpdateSupport.h"
#include "library/StringExtensions.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <QLabel>
#include <QtDebug>

using SoftwareUpdateSupport::dictionaryValue;
using SoftwareUpdateSupport::stringValue;

namespace {

// Looks up the stored skipped version under key in the standard user defaults.
bool isSkipped(const QString &key, const QString &version)
{
    return SoftwareUpdateSupport::isSkipped(UserDefaults::standard(), key, version);
}

// The reason text completes the sentence "Skipping software update because …".
void warn(const char *reason)
{
    qWarning("Warning: Skipping software update because %s", reason);
}

}

// Made on the first call and never deleted. The static is initialised only once, even if several
// threads race.
VLSoftwareUpdateDeluxe *VLSoftwareUpdateDeluxe::sharedInstance()
{
    static VLSoftwareUpdateDeluxe *shared = new VLSoftwareUpdateDeluxe;
    return shared;
}

VLSoftwareUpdateDeluxe::VLSoftwareUpdateDeluxe(QObject *parent)
    : SoftwareUpdateController(parent)
{ }

// Compares the keys as plain strings and keeps the largest, or gives nullopt when the product has
// no keys. For example, keys "9" and "10" give "9", because '9' sorts after '1'.
std::optional<QString> VLSoftwareUpdateDeluxe::figureLatestMajorVersion(const QVariantMap &product)
{
    std::optional<QString> latest;
    for (auto it = product.cbegin(); it != product.cend(); ++it) {
        if (!latest || *latest < it.key())
            latest = it.key();
    }
    return latest;
}

// All four flags are reset before anything else. Every early return below then leaves a clean
// state, and a pending minor offer from an earlier check cannot see a stale m_updateClicked.
void VLSoftwareUpdateDeluxe::decide(const std::optional<QVariantMap> &list, const Context &context)
{
    m_handlingMajorVersionChange = false;
    m_osVersionRequirementMet = true;
    m_updateClicked = false;
    m_hasHelperApps = false;

    const SoftwareUpdateBundle &bundle = context.bundle;
    // The executable names the product entry, and the short version gives both the major key and
    // the comparison value. An empty value for any of the three keys checked here stops the check
    // quietly, without an alert.
    if (bundle.executable.isEmpty() || bundle.shortVersion.isEmpty() || bundle.iconFile.isEmpty()) {
        qWarning("Warning: Skipping software update because a key attribute in this program's Info.plist file is "
                 "either nil or empty.");
        return;
    }
    if (!list) {
        if (context.displayErrors)
            showAlert(text(QStringLiteral("Failed to contact Vestrel on the Internet")),
                text(QStringLiteral("Please try again later.")));
        return;
    }
    const std::optional<QVariantMap> product = dictionaryValue(*list, bundle.executable);
    if (!product) {
        if (context.displayErrors)
            showAlert(text(QStringLiteral("Can't get current version number for this product")),
                text(QStringLiteral("This product has not yet been given a version on our server. Please try again "
                                    "later.")));
        return;
    }
    const QString running = bundle.shortVersion;
    // The major version is the first character only, so "12.3" has the major "1".
    const QString runningMajor = running.left(1);
    // Without an entry for the running major, no check is made at all, even when a newer major
    // version is listed.
    const std::optional<QVariantMap> runningEntry = dictionaryValue(*product, runningMajor);
    if (!runningEntry) {
        warn("we can't retrieve for the major version of the application.");
        return;
    }
    const std::optional<QString> latestMajor = figureLatestMajorVersion(*product);
    if (!latestMajor) {
        warn("we can't determine the latest available major version of the software.");
        return;
    }
    const std::optional<QVariantMap> latestEntry = dictionaryValue(*product, *latestMajor);
    if (!latestEntry) {
        warn("we can't determine the info for the latest major version of the software.");
        return;
    }
    const std::optional<QString> latestVersion = stringValue(*latestEntry, QStringLiteral("CurrentVersion"));
    if (!latestVersion) {
        warn("we can't determine the short version of the latest major version of the software.");
        return;
    }

    // This is a string comparison. Because the running major has an entry, latestMajor is never
    // smaller than it, so this branch is the upgrade case and the other branch is the equal case.
    if (runningMajor < *latestMajor) {
        m_handlingMajorVersionChange = true;
        // After the upgrade, unless it was downloaded, the newest version of the running major one.
        auto offerMinorUpdate = [this, context, running, entry = *runningEntry] {
            const std::optional<QString> current = stringValue(entry, QStringLiteral("CurrentVersion"));
            // The minor offer is dropped in four cases: the user already chose to download the
            // upgrade, the entry has no CurrentVersion, the running version is not older as a
            // plain string, or that version was skipped.
            if (m_updateClicked || !current || !(running < *current) || isSkipped(SkipUpdateKey, *current))
                return;
            showAlert(text(QStringLiteral("An update of the version you are using is also available.")),
                text(QStringLiteral("It is presented next.")));
            // The flag is cleared before the window is shown. fillWindow, releaseNotesKey and
            // skipKey then use the minor-update wording, the minor notes and SkipUpdateKey.
            m_handlingMajorVersionChange = false;
            showUserChanges(context, entry);
        };
        // When the upgrade's version was skipped, the minor offer is made straight away.
        // m_updateClicked is still false here, because it was reset above.
        if (isSkipped(SkipUpgradeKey, *latestVersion))
            offerMinorUpdate();
        else
            showUserChanges(context, *latestEntry, offerMinorUpdate);
        return;
    }
    // Here the running major is the latest major, so latestEntry is the running major's own entry.
    if (isSkipped(SkipUpdateKey, *latestVersion))
        return;
    // This is a plain string comparison. "1.4" < "1.5" is offered, but "1.9" vs "1.10" is not,
    // because '9' sorts after '1'.
    if (running < *latestVersion)
        showUserChanges(context, *latestEntry);
    else
        showLatestMajorVersionIsCurrent(context);
}

// Helper programs are recorded only when "HasHelperApps" holds an actual boolean true. Any other
// type, such as a string, leaves the value false.
void VLSoftwareUpdateDeluxe::fillWindow(const Context &context, const QVariantMap &entry)
{
    const QVariant helpers = entry.value(QStringLiteral("HasHelperApps"));
    m_hasHelperApps = helpers.typeId() == QMetaType::Bool && helpers.toBool();
    const QString version = stringValue(entry, QStringLiteral("CurrentVersion")).value_or(QString());
    // The English texts are keys into the string table, and text() looks them up. The %@ marks are
    // filled in order by fillFormat.
    const QString header = m_handlingMajorVersionChange
        ? QStringLiteral("MAJOR UPGRADE ALERT: %@ %@ is now available to download.")
        : QStringLiteral("MINOR UPDATE ALERT: %@ %@ is now available to download.");
    const QString secondary = m_handlingMajorVersionChange
        ? QStringLiteral("You're currently using version %@. Click Download to learn more or click Ignore to skip "
                         "this upgrade. Here's some more details on this upgrade:")
        : QStringLiteral("You're currently using version %@. Click Download to learn more or click Ignore to skip "
                         "this update. Here's some more details on this update:");
    headerTxt()->setText(StringExtensions::fillFormat(text(header), { context.bundle.executable, version }));
    secondaryTxt()->setText(StringExtensions::fillFormat(text(secondary), { context.bundle.shortVersion }));
}

QString VLSoftwareUpdateDeluxe::releaseNotesKey() const
{
    return m_handlingMajorVersionChange ? QStringLiteral("MajorChangesURL") : QStringLiteral("MinorChangesURL");
}

QString VLSoftwareUpdateDeluxe::minimumOSText(qint64 minimum) const
{
    return SoftwareUpdateSupport::minimumOSText(minimum, true);
}

// m_updateClicked is set before any dialog appears, so the follow-up minor offer stays silent even
// if the download is then declined. The OS warning only informs: the confirmation follows either
// way.
void VLSoftwareUpdateDeluxe::updateClicked()
{
    m_updateClicked = true;
    if (!m_osVersionRequirementMet)
        showAlert(text(QStringLiteral("Your system does not meet the minimum OS version required to run this update.")),
            text(QStringLiteral("You can download this update if you wish, but you will not be able to run it until "
                                "you update to a newer version of your operating system.")));
    if (confirmDownload(text(QStringLiteral("Do you want to download the new version now?")),
            text(QStringLiteral("To install it, quit this program, find it in your file manager, move it to the "
                                "Trash and empty the Trash. Then download and install the new version."))))
        endWithDownload();
}

// Runs from didOpenDownload. The flag comes from the entry that fillWindow last filled.
void VLSoftwareUpdateDeluxe::broadcastQuitHelperApplications()
{
    if (m_hasHelperApps)
        NotificationCenter::defaultCenter().post(VLSoftwareUpdateDeluxeQuitHelperAppsNotification);
}
