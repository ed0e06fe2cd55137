// SPDX-License-Identifier: MIT
#pragma once

#include <QListView>

#include <functional>
#include <vector>

// The entry list's table: a list view whose rows are one height, except a few shorter ones (the
// month headers), and that works out where a row is from those few alone. Nothing is laid out row
// by row: a change of the rows costs the short rows, and painting costs the rows in sight.
class ListTableView : public QListView
{
    Q_OBJECT
public:
    explicit ListTableView(QWidget *parent = nullptr);

    void setRowHeights(int rowHeight, int shortRowHeight);
    int rowHeight() const { return m_rowHeight; }
    // Answers the short rows, in ascending order; asked again after every change of the rows.
    void setShortRowsProvider(std::function<std::vector<int>()> provider);
    // Told the rows first..last before they are painted, so that what they show can be made ready.
    void setRowsAboutToBePainted(std::function<void(int first, int last)> handler)
    {
        m_rowsAboutToBePainted = std::move(handler);
    }

    // The month header held at the top of the viewport while its rows scroll beneath it, and where
    // it is drawn (pushed up by the next header as that one arrives); none when the list's top shows
    // a header in its own place.
    struct FloatingRow
    {
        int row = -1;
        QRect rect;
    };
    FloatingRow floatingRow() const;
    // True while the delegate paints the floating header.
    bool isPaintingFloatingRow() const { return m_paintingFloatingRow; }
    // Puts the keyboard on a row, drawn as focused while the table has the focus: the first selected
    // row when the current one is not selected, else the first selectable row in sight when no
    // selectable row is current.
    void placeCurrentRow();

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    void setModel(QAbstractItemModel *model) override;

protected:
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    QSize viewportSizeHint() const override;
    void resizeEvent(QResizeEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    // A row as painted in sight (or as it would be painted now): its object, where and how.
    struct ShownRow
    {
        const void *object = nullptr;
        int top = 0;
        int height = 0;
        quint8 state = 0; // StateBits
        bool operator==(const ShownRow &) const = default;
    };
    enum StateBits : quint8
    {
        SelectedBit = 1,
        FocusBit = 2,
        EnabledBit = 4,
        HoverBit = 8,
        FloatingBit = 16,
    };
    struct PaintContext
    {
        bool enabled = false;
        bool focus = false;
        QModelIndex current;
        QModelIndex hover;
    };
    PaintContext paintContext() const;
    ShownRow shownRow(const QModelIndex &index, const QRect &rect, const PaintContext &context, quint8 extra = 0) const;
    // What painting the whole viewport would show now.
    std::vector<ShownRow> rowsInSight() const;
    // After a change of the rows: the viewport is painted again only when what it would show differs
    // from what it shows (most search keys change rows out of sight alone).
    void updateIfSightChanged();
    // Whether the row at the rect was painted as it would be now.
    bool shownAsNow(const QModelIndex &index, const QRect &rect) const;

    void invalidateRows();
    void ensureRows() const;
    int rowCount() const;
    // Top of the row in the content (0 at the first row's top).
    qint64 rowTop(int row) const;
    int rowHeightOf(int row) const;
    qint64 contentHeight() const;
    // The row at a height of the content; -1 below the last.
    int rowAtContentY(qint64 y) const;
    QModelIndex nextSelectable(int from, int step) const;

    int m_rowHeight = 70;
    int m_shortRowHeight = 20;
    std::function<std::vector<int>()> m_shortRowsProvider;
    std::function<void(int first, int last)> m_rowsAboutToBePainted;
    mutable std::vector<int> m_shortRows;
    mutable int m_rowCount = 0;
    mutable bool m_rowsValid = false;
    QList<QMetaObject::Connection> m_modelConnections;
    bool m_paintingFloatingRow = false;
    bool m_geometriesPending = false;
    // What the viewport shows, while m_shownKnown: set by a paint of all of it, kept by paints of
    // rows in their places, forgotten when the rows move on the screen.
    std::vector<ShownRow> m_shown;
    bool m_shownKnown = false;
    bool m_filteringSelectionRegion = false;
};
