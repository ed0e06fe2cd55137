// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class AppDelegate;
class QObject;
class QPrinter;

// Printing the front window's entries with the page set-up every print shares.
class PrintActions
{
public:
    explicit PrintActions(AppDelegate &delegate);

    void printAction(QObject *sender);
    void printInfoAction(QObject *sender);
    // The page set-up that every print uses.
    static QPrinter &sharedPrintInfo();
    // The stored entries printed as the viewer prints them.
    bool printNotes(const QStringList &noteIdentifiers, QPrinter &printer);

private:
    AppDelegate &m_delegate;
};
