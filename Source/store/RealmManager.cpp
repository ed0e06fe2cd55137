// SPDX-License-Identifier: MIT
#include "store/RealmManager.h"

#include "store/IdentifierPrefixes.h"
#include "store/ImportedQuickEntries.h"
#include "store/ImportedQuickEntry.h"
#include "store/RealmBulkOperations.h"
#include "store/RealmNoteWriter.h"
#include "store/RealmSchema.h"
#include "store/SideFileReader.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// Every record class, and the journal of side-file changes and the record of imported quick entries
// that only this file holds.
DatabaseConfiguration storeConfiguration(const QString &path, const SecureBytes &key)
{
    // Path and key with RealmSchema's record classes followed by the two extra ones. Both connect
    // and readerConfiguration start from it, so both connections see the same schema.
    return { path, key,
        RealmSchema::recordClasses() << &PendingFileChange::recordClass() << &ImportedQuickEntry::recordClass() };
}
}

// Only stores the key and paths and gives the side-file journal the two directories; the database
// itself is opened by connect.
RealmManager::RealmManager(const SecureBytes &encryptionKey, const QString &storePath,
    const QString &contentDirectoryPath, const QString &attachmentDirectoryPath)
    : m_encryptionKey(encryptionKey)
    , m_storePath(storePath)
    , m_contentDirectoryPath(contentDirectoryPath)
    , m_attachmentDirectoryPath(attachmentDirectoryPath)
    , m_sideFiles(contentDirectoryPath, attachmentDirectoryPath)
{ }

RealmManager::~RealmManager() = default;

std::shared_ptr<const ContainerSealer> RealmManager::containerSealer() const
{
    // An empty password yields no sealer. Otherwise the cached sealer is reused while isFor
    // accepts the current password and rebuilt once it differs, so holders of the earlier shared
    // pointer keep the earlier sealer.
    if (m_blobPassword.isEmpty())
        return nullptr;
    if (!m_containerSealer || !m_containerSealer->isFor(m_blobPassword))
        m_containerSealer = std::make_shared<const ContainerSealer>(m_blobPassword);
    return m_containerSealer;
}

bool RealmManager::connect()
{
    // error aliases m_connectError, so open writes its failure straight into what connectError
    // reports; the reset keeps a success from showing a stale error.
    DatabaseError &error = m_connectError;
    error = {};
    DatabaseConfiguration configuration = storeConfiguration(m_storePath, m_encryptionKey);
    // These two flags decide whether a missing file is made and whether missing tables are made
    // now or left to finishSideFileChanges.
    configuration.createIfMissing = m_createsDatabase;
    configuration.createsMissingTables = m_writesAtConnect;
    std::unique_ptr<ObjectDatabase> database = ObjectDatabase::open(configuration, &error);
    // On failure m_realm is not touched, so an earlier handle stays in place and connect answers
    // false.
    if (!database) {
        const QByteArray line = "Error connecting to database: " + error.description().toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        std::fflush(stdout);
        return false;
    }
    // The read check is set before the handle is stored, so the side-file work below already reads
    // through it.
    database->setReadCheck(m_readCheck);
    // The journal gets the raw pointer before ownership moves into m_realm; the object itself does
    // not move, so the pointer stays valid.
    m_sideFiles.setDatabase(database.get());
    m_realm = std::move(database);
    // Side-file changes of transactions that committed just before the program stopped. The scan of
    // the attachment files on the way also finds the thumbnails whose attachment file is gone.
    const QByteArray thumbnailSuffix = QFile::encodeName(SideFileReader::thumbnailName(QString()));
    QSet<QByteArray> attachmentFiles;
    QList<QByteArray> thumbnails;
    // Only names in the attachment directory count: those ending in the thumbnail suffix are
    // collected as thumbnails, the rest as attachment files.
    const auto visit = [&](SideFileJournal::Directory directory, const QByteArray &name) {
        if (directory != SideFileJournal::Directory::Attachment)
            return;
        if (name.endsWith(thumbnailSuffix))
            thumbnails << name;
        else
            attachmentFiles.insert(name);
    };
    // With writes allowed the journal rolls forward; otherwise it only carries out recorded
    // changes and leaves their records to finishSideFileChanges. Both are handed visit.
    const bool rolledForward
        = m_writesAtConnect ? m_sideFiles.rollForward(visit) : m_sideFiles.carryOutRecordedChanges(visit);
    m_strayThumbnails.clear();
    // A thumbnail is stray when its name without the suffix is not among the attachment files: X
    // plus the suffix is kept only if X itself was seen.
    for (const QByteArray &thumbnail : std::as_const(thumbnails)) {
        if (!attachmentFiles.contains(thumbnail.chopped(thumbnailSuffix.size())))
            m_strayThumbnails << thumbnail;
    }
    // A failed roll-forward only logs a warning; connect still answers true with the database in
    // place.
    if (!rolledForward)
        qWarning().noquote() << "RealmManager: pending side-file changes could not be finished:"
                             << m_realm->lastError().description();
    return true;
}

