// SPDX-License-Identifier: MIT
#include "editor/NoteAttachmentStrip.h"

#include "editor/AttachmentCheck.h"
#include "editor/EntryNotice.h"
#include "editor/NoteAttachmentStripDelegate.h"
#include "editor/SlideCollectionView.h"
#include "editor/SlideView.h"
#include "platform/LocalizedStrings.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/OpenPanel.h"
#include "shared/PreparationRunner.h"
#include "shared/widgets/SheetWindow.h"
#include "store/AttachmentFileHold.h"
#include "store/EntryReads.h"
#include "store/IdentifierPrefixes.h"
#include "store/PreparedSideFiles.h"
#include "store/SealedAttachmentFiles.h"
#include "store/SealedFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QProgressDialog>
#include <QThreadPool>
#include <QToolButton>

#include <algorithm>

namespace {

// About a hundred thumbnails at the strip's size on a screen of ratio 2.
constexpr qsizetype DecodedThumbnailBytes = 64 * 1024 * 1024;
// The attach sheet's bar, in steps of the bytes of the files read.
constexpr int ProgressSteps = 1000;

// The files left out, in paragraphs by why: those that could not be read or stored first, each with
// the system's words, then those that are no picture the strip takes.
QString skippedFilesText(const QList<AttachmentReader::Skipped> &skipped)
{
    using Refusal = AttachmentReader::Refusal;
    const QString table = QStringLiteral("NoteView");
    // Lists one file per line for the refusals that `which` picks. A Changed file always gets the
    // fixed note. Other files get the system's reason only when withReason is set and a reason
    // exists.
    const auto named = [&](const std::function<bool(Refusal)> &which, bool withReason) {
        QStringList lines;
        for (const AttachmentReader::Skipped &file : skipped) {
            if (!which(file.refusal))
                continue;
            QString line = file.filename;
            if (file.refusal == Refusal::Changed)
                line += QStringLiteral(" (")
                    + localizedString(table, QStringLiteral("attachments-skipped-alert.changed"),
                        QStringLiteral("it changed while it was read"))
                    + QLatin1Char(')');
            else if (withReason && !file.reason.isEmpty())
                line += QStringLiteral(" (") + file.reason + QLatin1Char(')');
            lines << line;
        }
        return lines.join(QLatin1Char('\n'));
    };
    QStringList paragraphs;
    // Unreadable and Changed files share the first paragraph.
    if (const QString unread
        = named([](Refusal refusal) { return refusal == Refusal::Unreadable || refusal == Refusal::Changed; }, true);
        !unread.isEmpty())
        paragraphs << localizedString(table, QStringLiteral("attachments-skipped-alert.unreadable"),
                          QStringLiteral("These files could not be read:"))
                + QStringLiteral("\n\n") + unread;
    if (const QString unstored = named([](Refusal refusal) { return refusal == Refusal::NotStored; }, true);
        !unstored.isEmpty())
        paragraphs << localizedString(table, QStringLiteral("attachments-skipped-alert.not-stored"),
                          QStringLiteral("These files could not be written into the library:"))
                + QStringLiteral("\n\n") + unstored;
    // Files that are not pictures are named without a reason, since the paragraph's own text gives
    // it.
    if (const QString refused = named([](Refusal refusal) { return refusal == Refusal::NotTaken; }, false);
        !refused.isEmpty())
        paragraphs << localizedString(table, QStringLiteral("attachments-skipped-alert.information"),
                          QStringLiteral("Only pictures (PNG, JPEG, GIF, BMP, TIFF, WebP) of up to 512 MB can be "
                                         "attached. These files were left out:"))
                + QStringLiteral("\n\n") + refused;
    // Paragraphs are split by a blank line. With no file in any of the three groups, the text is
    // empty.
    return paragraphs.join(QStringLiteral("\n\n"));
}

}

// The decoded-thumbnail cache is bounded in bytes. Each image goes in with its sizeInBytes as
// cost, so the cache drops the oldest pictures once their total would pass DecodedThumbnailBytes.
NoteAttachmentStrip::NoteAttachmentStrip(NoteManager &store, NoteAttachmentStripDelegate &delegate)
    : m_store(store)
    , m_delegate(delegate)
    , m_check(new AttachmentCheck(Constants::checkDelay, this))
    , m_decodedThumbnails(DecodedThumbnailBytes)
{
    connect(m_check, &AttachmentCheck::finished, this, &NoteAttachmentStrip::showAttachmentNotice);
    // What is being read is attached to nothing once the program quits: it stops within the file under
    // way, and the quit waits for no more.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &NoteAttachmentStrip::stopReadings);
}

NoteAttachmentStrip::~NoteAttachmentStrip()
{
    // A thumbnail worker still running stops at its next look at the flag.
    if (m_decodingCancelled)
        *m_decodingCancelled = true;
    // Readings under way are told to stop as well. Their results find the strip's QPointer null
    // and attach nothing.
    stopReadings();
}

