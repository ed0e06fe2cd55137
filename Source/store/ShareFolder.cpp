// SPDX-License-Identifier: MIT
#include "store/ShareFolder.h"

const RecordClass<ShareFolder> &ShareFolder::recordClass()
{
    // Built once, on the first call, then shared by every later call; folderArchive is its only
    // property.
    static const RecordClass<ShareFolder> cls
        = RecordClass<ShareFolder>(QStringLiteral("ShareFolder")).property(QStringLiteral("folderArchive"), &ShareFolder::folderArchive);
    return cls;
}
