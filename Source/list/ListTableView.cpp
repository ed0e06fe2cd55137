// SPDX-License-Identifier: MIT
#include "list/ListTableView.h"

#include "platform/ArrayController.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

// Rows are laid out by this class rather than by QListView. Every row is m_rowHeight high except
// the rows listed by the short-rows provider, which are m_shortRowHeight. The scroll bar value is
// the content's pixel offset, which is why per-pixel scrolling is used.
ListTableView::ListTableView(QWidget *parent)
    : QListView(parent)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Repeated calls with the same heights do nothing. A change marks the last paint as unknown, so
// the next sight check repaints everything, and it resizes the scroll range.
void ListTableView::setRowHeights(int rowHeight, int shortRowHeight)
{
    if (rowHeight == m_rowHeight && shortRowHeight == m_shortRowHeight)
        return;
    m_rowHeight = rowHeight;
    m_shortRowHeight = shortRowHeight;
    m_shownKnown = false;
    updateGeometries();
    viewport()->update();
}

// The provider must return row numbers in ascending order: rowTop, rowHeightOf and floatingRow
// search it with lower_bound, binary_search and upper_bound.
void ListTableView::setShortRowsProvider(std::function<std::vector<int>()> provider)
{
    m_shortRowsProvider = std::move(provider);
    invalidateRows();
}

// The old model's connections are dropped first, so a replaced model can no longer invalidate this
// view.
void ListTableView::setModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    QListView::setModel(model);
    if (model) {
        // Connected after the view's own handlers are: those repaint, and the rows are worked out
        // again on the next look.
        const auto changed = [this] { invalidateRows(); };
        m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this, changed)
                           << connect(model, &QAbstractItemModel::rowsInserted, this, changed)
                           << connect(model, &QAbstractItemModel::rowsRemoved, this, changed)
                           << connect(model, &QAbstractItemModel::rowsMoved, this, changed)
                           << connect(model, &QAbstractItemModel::layoutChanged, this, changed);
    }
    // Runs even when the model is null, so the row count falls to 0 on the next look.
    invalidateRows();
}

// Clearing m_rowsValid makes the next ensureRows read the row count and short rows again.
// m_geometriesPending folds any number of invalidations before the event loop runs into one queued
// update.
void ListTableView::invalidateRows()
{
    m_rowsValid = false;
    scheduleDelayedItemsLayout();
    // The scroll bar takes its new range before the rows are painted (the paint waits behind
    // posted events), so that both are drawn at once; the rows only where they show something else.
    if (!m_geometriesPending) {
        m_geometriesPending = true;
        QMetaObject::invokeMethod(this, [this] {
            m_geometriesPending = false;
            updateGeometries();
            updateIfSightChanged();
        }, Qt::QueuedConnection);
    }
}

// Gathered once per paint or sight check, not per row. Focus counts only when there is a valid
// current index to draw it on.
ListTableView::PaintContext ListTableView::paintContext() const
{
    PaintContext context;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    context.enabled = (option.state & QStyle::State_Enabled) != 0;
    context.current = currentIndex();
    context.focus = (hasFocus() || viewport()->hasFocus()) && context.current.isValid();
    // Asking where the pointer is waits on the display server: only when it is over the list.
    if (underMouse())
        context.hover = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
    return context;
}

// A comparable record of how a row looks: its object pointer, its top and height in the viewport,
// and state bits. extra lets the floating header add FloatingBit.
ListTableView::ShownRow ListTableView::shownRow(
    const QModelIndex &index, const QRect &rect, const PaintContext &context, quint8 extra) const
{
    quint8 state = extra;
    if (selectionModel() && selectionModel()->isSelected(index))
        state |= SelectedBit;
    if (context.focus && context.current == index)
        state |= FocusBit;
    if (context.enabled && (model()->flags(index) & Qt::ItemIsEnabled))
        state |= EnabledBit;
    if (index == context.hover)
        state |= HoverBit;
    return { index.data(ArrayController::ObjectRole).value<void *>(), rect.top(), rect.height(), state };
}

