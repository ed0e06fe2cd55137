// SPDX-License-Identifier: MIT
#include "store/LibraryBundle.h"

#include "platform/ApplicationGroupContainer.h"

#include <QDir>

std::optional<QString> LibraryBundle::path()
{
    const std::optional<QString> container
        = ApplicationGroupContainer::path(QStringLiteral("P7XK2RM5QT.com.vestrel.shared"));
    // Without a shared container there is no library location at all, so the answer is none.
    if (!container)
        return std::nullopt;
    // filePath only joins the strings; nothing on disk is made or checked here.
    return QDir(*container).filePath(QStringLiteral("Library/Application Support/Larkway/Library_1.lkdb"));
}
