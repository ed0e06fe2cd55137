// SPDX-License-Identifier: MIT
#include "editor/NoteCommands.h"

#include "editor/EditorHost.h"
#include "editor/EntryCopy.h"
#include "editor/EntryJobAlerts.h"
#include "editor/FolderMenuBuilder.h"
#include "editor/InfoViewController.h"
#include "editor/NoteViewController.h"
#include "editor/StoreJob.h"
#include "editor/TagViewController.h"
#include "location/widgets/LocationViewController.h"
#include "platform/LocalizedStrings.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/Popover.h"
#include "shared/ViewerTexts.h"
#include "shared/widgets/ClickableTextField.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"

#include <QAction>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QMenu>
#include <QPointer>

namespace {

// The arrow points at the line's text (or placeholder), not at the middle of the line's width; the
// line's hover highlight goes when the popover closes, as the pointer left it for the popover.
void showBelowLine(Popover *popover, QLabel *label)
{
    // Only a ClickableTextField can report where its text sits and has a hover highlight to clear;
    // any other label gets its whole rect as the anchor.
    auto *line = qobject_cast<ClickableTextField *>(label);
    if (!line) {
        popover->showRelativeTo(label->rect(), label, Popover::Edge::Below);
        return;
    }
    // The line is the receiver, so this connection ends by itself if the line is destroyed before
    // the popover closes.
    QObject::connect(popover, &Popover::didClose, line, &ClickableTextField::clearHighlight);
    popover->showRelativeTo(line->highlightBounds(), line, Popover::Edge::Below);
}

// A missing key counts as "ask". The question is shown until the key holds false, and that key is
// the one the alert's suppression box is tied to in deleteAction.
bool showsDeletionConfirmation()
{
    const UserDefaults &defaults = UserDefaults::standard();
    return !defaults.contains(UserDefaultsKeys::ShowNoteDeletionConfirmation)
        || defaults.boolValue(UserDefaultsKeys::ShowNoteDeletionConfirmation);
}

}

NoteCommands::NoteCommands(NoteViewController &editor, NoteManager &store, EditorHost *host)
    : m_editor(editor)
    , m_store(store)
    , m_host(host)
{ }

// m_popover is a QPointer, so a popover already destroyed reads as null and is skipped. Clearing
// it afterwards means the next command never reaches a popover that is still closing.
void NoteCommands::closePopover()
{
    if (m_popover)
        m_popover->close();
    m_popover = nullptr;
}

// The tag popover deletes itself on close (WA_DeleteOnClose), so its QPointer goes null without
// being reset here.
void NoteCommands::closePopovers()
{
    if (m_tagPopover)
        m_tagPopover->close();
    closePopover();
}

void NoteCommands::moveToFolderWithIdentifier(const QString &folderIdentifier)
{
    // The Trash move in moveRepresentedNoteToTrash makes this same call with true in place of
    // false.
    m_editor.moveRepresentedNoteToFolderWithIdentifier(folderIdentifier, false);
}

