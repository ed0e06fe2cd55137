// SPDX-License-Identifier: MIT
#include "library/widgets/VLSoftwareUpdate.h"

#include "library/SoftwareUpdateSupport.h"
#include "library/StringExtensions.h"
#include "library/VLBackgroundPropertyListDownloader.h"
#include "library/VersionString.h"
#include "platform/UserDefaults.h"

#include <QEventLoop>
#include <QLabel>
#include <QtDebug>

// Made on the first call and never deleted. The initialisation of a function-local static runs
// only once, even when several threads make the first call together.
VLSoftwareUpdate *VLSoftwareUpdate::sharedInstance()
{
    static VLSoftwareUpdate *shared = new VLSoftwareUpdate;
    return shared;
}

VLSoftwareUpdate::VLSoftwareUpdate(QObject *parent)
    : SoftwareUpdateController(parent)
{ }

// Gives nullopt in two cases: when there is no list at all, because the download failed, and when
// the list has no entry under the product's name. The alert for each case appears only when
// displayErrors is true, so a quiet background check fails silently.
std::optional<QVariantMap> VLSoftwareUpdate::productEntry(
    const std::optional<QVariantMap> &list, const QString &product, bool displayErrors)
{
    if (!list) {
        if (displayErrors)
            showAlert(text(QStringLiteral("Failed to contact Vestrel on the Internet")),
                text(QStringLiteral("Please try again later.")));
        return std::nullopt;
    }
    std::optional<QVariantMap> entry = SoftwareUpdateSupport::dictionaryValue(*list, product);
    if (!entry && displayErrors)
        showAlert(text(QStringLiteral("Can't get current version number for this product")),
            text(QStringLiteral("This product has not yet been given a version on our server. Please try again "
                                "later.")));
    return entry;
}

// Turns the asynchronous download into a blocking call. It spins a local event loop until the
// downloader's callback has stored the list.
std::optional<QString> VLSoftwareUpdate::getLatestVersion(const SoftwareUpdateBundle &bundle)
{
    // The outer optional records whether the callback has run at all. The inner one records
    // whether a list was actually obtained.
    std::optional<std::optional<QVariantMap>> arrived;
    QEventLoop loop;
    VLBackgroundPropertyListDownloader::beginBackgroundDownloadOfDictionaryWithContentsOfURL(
        SoftwareUpdateSupport::listURL(listFileName(), UserDefaults::standard()), this,
        [&arrived, &loop](const QUrl &, const std::optional<QVariantMap> &list, const QVariant &) {
            arrived = list;
            loop.quit();
        },
        {});
    // The callback may already have run before this point. In that case its quit() came before
    // exec(), and entering the loop now would wait forever, so the loop is entered only while
    // nothing has arrived.
    if (!arrived)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    const std::optional<QVariantMap> entry = productEntry(*arrived, bundle.executable, displayErrors());
    return entry ? SoftwareUpdateSupport::stringValue(*entry, QStringLiteral("CurrentVersion")) : std::nullopt;
}

// Resets both flags first. Otherwise a previous check's major-change or OS result would carry over
// into this window's wording, its release-notes key and updateClicked.
void VLSoftwareUpdate::decide(const std::optional<QVariantMap> &list, const Context &context)
{
    m_majorVersionChanged = false;
    m_osVersionRequirementMet = true;

    const std::optional<QVariantMap> entry = productEntry(list, context.bundle.executable, context.displayErrors);
    if (!entry)
        return;
    const QString running = context.bundle.shortVersion;
    if (running.isEmpty()) {
        qWarning("Warning: Skipping software update because CFBundleShortVersionString key is not set (or is set but "
                 "empty) in this program's Info.plist file.");
        return;
    }
    const QString current
        = SoftwareUpdateSupport::stringValue(*entry, QStringLiteral("CurrentVersion")).value_or(QString());
    if (current.isEmpty()) {
        qWarning("Warning: Skipping software update because CurrentVersion key is not set (or is set but empty) in "
                 "the versions plist file on the Web server.");
        return;
    }
    // The user's earlier "skip" is checked against this exact CurrentVersion, through the value
    // stored under SkipUpdateKey.
    if (SoftwareUpdateSupport::isSkipped(UserDefaults::standard(), SkipUpdateKey, current))
        return;
    // The offer is made only when compareVersionStrings reports the running version as older (-1).
    // An equal or newer running version gets the "already current" message instead.
    if (compareVersionStrings(running, current) == -1) {
        // Only the first character is compared. For example, "1.4" to "2.0" gives "1" vs "2", a
        // major change, and "9.2" to "10.0" gives "9" vs "1", also a change. But "1.4" to "10.0"
        // gives "1" vs "1", which counts as no change.
        m_majorVersionChanged = running.left(1) != current.left(1);
        showUserChanges(context, *entry);
    } else {
        showLatestMajorVersionIsCurrent(context);
    }
}

// The header names the product and the offered version. The secondary text is cleared and hidden,
// so nothing from a previous window stays visible.
void VLSoftwareUpdate::fillWindow(const Context &context, const QVariantMap &entry)
{
    const QString current
        = SoftwareUpdateSupport::stringValue(entry, QStringLiteral("CurrentVersion")).value_or(QString());
    headerTxt()->setText(
        StringExtensions::fillFormat(text(QStringLiteral("A newer version of %@ (version %@) is now available.")),
            { context.bundle.executable, current }));
    secondaryTxt()->clear();
    secondaryTxt()->hide();
}

// Depends on m_majorVersionChanged, which decide sets before showUserChanges fills the window. A
// major change points to the "ChangesFileURL" notes and any other change to the
// "FreeChangesFileURL" notes.
QString VLSoftwareUpdate::releaseNotesKey() const
{
    return m_majorVersionChanged ? QStringLiteral("ChangesFileURL") : QStringLiteral("FreeChangesFileURL");
}

QString VLSoftwareUpdate::minimumOSText(qint64 minimum) const
{
    return SoftwareUpdateSupport::minimumOSText(minimum, false);
}

// A major change always needs a confirmation first. Otherwise an unmet OS requirement needs a
// confirmation that explains it. Any other case downloads at once. In this file decide only ever
// resets m_osVersionRequirementMet to true.
void VLSoftwareUpdate::updateClicked()
{
    if (m_majorVersionChanged) {
        if (confirmDownload(text(QStringLiteral("Do you want to download the new version now?")), {}))
            endWithDownload();
        return;
    }
    if (!m_osVersionRequirementMet) {
        if (confirmDownload(
                text(QStringLiteral("Your system does not meet the minimum OS version required to run this update.")),
                text(QStringLiteral("You can download this update if you wish, but you will not be able to run it "
                                    "until you update to a newer version of your operating system. Do you still "
                                    "wish to download this update?"))))
            endWithDownload();
        return;
    }
    endWithDownload();
}
