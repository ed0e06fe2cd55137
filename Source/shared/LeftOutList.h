// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>

// What a job left out (entries an export, a printout or a copy could not take, pictures), each named by
// its entry's summary with its reason in words for the user, for the alert that lists them after the job.
class LeftOutList
{
public:
    // The first this many are named; the rest are counted.
    static constexpr qsizetype namedLimit = 5;

    void add(const QString &entrySummary, const QString &reason);
    qsizetype size() const { return m_items.size(); }
    bool isEmpty() const { return m_items.isEmpty(); }

    // One line each, "“<summary>”: <reason>" ("Untitled" for a blank summary), and a last line that
    // counts those not named.
    QStringList lines() const;

private:
    struct Item
    {
        QString summary;
        QString reason;
    };
    QList<Item> m_items;
};
