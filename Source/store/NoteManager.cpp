// SPDX-License-Identifier: MIT
#include "store/NoteManager.h"

#include "store/LibraryCreation.h"
#include "store/LibraryOpening.h"
#include "store/LibraryPageCheck.h"
#include "store/LibraryPageCheckRunner.h"
#include "store/PasswordChange.h"
#include "store/PasswordKeeper.h"
#include "store/QuickEntryImportDriver.h"
#include "store/RealmShare.h"
#include "store/SampleLibrary.h"
#include "store/SaveNotification.h"
#include "store/SaveTransactionApplier.h"

#include "library/FileManagerExtensions.h"
#include "platform/ObjectDatabase.h"
#include "platform/PrivateFiles.h"
#include "platform/WriteTransaction.h"
#include "store/EncryptedContainer.h"
#include "store/RealmManager.h"
#include "store/Settings.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool changesJournals(SaveTransactionType type)
{
    return type == SaveTransactionType::AddFolder || type == SaveTransactionType::DeleteFolder
        || type == SaveTransactionType::RenameFolder || type == SaveTransactionType::AssignFolderToNewParent;
}

}

NoteManager::NoteManager()
    : m_passwords(std::make_unique<PasswordKeeper>(*this))
    , m_imports(std::make_unique<QuickEntryImportDriver>(*this))
{ }

NoteManager::~NoteManager() = default;

NoteManager &NoteManager::shared()
{
    static NoteManager instance;
    return instance;
}

// Location

const std::optional<LibraryLocation> &NoteManager::location()
{
    if (!m_locationResolved) {
        m_locationResolved = true;
        m_location = LibraryLocation::resolve();
    }
    return m_location;
}

std::optional<QString> NoteManager::locationPath(QString LibraryLocation::*member)
{
    const std::optional<LibraryLocation> &paths = location();
    return paths ? std::optional((*paths).*member) : std::nullopt;
}

std::optional<QString> NoteManager::databaseBundlePath()
{
    return locationPath(&LibraryLocation::bundle);
}

std::optional<QString> NoteManager::contentDirectoryPath()
{
    return locationPath(&LibraryLocation::content);
}

std::optional<QString> NoteManager::attachmentDirectoryPath()
{
    return locationPath(&LibraryLocation::attachment);
}

std::optional<QString> NoteManager::encryptionKeyFilePath()
{
    return locationPath(&LibraryLocation::keyFile);
}

std::optional<QString> NoteManager::temporaryEncryptionKeyFilePath()
{
    return locationPath(&LibraryLocation::temporaryKeyFile);
}

std::optional<QString> NoteManager::realmStorePath()
{
    return locationPath(&LibraryLocation::store);
}

std::optional<QString> NoteManager::earlierPasswordsFilePath()
{
    return locationPath(&LibraryLocation::earlierPasswords);
}

bool NoteManager::isConnected() const
{
    return m_realmManager != nullptr;
}

bool NoteManager::directoryExists(const std::optional<QString> &path)
{
    return path && QFileInfo(*path).isDir();
}

bool NoteManager::databaseBundleExists()
{
    return directoryExists(databaseBundlePath());
}

bool NoteManager::contentDirectoryExists()
{
    return directoryExists(contentDirectoryPath());
}

bool NoteManager::attachmentDirectoryExists()
{
    return directoryExists(attachmentDirectoryPath());
}

bool NoteManager::ensureDirectory(const std::optional<QString> &path)
{
    if (directoryExists(path))
        return true;
    return path && QDir().mkpath(*path);
}

bool NoteManager::ensureContentDirectory()
{
    return ensureDirectory(contentDirectoryPath());
}

bool NoteManager::ensureAttachmentDirectory()
{
    return ensureDirectory(attachmentDirectoryPath());
}

bool NoteManager::encryptionKeyFileExists()
{
    const std::optional<QString> path = encryptionKeyFilePath();
    return path && FileManagerExtensions::fileExistsAtURL(QUrl::fromLocalFile(*path));
}

// Keychain

