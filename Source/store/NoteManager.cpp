// SPDX-License-Identifier: MIT
#include "store/NoteManager.h"

#include "store/LibraryCreation.h"
#include "store/LibraryOpening.h"
#include "store/LibraryPageCheck.h"
#include "store/LibraryPageCheckRunner.h"
#include "store/LibraryState.h"
#include "store/PasswordChange.h"
#include "store/PasswordKeeper.h"
#include "store/QuickEntryImportDriver.h"
#include "store/SampleLibrary.h"
#include "store/SaveNotification.h"
#include "store/SaveTransactionApplier.h"

#include "library/FileManagerExtensions.h"
#include "platform/ObjectDatabase.h"
#include "platform/PrivateFiles.h"
#include "platform/WriteTransaction.h"
#include "store/EncryptedContainer.h"
#include "store/ImportedQuickEntries.h"
#include "store/RealmManager.h"
#include "store/RealmNoteScans.h"
#include "store/RealmSideFiles.h"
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
    : m_state(std::make_unique<LibraryState>(*this, static_cast<LibrarySeams &>(*this)))
{ }

NoteManager::~NoteManager() = default;

NoteManager &NoteManager::shared()
{
    static NoteManager instance;
    return instance;
}

// Location

std::optional<QString> NoteManager::databaseBundlePath()
{
    return m_state->path(&LibraryLocation::bundle);
}

std::optional<QString> NoteManager::contentDirectoryPath()
{
    return m_state->path(&LibraryLocation::content);
}

std::optional<QString> NoteManager::attachmentDirectoryPath()
{
    return m_state->path(&LibraryLocation::attachment);
}

std::optional<QString> NoteManager::encryptionKeyFilePath()
{
    return m_state->path(&LibraryLocation::keyFile);
}

std::optional<QString> NoteManager::temporaryEncryptionKeyFilePath()
{
    return m_state->path(&LibraryLocation::temporaryKeyFile);
}

std::optional<QString> NoteManager::realmStorePath()
{
    return m_state->path(&LibraryLocation::store);
}

std::optional<QString> NoteManager::earlierPasswordsFilePath()
{
    return m_state->path(&LibraryLocation::earlierPasswords);
}

bool NoteManager::isConnected() const
{
    return m_state->realmManager != nullptr;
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
    return m_state->passwords->readKeychainPassword();
}

bool NoteManager::addKeychainPassword(const QString &password)
{
    return m_state->passwords->addKeychainPassword(password);
}

bool NoteManager::updateKeychainPassword(const QString &password)
{
    return m_state->passwords->updateKeychainPassword(password);
}

const std::optional<NoteManager::Damage> &NoteManager::damage() const
{
    return m_state->damage;
}

bool NoteManager::isDamaged() const
{
    return m_state->damage.has_value();
}

bool NoteManager::isFoundWhole() const
{
    return m_state->foundWhole;
}

bool NoteManager::newlyCreated() const
{
    return m_state->newlyCreated;
}

bool NoteManager::waitUntilFoundWhole()
{
    return LibraryPageCheckRunner(*m_state).waitUntilFoundWhole();
}

void NoteManager::finishPageCheck()
{
    if (m_state->pageCheck)
        LibraryPageCheckRunner(*m_state).settle();
}

// Opening and password change

const NoteManager::OpenProblem &NoteManager::lastOpenProblem() const
{
    return m_state->openProblem;
}

void NoteManager::setMendsAtOpen(bool mends)
{
    m_state->mendsAtOpen = mends;
}

NoteManager::OpenProblem NoteManager::keyFileProblem()
{
    return LibraryOpening(*m_state).keyFileProblem();
}

bool NoteManager::verifyPassword(const QString &password)
{
    return LibraryOpening(*m_state).openKeyFile(password).has_value();
}

bool NoteManager::openDatabase(const QString &password)
{
    return LibraryOpening(*m_state).open(password);
}

bool NoteManager::changePassword(const QString &oldPassword, const QString &newPassword)
{
    return PasswordChange(*m_state).change(oldPassword, newPassword);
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
    return LibraryCreation(*m_state).createDatabase(password);
}

bool NoteManager::createDefaults()
{
    return LibraryCreation(*m_state).createDefaults();
}

// Save execution

