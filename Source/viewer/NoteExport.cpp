// SPDX-License-Identifier: MIT
#include "viewer/NoteExport.h"

#include "library/DateFormatter.h"
#include "platform/DeviceCopy.h"
#include "platform/Parallel.h"
#include "platform/PlaintextTemporaries.h"
#include "platform/PrivateDirectory.h"
#include "platform/PrivateFiles.h"
#include "platform/Progress.h"
#include "platform/text/RichText.h"
#include "platform/text/RtfFormat.h"
#include "platform/text/RtfWriter.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextDocument.h"
#include "shared/EntryText.h"
#include "shared/PreparationRunner.h"
#include "store/ContainerReader.h"
#include "store/EntryReads.h"
#include "store/NoteManager.h"
#include "store/SealedFiles.h"
#include "viewer/AttachedPictures.h"

#include <QFileInfo>
#include <QImageReader>
#include <QList>

#include <optional>

namespace {

// Entries whose records are read at once, and whose texts are opened side by side: enough to keep the
// cores busy, few enough to keep memory small (also bounded by TextBytesAtOnce).
constexpr qsizetype BatchSize = 64;
constexpr qint64 TextBytesAtOnce = 32 * 1024 * 1024;
// The widest an attached picture is shown in an exported text, in points: a letter page less its margins.
constexpr qreal ExportPictureWidth = 468;
// Each entry's share of the progress, which its pictures fill as their bytes are written.
constexpr qint64 UnitsPerEntry = 1000;

// One entry as its records gave it, read on the window's thread for the worker.
struct Planned
{
    QString summary;
    QString baseName;
    std::optional<NoteSideFiles> files;
    QString problem; // why it is not written, when its records already say so
};

// What the worker made of one entry.
struct EntryWritten
{
    std::optional<QString> path;
    QString failure;
    QStringList leftOutPictures; // the reasons
};

QString noRecord()
{
    return QStringLiteral("It is no longer in the library.");
}

QString notWritten()
{
    return QStringLiteral("Its file could not be written in the chosen folder.");
}

// The files of a batch of entries, read and written on the worker.
class BatchWriter
{
public:
    BatchWriter(const SideFileReader &files, const QString &folder, const PreparationControl &control,
        qint64 entriesBefore, qint64 units)
        : m_files(files)
        , m_folder(folder)
        , m_control(control)
        , m_shouldStop([&control] { return control.shouldStop(); })
        , m_entriesBefore(entriesBefore)
        , m_units(units)
    { }

    // Stops after the piece under way when asked to; the entry under way then leaves nothing.
    QList<EntryWritten> write(const QList<Planned> &batch)
    {
        QList<EntryWritten> outcomes(batch.size());
        for (qsizetype start = 0; start < batch.size() && !m_control.shouldStop();) {
            // The texts of a group opened side by side, their size bounded.
            qsizetype end = start;
            qint64 bytes = 0;
            while (end < batch.size() && (end == start || bytes < TextBytesAtOnce)) {
                bytes += textFileSize(batch.at(end));
                ++end;
            }
            QList<SideFileReader::Read> texts(end - start);
            Parallel::forEachIndex(end - start, [&](qsizetype i) {
                const Planned &entry = batch.at(start + i);
                if (entry.problem.isEmpty() && entry.files && entry.files->contentFileName)
                    texts[i] = m_files.open(SideFileJournal::Directory::Content, *entry.files->contentFileName);
            });
            for (qsizetype i = start; i < end && !m_control.shouldStop(); ++i) {
                m_entry = m_entriesBefore + i;
                outcomes[i] = writeEntry(batch.at(i), texts[i - start]);
                texts[i - start] = {};
                report((m_entry + 1) * UnitsPerEntry);
            }
            start = end;
        }
        return outcomes;
    }

private:
    qint64 textFileSize(const Planned &entry) const
    {
        if (!entry.files || !entry.files->contentFileName)
            return 0;
        return QFileInfo(m_files.filePath(SideFileJournal::Directory::Content, *entry.files->contentFileName)).size();
    }

