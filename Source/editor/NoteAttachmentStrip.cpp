// SPDX-License-Identifier: MIT
#include "editor/NoteAttachmentStrip.h"

#include "editor/NoteViewController.h"
#include "editor/SlideCollectionView.h"
#include "editor/SlideView.h"
#include "editor/StoredAttachmentFiles.h"
#include "platform/Clock.h"
#include "platform/LocalizedStrings.h"
#include "platform/Progress.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/OpenPanel.h"
#include "shared/widgets/ContentTextView.h"
#include "store/IdentifierPrefixes.h"
#include "store/NoteManager.h"
#include "store/PreparedSideFiles.h"

#include <QApplication>
#include <QBuffer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QThreadPool>
#include <QToolButton>

#include <algorithm>
#include <future>

using StripConstants = NoteViewController::StripConstants;

namespace {

// About a hundred thumbnails at the strip's size on a screen of ratio 2.
constexpr qsizetype DecodedThumbnailBytes = 64 * 1024 * 1024;

}

NoteAttachmentStrip::NoteAttachmentStrip(NoteViewController &editor)
    : m_editor(editor)
    , m_decodedThumbnails(DecodedThumbnailBytes)
    , m_checkTimer(new ClockTimer(&editor))
{
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(StripConstants::checkDelay);
    QObject::connect(m_checkTimer, &ClockTimer::timeout, &editor, [this] {
        if (m_check && !std::exchange(m_check->started, true))
            QThreadPool::globalInstance()->start(
                [editor = QPointer(&m_editor), check = m_check] { runCheck(editor, check); });
    });
}

void NoteAttachmentStrip::checkWhenSettled()
{
    if (m_check && !m_check->started && !m_checkTimer->isActive())
        m_checkTimer->start();
}

void NoteAttachmentStrip::cancelCheck()
{
    m_checkTimer->stop();
    if (m_check)
        m_check->cancelled = true;
    m_check.reset();
}

NoteAttachmentStrip::~NoteAttachmentStrip()
{
    if (m_check)
        m_check->cancelled = true;
    if (m_decodingCancelled)
        *m_decodingCancelled = true;
}

QToolButton *NoteAttachmentStrip::makeAddAttachmentsButton()
{
    NoteViewController &editor = m_editor;
    m_addAttachmentsButton = new QToolButton(&editor);
    m_addAttachmentsButton->setObjectName(QStringLiteral("addAttachmentsButton"));
    m_addAttachmentsButton->setAutoRaise(true);
    // Drawn, not a character: few desktops have a font with the paperclip.
    m_addAttachmentsButton->setIcon(QIcon(QStringLiteral(":/images/Paperclip.svg")));
    const QString attachText = localizedString(QStringLiteral("NoteView"),
        QStringLiteral("add-attachments-button.tooltip"), QStringLiteral("Add Attachments"));
    m_addAttachmentsButton->setToolTip(attachText);
    m_addAttachmentsButton->setAccessibleName(attachText);
    QObject::connect(m_addAttachmentsButton, &QToolButton::clicked, &editor, &NoteViewController::addAttachmentsAction);
    return m_addAttachmentsButton;
}

SlideCollectionView *NoteAttachmentStrip::makeCollectionView()
{
    NoteViewController &editor = m_editor;
    m_collectionView = new SlideCollectionView(&editor);
    m_collectionView->setFixedHeight(m_stripHeight);
    // Closed until it holds a picture: nothing there to take the focus.
    m_collectionView->setFocusPolicy(Qt::NoFocus);
    QObject::connect(m_collectionView, &SlideCollectionView::deleteAttachmentsRequested, &editor,
        &NoteViewController::deleteAttachmentsAction);
    return m_collectionView;
}

