// SPDX-License-Identifier: MIT
#include "store/QuickEntryImportDriver.h"

#include "platform/SecureBytes.h"
#include "platform/WriteTransaction.h"
#include "store/ImportLock.h"
#include "store/ImportedQuickEntries.h"
#include "store/LibraryPageCheckRunner.h"
#include "store/LibraryState.h"
#include "store/PasswordKeeper.h"
#include "store/QuickEntryImport.h"
#include "store/RealmManager.h"
#include "store/RealmShare.h"

#include <QDebug>
#include <QTimer>

#include <limits>
#include <utility>

namespace {

// How long one import batch may hold the event loop.
constexpr qint64 ImportBatchMSecs = 100;
// How soon an import waiting for another process's pass tries again.
constexpr int ImportRetryMSecs = 250;

}

struct QuickEntryImportDriver::Pass
{
    std::unique_ptr<ImportLock> lock;
    std::unique_ptr<RealmShare> share;
    QString password; // the keychain's, which the helper seals under
    qint64 lastRowId = 0;
    ImportReport report;
};

QuickEntryImportDriver::QuickEntryImportDriver(LibraryState &state)
    : m_state(state)
{ }

QuickEntryImportDriver::~QuickEntryImportDriver() = default;

void QuickEntryImportDriver::importSharedNotes()
{
    if (!m_state.isConnected() || m_state.damage)
        return;
    if (!m_state.foundWhole) {
        // No quick entry leaves the exchange store for a library that may be damaged.
        m_afterPageCheck = true;
        LibraryPageCheckRunner(m_state).start();
        return;
    }
    // This pass, or the one running, takes what an import asked for during the check.
    m_afterPageCheck = false;
    if (m_pass)
        return; // the running pass reads on to the last entry, the new ones included
    if (m_state.executing) {
        // An announcement heard while a request runs (in a progress sheet's event loop) is taken up
        // once the request is over.
        m_pending = true;
        return;
    }
    const std::optional<QString> password = m_state.passwords->readKeychainPassword();
    if (!password)
        return;
    std::unique_ptr<ImportLock> lock = ImportLock::acquire(ImportLock::Wait::No);
    if (!lock) {
        // Another process is importing (or the bundle is gone): try again shortly.
        if (!m_retryPending && m_state.directoryExists(&LibraryLocation::bundle)) {
            m_retryPending = true;
            QTimer::singleShot(ImportRetryMSecs, this, [this] {
                m_retryPending = false;
                importSharedNotes();
            });
        }
        return;
    }
    std::unique_ptr<RealmShare> share = openShareForImport(*password);
    if (!share)
        return;
    m_pass = std::make_unique<Pass>();
    m_pass->lock = std::move(lock);
    m_pass->share = std::move(share);
    m_pass->password = *password;
    m_pass->report.ran = true;
    continueImport();
}

void QuickEntryImportDriver::saveRequestEnded()
{
    if (std::exchange(m_continuesAfterRequest, false))
        continueImport();
    if (std::exchange(m_pending, false))
        importSharedNotes();
}

void QuickEntryImportDriver::startAfterPageCheck()
{
    // Not from inside a save request that waited for the check.
    if (m_afterPageCheck) {
        QTimer::singleShot(0, this, [this] {
            if (std::exchange(m_afterPageCheck, false))
                importSharedNotes();
        });
    }
}

void QuickEntryImportDriver::continueImport()
{
    if (!m_pass)
        return;
    if (m_state.executing) {
        // A request runs in a nested event loop; the pass goes on after it.
        m_continuesAfterRequest = true;
        return;
    }
    if (runImportBatch(ImportBatchMSecs))
        finishImport();
    else
        QTimer::singleShot(0, this, &QuickEntryImportDriver::continueImport);
}

bool QuickEntryImportDriver::runImportBatch(qint64 budgetMSecs)
{
    const QuickEntryImport::Batch batch
        = QuickEntryImport::importBatch(m_state, *m_pass->share, m_pass->lastRowId, budgetMSecs);
    ImportReport &report = m_pass->report;
    m_pass->lastRowId = batch.lastRowId;
    report.imported += batch.imported;
    report.notImported += batch.notImported;
    report.sealedUnderEarlierPassword += batch.sealedUnderEarlierPassword;
    report.failed = report.failed || batch.failed;
    return batch.finished;
}

void QuickEntryImportDriver::finishImport()
{
    const ImportReport report = m_pass->report;
    settleAfterImport(report, *m_pass->share, m_pass->password);
    m_pass.reset();
    if (report.notImported > 0 && !m_problemReported && !m_state.damage) {
        m_problemReported = true;
        qWarning().noquote() << "NoteManager:" << report.notImported << "waiting quick entries could not be imported";
        if (m_state.announceNotImported)
            m_state.announceNotImported(report.notImported);
    }
}

void QuickEntryImportDriver::finishPassUnderPassword(const QString &password)
{
    m_pass->password = password;
    m_pass->share->setEncryptionPassword(password);
    m_pass->share->setEarlierPasswords(m_state.passwords->earlierPasswords());
    while (m_pass && !m_state.executing) {
        if (runImportBatch(std::numeric_limits<qint64>::max()))
            finishImport();
    }
}

ImportReport QuickEntryImportDriver::importSharedNotesNow()
{
    if (!m_state.isConnected() || m_state.damage || !LibraryPageCheckRunner(m_state).waitUntilFoundWhole())
        return {};
    std::optional<QString> password = m_state.passwords->readKeychainPassword();
    if (!password)
        return {};
    const std::unique_ptr<ImportLock> lock = ImportLock::acquire(ImportLock::Wait::Yes);
    const std::unique_ptr<RealmShare> share = lock ? openShareForImport(*password) : nullptr;
    if (!share) {
        wipeString(*password);
        return {};
    }
    const ImportReport report = QuickEntryImport::runPass(m_state, *share);
    settleAfterImport(report, *share, *password);
    wipeString(*password);
    return report;
}

std::unique_ptr<RealmShare> QuickEntryImportDriver::openShareForImport(const QString &password) const
{
    auto share = std::make_unique<RealmShare>(password);
    if (!share->openShare())
        return nullptr;
    share->setEarlierPasswords(m_state.passwords->earlierPasswords());
    return share;
}

void QuickEntryImportDriver::settleAfterImport(
    const ImportReport &report, RealmShare &share, const QString &password)
{
    RealmManager *realmManager = m_state.realmManager.get();
    if (!report.ran || report.failed || !realmManager || m_state.damage)
        return;
    if (report.sealedUnderEarlierPassword == 0)
        m_state.passwords->forgetEarlierPasswordsWhenUnneeded(password);
    // The record of an imported quick entry is needed while it still waits.
    if (m_state.executing || !realmManager->importedQuickEntries().hasImportedQuickEntries())
        return;
    const std::optional<QSet<QString>> waiting = share.sharedNoteIdentifiers();
    if (!waiting)
        return;
    WriteTransaction write(*realmManager->realm());
    if (write.isActive() && realmManager->importedQuickEntries().forgetImportedQuickEntriesExcept(*waiting))
        write.commit();
}
