// SPDX-License-Identifier: MIT
#include "viewer/NotePrinting.h"

#include "library/StringExtensions.h"
#include "platform/Progress.h"
#include "platform/text/RtfFormat.h"
#include "platform/widgets/Alert.h"
#include "shared/PreparationRunner.h"
#include "shared/ViewerTexts.h"
#include "store/EntryReads.h"
#include "store/NoteManager.h"
#include "store/SealedFiles.h"
#include "viewer/AttachedPictures.h"
#include "viewer/LongStoreJob.h"
#include "viewer/NotePrintout.h"

#include <QHash>
#include <QImageReader>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

namespace {

// Each entry's share of the progress: a tenth for reading it, the rest for its pages.
constexpr qint64 UnitsPerPrintedEntry = 100;
constexpr qint64 UnitsToRead = 10;

// One entry as its records gave it, read on the window's thread for the worker.
struct PrintedEntry
{
    QString summary;
    std::optional<NoteSideFiles> files;
    QString problem; // why it is left out, when its records already say so
};

// The kind and size of an attached picture, read from its sealed file once the whole file passed its
// check; none, with the reason, when it is left out or shouldStop answered true.
struct PictureHeader
{
    QString kind;
    QSize pixels;
};
std::optional<PictureHeader> readHeader(
    const SideFileReader &files, const Attachment &attachment, const std::function<bool()> &shouldStop, QString *reason)
{
    PictureHeader header;
    QString failure;
    const SideFileReader::Streamed read = files.openSeekable(
        SideFileJournal::Directory::Attachment, attachment.identifier,
        [&](QIODevice &plaintext) {
            header.kind = RtfFormat::imageType(plaintext.peek(AttachedPictures::kindBytes));
            if (header.kind.isEmpty())
                return true;
            QImageReader reader(&plaintext, header.kind.toLatin1());
            header.pixels = reader.size();
            failure = reader.errorString();
            return true;
        },
        shouldStop);
    if (read.stopped)
        return std::nullopt;
    const QString what = AttachedPictures::what(attachment);
    if (read.problem != SideFileReader::Problem::None)
        *reason = SideFileReader::problemInWords(read.problem, read.reason, what);
    else if (header.kind.isEmpty())
        *reason = what + QStringLiteral(" is no picture a text can hold.");
    else if (!header.pixels.isValid() || header.pixels.isEmpty())
        *reason = QStringLiteral("%1 could not be drawn: %2.").arg(what, failure);
    else
        return header;
    return std::nullopt;
}

// The picture decoded at size from its sealed file, checked whole first; a null image, with the
// reason, when it cannot be.
QImage decodePicture(const SideFileReader &files, const Attachment &attachment, const PictureHeader &header,
    const QSize &size, const std::function<bool()> &shouldStop, QString *reason)
{
    QImage image;
    QString failure;
    const SideFileReader::Streamed read = files.openSeekable(
        SideFileJournal::Directory::Attachment, attachment.identifier,
        [&](QIODevice &plaintext) {
            QImageReader reader(&plaintext, header.kind.toLatin1());
            if (size != header.pixels)
                reader.setScaledSize(size);
            image = reader.read();
            failure = reader.errorString();
            return true;
        },
        shouldStop);
    if (read.stopped)
        return QImage();
    const QString what = AttachedPictures::what(attachment);
    if (read.problem != SideFileReader::Problem::None) {
        *reason = SideFileReader::problemInWords(read.problem, read.reason, what);
        return QImage();
    }
    if (image.isNull())
        *reason = QStringLiteral("%1 could not be drawn: %2.").arg(what, failure);
    return image;
}

// Passes every write on to a file and insists it takes every byte: a write the file takes in part is
// tried again for the rest, whose failure then says why (a write that fails past a full disk's end is
// taken in part without a word). The first failure fails every write after it.
class WrittenWhole : public QIODevice
{
public:
    explicit WrittenWhole(QFileDevice &file)
        : m_file(file)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    bool failed() const { return m_failed; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        for (qint64 done = 0; done < size && !m_failed;) {
            const qint64 written = m_file.write(data + done, size - done);
            if (written <= 0) {
                m_failed = true;
                setErrorString(m_file.errorString());
            }
            done += std::max<qint64>(written, 0);
        }
        return m_failed ? -1 : size;
    }

private:
    QFileDevice &m_file;
    bool m_failed = false;
};

// What a printout that stops early says at its end.
QString stoppedNote(int entriesPrinted, qsizetype entries)
{
    return StringExtensions::fillFormat(ViewerTexts::viewer("print-stopped.note",
                                            "Printing stopped here, as Larkway quit: %ld of the %ld entries "
                                            "chosen are printed whole above this line."),
        { qint64(entriesPrinted), qint64(entries) });
}
}

NotePrinting::NotePrinting(NoteManager &store)
    : m_store(store)
{ }