bool NoteManager::executeSaveRequest(SaveRequest &request)
{
    if (!m_state->realmManager || m_state->executing || m_state->damage || !waitUntilFoundWhole())
        return false;

    bool committed = false;
    SaveTransactionApplier applier(*m_state->realmManager);
    {
        m_state->executing = true;
        m_state->realmManager->setPreparedSideFiles(request.preparedSideFiles());
        WriteTransaction write(*m_state->realmManager->realm());
        const bool applied = write.isActive() && applier.applySaveTransactions(request);
        // While the staged files are there, applied or not: a rollback removes them.
        applier.keepReleasedContents();
        committed = applied && write.commit();
        // Leaving the scope rolls back whatever did not commit.
    }
    if (!committed && !applier.restoreReleasedContents())
        qWarning().noquote() << "NoteManager: a rolled-back entry could not get its content back";
    m_state->realmManager->setPreparedSideFiles({});
    m_state->executing = false;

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
            m_state->mirrorSharedFolders(*password);
    }
    Q_EMIT saveRequestEnded();
    return true;
}

// Quick entries

void NoteManager::importSharedNotes()
{
    m_state->imports->importSharedNotes();
}

bool NoteManager::isExecutingSaveRequest() const
{
    return m_state->executing;
}

RealmManager *NoteManager::realmManager() const
{
    return m_state->realmManager.get();
}

bool NoteManager::isImporting() const
{
    return m_state->imports->isImporting();
}

NoteManager::ImportReport NoteManager::importSharedNotesNow()
{
    return m_state->imports->importSharedNotesNow();
}

NoteManager::Answer NoteManager::isQuickEntryImported(const QString &exchangeIdentifier) const
{
    return m_state->realmManager
        ? m_state->realmManager->importedQuickEntries().isQuickEntryImported(exchangeIdentifier)
        : Answer::Unreadable;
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
bool readValue(const RealmManager *realm, bool (RealmRecords::*read)(const QString &, std::optional<Record> &) const,
    const QString &identifier, Value (*convert)(const Record &), std::optional<Value> &value)
{
    value.reset();
    std::optional<Record> record;
    if (!realm || !(realm->records().*read)(identifier, record))
        return false;
    if (record)
        value = convert(*record);
    return true;
}

}

std::optional<QList<Folder>> NoteManager::allFolders() const
{
    return m_state->realmManager
        ? valuesOf(m_state->realmManager->records().allRealmFolders(), &Folder::initFromRealmFolder)
        : QList<Folder>();
}

std::optional<QList<Folder>> NoteManager::childFolders(
    const std::optional<QString> &parentIdentifier, const QList<SortDescriptor> &descriptors) const
{
    if (!m_state->realmManager)
        return QList<Folder>();
    // A parent that cannot be read is no parent missing: its children are not the top level.
    std::optional<RealmFolder> parent;
    if (parentIdentifier && !m_state->realmManager->records().readRealmFolder(*parentIdentifier, parent))
        return std::nullopt;
    return valuesOf(
        m_state->realmManager->records().childRealmFolders(parent, descriptors), &Folder::initFromRealmFolder);
}

std::optional<qint64> NoteManager::childFolderCount(const std::optional<QString> &parentIdentifier) const
{
    if (!m_state->realmManager)
        return 0;
    std::optional<RealmFolder> parent;
    if (parentIdentifier && !m_state->realmManager->records().readRealmFolder(*parentIdentifier, parent))
        return std::nullopt;
    return m_state->realmManager->records().childFolderCount(parent);
}

std::optional<QString> NoteManager::trashFolderIdentifier() const
{
    return m_state->realmManager ? std::optional(HardcodedFolderIdentifiers::trash()) : std::nullopt;
}

std::optional<QString> NoteManager::unfiledFolderIdentifier() const
{
    return m_state->realmManager ? std::optional(HardcodedFolderIdentifiers::unfiled()) : std::nullopt;
}

std::optional<QString> NoteManager::allFolderIdentifier() const
{
    return m_state->realmManager ? std::optional(HardcodedFolderIdentifiers::all()) : std::nullopt;
}

std::optional<QStringList> NoteManager::descendantFolderIdentifiers(const QString &identifier) const
{
    return m_state->realmManager ? m_state->realmManager->records().descendantFolderIdentifiers(identifier)
                                 : QStringList();
}

