// SPDX-License-Identifier: MIT
#pragma once

#include "editor/AttachmentReader.h"
#include "editor/Slide.h"
#include "store/NoteManager.h"
#include "store/Paperclips.h"
#include "store/SealedFiles.h"

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class AttachmentCheck;
class AttachmentFileHold;
class EntryNotice;
class NoteAttachmentStripDelegate;
class PreparedSideFiles;
class SealedAttachmentFiles;
class QLabel;
class QToolButton;
class QWidget;
class SlideCollectionView;

// An entry's attachments in the editor: the list itself (its Paperclips, handed to the store at each
// save), the strip of thumbnails above the text, the paperclip button that adds pictures and the
// notice naming attachments whose files cannot be read. The thumbnails are read and decoded on a
// worker, the files checked on another (AttachmentCheck); what they find comes back here, never to the
// editor. The stored attachments' files are held (AttachmentFileHold), read when their bytes are
// needed, and stay readable after the stored entry is deleted. Every change the user makes is told to
// the delegate, which applies the edit rule.
class NoteAttachmentStrip : public QObject
{
    Q_OBJECT
public:
    struct Constants
    {
        static constexpr int heightStep = 220; // the strip's height moves by this much
        static constexpr int itemSize = 200; // square items while the strip is open
        static constexpr int openThreshold = 20; // a height above this is open
        // New attachments above this many bytes are saved under a progress sheet, their files sealed
        // and written on a worker: on the window's thread they would hold it for over 100 ms.
        static constexpr qint64 longSaveBytes = qint64(16) * 1024 * 1024;
        // An entry shown this long, in milliseconds, once its strip is filled, has its picture files
        // checked: entries passed over quickly cost no reads.
        static constexpr qint64 checkDelay = 1000;
    };

    // The delegate outlives the strip.
    NoteAttachmentStrip(NoteManager &store, NoteAttachmentStripDelegate &delegate);
    // Gives up the work still running on workers.
    ~NoteAttachmentStrip() override;

    // The views, made once each as children of the editor's view, which lays them out (in the order it
    // makes its controls: the order Tab follows starts from it).
    QToolButton *makeAddAttachmentsButton(QWidget *view);
    SlideCollectionView *makeCollectionView(QWidget *view);
    QLabel *makeAttachmentNotice(QWidget *view);
    QToolButton *addAttachmentsButton() const { return m_addAttachmentsButton; }
    SlideCollectionView *collectionView() const { return m_collectionView; }
    QLabel *attachmentNotice() const;
    const QList<Slide> &slides() const { return m_slides; }
    int stripHeight() const { return m_stripHeight; }

    // The entry's attachments, changed in place. A stored attachment's data is read only when it is
    // needed: Existing items hold none.
    Paperclips &paperclips() { return m_paperclips; }
    const Paperclips &paperclips() const { return m_paperclips; }
    // The bytes a save of the New attachments seals or copies: their own, and the files of pictures
    // sealed as they were attached where the file system gives them no second name at once.
    qint64 newAttachmentBytes() const;
    // An entry shown read-only: nothing is attached or deleted, and the paperclip button is off.
    void setReadOnly(bool readOnly);

    // Another entry is shown, or the editor starts over: files still being read for the one before
    // are not attached, its check is given up and its notice goes.
    void beginEntry();
    // Reads the entry's attachment records in one store call. Every file of the attachments is left
    // to a worker (rebuildSlides starts it): the slides show at once, empty, and are drawn as their
    // thumbnails come; an attachment whose data file holds no container or whose thumbnail is missing
    // or does not open leaves the list then. False, loading nothing, when the records cannot be read.
    bool loadPaperclips(const QString &identifier);
    // No attachments, no files held, the strip empty.
    void removeAll();
    // The held attachments become new ones with fresh identifiers and their bytes read; Deleted ones
    // and ones whose data does not open are left out. The stored ones are no longer checked.
    void renewPaperclips();
    // A save stored saved, the attachments as they were when it began: its New ones are stored now
    // and its Deleted ones gone; one added since stays New.
    void paperclipsSaved(const Paperclips &saved);
    // The attachment's bytes: its own, else the stored ones (also after the stored entry was deleted
    // since the load); none when neither opens.
    std::optional<QByteArray> paperclipData(const QString &identifier) const;
    // Whether a save of paperclips stores pictures sealed as they were attached: second names of their
    // files are written ahead for it (writeAttachmentsAhead).
    bool holdsSealedAttachments(const Paperclips &paperclips) const;
    // The files of the New attachments of paperclips written ahead of their save: their bytes sealed
    // and written, and second names given to the pictures sealed as they were attached, on a worker
    // while the window's event loop turns. Without onWorker only the second names, here: links, made
    // at once. None when a file could not be sealed or written.
    std::shared_ptr<PreparedSideFiles> writeAttachmentsAhead(const Paperclips &paperclips, bool onWorker = true);

