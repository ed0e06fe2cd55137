// SPDX-License-Identifier: MIT
#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

class ClockTimer;
class MiniCalendarView;
class NoteManager;
class QLabel;
class QWidget;

// The days with entries of the journal the sidebar shows, which the month calendar marks: read on a
// worker when a journal is selected and again after entries changed (once for a run of changes: one
// read under way and one waiting at most), never while the calendar paints. Days that cannot be read
// are no days without entries: the marks shown stay, a notice above the calendar says so, and they
// are read again on the worker every retryInterval until they can be.
class SourceCalendarMarks : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 retryInterval = 5000; // ms

    // The notice is made as a child of owner, hidden.
    SourceCalendarMarks(NoteManager &store, MiniCalendarView &calendar, QWidget *owner);
    ~SourceCalendarMarks() override;

    QLabel *notice() const { return m_notice; }
    // The first moment of each day with entries, true where one of them is a favourite, as known now.
    const QMap<QDateTime, bool> &days() const { return m_days; }
    // Only tests call it: when a read is under way or due, reads the days at once on the calling thread,
    // dropping what the worker's read brings, and answers them. A press or a key on the calendar goes by
    // the marks shown (days()), never by this.
    QMap<QDateTime, bool> readDaysOnThisThread();
    bool isReadingOrDue() const { return m_reading || m_readDue; }
    bool unreadable() const { return m_unreadable; }

    // The journal shown changed (none: no marks).
    void journalSelected(const std::optional<QString> &journal);
    // Entries changed: the days are read again.
    void entriesChanged();
    // Entries were added on these days of the journal shown (true where one is a favourite): their
    // days are marked at once, a favourite's mark kept, and the days are read again. A read begun
    // before they came does not take their marks away.
    void entriesAdded(const QMap<QDateTime, bool> &days);

private:
    void requestRead();
    void startRead();
    void read(quint64 generation, const std::optional<QMap<QDateTime, bool>> &days);
    void setUnreadable(bool unreadable);
    static void mark(QMap<QDateTime, bool> &days, const QDateTime &day, bool favorite);

    NoteManager &m_store;
    MiniCalendarView &m_calendar;
    QLabel *m_notice = nullptr;
    ClockTimer *m_retryTimer = nullptr;
    std::optional<QString> m_journal;
    QMap<QDateTime, bool> m_days;
    // A read on the worker is under way: its generation; a result of an older one is dropped.
    quint64 m_generation = 0;
    bool m_reading = false;
    // Another read is wanted, after the one under way; and one is posted to the event loop.
    bool m_readDue = false;
    bool m_readPosted = false;
    bool m_unreadable = false;
    // Days marked by entries added since the read of this generation began, which that read may not
    // have seen: kept over its result until a later read brings them.
    struct Added
    {
        bool favorite = false;
        quint64 generation = 0;
    };
    QMap<QDateTime, Added> m_added;
};
