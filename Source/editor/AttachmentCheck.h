// SPDX-License-Identifier: MIT
#pragma once

#include "store/NoteManager.h"
#include "store/SealedFiles.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

class ClockTimer;

// The check of the shown entry's picture files, for the notice that names those that cannot be read
// whole. It starts once the strip is filled and the entry has stayed shown a moment (a ClockTimer):
// entries passed over quickly cost no reads, and its reads do not compete with the text's and the
// thumbnails'. Every file is then read on a worker; another entry shown gives the check up, also
// within a file. A file found whole before is not read again while it is unchanged, and one that
// another editor checks at the same time is read once (the store's WholeFileMemory): this check then
// holds no thread while it waits, and goes on on a worker once the other one is over.
class AttachmentCheck : public QObject
{
    Q_OBJECT
public:
    // delay: how long the entry stays shown before its files are read, in milliseconds.
    explicit AttachmentCheck(qint64 delay, QObject *parent = nullptr);
    // Gives up the check still running.
    ~AttachmentCheck() override;

    // The attachments (identifier, file name) of the entry just loaded, to be checked with check once
    // startWhenSettled() is called; a check prepared, waiting or running before is given up.
    void prepare(SealedFiles::DetachedAttachmentCheck check, QList<std::pair<QString, QString>> attachments);
    // The strip is filled: a prepared check starts after the delay, unless it waits or runs already.
    void startWhenSettled();
    // Gives up the check prepared, waiting or running; nothing is reported.
    void cancel();
    // A check is prepared, waits or runs: its answer has not come.
    bool isPending() const { return m_run != nullptr; }

Q_SIGNALS:
    // The files that cannot be read whole, each as "file name: why"; empty when every one can.
    void finished(const QStringList &problems);

private:
    struct Run;
    static void check(const QPointer<AttachmentCheck> &owner, const std::shared_ptr<Run> &run);
    void answered(const std::shared_ptr<Run> &run, const QStringList &problems);

    std::shared_ptr<Run> m_run;
    ClockTimer *m_timer;
};
