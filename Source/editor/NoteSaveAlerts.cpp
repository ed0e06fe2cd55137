// SPDX-License-Identifier: MIT
#include "editor/NoteSaveAlerts.h"

#include "library/StringExtensions.h"
#include "platform/LocalizedStrings.h"
#include "platform/widgets/Alert.h"

namespace {

// The string table for the texts here; the Cancel title comes from the "Application" table
// instead.
const QString Table = QStringLiteral("NoteView");

QString cancelTitle()
{
    return localizedString(
        QStringLiteral("Application"), QStringLiteral("generic.button.cancel"), QStringLiteral("Cancel"));
}

// A sheet on the window that tells and asks nothing.
void showSaveSheet(QWidget *window, const QString &message, const QString &information)
{
    // No buttons are added and the callback is empty, so whatever closes the sheet leads to
    // nothing further.
    Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(information);
    alert.beginSheetModal(window, {});
}

}

void NoteSaveAlerts::showSaveRefused(QWidget *window)
{
    showSaveSheet(window,
        localizedString(Table, QStringLiteral("autosave-failed-alert.message"),
            QStringLiteral("Your changes to this entry could not be saved.")),
        localizedString(Table, QStringLiteral("autosave-failed-alert.information"),
            QStringLiteral("The journal library did not take them; the disk may be full. They stay in the editor, "
                           "and Larkway tries again every 15 seconds.")));
}

void NoteSaveAlerts::showKeptAsNewEntry(
    QWidget *window, KeptApart reason, const std::optional<QString> &journalName, const QString &problem)
{
    // Every KeptApart case sets why; a value outside them leaves it empty.
    QString why;
    switch (reason) {
    case KeptApart::ChangedElsewhere:
        why = localizedString(Table, QStringLiteral("kept-as-new-entry-alert.information.changed"),
            QStringLiteral("Another window saved other changes to this entry while you edited it here. Both are "
                           "kept: the entry holds the other window's, and the new entry yours."));
        break;
    case KeptApart::TrashedElsewhere:
        why = localizedString(Table, QStringLiteral("kept-as-new-entry-alert.information.trashed"),
            QStringLiteral("Another window moved this entry to the Trash while you edited it here. It stays there as "
                           "it was; your changes are not in the Trash but in the new entry."));
        break;
    case KeptApart::DeletedElsewhere:
        why = localizedString(Table, QStringLiteral("kept-as-new-entry-alert.information.deleted"),
            QStringLiteral("This entry was deleted elsewhere while you edited it here. The new entry holds your "
                           "changes."));
        break;
    case KeptApart::Unreadable:
        // The %@ takes the problem text; an empty problem is replaced by the sentence about the
        // library.
        why = StringExtensions::fillFormat(
            localizedString(Table, QStringLiteral("kept-as-new-entry-alert.information.unreadable"),
                QStringLiteral("Another window saved changes to this entry that could not be read here. %@ So "
                               "that neither window's changes are written over, the new entry holds yours.")),
            problem.isEmpty() ? QStringLiteral("The library could not be read.") : problem);
        break;
    }
    // With no journal name there is no location sentence, and the information is why alone.
    const QString where = journalName
        ? StringExtensions::fillFormat(localizedString(Table, QStringLiteral("kept-as-new-entry-alert.where"),
                                           QStringLiteral("It is in the journal \u201c%@\u201d.")),
            *journalName)
        : QString();
    showSaveSheet(window,
        localizedString(Table, QStringLiteral("kept-as-new-entry-alert.message"),
            QStringLiteral("Your changes were saved as a new entry.")),
        where.isEmpty() ? why : why + QLatin1Char(' ') + where);
}

bool NoteSaveAlerts::askToCloseAnyway()
{
    Alert alert;
    alert.setMessageText(localizedString(Table, QStringLiteral("entry-not-saved-alert.question"),
        QStringLiteral("Your changes to this entry could not be saved.")));
    alert.setInformativeText(localizedString(Table, QStringLiteral("entry-not-saved-alert.information"),
        QStringLiteral("The journal could not store the entry. If you close the window, your changes are lost.")));
    alert.addButton(
        localizedString(Table, QStringLiteral("entry-not-saved-alert.button.close"), QStringLiteral("Close Anyway")));
    alert.addButton(cancelTitle());
    // A quit by a signal ends the program without it.
    alert.setClosesWhenUnattended(true);
    // Only "Close Anyway" returns true. Cancel or any other way of closing returns false, and the
    // window stays.
    return alert.runModal() == Alert::FirstButton;
}

bool NoteSaveAlerts::askToKeepUnsavedEdits()
{
    Alert alert;
    alert.setMessageText(localizedString(Table, QStringLiteral("unsaved-edits-alert.question"),
        QStringLiteral("Your changes to this entry could not be saved.")));
    alert.setInformativeText(localizedString(Table, QStringLiteral("unsaved-edits-alert.information"),
        QStringLiteral("The journal library did not take them; the disk may be full. Keep editing to keep them: "
                       "Larkway tries again every 15 seconds. If you discard them, they are lost.")));
    alert.addButton(
        localizedString(Table, QStringLiteral("unsaved-edits-alert.button.keep"), QStringLiteral("Keep Editing")));
    alert.addButton(localizedString(
        Table, QStringLiteral("unsaved-edits-alert.button.discard"), QStringLiteral("Discard Changes")));
    // A box closed any other way keeps them, also one a quit by a signal closes.
    alert.setClosesWhenUnattended(true);
    // True means keep. The test is against the discard button, the second one added, so only
    // Discard Changes returns false.
    return alert.runModal() != Alert::SecondButton;
}
