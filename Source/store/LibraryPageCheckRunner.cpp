// SPDX-License-Identifier: MIT
#include "store/LibraryPageCheckRunner.h"

#include "platform/ObjectDatabase.h"
#include "store/LibraryPageCheck.h"
#include "store/NoteManager.h"
#include "store/QuickEntryImportDriver.h"
#include "store/RealmManager.h"

#include <QDebug>
#include <QTimer>

namespace {

// How soon a read of every page that the file's being busy stopped is tried again.
constexpr int PageCheckRetryMSecs = 1000;

}

LibraryPageCheckRunner::LibraryPageCheckRunner(NoteManager &manager)
    : m_manager(manager)
{ }

void LibraryPageCheckRunner::start()
{
    if (!m_manager.m_realmManager || m_manager.m_foundWhole || m_manager.m_damage || m_manager.m_pageCheck)
        return;
    m_manager.m_pageCheck = std::make_unique<LibraryPageCheck>(m_manager.m_realmManager->detachedPageCheck());
    const LibraryPageCheck *started = m_manager.m_pageCheck.get();
    NoteManager *manager = &m_manager;
    QObject::connect(started, &LibraryPageCheck::finished, manager, [manager, started] {
        if (manager->m_pageCheck.get() == started)
            LibraryPageCheckRunner(*manager).settle();
    });
}

void LibraryPageCheckRunner::settle()
{
    const LibraryPageCheck::Result result = m_manager.m_pageCheck->wait();
    // Its finished() may still be on its way.
    m_manager.m_pageCheck.release()->deleteLater();
    if (m_manager.m_damage) {
        m_manager.m_imports->stopWaitingForPageCheck();
        return; // found meanwhile by a read of the library
    }
    if (result.problems && result.problems->isEmpty()) {
        m_manager.m_foundWhole = true;
        if (!m_manager.m_realmManager->finishSideFileChanges())
            qWarning().noquote() << "NoteManager: pending side-file changes could not be forgotten:"
                                 << m_manager.m_realmManager->realm()->lastError().description();
        // Thumbnails no record names go only once the records were read whole.
        if (m_manager.m_mendsAtOpen)
            m_manager.m_realmManager->removeStrayThumbnails();
        Q_EMIT m_manager.libraryFoundWhole();
        m_manager.m_imports->startAfterPageCheck();
        return;
    }
    const QString store = m_manager.m_realmManager->storePath();
    if (result.problems || (result.ran && !result.error.isTransient()))
        m_manager.m_imports->stopWaitingForPageCheck();
    if (result.problems) {
        m_manager.markDamaged(store, result.problems->first(),
            QStringLiteral("the read of every page of \"%1\" found: %2")
                .arg(store, result.problems->join(QLatin1String("; "))));
        return;
    }
    if (result.ran && !result.error.isTransient()) {
        // The file no longer opens, or cannot be read.
        m_manager.markDamaged(store, result.error.message, result.error.description());
        return;
    }
    NoteManager *manager = &m_manager;
    QTimer::singleShot(PageCheckRetryMSecs, manager, [manager] { LibraryPageCheckRunner(*manager).start(); });
}

bool LibraryPageCheckRunner::waitUntilFoundWhole()
{
    if (!m_manager.m_realmManager || m_manager.m_damage)
        return false;
    if (m_manager.m_foundWhole)
        return true;
    start();
    if (m_manager.m_pageCheck)
        settle();
    return m_manager.m_foundWhole && !m_manager.m_damage;
}
