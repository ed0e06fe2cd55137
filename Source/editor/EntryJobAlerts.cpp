// SPDX-License-Identifier: MIT
#include "editor/EntryJobAlerts.h"

#include "library/StringExtensions.h"
#include "platform/widgets/Alert.h"
#include "shared/LeftOutList.h"
#include "shared/ViewerTexts.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"

namespace {

// The format with the journal's name, or the one that names none.
QString named(const std::optional<QString> &journalName, const QString &withName, const QString &withoutName)
{
    // With a name, the withName format is filled with it; without one, withoutName is used as it
    // stands.
    return journalName ? StringExtensions::fillFormat(withName, *journalName) : withoutName;
}

QString failedMessage(EntryJobAlerts::Job job, const std::optional<QString> &journalName)
{
    // Any job other than Copy gets the moving texts.
    if (job == EntryJobAlerts::Job::Copy) {
        return named(journalName,
            ViewerTexts::viewer("copying-entries-failed-alert.message", "The entries could not be copied to '%@'."),
            ViewerTexts::viewer("copying-entries-failed-alert.message.unnamed", "The entries could not be copied."));
    }
    return named(journalName,
        ViewerTexts::viewer("moving-entries-failed-alert.message", "The entries could not be moved to '%@'."),
        ViewerTexts::viewer("moving-entries-failed-alert.message.unnamed", "The entries could not be moved."));
}

}

std::optional<QString> EntryJobAlerts::journalName(const NoteManager &store, const QString &folderIdentifier)
{
    std::optional<Folder> folder;
    // None when the folder cannot be read, is absent, or its name is blank: a name of "  " gives
    // the unnamed texts, while a kept name is returned untrimmed.
    if (!store.journals().readFolder(folderIdentifier, folder) || !folder || folder->name.trimmed().isEmpty())
        return std::nullopt;
    return folder->name;
}

QString EntryJobAlerts::progressTitle(Job job, const std::optional<QString> &journalName)
{
    // Same choice as failedMessage, with the progress sheet's titles.
    if (job == Job::Copy) {
        return named(journalName,
            ViewerTexts::viewer("copying-entries-progress-sheet.title", "Copying the selected entries to '%@'\u2026"),
            ViewerTexts::viewer("copying-entries-progress-sheet.title.unnamed", "Copying the selected entries\u2026"));
    }
    return named(journalName,
        ViewerTexts::viewer("moving-entries-progress-sheet.title", "Moving the selected entries to '%@'\u2026"),
        ViewerTexts::viewer("moving-entries-progress-sheet.title.unnamed", "Moving the selected entries\u2026"));
}

void EntryJobAlerts::setUpRefusal(Alert &alert, Job job, const std::optional<QString> &journalName, bool libraryDamaged)
{
    alert.setMessageText(failedMessage(job, journalName));
    // The damaged text says nothing more is written until quitting; the other asks to try again.
    // Both say nothing changed.
    if (libraryDamaged) {
        alert.setInformativeText(ViewerTexts::viewer("entries-job-failed-alert.information.damaged",
            "The journal library is damaged: Larkway writes nothing more to it until it quits. Nothing was "
            "changed."));
    } else {
        alert.setInformativeText(ViewerTexts::viewer("entries-job-failed-alert.information",
            "The journal library did not take the change. Nothing was changed; try again in a moment."));
    }
}

void EntryJobAlerts::setUpUnwrittenCopy(Alert &alert, const std::optional<QString> &journalName, const QString &reason)
{
    alert.setMessageText(failedMessage(Job::Copy, journalName));
    // An empty reason takes the unexplained text, since the system gave no words to fill into the
    // format.
    alert.setInformativeText(reason.isEmpty()
            ? ViewerTexts::viewer("copying-entries-unwritten-alert.information.unexplained",
                "The copies' files could not be written. Nothing was copied.")
            : StringExtensions::fillFormat(ViewerTexts::viewer("copying-entries-unwritten-alert.information",
                                               "The copies' files could not be written: %@. Nothing was copied."),
                reason));
}

void EntryJobAlerts::setUpIncompleteCopy(
    Alert &alert, const std::optional<QString> &journalName, const QList<UncopiedNote> &uncopied, qsizetype copied)
{
    // With nothing copied the plain failure message is used: for example, 2 entries left out and
    // copied at 0 give "The entries could not be copied", not "Not every entry".
    alert.setMessageText(
        copied > 0 ? named(journalName,
            ViewerTexts::viewer("copying-entries-incomplete-alert.message", "Not every entry could be copied to '%@'."),
            ViewerTexts::viewer("copying-entries-incomplete-alert.message.unnamed", "Not every entry could be copied."))
                   : failedMessage(Job::Copy, journalName));
    LeftOutList left;
    // Each left-out entry is listed by its summary and its problem, in the order uncopied gives.
    for (const UncopiedNote &note : uncopied)
        left.add(note.summary, note.problem);
    // The explanation comes first, then one line per left-out entry from LeftOutList.
    QStringList lines { ViewerTexts::viewer("copying-entries-incomplete-alert.information",
        "An entry is copied whole or not at all, and these could not be read whole:") };
    lines << left.lines();
    // Only when some entry was copied does a closing line say so, matching the message chosen
    // above.
    if (copied > 0)
        lines << ViewerTexts::viewer("copying-entries-incomplete-alert.others", "The other entries were copied.");
    // Joined with newlines so each left-out entry shows on its own line of the alert.
    alert.setInformativeText(lines.join(QLatin1Char('\n')));
}
