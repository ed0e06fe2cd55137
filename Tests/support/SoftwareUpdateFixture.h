// SPDX-License-Identifier: MIT
#pragma once

#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "support/HttpTestServer.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariantMap>

class SoftwareUpdateController;

namespace TestSupport {

// A check of the update checkers against a local server: the server preference points at it, the
// skipped versions are cleared, the running system is version 10.11.5, addresses opened in the
// browser are caught, and the windows and alerts of the check are answered by script and logged.
class SoftwareUpdateFixture : public QObject
{
    Q_OBJECT
public:
    enum class Action
    {
        Later,
        Skip,
        Download, // then Later when the window is still open (the download was not confirmed)
    };

    SoftwareUpdateFixture();
    ~SoftwareUpdateFixture() override;

    void serveList(const QString &fileName, const QVariantMap &list);
    void serve(const QString &path, const QByteArray &body, int delayMs = 0);
    // A path on the server as an address text.
    QString address(const QString &path) const { return server.url(path).toString(); }
    // The running system's version, as os-release says it.
    void setSystemVersion(const QString &versionIdentifier);

    // The next count dialogs: the box of a check waits for its list; an update window is logged
    // ("window: <header>", and its notes once they arrived) and ended by the action.
    void answerDialogs(SoftwareUpdateController &checker, int count, Action action = Action::Later);
    // The next count alerts answer their first button.
    void answerAlerts(int count) { answerAlerts(count, Alert::FirstButton); }
    void answerAlerts(int count, int response);
    // Waits until a background check has decided.
    bool waitForBackgroundCheck(SoftwareUpdateController &checker);

    // Windows and alerts ("alert: <message>") in the order they came.
    QStringList events() const;

    HttpTestServer server;
    QList<QUrl> opened;
    QStringList notes;
    int quitHelperNotifications = 0;
    ModalDialog::Script dialogs;
    Alert::Script alerts;

public Q_SLOTS:
    void open(const QUrl &url) { opened << url; }

private:
    QTemporaryDir m_dir;
    int m_systemVersions = 0;
    QList<std::pair<qsizetype, QString>> m_windows;
};

}
