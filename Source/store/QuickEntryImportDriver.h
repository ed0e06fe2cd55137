// SPDX-License-Identifier: MIT
#pragma once

#include "store/ImportReport.h"

#include <QObject>
#include <QString>

#include <memory>

class ImportLock;
class RealmShare;
struct LibraryState;

// Runs the store facade's quick-entry import passes: one pass at a time per library, across
// processes (ImportLock), in short batches (QuickEntryImport) between which the event loop runs. A
// pass waits for a running save request and for the library to be found whole; while another
// process imports, it tries again shortly. Main thread only.
class QuickEntryImportDriver : public QObject
{
    Q_OBJECT
public:
    explicit QuickEntryImportDriver(LibraryState &state);
    ~QuickEntryImportDriver() override;

    // See NoteManager::importSharedNotes, isImporting and importSharedNotesNow.
    void importSharedNotes();
    bool isImporting() const { return m_pass != nullptr || m_afterPageCheck; }
    ImportReport importSharedNotesNow();

    // The page check that an import waits for is over: whole, so the import starts (from the event
    // loop), or not, so none waits any more.
    void startAfterPageCheck();
    void stopWaitingForPageCheck() { m_afterPageCheck = false; }
    // A save request is over: an import asked for meanwhile, or the pass it held up, goes on.
    void saveRequestEnded();

    bool isPassRunning() const { return m_pass != nullptr; }
    // The running pass goes on with password as the keychain's, to its end unless a save request
    // runs.
    void finishPassUnderPassword(const QString &password);

    // The exchange store opened for an import with the keychain's password and the earlier ones.
    std::unique_ptr<RealmShare> openShareForImport(const QString &password) const;
    // After a whole import pass under the lock, with the keychain password it used: forgets the
    // earlier passwords once no waiting entry needs them, and the imported quick entries that no
    // longer wait.
    void settleAfterImport(const ImportReport &report, RealmShare &share, const QString &password);

private:
    struct Pass;
    // Runs the pass's next batch, then schedules the one after, or ends the pass.
    void continueImport();
    // One batch of the running pass; true when the pass has read every entry.
    bool runImportBatch(qint64 budgetMSecs);
    void finishImport();

    LibraryState &m_state;
    std::unique_ptr<Pass> m_pass;
    bool m_pending = false;
    bool m_continuesAfterRequest = false;
    bool m_afterPageCheck = false;
    bool m_retryPending = false;
    bool m_problemReported = false;
};
