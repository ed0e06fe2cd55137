// SPDX-License-Identifier: MIT
#include "support/SidebarFixture.h"

#include "store/Note.h"
#include "store/SaveRequest.h"
#include "support/StoreFolders.h"

#include <QFile>

namespace TestSupport {

bool SidebarFixture::openStore(std::unique_ptr<ReadFailingNoteManager> store, SourceViewControllerDelegate &host)
{
    // The host is kept even when the directory fails, so a later makeSidebar still has it.
    m_sidebarHost = &host;
    m_dataHome = std::make_unique<QTemporaryDir>();
    if (!m_dataHome->isValid())
        return false;
    // Unlike the program runs, the data home is the temporary directory itself. It must be set
    // before createDatabase so the library lands inside it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome->path()));
    m_store = std::move(store);
    // Every fixture library uses this one password.
    return m_store->createDatabase(QStringLiteral("sidebar password"));
}

void SidebarFixture::closeStore()
{
    // The sidebar was made over *m_store, so it must go before the store, and the store before the
    // directory its files are in.
    m_sidebar.reset();
    m_store.reset();
    m_dataHome.reset();
}

QString SidebarFixture::addFolder(const QString &name, const std::optional<QString> &parent, FolderType type)
{
    return TestSupport::addFolder(*m_store, name, parent, type);
}

bool SidebarFixture::execute(const std::function<void(SaveRequest &)> &build)
{
    SaveRequest request;
    build(request);
    return m_store->executeSaveRequest(request);
}

QString SidebarFixture::addNote(const QString &folder, const QDateTime &assigned, bool favorite)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const Note note = Note::initWithNewIdentifier(folder, "summary", "searchable", now, now, assigned, "UTC", favorite,
        QString(), 0, 0, QByteArray("body"), Paperclips(), TagAssignmentLog());
    // The note carries its identifier before the save, so a failed save is mapped to empty here.
    return execute([&](SaveRequest &r) { r.addNote(note); }) ? note.identifier : QString();
}

SourceViewController *SidebarFixture::makeSidebar()
{
    // The new sidebar is built before the old one is destroyed by the assignment. The host is null
    // when openStore was never called.
    m_sidebar = std::make_unique<SourceViewController>(*m_store);
    m_sidebar->setDelegate(m_sidebarHost);
    m_sidebar->resize(240, 600);
    m_sidebar->show();
    return m_sidebar.get();
}

} // namespace TestSupport
