// SPDX-License-Identifier: MIT
#include "platform/text/RtfFontTable.h"

namespace {

// Once this many fonts are held, new numbers are ignored, but an entry reusing an existing number
// still replaces it.
constexpr int maxFonts = 16384;

// The Windows code page of an RTF character set; 0 for one that has none.
int codePageForCharset(int charset)
{
    // Each RTF charset maps to one Windows code page; any charset not listed gives 0.
    switch (charset) {
    case 77:
        return 10000;
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
    case 255:
        return 437;
    default:
        return 0;
    }
}

}

void RtfFontTable::beginTable()
{
    m_entryName.clear();
    m_entryNumber = -1;
}

void RtfFontTable::beginEntry(int number)
{
    // The previous entry is closed first, so a table whose entries lack ";" still keeps each font.
    // The code page resets, so it never carries over from the previous entry.
    endEntry();
    m_entryNumber = number;
    m_entryCodePage = 0;
}

void RtfFontTable::setCharset(int charset)
{
    m_entryCodePage = codePageForCharset(charset);
}

void RtfFontTable::setCodePage(int codePage)
{
    // A code page of zero or less keeps whatever the charset set.
    if (codePage > 0)
        m_entryCodePage = codePage;
}

void RtfFontTable::endEntry()
{
    const QString name = m_entryName.trimmed();
    m_entryName.clear();
    // An entry with no number, or a name that is only spaces, is dropped. A repeated number
    // replaces the earlier entry.
    if (m_entryNumber < 0 || name.isEmpty() || (m_fonts.size() >= maxFonts && !m_fonts.contains(m_entryNumber)))
        return;
    m_fonts.insert(m_entryNumber, { name, m_entryCodePage });
}

QString RtfFontTable::family(int font) const
{
    // An unknown font gives an empty family.
    return m_fonts.value(font).name;
}

int RtfFontTable::codePage(int font) const
{
    const auto found = m_fonts.constFind(font);
    return found == m_fonts.cend() ? 0 : found->codePage;
}
