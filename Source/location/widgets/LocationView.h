// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

class LocationBorderView;
class LocationSeparatorLineView;
class LocationTextField;

// One row of the location picker's list: its text, the fill of a selected row and, for the
// separator row, a line across it.
class LocationView : public QWidget
{
    Q_OBJECT
public:
    explicit LocationView(QWidget *parent = nullptr);

    LocationTextField *descriptionTextField() const { return m_descriptionTextField; }

    bool isSeparator() const { return m_isSeparator; }
    void setIsSeparator(bool separator);
    int highlightState() const { return m_highlightState; }
    void setHighlightState(int state);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The first child of each kind, or null.
    LocationBorderView *borderView() const;
    LocationSeparatorLineView *separatorLineView() const;
    // Bring the fill and the line in line with the row's state.
    void updateBorderView();
    void updateSeparatorLineView();
    // Redraws the row with its fill and line up to date.
    void updateLayer();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    LocationTextField *m_descriptionTextField;
    bool m_isSeparator = false;
    int m_highlightState = 0;
    bool m_selected = false;
};