QLabel *NoteAttachmentStrip::makeAttachmentNotice()
{
    m_attachmentNotice = new QLabel(&m_editor);
    m_attachmentNotice->setObjectName(QStringLiteral("attachmentNotice"));
    // File names are shown as they are, never as markup.
    m_attachmentNotice->setTextFormat(Qt::PlainText);
    m_attachmentNotice->setWordWrap(true);
    m_attachmentNotice->setContentsMargins(40, 6, 40, 6);
    m_attachmentNotice->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_attachmentNotice->setFocusPolicy(Qt::TabFocus);
    m_attachmentNotice->hide();
    return m_attachmentNotice;
}

// Loading.

bool NoteAttachmentStrip::loadContentAndPaperclips(const QString &identifier, std::optional<QByteArray> &content)
{
    NoteManager &store = m_editor.store();
    Paperclips &paperclips = m_editor.m_paperclips;
    paperclips.removeAll();
    m_sealedAttachmentData.clear();
    m_sealedThumbnails.clear();
    m_storedFiles.reset();
    m_filesPending.clear();
    content.reset();
    const std::optional<QList<Attachment>> attachments = store.noteAttachments(identifier);
    if (!attachments)
        return false;
    QList<std::pair<QString, QString>> named;
    QStringList stored;
    // Without a password for the library's files none of them opens: the attachments are left out.
    const NoteManager::DetachedAttachmentOpen open = store.detachedAttachmentOpen();
    for (const Attachment &attachment : *attachments) {
        named.append({ attachment.identifier, attachment.filename });
        if (!open)
            continue;
        paperclips.add(Paperclip { attachment.identifier, attachment.filename, attachment.type, std::nullopt,
            std::nullopt, PaperclipStatus::Existing });
        stored.append(attachment.identifier);
        m_filesPending.insert(attachment.identifier);
    }
    if (!stored.isEmpty())
        m_storedFiles = std::make_shared<StoredAttachmentFiles>(open, stored);
    content = store.contentData(identifier);
    // Once the strip is filled and the entry has stayed shown a moment: the check's reads and key
    // derivations would compete with the text's and the thumbnails', and with the next entry's when
    // the user passes over this one.
    if (const NoteManager::DetachedAttachmentCheck check = store.detachedAttachmentCheck(); check && !named.isEmpty())
        m_check = std::make_shared<Check>(check, named);
    return true;
}

void NoteAttachmentStrip::runCheck(const QPointer<NoteViewController> &editor, const std::shared_ptr<Check> &check)
{
    // Every file is read whole to check it, which takes a while for large pictures: given up, also
    // within a file, when another entry is shown meanwhile. A file found whole before is not read
    // again while it is unchanged.
    QStringList problems;
    for (const auto &[identifier, filename] : check->attachments) {
        if (check->cancelled)
            return;
        const std::optional<QString> problem = check->check(identifier, check->cancelled);
        if (check->cancelled)
            return;
        if (problem)
            problems.append(filename + QStringLiteral(": ") + *problem);
    }
    QMetaObject::invokeMethod(
        qApp,
        [editor, check, problems] {
            if (!editor || editor->m_strip->m_check != check)
                return;
            editor->m_strip->m_check.reset();
            editor->m_strip->showAttachmentNotice(problems);
        },
        Qt::QueuedConnection);
}

void NoteAttachmentStrip::showAttachmentNotice(const QStringList &problems)
{
    if (problems.isEmpty()) {
        cancelCheck();
        m_attachmentNotice->hide();
        m_attachmentNotice->clear();
        return;
    }
    const QString table = QStringLiteral("NoteView");
    const QString headline = localizedString(table, QStringLiteral("unreadable-attachments.headline"),
        QStringLiteral("Some pictures of this entry cannot be read."));
    m_attachmentNotice->setText(headline + QStringLiteral("\n") + problems.join(QLatin1Char('\n'))
        + QStringLiteral("\n")
        + localizedString(table, QStringLiteral("unreadable-attachments.information"),
            QStringLiteral("Saving the entry leaves their files as they are. Put them back from a backup to have the "
                           "pictures whole again.")));
    m_attachmentNotice->setAccessibleName(headline);
    m_attachmentNotice->setAccessibleDescription(problems.join(QLatin1Char('\n')));
    m_attachmentNotice->show();
}

