// SPDX-License-Identifier: MIT
#pragma once

#include "library/widgets/SoftwareUpdateController.h"

#include <QString>

// The program's update checker. The versions list "versionsdeluxe.plist" holds, for each product,
// one entry per major version (the first character of a version text); versions and majors order
// as plain strings. A newer major version is offered as an upgrade, and then, unless the user chose
// Download, a newer version of the running major version as an update. A product with helper
// programs has them quit (VLSoftwareUpdateDeluxeQuitHelperAppsNotification) when it is downloaded.
class VLSoftwareUpdateDeluxe : public SoftwareUpdateController
{
    Q_OBJECT
public:
    // The version of a skipped major upgrade, and of a skipped minor update.
    static inline const QString SkipUpgradeKey = QStringLiteral("VLSoftwareUpdateDeluxeSkipUpgradeKey");
    static inline const QString SkipUpdateKey = QStringLiteral("VLSoftwareUpdateDeluxeSkipUpdateKey");

    // The one checker of the run, made on first use.
    static VLSoftwareUpdateDeluxe *sharedInstance();
    explicit VLSoftwareUpdateDeluxe(QObject *parent = nullptr);

    // The largest major-version key of a product; none for an empty product.
    static std::optional<QString> figureLatestMajorVersion(const QVariantMap &product);

    bool handlingMajorVersionChange() const { return m_handlingMajorVersionChange; }
    bool osVersionRequirementMet() const { return m_osVersionRequirementMet; }
    bool updateWasClicked() const { return m_updateClicked; }
    bool hasHelperApps() const { return m_hasHelperApps; }

    void updateClicked() override;
    // Asks the helper programs to quit, when the offered entry says it has some.
    void broadcastQuitHelperApplications();

protected:
    QString listFileName() const override { return QStringLiteral("versionsdeluxe.plist"); }
    QString stringTable() const override { return QStringLiteral("VLSoftwareUpdateDeluxe"); }
    void decide(const std::optional<QVariantMap> &list, const Context &context) override;
    void fillWindow(const Context &context, const QVariantMap &entry) override;
    QString releaseNotesKey() const override;
    QString releaseDateKey() const override { return QStringLiteral("MinorReleaseDate"); }
    QString minimumOSText(qint64 minimum) const override;
    QString skipKey() const override { return m_handlingMajorVersionChange ? SkipUpgradeKey : SkipUpdateKey; }
    void didOpenDownload() override { broadcastQuitHelperApplications(); }

private:
    bool m_handlingMajorVersionChange = false;
    bool m_updateClicked = false;
    bool m_hasHelperApps = false;
};
