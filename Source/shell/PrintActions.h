// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

#include <optional>

class AppDelegate;
class QObject;
class QPrinter;

// Printing the front window's entries with the page set-up every print shares, and the user's guide.
class PrintActions
{
public:
    explicit PrintActions(AppDelegate &delegate);

    void printAction(QObject *sender);
    void printInfoAction(QObject *sender);
    void showHelp(QObject *sender);
    // The page set-up that every print uses.
    static QPrinter &sharedPrintInfo();
    // The stored entries printed as the viewer prints them.
    bool printNotes(const QStringList &noteIdentifiers, QPrinter &printer);
    // The installed "Help.pdf" (share/larkway beside the program's bin folder); none when missing.
    static std::optional<QString> helpDocumentPath();

private:
    AppDelegate &m_delegate;
};
