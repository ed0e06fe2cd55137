// SPDX-License-Identifier: MIT
#include "location/widgets/LocationStoryboard.h"

#include "location/widgets/LocationHeaderViewController.h"

QObject *LocationStoryboard::instantiateController(const QString &storyboard, const QString &identifier)
{
    // Both strings must match, and both are "LocationHeaderViewController". That pair gets a
    // parentless header; any other pair gets null.
    if (storyboard == LocationHeader && identifier == LocationHeaderViewController::StoryboardIdentifier)
        return new LocationHeaderViewController;
    return nullptr;
}
