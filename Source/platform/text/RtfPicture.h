// SPDX-License-Identifier: MIT
#pragma once

#include "platform/text/TextLimits.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cctype>

// The picture of an RTF \pict group being read: its bytes, from hex digits or \bin data, and the
// format and sizes its control words give.
class RtfPicture
{
public:
    enum class Format
    {
        Unnamed,
        Png,
        Jpeg,
        Other, // a metafile or bitmap format that is not read
    };

    // \pict: drops the picture before it.
    void begin();
    void setFormat(Format format) { m_format = format; }
    void setWidth(int pixels);
    void setHeight(int pixels);
    void setGoalWidth(int twips);
    void setGoalHeight(int twips);
    void setScaleX(int percent);
    void setScaleY(int percent);

    // Two digits make a byte; other characters are skipped. False when the picture would pass
    // TextLimits::maxImageBytes.
    bool appendHexDigit(char c);
    bool appendBinary(QByteArrayView bytes);

    const QByteArray &data() const { return m_data; }
    void clearData() { m_data.clear(); }
    // The file extension of the data's image format; empty when the data is no image or not of
    // the format the control words name.
    QString type() const;
    // In twips; 0 by 0 when the picture gives no size, or only its own at full scale.
    QSize size() const;

private:
    QByteArray m_data;
    Format m_format = Format::Unnamed;
    int m_nibble = -1; // the first hex digit of a byte
    int m_width = 0;
    int m_height = 0;
    int m_goalWidth = 0;
    int m_goalHeight = 0;
    int m_scaleX = 100;
    int m_scaleY = 100;
};

// Inline: hex picture data is read a character at a time.
inline bool RtfPicture::appendHexDigit(char c)
{
    const int nibble
        = std::isxdigit(uchar(c)) ? (std::isdigit(uchar(c)) ? c - '0' : std::tolower(uchar(c)) - 'a' + 10) : -1;
    if (nibble < 0)
        return true;
    if (m_nibble < 0) {
        m_nibble = nibble;
        return true;
    }
    if (m_data.size() >= TextLimits::maxImageBytes)
        return false;
    m_data.append(char(m_nibble * 16 + nibble));
    m_nibble = -1;
    return true;
}
