// SPDX-License-Identifier: MIT
#include "platform/text/RtfPicture.h"

#include "platform/text/RtfFormat.h"

#include <algorithm>

// Resetting to a new object clears every field, including a half-read hex digit, the sizes and the
// scales, so nothing carries over from an earlier \pict.
void RtfPicture::begin()
{
    *this = RtfPicture();
}

void RtfPicture::setWidth(int pixels)
{
    m_width = std::max(0, pixels);
}

void RtfPicture::setHeight(int pixels)
{
    m_height = std::max(0, pixels);
}

// Goal sizes are twips, held within 0 to maxTwips.
void RtfPicture::setGoalWidth(int twips)
{
    m_goalWidth = std::max(0, RtfFormat::clampTwips(twips));
}

void RtfPicture::setGoalHeight(int twips)
{
    m_goalHeight = std::max(0, RtfFormat::clampTwips(twips));
}

// Scales are held in 1 to 1000 percent, so a zero or negative scale never reaches size().
void RtfPicture::setScaleX(int percent)
{
    m_scaleX = std::clamp(percent, 1, 1000);
}

void RtfPicture::setScaleY(int percent)
{
    m_scaleY = std::clamp(percent, 1, 1000);
}

// A chunk that would push the data past maxImageBytes is refused whole, and nothing of it is
// appended.
bool RtfPicture::appendBinary(QByteArrayView bytes)
{
    if (m_data.size() + bytes.size() > TextLimits::maxImageBytes)
        return false;
    m_data.append(bytes);
    return true;
}

// A format the control words name must agree with the data's signature. Other never yields a type,
// so such pictures are dropped.
QString RtfPicture::type() const
{
    const QString found = RtfFormat::imageType(m_data);
    switch (m_format) {
    case Format::Unnamed:
        return found;
    case Format::Png:
        return found == QLatin1String("png") ? found : QString();
    case Format::Jpeg:
        return found == QLatin1String("jpg") ? found : QString();
    case Format::Other:
        break;
    }
    return {};
}

// The goal size wins when both goal sides are set: 1440 by 720 at 50% gives 720 by 360 twips.
// Otherwise the pixel size is used only when a scale differs from 100, at 15 twips per pixel: 200
// pixels at 50% give 1500.
QSize RtfPicture::size() const
{
    if (m_goalWidth > 0 && m_goalHeight > 0)
        return { RtfFormat::clampTwips(qint64(m_goalWidth) * m_scaleX / 100),
            RtfFormat::clampTwips(qint64(m_goalHeight) * m_scaleY / 100) };
    if (m_width > 0 && m_height > 0 && (m_scaleX != 100 || m_scaleY != 100)) // pixels at 96 dpi
        return { RtfFormat::clampTwips(qint64(m_width) * 15 * m_scaleX / 100),
            RtfFormat::clampTwips(qint64(m_height) * 15 * m_scaleY / 100) };
    return { 0, 0 };
}
