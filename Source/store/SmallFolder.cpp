// SPDX-License-Identifier: MIT
#include "store/SmallFolder.h"

#include "store/ShareFolderKeys.h"

QVariant SmallFolder::valueForKey(const QString &key) const
{
    if (key == ShareFolderKeys::identifier)
        return identifier;
    if (key == ShareFolderKeys::name)
        return name;
    if (key == ShareFolderKeys::parentIdentifier)
        return parentIdentifier;
    if (key == ShareFolderKeys::type)
        return type;
    // Any other key, an empty one included, gives an invalid QVariant; type comes back as the raw
    // qint64.
    return {};
}