// Lists rows in the same order paintEvent records them: rows from the top of sight down, then the
// floating header. A whole paint's record can therefore be compared with this list directly.
std::vector<ListTableView::ShownRow> ListTableView::rowsInSight() const
{
    std::vector<ShownRow> rows;
    if (!model())
        return rows;
    const PaintContext context = paintContext();
    const int bottom = viewport()->height();
    const int count = rowCount();
    for (int row = std::max(0, rowAtContentY(verticalOffset())); row >= 0 && row < count; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        const QRect rect = visualRect(index);
        if (rect.top() >= bottom)
            break;
        rows.push_back(shownRow(index, rect, context));
    }
    if (const FloatingRow floating = floatingRow(); floating.row >= 0) {
        const QModelIndex index = model()->index(floating.row, modelColumn(), rootIndex());
        rows.push_back(shownRow(index, floating.rect, context, FloatingBit));
    }
    return rows;
}

// A whole-viewport repaint happens only when what would now show differs from the last recorded
// paint, or when that record is unknown.
void ListTableView::updateIfSightChanged()
{
    if (!m_shownKnown || rowsInSight() != m_shown)
        viewport()->update();
}

// True only if the last recorded paint holds this row with the same object, place and state it
// would have now.
bool ListTableView::shownAsNow(const QModelIndex &index, const QRect &rect) const
{
    if (!m_shownKnown)
        return false;
    const ShownRow now = shownRow(index, rect, paintContext());
    return now.object && std::find(m_shown.cbegin(), m_shown.cend(), now) != m_shown.cend();
}

// visualRegionForSelection reads this flag while the base class asks it which region to repaint.
void ListTableView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // The rows whose selection is given back as it was (the list's selection is set again after its
    // rows change) are not painted again.
    m_filteringSelectionRegion = true;
    QListView::selectionChanged(selected, deselected);
    m_filteringSelectionRegion = false;
}

// A const method filling mutable caches. The provider is called at most once per invalidation, not
// once per row lookup.
void ListTableView::ensureRows() const
{
    if (m_rowsValid)
        return;
    m_rowsValid = true;
    m_rowCount = model() ? model()->rowCount(rootIndex()) : 0;
    m_shortRows = m_shortRowsProvider ? m_shortRowsProvider() : std::vector<int>();
}

int ListTableView::rowCount() const
{
    ensureRows();
    return m_rowCount;
}

// Each short row before this one takes back the height difference. For example, with heights 70
// and 20 and short rows {0, 5}, row 7 has two short rows before it: 7*70 - 2*50 = 390. qint64
// keeps long lists from overflowing.
qint64 ListTableView::rowTop(int row) const
{
    ensureRows();
    const qint64 shortBefore = std::lower_bound(m_shortRows.cbegin(), m_shortRows.cend(), row) - m_shortRows.cbegin();
    return qint64(row) * m_rowHeight - shortBefore * (m_rowHeight - m_shortRowHeight);
}

int ListTableView::rowHeightOf(int row) const
{
    ensureRows();
    return std::binary_search(m_shortRows.cbegin(), m_shortRows.cend(), row) ? m_shortRowHeight : m_rowHeight;
}

// The top of the row one past the last one.
qint64 ListTableView::contentHeight() const
{
    return rowTop(rowCount());
}

// Returns -1 above or below the content. The midpoint rounds up so that low always advances and
// the loop ends. For example, with the heights above and y = 25, rowTop(1) = 20 and rowTop(2) =
// 90, so the result is row 1.
int ListTableView::rowAtContentY(qint64 y) const
{
    const int rows = rowCount();
    if (y < 0 || rows == 0 || y >= contentHeight())
        return -1;
    // The last row whose top is at or above y.
    int low = 0;
    int high = rows - 1;
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (rowTop(middle) <= y)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

// Indices from another model, another parent or past the row count get an empty rect. Rows span
// the full viewport width.
QRect ListTableView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex() || index.row() >= rowCount())
        return {};
    const qint64 top = rowTop(index.row()) - verticalOffset();
    return QRect(0, int(top), viewport()->width(), rowHeightOf(index.row()));
}

// rowAtContentY returns -1 once the offset passes the content; upper_bound then lands at the
// start, and no header floats.
ListTableView::FloatingRow ListTableView::floatingRow() const
{
    ensureRows();
    const qint64 offset = verticalOffset();
    if (m_shortRows.empty() || rowCount() == 0)
        return {};
    // The last header that begins above the top edge.
    auto after = std::upper_bound(m_shortRows.cbegin(), m_shortRows.cend(), rowAtContentY(offset));
    if (after == m_shortRows.cbegin())
        return {};
    const int row = *std::prev(after);
    // A header whose top is exactly at the offset already shows in place, so it does not float.
    if (row >= rowCount() || rowTop(row) >= offset)
        return {};
    int top = 0;
    // The next header pushes the floating one up as it arrives. For example, with a next header at
    // viewport y 12 and a header height of 20, the top is 12 - 20 = -8. The value never goes above
    // 0.
    if (after != m_shortRows.cend())
        top = int(std::min<qint64>(0, rowTop(*after) - offset - m_shortRowHeight));
    return { row, QRect(0, top, viewport()->width(), m_shortRowHeight) };
}

