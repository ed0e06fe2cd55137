// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QWidget>

// The editor's background: one colour, with a band of another across its top.
class NoteView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int headerHeight = 48;

    explicit NoteView(QWidget *parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor headerColor() const { return m_headerColor; }
    void setHeaderColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_backgroundColor = Qt::white;
    QColor m_headerColor = Qt::white;
};
