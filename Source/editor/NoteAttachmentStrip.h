// SPDX-License-Identifier: MIT
#pragma once

#include "editor/AttachmentReader.h"
#include "editor/Slide.h"
#include "store/NoteManager.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>
#include <utility>

class ClockTimer;
class NoteViewController;
class Paperclips;
class PreparedSideFiles;
class QFile;
class QLabel;
class QToolButton;
class SlideCollectionView;
class StoredAttachmentFiles;

// The editor's attachments: the strip of thumbnails above the text, the paperclip button that adds
// pictures, the notice naming attachments whose files cannot be read, and the sealed data files of
// the loaded attachments, read when their bytes are needed. The attachments themselves are the
// editor's values (its Paperclips); every change goes through the editor's edit rule.
class NoteAttachmentStrip
{
public:
    explicit NoteAttachmentStrip(NoteViewController &editor);
    // Gives up the work still running on workers.
    ~NoteAttachmentStrip();
    // The views, made as children of the editor, which lays them out.
    QToolButton *makeAddAttachmentsButton();
    SlideCollectionView *makeCollectionView();
    QLabel *makeAttachmentNotice();

    SlideCollectionView *collectionView() const { return m_collectionView; }
    QToolButton *addAttachmentsButton() const { return m_addAttachmentsButton; }
    QLabel *attachmentNotice() const { return m_attachmentNotice; }
    const QList<Slide> &slides() const { return m_slides; }
    int stripHeight() const { return m_stripHeight; }

    // Decoded no larger than the strip draws it (inside the selection frame) at the ratio; safe on
    // any thread.
    static QImage decodeStripImage(const QByteArray &thumbnailData, qreal devicePixelRatio);
    // Slides whose thumbnail was decoded before show it at once; the others show it once a worker
    // has decoded it.
    void rebuildSlides();
    // A worker still takes in the files of the shown entry's attachments or decodes thumbnails the
    // slides lack; what it finds comes in as events of the window's thread.
    bool isFilling() const { return m_decodingCancelled != nullptr; }
    // The check of the shown entry's attachment files waits for the strip to be filled or runs.
    bool isChecking() const { return m_check != nullptr; }
    void updateSlideStripLayout();
    void addAttachmentsAction();
    void addAttachmentFiles(const QStringList &paths);
    void deleteAttachmentsAction();

    // Reads the entry's attachment records in one store call and opens its text into content (none
    // when it does not open). Every file of the attachments is left to a worker (rebuildSlides starts
    // it): the slides show at once, empty, and are drawn as their thumbnails come; an attachment
    // whose data file holds no container or whose thumbnail is missing or does not open leaves the
    // list then. False, loading nothing, when the attachment records cannot be read.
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
    // The check of a load's attachment files (identifier, file name), for a worker; the notice
    // follows when one of them cannot be read whole.
    struct Check
    {
        Check(NoteManager::DetachedAttachmentCheck check, QList<std::pair<QString, QString>> attachments)
            : check(std::move(check))
            , attachments(std::move(attachments))
        { }
        const NoteManager::DetachedAttachmentCheck check;
        const QList<std::pair<QString, QString>> attachments;
        bool started = false; // by the window's thread
        std::atomic_bool cancelled = false;
    };
    static void runCheck(const QPointer<NoteViewController> &editor, const std::shared_ptr<Check> &check);
    // Once the strip is filled: the check starts when the entry has stayed shown a moment.
    void checkWhenSettled();
    void cancelCheck();
    void attachmentFilesRead(const AttachmentReader::Result &result);
    // Where a slide's thumbnail comes from.
    enum class Source
    {
        Plain, // the paperclip's own bytes
        Sealed, // a stored thumbnail already read, still to be opened
        Stored, // the attachment's files, not taken in yet
    };
    struct Thumbnail
    {
        QString identifier; // the attachment's
        Source source = Source::Plain;
        QByteArray bytes; // Plain and Sealed
        bool drawn = false; // the slide has its image: only the files are wanted
    };
    // What a worker found for one slide.
    struct Filled
    {
        Thumbnail thumbnail;
        std::shared_ptr<StoredAttachmentFiles> stored; // Stored: the files it took from
        std::optional<NoteManager::SealedAttachmentFiles> files; // Stored: none when they cannot be taken
        bool opened = false; // the sealed thumbnail was opened: data is the result
        std::optional<QByteArray> data;
        bool decoded = false; // image is the thumbnail decoded (null when it is no image)
        QImage image;
    };
    // Takes in the attachments' files and opens and decodes the thumbnails the slides still lack, on
    // a worker, in the slides' order; a later call gives up what an earlier one has not done yet and
    // asks for it again.
    void decodeThumbnails();
    // The worker's part, handing each slide's findings to the window's thread as it goes.
    static void fill(const QPointer<NoteViewController> &editor, const QList<Thumbnail> &pending,
        const std::shared_ptr<StoredAttachmentFiles> &stored, const NoteManager::DataOpener &open,
        const std::shared_ptr<std::atomic_bool> &cancelled, qreal ratio);
    void slideFilled(const Filled &filled);
    // The worker given cancelled is done with the slides; the check follows when due.
    void filledAll(const std::shared_ptr<std::atomic_bool> &cancelled);
    // The slides follow the paperclips; no worker is started.
    void refreshSlides();
    // The attachment's files cannot be taken or its thumbnail does not open: a stored one leaves the
    // list, as it was always left out of a load.
    void leaveOut(const QString &identifier);
    // The files of a stored attachment whose files a worker has not taken in yet, taken now (or
    // waited for); null when they cannot be taken or were taken in before.
    const NoteManager::SealedAttachmentFiles *pendingFiles(const QString &identifier) const;

    NoteViewController &m_editor;
    QToolButton *m_addAttachmentsButton = nullptr;
    SlideCollectionView *m_collectionView = nullptr;
    QLabel *m_attachmentNotice = nullptr;
    // The check of the shown entry's attachment files until its answer has come, and the wait
    // before it starts.
    std::shared_ptr<Check> m_check;
    ClockTimer *m_checkTimer = nullptr;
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
    // The loaded attachments whose files are not taken in yet, and what takes them.
    std::shared_ptr<StoredAttachmentFiles> m_storedFiles;
    QSet<QString> m_filesPending;
};