void NoteCommands::copyToFolderWithIdentifier(const QString &folderIdentifier)
{
    // Copying into the journal the entry already sits in does nothing, and shows no alert.
    if (folderIdentifier == m_editor.currentFolderIdentifier())
        return;
    // The store copies the stored entry: it must hold the latest edits first.
    m_editor.saveRepresentedNote();
    // Still dirty after the save means the save did not go through. The store would copy the older
    // stored version, so the copy is refused with the same alert as a store refusal.
    if (m_editor.dirty()) {
        showCopyFailedAlert(folderIdentifier);
        return;
    }
    const std::optional<QString> identifier = m_editor.representedNoteIdentifier();
    // An entry that was never stored has no identifier and nothing to copy; this returns quietly.
    if (!identifier)
        return;
    EntryCopy copy(m_store, { *identifier }, folderIdentifier);
    // m_editor is a plain reference, so after plan() and the job only this guard tells whether the
    // editor still exists.
    const QPointer<NoteViewController> editor(&m_editor);
    // What it copies is read on a worker; large pictures are copied on a worker under the window's
    // sheet, as a large save is. The window may close meanwhile.
    if (!copy.plan() || !editor)
        return;
    // Starts as Refused, so a job that never runs its block is reported as a refusal.
    EntryCopy::Outcome copied = EntryCopy::Outcome::Refused;
    // Only a large copy gets a store job with a progress sheet. If makeStoreJob returns null, the
    // copy runs directly in the else branch instead.
    if (const std::unique_ptr<StoreJob> job
        = copy.isLarge() ? m_editor.makeStoreJob(QStringLiteral("Copying Notes")) : nullptr) {
        job->setSheet(EntryJobAlerts::progressTitle(
                          EntryJobAlerts::Job::Copy, EntryJobAlerts::journalName(m_store, folderIdentifier)),
            1);
        // The block writes its outcome into copied by reference, and the switch below reads it.
        // The bool it returns only tells the job whether it succeeded.
        job->run([&copy, &copied] {
            copied = copy.execute(PreparationRunner::Input::Delivered);
            return copied == EntryCopy::Outcome::Copied;
        });
    } else {
        copied = copy.execute(PreparationRunner::Input::HeldBack);
    }
    // Checked again because the window may have closed while the job's sheet was up.
    if (!editor)
        return;
    // Every outcome but Copied returns here with at most one alert; Stopped shows none.
    switch (copied) {
    case EntryCopy::Outcome::Copied:
        break;
    case EntryCopy::Outcome::Refused:
        showCopyFailedAlert(folderIdentifier);
        return;
    case EntryCopy::Outcome::NotWritten: {
        Alert alert;
        EntryJobAlerts::setUpUnwrittenCopy(
            alert, EntryJobAlerts::journalName(m_store, folderIdentifier), copy.failureReason());
        showAlert(alert);
        return;
    }
    case EntryCopy::Outcome::Stopped:
        // The program quits.
        return;
    }
    // An entry whose files cannot be read whole is not copied.
    if (!copy.uncopied().isEmpty()) {
        // Some entries went and some did not. The alert gets the list of those left out together
        // with how many did copy, for example one entry asked for, one uncopied and a count of 0.
        Alert alert;
        EntryJobAlerts::setUpIncompleteCopy(alert, EntryJobAlerts::journalName(m_store, folderIdentifier),
            copy.uncopied(), copy.copiedIdentifiers().size());
        showAlert(alert);
    }
}

void NoteCommands::showCopyFailedAlert(const QString &folderIdentifier)
{
    showJobFailedAlert(EntryJobAlerts::Job::Copy, folderIdentifier);
}

void NoteCommands::showJobFailedAlert(EntryJobAlerts::Job job, const QString &folderIdentifier)
{
    Alert alert;
    // The store's damaged state goes into the refusal text along with the journal's name.
    EntryJobAlerts::setUpRefusal(
        alert, job, EntryJobAlerts::journalName(m_store, folderIdentifier), m_store.isDamaged());
    showAlert(alert);
}

void NoteCommands::showAlert(Alert &alert)
{
    // A sheet returns at once and ignores the answer. Without a window, runModal blocks until the
    // alert is dismissed.
    if (QWidget *window = m_editor.hostWindow())
        alert.beginSheetModal(window, {});
    else
        alert.runModal();
}

void NoteCommands::deleteAction()
{
    closePopover();
    QWidget *window = m_editor.hostWindow();
    // With no window there is no delete at all, not even one the settings would let go unasked.
    if (!window)
        return;
    const bool discard = m_editor.dirty();
    // Unsaved edits always bring the question, whatever the suppression setting says; only a clean
    // entry can skip it.
    if (!discard && !showsDeletionConfirmation()) {
        deleteRepresentedNote(false);
        return;
    }
    Alert alert;
    if (discard) {
        alert.setMessageText(ViewerTexts::viewer(
            "delete-dirty-entry-sheet.question", "Discard the changes you've made to this entry and then delete it?"));
        alert.setInformativeText(ViewerTexts::viewer("delete-dirty-entry-sheet.information",
            "Your changes will be lost and the entry will be moved to the Trash. The entry can be dragged out of "
            "the Trash if you change your mind."));
        alert.addButton(ViewerTexts::viewer("delete-dirty-entry-sheet.button.discard-and-delete", "Discard & Delete"));
    } else {
        alert.setMessageText(ViewerTexts::viewer("delete-entry-sheet.question", "Delete this entry?"));
        alert.setInformativeText(ViewerTexts::viewer("delete-entry-sheet.information",
            "The entry will be moved to the Trash. The entry can be dragged out of the Trash if you change your "
            "mind."));
        alert.addButton(ViewerTexts::viewer("delete-entry-sheet.button.delete", "Delete"));
        // Only the plain question can be silenced; the discard question has no suppression box.
        alert.setShowsSuppressionButton(true);
        alert.setSuppressionDefaultsKey(UserDefaultsKeys::ShowNoteDeletionConfirmation);
    }
    // Cancel is added last, so Delete or Discard & Delete is FirstButton.
    alert.addButton(localizedString(
        QStringLiteral("Application"), QStringLiteral("generic.button.cancel"), QStringLiteral("Cancel")));
    // The commands go with their editor.
    alert.beginSheetModal(window, [this, editor = QPointer(&m_editor), discard](int response) {
        // The answer can come long after this call returns, so the editor guard is checked before
        // this object is used.
        if (editor && response == Alert::FirstButton)
            deleteRepresentedNote(discard);
    });
}

