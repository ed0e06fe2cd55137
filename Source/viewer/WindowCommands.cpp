// SPDX-License-Identifier: MIT
#include "viewer/WindowCommands.h"

#include "editor/NoteViewController.h"
#include "library/StringExtensions.h"
#include "list/FolderListNotifications.h"
#include "list/ListTypes.h"
#include "list/ListViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/OpenPanel.h"
#include "shared/ViewerTexts.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"
#include "viewer/LongStoreJob.h"
#include "viewer/NewFolderViewController.h"
#include "viewer/NoteExport.h"
#include "viewer/NoteImport.h"
#include "viewer/NotePrinting.h"
#include "viewer/SourceViewController.h"
#include "viewer/SplitViewController.h"
#include "viewer/ViewerStoryboard.h"
#include "viewer/WindowController.h"

#include <QAction>
#include <QFileInfo>
#include <QPointer>
#include <QPrinter>

#include <algorithm>

namespace {

// Emptying a larger Trash shows a progress sheet.
constexpr qint64 EmptyTrashSheetThreshold = 100;

// Each import failure reason maps to the text shown after a file's name in the failure alert. A
// value outside the switch gives an empty string.
QString failureText(NoteImport::Failure failure)
{
    switch (failure) {
    case NoteImport::Failure::Unreadable:
        return ViewerTexts::viewer("import-files-failed-alert.reason.unreadable", "the file could not be read");
    case NoteImport::Failure::NotText:
        return ViewerTexts::viewer("import-files-failed-alert.reason.not-text", "not a text file");
    case NoteImport::Failure::TooLarge:
        return ViewerTexts::viewer("import-files-failed-alert.reason.too-large", "too large");
    case NoteImport::Failure::Damaged:
        return ViewerTexts::viewer("import-files-failed-alert.reason.damaged", "damaged");
    case NoteImport::Failure::NotStored:
        return ViewerTexts::viewer(
            "import-files-failed-alert.reason.not-stored", "the journal library did not take it");
    }
    return QString();
}

// This text is shared by the Empty Trash and import alerts for when the library refused the whole
// change.
QString jobRefusedInformation()
{
    return ViewerTexts::viewer("entries-job-failed-alert.information",
        "The journal library did not take the change. Nothing was changed; try again in a moment.");
}

}

// Only a reference to the window is kept, so these commands must not outlive it.
WindowCommands::WindowCommands(WindowController &window)
    : m_window(window)
{ }

// The sheet is made through the storyboard with the window's host. If the result is not a New
// Journal sheet, it is deleted and nothing is shown. Otherwise, the sheet is preset to the
// sidebar's selected journal and shown on the outer split.
void WindowCommands::newFolderAction(QObject *sender)
{
    Q_UNUSED(sender);
    QObject *made = ViewerStoryboard::instantiateController(
        ViewerStoryboard::Viewer, NewFolderViewController::StoryboardIdentifier, m_window.host());
    auto *sheet = qobject_cast<NewFolderViewController *>(made);
    if (!sheet) {
        delete made;
        return;
    }
    sheet->setSelectedFolderIdentifier(m_window.sourceViewController()->selectedFolderIdentifier());
    sheet->presentAsSheetOnPane(m_window.splitViewController());
}

// A window without a sidebar item ignores the command. The notification carries the state after
// the toggle. For example, hiding a visible sidebar posts true.
void WindowCommands::toggleFolderListAction(QObject *sender)
{
    Q_UNUSED(sender);
    SplitViewItem *item = m_window.sourceSplitViewItem();
    if (!item)
        return;
    item->setCollapsed(!item->isCollapsed(), true);
    NotificationCenter::defaultCenter().post(FolderListNotifications::VisibilityChanged, &m_window,
        { { FolderListVisibilityUserInfoKeys::State, item->isCollapsed() } });
}

// The command goes to the sidebar when the focus is inside it, and to the list in every other
// case. performMenuItem validates first, and validation requires focus in the sidebar or the list.
// So, from the menu, the list only receives the command while it has the focus.
void WindowCommands::deleteAction(QObject *sender)
{
    Q_UNUSED(sender);
    const QWidget *focus = m_window.focusWidget();
    if (focus && m_window.sourceViewController()->isAncestorOf(focus))
        m_window.sourceViewController()->deleteAction();
    else
        m_window.listViewController()->deleteAction();
}

