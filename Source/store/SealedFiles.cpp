// SPDX-License-Identifier: MIT

#include "store/SealedFiles.h"
#include "platform/ObjectDatabase.h"
#include "store/Attachment.h"
#include "store/AttachmentFileHold.h"
#include "store/EncryptedContainer.h"
#include "store/IdentifierPrefixes.h"
#include "store/RealmAttachment.h"
#include "store/RealmBulkOperations.h"
#include "store/RealmContent.h"
#include "store/RealmManager.h"
#include "store/RealmNoteWriter.h"
#include "store/WholeFileMemory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

// m_realm may be null. With copies false, detachedCopyPlanning returns empty.
SealedFiles::SealedFiles(const RealmManager *realm, bool copies)
    : m_realm(realm)
    , m_copies(copies)
{ }

QString SealedFiles::password() const
{
    // The password is empty while no library is open. This is why the methods below that test only
    // password() also cover the case with no library.
    return m_realm ? m_realm->blobPassword() : QString();
}

SealedFiles::DetachedAttachmentPreparation SealedFiles::detachedAttachmentPreparation() const
{
    if (!m_realm)
        return {};
    // The function is built from the journal and password as they are now; a later change of
    // password is not seen by it.
    return RealmNoteWriter::detachedAttachmentPreparation(m_realm->sideFileJournal(), m_realm->blobPassword());
}

SealedFiles::DetachedAttachmentSealing SealedFiles::detachedAttachmentSealing() const
{
    if (!m_realm)
        return {};
    const SideFileJournal &files = m_realm->sideFileJournal();
    const QString &directory = files.directoryPath(SideFileJournal::Directory::Attachment);
    // Sealing needs both a password and an attachment directory; without either the result is
    // empty.
    if (password().isEmpty() || directory.isEmpty())
        return {};
    // Directory, password and writer are captured by value, so the function carries no reference
    // to this object.
    return [directory, password = password(), write = files.streamWriter()](QIODevice &picture, qint64 length,
               const SealedAttachmentFiles::Thumbnail &thumbnail, const std::atomic_bool &stop) {
        return SealedAttachmentFiles::make(directory, password, write, picture, length, thumbnail, stop);
    };
}

SealedFiles::DetachedContentPreparation SealedFiles::detachedContentPreparation() const
{
    if (!m_realm)
        return {};
    return RealmNoteWriter::detachedContentPreparation(m_realm->sideFileJournal(), m_realm->blobPassword());
}

SealedFiles::DetachedContentRewrite SealedFiles::detachedContentRewrite(const QString &noteIdentifier) const
{
    // The content record is read now, on the calling thread. The function only gets the record's
    // identifier, which names the text file it rewrites.
    if (!m_realm || m_realm->blobPassword().isEmpty())
        return {};
    std::optional<RealmContent> content;
    // A failed read and an entry with no content record both give an empty function.
    if (!m_realm->records().readRealmContent(noteIdentifier, content) || !content)
        return {};
    return RealmNoteWriter::detachedContentRewrite(m_realm->sideFileJournal(), m_realm->blobPassword(), content->identifier);
}

SealedFiles::DetachedCopyPlanning SealedFiles::detachedCopyPlanning(
    const QStringList &noteIdentifiers, const QString &toFolderIdentifier) const
{
    if (!m_realm || !m_copies)
        return {};
    return RealmBulkOperations::detachedCopyPlanning(m_realm->readerConfiguration(), m_realm->sideFileJournal(),
        m_realm->blobPassword(), noteIdentifiers, toFolderIdentifier);
}