std::optional<QString> NoteManager::keychainPassword()
{
    return readKeychainPassword();
}

std::optional<QString> NoteManager::readKeychainPassword()
{
    return m_passwords->readKeychainPassword();
}

bool NoteManager::addKeychainPassword(const QString &password)
{
    return m_passwords->addKeychainPassword(password);
}

bool NoteManager::updateKeychainPassword(const QString &password)
{
    return m_passwords->updateKeychainPassword(password);
}

bool NoteManager::keyFileIsAsOpened()
{
    QFile file(encryptionKeyFilePath().value_or(QString()));
    return !m_keyFileAtOpen.isEmpty() && file.open(QIODevice::ReadOnly) && file.readAll() == m_keyFileAtOpen;
}

void NoteManager::watchForDamage(RealmManager &realmManager)
{
    const QString storePath = realmManager.storePath();
    realmManager.realm()->setDamageHandler([this, storePath](const DatabaseError &error) {
        markDamaged(error.path.isEmpty() ? storePath : error.path, error.message, error.description());
    });
}

void NoteManager::markDamaged(const QString &path, const QString &reason, const QString &description)
{
    if (m_damage)
        return;
    m_damage = Damage { path, reason };
    qWarning().noquote() << "NoteManager: the library is damaged; nothing more is written to it:" << description;
    Q_EMIT libraryDamaged();
}

void NoteManager::startPageCheck()
{
    LibraryPageCheckRunner(*this).start();
}

bool NoteManager::waitUntilFoundWhole()
{
    return LibraryPageCheckRunner(*this).waitUntilFoundWhole();
}

void NoteManager::finishPageCheck()
{
    if (m_pageCheck)
        LibraryPageCheckRunner(*this).settle();
}

// Opening and password change

std::optional<SecureBytes> NoteManager::openKeyFile(const QString &password)
{
    return LibraryOpening(*this).openKeyFile(password);
}

bool NoteManager::openFailed(OpenFailure failure, const QString &path, const QString &reason)
{
    m_openProblem = OpenProblem { failure, path, reason };
    return false;
}

NoteManager::OpenProblem NoteManager::keyFileProblem()
{
    return LibraryOpening(*this).keyFileProblem();
}

bool NoteManager::verifyPassword(const QString &password)
{
    return openKeyFile(password).has_value();
}

bool NoteManager::openDatabase(const QString &password)
{
    return LibraryOpening(*this).open(password);
}

bool NoteManager::changePassword(const QString &oldPassword, const QString &newPassword)
{
    return PasswordChange(*this).change(oldPassword, newPassword);
}

std::unique_ptr<RealmManager> NoteManager::makeRealmManager(const SecureBytes &key, const QString &storePath,
    const QString &contentDirectoryPath, const QString &attachmentDirectoryPath)
{
    return std::make_unique<RealmManager>(key, storePath, contentDirectoryPath, attachmentDirectoryPath);
}

bool NoteManager::writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return false;
    PrivateFiles::syncDirectory(QFileInfo(path).absolutePath());
    return true;
}

// Creation

bool NoteManager::createDatabase(const QString &password)
{
    return LibraryCreation(*this).createDatabase(password);
}

bool NoteManager::createDefaults()
{
    return LibraryCreation(*this).createDefaults();
}

// Save execution

