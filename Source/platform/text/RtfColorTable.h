// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QList>

#include <optional>

// The colours of an RTF file's colour table by index. An entry (\redN\greenN\blueN up to ";")
// without components is the automatic colour.
class RtfColorTable
{
public:
    // \colortbl: drops the components read so far.
    void beginTable();
    void setRed(int red);
    void setGreen(int green);
    void setBlue(int blue);
    // ";" in the table.
    void endEntry();

    // None for index 0, the automatic colour, and for an index the table does not hold.
    std::optional<QRgb> color(int index) const;

private:
    QList<std::optional<QRgb>> m_colors;
    int m_red = -1;
    int m_green = -1;
    int m_blue = -1;
};