// The two hooks are handed to the job; when it calls them is up to LongStoreJob. The guarded
// pointer makes either hook do nothing if the list is gone by then.
void WindowCommands::setBulkHooks(LongStoreJob &job)
{
    QPointer<ListViewController> list(m_window.listViewController());
    job.setBulkHooks(
        [list] {
            if (list)
                list->optimizeForBulkDatabaseJob();
        },
        [list] {
            if (list)
                list->deOptimizeForBulkDatabaseJob();
        });
}

// This is the menu command; emptyTrash does the work. A known count of zero or less does nothing
// at all. Otherwise the user is asked, unless the confirmation preference has been turned off.
void WindowCommands::emptyTrashAction(QObject *sender)
{
    Q_UNUSED(sender);
    // A Trash that could not be counted is asked about all the same; the emptying reports its failure.
    const std::optional<qint64> count = m_window.store().journals().trashNoteCount();
    if (count && *count <= 0)
        return;
    // Asked unless switched off: the registered default is on.
    const QVariant ask = UserDefaults::standard().value(UserDefaultsKeys::ShowEmptyTrashConfirmation);
    // An unset preference is an invalid QVariant, which leads to the question. Only a stored false
    // skips the question.
    if (ask.isValid() && !ask.toBool()) {
        emptyTrash();
        return;
    }
    Alert alert;
    alert.setMessageText(count
            ? StringExtensions::fillFormat(ViewerTexts::viewer("empty-trash-alert.question",
                                               "Are you sure you want to empty the %ld entry(s) in the Trash?"),
                { *count })
            : ViewerTexts::viewer("empty-trash-alert.question.uncounted",
                "Are you sure you want to empty the Trash? Its entries could not be counted."));
    alert.setInformativeText(ViewerTexts::viewer("empty-trash-alert.information",
        "All of the entries in the Trash will be permanently deleted. This action cannot be undone."));
    alert.addButton(ViewerTexts::viewer("empty-trash-alert.button.empty", "Empty Trash"));
    alert.addButton(ViewerTexts::application("generic.button.cancel", "Cancel"));
    // The suppression checkbox writes to the same preference key that is read above. Ticking it
    // therefore skips the question next time.
    alert.setShowsSuppressionButton(true);
    alert.setSuppressionDefaultsKey(UserDefaultsKeys::ShowEmptyTrashConfirmation);
    // The guarded pointer lets the answer do nothing if the window has closed while the sheet was
    // up.
    QPointer<WindowController> window(&m_window);
    alert.beginSheetModal(&m_window, [this, window](int response) {
        // The Trash is counted again: entries put there while the question was up go too.
        if (response == Alert::FirstButton && window)
            emptyTrash();
    });
}

// The sheet appears only for more than 100 counted entries. For example, a Trash of 150 shows a
// sheet of 150 units, while 100 or an uncounted Trash shows none. The job's result is whatever
// executeSaveRequest returned. Only a failed request leads to the alert.
void WindowCommands::emptyTrash()
{
    NoteManager &store = m_window.store();
    // The sheet's units are entries: a Trash that could not be counted is emptied without it.
    const std::optional<qint64> count = store.journals().trashNoteCount();
    LongStoreJob job(&m_window, QStringLiteral("Emptying Trash"));
    if (count && *count > EmptyTrashSheetThreshold)
        job.setSheet(ViewerTexts::viewer("empty-trash-progress-sheet.title", "Emptying Trash\u2026"), *count);
    setBulkHooks(job);
    const bool emptied = job.run([&store] {
        SaveRequest request;
        request.emptyTrash();
        return store.executeSaveRequest(request);
    });
    if (emptied)
        return;
    Alert alert;
    alert.setMessageText(ViewerTexts::viewer("empty-trash-failed-alert.message", "The Trash could not be emptied."));
    alert.setInformativeText(jobRefusedInformation());
    alert.beginSheetModal(&m_window, {});
}

// The panel allows several files to be picked. Any run result other than 1 ends the command
// without importing.
void WindowCommands::importAction(QObject *sender)
{
    Q_UNUSED(sender);
    OpenPanel panel(&m_window);
    panel.setFileMode(QFileDialog::ExistingFiles);
    // What the text system reads; an .rtfd package is a folder here and is chosen as one item.
    panel.setNameFilters(
        { ViewerTexts::viewer("import-files-panel.filter.text", "Text files (*.txt *.md *.rtf *.rtfd *.html *.htm)"),
            ViewerTexts::viewer("import-files-panel.filter.all", "All files (*)") });
    panel.setPackageExtensions({ QStringLiteral("rtfd") });
    panel.setPrompt(ViewerTexts::viewer("import-files-panel.button.import", "Import"));
    panel.setWindowTitle(ViewerTexts::viewer("import-files-panel.title", "Import Files"));
    panel.setMessage(ViewerTexts::viewer("import-files-panel.message", "Select one or more text files to import."));
    if (ModalDialog::run(panel) != 1)
        return;
    importFiles(panel.selectedFiles());
}

