// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <optional>

// The Help menu: the user's guide, opened with the desktop's program for PDF documents, and the
// About panel with the program's version.
class HelpActions : public QObject
{
    Q_OBJECT
public:
    explicit HelpActions(QObject *parent = nullptr);
    ~HelpActions() override;

    // Opens the guide; an alert says so when it is missing or no program could show it.
    void showHelp(QObject *sender);
    // "About Larkway": the program's name and version.
    void orderFrontStandardAboutPanel(QObject *sender);
    // The installed "Help.pdf" (share/larkway beside the program's bin folder); none when missing.
    static std::optional<QString> helpDocumentPath();

    // The program that opens the guide with the path as its argument: "xdg-open" when it is
    // installed unless another is given; empty for the desktop services' own choice.
    void setHelpLauncher(const QString &program) { m_launcher = program; }

private:
    QString launcher() const;
    void showGuideNotOpenedAlert(const QString &information);

    std::optional<QString> m_launcher;
};