    EntryWritten writeEntry(const Planned &entry, const SideFileReader::Read &text)
    {
        EntryWritten outcome;
        if (!entry.problem.isEmpty()) {
            outcome.failure = entry.problem;
            return outcome;
        }
        if (!entry.files->contentFileName) {
            outcome.failure = QStringLiteral("The library holds no record of its text.");
            return outcome;
        }
        if (!text.bytes) {
            outcome.failure = SideFileReader::problemInWords(text.problem, text.reason, QStringLiteral("Its text"));
            return outcome;
        }
        // The content opened under the library's key, so it is the text system's own package: its
        // "TXT.rtf" is written as it stands, and it carries image files exactly when the text holds
        // images. A package that does not unpack is not exported.
        RtfdPackage::Contents contents;
        if (RtfdPackage::unpack(*text.bytes, &contents) != TextReadResult::Ok) {
            outcome.failure = QStringLiteral("Its text is damaged: it cannot be read as text.");
            return outcome;
        }
        const QList<Attachment> &attachments = entry.files->attachments;
        if (attachments.isEmpty()) {
            outcome.path = writeStored(entry.baseName, contents);
            if (!outcome.path)
                outcome.failure = notWritten();
            return outcome;
        }

        // Attached pictures follow the text in a package written anew, each streamed from its sealed
        // file into the package; the text refers to them by name.
        PrivateDirectory package(m_folder, entry.baseName, QStringLiteral("rtfd"));
        if (!package.isValid()) {
            outcome.failure = notWritten();
            return outcome;
        }
        QList<AttachedPictures::Picture> pictures;
        for (qsizetype i = 0; i < attachments.size(); ++i) {
            m_pictureShare = std::pair(i, attachments.size());
            std::optional<AttachedPictures::Picture> picture;
            QString reason;
            switch (streamPicture(package, attachments.at(i), &picture, &reason)) {
            case Fate::Added:
                pictures.append(std::move(*picture));
                break;
            case Fate::LeftOut:
                outcome.leftOutPictures << reason;
                break;
            case Fate::NotWritten:
                return { std::nullopt, notWritten(), {} };
            case Fate::Stopped:
                return {};
            }
        }
        m_pictureShare.reset();
        if (pictures.isEmpty()) {
            // The directory goes: the text is written as it is stored.
            outcome.path = writeStored(entry.baseName, contents);
            if (!outcome.path)
                return { std::nullopt, notWritten(), {} };
            return outcome;
        }

        TextDocument document;
        std::optional<QByteArray> rtf;
        QList<RtfdPackage::File> images;
        if (RichText::readRtfdData(*text.bytes, &document) == TextReadResult::Ok) {
            AttachedPictures::append(document, pictures, QSizeF(ExportPictureWidth, 0));
            rtf = RtfWriter::write(document, &images);
        }
        if (!rtf) {
            // Too much for one text: it goes out as it is stored, without them.
            for (const AttachedPictures::Picture &picture : std::as_const(pictures)) {
                package.removeFile(picture.name);
                outcome.leftOutPictures << QStringLiteral("Its text is too large to take its pictures.");
            }
            pictures.clear();
            rtf = contents.rtf;
            images = contents.images;
        }
        // The writer names a picture's file after the picture unless that name is taken; its bytes are
        // those the text holds for it, which tell it by their buffer.
        QList<bool> placed(pictures.size(), false);
        for (const RtfdPackage::File &image : std::as_const(images)) {
            qsizetype picture = 0;
            while (picture < pictures.size()
                && pictures.at(picture).resource.toByteArray().constData() != image.data.constData())
                ++picture;
            const bool added = picture < pictures.size()
                ? (image.name == pictures.at(picture).name || package.renameFile(pictures.at(picture).name, image.name))
                : package.addFile(image.name, image.data) == PrivateDirectory::Adding::Added;
            if (!added)
                return { std::nullopt, notWritten(), {} };
            if (picture < pictures.size())
                placed[picture] = true;
        }
        for (qsizetype i = 0; i < pictures.size(); ++i) {
            if (!placed.at(i)) {
                package.removeFile(pictures.at(i).name);
                outcome.leftOutPictures << QStringLiteral("The text could not take it.");
            }
        }
        if (package.addFile(RtfdPackage::textFileName, *rtf) != PrivateDirectory::Adding::Added
            || !(outcome.path = package.place()))
            return { std::nullopt, notWritten(), {} };
        return outcome;
    }