// The target is the selected journal when it is a regular one, and Unfiled otherwise. For example,
// with the Trash selected, the files go to Unfiled. An empty path list returns without importing.
// If the selected journal cannot be read, an empty list returns quietly and any other list gets
// the alert.
void WindowCommands::importFiles(const QStringList &paths)
{
    NoteManager &store = m_window.store();
    // The selected journal when it is a regular one, else Unfiled; one that cannot be read takes
    // nothing, rather than let the files land in Unfiled.
    std::optional<QString> target;
    if (const std::optional<QString> selected = m_window.selectedFolderIdentifier()) {
        std::optional<Folder> folder;
        if (!store.journals().readFolder(*selected, folder)) {
            if (paths.isEmpty())
                return;
            Alert alert;
            alert.setMessageText(
                ViewerTexts::viewer("import-files-refused-alert.message", "The files could not be imported."));
            alert.setInformativeText(ViewerTexts::viewer("import-files-unread-journal-alert.information",
                "The selected journal could not be read. Nothing was imported; try again in a moment."));
            alert.beginSheetModal(&m_window, {});
            return;
        }
        if (folder && folder->type == FolderType::Regular)
            target = folder->identifier;
    }
    if (!target)
        target = store.journals().unfiledFolderIdentifier();
    if (!target || paths.isEmpty())
        return;

    // The progress sheet counts files, so five selected paths make a sheet of five units.
    NoteImport import(store, *target);
    LongStoreJob job(&m_window, QStringLiteral("Importing Notes"));
    job.setSheet(ViewerTexts::viewer("import-files-progress-sheet.title", "Importing Files\u2026"), paths.size());
    setBulkHooks(job);
    // The job's event loop may close the window, so it is watched from before the run starts.
    const QPointer<WindowController> window(&m_window);
    // The job counts as failed when any file was not taken by the library. Other skip reasons
    // still count as success. The job's result is not used here; the skipped list drives the
    // alert.
    job.run([&import, &paths] {
        import.run(paths);
        return std::none_of(import.skipped().cbegin(), import.skipped().cend(),
            [](const NoteImport::Skipped &skipped) { return skipped.reason == NoteImport::Failure::NotStored; });
    });
    // The files are converted while the window's event loop turns: it may have closed meanwhile, or
    // the program quits.
    if (!window || import.wasStopped())
        return;

    const QList<NoteImport::Skipped> &skipped = import.skipped();
    if (skipped.isEmpty())
        return;
    Alert alert;
    // The refusal text is used only when nothing was imported and every skip was NotStored.
    // Otherwise each skipped file gets its own line. For example, three files with one not text
    // and two not stored gives "3 file(s) could not be imported." followed by three lines.
    const bool refused = import.importedIdentifiers().isEmpty()
        && std::all_of(skipped.cbegin(), skipped.cend(),
            [](const NoteImport::Skipped &file) { return file.reason == NoteImport::Failure::NotStored; });
    if (refused) {
        alert.setMessageText(
            ViewerTexts::viewer("import-files-refused-alert.message", "The files could not be imported."));
        alert.setInformativeText(jobRefusedInformation());
    } else {
        alert.setMessageText(StringExtensions::fillFormat(
            ViewerTexts::viewer("import-files-failed-alert.message", "%ld file(s) could not be imported."),
            { skipped.size() }));
        QStringList lines;
        for (const NoteImport::Skipped &file : skipped) {
            // Each line is the file's name in quotes, then the reason from failureText.
            lines << StringExtensions::fillFormat(
                ViewerTexts::viewer("import-files-failed-alert.line", "\u201c%@\u201d: %@"),
                { QFileInfo(file.path).fileName(), failureText(file.reason) });
        }
        alert.setInformativeText(lines.join(QLatin1Char('\n')));
    }
    alert.beginSheetModal(&m_window, {});
}

