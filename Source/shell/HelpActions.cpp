// SPDX-License-Identifier: MIT
#include "shell/HelpActions.h"

#include "platform/widgets/Alert.h"
#include "shell/ShellDialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

HelpActions::HelpActions(QObject *parent)
    : QObject(parent)
{ }

// The running viewer launchers must outlive this object, so the destructor detaches each one from
// it first.
HelpActions::~HelpActions()
{
    // A launcher may wait on the viewer it started: it is left running, never killed with us.
    for (QProcess *process : findChildren<QProcess *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Disconnects the finished and errorOccurred handlers, so they can no longer run on a
        // destroyed object.
        process->disconnect(this);
        // Without a parent, the QObject cleanup of children no longer deletes the process, since
        // deleting a running QProcess kills it.
        process->setParent(nullptr);
    }
}

// The path is built from the executable's folder and cleaned, so a program in /opt/larkway/bin
// looks for /opt/larkway/share/larkway/Help.pdf.
std::optional<QString> HelpActions::helpDocumentPath()
{
    // The program runs from bin/ (installed, or in the build tree); the guide lies in share/larkway.
    const QString path
        = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/larkway/Help.pdf"));
    // isFile is false both for a missing path and for a directory of that name.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return path;
}

QString HelpActions::launcher() const
{
    // Any value given through setHelpLauncher wins, an empty string included, and an empty string
    // sends showHelp to QDesktopServices instead.
    if (m_launcher)
        return *m_launcher;
    // findExecutable answers an empty string when xdg-open is not on the PATH, which also leads to
    // QDesktopServices.
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}

void HelpActions::showHelp(QObject *sender)
{
    Q_UNUSED(sender);
    const std::optional<QString> path = helpDocumentPath();
    // The missing-guide alert names the expected folder, not the file, so the user knows where to
    // put Help.pdf back.
    if (!path) {
        showGuideNotOpenedAlert(ShellDialogs::applicationText("help-not-opened.missing-guide.information",
            "The guide \"Help.pdf\" is missing from \"%1\". Reinstall Larkway to get it back.")
                                    .arg(QDir::toNativeSeparators(QDir::cleanPath(QCoreApplication::applicationDirPath()
                                        + QStringLiteral("/../share/larkway")))));
        return;
    }
    // Built once and captured by value in both handlers below, so each can still show it after
    // showHelp has returned.
    const QString noViewer = ShellDialogs::applicationText("help-not-opened.no-viewer.information",
        "No program that shows PDF documents could open it. Install a PDF viewer, or open \"%1\" with one.")
                                 .arg(QDir::toNativeSeparators(*path));
    const QString program = launcher();
    if (program.isEmpty()) {
        // Here the only sign of failure is openUrl's false result; nothing reports what happens
        // after the hand-off.
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(*path)))
            showGuideNotOpenedAlert(noViewer);
        return;
    }
    // The launcher answers once it handed the guide on, or found nothing to show it with.
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments({ *path });
    // The launcher's output is discarded; only its exit status is read.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A crash or any nonzero exit code counts as "no viewer"; the process object is released in
    // every case.
    connect(process, &QProcess::finished, this, [this, process, noViewer](int exitCode, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status != QProcess::NormalExit || exitCode != 0)
            showGuideNotOpenedAlert(noViewer);
    });
    connect(process, &QProcess::errorOccurred, this, [this, process, noViewer](QProcess::ProcessError error) {
        // A process that failed to start emits no finished signal, so only that error is handled
        // here; other errors are left to the finished handler.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        showGuideNotOpenedAlert(noViewer);
    });
    // Starts asynchronously: showHelp returns at once, and any alert comes later from a handler.
    process->start();
}

void HelpActions::showGuideNotOpenedAlert(const QString &information)
{
    // Both failures share this title and differ only in the information text.
    ShellDialogs::runAlert(
        ShellDialogs::applicationText("help-not-opened.question", "The Larkway guide could not be opened."),
        information);
}

void HelpActions::orderFrontStandardAboutPanel(QObject *sender)
{
    Q_UNUSED(sender);
    // The version comes from LARKWAY_VERSION, fixed when the program is built.
    ShellDialogs::runAlert(QStringLiteral("Larkway"),
        ShellDialogs::applicationText("about-panel.information",
            "Version %1\n\nA personal journal. Everything you write is stored encrypted on this computer.")
            .arg(QStringLiteral(LARKWAY_VERSION)));
}
