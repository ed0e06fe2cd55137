// SPDX-License-Identifier: MIT
#include "editor/NoteAttachmentStrip.h"

#include "editor/NoteViewController.h"
#include "editor/SlideCollectionView.h"
#include "platform/LocalizedStrings.h"
#include "platform/Progress.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/OpenPanel.h"
#include "shared/widgets/ContentTextView.h"
#include "store/EncryptedContainer.h"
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
{ }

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
    content.reset();
    const std::optional<QStringList> attachmentIdentifiers = store.attachments(identifier);
    if (!attachmentIdentifiers)
        return false;
    QList<std::pair<QString, QString>> named;
    for (const QString &attachmentIdentifier : *attachmentIdentifiers) {
        std::optional<Attachment> attachment;
        if (!store.readAttachment(attachmentIdentifier, attachment))
            return false;
        if (!attachment)
            continue;
        named.append({ attachmentIdentifier, attachment->filename });
        const std::optional<QString> path = store.attachmentFilePath(attachmentIdentifier);
        if (!path)
            continue;
        // Only the thumbnail is read; the data file is kept open, so that its bytes can be read
        // when needed even after the stored entry was deleted or changed meanwhile.
        auto file = std::make_shared<QFile>(*path);
        if (!file->open(QIODevice::ReadOnly))
            continue;
        // A data file without a container's shape never opens: it is left out, as it always was.
        const QByteArray head = file->peek(2);
        if (file->size() < EncryptedContainer::headerLength + EncryptedContainer::hmacLength || head.size() < 2
            || head.at(0) != EncryptedContainer::formatVersion || head.at(1) != EncryptedContainer::passwordOptions)
            continue;
        // Opened with its key derivations on a worker, which leaves the attachment out when it
        // does not open.
        if (const std::optional<QByteArray> thumbnail = store.sealedAttachmentThumbnailData(attachmentIdentifier)) {
            m_sealedAttachmentData.insert(attachmentIdentifier, file);
            m_sealedThumbnails.insert(attachmentIdentifier, *thumbnail);
            paperclips.add(Paperclip { attachmentIdentifier, attachment->filename, attachment->type, std::nullopt,
                std::nullopt, PaperclipStatus::Existing });
        }
    }
    content = store.contentData(identifier);
    // After the text: the check's key derivations would compete with the text's.
    checkAttachments(named);
    return true;
}

void NoteAttachmentStrip::checkAttachments(const QList<std::pair<QString, QString>> &attachments)
{
    const NoteManager::DetachedAttachmentCheck check = m_editor.store().detachedAttachmentCheck();
    if (!check || attachments.isEmpty())
        return;
    // Every file is read whole to check it, which takes a while for large pictures: on a worker, given
    // up when another entry is shown meanwhile.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_attachmentCheckCancelled = cancelled;
    const quint64 generation = m_editor.m_generation;
    QThreadPool::globalInstance()->start([editor = QPointer(&m_editor), check, attachments, cancelled, generation] {
        QStringList problems;
        for (const auto &[identifier, filename] : attachments) {
            if (*cancelled)
                return;
            if (const std::optional<QString> problem = check(identifier))
                problems.append(filename + QStringLiteral(": ") + *problem);
        }
        QMetaObject::invokeMethod(
            qApp,
            [editor, generation, problems] {
                if (editor && editor->m_generation == generation)
                    editor->m_strip->showAttachmentNotice(problems);
            },
            Qt::QueuedConnection);
    });
}