// Only folders are offered. The first chosen path receives the list's selected entries.
void WindowCommands::exportAction(QObject *sender)
{
    Q_UNUSED(sender);
    OpenPanel panel(&m_window);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    panel.setPrompt(ViewerTexts::application("generic.button.choose", "Choose"));
    panel.setWindowTitle(ViewerTexts::viewer("export-files-panel.title", "Export Files"));
    panel.setMessage(ViewerTexts::viewer(
        "export-files-panel.message", "Choose the folder where you would like the selected entries exported."));
    if (ModalDialog::run(panel) != 1)
        return;
    const QStringList chosen = panel.selectedFiles();
    if (chosen.isEmpty())
        return;
    exportNotes(m_window.listViewController()->selectedNoteIdentifiers(), chosen.first());
}

// The sheet's units are entries, and no sheet is set for an empty selection. The job always counts
// as succeeding. finished records whether the export ran to the end; a run that did not finish
// gets no alert. An alert also needs at least one failed entry or left-out picture.
void WindowCommands::exportNotes(const QStringList &noteIdentifiers, const QString &folder)
{
    NoteExport exporter(m_window.store());
    LongStoreJob job(&m_window, QStringLiteral("Exporting Notes"));
    if (!noteIdentifiers.isEmpty())
        job.setSheet(
            ViewerTexts::viewer("export-files-progress-sheet.title", "Exporting Files\u2026"), noteIdentifiers.size());
    setBulkHooks(job);
    const QPointer<WindowController> window(&m_window);
    bool finished = true;
    job.run([&exporter, &noteIdentifiers, &folder, &finished] {
        finished = exporter.run(noteIdentifiers, folder) == NoteExport::Outcome::Finished;
        return true;
    });
    // The files are written while the window's event loop turns: it may have closed, or the program quit.
    if (!window || !finished || (exporter.failedCount() == 0 && exporter.leftOutPictureCount() == 0))
        return;
    // Failures take the message when there are any. For example, 2 failed entries and 3 pictures
    // give "2 entry(s) could not be exported." Its details are the failure lines, then the picture
    // sentence, then the picture lines. With no failures, the picture sentence becomes the
    // message.
    Alert alert;
    const QString pictures
        = StringExtensions::fillFormat(ViewerTexts::viewer("export-files-pictures-left-out-alert.message",
                                           "%ld attached picture(s) were left out of the exported files."),
            { exporter.leftOutPictureCount() });
    QStringList information;
    if (exporter.failedCount() > 0) {
        alert.setMessageText(StringExtensions::fillFormat(
            ViewerTexts::viewer("export-files-failed-alert.message", "%ld entry(s) could not be exported."),
            { exporter.failedCount() }));
        information << exporter.failures().lines();
        if (exporter.leftOutPictureCount() > 0)
            information << pictures << exporter.leftOutPictures().lines();
    } else {
        alert.setMessageText(pictures);
        information << exporter.leftOutPictures().lines();
    }
    alert.setInformativeText(information.join(u'\n'));
    alert.beginSheetModal(&m_window, {});
}

// Nothing is printed without a selection, and the result is false. Otherwise the result is
// whatever NotePrinting reports.
bool WindowCommands::printSelectedNotes(QPrinter &printer)
{
    const QStringList identifiers = m_window.selectedNoteIdentifiers();
    if (identifiers.isEmpty())
        return false;
    return NotePrinting::printForPane(m_window.store(), identifiers, printer, &m_window);
}

void WindowCommands::saveNoteAction(QObject *sender)
{
    // The Save command tells a refusal at once; the program's own saves of every window (on quit,
    // when it is hidden or left) ask about it or leave it to the window losing the focus.
    NoteViewController *editor = m_window.noteViewController();
    // performMenuItem passes the menu item, so a Save from the menu takes the first branch
    // whenever there is an editor. A null or non-action sender falls to the window's own save.
    if (editor && qobject_cast<const QAction *>(sender))
        editor->saveRepresentedNoteTellingRefusal(NoteViewController::SaveOccasion::SaveCommand);
    else
        m_window.saveEditor();
}

// A null sender is read as tag 0. The tag is tried as a sort field first and, failing that, as a
// direction. The part not chosen keeps the list's current value, so a tag that is neither
// re-applies the current sort. The notification always carries the raw tag.
void WindowCommands::sortByAction(const QAction *sender)
{
    const int tag = sender ? sender->data().toInt() : 0;
    SortField field = m_window.listViewController()->selectedSortField();
    SortDirection direction = m_window.listViewController()->selectedSortDirection();
    if (const std::optional<SortField> chosen = sortFieldFromRawValue(tag))
        field = *chosen;
    else if (const std::optional<SortDirection> chosenDirection = sortDirectionFromRawValue(tag))
        direction = *chosenDirection;
    m_window.listViewController()->setSortFieldDirection(field, direction);
    NotificationCenter::defaultCenter().post(
        SortingNotifications::SortingChanged, &m_window, { { SortingUserInfoKeys::SortTag, tag } });
}

