// SPDX-License-Identifier: MIT
#pragma once

#include <QList>

class LocationCollectionView;
class LocationCollectionViewItem;

// What a LocationCollectionView asks of its owner: the items (one section) and the selection rule.
class LocationCollectionViewDelegate
{
public:
    virtual ~LocationCollectionViewDelegate() = default;

    virtual int collectionViewNumberOfItems(LocationCollectionView *collectionView) = 0;
    // A new item for the index, configured; the collection view takes it.
    virtual LocationCollectionViewItem *collectionViewItemForIndex(LocationCollectionView *collectionView,
                                                                   int index) = 0;
    // The items the user's choice may select (an empty list selects nothing new).
    virtual QList<int> collectionViewShouldSelectItems(LocationCollectionView *collectionView,
                                                       const QList<int> &proposed) = 0;
    // The user selected the items.
    virtual void collectionViewDidSelectItems(LocationCollectionView *collectionView, const QList<int> &items) = 0;
};