std::optional<qint64> NoteManager::noteCount(const QString &folderIdentifier) const
{
    return m_state->realmManager ? m_state->realmManager->records().noteCount(folderIdentifier) : 0;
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
        m_state->realmManager.get(), &RealmRecords::readRealmFolder, identifier, &Folder::initFromRealmFolder, folder);
}

bool NoteManager::isTrashFolder(const QString &identifier) const
{
    const std::optional<QString> trash = trashFolderIdentifier();
    return trash && *trash == identifier;
}

NoteManager::Answer NoteManager::isFolderOfType(const QString &identifier, FolderType type) const
{
    if (!m_state->realmManager)
        return Answer::No;
    std::optional<RealmFolder> record;
    if (!m_state->realmManager->records().readRealmFolder(identifier, record))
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
    return trash ? m_state->realmManager->records().noteCount(*trash) : 0;
}

std::optional<QStringList> NoteManager::noteIdentifiers(const QString &folderIdentifier) const
{
    return m_state->realmManager ? m_state->realmManager->records().noteIdentifiers(folderIdentifier) : QStringList();
}

std::optional<QMap<QDateTime, bool>> NoteManager::assignedDates(const QString &folderIdentifier) const
{
    return m_state->realmManager ? m_state->realmManager->records().assignedDates(folderIdentifier)
                                 : QMap<QDateTime, bool>();
}

NoteManager::DetachedDatesRead NoteManager::detachedAssignedDates(const QString &folderIdentifier) const
{
    return m_state->realmManager ? m_state->realmManager->noteScans().detachedAssignedDates(folderIdentifier)
                                 : DetachedDatesRead();
}

std::optional<QList<Note>> NoteManager::allNotes() const
{
    return m_state->realmManager ? valuesOf(m_state->realmManager->records().allRealmNotes(), &Note::initFromRealmNote)
                                 : QList<Note>();
}

bool NoteManager::forEachNote(const std::function<bool(const Note &)> &visit) const
{
    if (!m_state->realmManager)
        return false;
    return m_state->realmManager->noteScans().forEachRealmNote(
        [&](const RealmNote &record) { return visit(Note::initFromRealmNote(record)); });
}

bool NoteManager::forEachNoteInSlices(int slices, const std::function<void(int slice, const Note &)> &visit) const
{
    if (!m_state->realmManager)
        return false;
    return m_state->realmManager->noteScans().forEachRealmNoteInSlices(
        slices, [&](int slice, const RealmNote &record) { visit(slice, Note::initFromRealmNote(record)); });
}

bool NoteManager::forEachNoteOutline(const std::function<bool(qint64 position, const Note &)> &visit) const
{
    if (!m_state->realmManager)
        return false;
    return m_state->realmManager->noteScans().forEachRealmNoteOutline(
        [&](const RealmNote &record) { return visit(record.rowId(), Note::initFromRealmNote(record)); });
}

bool NoteManager::forEachNewestNoteOutline(qint64 count, const std::optional<QString> &folderIdentifier,
    const std::function<void(qint64 position, const Note &)> &visit) const
{
    if (!m_state->realmManager)
        return false;
    return m_state->realmManager->noteScans().forEachNewestRealmNoteOutline(count, folderIdentifier,
        [&](const RealmNote &record) { visit(record.rowId(), Note::initFromRealmNote(record)); });
}

NoteManager::DetachedOutlineRead NoteManager::detachedNoteOutlineRead() const
{
    if (!m_state->realmManager)
        return {};
    RealmManager::DetachedOutlineRead read = m_state->realmManager->noteScans().detachedRealmNoteOutlineRead();
    if (!read)
        return {};
    return [read](const std::function<bool(qint64 position, const Note &)> &visit) {
        return read([&](const RealmNote &record) { return visit(record.rowId(), Note::initFromRealmNote(record)); });
    };
}

std::optional<qint64> NoteManager::noteCountBound() const
{
    return m_state->realmManager ? m_state->realmManager->noteScans().realmNoteCountBound() : 0;
}

