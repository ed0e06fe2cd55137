// SPDX-License-Identifier: MIT
#pragma once

#include "store/NoteManager.h"
#include "support/ReadFailingRealmManager.h"

namespace TestSupport {

// A store facade whose reads of the kinds in failing fail (ReadFailingRealmManager).
class ReadFailingNoteManager : public NoteManager
{
public:
    using Read = ReadFailingRealmManager::Read;
    ReadFailingRealmManager::Reads failing = std::make_shared<QSet<Read>>();

protected:
    std::unique_ptr<RealmManager> makeRealmManager(const SecureBytes &key, const QString &storePath,
        const QString &contentDirectoryPath, const QString &attachmentDirectoryPath) override
    {
        return std::make_unique<ReadFailingRealmManager>(
            failing, key, storePath, contentDirectoryPath, attachmentDirectoryPath);
    }
};

}