QToolButton *NoteAttachmentStrip::makeAddAttachmentsButton(QWidget *view)
{
    // The button is a child of the view. The strip keeps the pointer, so setReadOnly must not be
    // called before this method.
    m_addAttachmentsButton = new QToolButton(view);
    m_addAttachmentsButton->setObjectName(QStringLiteral("addAttachmentsButton"));
    m_addAttachmentsButton->setAutoRaise(true);
    // Drawn, not a character: few desktops have a font with the paperclip.
    m_addAttachmentsButton->setIcon(QIcon(QStringLiteral(":/images/Paperclip.svg")));
    const QString attachText = localizedString(QStringLiteral("NoteView"),
        QStringLiteral("add-attachments-button.tooltip"), QStringLiteral("Add Attachments"));
    m_addAttachmentsButton->setToolTip(attachText);
    m_addAttachmentsButton->setAccessibleName(attachText);
    connect(m_addAttachmentsButton, &QToolButton::clicked, this, &NoteAttachmentStrip::addAttachmentsAction);
    return m_addAttachmentsButton;
}

SlideCollectionView *NoteAttachmentStrip::makeCollectionView(QWidget *view)
{
    m_collectionView = new SlideCollectionView(view);
    // Starts at the strip's closed height. updateSlideStripLayout opens it by one step once a
    // slide exists.
    m_collectionView->setFixedHeight(m_stripHeight);
    // Closed until it holds a picture: nothing there to take the focus.
    m_collectionView->setFocusPolicy(Qt::NoFocus);
    connect(m_collectionView, &SlideCollectionView::deleteAttachmentsRequested, this,
        &NoteAttachmentStrip::deleteAttachmentsAction);
    return m_collectionView;
}

QLabel *NoteAttachmentStrip::makeAttachmentNotice(QWidget *view)
{
    m_attachmentNotice = new EntryNotice(EntryNotice::Place::AboveText, view);
    m_attachmentNotice->setObjectName(QStringLiteral("attachmentNotice"));
    return m_attachmentNotice;
}

QLabel *NoteAttachmentStrip::attachmentNotice() const
{
    return m_attachmentNotice;
}

// Counts only New paperclips: bytes held in memory, or the sealed size of files attached but not
// linkable. Sealed files whose links work add nothing.
qint64 NoteAttachmentStrip::newAttachmentBytes() const
{
    qint64 bytes = 0;
    for (const Paperclip &paperclip : m_paperclips) {
        if (paperclip.status != PaperclipStatus::New)
            continue;
        if (paperclip.data)
            bytes += paperclip.data->size();
        else if (const std::shared_ptr<SealedAttachmentFiles> sealed = m_sealed.value(paperclip.identifier);
                 sealed && !sealed->linksWork())
            bytes += sealed->size();
    }
    return bytes;
}

void NoteAttachmentStrip::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // Dereferences the button, which makeAddAttachmentsButton must have made.
    m_addAttachmentsButton->setEnabled(!readOnly);
}

bool NoteAttachmentStrip::isChecking() const
{
    return m_check->isPending();
}

// Loading.

void NoteAttachmentStrip::beginEntry()
{
    // Raising the generation makes filesRead drop the files of any reading started for the entry
    // shown before.
    ++m_generation;
    m_collectionView->startOver();
    // An empty list dismisses the notice of the previous entry and cancels its check.
    showAttachmentNotice({});
}

bool NoteAttachmentStrip::loadPaperclips(const QString &identifier)
{
    // The check of the entry shown before reads files for nothing now.
    m_check->cancel();
    // Clears every piece of state for the entry before reading. If the read fails, the strip stays
    // empty and false is returned.
    m_paperclips.removeAll();
    m_files.reset();
    m_sealedThumbnails.clear();
    m_filesPending.clear();
    m_sealed.clear();
    const std::optional<QList<Attachment>> attachments = m_store.entries().noteAttachments(identifier);
    if (!attachments)
        return false;
    QList<std::pair<QString, QString>> named;
    QStringList stored;
    for (const Attachment &attachment : *attachments) {
        named.append({ attachment.identifier, attachment.filename });
        stored.append(attachment.identifier);
    }
    // Without a password for the library's files none of them opens: the attachments are left out.
    if (!stored.isEmpty())
        m_files = m_store.sealedFiles().holdAttachmentFiles(stored);
    for (const Attachment &attachment : *attachments) {
        if (!m_files)
            break;
        // No bytes in memory and no thumbnail yet. The slide waits in m_filesPending until a
        // worker finds its sealed thumbnail in the hold.
        m_paperclips.add(Paperclip { attachment.identifier, attachment.filename, attachment.type, std::nullopt,
            std::nullopt, PaperclipStatus::Existing });
        m_filesPending.insert(attachment.identifier);
    }
    // Once the strip is filled and the entry has stayed shown a moment.
    if (const SealedFiles::DetachedAttachmentCheck check = m_store.sealedFiles().detachedAttachmentCheck();
        check && !named.isEmpty())
        m_check->prepare(check, named);
    return true;
}

