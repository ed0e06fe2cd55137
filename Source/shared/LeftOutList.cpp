// SPDX-License-Identifier: MIT
#include "shared/LeftOutList.h"

#include "library/StringExtensions.h"
#include "shared/EntryText.h"
#include "shared/ViewerTexts.h"

#include <QLocale>

// Trimming here means a summary made only of white space is stored empty, and lines() then names
// it as untitled.
void LeftOutList::add(const QString &entrySummary, const QString &reason)
{
    m_items.append({ entrySummary.trimmed(), reason });
}

QStringList LeftOutList::lines() const
{
    QStringList lines;
    // With seven items, the first five get a line each, and the last line reads "…and 2 more."
    // with the count in the user's locale.
    for (const Item &item : m_items.mid(0, namedLimit)) {
        lines << StringExtensions::fillFormat(ViewerTexts::viewer("left-out-alert.line", "\u201c%@\u201d: %@"),
            QStringList { item.summary.isEmpty() ? untitled() : item.summary, item.reason });
    }
    if (m_items.size() > namedLimit) {
        lines << StringExtensions::fillFormat(ViewerTexts::viewer("left-out-alert.more", "\u2026and %ld more."),
            QStringList { QLocale().toString(m_items.size() - namedLimit) });
    }
    return lines;
}
