// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QLabel>

// A label that behaves like a link button. While the pointer is over its text, a light rounded highlight
// shows behind the text and the pointer becomes a pointing hand; a press on the text greys it and sends
// `clicked`. The hover and click area follows the text (its width plus margins), never the whole field.
// The text starts `sideMargin` in from the left. Plain text shows as plain text, never as markup.
// While the text is empty a grey placeholder shows in its place, and the placeholder's area is the
// hover and click area; text() stays empty. With the keyboard focus a ring shows around that area,
// and Space, Return or Enter send `clicked`. Screen readers see a button (ClickableTextFieldAccessible).
class ClickableTextField : public QLabel
{
    Q_OBJECT
    Q_PROPERTY(qreal sideMargin READ sideMargin WRITE setSideMargin)
public:
    explicit ClickableTextField(QWidget *parent = nullptr);
    explicit ClickableTextField(const QString &text, QWidget *parent = nullptr);

    qreal sideMargin() const { return m_sideMargin; }
    void setSideMargin(qreal margin);

    // The highlight and click rectangle for the current text and width.
    QRect highlightBounds() const;
    QColor highlightColor() const { return m_highlightColor; }
    // The width the current text takes.
    qreal textWidth() const;
    // A text too wide for the field ends with "…" (text() keeps the whole text).
    void setElidesText(bool elides);
    // What is drawn at the present width.
    QString shownText() const;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    QString placeholderText() const { return m_placeholderText; }
    void setPlaceholderText(const QString &placeholder);
    // Whether the placeholder shows: there is one and the text is empty.
    bool isShowingPlaceholder() const { return text().isEmpty() && !m_placeholderText.isEmpty(); }
    // Takes the hover highlight and the pressed look away; for when a click opened something that
    // took the pointer, so that no leave or release event comes.
    void clearHighlight();

Q_SIGNALS:
    void clicked();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setUp();
    void setHovering(bool hovering);
    void setTextColor(const QColor &color);

    qreal m_sideMargin = 5.0;
    QColor m_highlightColor = Qt::transparent;
    bool m_hovering = false;
    bool m_elidesText = false;
    QString m_placeholderText;
    // Pressed and not released yet.
    bool m_pressed = false;
};