// The floating header covers the rows beneath it, so it is hit-tested first.
QModelIndex ListTableView::indexAt(const QPoint &point) const
{
    if (!model() || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    if (const FloatingRow floating = floatingRow(); floating.row >= 0 && floating.rect.contains(point))
        return model()->index(floating.row, modelColumn(), rootIndex());
    const int row = rowAtContentY(qint64(point.y()) + verticalOffset());
    return row < 0 ? QModelIndex() : model()->index(row, modelColumn(), rootIndex());
}

// top is in content coordinates. QScrollBar clamps each value to its range, so rows near either
// end scroll only as far as the content allows.
void ListTableView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    const QRect rect = visualRect(index);
    if (!rect.isValid())
        return;
    const int height = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    const int top = rect.top() + verticalOffset();
    switch (hint) {
    case PositionAtTop:
        bar->setValue(top);
        break;
    case PositionAtBottom:
        bar->setValue(top + rect.height() - height);
        break;
    case PositionAtCenter:
        bar->setValue(top + rect.height() / 2 - height / 2);
        break;
    case EnsureVisible:
        // EnsureVisible leaves a fully visible row alone and otherwise scrolls by the least amount
        // needed.
        if (rect.top() < 0)
            bar->setValue(top);
        else if (rect.bottom() >= height)
            bar->setValue(top + rect.height() - height);
        break;
    }
}

// Called through scheduleDelayedItemsLayout from invalidateRows.
void ListTableView::doItemsLayout()
{
    // The list view's own layout would size every row, and the item view's paints every row in
    // sight: the rows are worked out on the next look, and painted where they show something else.
    m_rowsValid = false;
    updateGeometries();
    updateIfSightChanged();
}

// The content height is qint64, so the range is capped at the largest int. One arrow step scrolls
// one header height.
void ListTableView::updateGeometries()
{
    QScrollBar *bar = verticalScrollBar();
    const qint64 range = std::max<qint64>(0, contentHeight() - viewport()->height());
    bar->setRange(0, int(std::min<qint64>(range, std::numeric_limits<int>::max())));
    bar->setPageStep(viewport()->height());
    bar->setSingleStep(m_shortRowHeight);
    horizontalScrollBar()->setRange(0, 0);
    QAbstractItemView::updateGeometries();
}

// A new width changes every row rect, so the last paint's record no longer matches.
void ListTableView::resizeEvent(QResizeEvent *event)
{
    m_shownKnown = false;
    QAbstractItemView::resizeEvent(event);
    updateGeometries();
}

// viewport()->scroll moves the painted pixels and repaints the exposed strip itself.
void ListTableView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx);
    m_shownKnown = false;
    viewport()->scroll(0, dy);
    // The floating header does not move with the rows: its old and new place are drawn again.
    if (!m_shortRows.empty())
        viewport()->update(0, std::min(0, dy), viewport()->width(), m_shortRowHeight + std::abs(dy));
}

int ListTableView::horizontalOffset() const
{
    return 0;
}

int ListTableView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

QSize ListTableView::viewportSizeHint() const
{
    return QSize(viewport()->width(), int(std::min<qint64>(contentHeight(), std::numeric_limits<int>::max())));
}

