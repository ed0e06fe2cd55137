// SPDX-License-Identifier: MIT
#include "location/widgets/LocationTextField.h"

#include <QPainter>
#include <QTextLayout>

LocationTextField::LocationTextField(QWidget *parent)
    : QWidget(parent)
{
    // Layouts may give the field any width, and paintEvent shortens the text to fit. The height
    // stays fixed at one line.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Clicks pass through the field to the row beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString LocationTextField::stringValue() const
{
    // Plain and attributed text exclude each other: setting one clears the other.
    return m_attributed ? m_attributed->string() : m_text;
}

void LocationTextField::setStringValue(const QString &text)
{
    m_text = text;
    m_attributed.reset();
    setAccessibleName(text);
    update();
}

void LocationTextField::setAttributedStringValue(const AttributedString &text)
{
    m_attributed = text;
    m_text.clear();
    setAccessibleName(text.string());
    update();
}

void LocationTextField::setTextColor(const QColor &colour)
{
    m_textColor = colour;
    update();
}

QSize LocationTextField::sizeHint() const
{
    // The height is one font line plus 2 pixels; 200 is only the preferred width.
    return { 200, fontMetrics().height() + 2 };
}

QSize LocationTextField::minimumSizeHint() const
{
    return { 0, fontMetrics().height() + 2 };
}

void LocationTextField::paintEvent(QPaintEvent *)
{
    // Plain text is wrapped as an attributed string, so both kinds take the same drawing path;
    // empty text draws nothing.
    AttributedString text = m_attributed ? *m_attributed : AttributedString(m_text);
    if (text.isEmpty())
        return;
    text = text.truncatedWithEllipsis(width());
    QTextLayout layout(text.string(), font());
    QList<QTextLayout::FormatRange> formats;
    for (const AttributedString::Run &run : text.runs()) {
        // Each run keeps its own attributes but takes the field's text colour, so no run can show
        // a colour of its own.
        QTextCharFormat format = run.attributes;
        format.setForeground(m_textColor);
        formats.append({ int(run.start), int(run.length), format });
    }
    layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // With NoWrap and a huge line width, the layout never breaks the line, since the text was
    // already shortened to the widget's width.
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    if (!line.isValid())
        return;
    QPainter painter(this);
    painter.setPen(m_textColor);
    layout.draw(&painter, QPointF(0, (height() - line.height()) / 2));
}