bool NoteManager::executeSaveRequest(SaveRequest &request)
{
    if (!m_realmManager || m_executing || m_damage || !waitUntilFoundWhole())
        return false;

    bool committed = false;
    SaveTransactionApplier applier(*m_realmManager);
    {
        m_executing = true;
        m_realmManager->setPreparedSideFiles(request.preparedSideFiles());
        WriteTransaction write(*m_realmManager->realm());
        const bool applied = write.isActive() && applier.applySaveTransactions(request);
        // While the staged files are there, applied or not: a rollback removes them.
        applier.keepReleasedContents();
        committed = applied && write.commit();
        // Leaving the scope rolls back whatever did not commit.
    }
    if (!committed && !applier.restoreReleasedContents())
        qWarning().noquote() << "NoteManager: a rolled-back entry could not get its content back";
    m_realmManager->setPreparedSideFiles({});
    m_executing = false;

    if (!committed) {
        for (qint64 i = 0; i < request.transactionCount(); ++i) {
            request.transaction(i).executeSuccessful = false;
            request.transaction(i).returnedNoteIdentifiers.clear();
            request.transaction(i).uncopiedNotes.clear();
        }
        Q_EMIT saveRequestEnded();
        return false;
    }
    bool journalsChanged = false;
    for (qint64 i = 0; i < request.transactionCount(); ++i) {
        const SaveTransaction &transaction = request.transaction(i);
        SaveNotification::post(transaction, this);
        journalsChanged = journalsChanged || changesJournals(transaction.type);
    }
    // The helper reads the journal list from the exchange store; only journal changes rewrite it.
    if (journalsChanged) {
        if (const std::optional<QString> password = keychainPassword())
            mirrorSharedFolders(*password);
    }
    Q_EMIT saveRequestEnded();
    return true;
}

void NoteManager::mirrorSharedFolders(const QString &password)
{
    if (!isConnected())
        return;
    // A failed read is no empty list: the helper keeps the journals it has.
    const std::optional<QList<Folder>> folders = allFolders();
    if (!folders)
        return;
    RealmShare share(password);
    if (share.openShare())
        share.writeSharedFolders(*folders);
}

// Quick entries

void NoteManager::importSharedNotes()
{
    m_imports->importSharedNotes();
}

bool NoteManager::isImporting() const
{
    return m_imports->isImporting();
}

NoteManager::ImportReport NoteManager::importSharedNotesNow()
{
    return m_imports->importSharedNotesNow();
}

NoteManager::Answer NoteManager::isQuickEntryImported(const QString &exchangeIdentifier) const
{
    if (!m_realmManager)
        return Answer::Unreadable;
    switch (m_realmManager->isQuickEntryImported(exchangeIdentifier)) {
    case RealmManager::Imported::Yes:
        return Answer::Yes;
    case RealmManager::Imported::No:
        return Answer::No;
    case RealmManager::Imported::Unreadable:
        break;
    }
    return Answer::Unreadable;
}

bool NoteManager::createSampleData()
{
    return SampleLibrary::create([this](SaveRequest &request) { return executeSaveRequest(request); });
}

// Reads

namespace {

// The value objects of records read, none when the read failed.
template <class Value, class Record>
std::optional<QList<Value>> valuesOf(const std::optional<QList<Record>> &records, Value (*convert)(const Record &))
{
    if (!records)
        return std::nullopt;
    QList<Value> values;
    values.reserve(records->size());
    for (const Record &record : *records)
        values << convert(record);
    return values;
}

// Sets value to the value object of the record that read finds, to none when there is none; false
// when the read failed or no library is open.
template <class Value, class Record>
bool readValue(const RealmManager *realm, bool (RealmManager::*read)(const QString &, std::optional<Record> &) const,
    const QString &identifier, Value (*convert)(const Record &), std::optional<Value> &value)
{
    value.reset();
    std::optional<Record> record;
    if (!realm || !(realm->*read)(identifier, record))
        return false;
    if (record)
        value = convert(*record);
    return true;
}

}

std::optional<QList<Folder>> NoteManager::allFolders() const
{
    return m_realmManager ? valuesOf(m_realmManager->allRealmFolders(), &Folder::initFromRealmFolder) : QList<Folder>();
}

std::optional<QList<Folder>> NoteManager::childFolders(
    const std::optional<QString> &parentIdentifier, const QList<SortDescriptor> &descriptors) const
{
    if (!m_realmManager)
        return QList<Folder>();
    // A parent that cannot be read is no parent missing: its children are not the top level.
    std::optional<RealmFolder> parent;
    if (parentIdentifier && !m_realmManager->readRealmFolder(*parentIdentifier, parent))
        return std::nullopt;
    return valuesOf(m_realmManager->childRealmFolders(parent, descriptors), &Folder::initFromRealmFolder);
}

