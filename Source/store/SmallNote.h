// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// A waiting quick entry as the exchange store hands it back. A new one is dated now.
struct SmallNote
{
    SmallNote();

    QString plainText;
    QString folderIdentifier; // empty when no journal was chosen
    QDateTime dateCreated;
    QDateTime dateEdited;
    QDateTime dateAssigned;
    QString timeZoneIdentifier;
    bool favorite = false;
    QString weather;
    double latitude = 0;
    double longitude = 0;

    // Where it came from in the exchange store, so that it can be deleted once it has been saved:
    // the stored row and its payload (0 and empty for a value made here).
    qint64 shareRowId = 0;
    QByteArray shareArchive;
    // It opened with one of the exchange store's earlier passwords only.
    bool sealedUnderEarlierPassword = false;
};