// While the privacy shields show, every item here is disabled. Any action name not listed below is
// also disabled.
bool WindowCommands::validateMenuItem(QAction *item)
{
    if (m_window.privacyShieldsShowing())
        return false;
    const QString action = item->objectName();
    if (action == QLatin1String("toggleFolderListAction")) {
        if (const SplitViewItem *source = m_window.sourceSplitViewItem()) {
            // The item's title follows the sidebar's state each time it is validated.
            item->setText(source->isCollapsed()
                    ? ViewerTexts::application("menu-bar.show-journal-list-menu-item.title", "Show Journal List")
                    : ViewerTexts::application("menu-bar.hide-journal-list-menu-item.title", "Hide Journal List"));
        }
        return true;
    }
    if (action == QLatin1String("saveNoteAction"))
        return m_window.isWindowModified();
    if (action == QLatin1String("newNoteAction"))
        return true;
    if (action == QLatin1String("deleteAction")) {
        // The command reaches the pane that has the focus.
        const QWidget *focus = m_window.focusWidget();
        if (focus && m_window.sourceViewController()->isAncestorOf(focus))
            return m_window.sourceViewController()->validateUserInterfaceItem(item->objectName());
        return focus && m_window.listViewController()->isAncestorOf(focus)
            && m_window.listViewController()->validateMenuItem(item);
    }
    if (action == QLatin1String("newFolderAction"))
        return true;
    if (action == QLatin1String("emptyTrashAction")) {
        const std::optional<qint64> count = m_window.store().journals().trashNoteCount();
        // This matches emptyTrashAction: an uncounted Trash or a positive count enables the item.
        return !count || *count > 0;
    }
    if (action == QLatin1String("sortByAction")) {
        // One field item and one direction item carry the check mark.
        const qint64 tag = item->data().toLongLong();
        item->setCheckable(true);
        // The data is compared with the raw value of both the selected field and the selected
        // direction. For example, with Date Edited and Descending selected, the items tagged 1 and
        // 101 are checked.
        item->setChecked(tag == rawValue(m_window.listViewController()->selectedSortField())
            || tag == rawValue(m_window.listViewController()->selectedSortDirection()));
        return true;
    }
    if (action == QLatin1String("updateFilterOptionsAction"))
        return m_window.listViewController()->validateMenuItem(item);
    // Entry Info needs exactly one selected entry.
    if (action == QLatin1String("noteInfoAction"))
        return m_window.numberOfSelectedNotes() == 1;
    if (action == QLatin1String("importAction"))
        return true;
    // Export needs at least one selected entry.
    if (action == QLatin1String("exportAction"))
        return m_window.numberOfSelectedNotes() > 0;
    return false;
}

// Validation runs first. So an item triggered while disabled, for example by its shortcut, does
// nothing and returns false. Dispatch is by object name. An unlisted name, or Entry Info with no
// editor, also returns false. New Entry goes to the list, not the host.
bool WindowCommands::performMenuItem(QAction *item)
{
    if (!validateMenuItem(item))
        return false;
    const QString action = item->objectName();
    if (action == QLatin1String("toggleFolderListAction"))
        toggleFolderListAction(item);
    else if (action == QLatin1String("saveNoteAction"))
        saveNoteAction(item);
    else if (action == QLatin1String("newFolderAction"))
        newFolderAction(item);
    else if (action == QLatin1String("sortByAction"))
        sortByAction(item);
    else if (action == QLatin1String("updateFilterOptionsAction"))
        m_window.listViewController()->updateFilterOptionsAction(item->data().toLongLong());
    else if (action == QLatin1String("deleteAction"))
        deleteAction(item);
    else if (action == QLatin1String("newNoteAction"))
        m_window.listViewController()->newNoteAction();
    else if (action == QLatin1String("emptyTrashAction"))
        emptyTrashAction(item);
    else if (action == QLatin1String("importAction"))
        importAction(item);
    else if (action == QLatin1String("exportAction"))
        exportAction(item);
    else if (action == QLatin1String("noteInfoAction") && m_window.noteViewController())
        m_window.noteViewController()->noteInfoAction();
    else
        return false;
    // Reaching here means a handler ran.
    return true;
}