std::optional<QByteArray> NoteAttachmentStrip::paperclipData(const QString &identifier) const
{
    if (const Paperclip *paperclip = m_editor.m_paperclips.paperclipWithIdentifier(identifier);
        paperclip && paperclip->data)
        return paperclip->data;
    std::shared_ptr<QFile> file = m_sealedAttachmentData.value(identifier);
    if (const NoteManager::SealedAttachmentFiles *pending = pendingFiles(identifier))
        file = pending->data;
    if (!file)
        return std::nullopt;
    QFile &sealed = *file;
    if (sealed.seek(0)) {
        const QByteArray bytes = sealed.readAll();
        if (sealed.error() == QFileDevice::NoError) {
            if (std::optional<QByteArray> data = m_editor.store().openSealedData(bytes))
                return data;
        }
    }
    // The password changed since the load: the file, when it is still there, is sealed with the new one.
    return m_editor.store().attachmentData(identifier);
}

void NoteAttachmentStrip::removeAll()
{
    m_editor.m_paperclips.removeAll();
    m_sealedAttachmentData.clear();
    m_sealedThumbnails.clear();
    m_storedFiles.reset();
    m_filesPending.clear();
    cancelCheck();
    rebuildSlides();
}

const NoteManager::SealedAttachmentFiles *NoteAttachmentStrip::pendingFiles(const QString &identifier) const
{
    if (!m_storedFiles || !m_filesPending.contains(identifier))
        return nullptr;
    const QHash<QString, NoteManager::SealedAttachmentFiles> &files = m_storedFiles->files();
    const auto found = files.constFind(identifier);
    return found == files.constEnd() ? nullptr : &*found;
}

std::optional<QByteArray> NoteAttachmentStrip::paperclipThumbnailData(const QString &identifier) const
{
    if (const Paperclip *paperclip = m_editor.m_paperclips.paperclipWithIdentifier(identifier);
        paperclip && paperclip->thumbnailData)
        return paperclip->thumbnailData;
    std::optional<QByteArray> sealed;
    if (const NoteManager::SealedAttachmentFiles *pending = pendingFiles(identifier))
        sealed = pending->thumbnail;
    else if (const auto found = m_sealedThumbnails.constFind(identifier); found != m_sealedThumbnails.constEnd())
        sealed = *found;
    if (!sealed)
        return std::nullopt;
    if (std::optional<QByteArray> thumbnail = m_editor.store().openSealedData(*sealed))
        return thumbnail;
    // As for the data: sealed again under another password since the load.
    return m_editor.store().attachmentThumbnailData(identifier);
}

void NoteAttachmentStrip::renewPaperclips()
{
    Paperclips paperclips;
    for (Paperclip paperclip : m_editor.m_paperclips) {
        if (paperclip.status == PaperclipStatus::Deleted)
            continue;
        // A new entry stores its attachments afresh: it needs their bytes now. One whose data
        // does not open is left out, as a load leaves it out.
        if (!paperclip.data) {
            paperclip.data = paperclipData(paperclip.identifier);
            if (!paperclip.data)
                continue;
        }
        if (!paperclip.thumbnailData) {
            paperclip.thumbnailData = paperclipThumbnailData(paperclip.identifier);
            if (!paperclip.thumbnailData)
                continue;
        }
        const QString stored
            = std::exchange(paperclip.identifier, IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()));
        if (const QImage *decoded = m_decodedThumbnails.object(stored))
            m_decodedThumbnails.insert(
                paperclip.identifier, new QImage(*decoded), std::max<qsizetype>(1, decoded->sizeInBytes()));
        paperclip.status = PaperclipStatus::New;
        paperclips.add(paperclip);
    }
    m_editor.m_paperclips = paperclips;
    m_sealedAttachmentData.clear();
    m_sealedThumbnails.clear();
    m_storedFiles.reset();
    m_filesPending.clear();
    rebuildSlides();
}

