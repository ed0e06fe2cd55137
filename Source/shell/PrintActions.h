// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class AppDelegate;
class QObject;
class QPrinter;
class QWidget;

// Printing the front window's entries with the page set-up every print shares.
class PrintActions
{
public:
    explicit PrintActions(AppDelegate &delegate);

    void printAction(QObject *sender);
    void printInfoAction(QObject *sender);
    // The page set-up that every print uses.
    static QPrinter &sharedPrintInfo();
    // The stored entries printed as the viewer prints them, under a progress sheet on the pane's window.
    bool printNotes(const QStringList &noteIdentifiers, QPrinter &printer, QWidget *pane);

private:
    AppDelegate &m_delegate;
};
