// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

#include <memory>

class AppDelegate;
class QObject;
class QPrinter;
class QWidget;

// Printing the front window's entries, each print job on a printer of its own set up as the shared one.
class PrintActions
{
public:
    explicit PrintActions(AppDelegate &delegate);

    void printAction(QObject *sender);
    void printInfoAction(QObject *sender);
    // The page set-up that every print starts from, and that Page Setup changes.
    static QPrinter &sharedPrintInfo();
    // The stored entries printed as the viewer prints them, under a progress sheet on the pane's window.
    bool printNotes(const QStringList &noteIdentifiers, QPrinter &printer, QWidget *pane);

private:
    // A printer for one print job, set up as the shared one is.
    static std::unique_ptr<QPrinter> jobPrinter();
    // The printer, paper, margins and the other choices of a print dialog, from one printer to another.
    static void copySettings(const QPrinter &from, QPrinter &to);
    // A printer for one job, as the print dialog on window set it up; null when the dialog was cancelled.
    static std::unique_ptr<QPrinter> chosenPrinter(QWidget *window);

    AppDelegate &m_delegate;
};
