// SPDX-License-Identifier: MIT
#include "platform/Progress.h"

#include "platform/LocalizedStrings.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {

// One entry per becomeCurrent call. childAttached makes only the first progress made while the
// entry is on top its child; later ones stand alone.
struct CurrentEntry
{
    QPointer<Progress> progress;
    qint64 pendingUnits = 0;
    bool childAttached = false;
};

// A separate stack for each thread, so a progress made on one thread never attaches to one made
// current on another.
thread_local std::vector<CurrentEntry> currentStack;

}

Progress::Progress(qint64 totalUnitCount)
    : m_total(totalUnitCount)
{
    if (currentStack.empty())
        return;
    CurrentEntry &entry = currentStack.back();
    // If the current progress was destroyed or already has its child, the new progress gets no
    // parent.
    if (!entry.progress || entry.childAttached)
        return;
    entry.childAttached = true;
    m_parent = entry.progress;
    // The child stands for the entry's pending units and counts for nothing in the parent's
    // fraction until its first change.
    m_parent->m_children.push_back(Child { this, entry.pendingUnits, 0.0 });
}

Progress::~Progress()
{
    // Drops every stack entry naming this progress, wherever it sits, not just the top one.
    std::erase_if(currentStack, [this](const CurrentEntry &entry) { return entry.progress == this; });
    // Detaches the children so that their later changes do not call into this destroyed parent.
    for (Child &child : m_children) {
        if (child.progress)
            child.progress->m_parent = nullptr;
    }
    if (m_parent)
        m_parent->childDestroyed(this);
}

Progress *Progress::current()
{
    // Pops entries whose progress has gone, so a stale top entry is not returned.
    while (!currentStack.empty() && !currentStack.back().progress)
        currentStack.pop_back();
    return currentStack.empty() ? nullptr : currentStack.back().progress.data();
}

void Progress::setTotalUnitCount(qint64 total)
{
    if (total == m_total)
        return;
    m_total = total;
    Q_EMIT changed();
    if (m_parent)
        m_parent->childChanged(this);
    checkFinished();
}

void Progress::setCompletedUnitCount(qint64 completed)
{
    const bool differs = completed != m_completed;
    m_completed = completed;
    if (differs) {
        Q_EMIT changed();
        if (m_parent)
            m_parent->childChanged(this);
    }
    // Setting the count to the total finishes the job, also when both are 0.
    checkFinished();
}

double Progress::fractionCompleted() const
{
    if (m_total <= 0)
        return 0.0;
    // For example, total 10, completed 4 and one child of portion 2 at fraction 0.5 give (4 + 1) /
    // 10 = 0.5.
    double units = double(m_completed) + m_abandonedUnits;
    for (const Child &child : m_children)
        units += child.lastFraction * double(child.portion);
    return std::clamp(units / double(m_total), 0.0, 1.0);
}

namespace {

QString countOf(qint64 completed, qint64 total)
{
    const QLocale locale;
    return localizedString(
        QStringLiteral("Progress"), QStringLiteral("progress.additional-description"), QStringLiteral("%1 of %2"))
        .arg(locale.toString(completed), locale.toString(total));
}

}

QString Progress::localizedAdditionalDescription() const
{
    return countOf(m_completed, m_total);
}

QString Progress::localizedFractionDescription() const
{
    // Rounded as a bar shows the fraction: a child's units rarely make whole units of this one.
    const qint64 done = std::clamp(
        qint64(std::llround(fractionCompleted() * double(m_total))), qint64(0), std::max<qint64>(m_total, 0));
    return countOf(done, m_total);
}

void Progress::becomeCurrent(qint64 pendingUnitCount)
{
    currentStack.push_back(CurrentEntry { this, pendingUnitCount, false });
}

void Progress::resignCurrent()
{
    if (current() != this) {
        qWarning("Progress::resignCurrent called on a progress that is not current");
        return;
    }
    const CurrentEntry entry = currentStack.back();
    currentStack.pop_back();
    // With no child attached, the pending units are counted as done in one step.
    if (!entry.childAttached)
        setCompletedUnitCount(m_completed + entry.pendingUnits);
}

void Progress::checkFinished()
{
    // Finishes once only; with a total of 0 and nothing completed, the first check already
    // finishes the job.
    if (m_finished || m_completed < m_total)
        return;
    m_finished = true;
    if (m_parent)
        m_parent->childFinished(this);
}

void Progress::childChanged(Progress *child)
{
    for (Child &entry : m_children) {
        if (entry.progress == child) {
            // Caches the child's fraction for fractionCompleted, then passes the change up through
            // each ancestor.
            entry.lastFraction = child->fractionCompleted();
            Q_EMIT changed();
            if (m_parent)
                m_parent->childChanged(this);
            return;
        }
    }
}

void Progress::childFinished(Progress *child)
{
    auto it = std::find_if(
        m_children.begin(), m_children.end(), [child](const Child &entry) { return entry.progress == child; });
    if (it == m_children.end())
        return;
    const qint64 portion = it->portion;
    // The entry is removed before its portion is added, so the units are not counted twice: once
    // as completed and again through lastFraction.
    m_children.erase(it);
    child->m_parent = nullptr;
    setCompletedUnitCount(m_completed + portion);
}

void Progress::childDestroyed(Progress *child)
{
    auto it = std::find_if(
        m_children.begin(), m_children.end(), [child](const Child &entry) { return entry.progress == child; });
    if (it == m_children.end())
        return;
    // Keeps a destroyed child's last share, so the parent's fraction does not fall back when the
    // child goes.
    m_abandonedUnits += it->lastFraction * double(it->portion);
    m_children.erase(it);
}