    // The stored package as it stands: an .rtf file, or an .rtfd folder when its text holds images.
    std::optional<QString> writeStored(const QString &baseName, const RtfdPackage::Contents &contents) const
    {
        if (contents.images.isEmpty())
            return PrivateFiles::writeFile(m_folder, baseName, QStringLiteral("rtf"), contents.rtf);
        QList<PrivateFiles::NamedFile> files { { RtfdPackage::textFileName, contents.rtf } };
        for (const RtfdPackage::File &image : contents.images)
            files.append({ image.name, image.data });
        return PrivateFiles::writeDirectory(m_folder, baseName, QStringLiteral("rtfd"), files);
    }

    enum class Fate
    {
        Added,
        LeftOut,
        NotWritten, // the package could not be written
        Stopped,
    };
    // The picture's file written into the package from its sealed file, a piece at a time; the reason
    // when it is left out.
    Fate streamPicture(PrivateDirectory &package, const Attachment &attachment,
        std::optional<AttachedPictures::Picture> *added, QString *reason)
    {
        QString name;
        QByteArray kindBytes;
        bool written = false;
        // What the copy into the package came to: none when its file was not even made.
        std::optional<DeviceCopy::Outcome> copied;
        const SideFileReader::Streamed read = m_files.openInPieces(
            SideFileJournal::Directory::Attachment, attachment.identifier,
            [&](ContainerReader &plaintext) {
                kindBytes = plaintext.peek(AttachedPictures::kindBytes);
                const QString kind = RtfFormat::imageType(kindBytes);
                if (kind.isEmpty())
                    return true; // no picture: its check still says whether it is damaged
                name = AttachedPictures::fileName(attachment, kind);
                written = package.addFile(name, [&](QIODevice &file) {
                    copied = copy(plaintext, file);
                    return copied == DeviceCopy::Outcome::Copied;
                }) == PrivateDirectory::Adding::Added;
                return written;
            },
            m_shouldStop);
        if (read.stopped || m_control.shouldStop())
            return Fate::Stopped;
        // The package failed before its picture did.
        if (copied == DeviceCopy::Outcome::WriteFailed || (!name.isEmpty() && !written && !copied))
            return Fate::NotWritten;
        if (read.problem != SideFileReader::Problem::None) {
            if (written)
                package.removeFile(name);
            *reason = SideFileReader::problemInWords(read.problem, read.reason, AttachedPictures::what(attachment));
            return Fate::LeftOut;
        }
        if (!name.isEmpty() && !written)
            return Fate::NotWritten;
        const QSize pixels = name.isEmpty() ? QSize() : QImageReader(package.filePath(name)).size();
        if (!pixels.isValid() || pixels.isEmpty()) {
            if (!name.isEmpty())
                package.removeFile(name);
            *reason = AttachedPictures::what(attachment) + QStringLiteral(" is no picture a text can hold.");
            return Fate::LeftOut;
        }
        added->emplace(AttachedPictures::Picture { name, pixels, kindBytes });
        return Fate::Added;
    }

