// SPDX-License-Identifier: MIT
#pragma once

#include "library/SoftwareUpdateBundle.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class DateFormatter;
class QDialog;
class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;

// What the two update checkers share: starting a check of a versions list, the window that offers
// one version (release notes, icon, texts) as a modal window or as a sheet on a window, the
// up-to-date message and opening the download in the browser. The subclass takes the decision.
//
// One decision runs at a time, with the flags that were set when its check started; a list that
// arrives while another check waits or decides is dropped.
class SoftwareUpdateController : public QObject
{
    Q_OBJECT
public:
    // How the update window ends.
    static constexpr int DownloadCode = -1000;
    static constexpr int LaterCode = -1001;
    // The largest release notes shown.
    static constexpr qint64 MaximumNotesSize = 4 * 1024 * 1024;

    ~SoftwareUpdateController() override;

    // Say so when nothing newer exists (true at first).
    bool tellIfUpToDate() const { return m_tellIfUpToDate; }
    void setTellIfUpToDate(bool tell) { m_tellIfUpToDate = tell; }
    // Show the alerts for an unreachable list or an unlisted product (true at first).
    bool displayErrors() const { return m_displayErrors; }
    void setDisplayErrors(bool display) { m_displayErrors = display; }
    // Fetch the list without waiting for it (false at first). Otherwise a small modal box waits for
    // it, and its Cancel ends the check silently.
    bool loadInBackground() const { return m_loadInBackground; }
    void setLoadInBackground(bool background) { m_loadInBackground = background; }

    void checkForUpdateUsingBundle(const SoftwareUpdateBundle &bundle) { checkForUpdateUsingBundle(bundle, nullptr); }
    // In the background this returns at once; otherwise after the whole decision, modal windows
    // included. With a window, offers and the up-to-date message are sheets on it.
    void checkForUpdateUsingBundle(const SoftwareUpdateBundle &bundle, QWidget *window);
    // A check is waiting for its list, or a decision is running.
    bool isBusy() const { return m_waiting || m_deciding || m_sheetShowing; }

    // The update window, made on first use and kept.
    QDialog *window();
    QLabel *releaseDateTxt() { return window() ? m_releaseDateTxt : nullptr; }
    QLabel *iconImg() { return window() ? m_iconImg : nullptr; }
    QLabel *headerTxt() { return window() ? m_headerTxt : nullptr; }
    QLabel *secondaryTxt() { return window() ? m_secondaryTxt : nullptr; }
    QLabel *versionNumberTxt() { return window() ? m_versionNumberTxt : nullptr; }
    QLabel *minimumOSTxt() { return window() ? m_minimumOSTxt : nullptr; }
    QTextEdit *whatsNewTxt() { return window() ? m_whatsNewTxt : nullptr; }
    QPushButton *downloadButton() { return window() ? m_downloadButton : nullptr; }
    QPushButton *laterButton() { return window() ? m_laterButton : nullptr; }
    QPushButton *skipButton() { return window() ? m_skipButton : nullptr; }
    // The release notes of the window's offer have arrived (or failed).
    bool notesLoaded() const { return m_notesLoaded; }

    // Window actions: Download, later, skip this version.
    virtual void updateClicked() = 0;
    void laterClicked();
    void skipClicked();
    // A sheet ended: Download opens the address it was shown for.
    void sheetDidEnd(int returnCode, const std::optional<QUrl> &downloadURL);

protected:
    struct Context
    {
        SoftwareUpdateBundle bundle;
        QPointer<QWidget> parentWindow; // offers are sheets on it while it exists
        bool tellIfUpToDate = true;
        bool displayErrors = true;
    };

    explicit SoftwareUpdateController(QObject *parent = nullptr);

    // The list's file on the update server, and the string table and window name.
    virtual QString listFileName() const = 0;
    virtual QString stringTable() const = 0;
    // Takes the decision for a list (none when it could not be had).
    virtual void decide(const std::optional<QVariantMap> &list, const Context &context) = 0;
    // The window's own texts for an offer, and what it needs to know of the entry.
    virtual void fillWindow(const Context &context, const QVariantMap &entry) = 0;
    virtual QString releaseNotesKey() const = 0;
    virtual QString releaseDateKey() const = 0;
    virtual QString minimumOSText(qint64 minimum) const = 0;
    virtual QString skipKey() const = 0;
    // Download opened the address of the offer.
    virtual void didOpenDownload() { }

    // A text of the string table, keyed by its English text.
    QString text(const QString &english) const;
    void showAlert(const QString &message, const QString &information = {});
    // Asks with the buttons Download and Cancel; true for Download.
    bool confirmDownload(const QString &message, const QString &information);
    // Fills and shows the window for one entry; then runs when it has ended.
    void showUserChanges(const Context &context, const QVariantMap &entry, std::function<void()> then = {});
    // "This copy of <name> is up to date.", when the context asks for it.
    void showLatestMajorVersionIsCurrent(const Context &context, std::function<void()> then = {});
    // Ends the window with Download.
    void endWithDownload();

    bool m_osVersionRequirementMet = true;

private:
    void dictionaryDidFinishDownloadingAtURL(
        const QUrl &url, const std::optional<QVariantMap> &list, const Context &context);
    void loadWindow();
    void loadReleaseNotes(const QVariant &address);
    void showReleaseNotes(const std::optional<QByteArray> &document);
    void openDownload(const std::optional<QUrl> &address);

    bool m_tellIfUpToDate = true;
    bool m_displayErrors = true;
    bool m_loadInBackground = false;
    bool m_waiting = false;
    bool m_deciding = false;
    bool m_sheetShowing = false;
    bool m_notesLoaded = false;
    quint64 m_offer = 0;

    QPointer<QDialog> m_window;
    QLabel *m_releaseDateTxt = nullptr;
    QLabel *m_iconImg = nullptr;
    QLabel *m_headerTxt = nullptr;
    QLabel *m_secondaryTxt = nullptr;
    QLabel *m_versionNumberTxt = nullptr;
    QLabel *m_minimumOSTxt = nullptr;
    QTextEdit *m_whatsNewTxt = nullptr;
    QPushButton *m_downloadButton = nullptr;
    QPushButton *m_laterButton = nullptr;
    QPushButton *m_skipButton = nullptr;
    std::unique_ptr<DateFormatter> m_releaseDateFormatter;
};
