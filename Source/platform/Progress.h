// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

// The progress of a job in units of work, built into a tree. A caller makes a progress current with
// a number of pending units; the next progress made on that thread becomes its child and stands
// for those units: the parent's fraction follows the child's, and when the child completes the
// units are added to the parent's completed count. A progress made current that gains no child adds
// its pending units when it resigns. Use on one thread.
class Progress : public QObject
{
    Q_OBJECT
public:
    // Attaches to the thread's current progress when that one still has pending units for a child.
    explicit Progress(qint64 totalUnitCount = 0);
    ~Progress() override;

    // The innermost progress made current on this thread, or null.
    static Progress *current();

    qint64 totalUnitCount() const { return m_total; }
    void setTotalUnitCount(qint64 total);
    qint64 completedUnitCount() const { return m_completed; }
    void setCompletedUnitCount(qint64 completed);
    // 0 to 1, children's work included; 0 while the total is 0.
    double fractionCompleted() const;
    bool isFinished() const { return m_finished; }
    // "<completed> of <total>" in the user's locale.
    QString localizedAdditionalDescription() const;
    // The same with the units the fraction stands for, the children's share counted (to the nearest
    // unit), so that the count moves with the fraction.
    QString localizedFractionDescription() const;

    void becomeCurrent(qint64 pendingUnitCount);
    // Must be called on the current progress.
    void resignCurrent();

Q_SIGNALS:
    // The counts or the fraction changed (also through a child).
    void changed();

private:
    struct Child
    {
        QPointer<Progress> progress;
        qint64 portion = 0;
        double lastFraction = 0.0;
    };

    void childChanged(Progress *child);
    void childFinished(Progress *child);
    void childDestroyed(Progress *child);
    void checkFinished();

    qint64 m_total = 0;
    qint64 m_completed = 0;
    bool m_finished = false;
    QPointer<Progress> m_parent;
    std::vector<Child> m_children;
    // Units of children destroyed before they finished, at their last fraction.
    double m_abandonedUnits = 0.0;
};
