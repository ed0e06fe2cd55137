// SPDX-License-Identifier: MIT
#pragma once

#include "library/widgets/SoftwareUpdateController.h"

#include <QString>

// The simpler update checker: the versions list "versions.plist" holds one entry per product, whose
// "CurrentVersion" is compared with the running version by number (compareVersionStrings), with one
// skip key and no helper programs. The program carries it, but nothing starts it.
class VLSoftwareUpdate : public SoftwareUpdateController
{
    Q_OBJECT
public:
    // The version of a skipped update.
    static inline const QString SkipUpdateKey = QStringLiteral("VLSoftwareUpdateSkipUpdate");

    static VLSoftwareUpdate *sharedInstance();
    explicit VLSoftwareUpdate(QObject *parent = nullptr);

    // The product's newest version from the list, waited for on the main thread; none (after an
    // alert when displayErrors) when the list or the product's entry could not be had.
    std::optional<QString> getLatestVersion(const SoftwareUpdateBundle &bundle);

    // The offered version has another major version (first character) than the running one.
    bool majorVersionChanged() const { return m_majorVersionChanged; }
    bool osVersionRequirementMet() const { return m_osVersionRequirementMet; }

    void updateClicked() override;

protected:
    QString listFileName() const override { return QStringLiteral("versions.plist"); }
    QString stringTable() const override { return QStringLiteral("VLSoftwareUpdate"); }
    void decide(const std::optional<QVariantMap> &list, const Context &context) override;
    void fillWindow(const Context &context, const QVariantMap &entry) override;
    QString releaseNotesKey() const override;
    QString releaseDateKey() const override { return QStringLiteral("ReleaseDate"); }
    QString minimumOSText(qint64 minimum) const override;
    QString skipKey() const override { return SkipUpdateKey; }

private:
    // The product's entry; none, after an alert when displayErrors, when the list or the entry is missing.
    std::optional<QVariantMap> productEntry(
        const std::optional<QVariantMap> &list, const QString &product, bool displayErrors);

    bool m_majorVersionChanged = false;
};