void NoteCommands::deleteRepresentedNote(bool discard)
{
    // With no Trash folder in the store, nothing happens and no alert is shown.
    const std::optional<QString> trash = m_store.journals().trashFolderIdentifier();
    if (!trash)
        return;
    // The unsaved edits are thrown away, never stored in the Trash.
    if (const std::optional<QString> identifier = m_editor.representedNoteIdentifier(); discard && identifier)
        m_editor.specifyRepresentedNoteIdentifier(*identifier);
    // Read again after the re-specify above, so a never-stored entry takes the clear branch.
    if (!m_editor.representedNoteIdentifier()) {
        // Nothing stored to trash: the entry just goes away.
        m_editor.clearRepresentedNoteWithForceForNewNote(true);
    } else if (m_editor.currentFolderIdentifier() != *trash && !moveRepresentedNoteToTrash(*trash)) {
        // The entry stays where it is, and the window with it.
        showMoveToTrashFailedAlert(*trash);
        return;
    }
    // Reached for a cleared new entry, for an entry already in the Trash and after a successful
    // move.
    if (NoteViewControllerDelegate *delegate = m_editor.delegate())
        delegate->noteViewControllerDidDeleteNote(&m_editor);
}

bool NoteCommands::moveRepresentedNoteToTrash(const QString &trashIdentifier)
{
    // This path builds a save request directly instead of going through the editor's move, which
    // also handles the entry's edits.
    if (m_editor.refusesEdits()) {
        // Only its record moves: its files are left exactly as they are.
        SaveRequest request;
        // The identifier is dereferenced without a check. The only caller reaches this after
        // confirming the entry has one.
        request.moveNotes({ *m_editor.representedNoteIdentifier() }, trashIdentifier);
        return m_store.executeSaveRequest(request);
    }
    return m_editor.moveRepresentedNoteToFolderWithIdentifier(trashIdentifier, true);
}

void NoteCommands::showMoveToTrashFailedAlert(const QString &trashIdentifier)
{
    showJobFailedAlert(EntryJobAlerts::Job::Move, trashIdentifier);
}

void NoteCommands::noteInfoAction()
{
    closePopover();
    auto *info = new InfoViewController;
    info->setDelegate(&m_editor);
    info->setCurrentFolderIdentifier(m_editor.currentFolderIdentifier());
    info->setDateCreated(m_editor.currentDateCreated());
    info->setDateEdited(m_editor.currentDateEdited());
    info->setDateAssigned(m_editor.currentDateAssigned());
    // Without a host there is no builder and viewDidLoad gets null. The builder is freed when this
    // method returns, so it is only used while the view loads.
    const std::unique_ptr<FolderMenuBuilder> builder = m_host ? m_host->makeFolderMenuBuilder(m_store) : nullptr;
    info->viewDidLoad(builder.get());
    // An entry that cannot be read takes no edit; it can still go to the Trash.
    info->folderButton()->setEnabled(!m_editor.refusesEdits());
    info->dateAssignedPicker()->setEnabled(!m_editor.refusesEdits());

    auto *popover = new Popover(&m_editor);
    popover->setContentWidget(info);
    // The popover is deleted once closed, and m_popover then reads null by itself.
    QObject::connect(popover, &Popover::didClose, popover, &QObject::deleteLater);
    m_popover = popover;
    showBelowLine(popover, m_editor.dateAssignedTextField());
}

void NoteCommands::locationAction()
{
    closePopover();
    auto *picker = new LocationViewController;
    picker->setDelegate(&m_editor);
    picker->setAssignedLatitude(m_editor.currentLatitude());
    picker->setAssignedLongitude(m_editor.currentLongitude());

    auto *popover = new Popover(&m_editor);
    popover->setContentWidget(picker);
    // The arrow continues the picker's edge beside it, not its background.
    popover->setArrowColor(LocationViewController::edgeColor());
    QObject::connect(popover, &Popover::didClose, popover, &QObject::deleteLater);
    m_popover = popover;
    showBelowLine(popover, m_editor.infoTextField());
}

