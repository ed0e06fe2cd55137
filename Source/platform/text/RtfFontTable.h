// SPDX-License-Identifier: MIT
#pragma once

#include <QHash>
#include <QString>

// The fonts of an RTF file's font table by number: family name and code page. The table is read
// one entry at a time (\fN, \fcharsetN or \cpgN, then the name up to ";"); an entry is kept once it
// has a number and a name.
class RtfFontTable
{
public:
    // \fonttbl: drops the entry read so far.
    void beginTable();
    // \fN in the table: ends the entry before it and starts font N.
    void beginEntry(int number);
    void setCharset(int charset);
    void setCodePage(int codePage);
    // The name of the entry being read, where the table's text goes.
    QString &entryName() { return m_entryName; }
    // ";" or the end of the table.
    void endEntry();

    // The code page the entry being read names; 0 when none.
    int entryCodePage() const { return m_entryCodePage; }
    // Empty for a font the table does not name.
    QString family(int font) const;
    // 0 when the font names none or the table does not name the font.
    int codePage(int font) const;

private:
    struct Font
    {
        QString name;
        int codePage = 0;
    };

    QHash<int, Font> m_fonts;
    int m_entryNumber = -1;
    QString m_entryName;
    int m_entryCodePage = 0;
};
