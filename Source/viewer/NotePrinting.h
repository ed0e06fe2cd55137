// SPDX-License-Identifier: MIT
#pragma once

#include "shared/LeftOutList.h"

#include <QString>
#include <QStringList>

class NoteManager;
class QPrinter;
class QWidget;

// Printing stored entries. Their records are read on the calling thread; their texts and pictures
// are read, laid out and printed on a worker while the calling thread's event loop turns
// (PreparationRunner), an entry at a time (NotePrintout), through a progress made as a child of the
// thread's current one. Printed to a PDF file, the pages go to a file of the job's own that takes the
// file's name only once every byte of it is written; on a printer, they go to the printer given, which
// is the job's alone until the run returns.
class NotePrinting
{
public:
    enum class Outcome
    {
        Printed, // every entry that could be read (leftOut names the others)
        NotStarted, // the printer, or the file, could not be begun: nothing was printed
        Failed, // the printer failed part-way, or the file could not be written whole (none is left)
        Stopped, // the program quit: no file is left; a printer has the pages printed, and a last line
                 // that says the printout stops there
    };

    explicit NotePrinting(NoteManager &store);

    Outcome run(const QStringList &noteIdentifiers, QPrinter &printer);
    // The pages printed, the last one perhaps in part.
    int pagesPrinted() const { return m_pages; }
    // The file printed to, when the printer writes a PDF file.
    const QString &fileName() const { return m_fileName; }
    // Why the file could not be made or written, in the system's words.
    const QString &failure() const { return m_failure; }
    // The entries and pictures the printout left out, with the reasons.
    const LeftOutList &leftOut() const { return m_leftOut; }

    // The print command for a window: the run under a progress sheet on the pane's window, then an
    // alert when something was left out or the printout failed. False when it was not printed whole.
    static bool printForPane(NoteManager &store, const QStringList &noteIdentifiers, QPrinter &printer, QWidget *pane);

private:
    NoteManager &m_store;
    int m_pages = 0;
    QString m_fileName;
    QString m_failure;
    LeftOutList m_leftOut;
};
