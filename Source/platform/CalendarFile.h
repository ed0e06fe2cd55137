// SPDX-License-Identifier: MIT
#pragma once

#include "platform/CalendarEvent.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One iCalendar file as read from disk: its events with their time zones, recurrence rules,
// additions, exceptions and overrides, and the occurrences they make in a window of time. A large
// file is parsed in pieces on several threads. One thread at a time uses a file.
class CalendarFile
{
public:
    static constexpr qint64 maximumFileSize = 16 * 1024 * 1024;
    // Occurrences one recurrence rule may step through for one query.
    static constexpr int maximumRecurrenceSteps = 20000;

    // What tells one version of a file on disk from the next.
    struct Signature
    {
        qint64 size = -1;
        qint64 modified = 0; // nanoseconds since 1970
        quint64 inode = 0;
        quint64 device = 0;
        bool operator==(const Signature &) const = default;

        // None when path is not a regular file.
        static std::optional<Signature> of(const QString &path);
    };

    // The file parsed, or none when it cannot be read, is larger than maximumFileSize or is not
    // iCalendar text.
    static std::optional<CalendarFile> read(const QString &path, const Signature &signature);

    CalendarFile(CalendarFile &&) noexcept;
    CalendarFile &operator=(CalendarFile &&) noexcept;
    ~CalendarFile();

    const Signature &signature() const { return m_signature; }

    // Appends the occurrences that overlap [windowStart, windowEnd) (milliseconds since 1970; an
    // event of no length counts where it starts), in file order.
    void appendOccurrences(qint64 windowStart, qint64 windowEnd, QList<CalendarEvent> &found) const;
    // Whether an occurrence from start to end overlaps [windowStart, windowEnd), as counted above.
    static bool overlaps(qint64 start, qint64 end, qint64 windowStart, qint64 windowEnd);

private:
    struct Content;
    explicit CalendarFile(const Signature &signature);

    Signature m_signature;
    std::unique_ptr<Content> m_content;
};
