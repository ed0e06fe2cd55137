// SPDX-License-Identifier: MIT
#include "editor/NoteAttachmentStrip.h"

#include "editor/NoteViewController.h"
#include "editor/SlideCollectionView.h"
#include "platform/LocalizedStrings.h"
#include "platform/Progress.h"
#include "platform/widgets/Alert.h"
#include "platform/widgets/ModalDialog.h"
#include "platform/widgets/OpenPanel.h"
#include "store/EncryptedContainer.h"
#include "store/IdentifierPrefixes.h"
#include "store/NoteManager.h"
#include "store/PreparedSideFiles.h"
#include "store/RealmManager.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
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

NoteAttachmentStrip::NoteAttachmentStrip(NoteViewController &editor)
    : m_editor(editor)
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
    content.reset();
    const std::optional<QStringList> attachmentIdentifiers = store.attachments(identifier);
    if (!attachmentIdentifiers)
        return false;
    struct Stored
    {
        QString identifier;
        Attachment attachment;
        std::shared_ptr<QFile> sealedFile;
    };
    QList<Stored> stored;
    QList<std::pair<QString, QString>> named;
    // The text first, then one thumbnail for each attachment.
    QList<QByteArray> sealed { store.sealedContentData(identifier).value_or(QByteArray()) };
    const RealmManager *realm = store.realmManager();
    const QDir attachments(realm ? realm->attachmentDirectoryPath() : QString());
    for (const QString &attachmentIdentifier : *attachmentIdentifiers) {
        std::optional<Attachment> attachment;
        if (!store.readAttachment(attachmentIdentifier, attachment))
            return false;
        if (!attachment)
            continue;
        named.append({ attachmentIdentifier, attachment->filename });
        if (!realm || !IdentifierPrefixes::isIdentifier(attachmentIdentifier, IdentifierPrefixes::attachment()))
            continue;
        // Only the thumbnail is read; the data file is kept open, so that its bytes can be read
        // when needed even after the stored entry was deleted or changed meanwhile.
        auto file = std::make_shared<QFile>(attachments.filePath(attachmentIdentifier));
        if (!file->open(QIODevice::ReadOnly))
            continue;
        // A data file without a container's shape never opens: it is left out, as it always was.
        const QByteArray head = file->peek(2);
        if (file->size() < EncryptedContainer::headerLength + EncryptedContainer::hmacLength || head.size() < 2
            || head.at(0) != EncryptedContainer::formatVersion || head.at(1) != EncryptedContainer::passwordOptions)
            continue;
        if (const std::optional<QByteArray> thumbnail = store.sealedAttachmentThumbnailData(attachmentIdentifier)) {
            stored.append({ attachmentIdentifier, *attachment, file });
            sealed.append(*thumbnail);
        }
    }
    const QList<std::optional<QByteArray>> opened = store.openSealedDataList(sealed);
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const std::optional<QByteArray> &thumbnail = opened.at(i + 1);
        if (!thumbnail)
            continue;
        const Stored &item = stored.at(i);
        m_sealedAttachmentData.insert(item.identifier, item.sealedFile);
        paperclips.add(Paperclip { item.identifier, item.attachment.filename, item.attachment.type, std::nullopt,
            thumbnail, PaperclipStatus::Existing });
    }
    checkAttachments(named);
    content = opened.at(0);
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
    rebuildSlides();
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
        paperclip.identifier = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment());
        paperclip.status = PaperclipStatus::New;
        paperclips.add(paperclip);
    }
    m_editor.m_paperclips = paperclips;
    m_sealedAttachmentData.clear();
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

QImage NoteAttachmentStrip::stripImage(const QByteArray &thumbnailData) const
{
    // Decoded no larger than the strip draws it: a smaller decode is faster, and painting then
    // scales no further.
    QBuffer buffer;
    buffer.setData(thumbnailData);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize bound
        = QSize(StripConstants::itemSize, StripConstants::itemSize) * m_collectionView->devicePixelRatioF();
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
        if (paperclip.status == PaperclipStatus::Deleted || !paperclip.thumbnailData)
            continue;
        const bool shown = std::any_of(m_slides.cbegin(), m_slides.cend(),
            [&](const Slide &slide) { return slide.attachmentIdentifier == paperclip.identifier; });
        if (shown)
            continue;
        m_slides.append(Slide { paperclip.identifier, stripImage(*paperclip.thumbnailData), paperclip.filename });
    }
    m_collectionView->reloadData(m_slides);
    updateSlideStripLayout();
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