// Saving.

std::shared_ptr<PreparedSideFiles> NoteAttachmentStrip::writeAttachmentsAhead(const Paperclips &paperclips)
{
    const NoteManager::DetachedAttachmentPreparation prepare = m_editor.store().detachedAttachmentPreparation();
    if (!prepare)
        return nullptr;
    int files = 0;
    for (const Paperclip &paperclip : paperclips) {
        if (paperclip.status == PaperclipStatus::New && paperclip.data && paperclip.thumbnailData)
            files += 2;
    }
    // A child of the sheet's progress, which is current while the save runs.
    Progress progress(files);
    const QPointer<Progress> shownProgress(&progress);
    QEventLoop loop;
    const QPointer<QEventLoop> waiting(&loop);
    auto promise = std::make_shared<std::promise<std::shared_ptr<PreparedSideFiles>>>();
    std::future<std::shared_ptr<PreparedSideFiles>> prepared = promise->get_future();
    QThreadPool::globalInstance()->start([prepare, paperclips, promise, shownProgress, waiting] {
        std::shared_ptr<PreparedSideFiles> files = prepare(paperclips, [shownProgress](int done, int) {
            QMetaObject::invokeMethod(
                qApp,
                [shownProgress, done] {
                    if (shownProgress)
                        shownProgress->setCompletedUnitCount(done);
                },
                Qt::QueuedConnection);
        });
        // Posted before the files are handed over: until then the caller waits, with the loop and the
        // progress still there.
        QMetaObject::invokeMethod(
            qApp,
            [waiting] {
                if (waiting)
                    waiting->quit();
            },
            Qt::QueuedConnection);
        promise->set_value(std::move(files));
    });
    loop.exec();
    // The loop also ends when the program quits: then the files are awaited here.
    return prepared.get();
}

// The strip.

