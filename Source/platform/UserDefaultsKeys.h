// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The program's preference keys, readable by every part of it; the shell registers their defaults at launch.
struct UserDefaultsKeys
{
    // Text and row size of the journal sidebar and the entry list (ListSize: 0, 1, 2).
    static inline const QString UITextSize = QStringLiteral("UITextSize");
    static inline const QString ShowNoteDeletionConfirmation = QStringLiteral("ShowNoteDeletionConfirmation");
    static inline const QString ShowEmptyTrashConfirmation = QStringLiteral("ShowEmptyTrashConfirmation");
    // A new entry starts in the front viewer window rather than in a window of its own.
    static inline const QString CreateNotesInViewerWindow = QStringLiteral("CreateNotesInViewerWindow");
    static inline const QString EnableHelperApplicationLoginItem = QStringLiteral("EnableHelperApplicationLoginItem");
    static inline const QString AskToEnableHelperApplicationLoginItem
        = QStringLiteral("AskToEnableHelperApplicationLoginItem");
    static inline const QString AskToDisableHelperApplicationLoginItem
        = QStringLiteral("AskToDisableHelperApplicationLoginItem");
    static inline const QString VLUpdateAskedForPermission = QStringLiteral("VLUpdateAskedForPermission");
    // Days between automatic update checks; 0 means never.
    static inline const QString VLUpdateFrequency = QStringLiteral("VLUpdateFrequency");
    // Seconds since 1 January 2001, 00:00 UTC.
    static inline const QString VLLastCheckedForUpdates = QStringLiteral("VLLastCheckedForUpdates");
};