// whole is true when the event covers the entire viewport; only then can the record replace
// m_shown outright.
void ListTableView::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    const bool whole = QRegion(viewport()->rect()).subtracted(event->region()).isEmpty();
    std::vector<ShownRow> painted;
    // What the paint shows, from the rows it paints: all that is in sight, or rows in their places.
    const auto remember = [&] {
        if (whole) {
            m_shown = std::move(painted);
            m_shownKnown = true;
            return;
        }
        // A partial paint updates the matching records in place. A painted row with no record at
        // the same place makes the whole record unknown, so the next sight check repaints
        // everything.
        for (const ShownRow &row : painted) {
            const auto same = std::find_if(m_shown.begin(), m_shown.end(), [&](const ShownRow &shown) {
                return shown.top == row.top && shown.height == row.height
                    && (shown.state & FloatingBit) == (row.state & FloatingBit);
            });
            if (same == m_shown.end())
                m_shownKnown = false;
            else
                *same = row;
        }
    };
    QPainter painter(viewport());
    const QRect area = event->rect();
    // -1 means the area lies below the content. Nothing is painted, but the record is still
    // updated.
    const int first = rowAtContentY(qint64(area.top()) + verticalOffset());
    if (first < 0) {
        remember();
        return;
    }
    if (m_rowsAboutToBePainted) {
        const int last = rowAtContentY(qint64(area.bottom()) + verticalOffset());
        // When the area reaches past the content, the range ends at the last row.
        m_rowsAboutToBePainted(first, last < 0 ? rowCount() - 1 : last);
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Each row starts again from the view's own state, so flags set for one row never carry into
    // the next.
    const QStyle::State state = option.state;
    const PaintContext context = paintContext();
    const bool enabled = context.enabled;
    const bool focus = context.focus;
    const QModelIndex &current = context.current;
    const QModelIndex &hover = context.hover;
    const int rows = rowCount();
    for (int row = first; row < rows; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        option.rect = visualRect(index);
        if (option.rect.top() > area.bottom())
            break;
        option.state = state;
        if (selectionModel() && selectionModel()->isSelected(index))
            option.state |= QStyle::State_Selected;
        // Disabled items get the disabled palette only while the view itself is enabled.
        if (enabled) {
            const bool itemEnabled = (model()->flags(index) & Qt::ItemIsEnabled) != 0;
            if (!itemEnabled)
                option.state &= ~QStyle::State_Enabled;
            option.palette.setCurrentColorGroup(itemEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && current == index)
            option.state |= QStyle::State_HasFocus;
        // setFlag also clears a mouse-over flag the view's base state may carry.
        option.state.setFlag(QStyle::State_MouseOver, index == hover);
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &option, &painter, this);
        itemDelegateForIndex(index)->paint(&painter, option, index);
        painted.push_back(shownRow(index, option.rect, context));
    }
    // The header of the rows at the top stays in sight above them.
    if (const FloatingRow floating = floatingRow(); floating.row >= 0 && floating.rect.intersects(area)) {
        const QModelIndex index = model()->index(floating.row, modelColumn(), rootIndex());
        option.rect = floating.rect;
        option.state = state;
        // The delegate reads this flag through isPaintingFloatingRow to pick the translucent
        // header background.
        m_paintingFloatingRow = true;
        itemDelegateForIndex(index)->paint(&painter, option, index);
        m_paintingFloatingRow = false;
        painted.push_back(shownRow(index, floating.rect, context, FloatingBit));
    }
    remember();
}

// With a selection, the current index moves to the topmost selected row unless it is already
// selected. With no selection, a selectable current row is kept; otherwise the first selectable
// row from the top of sight is used, then from row 0. NoUpdate leaves the selection as it is.
void ListTableView::placeCurrentRow()
{
    if (!model() || !selectionModel())
        return;
    const QModelIndex current = currentIndex();
    const QItemSelection selected = selectionModel()->selection();
    if (!selected.isEmpty()) {
        if (current.isValid() && selectionModel()->isSelected(current))
            return;
        int first = std::numeric_limits<int>::max();
        for (const QItemSelectionRange &range : selected)
            first = std::min(first, range.top());
        selectionModel()->setCurrentIndex(
            model()->index(first, modelColumn(), rootIndex()), QItemSelectionModel::NoUpdate);
        return;
    }
    if (current.isValid() && (model()->flags(current) & Qt::ItemIsSelectable))
        return;
    QModelIndex first = nextSelectable(std::max(0, rowAtContentY(verticalOffset())), 1);
    if (!first.isValid())
        first = nextSelectable(0, 1);
    if (first.isValid())
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
}

void ListTableView::focusInEvent(QFocusEvent *event)
{
    // Runs first because the base handler can set a current index that the lines below then
    // replace.
    QListView::focusInEvent(event);
    // With nothing selected the keyboard starts at the top of what is in sight.
    if (selectionModel() && !selectionModel()->hasSelection())
        selectionModel()->clearCurrentIndex();
    placeCurrentRow();
    viewport()->update();
}

