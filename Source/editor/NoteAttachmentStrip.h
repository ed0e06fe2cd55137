// SPDX-License-Identifier: MIT
#pragma once

#include "editor/AttachmentReader.h"
#include "editor/Slide.h"

#include <QByteArray>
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

    QImage stripImage(const QByteArray &thumbnailData) const;
    void rebuildSlides();
    void updateSlideStripLayout();
    void addAttachmentsAction();
    void addAttachmentFiles(const QStringList &paths);
    void deleteAttachmentsAction();

    // Reads the entry's attachments (their data still sealed) and opens its text and their
    // thumbnails side by side, as the key derivations dominate a load; content is the opened text,
    // none when it does not open. False, loading nothing, when the attachment records cannot be read.
    bool loadContentAndPaperclips(const QString &identifier, std::optional<QByteArray> &content);
    // No attachments, no sealed files held, the strip empty.
    void removeAll();
    // The held attachments become new ones with fresh identifiers and their bytes read; Deleted
    // ones and ones whose data does not open are left out.
    void renewPaperclips();
    std::optional<QByteArray> paperclipData(const QString &identifier) const;
    // Without problems the notice goes, and a check still running is given up.
    void showAttachmentNotice(const QStringList &problems);
    // None when a file could not be sealed or written.
    std::shared_ptr<PreparedSideFiles> writeAttachmentsAhead(const Paperclips &paperclips);

private:
    // Checks the files of the attachments (identifier, file name) on a worker; the notice follows
    // when one of them cannot be read whole.
    void checkAttachments(const QList<std::pair<QString, QString>> &attachments);
    void attachmentFilesRead(const AttachmentReader::Result &result);

    NoteViewController &m_editor;
    QToolButton *m_addAttachmentsButton = nullptr;
    SlideCollectionView *m_collectionView = nullptr;
    QLabel *m_attachmentNotice = nullptr;
    std::shared_ptr<std::atomic_bool> m_attachmentCheckCancelled;
    QList<Slide> m_slides;
    // The strip's height; it alternates between 0 (closed) and one step (open).
    int m_stripHeight = 0;
    // The loaded attachments' sealed data files, open, by identifier: reading and opening them costs
    // time and key derivations, so it waits until the data is needed.
    QHash<QString, std::shared_ptr<QFile>> m_sealedAttachmentData;
};