std::optional<qint64> NoteManager::childFolderCount(const std::optional<QString> &parentIdentifier) const
{
    if (!m_realmManager)
        return 0;
    std::optional<RealmFolder> parent;
    if (parentIdentifier && !m_realmManager->readRealmFolder(*parentIdentifier, parent))
        return std::nullopt;
    return m_realmManager->childFolderCount(parent);
}

std::optional<QString> NoteManager::trashFolderIdentifier() const
{
    return m_realmManager ? std::optional(HardcodedFolderIdentifiers::trash()) : std::nullopt;
}

std::optional<QString> NoteManager::unfiledFolderIdentifier() const
{
    return m_realmManager ? std::optional(HardcodedFolderIdentifiers::unfiled()) : std::nullopt;
}

std::optional<QString> NoteManager::allFolderIdentifier() const
{
    return m_realmManager ? std::optional(HardcodedFolderIdentifiers::all()) : std::nullopt;
}

std::optional<QStringList> NoteManager::descendantFolderIdentifiers(const QString &identifier) const
{
    return m_realmManager ? m_realmManager->descendantFolderIdentifiers(identifier) : QStringList();
}

std::optional<qint64> NoteManager::noteCount(const QString &folderIdentifier) const
{
    return m_realmManager ? m_realmManager->noteCount(folderIdentifier) : 0;
}

std::optional<Folder> NoteManager::folder(const QString &identifier) const
{
    std::optional<Folder> folder;
    readFolder(identifier, folder);
    return folder;
}

bool NoteManager::readFolder(const QString &identifier, std::optional<Folder> &folder) const
{
    return readValue(
        m_realmManager.get(), &RealmManager::readRealmFolder, identifier, &Folder::initFromRealmFolder, folder);
}

bool NoteManager::isTrashFolder(const QString &identifier) const
{
    const std::optional<QString> trash = trashFolderIdentifier();
    return trash && *trash == identifier;
}

NoteManager::Answer NoteManager::isFolderOfType(const QString &identifier, FolderType type) const
{
    if (!m_realmManager)
        return Answer::No;
    std::optional<RealmFolder> record;
    if (!m_realmManager->readRealmFolder(identifier, record))
        return Answer::Unreadable;
    return record && record->type == rawValue(type) ? Answer::Yes : Answer::No;
}

NoteManager::Answer NoteManager::isSmartFolder(const QString &identifier) const
{
    return isFolderOfType(identifier, FolderType::Smart);
}

NoteManager::Answer NoteManager::isAllFolder(const QString &identifier) const
{
    return isFolderOfType(identifier, FolderType::All);
}

std::optional<qint64> NoteManager::trashNoteCount() const
{
    const std::optional<QString> trash = trashFolderIdentifier();
    return trash ? m_realmManager->noteCount(*trash) : 0;
}

std::optional<QStringList> NoteManager::noteIdentifiers(const QString &folderIdentifier) const
{
    return m_realmManager ? m_realmManager->noteIdentifiers(folderIdentifier) : QStringList();
}

std::optional<QMap<QDateTime, bool>> NoteManager::assignedDates(const QString &folderIdentifier) const
{
    return m_realmManager ? m_realmManager->assignedDates(folderIdentifier) : QMap<QDateTime, bool>();
}

NoteManager::DetachedDatesRead NoteManager::detachedAssignedDates(const QString &folderIdentifier) const
{
    return m_realmManager ? m_realmManager->detachedAssignedDates(folderIdentifier) : DetachedDatesRead();
}

std::optional<QList<Note>> NoteManager::allNotes() const
{
    return m_realmManager ? valuesOf(m_realmManager->allRealmNotes(), &Note::initFromRealmNote) : QList<Note>();
}

bool NoteManager::forEachNote(const std::function<bool(const Note &)> &visit) const
{
    if (!m_realmManager)
        return false;
    return m_realmManager->forEachRealmNote(
        [&](const RealmNote &record) { return visit(Note::initFromRealmNote(record)); });
}