void NoteAttachmentStrip::showAttachmentNotice(const QStringList &problems)
{
    if (problems.isEmpty()) {
        m_check->cancel();
        m_attachmentNotice->dismiss();
        return;
    }
    const QString table = QStringLiteral("NoteView");
    m_attachmentNotice->showNotice(localizedString(table, QStringLiteral("unreadable-attachments.headline"),
                                       QStringLiteral("Some pictures of this entry cannot be read.")),
        problems.join(QLatin1Char('\n')),
        localizedString(table, QStringLiteral("unreadable-attachments.information"),
            QStringLiteral("Saving the entry leaves their files as they are. Put them back from a backup to have the "
                           "pictures whole again.")));
}

std::optional<QByteArray> NoteAttachmentStrip::paperclipData(const QString &identifier) const
{
    // The data is taken from bytes in memory first, then from the files sealed when it was
    // attached, then from the library files held since the load.
    if (const Paperclip *paperclip = m_paperclips.paperclipWithIdentifier(identifier); paperclip && paperclip->data)
        return paperclip->data;
    if (const std::shared_ptr<SealedAttachmentFiles> attached = m_sealed.value(identifier)) {
        const std::optional<QByteArray> sealed = attached->sealedData();
        // A file sealed at attach time that does not open has no further fallback.
        return sealed ? m_store.sealedFiles().openSealedData(*sealed) : std::nullopt;
    }
    const std::optional<QByteArray> sealed = m_files ? m_files->sealedData(identifier) : std::nullopt;
    if (!sealed)
        return std::nullopt;
    if (std::optional<QByteArray> data = m_store.sealedFiles().openSealedData(*sealed))
        return data;
    // The password changed since the load: the file, when it is still there, is sealed with the new one.
    return m_store.entries().attachmentData(identifier);
}

void NoteAttachmentStrip::removeAll()
{
    m_paperclips.removeAll();
    m_files.reset();
    m_sealedThumbnails.clear();
    m_filesPending.clear();
    m_sealed.clear();
    m_check->cancel();
    rebuildSlides();
}

std::optional<QByteArray> NoteAttachmentStrip::pendingThumbnail(const QString &identifier) const
{
    // There is a thumbnail only while the paperclip still waits for its files and the hold has
    // them.
    if (!m_files || !m_filesPending.contains(identifier) || !m_files->hasSealedData(identifier))
        return std::nullopt;
    return m_files->sealedThumbnail(identifier);
}

std::optional<QByteArray> NoteAttachmentStrip::paperclipThumbnailData(const QString &identifier) const
{
    // Thumbnail bytes in memory win. Otherwise the sealed thumbnail is taken from the hold, and
    // failing that from those taken in from it, and is opened with the current password.
    if (const Paperclip *paperclip = m_paperclips.paperclipWithIdentifier(identifier);
        paperclip && paperclip->thumbnailData)
        return paperclip->thumbnailData;
    std::optional<QByteArray> sealed = pendingThumbnail(identifier);
    if (const auto found = m_sealedThumbnails.constFind(identifier); !sealed && found != m_sealedThumbnails.constEnd())
        sealed = *found;
    if (!sealed)
        return std::nullopt;
    if (std::optional<QByteArray> thumbnail = m_store.sealedFiles().openSealedData(*sealed))
        return thumbnail;
    // As for the data: sealed again under another password since the load.
    return m_store.entries().attachmentThumbnailData(identifier);
}

void NoteAttachmentStrip::renewPaperclips()
{
    // The stored attachments are no longer this entry's: a check of their files would only find
    // them gone.
    m_check->cancel();
    // Builds the new state aside and swaps it in at the end, so lookups such as paperclipData
    // still see the old state while the loop runs.
    Paperclips paperclips;
    QHash<QString, std::shared_ptr<SealedAttachmentFiles>> sealed;
    for (Paperclip paperclip : std::as_const(m_paperclips)) {
        // Deleted paperclips are not carried into the new entry.
        if (paperclip.status == PaperclipStatus::Deleted)
            continue;
        std::shared_ptr<SealedAttachmentFiles> attached = m_sealed.value(paperclip.identifier);
        // A new entry stores its attachments afresh. Their files, sealed as they were attached or
        // held since the load, are kept as they are under second names, unread; where the file system
        // makes none, their bytes are read now, and one whose data does not open is left out, as a
        // load leaves it out.
        if (!paperclip.data && !attached && m_files)
            attached = SealedAttachmentFiles::linkedFrom(*m_files, paperclip.identifier);
        if (!paperclip.data && !attached) {
            // The last resort is reading the bytes. If none can be had, the paperclip is left out.
            paperclip.data = paperclipData(paperclip.identifier);
            if (!paperclip.data)
                continue;
        }
        if (!paperclip.thumbnailData) {
            // A paperclip whose thumbnail cannot be had is left out too, since its slide would
            // show nothing.
            paperclip.thumbnailData = paperclipThumbnailData(paperclip.identifier);
            if (!paperclip.thumbnailData)
                continue;
        }
        // The paperclip takes a fresh identifier, while stored keeps the old one for the cache
        // lookup below.
        const QString stored
            = std::exchange(paperclip.identifier, IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()));
        // The decoded picture is copied under the new identifier, so the strip does not decode it
        // again. The cost is at least 1.
        if (const QImage *decoded = m_decodedThumbnails.object(stored))
            m_decodedThumbnails.insert(
                paperclip.identifier, new QImage(*decoded), std::max<qsizetype>(1, decoded->sizeInBytes()));
        if (attached)
            sealed.insert(paperclip.identifier, attached);
        paperclip.status = PaperclipStatus::New;
        paperclips.add(paperclip);
    }
    m_paperclips = paperclips;
    m_sealed = sealed;
    // No paperclip names a held file any more, so the hold and the lists of what waits on it go.
    m_files.reset();
    m_sealedThumbnails.clear();
    m_filesPending.clear();
    rebuildSlides();
}

