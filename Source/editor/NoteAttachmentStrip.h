// SPDX-License-Identifier: MIT
#pragma once

#include "editor/AttachmentReader.h"
#include "editor/Slide.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

class NoteViewController;
class Paperclips;
class PreparedSideFiles;
class QFile;
class QLabel;
class QToolButton;
class SlideCollectionView;

// The editor's attachments: the strip of thumbnails above the text, the paperclip button that adds
// pictures, the notice naming attachments whose files cannot be read, and the sealed data files of
// the loaded attachments, read when their bytes are needed. The attachments themselves are the
// editor's values (its Paperclips); every change goes through the editor's edit rule.
class NoteAttachmentStrip
{
public:
    explicit NoteAttachmentStrip(NoteViewController &editor);
    // The views, made as children of the editor, which lays them out.
    QToolButton *makeAddAttachmentsButton();
    SlideCollectionView *makeCollectionView();
    QLabel *makeAttachmentNotice();

    SlideCollectionView *collectionView() const { return m_collectionView; }
    QToolButton *addAttachmentsButton() const { return m_addAttachmentsButton; }
    QLabel *attachmentNotice() const { return m_attachmentNotice; }
    const QList<Slide> &slides() const { return m_slides; }
    int stripHeight() const { return m_stripHeight; }

    // Decoded no larger than the strip draws it at the ratio; safe on any thread.
    static QImage decodeStripImage(const QByteArray &thumbnailData, qreal devicePixelRatio);
    // Slides whose thumbnail was decoded before show it at once; the others show it once a worker
    // has decoded it.
    void rebuildSlides();
    void updateSlideStripLayout();
    void addAttachmentsAction();
    void addAttachmentFiles(const QStringList &paths);
    void deleteAttachmentsAction();

    // Reads the entry's attachments, their data and thumbnails still sealed, and opens its text into
    // content (none when it does not open). The thumbnails are opened (their key derivations would
    // double the load's time) and decoded on a worker, and drawn as they come; an attachment whose
    // thumbnail does not open leaves the list then. False, loading nothing, when the attachment
    // records cannot be read.
    bool loadContentAndPaperclips(const QString &identifier, std::optional<QByteArray> &content);
    // No attachments, no sealed files held, the strip empty.
    void removeAll();
    // The held attachments become new ones with fresh identifiers and their bytes read; Deleted
    // ones and ones whose data does not open are left out.
    void renewPaperclips();
    std::optional<QByteArray> paperclipData(const QString &identifier) const;
    // The attachment's thumbnail, opened here when the worker has not opened it yet.
    std::optional<QByteArray> paperclipThumbnailData(const QString &identifier) const;
    // Without problems the notice goes, and a check still running is given up.
    void showAttachmentNotice(const QStringList &problems);
    // None when a file could not be sealed or written.
    std::shared_ptr<PreparedSideFiles> writeAttachmentsAhead(const Paperclips &paperclips);

private:
    // Checks the files of the attachments (identifier, file name) on a worker; the notice follows
    // when one of them cannot be read whole.
    void checkAttachments(const QList<std::pair<QString, QString>> &attachments);
    void attachmentFilesRead(const AttachmentReader::Result &result);
    struct Thumbnail
    {
        QString identifier; // the attachment's
        QByteArray bytes;
        bool sealed = false; // still to be opened
    };
    // Opens and decodes on a worker the thumbnails the slides still lack, in their order; a later
    // call gives up what an earlier one has not done yet and asks for it again.
    void decodeThumbnails();
    // data: the thumbnail opened, none when it does not open.
    void thumbnailDecoded(const Thumbnail &thumbnail, const std::optional<QByteArray> &data, const QImage &image);

    NoteViewController &m_editor;
    QToolButton *m_addAttachmentsButton = nullptr;
    SlideCollectionView *m_collectionView = nullptr;
    QLabel *m_attachmentNotice = nullptr;
    std::shared_ptr<std::atomic_bool> m_attachmentCheckCancelled;
    QList<Slide> m_slides;
    // Decoded thumbnails by attachment identifier (an attachment's thumbnail never changes), so that a
    // picture shown once shows at once when its entry comes back; a null image for data that is no
    // image. The cost is in bytes.
    QCache<QString, QImage> m_decodedThumbnails;
    std::shared_ptr<std::atomic_bool> m_decodingCancelled;
    // The strip's height; it alternates between 0 (closed) and one step (open).
    int m_stripHeight = 0;
    // The loaded attachments' sealed data files, open, by identifier: reading and opening them costs
    // time and key derivations, so it waits until the data is needed.
    QHash<QString, std::shared_ptr<QFile>> m_sealedAttachmentData;
    // The loaded attachments' thumbnails, by identifier, until the worker has opened them.
    QHash<QString, QByteArray> m_sealedThumbnails;
};