bool NoteManager::forEachNoteInSlices(int slices, const std::function<void(int slice, const Note &)> &visit) const
{
    if (!m_realmManager)
        return false;
    return m_realmManager->forEachRealmNoteInSlices(
        slices, [&](int slice, const RealmNote &record) { visit(slice, Note::initFromRealmNote(record)); });
}

bool NoteManager::forEachNoteOutline(const std::function<bool(qint64 position, const Note &)> &visit) const
{
    if (!m_realmManager)
        return false;
    return m_realmManager->forEachRealmNoteOutline(
        [&](const RealmNote &record) { return visit(record.rowId(), Note::initFromRealmNote(record)); });
}

bool NoteManager::forEachNewestNoteOutline(qint64 count, const std::optional<QString> &folderIdentifier,
    const std::function<void(qint64 position, const Note &)> &visit) const
{
    if (!m_realmManager)
        return false;
    return m_realmManager->forEachNewestRealmNoteOutline(count, folderIdentifier,
        [&](const RealmNote &record) { visit(record.rowId(), Note::initFromRealmNote(record)); });
}

NoteManager::DetachedOutlineRead NoteManager::detachedNoteOutlineRead() const
{
    if (!m_realmManager)
        return {};
    RealmManager::DetachedOutlineRead read = m_realmManager->detachedRealmNoteOutlineRead();
    if (!read)
        return {};
    return [read](const std::function<bool(qint64 position, const Note &)> &visit) {
        return read([&](const RealmNote &record) { return visit(record.rowId(), Note::initFromRealmNote(record)); });
    };
}

std::optional<qint64> NoteManager::noteCountBound() const
{
    return m_realmManager ? m_realmManager->realmNoteCountBound() : 0;
}

NoteManager::DetachedNoteRead NoteManager::detachedNoteRead() const
{
    if (!m_realmManager)
        return {};
    RealmManager::DetachedNoteRead read = m_realmManager->detachedRealmNoteRead();
    if (!read)
        return {};
    return [read](int slices, const std::function<bool(int slice, const Note &)> &visit) {
        return read(
            slices, [&](int slice, const RealmNote &record) { return visit(slice, Note::initFromRealmNote(record)); });
    };
}

NoteManager::DetachedNoteRead NoteManager::detachedRemainingFieldsRead() const
{
    if (!m_realmManager)
        return {};
    RealmManager::DetachedNoteRead read = m_realmManager->detachedRealmNoteRead(
        { RealmNoteKeys::identifier, RealmNoteKeys::summary, RealmNoteKeys::searchable,
            RealmNoteKeys::timeZoneIdentifier, RealmNoteKeys::dateCreated, RealmNoteKeys::dateEdited });
    if (!read)
        return {};
    return [read](int slices, const std::function<bool(int slice, const Note &)> &visit) {
        return read(
            slices, [&](int slice, const RealmNote &record) { return visit(slice, Note::initFromRealmNote(record)); });
    };
}

std::optional<QList<Note>> NoteManager::notesWithTags(const QStringList &tagIdentifiers) const
{
    if (!m_realmManager || tagIdentifiers.isEmpty())
        return QList<Note>();
    return valuesOf(m_realmManager->realmNotesWithTags(tagIdentifiers), &Note::initFromRealmNote);
}

std::optional<QString> NoteManager::setting(const QString &key) const
{
    return m_realmManager ? m_realmManager->setting(key) : std::nullopt;
}

bool NoteManager::readSetting(const QString &key, std::optional<QString> &value) const
{
    value.reset();
    return m_realmManager && m_realmManager->readSetting(key, value);
}

std::optional<Note> NoteManager::note(const QString &identifier) const
{
    std::optional<Note> note;
    readNote(identifier, note);
    return note;
}

bool NoteManager::readNote(const QString &identifier, std::optional<Note> &note) const
{
    return readNote(identifier, note, NoteFields::All);
}

bool NoteManager::readNote(const QString &identifier, std::optional<Note> &note, NoteFields fields) const
{
    note.reset();
    std::optional<RealmNote> record;
    if (!m_realmManager || !m_realmManager->readRealmNote(identifier, record, fields))
        return false;
    if (record)
        note = Note::initFromRealmNote(*record);
    return true;
}