// Only the "noteInfoAction" item is judged here; every other item is reported disabled. Without a
// host there are no shields, so the item is enabled.
bool NoteCommands::validateMenuItem(const QAction *item) const
{
    if (item->objectName() != QLatin1String("noteInfoAction"))
        return false;
    return !m_host || !m_host->privacyShieldsShowing();
}

TagViewController *NoteCommands::showTags()
{
    // Returns null without opening anything when edits are refused, so callers must handle a null
    // controller.
    if (m_editor.refusesEdits())
        return nullptr;
    // Only one tag popover at a time; the old one deletes itself on close.
    if (m_tagPopover)
        m_tagPopover->close();
    auto *popover = new Popover(&m_editor);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setObjectName(QStringLiteral("tagPopover"));
    auto *controller = new TagViewController(m_store);
    controller->setMode(TagViewControllerMode::AssignToNote);
    controller->setDelegate(&m_editor);
    if (const std::optional<QString> identifier = m_editor.representedNoteIdentifier())
        controller->setRepresentedNoteIdentifier(*identifier);
    // The editor's current log is passed in, so assignments not yet saved show in the popover.
    controller->setCurrentTagAssignmentLog(m_editor.currentTagAssignmentLog());
    controller->loadViewIfNeeded();
    popover->setContentWidget(controller);
    m_tagPopover = popover;
    showBelowLine(popover, m_editor.assignedTagsTextField());
    return controller;
}

QList<QAction *> NoteCommands::addEntryLineItems(QMenu *menu, std::function<NoteViewController *()> editor)
{
    // name is the object name validateEntryLineItem recognises, key and title are the localized
    // text and its fallback, and shortcut is the key sequence.
    const struct
    {
        const char *name;
        const char *key;
        const char *title;
        const char *shortcut;
    } items[] = {
        { "showTagsAction", "menu-bar.tags-menu-item.title", "Tags\u2026", "Ctrl+T" },
        { "locationAction", "menu-bar.location-menu-item.title", "Location\u2026", "Ctrl+Shift+L" },
    };
    QList<QAction *> actions;
    for (const auto &item : items) {
        QAction *action = menu->addAction(ViewerTexts::viewer(item.key, item.title));
        action->setObjectName(QString::fromLatin1(item.name));
        action->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut)));
        action->setProperty("editorCommand", true);
        // The editor is looked up when the item fires, so it follows whichever editor is current
        // at that moment. The action is the connection's context, so the connection ends with it.
        QObject::connect(action, &QAction::triggered, action, [action, editor] {
            if (NoteViewController *target = editor ? editor() : nullptr;
                target && target->validateEntryLineItem(action))
                target->performEntryLineItem(action);
        });
        actions.append(action);
    }
    return actions;
}

void NoteCommands::addMoveToAndCopyToMenus(QMenu *menu, EditorHost *host)
{
    // Both submenus exist even without a host, so the menu always has them; they just stay empty.
    QMenu *moveTo = menu->addMenu(ViewerTexts::viewer("menu-bar.move-to-menu.title", "Move To"));
    QMenu *copyTo = menu->addMenu(ViewerTexts::viewer("menu-bar.copy-to-menu.title", "Copy To"));
    moveTo->setObjectName(QStringLiteral("moveToMenu"));
    copyTo->setObjectName(QStringLiteral("copyToMenu"));
    if (!host)
        return;
    for (QMenu *submenu : { moveTo, copyTo }) {
        // Opening either submenu refills both, so Move To and Copy To always show the same journal
        // tree.
        QObject::connect(
            submenu, &QMenu::aboutToShow, submenu, [host, moveTo, copyTo] { host->menuNeedsUpdate(moveTo, copyTo); });
        host->addNoSelectedEntryItem(submenu);
    }
}

bool NoteCommands::validateEntryLineItem(const QAction *item) const
{
    const QString action = item->objectName();
    // Any other item is refused, whatever the editor's state.
    if (action != QLatin1String("showTagsAction") && action != QLatin1String("locationAction"))
        return false;
    // For example, a hidden editor, an entry that refuses edits or raised shields each give false.
    return m_editor.isVisible() && !m_editor.refusesEdits() && !(m_host && m_host->privacyShieldsShowing());
}

bool NoteCommands::performEntryLineItem(const QAction *item)
{
    if (!validateEntryLineItem(item))
        return false;
    // Validation lets only two names through, so anything that is not showTagsAction is
    // locationAction.
    if (item->objectName() == QLatin1String("showTagsAction"))
        showTags();
    else
        locationAction();
    return true;
}