// Saving.

void NoteAttachmentStrip::paperclipsSaved(const Paperclips &saved)
{
    // held records whether the set of stored files without bytes changed and must be held anew.
    bool held = false;
    for (const Paperclip &paperclip : saved) {
        Paperclip *kept = m_paperclips.paperclipWithIdentifier(paperclip.identifier);
        // A paperclip the save deleted leaves the strip, along with any files sealed for it.
        if (paperclip.status == PaperclipStatus::Deleted) {
            m_paperclips.removePaperclip(paperclip.identifier);
            m_sealed.remove(paperclip.identifier);
            held = true;
        } else if (paperclip.status == PaperclipStatus::New && kept && kept->status == PaperclipStatus::New) {
            kept->status = PaperclipStatus::Existing;
            // Stored now: its files in the library stand in for those sealed as it was attached.
            if (m_sealed.remove(paperclip.identifier))
                held = true;
        }
    }
    // The files the save removed are let go, and those it stored without keeping their bytes held.
    if (held)
        holdStoredFiles();
    rebuildSlides();
}

void NoteAttachmentStrip::holdStoredFiles()
{
    QStringList stored;
    for (const Paperclip &paperclip : std::as_const(m_paperclips)) {
        // Paperclips with bytes in memory need no files held.
        if (paperclip.status == PaperclipStatus::Existing && !paperclip.data)
            stored << paperclip.identifier;
    }
    // The new hold before the old one goes, so that the files kept stay held throughout.
    m_files = stored.isEmpty() ? nullptr : m_store.sealedFiles().holdAttachmentFiles(stored);
}

bool NoteAttachmentStrip::holdsSealedAttachments(const Paperclips &paperclips) const
{
    return std::any_of(paperclips.begin(), paperclips.end(), [this](const Paperclip &paperclip) {
        // True when some New paperclip has no bytes of its own and relies on files sealed when it
        // was attached.
        return paperclip.status == PaperclipStatus::New && !paperclip.data && m_sealed.contains(paperclip.identifier);
    });
}

std::shared_ptr<PreparedSideFiles> NoteAttachmentStrip::writeAttachmentsAhead(
    const Paperclips &paperclips, bool onWorker)
{
    QList<std::pair<QString, std::shared_ptr<SealedAttachmentFiles>>> sealed;
    int files = 0;
    // Counts the files the preparation writes: two for each New paperclip with both data and
    // thumbnail bytes. Sealed ones are collected for second names instead.
    for (const Paperclip &paperclip : paperclips) {
        if (paperclip.status != PaperclipStatus::New)
            continue;
        if (paperclip.data && paperclip.thumbnailData)
            files += 2;
        else if (const std::shared_ptr<SealedAttachmentFiles> attached = m_sealed.value(paperclip.identifier))
            sealed.append({ paperclip.identifier, attached });
    }
    // An empty path when the store has no attachment directory.
    const QString directory = m_store.attachmentDirectoryPath().value_or(QString());
    const auto nameSealed = [sealed, directory](PreparedSideFiles &prepared) {
        // all_of stops at the first sealed attachment whose second names are not written, and the
        // whole preparation then yields nullptr.
        return std::all_of(sealed.cbegin(), sealed.cend(), [&](const auto &attached) {
            return attached.second->writeAhead(prepared, directory, attached.first)
                == SealedAttachmentFiles::SecondNames::Written;
        });
    };
    // On the calling thread, only second names are made. No worker preparation runs.
    if (!onWorker) {
        auto prepared = std::make_shared<PreparedSideFiles>();
        return nameSealed(*prepared) ? prepared : nullptr;
    }
    const SealedFiles::DetachedAttachmentPreparation prepare = m_store.sealedFiles().detachedAttachmentPreparation();
    // Without a preparation, nothing is written ahead.
    if (!prepare)
        return nullptr;
    // A child of the sheet's progress, which is current while the save runs.
    return PreparationRunner::run(
        [prepare, paperclips, nameSealed](const PreparationControl &control) -> std::shared_ptr<PreparedSideFiles> {
            std::shared_ptr<PreparedSideFiles> prepared = prepare(paperclips, control.progress);
            return prepared && nameSealed(*prepared) ? prepared : nullptr;
        },
        files + 2 * int(sealed.size()));
}