NotePrinting::Outcome NotePrinting::run(const QStringList &noteIdentifiers, QPrinter &printer)
{
    Progress progress(noteIdentifiers.size() * UnitsPerPrintedEntry + 1);
    // The records on this thread, in a few reads.
    const std::optional<SideFileReader> files = m_store.sealedFiles().sideFileReader();
    const std::optional<QList<NoteSideFiles>> sideFiles = m_store.sealedFiles().sideFilesOfNotes(noteIdentifiers);
    const std::optional<QList<Note>> notes = m_store.entries().notesWithIdentifiers(noteIdentifiers);
    QHash<QString, QString> summaries;
    for (const Note &note : notes.value_or(QList<Note>()))
        summaries.insert(note.identifier, note.summary);
    QList<PrintedEntry> planned;
    for (qsizetype i = 0; i < noteIdentifiers.size(); ++i) {
        PrintedEntry entry;
        entry.summary = summaries.value(noteIdentifiers.at(i));
        if (!files || !sideFiles || !notes)
            entry.problem = QStringLiteral("The library could not be read.");
        else if (!summaries.contains(noteIdentifiers.at(i)))
            entry.problem = QStringLiteral("It is no longer in the library.");
        else if (!sideFiles->at(i).contentFileName)
            entry.problem = QStringLiteral("The library holds no record of its text.");
        if (sideFiles)
            entry.files = sideFiles->at(i);
        planned.append(std::move(entry));
    }
    // A PDF file is written by a writer of the job's own, through a file that takes the file's name only
    // once it is whole (QSaveFile, which checks every write); a printer prints what it is sent.
    if (printer.outputFormat() == QPrinter::PdfFormat)
        m_fileName = printer.outputFileName();
    const QPageLayout pageLayout = printer.pageLayout();
    const int resolution = printer.resolution();
    const QString title = printer.docName();
    const QString creator = printer.creator();

    m_pages = 0;
    const qint64 units = progress.totalUnitCount();
    const Outcome outcome = PreparationRunner::run(
        [&](const PreparationControl &control) {
            if (control.shouldStop())
                return Outcome::Stopped;
            const std::function<bool()> stop = [&control] { return control.shouldStop(); };
            const auto report = [&control, units](qint64 done) { control.report(int(done), int(units)); };
            std::unique_ptr<QSaveFile> file;
            std::unique_ptr<WrittenWhole> written;
            std::unique_ptr<QPdfWriter> writer;
            if (!m_fileName.isEmpty()) {
                file = std::make_unique<QSaveFile>(m_fileName);
                // A printout holds the entries' text in the clear: only its owner may read it. Unbuffered:
                // a write that fails is seen by the write, not lost in a flush.
                if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)
                    || !file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
                    m_failure = file->errorString();
                    return Outcome::NotStarted;
                }
                written = std::make_unique<WrittenWhole>(*file);
                writer = std::make_unique<QPdfWriter>(written.get());
                writer->setPageLayout(pageLayout);
                writer->setResolution(resolution);
                writer->setTitle(title);
                writer->setCreator(creator);
            }
            NotePrintout printout(writer ? static_cast<QPagedPaintDevice &>(*writer) : printer);
            if (!printout.begin())
                return Outcome::NotStarted;

            bool failed = false;
            int entriesPrinted = 0;
            // A file that failed a write takes nothing more: the rest is not printed for nothing.
            for (qsizetype i = 0; i < planned.size() && !failed && !stop() && !(written && written->failed()); ++i) {
                const PrintedEntry &entry = planned.at(i);
                const qint64 before = i * UnitsPerPrintedEntry;
                if (!entry.problem.isEmpty()) {
                    m_leftOut.add(entry.summary, entry.problem);
                    continue;
                }
                const SideFileReader::Read text
                    = files->open(SideFileJournal::Directory::Content, *entry.files->contentFileName);
                if (!text.bytes) {
                    m_leftOut.add(entry.summary,
                        SideFileReader::problemInWords(text.problem, text.reason, QStringLiteral("Its text")));
                    continue;
                }
                // The pictures' kinds and sizes now; each is decoded as its page is painted.
                const QList<Attachment> &attachments = entry.files->attachments;
                QList<NotePrintout::Picture> pictures;
                QStringList leftOutPictures;
                for (qsizetype k = 0; k < attachments.size() && !stop(); ++k) {
                    QString reason;
                    const std::optional<PictureHeader> header = readHeader(*files, attachments.at(k), stop, &reason);
                    if (!header) {
                        if (!reason.isEmpty())
                            leftOutPictures << reason;
                        continue;
                    }
                    const Attachment &attachment = attachments.at(k);
                    pictures.append({ header->pixels, [&, attachment, kind = *header](const QSize &size) {
                                         QString reason;
                                         QImage image = decodePicture(*files, attachment, kind, size, stop, &reason);
                                         if (!reason.isEmpty())
                                             leftOutPictures << reason;
                                         return image;
                                     } });
                    report(before + UnitsToRead * (k + 1) / attachments.size());
                }
                if (stop())
                    break;
                const NotePrintout::Printed printed
                    = printout.printEntry(*text.bytes, pictures, stop, [&](int done, int pages) {
                          report(before + UnitsToRead + (UnitsPerPrintedEntry - UnitsToRead) * done / pages);
                      });
                switch (printed) {
                case NotePrintout::Printed::Whole:
                    ++entriesPrinted;
                    for (const QString &reason : std::as_const(leftOutPictures))
                        m_leftOut.add(entry.summary, reason);
                    break;
                case NotePrintout::Printed::Unreadable:
                    m_leftOut.add(entry.summary, QStringLiteral("Its text is damaged: it cannot be read as text."));
                    break;
                case NotePrintout::Printed::Stopped:
                    break;
                case NotePrintout::Printed::DeviceFailed:
                    failed = true;
                    break;
                }
                report((i + 1) * UnitsPerPrintedEntry);
            }
            const bool stopped = !failed && stop();
            // A printer is sent what it was given whatever follows: the printout says where it stops.
            if (stopped && !file)
                printout.printNote(stoppedNote(entriesPrinted, planned.size()));
            const bool ended = printout.end();
            m_pages = printout.pagesPrinted();
            if (file) {
                // Nothing is left at the file's name unless every byte of it was written and synced.
                if (stopped) {
                    file->cancelWriting();
                    return Outcome::Stopped;
                }
                writer.reset();
                if (written->failed())
                    m_failure = written->errorString();
                else if (failed || !ended)
                    m_failure = QStringLiteral("the printout could not be finished");
                // The commit does not look at its sync.
                else if (::fsync(file->handle()) != 0)
                    m_failure = QString::fromLocal8Bit(std::strerror(errno));
                else if (!file->commit())
                    m_failure = file->errorString();
                if (!m_failure.isEmpty()) {
                    file->cancelWriting();
                    return Outcome::Failed;
                }
                return Outcome::Printed;
            }
            if (stopped)
                return Outcome::Stopped;
            return failed || !ended ? Outcome::Failed : Outcome::Printed;
        },
        progress);
    progress.setCompletedUnitCount(progress.totalUnitCount());
    return outcome;
}