namespace {

// Why the sealed file cannot be read whole, in words for the user; no problem when it opens with
// password. A file found whole or damaged before is not read again while it is unchanged, and one
// another thread checks now is left for later.
SealedFiles::AttachmentFilesFinding sealedFileFinding(const QString &path, const QString &what,
    const QString &password, const std::atomic_bool &cancelled, const std::function<void()> &resume)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that fails to open counts as missing only when nothing is at the path. A dangling
        // symbolic link fails exists(), because exists() follows the link, but it passes
        // isSymLink(). It is therefore reported as unreadable, with the open error.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return { QStringLiteral("Its %1 \"%2\" is missing.").arg(what, shown) };
        return { QStringLiteral("Its %1 \"%2\" cannot be read: %3.").arg(what, shown, file.errorString()) };
    }
    const QString damaged = QStringLiteral("Its %1 \"%2\" is damaged: it fails its check.").arg(what, shown);
    // Taken before the bytes are read: a change while they are read gives the file another identity.
    const std::optional<WholeFileMemory::Identity> identity = WholeFileMemory::identityOf(file);
    // The check stays empty when the file has no identity. The file is then read in full each
    // time, and no finding is remembered.
    std::optional<WholeFileMemory::Check> turn;
    if (identity) {
        // Taking the turn either returns a remembered answer or makes this thread the checker.
        // Later means another thread holds the turn; resume is called once that check ends.
        turn.emplace(path, *identity, resume);
        switch (turn->finding()) {
        case WholeFileMemory::Check::Finding::Whole:
            return {};
        case WholeFileMemory::Check::Finding::Damaged:
            return { damaged };
        case WholeFileMemory::Check::Finding::Later:
            return { std::nullopt, true };
        case WholeFileMemory::Check::Finding::ToCheck:
            break;
        }
    }
    switch (EncryptedContainer::isAuthentic(file, password, &cancelled)) {
    case EncryptedContainer::Authenticity::Stopped:
        // Given up: whoever stopped it takes no finding.
        return {};
    case EncryptedContainer::Authenticity::Unreadable:
        return { QStringLiteral("Its %1 \"%2\" cannot be read: %3.").arg(what, shown, file.errorString()) };
    case EncryptedContainer::Authenticity::NotAuthentic:
        // Only Authentic and NotAuthentic are remembered. An Unreadable file is read again on the
        // next ask.
        if (turn)
            turn->found(false);
        return { damaged };
    case EncryptedContainer::Authenticity::Authentic:
        if (turn)
            turn->found(true);
        break;
    }
    return {};
}

// The containers opened with password, side by side; none for what does not open.
QList<std::optional<QByteArray>> openedWith(const QList<QByteArray> &sealed, const QString &password)
{
    // The list is sized to the input with every slot empty, so an empty password returns all none.
    QList<std::optional<QByteArray>> opened(sealed.size());
    if (password.isEmpty())
        return opened;
    const QList<EncryptedContainer::OpenResult> results = EncryptedContainer::openAll(sealed, password);
    // The results are placed by index, in the same order as sealed.
    for (qsizetype i = 0; i < results.size(); ++i)
        opened[i] = results.at(i).plaintext;
    return opened;
}

}

