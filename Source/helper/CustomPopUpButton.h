// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QComboBox>
#include <QImage>

// The journal chooser of the quick-entry form: a pop-up button drawn as a translucent rounded field
// with the selected item's image (always in light grey), its title shortened to fit and an arrow
// after it. Titles of fewer than two characters get the toolkit's standard look. Items may carry an
// indentation level, shown in the open menu.
class CustomPopUpButton : public QComboBox
{
    Q_OBJECT
public:
    // Item data: the item's indentation level (int).
    static constexpr int IndentationLevelRole = Qt::UserRole + 1;
    // Indentation per level in the open menu, in pixels.
    static constexpr int indentationWidth = 12;

    explicit CustomPopUpButton(QWidget *parent = nullptr);

    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QImage arrowImage() const { return m_arrowImage; }
    void setArrowImage(const QImage &image);

    // The text cut at its end, a whole user-perceived character at a time, with "…" in place of
    // what was cut, until it fits into width: the first cut drops two characters, each further one
    // drops one more; "…" alone when no character fits. A text that fits comes back unchanged.
    static QString truncateString(const QString &text, const QFont &font, qreal width);

    // The title drawn for the selected item at the button's present width.
    QString displayedTitle() const;
    // Whether the button draws itself (false: the toolkit's standard look).
    bool drawsCustomLook() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qreal imageAllowance() const;
    QImage selectedItemImage() const;

    QColor m_textColor;
    QImage m_arrowImage;
};