NoteManager::DetachedNoteRead NoteManager::detachedNoteRead() const
{
    if (!m_state->realmManager)
        return {};
    RealmManager::DetachedNoteRead read = m_state->realmManager->noteScans().detachedRealmNoteRead();
    if (!read)
        return {};
    return [read](int slices, const std::function<bool(int slice, const Note &)> &visit) {
        return read(
            slices, [&](int slice, const RealmNote &record) { return visit(slice, Note::initFromRealmNote(record)); });
    };
}

NoteManager::DetachedNoteRead NoteManager::detachedRemainingFieldsRead() const
{
    if (!m_state->realmManager)
        return {};
    RealmManager::DetachedNoteRead read = m_state->realmManager->noteScans().detachedRealmNoteRead(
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
    if (!m_state->realmManager || tagIdentifiers.isEmpty())
        return QList<Note>();
    return valuesOf(m_state->realmManager->records().realmNotesWithTags(tagIdentifiers), &Note::initFromRealmNote);
}

std::optional<QString> NoteManager::setting(const QString &key) const
{
    return m_state->realmManager ? m_state->realmManager->records().setting(key) : std::nullopt;
}

bool NoteManager::readSetting(const QString &key, std::optional<QString> &value) const
{
    value.reset();
    return m_state->realmManager && m_state->realmManager->records().readSetting(key, value);
}

std::optional<Note> NoteManager::note(const QString &identifier) const
{
    std::optional<Note> note;
    readNote(identifier, note);
    return note;
}

bool NoteManager::readNote(const QString &identifier, std::optional<Note> &note) const
{
    return readValue(
        m_state->realmManager.get(), &RealmRecords::readRealmNote, identifier, &Note::initFromRealmNote, note);
}

std::optional<QList<Note>> NoteManager::notesWithIdentifiers(const QStringList &identifiers) const
{
    return m_state->realmManager
        ? valuesOf(m_state->realmManager->records().realmNotesWithIdentifiers(identifiers), &Note::initFromRealmNote)
        : QList<Note>();
}

std::optional<QByteArray> NoteManager::contentData(const QString &noteIdentifier) const
{
    return m_state->realmManager ? m_state->realmManager->sideFiles().contentData(noteIdentifier) : std::nullopt;
}

std::optional<QString> NoteManager::contentProblem(const QString &noteIdentifier) const
{
    return m_state->realmManager ? m_state->realmManager->sideFiles().contentProblem(noteIdentifier) : std::nullopt;
}

std::optional<QStringList> NoteManager::attachments(const QString &noteIdentifier) const
{
    return m_state->realmManager ? m_state->realmManager->records().realmAttachments(noteIdentifier) : QStringList();
}

std::optional<QList<Attachment>> NoteManager::noteAttachments(const QString &noteIdentifier) const
{
    return m_state->realmManager ? valuesOf(m_state->realmManager->records().realmAttachmentsOfNote(noteIdentifier),
               &Attachment::initFromRealmAttachment)
                                 : QList<Attachment>();
}

std::optional<QByteArray> NoteManager::attachmentData(const QString &attachmentIdentifier) const
{
    return m_state->realmManager ? m_state->realmManager->sideFiles().attachmentData(attachmentIdentifier)
                                 : std::nullopt;
}

NoteManager::DetachedAttachmentPreparation NoteManager::detachedAttachmentPreparation() const
{
    return m_state->realmManager ? m_state->realmManager->sideFiles().detachedAttachmentPreparation()
                                 : DetachedAttachmentPreparation {};
}

NoteManager::DetachedContentPreparation NoteManager::detachedContentPreparation() const
{
    return m_state->realmManager ? m_state->realmManager->sideFiles().detachedContentPreparation()
                                 : DetachedContentPreparation {};
}

NoteManager::DetachedCopyPlanning NoteManager::detachedCopyPlanning(
    const QStringList &noteIdentifiers, const QString &toFolderIdentifier) const
{
    if (!m_state->realmManager || m_state->damage)
        return {};
    return m_state->realmManager->detachedCopyPlanning(noteIdentifiers, toFolderIdentifier);
}

NoteManager::DetachedAttachmentCheck NoteManager::detachedAttachmentCheck() const
{
    return m_state->realmManager ? m_state->realmManager->sideFiles().detachedAttachmentCheck()
                                 : DetachedAttachmentCheck {};
}

std::shared_ptr<AttachmentFileHold> NoteManager::holdAttachmentFiles(const QStringList &attachmentIdentifiers) const
{
    return m_state->realmManager ? m_state->realmManager->sideFiles().holdAttachmentFiles(attachmentIdentifiers)
                                 : nullptr;
}

std::optional<QByteArray> NoteManager::attachmentThumbnailData(const QString &attachmentIdentifier) const
{
    return m_state->realmManager ? m_state->realmManager->sideFiles().attachmentThumbnailData(attachmentIdentifier)
                                 : std::nullopt;
}

std::optional<QByteArray> NoteManager::sealedAttachmentData(const QString &attachmentIdentifier) const
{
    return m_state->realmManager ? m_state->realmManager->sideFiles().sealedAttachmentData(attachmentIdentifier)
                                 : std::nullopt;
}

std::optional<QByteArray> NoteManager::openSealedData(const QByteArray &sealed) const
{
    return m_state->realmManager ? m_state->realmManager->sideFiles().openSealedData(sealed) : std::nullopt;
}

NoteManager::DataSealer NoteManager::dataSealer() const
{
    if (!m_state->realmManager || m_state->realmManager->blobPassword().isEmpty())
        return {};
    return [password = m_state->realmManager->blobPassword()](
               const QByteArray &bytes) { return EncryptedContainer::seal(bytes, password); };
}

NoteManager::DataOpener NoteManager::dataOpener() const
{
    if (!m_state->realmManager || m_state->realmManager->blobPassword().isEmpty())
        return {};
    return [password = m_state->realmManager->blobPassword()](const QList<QByteArray> &sealed) {
        QList<std::optional<QByteArray>> opened;
        opened.reserve(sealed.size());
        for (const EncryptedContainer::OpenResult &result : EncryptedContainer::openAll(sealed, password))
            opened.append(result.plaintext);
        return opened;
    };
}

std::optional<QList<NoteSideFiles>> NoteManager::sideFilesOfNotes(const QStringList &noteIdentifiers) const
{
    return m_state->realmManager ? m_state->realmManager->records().sideFilesOfNotes(noteIdentifiers) : std::nullopt;
}

std::optional<SideFileReader> NoteManager::sideFileReader() const
{
    return m_state->realmManager ? std::optional(m_state->realmManager->sideFiles().sideFileReader()) : std::nullopt;
}

std::optional<QByteArray> NoteManager::sealedContentData(const QString &noteIdentifier) const
{
    return m_state->realmManager ? m_state->realmManager->sideFiles().sealedContentData(noteIdentifier) : std::nullopt;
}

std::optional<QByteArray> NoteManager::sealedAttachmentThumbnailData(const QString &attachmentIdentifier) const
{
    return m_state->realmManager
        ? m_state->realmManager->sideFiles().sealedAttachmentThumbnailData(attachmentIdentifier)
        : std::nullopt;
}

QList<std::optional<QByteArray>> NoteManager::openSealedDataList(const QList<QByteArray> &sealed) const
{
    return m_state->realmManager ? m_state->realmManager->sideFiles().openSealedDataList(sealed)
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
    return readValue(m_state->realmManager.get(), &RealmRecords::readRealmAttachment, attachmentIdentifier,
        &Attachment::initFromRealmAttachment, attachment);
}

std::optional<QList<Tag>> NoteManager::allTags() const
{
    return m_state->realmManager ? valuesOf(m_state->realmManager->records().allRealmTags(), &Tag::initFromRealmTag)
                                 : QList<Tag>();
}

std::optional<Tag> NoteManager::tag(const QString &identifier) const
{
    std::optional<Tag> tag;
    readTag(identifier, tag);
    return tag;
}

bool NoteManager::readTag(const QString &identifier, std::optional<Tag> &tag) const
{
    return readValue(m_state->realmManager.get(), &RealmRecords::readRealmTag, identifier, &Tag::initFromRealmTag, tag);
}

std::optional<QList<TagAssignment>> NoteManager::tagAssignments(const QString &noteIdentifier) const
{
    return m_state->realmManager ? valuesOf(m_state->realmManager->records().realmTagAssignments(noteIdentifier),
               &TagAssignment::initFromRealmTagAssignment)
                                 : QList<TagAssignment>();
}