std::optional<QList<Note>> NoteManager::notesWithIdentifiers(const QStringList &identifiers) const
{
    return notesWithIdentifiers(identifiers, NoteFields::All);
}

std::optional<QList<Note>> NoteManager::notesWithIdentifiers(const QStringList &identifiers, NoteFields fields) const
{
    return m_realmManager
        ? valuesOf(m_realmManager->realmNotesWithIdentifiers(identifiers, fields), &Note::initFromRealmNote)
        : QList<Note>();
}

std::optional<QHash<QString, qint64>> NoteManager::searchTextSizes(const QStringList &identifiers) const
{
    return m_realmManager ? m_realmManager->searchTextSizes(identifiers) : QHash<QString, qint64>();
}

NoteManager::DetachedNotesRead NoteManager::detachedNotesWithIdentifiers(const QStringList &identifiers) const
{
    const RealmManager::DetachedNotesRead read
        = m_realmManager ? m_realmManager->detachedRealmNotesWithIdentifiers(identifiers) : nullptr;
    if (!read)
        return {};
    return [read] { return valuesOf(read(), &Note::initFromRealmNote); };
}

std::optional<QByteArray> NoteManager::contentData(const QString &noteIdentifier) const
{
    return m_realmManager ? m_realmManager->contentData(noteIdentifier) : std::nullopt;
}

NoteManager::DetachedContentRead NoteManager::detachedContentRead(const QString &noteIdentifier) const
{
    if (!m_realmManager)
        return { 0, [] { return ContentRead(); } };
    return m_realmManager->detachedContentRead(noteIdentifier);
}

std::optional<QString> NoteManager::contentProblem(const QString &noteIdentifier) const
{
    return m_realmManager ? m_realmManager->contentProblem(noteIdentifier) : std::nullopt;
}

std::optional<QStringList> NoteManager::attachments(const QString &noteIdentifier) const
{
    return m_realmManager ? m_realmManager->realmAttachments(noteIdentifier) : QStringList();
}

std::optional<QList<Attachment>> NoteManager::noteAttachments(const QString &noteIdentifier) const
{
    return m_realmManager
        ? valuesOf(m_realmManager->realmAttachmentsOfNote(noteIdentifier), &Attachment::initFromRealmAttachment)
        : QList<Attachment>();
}

std::optional<QByteArray> NoteManager::attachmentData(const QString &attachmentIdentifier) const
{
    return m_realmManager ? m_realmManager->attachmentData(attachmentIdentifier) : std::nullopt;
}

NoteManager::DetachedAttachmentPreparation NoteManager::detachedAttachmentPreparation() const
{
    return m_realmManager ? m_realmManager->detachedAttachmentPreparation() : DetachedAttachmentPreparation {};
}

NoteManager::DetachedAttachmentSealing NoteManager::detachedAttachmentSealing() const
{
    return m_realmManager ? m_realmManager->detachedAttachmentSealing() : DetachedAttachmentSealing {};
}

NoteManager::DetachedContentPreparation NoteManager::detachedContentPreparation() const
{
    return m_realmManager ? m_realmManager->detachedContentPreparation() : DetachedContentPreparation {};
}

NoteManager::DetachedCopyPlanning NoteManager::detachedCopyPlanning(
    const QStringList &noteIdentifiers, const QString &toFolderIdentifier) const
{
    if (!m_realmManager || m_damage)
        return {};
    return m_realmManager->detachedCopyPlanning(noteIdentifiers, toFolderIdentifier);
}

NoteManager::DetachedAttachmentCheck NoteManager::detachedAttachmentCheck() const
{
    return m_realmManager ? m_realmManager->detachedAttachmentCheck() : DetachedAttachmentCheck {};
}

std::shared_ptr<AttachmentFileHold> NoteManager::holdAttachmentFiles(const QStringList &attachmentIdentifiers) const
{
    return m_realmManager ? m_realmManager->holdAttachmentFiles(attachmentIdentifiers) : nullptr;
}

