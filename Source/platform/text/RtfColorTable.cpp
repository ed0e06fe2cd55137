// SPDX-License-Identifier: MIT
#include "platform/text/RtfColorTable.h"

#include <algorithm>

namespace {

// Entries past this count are dropped, but a ";" still resets the components.
constexpr int maxColors = 16384;

}

void RtfColorTable::beginTable()
{
    m_red = m_green = m_blue = -1;
}

void RtfColorTable::setRed(int red)
{
    m_red = std::clamp(red, 0, 255);
}

void RtfColorTable::setGreen(int green)
{
    m_green = std::clamp(green, 0, 255);
}

void RtfColorTable::setBlue(int blue)
{
    m_blue = std::clamp(blue, 0, 255);
}

void RtfColorTable::endEntry()
{
    if (m_colors.size() < maxColors) {
        // Missing components become 0, so "\red255;" gives pure red. An entry with no components
        // at all is the automatic colour.
        if (m_red < 0 && m_green < 0 && m_blue < 0)
            m_colors.append(std::nullopt);
        else
            m_colors.append(qRgb(std::max(m_red, 0), std::max(m_green, 0), std::max(m_blue, 0)));
    }
    m_red = m_green = m_blue = -1;
}

std::optional<QRgb> RtfColorTable::color(int index) const
{
    // Index 0 always gives none, even when the table's first entry has components.
    if (index > 0 && index < m_colors.size())
        return m_colors.at(index);
    return std::nullopt;
}
