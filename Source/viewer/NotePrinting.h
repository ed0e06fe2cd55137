// SPDX-License-Identifier: MIT
#pragma once

#include "shared/LeftOutList.h"
#include "viewer/NotePrintout.h"

#include <QStringList>

#include <memory>

class NoteManager;
class QPrinter;
class QWidget;

// Printing stored entries. Their records are read on the calling thread; their texts and pictures
// are read (a picture decoded from its sealed file a piece at a time), laid out and printed on a
// worker while the calling thread's event loop turns (PreparationRunner), through a progress made as a child
// of the thread's current one. The printer is the worker's until the run returns.
class NotePrinting
{
public:
    explicit NotePrinting(NoteManager &store);

    // The printout of the entries, laid out, and printed when print is true; handed to this thread.
    // None when the program quit first.
    std::unique_ptr<NotePrintout> run(const QStringList &noteIdentifiers, QPrinter &printer, bool print);
    // Whether the run printed every page.
    bool printed() const { return m_printed; }
    // The entries and pictures the printout left out, with the reasons.
    const LeftOutList &leftOut() const { return m_leftOut; }

    // The print command for a window: the run under a progress sheet on the pane's window, then an
    // alert when the printer failed or something was left out. False when nothing was printed.
    static bool printForPane(NoteManager &store, const QStringList &noteIdentifiers, QPrinter &printer, QWidget *pane);

private:
    NoteManager &m_store;
    bool m_printed = false;
    LeftOutList m_leftOut;
};