std::optional<QByteArray> NoteManager::attachmentThumbnailData(const QString &attachmentIdentifier) const
{
    return m_realmManager ? m_realmManager->attachmentThumbnailData(attachmentIdentifier) : std::nullopt;
}

std::optional<QByteArray> NoteManager::sealedAttachmentData(const QString &attachmentIdentifier) const
{
    return m_realmManager ? m_realmManager->sealedAttachmentData(attachmentIdentifier) : std::nullopt;
}

std::optional<QByteArray> NoteManager::openSealedData(const QByteArray &sealed) const
{
    return m_realmManager ? m_realmManager->openSealedData(sealed) : std::nullopt;
}

NoteManager::DataSealer NoteManager::dataSealer() const
{
    if (!m_realmManager || m_realmManager->blobPassword().isEmpty())
        return {};
    return [password = m_realmManager->blobPassword()](
               const QByteArray &bytes) { return EncryptedContainer::seal(bytes, password); };
}

NoteManager::DataOpener NoteManager::dataOpener() const
{
    if (!m_realmManager || m_realmManager->blobPassword().isEmpty())
        return {};
    return [password = m_realmManager->blobPassword()](const QList<QByteArray> &sealed) {
        QList<std::optional<QByteArray>> opened;
        opened.reserve(sealed.size());
        for (const EncryptedContainer::OpenResult &result : EncryptedContainer::openAll(sealed, password))
            opened.append(result.plaintext);
        return opened;
    };
}

std::optional<QList<NoteSideFiles>> NoteManager::sideFilesOfNotes(const QStringList &noteIdentifiers) const
{
    return m_realmManager ? m_realmManager->sideFilesOfNotes(noteIdentifiers) : std::nullopt;
}

std::optional<SideFileReader> NoteManager::sideFileReader() const
{
    return m_realmManager ? std::optional(m_realmManager->sideFileReader()) : std::nullopt;
}

std::optional<QByteArray> NoteManager::sealedContentData(const QString &noteIdentifier) const
{
    return m_realmManager ? m_realmManager->sealedContentData(noteIdentifier) : std::nullopt;
}

std::optional<QByteArray> NoteManager::sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const
{
    return m_realmManager ? m_realmManager->sealedAttachmentThumbnailData(attachmentIdentifier) : std::nullopt;
}

QList<std::optional<QByteArray>> NoteManager::openSealedDataList(const QList<QByteArray> &sealed) const
{
    return m_realmManager ? m_realmManager->openSealedDataList(sealed)
                          : QList<std::optional<QByteArray>>(sealed.size());
}

std::optional<Attachment> NoteManager::attachment(const QString &attachmentIdentifier) const
{
    std::optional<Attachment> attachment;
    readAttachment(attachmentIdentifier, attachment);
    return attachment;
}

bool NoteManager::readAttachment(const QString &attachmentIdentifier, std::optional<Attachment> &attachment) const
{
    return readValue(m_realmManager.get(), &RealmManager::readRealmAttachment, attachmentIdentifier,
        &Attachment::initFromRealmAttachment, attachment);
}

std::optional<QList<Tag>> NoteManager::allTags() const
{
    return m_realmManager ? valuesOf(m_realmManager->allRealmTags(), &Tag::initFromRealmTag) : QList<Tag>();
}

std::optional<Tag> NoteManager::tag(const QString &identifier) const
{
    std::optional<Tag> tag;
    readTag(identifier, tag);
    return tag;
}

bool NoteManager::readTag(const QString &identifier, std::optional<Tag> &tag) const
{
    return readValue(m_realmManager.get(), &RealmManager::readRealmTag, identifier, &Tag::initFromRealmTag, tag);
}

std::optional<QList<TagAssignment>> NoteManager::tagAssignments(const QString &noteIdentifier) const
{
    return m_realmManager
        ? valuesOf(m_realmManager->realmTagAssignments(noteIdentifier), &TagAssignment::initFromRealmTagAssignment)
        : QList<TagAssignment>();
}
