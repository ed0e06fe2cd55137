// SPDX-License-Identifier: MIT
#pragma once

#include "library/AttributedString.h"

#include <QColor>
#include <QWidget>

#include <optional>

// One line of text, plain or styled, cut at the tail with "…" when it is too wide. The text is
// drawn as it stands: never read as markup.
class LocationTextField : public QWidget
{
    Q_OBJECT
public:
    explicit LocationTextField(QWidget *parent = nullptr);

    // The plain text shown (also of a styled value).
    QString stringValue() const;
    void setStringValue(const QString &text);
    std::optional<AttributedString> attributedStringValue() const { return m_attributed; }
    void setAttributedStringValue(const AttributedString &text);

    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    std::optional<AttributedString> m_attributed;
    QColor m_textColor = Qt::black;
};