void NoteAttachmentStrip::showAttachmentNotice(const QStringList &problems)
{
    if (problems.isEmpty()) {
        if (m_attachmentCheckCancelled)
            *m_attachmentCheckCancelled = true;
        m_attachmentCheckCancelled.reset();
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
    const auto file = m_sealedAttachmentData.constFind(identifier);
    if (file == m_sealedAttachmentData.constEnd())
        return std::nullopt;
    QFile &sealed = **file;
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
    rebuildSlides();
}

std::optional<QByteArray> NoteAttachmentStrip::paperclipThumbnailData(const QString &identifier) const
{
    if (const Paperclip *paperclip = m_editor.m_paperclips.paperclipWithIdentifier(identifier);
        paperclip && paperclip->thumbnailData)
        return paperclip->thumbnailData;
    const auto sealed = m_sealedThumbnails.constFind(identifier);
    if (sealed == m_sealedThumbnails.constEnd())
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
    // Decoded no larger than the strip draws it: a smaller decode is faster, and painting then
    // scales no further.
    QBuffer buffer;
    buffer.setData(thumbnailData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize bound = QSize(StripConstants::itemSize, StripConstants::itemSize) * devicePixelRatio;
    if (const QSize size = reader.size();
        size.isValid() && (size.width() > bound.width() || size.height() > bound.height()))
        reader.setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    return reader.read();
}

void NoteAttachmentStrip::rebuildSlides()
{
    const Paperclips &paperclips = m_editor.m_paperclips;
    for (qsizetype i = m_slides.size() - 1; i >= 0; --i) {
        const Paperclip *paperclip = paperclips.paperclipWithIdentifier(m_slides.at(i).attachmentIdentifier);
        if (!paperclip || paperclip->status == PaperclipStatus::Deleted)
            m_slides.removeAt(i);
    }
    for (const Paperclip &paperclip : paperclips) {
        if (paperclip.status == PaperclipStatus::Deleted
            || (!paperclip.thumbnailData && !m_sealedThumbnails.contains(paperclip.identifier)))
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
    decodeThumbnails();
}

void NoteAttachmentStrip::decodeThumbnails()
{
    if (m_decodingCancelled)
        *m_decodingCancelled = true;
    m_decodingCancelled.reset();
    // The thumbnails the slides still lack, opened ones and sealed ones.
    QList<Thumbnail> pending;
    QList<QByteArray> sealed;
    for (const Slide &slide : std::as_const(m_slides)) {
        if (!slide.thumbnailImage.isNull() || m_decodedThumbnails.contains(slide.attachmentIdentifier))
            continue;
        const Paperclip *paperclip = m_editor.m_paperclips.paperclipWithIdentifier(slide.attachmentIdentifier);
        if (paperclip && paperclip->thumbnailData) {
            pending.append({ slide.attachmentIdentifier, *paperclip->thumbnailData, false });
        } else if (const auto stored = m_sealedThumbnails.constFind(slide.attachmentIdentifier);
                   stored != m_sealedThumbnails.constEnd()) {
            pending.append({ slide.attachmentIdentifier, *stored, true });
            sealed.append(*stored);
        }
    }
    if (pending.isEmpty())
        return;
    const NoteManager::DataOpener open = sealed.isEmpty() ? NoteManager::DataOpener() : m_editor.store().dataOpener();
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_decodingCancelled = cancelled;
    const qreal ratio = m_collectionView->devicePixelRatioF();
    QThreadPool::globalInstance()->start([editor = QPointer(&m_editor), pending, sealed, open, cancelled, ratio] {
        // The sealed ones' key derivations all side by side first.
        const QList<std::optional<QByteArray>> opened
            = open ? open(sealed) : QList<std::optional<QByteArray>>(sealed.size());
        qsizetype next = 0;
        for (Thumbnail thumbnail : pending) {
            if (*cancelled)
                return;
            std::optional<QByteArray> data = thumbnail.bytes;
            if (thumbnail.sealed)
                data = opened.at(next++);
            QImage image = data ? decodeStripImage(*data, ratio) : QImage();
            QMetaObject::invokeMethod(
                qApp,
                [editor, thumbnail = std::move(thumbnail), data = std::move(data), image = std::move(image)] {
                    if (editor)
                        editor->m_strip->thumbnailDecoded(thumbnail, data, image);
                },
                Qt::QueuedConnection);
        }
    });
}

void NoteAttachmentStrip::thumbnailDecoded(
    const Thumbnail &thumbnail, const std::optional<QByteArray> &data, const QImage &image)
{
    const QString &identifier = thumbnail.identifier;
    if (thumbnail.sealed) {
        Paperclip *paperclip = m_editor.m_paperclips.paperclipWithIdentifier(identifier);
        // Still this editor's attachment, waiting for its thumbnail (not one of another entry shown
        // meanwhile).
        const bool waiting = paperclip && !paperclip->thumbnailData && m_sealedThumbnails.contains(identifier);
        if (!data) {
            // As an attachment whose thumbnail does not open was always left out of a load.
            if (waiting && paperclip->status == PaperclipStatus::Existing) {
                m_editor.m_paperclips.removePaperclip(identifier);
                m_sealedAttachmentData.remove(identifier);
                m_sealedThumbnails.remove(identifier);
                rebuildSlides();
            }
            return;
        }
        if (waiting) {
            paperclip->thumbnailData = data;
            m_sealedThumbnails.remove(identifier);
        }
    }
    m_decodedThumbnails.insert(identifier, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    for (qsizetype row = 0; row < m_slides.size(); ++row) {
        Slide &slide = m_slides[row];
        if (slide.attachmentIdentifier != identifier || !slide.thumbnailImage.isNull())
            continue;
        slide.thumbnailImage = image;
        m_collectionView->setThumbnail(int(row), image);
    }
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
    // A closed strip shows nothing: Tab and Ctrl+Tab pass it by, and a focus it held goes to the text.
    const bool opened = m_stripHeight > StripConstants::openThreshold;
    if (!opened && m_collectionView->hasFocus())
        m_editor.contentTextView()->setFocus(Qt::OtherFocusReason);
    m_collectionView->setFocusPolicy(opened ? Qt::StrongFocus : Qt::NoFocus);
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
