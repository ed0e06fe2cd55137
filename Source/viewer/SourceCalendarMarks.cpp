// SPDX-License-Identifier: MIT
#include "viewer/SourceCalendarMarks.h"

#include "platform/Clock.h"
#include "shared/StandardColors.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "viewer/MiniCalendarView.h"
#include "viewer/SidebarColors.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QThreadPool>

// The notice label is parented to owner, so it can be placed in the sidebar's layout, while the
// retry timer is parented to this object and goes with it.
SourceCalendarMarks::SourceCalendarMarks(NoteManager &store, MiniCalendarView &calendar, QWidget *owner)
    : QObject(owner)
    , m_store(store)
    , m_calendar(calendar)
    , m_notice(new QLabel(MiniCalendarView::unreadableMarksNotice(), owner))
    , m_retryTimer(new ClockTimer(this))
{
    m_notice->setObjectName(QStringLiteral("calendarNotice"));
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(12, 6, 12, 0);
    QFont small = m_notice->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small.setBold(true);
    m_notice->setFont(small);
    SidebarColors::setTextColor(m_notice, StandardColors::amber());
    m_notice->hide();
    // The timer fires once per start, but setUnreadable starts it again after every failed read,
    // so retries repeat every retryInterval until a read succeeds and stops it.
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &ClockTimer::timeout, this, [this] {
        // A read already under way restarts or stops the timer itself when it ends, so the timeout
        // starts no second read beside it.
        if (m_unreadable && !m_reading)
            startRead();
    });
}

SourceCalendarMarks::~SourceCalendarMarks() = default;

void SourceCalendarMarks::journalSelected(const std::optional<QString> &journal)
{
    // Raising the generation and clearing m_reading makes read() drop any result still coming from
    // the old journal's worker; a read already posted by requestRead finds m_readDue false and
    // does nothing.
    ++m_generation;
    m_reading = false;
    m_readDue = false;
    m_journal = journal;
    m_days.clear();
    // Added marks belong to the old journal, so they go with its days.
    m_added.clear();
    // The notice is the shown journal's: the new journal's read tells its own.
    setUnreadable(false);
    if (journal)
        startRead();
    m_calendar.update();
}

void SourceCalendarMarks::entriesChanged()
{
    if (m_journal)
        requestRead();
}

void SourceCalendarMarks::entriesAdded(const QMap<QDateTime, bool> &days)
{
    if (!m_journal || days.isEmpty())
        return;
    for (auto day = days.cbegin(); day != days.cend(); ++day) {
        mark(m_days, day.key(), day.value());
        // The mark takes the generation current now. With read 5 under way, a day added here gets
        // generation 5 and survives read 5's result, because 5 < 5 is false; read 6, started after
        // it, has seen it and erases it.
        Added &added = m_added[day.key()];
        added.favorite = added.favorite || day.value();
        added.generation = m_generation;
    }
    m_calendar.update();
    // The days are marked at once and read again to confirm them.
    requestRead();
}

void SourceCalendarMarks::mark(QMap<QDateTime, bool> &days, const QDateTime &day, bool favorite)
{
    // A plain entry leaves a favourite's mark as it is.
    bool &marked = days[day];
    // The OR means true stays true, so a favourite's mark is never lowered to a plain one.
    marked = marked || favorite;
}

void SourceCalendarMarks::requestRead()
{
    // m_readDue is set even while a read runs, so read() asks for another when that one ends,
    // because the running read may have missed this change.
    m_readDue = true;
    if (m_reading || m_readPosted)
        return;
    // Later: a job of many store requests tells of each, and is read once.
    m_readPosted = true;
    // Queuing to the event loop folds every request made in the same pass into one read.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is cleared first, so requests made after this point can post again.
            m_readPosted = false;
            if (m_readDue && !m_reading)
                startRead();
        },
        Qt::QueuedConnection);
}

void SourceCalendarMarks::startRead()
{
    m_readDue = false;
    // Each read gets a new generation, so the result of any older read is dropped in read().
    const quint64 generation = ++m_generation;
    // A large journal takes a while, and a busy library up to its busy limit: the window does not
    // wait for its days.
    const JournalReads::DetachedDatesRead read
        = m_journal ? m_store.journals().detachedAssignedDates(*m_journal) : JournalReads::DetachedDatesRead();
    if (!read) {
        // No journal, or no library open: no days.
        m_reading = false;
        m_days.clear();
        setUnreadable(false);
        m_calendar.update();
        return;
    }
    m_reading = true;
    // The QPointer lets a result that arrives after this object is destroyed be dropped. The
    // result is posted to qApp on the main thread because this object may already be gone. read()
    // runs on the pool's thread.
    QThreadPool::globalInstance()->start([marks = QPointer(this), read, generation] {
        const std::optional<QMap<QDateTime, bool>> days = read();
        QMetaObject::invokeMethod(
            qApp,
            [marks, generation, days] {
                if (marks)
                    marks->read(generation, days);
            },
            Qt::QueuedConnection);
    });
}

void SourceCalendarMarks::read(quint64 generation, const std::optional<QMap<QDateTime, bool>> &days)
{
    // A stale generation, or m_reading cleared by journalSelected or readDaysOnThisThread, means
    // nobody waits for this result.
    if (generation != m_generation || !m_reading)
        return;
    m_reading = false;
    // On failure m_days is kept, so the marks shown stay and only the notice appears.
    if (days) {
        m_days = *days;
        for (auto added = m_added.begin(); added != m_added.end();) {
            // Added before this read began: the read has it.
            if (added->generation < generation) {
                added = m_added.erase(added);
                continue;
            }
            mark(m_days, added.key(), added->favorite);
            ++added;
        }
    }
    // Success stops the retry timer and failure restarts it.
    setUnreadable(!days);
    m_calendar.update();
    if (m_readDue)
        requestRead();
}

QMap<QDateTime, bool> SourceCalendarMarks::readDaysOnThisThread()
{
    // With nothing pending, the days already known are current.
    if (!isReadingOrDue())
        return m_days;
    // Raising the generation drops the worker's result when it arrives, because read() sees a
    // different generation.
    ++m_generation;
    m_reading = false;
    m_readDue = false;
    const std::optional<QMap<QDateTime, bool>> days
        = m_journal ? m_store.journals().assignedDates(*m_journal) : QMap<QDateTime, bool>();
    if (days) {
        m_days = *days;
        // A read made now has seen every added entry, so no added mark needs keeping.
        m_added.clear();
    }
    setUnreadable(!days);
    return m_days;
}

void SourceCalendarMarks::setUnreadable(bool unreadable)
{
    // The timer restarts on every failure, even when the marks are already unreadable, which keeps
    // the retries going.
    if (unreadable)
        m_retryTimer->start(retryInterval);
    else
        m_retryTimer->stop();
    // The notice and the calendar are touched only when the state flips.
    if (unreadable == m_unreadable)
        return;
    m_unreadable = unreadable;
    m_notice->setVisible(unreadable);
    m_calendar.setMarksUnreadable(unreadable);
}
