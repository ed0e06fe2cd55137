// SPDX-License-Identifier: MIT
#include "location/widgets/LocationCollectionView.h"

#include "location/widgets/LocationCollectionViewDelegate.h"
#include "location/widgets/LocationCollectionViewItem.h"
#include "location/widgets/LocationView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QVBoxLayout>

LocationCollectionView::LocationCollectionView(QWidget *parent)
    : QScrollArea(parent)
    , m_container(new QWidget)
    , m_layout(new QVBoxLayout(m_container))
{
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(0);
    // The stretch stays last, so rows sit at the top and a row's index is also its position in the
    // layout.
    m_layout->addStretch(1);
    m_container->setAutoFillBackground(true);
    QPalette palette = m_container->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_container->setPalette(palette);
    // Clicks on the container's gaps come through eventFilter too; they find no row but are still
    // consumed.
    m_container->installEventFilter(this);
    setWidget(m_container);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(tr("Places"));
}

LocationCollectionView::~LocationCollectionView()
{
    // Each item deletes its own view, so this also frees every row widget.
    qDeleteAll(m_items);
}

LocationCollectionViewItem *LocationCollectionView::item(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : nullptr;
}

LocationCollectionViewItem *LocationCollectionView::makeItem(int index)
{
    // Whether the delegate supplies the item or a plain one is made, the item is reparented to
    // this view and its row widget to the container, and the widget is watched for clicks.
    LocationCollectionViewItem *item = m_delegate ? m_delegate->collectionViewItemForIndex(this, index) : nullptr;
    if (!item)
        item = new LocationCollectionViewItem;
    item->setParent(this);
    item->view()->setParent(m_container);
    item->view()->installEventFilter(this);
    return item;
}

void LocationCollectionView::insertItems(const QList<int> &indexes)
{
    QList<int> sorted = indexes;
    // Indexes are handled in ascending order, each one a final position. For {3, 1}, row 1 is
    // inserted first and row 3 then counts it. An index past the end appends. A selection at or
    // after the insert shifts up, so {2} becomes {3} after inserting at 1.
    std::sort(sorted.begin(), sorted.end());
    for (int index : std::as_const(sorted)) {
        index = std::clamp(index, 0, int(m_items.size()));
        LocationCollectionViewItem *item = makeItem(index);
        m_items.insert(index, item);
        m_layout->insertWidget(index, item->view());
        item->view()->show();
        for (int &selected : m_selection) {
            if (selected >= index)
                ++selected;
        }
    }
}

void LocationCollectionView::deleteItems(const QList<int> &indexes)
{
    QList<int> sorted = indexes;
    // Deleting from the highest index down keeps the lower indexes pointing at the same rows. For
    // {1, 3}, row 3 goes first, then row 1. A deleted row leaves the selection, and later selected
    // indexes shift down by one.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    for (int index : std::as_const(sorted)) {
        if (index < 0 || index >= m_items.size())
            continue;
        delete m_items.takeAt(index);
        m_selection.removeAll(index);
        for (int &selected : m_selection) {
            if (selected > index)
                --selected;
        }
    }
}

void LocationCollectionView::reloadItems(const QList<int> &indexes)
{
    for (int index : indexes) {
        if (index < 0 || index >= m_items.size())
            continue;
        // The new item is made before the old one is deleted. The new view is inserted at the same
        // layout index, and because a new item starts unselected, its selected state is set again
        // from m_selection.
        LocationCollectionViewItem *item = makeItem(index);
        delete m_items[index];
        m_items[index] = item;
        m_layout->insertWidget(index, item->view());
        item->view()->show();
        item->setSelected(m_selection.contains(index));
    }
}

void LocationCollectionView::reloadData()
{
    // The selection is cleared without any report. Rows are then appended one by one from the
    // delegate's count, and without a delegate the list stays empty.
    qDeleteAll(m_items);
    m_items.clear();
    m_selection.clear();
    const int count = m_delegate ? m_delegate->collectionViewNumberOfItems(this) : 0;
    for (int index = 0; index < count; ++index)
        insertItems({ index });
}

void LocationCollectionView::applySelection(const QList<int> &selection)
{
    QList<int> valid;
    for (int index : selection) {
        if (index >= 0 && index < m_items.size() && !valid.contains(index))
            valid.append(index);
    }
    // Out-of-range indexes and duplicates are dropped, the rest sorted, and only the lowest kept.
    // With 3 rows, {4, 2, 2, 0} becomes {0, 2}, then {0}. Every row's selected flag is rewritten,
    // not just the changed ones.
    std::sort(valid.begin(), valid.end());
    // One row at a time.
    if (valid.size() > 1)
        valid = { valid.first() };
    for (int index = 0; index < m_items.size(); ++index)
        m_items[index]->setSelected(valid.contains(index));
    m_selection = valid;
}

