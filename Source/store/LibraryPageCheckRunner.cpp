// SPDX-License-Identifier: MIT
#include "store/LibraryPageCheckRunner.h"

#include "platform/ObjectDatabase.h"
#include "store/LibraryPageCheck.h"
#include "store/LibraryState.h"
#include "store/RealmManager.h"

#include <QDebug>
#include <QTimer>

namespace {

// How soon a read of every page that the file's being busy stopped is tried again.
constexpr int PageCheckRetryMSecs = 1000;

}

LibraryPageCheckRunner::LibraryPageCheckRunner(LibraryState &state)
    : m_state(state)
{ }

void LibraryPageCheckRunner::start()
{
    if (!m_state.realmManager || m_state.foundWhole || m_state.damage || m_state.pageCheck)
        return;
    m_state.pageCheck = std::make_unique<LibraryPageCheck>(m_state.realmManager->detachedPageCheck());
    const LibraryPageCheck *started = m_state.pageCheck.get();
    LibraryState *state = &m_state;
    QObject::connect(started, &LibraryPageCheck::finished, &m_state.facade, [state, started] {
        if (state->pageCheck.get() == started)
            LibraryPageCheckRunner(*state).settle();
    });
}

void LibraryPageCheckRunner::settle()
{
    const LibraryPageCheck::Result result = m_state.pageCheck->wait();
    // Its finished() may still be on its way.
    m_state.pageCheck.release()->deleteLater();
    if (m_state.damage) {
        m_state.pageCheckEnded(false);
        return; // found meanwhile by a read of the library
    }
    if (result.problems && result.problems->isEmpty()) {
        m_state.foundWhole = true;
        if (!m_state.realmManager->finishSideFileChanges())
            qWarning().noquote() << "NoteManager: pending side-file changes could not be forgotten:"
                                 << m_state.realmManager->realm()->lastError().description();
        // Thumbnails no record names go only once the records were read whole.
        if (m_state.mendsAtOpen)
            m_state.realmManager->removeStrayThumbnails();
        if (m_state.announceFoundWhole)
            m_state.announceFoundWhole();
        m_state.pageCheckEnded(true);
        return;
    }
    const QString store = m_state.realmManager->storePath();
    if (result.problems || (result.ran && !result.error.isTransient()))
        m_state.pageCheckEnded(false);
    if (result.problems) {
        m_state.markDamaged(store, result.problems->first(),
            QStringLiteral("the read of every page of \"%1\" found: %2")
                .arg(store, result.problems->join(QLatin1String("; "))));
        return;
    }
    if (result.ran && !result.error.isTransient()) {
        // The file no longer opens, or cannot be read.
        m_state.markDamaged(store, result.error.message, result.error.description());
        return;
    }
    LibraryState *state = &m_state;
    QTimer::singleShot(PageCheckRetryMSecs, &m_state.facade, [state] { LibraryPageCheckRunner(*state).start(); });
}

bool LibraryPageCheckRunner::waitUntilFoundWhole()
{
    if (!m_state.realmManager || m_state.damage)
        return false;
    if (m_state.foundWhole)
        return true;
    start();
    if (m_state.pageCheck)
        settle();
    return m_state.foundWhole && !m_state.damage;
}