// The strip.

QImage NoteAttachmentStrip::decodeStripImage(const QByteArray &thumbnailData, qreal devicePixelRatio)
{
    // Decoded no larger than the strip draws it, inside the selection frame: a smaller decode is
    // faster, and painting then copies it as it is, where scaling it would cost each paint.
    QBuffer buffer;
    buffer.setData(thumbnailData);
    // The buffer reads over the given bytes, and the reader below draws from it.
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const int drawn = Constants::itemSize - 2 * SlideView::borderWidth;
    // The bound in device pixels. For example, if drawn were 60 at ratio 2, the bound would be
    // 120×120.
    const QSize bound = QSize(drawn, drawn) * devicePixelRatio;
    // Only a larger image is scaled down, keeping its aspect. Going on that bound, 400×300 becomes
    // 120×90, and 2000×1 would round to 120×0, which expandedTo lifts to 120×1. Smaller images are
    // read at their own size.
    if (const QSize size = reader.size();
        size.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    // A null image when the bytes do not decode.
    return reader.read();
}

void NoteAttachmentStrip::rebuildSlides()
{
    // Slides come first, so decodeThumbnails sees the rows it must fill.
    refreshSlides();
    decodeThumbnails();
}

void NoteAttachmentStrip::refreshSlides()
{
    // Walks backwards so that removeAt leaves the indices still to visit unchanged. It drops the
    // slides of paperclips that are gone or marked Deleted.
    for (qsizetype i = m_slides.size() - 1; i >= 0; --i) {
        const Paperclip *paperclip = m_paperclips.paperclipWithIdentifier(m_slides.at(i).attachmentIdentifier);
        if (!paperclip || paperclip->status == PaperclipStatus::Deleted)
            m_slides.removeAt(i);
    }
    for (const Paperclip &paperclip : std::as_const(m_paperclips)) {
        // A paperclip gets a slide only when it has something to show: thumbnail bytes, a sealed
        // thumbnail, or files still awaited.
        if (paperclip.status == PaperclipStatus::Deleted
            || (!paperclip.thumbnailData && !m_sealedThumbnails.contains(paperclip.identifier)
                && !m_filesPending.contains(paperclip.identifier)))
            continue;
        // Existing slides keep their place and picture, and only missing ones are appended.
        const bool shown = std::any_of(m_slides.cbegin(), m_slides.cend(),
            [&](const Slide &slide) { return slide.attachmentIdentifier == paperclip.identifier; });
        if (shown)
            continue;
        const QImage *decoded = m_decodedThumbnails.object(paperclip.identifier);
        // A cached picture is reused. Otherwise the row starts blank, and slideFilled puts the
        // picture in.
        m_slides.append(Slide { paperclip.identifier, decoded ? *decoded : QImage(), paperclip.filename });
    }
    // Each rebuild reloads the view with the current slides and then lets the strip open or close.
    m_collectionView->reloadData(m_slides);
    updateSlideStripLayout();
}

void NoteAttachmentStrip::decodeThumbnails()
{
    // Any earlier worker is told to stop. Its filledAll is later ignored, since
    // m_decodingCancelled no longer matches its flag.
    if (m_decodingCancelled)
        *m_decodingCancelled = true;
    m_decodingCancelled.reset();
    // The files not taken in yet, and the thumbnails the slides still lack, opened ones and sealed ones.
    QList<Thumbnail> pending;
    for (const Slide &slide : std::as_const(m_slides)) {
        const QString &identifier = slide.attachmentIdentifier;
        const bool drawn = !slide.thumbnailImage.isNull() || m_decodedThumbnails.contains(identifier);
        if (m_filesPending.contains(identifier)) {
            // Awaited files get a job even when the picture is drawn, because the sealed thumbnail
            // must still be taken in. drawn tells the worker not to open it.
            pending.append({ identifier, Source::Stored, {}, drawn });
            continue;
        }
        if (drawn)
            continue;
        const Paperclip *paperclip = m_paperclips.paperclipWithIdentifier(identifier);
        // Plain bytes win over a sealed thumbnail.
        if (paperclip && paperclip->thumbnailData) {
            pending.append({ identifier, Source::Plain, *paperclip->thumbnailData, false });
        } else if (const auto stored = m_sealedThumbnails.constFind(identifier);
                   stored != m_sealedThumbnails.constEnd()) {
            pending.append({ identifier, Source::Sealed, *stored, false });
        }
    }
    // With nothing to fetch or decode, the check may start at once.
    if (pending.isEmpty()) {
        m_check->startWhenSettled();
        return;
    }
    // The opener, the hold, the jobs and the flag are captured as copies, and the worker touches
    // no member of the strip.
    const SealedFiles::DataOpener open = m_store.sealedFiles().dataOpener();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_decodingCancelled = cancelled;
    const qreal ratio = m_collectionView->devicePixelRatioF();
    QThreadPool::globalInstance()->start([strip = QPointer(this), pending, files = m_files, open, cancelled, ratio] {
        fill(strip, pending, files, open, cancelled, ratio);
    });
}

void NoteAttachmentStrip::fill(const QPointer<NoteAttachmentStrip> &strip, const QList<Thumbnail> &pending,
    const std::shared_ptr<AttachmentFileHold> &files, const SealedFiles::DataOpener &open,
    const std::shared_ptr<std::atomic_bool> &cancelled, qreal ratio)
{
    QList<Filled> filled;
    filled.reserve(pending.size());
    QList<QByteArray> sealed;
    for (const Thumbnail &thumbnail : pending) {
        if (*cancelled)
            return;
        Filled slide { thumbnail, {}, std::nullopt, false, std::nullopt, false, {} };
        // A Stored job with no hold gets nothing. Its slide still reaches slideFilled, without a
        // hold.
        if (thumbnail.source == Source::Stored && files) {
            slide.files = files;
            if (files->hasSealedData(thumbnail.identifier))
                slide.sealedThumbnail = files->sealedThumbnail(thumbnail.identifier);
            // A thumbnail already drawn is fetched but not opened.
            slide.opened = slide.sealedThumbnail && !thumbnail.drawn;
            if (slide.opened)
                sealed.append(*slide.sealedThumbnail);
        } else if (thumbnail.source == Source::Sealed) {
            slide.opened = true;
            // Sealed jobs always open their bytes.
            sealed.append(thumbnail.bytes);
        }
        filled.append(std::move(slide));
    }
    // The sealed ones' key derivations all side by side first.
    const QList<std::optional<QByteArray>> opened
        = open ? open(sealed) : QList<std::optional<QByteArray>>(sealed.size());
    // next follows that same order, advancing only for slides marked opened.
    qsizetype next = 0;
    for (Filled &slide : filled) {
        if (*cancelled)
            return;
        if (slide.opened)
            slide.data = opened.at(next++);
        // Plain thumbnails are decoded from their own bytes.
        if (slide.thumbnail.source == Source::Plain)
            slide.data = slide.thumbnail.bytes;
        // Only pictures not yet drawn and with bytes are decoded.
        if (!slide.thumbnail.drawn && slide.data) {
            slide.decoded = true;
            slide.image = decodeStripImage(*slide.data, ratio);
        }
        // Each slide is posted on its own, so thumbnails show as they are ready. Results already
        // posted still arrive after a cancel.
        QMetaObject::invokeMethod(
            qApp,
            [strip, slide = std::move(slide)] {
                if (strip)
                    strip->slideFilled(slide);
            },
            Qt::QueuedConnection);
    }
    // Sent only when the loop ran to its end. A cancelled worker returns before this.
    QMetaObject::invokeMethod(
        qApp,
        [strip, cancelled] {
            if (strip)
                strip->filledAll(cancelled);
        },
        Qt::QueuedConnection);
}

void NoteAttachmentStrip::filledAll(const std::shared_ptr<std::atomic_bool> &cancelled)
{
    // Only the worker that runs for the slides now.
    if (m_decodingCancelled != cancelled)
        return;
    m_decodingCancelled.reset();
    // The check of the entry's files waits until its thumbnails are in.
    m_check->startWhenSettled();
}

void NoteAttachmentStrip::slideFilled(const Filled &filled)
{
    const QString &identifier = filled.thumbnail.identifier;
    Paperclip *paperclip = m_paperclips.paperclipWithIdentifier(identifier);
    // The files this strip still waits for (not those of an earlier load, nor ones taken in since).
    const bool filesWaited = filled.thumbnail.source == Source::Stored && filled.files && filled.files == m_files
        && m_filesPending.remove(identifier);
    if (filesWaited) {
        if (!filled.sealedThumbnail) {
            // Held files without a sealed thumbnail leave the paperclip out, as a load does.
            leaveOut(identifier);
            return;
        }
        // Kept so that a later decode, or renewPaperclips, can open it.
        m_sealedThumbnails.insert(identifier, *filled.sealedThumbnail);
    }
    if (filled.opened) {
        // Still this strip's attachment, waiting for its thumbnail.
        const bool waiting = paperclip && !paperclip->thumbnailData && m_sealedThumbnails.contains(identifier);
        // When the thumbnail does not open, the paperclip is left out, but only if it still waits
        // for that thumbnail.
        if (!filled.data) {
            if (waiting)
                leaveOut(identifier);
            return;
        }
        if (waiting) {
            // The opened bytes become the paperclip's thumbnail data, and the sealed copy is no
            // longer needed.
            paperclip->thumbnailData = filled.data;
            m_sealedThumbnails.remove(identifier);
        }
    }
    if (!filled.decoded)
        return;
    const QImage &image = filled.image;
    // The cost is at least 1, so even an empty image counts in the cache.
    m_decodedThumbnails.insert(identifier, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    for (qsizetype row = 0; row < m_slides.size(); ++row) {
        Slide &slide = m_slides[row];
        // Only rows still blank take the picture. Rows already drawn keep theirs.
        if (slide.attachmentIdentifier != identifier || !slide.thumbnailImage.isNull())
            continue;
        slide.thumbnailImage = image;
        m_collectionView->setThumbnail(int(row), image);
    }
}

void NoteAttachmentStrip::leaveOut(const QString &identifier)
{
    const Paperclip *paperclip = m_paperclips.paperclipWithIdentifier(identifier);
    // One the user marked Deleted meanwhile stays so: the next save removes what is left of it.
    if (!paperclip || paperclip->status != PaperclipStatus::Existing)
        return;
    // Removing the paperclip and its sealed thumbnail makes refreshSlides drop its slide.
    m_paperclips.removePaperclip(identifier);
    m_sealedThumbnails.remove(identifier);
    refreshSlides();
}

void NoteAttachmentStrip::updateSlideStripLayout()
{
    // The strip is open when its height passes the threshold. It moves one step at a time: open
    // with no slides shrinks by heightStep, closed with slides grows by it, and otherwise nothing
    // changes.
    const bool open = m_stripHeight > Constants::openThreshold;
    if (m_slides.isEmpty() && open) {
        m_collectionView->setItemSize(QSize(0, 0));
        m_stripHeight -= Constants::heightStep;
    } else if (!m_slides.isEmpty() && !open) {
        m_collectionView->setItemSize(QSize(Constants::itemSize, Constants::itemSize));
        m_stripHeight += Constants::heightStep;
    } else {
        return;
    }
    m_collectionView->setFixedHeight(m_stripHeight);
    // open is what the strip was. A closed strip shows nothing: Tab and Ctrl+Tab pass it by, and a
    // focus it held goes to the text.
    if (open && m_collectionView->hasFocus())
        m_delegate.noteAttachmentStripReturnFocusToText(this);
    // The policy follows the new state: a strip that was open is now closed and takes no focus.
    m_collectionView->setFocusPolicy(open ? Qt::NoFocus : Qt::StrongFocus);
}

// Editing.

void NoteAttachmentStrip::addAttachmentsAction()
{
    if (m_readOnly)
        return;
    const QString table = QStringLiteral("NoteView");
    // The panel sits on the delegate's window and runs modally below.
    OpenPanel panel(m_delegate.noteAttachmentStripWindow(this));
    panel.setWindowTitle(
        localizedString(table, QStringLiteral("add-attachments-panel.title"), QStringLiteral("Add Attachments")));
    panel.setFileMode(QFileDialog::ExistingFiles);
    panel.setDirectory(OpenPanel::startingDirectory(QStandardPaths::PicturesLocation));
    panel.setPrompt(
        localizedString(table, QStringLiteral("add-attachments-panel.button.choose"), QStringLiteral("Choose")));
    panel.setMessage(localizedString(table, QStringLiteral("add-attachments-panel.message"),
        QStringLiteral("Select one or more photo files to attach.")));
    // A filter for browsing only: what is taken is decided by the files' bytes.
    panel.setNameFilter(
        localizedString(table, QStringLiteral("add-attachments-panel.filter"), QStringLiteral("Pictures"))
        + QStringLiteral(" (*.png *.jpg *.jpeg *.gif *.bmp *.tif *.tiff *.webp *.PNG *.JPG *.JPEG *.GIF *.BMP *.TIF "
                         "*.TIFF *.WEBP)"));
    if (ModalDialog::run(panel) != QDialog::Accepted)
        return;
    // Only the chosen paths go on; the panel's filter decides nothing about what is attached.
    addAttachmentFiles(panel.selectedFiles());
}

void NoteAttachmentStrip::addAttachmentFiles(const QStringList &paths)
{
    // Registered so that stopReadings and the quit can reach this reading. The callback removes
    // the flag once the result is back.
    auto stop = std::make_shared<std::atomic_bool>(false);
    m_readings.append(stop);
    // The QPointer turns null if the sheet is deleted first. There is no sheet when the delegate
    // has no window.
    QPointer<QProgressDialog> sheet;
    if (QWidget *window = m_delegate.noteAttachmentStripWindow(this)) {
        const QString title = localizedString(QStringLiteral("NoteView"),
            QStringLiteral("add-attachments-progress-sheet.title"), QStringLiteral("Reading the pictures\u2026"));
        sheet = new QProgressDialog(title,
            localizedString(
                QStringLiteral("Application"), QStringLiteral("generic.button.cancel"), QStringLiteral("Cancel")),
            0, ProgressSteps, window);
        SheetWindow::attach(sheet, window, title);
        sheet->setAutoClose(false);
        sheet->setAutoReset(false);
        // Shows only after 400 ms, so a quick reading does not flash a sheet.
        sheet->setMinimumDuration(400);
        sheet->setValue(0);
        // Cancel only raises the flag. The reader stops within the file under way, and the result
        // comes back marked cancelled.
        connect(sheet, &QProgressDialog::canceled, sheet, [stop] { *stop = true; });
    }
    const qreal ratio = m_collectionView->devicePixelRatioF();
    // The generation taken here is compared again in filesRead, when the result comes back.
    QThreadPool::globalInstance()->start([strip = QPointer(this), paths, stop, sheet, ratio, generation = m_generation,
                                             seal = m_store.sealedFiles().detachedAttachmentSealing()] {
        // The bar moves with the bytes: a large file fills it as it is sealed.
        AttachmentReader::Result result
            = AttachmentReader::readFiles(paths, seal, *stop, [sheet, shown = -1](qint64 done, qint64 total) mutable {
                  // For example, 50 MB done of 200 MB gives 250 of the 1000 steps. A zero total
                  // stays at 0.
                  const int steps = total > 0 ? int(done * ProgressSteps / total) : 0;
                  // shown keeps the last step sent, so only a change of step posts an update.
                  if (steps == std::exchange(shown, steps))
                      return;
                  QMetaObject::invokeMethod(
                      qApp,
                      [sheet, steps] {
                          if (sheet)
                              sheet->setValue(steps);
                      },
                      Qt::QueuedConnection);
              });
        // Decoded for the strip here too: the pictures show with no second trip to a worker.
        QList<QImage> images;
        // Images are index-aligned with result.files, one per file read.
        for (const AttachmentReader::File &file : std::as_const(result.files))
            images.append(decodeStripImage(file.thumbnailData, ratio));
        QMetaObject::invokeMethod(
            qApp,
            [strip, sheet, stop, generation, result = std::move(result), images = std::move(images)] {
                // The sheet goes even when the strip is gone.
                if (sheet) {
                    sheet->hide();
                    sheet->deleteLater();
                }
                if (!strip)
                    return;
                strip->m_readings.removeOne(stop);
                strip->filesRead(result, images, generation);
            },
            Qt::QueuedConnection);
    });
}

void NoteAttachmentStrip::stopReadings()
{
    for (const std::shared_ptr<std::atomic_bool> &stop : std::as_const(m_readings))
        *stop = true;
}

void NoteAttachmentStrip::filesRead(
    const AttachmentReader::Result &result, const QList<QImage> &images, quint64 generation)
{
    // The typing goes on where it was, not in whatever control took the focus from the sheet.
    m_delegate.noteAttachmentStripReturnFocusToText(this);
    // A reading started for an earlier entry attaches nothing. The delegate is still told that the
    // reading ended.
    if (generation == m_generation)
        attachFiles(result, images);
    m_delegate.noteAttachmentStripDidReadFiles(this);
}

void NoteAttachmentStrip::attachFiles(const AttachmentReader::Result &result, const QList<QImage> &images)
{
    // A cancelled reading attaches nothing, not even the files read before the cancel. A read-only
    // strip takes nothing either.
    if (result.cancelled || m_readOnly)
        return;
    for (qsizetype i = 0; i < result.files.size(); ++i) {
        const AttachmentReader::File &file = result.files.at(i);
        const QString identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment());
        m_paperclips.add(
            Paperclip { identifier, file.filename, file.type, std::nullopt, file.thumbnailData, PaperclipStatus::New });
        m_sealed.insert(identifier, file.sealed);
        const QImage &image = images.at(i);
        // The picture decoded on the worker goes straight into the cache, so rebuildSlides finds
        // it drawn.
        m_decodedThumbnails.insert(identifier, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    }
    rebuildSlides();
    // Reports the number of files attached, which may be 0 when every file was skipped.
    m_delegate.noteAttachmentStripDidAddAttachments(this, result.files.size());
    if (result.skipped.isEmpty())
        return;
    Alert alert;
    alert.setMessageText(localizedString(QStringLiteral("NoteView"),
        QStringLiteral("attachments-skipped-alert.message"), QStringLiteral("Some files could not be attached.")));
    alert.setInformativeText(skippedFilesText(result.skipped));
    // A sheet on the window when there is one, otherwise an application-modal alert.
    if (QWidget *window = m_delegate.noteAttachmentStripWindow(this))
        alert.beginSheetModal(window, {});
    else
        alert.runModal();
}

void NoteAttachmentStrip::deleteAttachmentsAction()
{
    if (m_readOnly)
        return;
    for (const int row : m_collectionView->selectedItems()) {
        // Rows index m_slides. A selected row outside it is ignored.
        if (row < 0 || row >= m_slides.size())
            continue;
        if (Paperclip *paperclip = m_paperclips.paperclipWithIdentifier(m_slides.at(row).attachmentIdentifier))
            paperclip->status = PaperclipStatus::Deleted;
    }
    rebuildSlides();
    m_delegate.noteAttachmentStripDidDeleteAttachments(this);
}