bool RealmManager::finishSideFileChanges()
{
    // Short-circuits: false with no database, and the carried-out changes are forgotten only after
    // the missing tables were made.
    return m_realm && m_realm->makeMissingTables() && m_sideFiles.forgetCarriedOutChanges();
}

DatabaseConfiguration RealmManager::readerConfiguration() const
{
    DatabaseConfiguration configuration = storeConfiguration(m_storePath, m_encryptionKey);
    // The same path, key and classes as connect, but read-only; the create flags connect sets stay
    // at their defaults here.
    configuration.readOnly = true;
    return configuration;
}

RealmManager::DetachedPageCheck RealmManager::detachedPageCheck() const
{
    if (!m_realm)
        return {};
    // The configuration is captured by value, so the check runs on another thread without this
    // manager. If the open fails, problems stays none and the open failure goes to *error; if the
    // check returns none, the reader's lastError does.
    return [configuration = readerConfiguration()](DatabaseError *error) -> std::optional<QStringList> {
        DatabaseError failure;
        const std::unique_ptr<ObjectDatabase> reader = ObjectDatabase::open(configuration, &failure);
        std::optional<QStringList> problems;
        if (reader) {
            problems = reader->integrityProblems(ObjectDatabase::IntegrityCheck::Quick);
            failure = reader->lastError();
        }
        if (!problems && error)
            *error = failure;
        return problems;
    };
}

RealmNoteWriter RealmManager::noteWriter()
{
    // The writer gets references to this manager's parts and the prepared pointer of this moment;
    // a later setPreparedSideFiles does not reach it.
    return RealmNoteWriter(*this, *m_realm, m_sideFiles, m_blobPassword, m_prepared.get());
}

RealmBulkOperations RealmManager::bulkOperations()
{
    return RealmBulkOperations(*this, *m_realm, m_sideFiles, m_blobPassword, m_prepared.get());
}

ImportedQuickEntries RealmManager::importedQuickEntries() const
{
    return ImportedQuickEntries(*m_realm);
}

void RealmManager::waitForSideFileRemovals()
{
    m_sideFiles.waitForBackgroundRemovals();
}

int RealmManager::removeStrayThumbnails()
{
    const QByteArray suffix = QFile::encodeName(SideFileReader::thumbnailName(QString()));
    const QDir attachments(m_attachmentDirectoryPath);
    int removed = 0;
    // std::exchange empties the list first, so each stray is tried once; ones skipped or not
    // removed are not retried by a later call.
    for (const QByteArray &thumbnail : std::exchange(m_strayThumbnails, {})) {
        const QString identifier = QFile::decodeName(thumbnail.chopped(suffix.size()));
        if (m_attachmentDirectoryPath.isEmpty()
            || !IdentifierPrefixes::isIdentifier(identifier, IdentifierPrefixes::attachment()))
            continue;
        bool recorded = false;
        // forEach stops at the first match by returning false; read is false when the query
        // failed, and then the file is kept.
        const bool read = m_realm->objects<RealmAttachment>()
                              .where(Predicate::equal(RealmAttachmentKeys::identifier, identifier))
                              .forEach([&](const RealmAttachment &) {
                                  recorded = true;
                                  return false;
                              });
        // Removed only when the query ran and found no record; a failed QFile::remove is not
        // counted.
        if (read && !recorded && QFile::remove(attachments.filePath(QFile::decodeName(thumbnail))))
            ++removed;
    }
    return removed;
}
