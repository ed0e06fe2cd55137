// SPDX-License-Identifier: MIT
#include "support/StoreFolders.h"

#include "store/NoteManager.h"
#include "store/SaveRequest.h"

namespace TestSupport {

QString addFolder(NoteManager &store, const QString &name, const std::optional<QString> &parent, FolderType type)
{
    const Folder folder = Folder::initWithNewIdentifier(name, parent, type);
    SaveRequest request;
    request.addFolder(folder);
    // The identifier exists before saving, so it is answered only when executeSaveRequest reports
    // success; otherwise the answer is an empty string.
    return store.executeSaveRequest(request) ? folder.identifier : QString();
}

} // namespace TestSupport