    // The rest of plaintext into file, the entry's progress moving with it.
    DeviceCopy::Outcome copy(ContainerReader &plaintext, QIODevice &file)
    {
        const qint64 total = std::max<qint64>(1, plaintext.plaintextBound());
        return DeviceCopy::copyRest(plaintext, file, [&] {
            if (m_pictureShare) {
                const auto [index, count] = *m_pictureShare;
                const double done = (index + double(plaintext.sourceBytesRead()) / total) / count;
                report(m_entry * UnitsPerEntry + qint64(done * (UnitsPerEntry - 1)));
            }
        });
    }

    const SideFileReader &m_files;
    const QString &m_folder;
    void report(qint64 done) const { m_control.report(int(done), int(m_units)); }

    const PreparationControl &m_control;
    const std::function<bool()> m_shouldStop;
    qint64 m_entriesBefore = 0;
    qint64 m_units = 0;
    qint64 m_entry = 0;
    // Which picture of how many of the entry is being written.
    std::optional<std::pair<qsizetype, qsizetype>> m_pictureShare;
};
}

NoteExport::NoteExport(NoteManager &store)
    : m_store(store)
{
}

QString NoteExport::baseName(const QDateTime &dateAssigned)
{
    const DateFormatter formatter = DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
        std::nullopt, DateFormatter::Style::Short, DateFormatter::Style::None);
    const QString name = sanitizedFileName(formatter.stringFromDate(dateAssigned));
    return name.isEmpty() ? untitled() : name;
}

NoteExport::Outcome NoteExport::run(const QStringList &noteIdentifiers, const QString &folder)
{
    Progress progress((noteIdentifiers.size() + 1) * UnitsPerEntry);
    const std::optional<SideFileReader> files = m_store.sealedFiles().sideFileReader();
    if (!files) {
        for (qsizetype i = 0; i < noteIdentifiers.size(); ++i)
            m_failures.add(QString(), QStringLiteral("The library could not be read."));
        return Outcome::Finished;
    }
    // The plaintext written under temporary names into the folder goes at the next launch should the
    // program be killed before it is placed.
    const std::unique_ptr<PlaintextTemporaries::Record> record = PlaintextTemporaries::record(folder);
    bool finished = true;
    for (qsizetype start = 0; start < noteIdentifiers.size() && finished; start += BatchSize) {
        // The records of a batch on this thread, in a few reads.
        const QStringList identifiers = noteIdentifiers.mid(start, BatchSize);
        const std::optional<QList<NoteSideFiles>> sideFiles = m_store.sealedFiles().sideFilesOfNotes(identifiers);
        QList<Planned> batch;
        for (qsizetype i = 0; i < identifiers.size(); ++i) {
            Planned planned;
            std::optional<Note> note;
            if (!m_store.entries().readNote(identifiers.at(i), note) || !sideFiles)
                planned.problem = QStringLiteral("The library could not be read.");
            else if (!note)
                planned.problem = noRecord();
            if (note) {
                planned.summary = note->summary;
                planned.baseName = baseName(note->dateAssigned);
            }
            if (sideFiles)
                planned.files = sideFiles->at(i);
            batch.append(std::move(planned));
        }
        QList<EntryWritten> outcomes;
        finished = PreparationRunner::run(
            [&](const PreparationControl &control) {
                outcomes = BatchWriter(*files, folder, control, start, progress.totalUnitCount()).write(batch);
                return !control.shouldStop();
            },
            progress);
        for (qsizetype i = 0; i < outcomes.size(); ++i) {
            const EntryWritten &outcome = outcomes.at(i);
            if (outcome.path) {
                m_written << *outcome.path;
                for (const QString &reason : outcome.leftOutPictures)
                    m_leftOutPictures.add(batch.at(i).summary, reason);
            } else if (!outcome.failure.isEmpty()) {
                // An entry the quit stopped before has neither.
                m_failures.add(batch.at(i).summary, outcome.failure);
            }
        }
    }
    // The new names reach the disk with the folder.
    if (!m_written.isEmpty())
        PrivateFiles::syncDirectory(folder);
    progress.setCompletedUnitCount(progress.totalUnitCount());
    return finished ? Outcome::Finished : Outcome::Stopped;
}
