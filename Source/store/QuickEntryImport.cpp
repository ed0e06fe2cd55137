// SPDX-License-Identifier: MIT
#include "store/QuickEntryImport.h"

#include "platform/text/RichText.h"
#include "platform/text/TextDocument.h"
#include "store/NoteManager.h"
#include "store/RealmShare.h"

namespace {

// The chosen journal, or Unfiled when none was chosen or the journal cannot hold entries (it was
// deleted since the helper read the list, or it is the All or a smart journal).
QString targetJournal(const NoteManager &manager, const QString &chosen, const std::optional<QString> &unfiled)
{
    if (!chosen.isEmpty()) {
        const std::optional<Folder> folder = manager.folder(chosen);
        if (folder && folder->type != FolderType::All && folder->type != FolderType::Smart)
            return chosen;
    }
    return unfiled.value_or(chosen);
}

}

namespace QuickEntryImport {

int run(NoteManager &manager, const QString &password)
{
    if (!manager.isConnected() || password.isEmpty())
        return 0;
    RealmShare share(password);
    if (!share.openShare())
        return 0;
    const std::optional<QString> unfiled = manager.unfiledFolderIdentifier();
    const Paperclips noAttachments;
    const TagAssignmentLog noTags;
    int imported = 0;
    for (const SmallNote &quickEntry : share.readSharedNotes()) {
        TextDocument document;
        document.setPlainText(quickEntry.plainText);
        const std::optional<QByteArray> content = RichText::rtfdData(document);
        if (!content)
            continue; // the text system cannot hold it: it stays where it is
        const Note note = Note::initWithNewIdentifier(
            targetJournal(manager, quickEntry.folderIdentifier, unfiled), quickEntry.plainText, quickEntry.plainText,
            quickEntry.dateCreated, quickEntry.dateEdited, quickEntry.dateAssigned, quickEntry.timeZoneIdentifier,
            quickEntry.favorite, quickEntry.weather, quickEntry.latitude, quickEntry.longitude, content,
            noAttachments, noTags);
        SaveRequest request;
        request.addNote(note);
        if (!manager.executeSaveRequest(request))
            continue; // not saved: it stays for the next import
        ++imported;
        share.deleteSharedNote(quickEntry);
    }
    return imported;
}

}
