// SPDX-License-Identifier: MIT
#include "editor/AttachmentCheck.h"

#include "platform/Clock.h"
#include "store/SealedFiles.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <atomic>

struct AttachmentCheck::Run
{
    Run(SealedFiles::DetachedAttachmentCheck check, QList<std::pair<QString, QString>> attachments)
        : check(std::move(check))
        , attachments(std::move(attachments))
    { }
    const SealedFiles::DetachedAttachmentCheck check;
    const QList<std::pair<QString, QString>> attachments;
    bool started = false; // by the window's thread
    std::atomic_bool cancelled = false;
    // Where the worker is, and what it found: one worker at a time runs on, a later one after an
    // earlier one has left off.
    qsizetype next = 0;
    QStringList problems;
};

AttachmentCheck::AttachmentCheck(qint64 delay, QObject *parent)
    : QObject(parent)
    , m_timer(new ClockTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(delay);
    connect(m_timer, &ClockTimer::timeout, this, [this] {
        if (!m_run || std::exchange(m_run->started, true))
            return;
        QThreadPool::globalInstance()->start([owner = QPointer(this), run = m_run] { check(owner, run); });
    });
}

AttachmentCheck::~AttachmentCheck()
{
    if (m_run)
        m_run->cancelled = true;
}

void AttachmentCheck::prepare(
    SealedFiles::DetachedAttachmentCheck check, QList<std::pair<QString, QString>> attachments)
{
    cancel();
    m_run = std::make_shared<Run>(std::move(check), std::move(attachments));
}

void AttachmentCheck::startWhenSettled()
{
    if (m_run && !m_run->started && !m_timer->isActive())
        m_timer->start();
}

void AttachmentCheck::cancel()
{
    m_timer->stop();
    if (m_run)
        m_run->cancelled = true;
    m_run.reset();
}

void AttachmentCheck::check(const QPointer<AttachmentCheck> &owner, const std::shared_ptr<Run> &run)
{
    for (; run->next < run->attachments.size(); ++run->next) {
        if (run->cancelled)
            return;
        const auto &[identifier, filename] = run->attachments.at(run->next);
        // A file another thread checks now is not waited for here: once that check is over, a worker
        // goes on from this attachment.
        const SealedFiles::AttachmentFilesFinding finding = run->check(identifier, run->cancelled,
            [owner, run] { QThreadPool::globalInstance()->start([owner, run] { check(owner, run); }); });
        if (run->cancelled || finding.later)
            return;
        if (finding.problem)
            run->problems.append(filename + QStringLiteral(": ") + *finding.problem);
    }
    QMetaObject::invokeMethod(
        qApp,
        [owner, run, problems = run->problems] {
            if (owner)
                owner->answered(run, problems);
        },
        Qt::QueuedConnection);
}

void AttachmentCheck::answered(const std::shared_ptr<Run> &run, const QStringList &problems)
{
    // Only the check of the entry shown now.
    if (m_run != run)
        return;
    m_run.reset();
    Q_EMIT finished(problems);
}
