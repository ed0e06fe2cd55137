// SPDX-License-Identifier: MIT
#include "shell/PrintActions.h"

#include "editor/NoteWindowController.h"
#include "platform/widgets/ModalDialog.h"
#include "shell/AppDelegate.h"
#include "viewer/NotePrinting.h"
#include "viewer/WindowController.h"

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>

PrintActions::PrintActions(AppDelegate &delegate)
    : m_delegate(delegate)
{ }

QPrinter &PrintActions::sharedPrintInfo()
{
    // Kept for the run, so that Page Setup's choices reach the next print; margins start at an inch.
    static QPrinter *printer = [] {
        auto *made = new QPrinter;
        made->setPageMargins(QMarginsF(72.0, 72.0, 72.0, 72.0), QPageLayout::Point);
        return made;
    }();
    return *printer;
}

void PrintActions::copySettings(const QPrinter &from, QPrinter &to)
{
    // A printer named resets the page layout, and a file named ".pdf" the format: in this order.
    if (from.outputFormat() == QPrinter::NativeFormat && !from.printerName().isEmpty())
        to.setPrinterName(from.printerName());
    to.setOutputFormat(from.outputFormat());
    if (!from.outputFileName().isEmpty())
        to.setOutputFileName(from.outputFileName());
    to.setPageLayout(from.pageLayout());
    to.setColorMode(from.colorMode());
    to.setDuplex(from.duplex());
    to.setCopyCount(from.copyCount());
    to.setCollateCopies(from.collateCopies());
    to.setPageOrder(from.pageOrder());
    to.setDocName(from.docName());
    to.setCreator(from.creator());
}

std::unique_ptr<QPrinter> PrintActions::jobPrinter()
{
    auto printer = std::make_unique<QPrinter>();
    copySettings(sharedPrintInfo(), *printer);
    return printer;
}

std::unique_ptr<QPrinter> PrintActions::chosenPrinter(QWidget *window)
{
    // The job prints on a printer of its own: Page Setup or Print in another window meanwhile change the
    // shared one only. The dialog's choices are kept for the next print.
    std::unique_ptr<QPrinter> printer = jobPrinter();
    QPrintDialog dialog(printer.get(), window);
    if (ModalDialog::run(dialog) != 1)
        return nullptr;
    copySettings(*printer, sharedPrintInfo());
    return printer;
}

void PrintActions::printAction(QObject *sender)
{
    Q_UNUSED(sender);
    if (NoteWindowController *note
        = m_delegate.privacyShieldsShowing() ? nullptr : m_delegate.frontNoteWindowController()) {
        // The printout reads the stored entry: the latest edits are saved first.
        note->saveNoteAction();
        if (!note->representedNoteIdentifier())
            return;
        if (const std::unique_ptr<QPrinter> printer = chosenPrinter(note))
            note->printNote(*printer);
        return;
    }
    WindowController *front = m_delegate.privacyShieldsShowing() ? nullptr : m_delegate.frontWindowController();
    if (!front)
        return;
    // The printout reads the stored entries: the editor's latest edits are saved first.
    front->saveNoteAction(&m_delegate);
    if (front->selectedNoteIdentifiers().isEmpty())
        return;
    // The pages are laid out for the paper chosen in the dialog.
    if (const std::unique_ptr<QPrinter> printer = chosenPrinter(front))
        front->printSelectedNotes(*printer);
}

void PrintActions::printInfoAction(QObject *sender)
{
    Q_UNUSED(sender);
    QPageSetupDialog dialog(&sharedPrintInfo(), m_delegate.frontWindowController());
    ModalDialog::run(dialog);
}

bool PrintActions::printNotes(const QStringList &noteIdentifiers, QPrinter &printer, QWidget *pane)
{
    return NotePrinting::printForPane(m_delegate.store(), noteIdentifiers, printer, pane);
}