SealedFiles::DetachedAttachmentCheck SealedFiles::detachedAttachmentCheck() const
{
    if (!m_realm)
        return {};
    const QString &directory = m_realm->sideFileJournal().directoryPath(SideFileJournal::Directory::Attachment);
    if (password().isEmpty() || directory.isEmpty())
        return {};
    // The directory and password are captured by value, so the check can run on another thread
    // without this object.
    return [directory = QDir(directory), password = password()](const QString &attachmentIdentifier,
               const std::atomic_bool &cancelled, const std::function<void()> &resume) -> AttachmentFilesFinding {
        if (!IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
            return { QStringLiteral("The library holds no file name for it.") };
        const AttachmentFilesFinding data = sealedFileFinding(
            directory.filePath(attachmentIdentifier), QStringLiteral("picture file"), password, cancelled, resume);
        // The thumbnail is checked only when the picture is whole. A picture problem, or a later
        // answer, is returned as it is and hides the thumbnail's state.
        if (data.problem || data.later)
            return data;
        return sealedFileFinding(directory.filePath(SideFileReader::thumbnailName(attachmentIdentifier)),
            QStringLiteral("thumbnail file"), password, cancelled, resume);
    };
}

std::shared_ptr<AttachmentFileHold> SealedFiles::holdAttachmentFiles(const QStringList &attachmentIdentifiers) const
{
    if (!m_realm)
        return nullptr;
    const QString &directory = m_realm->sideFileJournal().directoryPath(SideFileJournal::Directory::Attachment);
    if (password().isEmpty() || directory.isEmpty())
        return nullptr;
    return std::make_shared<AttachmentFileHold>(directory, attachmentIdentifiers);
}

std::optional<QByteArray> SealedFiles::openSealedData(const QByteArray &sealed) const
{
    if (password().isEmpty())
        return std::nullopt;
    return EncryptedContainer::open(sealed, password()).plaintext;
}

SealedFiles::DataSealer SealedFiles::dataSealer() const
{
    // A non-empty password means a library is open, so m_realm is set below.
    if (password().isEmpty())
        return {};
    // The lambda holds the shared sealer rather than the password, so each seal reuses the
    // sealer's derived keys.
    return [sealer = m_realm->containerSealer()](const QByteArray &bytes) { return sealer->seal(bytes); };
}

SealedFiles::DataOpener SealedFiles::dataOpener() const
{
    if (password().isEmpty())
        return {};
    // A copy of the password is captured, so later changes of the library's password do not reach
    // this opener.
    return [password = password()](const QList<QByteArray> &sealed) { return openedWith(sealed, password); };
}

std::optional<QList<NoteSideFiles>> SealedFiles::sideFilesOfNotes(const QStringList &noteIdentifiers) const
{
    if (!m_realm)
        return std::nullopt;
    const ObjectDatabase &realm = *m_realm->realm();
    // The records of a slice of entries at a time, set-wise.
    constexpr qsizetype Slice = 500;
    QHash<QString, NoteSideFiles> byNote;
    QStringList unique;
    // Duplicates are dropped for the queries, while unique keeps the order in which identifiers
    // were first seen.
    for (const QString &identifier : noteIdentifiers) {
        if (!byNote.contains(identifier)) {
            byNote.insert(identifier, { identifier, std::nullopt, {} });
            unique.append(identifier);
        }
    }
    for (qsizetype start = 0; start < unique.size(); start += Slice) {
        const QStringList slice = unique.mid(start, Slice);
        const bool contentsRead = realm.objects<RealmContent>()
                                      .where(Predicate::in(RealmContentKeys::noteIdentifier, slice))
                                      .forEach([&byNote](const RealmContent &content) {
                                          const auto entry = byNote.find(content.noteIdentifier);
                                          // When an entry has several content records, the first
                                          // one the query yields gives the file name.
                                          if (entry != byNote.end() && !entry->contentFileName)
                                              entry->contentFileName = content.identifier;
                                          return true;
                                      });
        // Attachments are read only when the contents were read. A failure of either query in any
        // slice makes the whole result none.
        const bool attachmentsRead = contentsRead
            && realm.objects<RealmAttachment>()
                   .where(Predicate::in(RealmAttachmentKeys::noteIdentifier, slice))
                   .forEach([&byNote](const RealmAttachment &attachment) {
                       if (const auto entry = byNote.find(attachment.noteIdentifier); entry != byNote.end())
                           entry->attachments.append(Attachment::initFromRealmAttachment(attachment));
                       return true;
                   });
        if (!attachmentsRead)
            return std::nullopt;
    }
    QList<NoteSideFiles> files;
    files.reserve(noteIdentifiers.size());
    // The output follows the input order, duplicates included; a duplicate gets a copy of the same
    // entry. An identifier with no records gets an entry with no content name and no attachments.
    for (const QString &identifier : noteIdentifiers)
        files.append(byNote.value(identifier));
    return files;
}

std::optional<SideFileReader> SealedFiles::sideFileReader() const
{
    if (!m_realm)
        return std::nullopt;
    return SideFileReader(m_realm->sideFileJournal(), m_realm->blobPassword());
}

std::optional<QByteArray> SealedFiles::sealedContentData(const QString &noteIdentifier) const
{
    std::optional<RealmContent> content;
    // A failed read gives none. Otherwise the content, possibly empty, is passed on to the reader
    // as it is.
    if (password().isEmpty() || !m_realm->records().readRealmContent(noteIdentifier, content))
        return std::nullopt;
    return sideFileReader()->sealedContentData(content);
}

QList<std::optional<QByteArray>> SealedFiles::openSealedDataList(const QList<QByteArray> &sealed) const
{
    // Opening uses the password of this moment, as dataOpener does, but the work runs within this
    // call.
    return openedWith(sealed, password());
}