QImage NoteAttachmentStrip::decodeStripImage(const QByteArray &thumbnailData, qreal devicePixelRatio)
{
    // Decoded no larger than the strip draws it, inside the selection frame: a smaller decode is
    // faster, and painting then copies it as it is, where scaling it would cost each paint.
    QBuffer buffer;
    buffer.setData(thumbnailData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const int drawn = StripConstants::itemSize - 2 * SlideView::borderWidth;
    const QSize bound = QSize(drawn, drawn) * devicePixelRatio;
    if (const QSize size = reader.size();
        size.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

void NoteAttachmentStrip::rebuildSlides()
{
    refreshSlides();
    decodeThumbnails();
}

void NoteAttachmentStrip::refreshSlides()
{
    const Paperclips &paperclips = m_editor.m_paperclips;
    for (qsizetype i = m_slides.size() - 1; i >= 0; --i) {
        const Paperclip *paperclip = paperclips.paperclipWithIdentifier(m_slides.at(i).attachmentIdentifier);
        if (!paperclip || paperclip->status == PaperclipStatus::Deleted)
            m_slides.removeAt(i);
    }
    for (const Paperclip &paperclip : paperclips) {
        if (paperclip.status == PaperclipStatus::Deleted
            || (!paperclip.thumbnailData && !m_sealedThumbnails.contains(paperclip.identifier)
                && !m_filesPending.contains(paperclip.identifier)))
            continue;
        const bool shown = std::any_of(m_slides.cbegin(), m_slides.cend(),
            [&](const Slide &slide) { return slide.attachmentIdentifier == paperclip.identifier; });
        if (shown)
            continue;
        const QImage *decoded = m_decodedThumbnails.object(paperclip.identifier);
        m_slides.append(Slide { paperclip.identifier, decoded ? *decoded : QImage(), paperclip.filename });
    }
    m_collectionView->reloadData(m_slides);
    updateSlideStripLayout();
}

void NoteAttachmentStrip::decodeThumbnails()
{
    if (m_decodingCancelled)
        *m_decodingCancelled = true;
    m_decodingCancelled.reset();
    // The files not taken in yet, and the thumbnails the slides still lack, opened ones and sealed ones.
    QList<Thumbnail> pending;
    for (const Slide &slide : std::as_const(m_slides)) {
        const QString &identifier = slide.attachmentIdentifier;
        const bool drawn = !slide.thumbnailImage.isNull() || m_decodedThumbnails.contains(identifier);
        if (m_filesPending.contains(identifier)) {
            pending.append({ identifier, Source::Stored, {}, drawn });
            continue;
        }
        if (drawn)
            continue;
        const Paperclip *paperclip = m_editor.m_paperclips.paperclipWithIdentifier(identifier);
        if (paperclip && paperclip->thumbnailData) {
            pending.append({ identifier, Source::Plain, *paperclip->thumbnailData, false });
        } else if (const auto stored = m_sealedThumbnails.constFind(identifier);
                   stored != m_sealedThumbnails.constEnd()) {
            pending.append({ identifier, Source::Sealed, *stored, false });
        }
    }
    if (pending.isEmpty()) {
        checkWhenSettled();
        return;
    }
    const NoteManager::DataOpener open = m_editor.store().dataOpener();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_decodingCancelled = cancelled;
    const qreal ratio = m_collectionView->devicePixelRatioF();
    QThreadPool::globalInstance()->start(
        [editor = QPointer(&m_editor), pending, stored = m_storedFiles, open, cancelled, ratio] {
            fill(editor, pending, stored, open, cancelled, ratio);
        });
}

void NoteAttachmentStrip::fill(const QPointer<NoteViewController> &editor, const QList<Thumbnail> &pending,
    const std::shared_ptr<StoredAttachmentFiles> &stored, const NoteManager::DataOpener &open,
    const std::shared_ptr<std::atomic_bool> &cancelled, qreal ratio)
{
    QList<Filled> filled;
    filled.reserve(pending.size());
    QList<QByteArray> sealed;
    for (const Thumbnail &thumbnail : pending) {
        Filled slide { thumbnail, {}, std::nullopt, false, std::nullopt, false, {} };
        if (thumbnail.source == Source::Stored) {
            slide.stored = stored;
            const QHash<QString, NoteManager::SealedAttachmentFiles> &files = stored->files();
            if (const auto found = files.constFind(thumbnail.identifier); found != files.constEnd()) {
                slide.files = *found;
                slide.opened = !thumbnail.drawn;
                if (slide.opened)
                    sealed.append(found->thumbnail);
            }
        } else if (thumbnail.source == Source::Sealed) {
            slide.opened = true;
            sealed.append(thumbnail.bytes);
        }
        filled.append(std::move(slide));
    }
    if (*cancelled)
        return;
    // The sealed ones' key derivations all side by side first.
    const QList<std::optional<QByteArray>> opened
        = open ? open(sealed) : QList<std::optional<QByteArray>>(sealed.size());
    qsizetype next = 0;
    for (Filled &slide : filled) {
        if (*cancelled)
            return;
        if (slide.opened)
            slide.data = opened.at(next++);
        if (slide.thumbnail.source == Source::Plain)
            slide.data = slide.thumbnail.bytes;
        if (!slide.thumbnail.drawn && slide.data) {
            slide.decoded = true;
            slide.image = decodeStripImage(*slide.data, ratio);
        }
        QMetaObject::invokeMethod(
            qApp,
            [editor, slide = std::move(slide)] {
                if (editor)
                    editor->m_strip->slideFilled(slide);
            },
            Qt::QueuedConnection);
    }
    QMetaObject::invokeMethod(
        qApp,
        [editor, cancelled] {
            if (editor)
                editor->m_strip->filledAll(cancelled);
        },
        Qt::QueuedConnection);
}

void NoteAttachmentStrip::filledAll(const std::shared_ptr<std::atomic_bool> &cancelled)
{
    // Only the worker that runs for the slides now.
    if (m_decodingCancelled != cancelled)
        return;
    m_decodingCancelled.reset();
    checkWhenSettled();
}

void NoteAttachmentStrip::slideFilled(const Filled &filled)
{
    const QString &identifier = filled.thumbnail.identifier;
    Paperclip *paperclip = m_editor.m_paperclips.paperclipWithIdentifier(identifier);
    // The files this editor still waits for (not those of an earlier load, nor ones taken in since).
    const bool filesWaited = filled.thumbnail.source == Source::Stored && filled.stored == m_storedFiles
        && m_filesPending.remove(identifier);
    if (filesWaited) {
        if (m_filesPending.isEmpty())
            m_storedFiles.reset();
        if (!filled.files) {
            leaveOut(identifier);
            return;
        }
        m_sealedAttachmentData.insert(identifier, filled.files->data);
        m_sealedThumbnails.insert(identifier, filled.files->thumbnail);
    }
    if (filled.opened) {
        // Still this editor's attachment, waiting for its thumbnail.
        const bool waiting = paperclip && !paperclip->thumbnailData && m_sealedThumbnails.contains(identifier);
        if (!filled.data) {
            if (waiting)
                leaveOut(identifier);
            return;
        }
        if (waiting) {
            paperclip->thumbnailData = filled.data;
            m_sealedThumbnails.remove(identifier);
        }
    }
    if (!filled.decoded)
        return;
    const QImage &image = filled.image;
    m_decodedThumbnails.insert(identifier, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    for (qsizetype row = 0; row < m_slides.size(); ++row) {
        Slide &slide = m_slides[row];
        if (slide.attachmentIdentifier != identifier || !slide.thumbnailImage.isNull())
            continue;
        slide.thumbnailImage = image;
        m_collectionView->setThumbnail(int(row), image);
    }
}

void NoteAttachmentStrip::leaveOut(const QString &identifier)
{
    const Paperclip *paperclip = m_editor.m_paperclips.paperclipWithIdentifier(identifier);
    // One the user marked Deleted meanwhile stays so: the next save removes what is left of it.
    if (!paperclip || paperclip->status != PaperclipStatus::Existing)
        return;
    m_editor.m_paperclips.removePaperclip(identifier);
    m_sealedAttachmentData.remove(identifier);
    m_sealedThumbnails.remove(identifier);
    refreshSlides();
}

void NoteAttachmentStrip::updateSlideStripLayout()
{
    const bool open = m_stripHeight > StripConstants::openThreshold;
    if (m_slides.isEmpty() && open) {
        m_collectionView->setItemSize(QSize(0, 0));
        m_stripHeight -= StripConstants::heightStep;
    } else if (!m_slides.isEmpty() && !open) {
        m_collectionView->setItemSize(QSize(StripConstants::itemSize, StripConstants::itemSize));
        m_stripHeight += StripConstants::heightStep;
    } else {
        return;
    }
    m_collectionView->setFixedHeight(m_stripHeight);
    // open is what the strip was. A closed strip shows nothing: Tab and Ctrl+Tab pass it by, and a
    // focus it held goes to the text.
    if (open && m_collectionView->hasFocus())
        m_editor.contentTextView()->setFocus(Qt::OtherFocusReason);
    m_collectionView->setFocusPolicy(open ? Qt::NoFocus : Qt::StrongFocus);
}

void NoteAttachmentStrip::addAttachmentsAction()
{
    if (m_editor.m_textUnreadable)
        return;
    const QString table = QStringLiteral("NoteView");
    OpenPanel panel(m_editor.hostWindow());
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
    addAttachmentFiles(panel.selectedFiles());
}

void NoteAttachmentStrip::addAttachmentFiles(const QStringList &paths)
{
    struct Job
    {
        std::atomic_bool cancelled { false };
    };
    auto job = std::make_shared<Job>();
    QPointer<QProgressDialog> sheet;
    if (QWidget *window = m_editor.hostWindow()) {
        sheet = new QProgressDialog(
            localizedString(QStringLiteral("NoteView"), QStringLiteral("add-attachments-progress-sheet.title"),
                QStringLiteral("Reading the pictures\u2026")),
            localizedString(
                QStringLiteral("Application"), QStringLiteral("generic.button.cancel"), QStringLiteral("Cancel")),
            0, int(paths.size()), window);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->setAutoClose(false);
        sheet->setAutoReset(false);
        sheet->setMinimumDuration(400);
        sheet->setValue(0);
        QObject::connect(sheet, &QProgressDialog::canceled, sheet, [job] { job->cancelled = true; });
    }
    const quint64 generation = m_editor.m_generation;
    QThreadPool::globalInstance()->start([editor = QPointer(&m_editor), paths, job, sheet, generation] {
        AttachmentReader::Result result = AttachmentReader::readFiles(paths, job->cancelled, [sheet](int done) {
            QMetaObject::invokeMethod(
                qApp,
                [sheet, done] {
                    if (sheet)
                        sheet->setValue(done);
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(
            qApp,
            [editor, sheet, generation, result = std::move(result)] {
                if (sheet) {
                    sheet->hide();
                    sheet->deleteLater();
                }
                if (!editor)
                    return;
                // The typing goes on where it was, not in whatever control took the focus from the sheet.
                editor->makeContentTextViewFirstResponder();
                if (generation == editor->m_generation)
                    editor->m_strip->attachmentFilesRead(result);
                Q_EMIT editor->attachmentsRead();
            },
            Qt::QueuedConnection);
    });
}

void NoteAttachmentStrip::attachmentFilesRead(const AttachmentReader::Result &result)
{
    if (result.cancelled || m_editor.m_textUnreadable)
        return;
    for (const AttachmentReader::File &file : result.files) {
        m_editor.m_paperclips.add(Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()),
            file.filename, file.type, file.data, file.thumbnailData, PaperclipStatus::New });
        m_editor.setDirty(true);
    }
    rebuildSlides();
    if (m_editor.m_dirty)
        m_editor.edited(NoteViewController::EditStamp::Attachments);
    if (result.skipped.isEmpty())
        return;
    const QString table = QStringLiteral("NoteView");
    Alert alert;
    alert.setMessageText(localizedString(table, QStringLiteral("attachments-skipped-alert.message"),
        QStringLiteral("Some files could not be attached.")));
    alert.setInformativeText(localizedString(table, QStringLiteral("attachments-skipped-alert.information"),
                                 QStringLiteral("Only pictures (PNG, JPEG, GIF, BMP, TIFF, WebP) of up to 512 MB "
                                                "can be attached. These files were left out:"))
        + QStringLiteral("\n\n") + result.skipped.join(QLatin1Char('\n')));
    if (QWidget *window = m_editor.hostWindow())
        alert.beginSheetModal(window, {});
    else
        alert.runModal();
}

void NoteAttachmentStrip::deleteAttachmentsAction()
{
    if (m_editor.m_textUnreadable)
        return;
    for (const int row : m_collectionView->selectedItems()) {
        if (row < 0 || row >= m_slides.size())
            continue;
        if (Paperclip *paperclip = m_editor.m_paperclips.paperclipWithIdentifier(m_slides.at(row).attachmentIdentifier))
            paperclip->status = PaperclipStatus::Deleted;
    }
    rebuildSlides();
    m_editor.edited(NoteViewController::EditStamp::Attachments);
}