void LocationCollectionView::selectItems(const QList<int> &indexes, ScrollPosition position)
{
    applySelection(indexes);
    if (position == ScrollPosition::Top && !m_selection.isEmpty()) {
        // The container is laid out first so that the row's y is current before it is scrolled to
        // the top.
        m_container->adjustSize();
        verticalScrollBar()->setValue(m_items[m_selection.first()]->view()->y());
    }
}

void LocationCollectionView::deselectAll()
{
    applySelection({});
}

void LocationCollectionView::userSelect(const QList<int> &proposed)
{
    // Without a delegate the proposal stands. If the answer holds no index inside the list,
    // nothing changes and nothing is reported.
    const QList<int> allowed = m_delegate ? m_delegate->collectionViewShouldSelectItems(this, proposed) : proposed;
    QList<int> chosen;
    for (int index : allowed) {
        if (index >= 0 && index < m_items.size())
            chosen.append(index);
    }
    if (chosen.isEmpty())
        return;
    // The rule may answer the selection as it stands (a click on a row that cannot be chosen):
    // nothing is chosen then.
    const bool kept = !proposed.isEmpty() && !allowed.contains(proposed.first()) && chosen == m_selection;
    // Example: row 2 is selected and the user clicks row 5. If the rule answers {2}, kept is true,
    // so the selection is reapplied unchanged and the delegate hears nothing.
    applySelection(chosen);
    if (!kept && m_delegate)
        m_delegate->collectionViewDidSelectItems(this, m_selection);
    if (!m_selection.isEmpty())
        ensureWidgetVisible(m_items[m_selection.first()]->view(), 0, 0);
}

void LocationCollectionView::chooseItem(int index)
{
    if (index >= 0 && index < m_items.size())
        userSelect({ index });
}

void LocationCollectionView::redrawSelectedItems()
{
    for (int index : std::as_const(m_selection)) {
        if (LocationCollectionViewItem *item = this->item(index))
            item->view()->updateLayer();
    }
}

// Both the container and every row widget are watched. A left press takes the focus, maps the
// point into container coordinates and chooses the first row whose geometry holds it. It returns
// true even on a miss, so the press never reaches the rows. Other buttons go on to the scroll
// area.
bool LocationCollectionView::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            setFocus(Qt::MouseFocusReason);
            const QPoint point = static_cast<QWidget *>(watched)->mapTo(m_container, mouse->position().toPoint());
            for (int index = 0; index < m_items.size(); ++index) {
                if (m_items[index]->view()->geometry().contains(point)) {
                    chooseItem(index);
                    break;
                }
            }
            return true;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void LocationCollectionView::keyPressEvent(QKeyEvent *event)
{
    // Only Down (+1) and Up (-1) move the selection. Other keys, and any key on an empty list, go
    // to the scroll area.
    const int step = event->key() == Qt::Key_Down ? 1 : event->key() == Qt::Key_Up ? -1 : 0;
    if (step == 0 || m_items.isEmpty()) {
        QScrollArea::keyPressEvent(event);
        return;
    }
    // The next row the rule lets the user choose.
    int index = m_selection.isEmpty() ? (step > 0 ? -1 : int(m_items.size())) : m_selection.first();
    // With nothing selected, the search starts just before the first row for Down or just past the
    // last for Up. Each candidate is put to the rule alone, and refused rows are skipped. With row
    // 2 selected and row 3 refused, Down selects row 4. Running off the end changes nothing.
    for (index += step; index >= 0 && index < m_items.size(); index += step) {
        const QList<int> allowed
            = m_delegate ? m_delegate->collectionViewShouldSelectItems(this, { index }) : QList<int> { index };
        if (allowed.contains(index)) {
            userSelect({ index });
            break;
        }
    }
    // The key is accepted even when no row was found, so Up and Down never scroll the area.
    event->accept();
}

void LocationCollectionView::focusInEvent(QFocusEvent *event)
{
    // Selected rows redraw before and after the base handler, so their focus-dependent fill is
    // refreshed either way.
    redrawSelectedItems();
    QScrollArea::focusInEvent(event);
    redrawSelectedItems();
}

void LocationCollectionView::focusOutEvent(QFocusEvent *event)
{
    redrawSelectedItems();
    QScrollArea::focusOutEvent(event);
    redrawSelectedItems();
}
