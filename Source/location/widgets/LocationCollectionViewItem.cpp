// SPDX-License-Identifier: MIT
#include "location/widgets/LocationCollectionViewItem.h"

#include "location/widgets/LocationView.h"

// The view starts without a parent; the collection view moves it into its container.
LocationCollectionViewItem::LocationCollectionViewItem(QObject *parent)
    : QObject(parent)
    , m_view(new LocationView)
{
}

LocationCollectionViewItem::~LocationCollectionViewItem()
{
    // QPointer reads as null once the view has been destroyed elsewhere, so this deletes nothing
    // then, and the setters below only store their state.
    delete m_view.data();
}

void LocationCollectionViewItem::setHighlightState(int state)
{
    // The state is kept even without a view, so the getter still answers.
    m_highlightState = state;
    if (m_view)
        m_view->setHighlightState(m_highlightState);
}

void LocationCollectionViewItem::setSelected(bool selected)
{
    m_selected = selected;
    if (m_view)
        m_view->setSelected(m_selected);
}
