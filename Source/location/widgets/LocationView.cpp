// SPDX-License-Identifier: MIT
#include "location/widgets/LocationView.h"

#include "location/widgets/LocationBorderView.h"
#include "location/widgets/LocationCollectionView.h"
#include "location/widgets/LocationSeparatorLineView.h"
#include "location/widgets/LocationTextField.h"
#include "shared/StandardColors.h"

#include <QHBoxLayout>
#include <QPainter>

// The description field is the only widget the layout places; the border and separator views are
// made later as plain children sized to the whole row, outside the layout.
LocationView::LocationView(QWidget *parent)
    : QWidget(parent)
    , m_descriptionTextField(new LocationTextField(this))
{
    auto *layout = new QHBoxLayout(this);
    // The text sits 8 px in from the left and right and 3 px in from the top and bottom.
    layout->setContentsMargins(8, 3, 8, 3);
    layout->addWidget(m_descriptionTextField);
    // Rows never take the keyboard focus themselves.
    setFocusPolicy(Qt::NoFocus);
}

void LocationView::setIsSeparator(bool separator)
{
    m_isSeparator = separator;
    updateLayer();
}

void LocationView::setHighlightState(int state)
{
    m_highlightState = state;
    updateLayer();
}

void LocationView::setSelected(bool selected)
{
    m_selected = selected;
    // Only the text colour changes here; updateLayer then brings in the fill that goes with the
    // selection.
    m_descriptionTextField->setTextColor(selected ? Qt::white : Qt::black);
    updateLayer();
}

LocationBorderView *LocationView::borderView() const
{
    // The border view is looked up each time instead of held in a field, so deleting it in
    // updateBorderView leaves no pointer to reset.
    return findChild<LocationBorderView *>(QString(), Qt::FindDirectChildrenOnly);
}

LocationSeparatorLineView *LocationView::separatorLineView() const
{
    return findChild<LocationSeparatorLineView *>(QString(), Qt::FindDirectChildrenOnly);
}

void LocationView::updateLayer()
{
    updateBorderView();
    updateSeparatorLineView();
    update();
}

void LocationView::updateBorderView()
{
    // An unselected row leaves the colour empty, which removes any border view below.
    std::optional<QColor> colour;
    if (m_selected) {
        // Teal while the rows have the keyboard focus.
        const QWidget *focus = window() ? window()->focusWidget() : nullptr;
        // The rows count as focused only when the window's focus widget is a
        // LocationCollectionView that also has the focus; with no window, focus is null and the
        // lighter teal is used.
        const bool focused = qobject_cast<const LocationCollectionView *>(focus) && focus->hasFocus();
        colour = focused ? StandardColors::teal() : StandardColors::lightTeal();
    }
    LocationBorderView *border = borderView();
    if (!colour) {
        // Deleting a null pointer does nothing, so an unselected row with no border view passes
        // through here.
        delete border;
        return;
    }
    if (!border) {
        border = new LocationBorderView(this);
        border->setGeometry(rect());
        // Lowered below the text field, so the fill is drawn behind the text.
        border->lower();
        border->show();
    }
    // The colour is set on every call, so a focus change switches an existing border between teal
    // and light teal.
    border->setBorderColor(colour);
}

void LocationView::updateSeparatorLineView()
{
    LocationSeparatorLineView *line = separatorLineView();
    if (!m_isSeparator) {
        delete line;
        return;
    }
    if (!line) {
        line = new LocationSeparatorLineView(this);
        line->setGeometry(rect());
        // Raised over the text field, so the line is drawn on top of the row's text.
        line->raise();
        line->show();
    }
}

void LocationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

void LocationView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only views that exist are resized; a new one takes rect() when it is made.
    if (LocationBorderView *border = borderView())
        border->setGeometry(rect());
    if (LocationSeparatorLineView *line = separatorLineView())
        line->setGeometry(rect());
}