bool NotePrinting::printForPane(
    NoteManager &store, const QStringList &noteIdentifiers, QPrinter &printer, QWidget *pane)
{
    NotePrinting printing(store);
    LongStoreJob job(pane, QStringLiteral("Printing Notes"));
    job.setSheet(ViewerTexts::viewer("print-progress-sheet.title", "Printing\u2026"), noteIdentifiers.size());
    const QPointer<QWidget> window(pane ? pane->window() : nullptr);
    Outcome outcome = Outcome::Stopped;
    job.run([&] {
        outcome = printing.run(noteIdentifiers, printer);
        return outcome == Outcome::Printed;
    });
    // The entries are printed while the window's event loop turns: it may have closed, or the program quit.
    if (outcome == Outcome::Stopped || !window || (outcome == Outcome::Printed && printing.leftOut().isEmpty()))
        return outcome == Outcome::Printed;
    Alert alert;
    const QString file = printing.fileName();
    switch (outcome) {
    case Outcome::Printed:
        alert.setMessageText(ViewerTexts::viewer("print-left-out-alert.message", "Not everything could be printed."));
        alert.setInformativeText(printing.leftOut().lines().join(u'\n'));
        break;
    case Outcome::NotStarted:
        alert.setMessageText(ViewerTexts::viewer("print-failed-alert.message", "The entries could not be printed."));
        alert.setInformativeText(file.isEmpty()
                ? ViewerTexts::viewer(
                    "print-failed-alert.information.printer", "The printer could not be started. Nothing was printed.")
                : StringExtensions::fillFormat(
                    ViewerTexts::viewer("print-failed-alert.information.file",
                        "The file \u201c%@\u201d could not be made: %@. Nothing was printed."),
                    { file, printing.failure() }));
        break;
    case Outcome::Failed:
        alert.setMessageText(ViewerTexts::viewer("print-failed-alert.message", "The entries could not be printed."));
        alert.setInformativeText(file.isEmpty()
                ? StringExtensions::fillFormat(
                    ViewerTexts::viewer("print-failed-alert.information.printer-failed",
                        "The printer failed after %ld page(s): what it printed is not the whole printout."),
                    { qint64(printing.pagesPrinted()) })
                : StringExtensions::fillFormat(
                    ViewerTexts::viewer("print-failed-alert.information.file-failed",
                        "The printout could not be written to \u201c%@\u201d: %@. No file was left there."),
                    { file, printing.failure() }));
        break;
    case Outcome::Stopped:
        break;
    }
    alert.beginSheetModal(window, {});
    return outcome == Outcome::Printed;
}
