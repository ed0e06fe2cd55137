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

void PrintActions::printAction(QObject *sender)
{
    Q_UNUSED(sender);
    if (NoteWindowController *note
        = m_delegate.privacyShieldsShowing() ? nullptr : m_delegate.frontNoteWindowController()) {
        // The printout reads the stored entry: the latest edits are saved first.
        note->saveNoteAction();
        if (!note->representedNoteIdentifier())
            return;
        QPrintDialog dialog(&sharedPrintInfo(), note);
        if (ModalDialog::run(dialog) == 1)
            note->printNote(sharedPrintInfo());
        return;
    }
    WindowController *front = m_delegate.privacyShieldsShowing() ? nullptr : m_delegate.frontWindowController();
    if (!front)
        return;
    // The printout reads the stored entries: the editor's latest edits are saved first.
    front->saveNoteAction(&m_delegate);
    if (front->selectedNoteIdentifiers().isEmpty())
        return;
    QPrinter &printer = sharedPrintInfo();
    QPrintDialog dialog(&printer, front);
    if (ModalDialog::run(dialog) != 1)
        return;
    // The pages are laid out for the paper chosen in the dialog.
    front->printSelectedNotes(printer);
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
