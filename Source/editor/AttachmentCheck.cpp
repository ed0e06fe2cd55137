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
    QStringList problems;
    for (const auto &[identifier, filename] : run->attachments) {
        if (run->cancelled)
            return;
        const std::optional<QString> problem = run->check(identifier, run->cancelled);
        if (run->cancelled)
            return;
        if (problem)
            problems.append(filename + QStringLiteral(": ") + *problem);
    }
    QMetaObject::invokeMethod(
        qApp,
        [owner, run, problems] {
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