    // Decoded no larger than the strip draws it (inside the selection frame) at the ratio; safe on
    // any thread.
    static QImage decodeStripImage(const QByteArray &thumbnailData, qreal devicePixelRatio);
    // The strip follows the attachments: kept items stay where they are, new ones are appended,
    // removed and Deleted ones go. Slides whose thumbnail was decoded before show it at once; the
    // others show it once a worker has decoded it.
    void rebuildSlides();
    // It opens with the first item and closes with the last.
    void updateSlideStripLayout();
    // A worker still takes in the files of the shown entry's attachments or decodes thumbnails the
    // slides lack; what it finds comes in as events of the window's thread.
    bool isFilling() const { return m_decodingCancelled != nullptr; }
    // The check of the shown entry's attachment files waits for the strip to be filled or runs.
    bool isChecking() const;
    // Asks for picture files and attaches them.
    void addAttachmentsAction();
    // Makes the files' thumbnails and seals them into the library's folder on a worker, a piece at a
    // time, under a progress sheet whose bar follows the bytes read and that can cancel them, then
    // attaches them in the order given. A quit stops them within the file under way. Files
    // that are no picture or too large, that cannot be read or that the library's folder does not take
    // are named in one alert, each with why.
    void addAttachmentFiles(const QStringList &paths);
    // Marks the attachments of the selected items Deleted; the next save removes them. Counts as an
    // edit even with nothing selected.
    void deleteAttachmentsAction();
    // Without problems the notice goes, and a check still running is given up.
    void showAttachmentNotice(const QStringList &problems);

private:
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
        std::shared_ptr<AttachmentFileHold> files; // Stored: the files it read
        std::optional<QByteArray> sealedThumbnail; // Stored: none when the files cannot be taken
        bool opened = false; // a sealed thumbnail was opened: data is the result
        std::optional<QByteArray> data;
        bool decoded = false; // image is the thumbnail decoded (null when it is no image)
        QImage image;
    };
    // Takes in the attachments' files and opens and decodes the thumbnails the slides still lack, on
    // a worker, in the slides' order; a later call gives up what an earlier one has not done yet and
    // asks for it again.
    void decodeThumbnails();
    // The worker's part, handing each slide's findings to the window's thread as it goes.
    static void fill(const QPointer<NoteAttachmentStrip> &strip, const QList<Thumbnail> &pending,
        const std::shared_ptr<AttachmentFileHold> &files, const SealedFiles::DataOpener &open,
        const std::shared_ptr<std::atomic_bool> &cancelled, qreal ratio);
    void slideFilled(const Filled &filled);
    // The worker given cancelled is done with the slides; the check follows when due.
    void filledAll(const std::shared_ptr<std::atomic_bool> &cancelled);
    // The slides follow the paperclips; no worker is started.
    void refreshSlides();
    // The attachment's files cannot be taken or its thumbnail does not open: a stored one leaves the
    // list, as it was always left out of a load.
    void leaveOut(const QString &identifier);
    // The attachment's thumbnail, opened here when the worker has not opened it yet.
    std::optional<QByteArray> paperclipThumbnailData(const QString &identifier) const;
    // The sealed thumbnail of a stored attachment whose files a worker has not taken in yet, taken
    // now; none when they cannot be taken or were taken in before.
    std::optional<QByteArray> pendingThumbnail(const QString &identifier) const;
    // The stored attachments not read into memory keep their files held; the others are let go.
    void holdStoredFiles();
    // A reading of files ended; generation tells whether it was for the entry shown now.
    // images: the files' thumbnails decoded for the strip.
    void filesRead(const AttachmentReader::Result &result, const QList<QImage> &images, quint64 generation);
    void attachFiles(const AttachmentReader::Result &result, const QList<QImage> &images);
    // The readings of files under way stop within the file each reads (the program quits, the strip goes).
    void stopReadings();

    NoteManager &m_store;
    NoteAttachmentStripDelegate &m_delegate;
    Paperclips m_paperclips;
    bool m_readOnly = false;
    // Counts the entries shown, so that files read for one are not attached to the next.
    quint64 m_generation = 0;
    QToolButton *m_addAttachmentsButton = nullptr;
    SlideCollectionView *m_collectionView = nullptr;
    EntryNotice *m_attachmentNotice = nullptr;
    AttachmentCheck *m_check = nullptr;
    QList<Slide> m_slides;
    // Decoded thumbnails by attachment identifier (an attachment's thumbnail never changes), so that a
    // picture shown once shows at once when its entry comes back; a null image for data that is no
    // image. The cost is in bytes.
    QCache<QString, QImage> m_decodedThumbnails;
    std::shared_ptr<std::atomic_bool> m_decodingCancelled;
    // The strip's height; it alternates between 0 (closed) and one step (open).
    int m_stripHeight = 0;
    // The stored attachments' files, read when their bytes are needed; null when none is held.
    std::shared_ptr<AttachmentFileHold> m_files;
    // The loaded attachments' sealed thumbnails, by identifier, until the worker has opened them.
    QHash<QString, QByteArray> m_sealedThumbnails;
    // The loaded attachments whose files are not taken in yet.
    QSet<QString> m_filesPending;
    // The New attachments' pictures sealed as they were attached, by identifier, until a save stores them.
    QHash<QString, std::shared_ptr<SealedAttachmentFiles>> m_sealed;
    // Whether each reading of files under way is to stop, until its result comes.
    QList<std::shared_ptr<std::atomic_bool>> m_readings;
};