void ListTableView::keyPressEvent(QKeyEvent *event)
{
    // With nothing selected, the first arrow selects the row the keyboard is at, rather than
    // passing over it.
    const bool arrow = event->key() == Qt::Key_Down || event->key() == Qt::Key_Up;
    // Only plain Up and Down take this path; the keypad flag is the one modifier allowed.
    if (arrow && !(event->modifiers() & ~Qt::KeypadModifier) && selectionModel() && !selectionModel()->hasSelection()) {
        placeCurrentRow();
        if (const QModelIndex current = currentIndex(); current.isValid()) {
            selectionModel()->select(current, QItemSelectionModel::ClearAndSelect);
            scrollTo(current);
            event->accept();
            return;
        }
    }
    QListView::keyPressEvent(event);
}

// Walks from the starting row by step. A start outside the rows, or no selectable row on the way,
// gives an invalid index.
QModelIndex ListTableView::nextSelectable(int from, int step) const
{
    const int rows = rowCount();
    for (int row = from; row >= 0 && row < rows; row += step) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        if (model()->flags(index) & Qt::ItemIsSelectable)
            return index;
    }
    return {};
}

// When nothing is found, the current index is returned, so at either end the cursor stays put.
// Left and Right never move it.
QModelIndex ListTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers);
    if (!model() || rowCount() == 0)
        return {};
    const QModelIndex current = currentIndex();
    const int row = current.isValid() ? current.row() : -1;
    QModelIndex found;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        found = row < 0 ? nextSelectable(0, 1) : nextSelectable(row - 1, -1);
        break;
    case MoveDown:
    case MoveNext:
        found = nextSelectable(row + 1, 1);
        break;
    case MovePageUp:
    case MovePageDown: {
        // Moves one viewport height from the current row's top, clamped into the content. PageUp
        // then searches downward from the target and PageDown searches upward, so the move never
        // goes past a page. For example, with a 400-pixel viewport and the current row's top at
        // 1000, PageDown looks at y 1400 and takes the nearest selectable row at or above it.
        const qint64 y = (row < 0 ? 0 : rowTop(row))
            + (cursorAction == MovePageUp ? -viewport()->height() : viewport()->height());
        int target = rowAtContentY(std::clamp<qint64>(y, 0, contentHeight() - 1));
        if (target < 0)
            target = cursorAction == MovePageUp ? 0 : rowCount() - 1;
        found = cursorAction == MovePageUp ? nextSelectable(target, 1) : nextSelectable(target, -1);
        break;
    }
    case MoveHome:
        found = nextSelectable(0, 1);
        break;
    case MoveEnd:
        found = nextSelectable(rowCount() - 1, -1);
        break;
    case MoveLeft:
    case MoveRight:
        break;
    }
    return found.isValid() ? found : current;
}

// Only the rect's vertical extent counts; every row it spans is selected as one range.
void ListTableView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!model() || !selectionModel())
        return;
    const QRect area = rect.normalized();
    int first = rowAtContentY(qint64(area.top()) + verticalOffset());
    int last = rowAtContentY(qint64(area.bottom()) + verticalOffset());
    // A rect lying wholly outside the content still passes its command on with an empty selection.
    if (first < 0 && last < 0) {
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    // An end that falls outside the content is clamped to the first or last row.
    if (first < 0)
        first = 0;
    if (last < 0)
        last = rowCount() - 1;
    const QItemSelection selection(model()->index(first, modelColumn(), rootIndex()),
        model()->index(last, modelColumn(), rootIndex()));
    selectionModel()->select(selection, command);
}

// The union of each selected range's on-screen span. While m_filteringSelectionRegion is set, the
// region is built row by row instead.
QRegion ListTableView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const QRect visible = viewport()->rect();
    for (const QItemSelectionRange &range : selection) {
        if (range.parent() != rootIndex())
            continue;
        const QRect top = visualRect(model()->index(range.top(), modelColumn(), rootIndex()));
        const QRect bottom = visualRect(model()->index(range.bottom(), modelColumn(), rootIndex()));
        const QRect rect = QRect(top.topLeft(), bottom.bottomRight()) & visible;
        if (rect.isEmpty())
            continue;
        if (!m_filteringSelectionRegion) {
            region += rect;
            continue;
        }
        // Row by row, leaving out those shown as they are.
        for (int row = std::max(range.top(), rowAtContentY(verticalOffset())); row >= 0 && row <= range.bottom(); ++row) {
            const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
            const QRect rowRect = visualRect(index);
            if (rowRect.top() >= visible.bottom())
                break;
            // The selection model already holds the new state here, so a row is left out when its
            // new look equals what was last painted.
            if (!shownAsNow(index, rowRect))
                region += rowRect & visible;
        }
    }
    return region;
}
