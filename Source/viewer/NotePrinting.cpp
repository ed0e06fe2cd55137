// SPDX-License-Identifier: MIT
#include "viewer/NotePrinting.h"

#include "platform/Progress.h"
#include "platform/text/RtfFormat.h"
#include "platform/widgets/Alert.h"
#include "shared/PreparationRunner.h"
#include "shared/ViewerTexts.h"
#include "store/ContainerReader.h"
#include "store/NoteManager.h"
#include "viewer/AttachedPictures.h"
#include "viewer/LongStoreJob.h"

#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QPointer>
#include <QPrinter>
#include <QThread>

#include <cmath>

namespace {

// Each entry's share of the progress, and that of the pages printed after them.
constexpr qint64 UnitsPerPrintedEntry = 100;
// The finest a picture is printed, in pixels per inch of paper: finer than paper shows, and a
// photograph of many megapixels is decoded at a fraction of its size.
constexpr double FinestPrint = 600;

// One entry as its records gave it, read on the window's thread for the worker.
struct PrintedEntry
{
    QString summary;
    std::optional<NoteSideFiles> files;
    QString problem; // why it is left out, when its records already say so
};

// The picture decoded from its sealed file, no wider than maximumWidth pixels; none, with the reason,
// when it is left out or shouldStop answered true.
std::optional<AttachedPictures::Picture> decodePicture(const SideFileReader &files, const Attachment &attachment,
    int maximumWidth, const std::function<bool()> &shouldStop, QString *reason)
{
    QString kind;
    QSize pixels;
    QImage image;
    QString failure;
    const SideFileReader::Streamed read = files.openInPieces(
        SideFileJournal::Directory::Attachment, attachment.identifier,
        [&](ContainerReader &plaintext) {
            kind = RtfFormat::imageType(plaintext.peek(AttachedPictures::kindBytes));
            if (kind.isEmpty())
                return true; // no picture: its check still says whether it is damaged
            QImageReader reader(&plaintext, kind.toLatin1());
            pixels = reader.size();
            if (pixels.isValid() && pixels.width() > maximumWidth)
                reader.setScaledSize(pixels.scaled(maximumWidth, pixels.height(), Qt::KeepAspectRatio));
            image = reader.read();
            failure = reader.errorString();
            // What follows the picture in its file is read through the check alone.
            return true;
        },
        shouldStop);
    if (read.stopped)
        return std::nullopt;
    const QString what = AttachedPictures::what(attachment);
    if (read.problem != SideFileReader::Problem::None)
        *reason = SideFileReader::problemInWords(read.problem, read.reason, what);
    else if (kind.isEmpty())
        *reason = what + QStringLiteral(" is no picture a text can hold.");
    else if (image.isNull() || !pixels.isValid() || pixels.isEmpty())
        *reason = QStringLiteral("%1 could not be drawn: %2.").arg(what, failure);
    else
        return AttachedPictures::Picture { AttachedPictures::fileName(attachment, kind), pixels, image };
    return std::nullopt;
}

}

NotePrinting::NotePrinting(NoteManager &store)
    : m_store(store)
{ }

std::unique_ptr<NotePrintout> NotePrinting::run(const QStringList &noteIdentifiers, QPrinter &printer, bool print)
{
    Progress progress((noteIdentifiers.size() + 1) * UnitsPerPrintedEntry);
    // The records on this thread, in a few reads.
    const std::optional<SideFileReader> files = m_store.sideFileReader();
    const std::optional<QList<NoteSideFiles>> sideFiles = m_store.sideFilesOfNotes(noteIdentifiers);
    const std::optional<QList<Note>> notes = m_store.notesWithIdentifiers(noteIdentifiers);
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

    std::unique_ptr<NotePrintout> printout;
    QThread *const home = QThread::currentThread();
    m_printed = false;
    const qint64 units = progress.totalUnitCount();
    const bool finished = PreparationRunner::run(
        [&](const PreparationControl &control) {
            const std::function<bool()> stop = [&control] { return control.shouldStop(); };
            const auto report = [&control, units](qint64 done) { control.report(int(done), int(units)); };
            printout = std::make_unique<NotePrintout>(printer);
            // Pictures are shown no wider than the page: finer than FinestPrint there is nothing to see.
            const int widest = int(std::ceil(printout->pageSize().width() / 72.0 * FinestPrint));
            for (qsizetype i = 0; i < planned.size() && !stop(); ++i) {
                const PrintedEntry &entry = planned.at(i);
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
                QList<AttachedPictures::Picture> pictures;
                QStringList leftOutPictures;
                for (const Attachment &attachment : entry.files->attachments) {
                    QString reason;
                    if (std::optional<AttachedPictures::Picture> picture
                        = decodePicture(*files, attachment, widest, stop, &reason))
                        pictures.append(std::move(*picture));
                    else if (!stop())
                        leftOutPictures << reason;
                    report(i * UnitsPerPrintedEntry
                        + UnitsPerPrintedEntry * (pictures.size() + leftOutPictures.size())
                            / (entry.files->attachments.size() + 1));
                }
                if (stop())
                    break;
                if (!printout->append(*text.bytes, pictures)) {
                    m_leftOut.add(entry.summary, QStringLiteral("Its text is damaged: it cannot be read as text."));
                    continue;
                }
                for (const QString &reason : std::as_const(leftOutPictures))
                    m_leftOut.add(entry.summary, reason);
                report((i + 1) * UnitsPerPrintedEntry);
            }
            printout->layOut();
            const qint64 entriesDone = planned.size() * UnitsPerPrintedEntry;
            if (print && !stop()) {
                m_printed = printout->print(
                    [&](int printed, int pages) { report(entriesDone + UnitsPerPrintedEntry * printed / pages); },
                    stop);
            }
            printout->moveToThread(home);
            return !stop();
        },
        progress);
    progress.setCompletedUnitCount(progress.totalUnitCount());
    if (!finished) {
        m_printed = false;
        return nullptr;
    }
    return printout;
}

bool NotePrinting::printForPane(
    NoteManager &store, const QStringList &noteIdentifiers, QPrinter &printer, QWidget *pane)
{
    NotePrinting printing(store);
    LongStoreJob job(pane, QStringLiteral("Printing Notes"));
    job.setSheet(ViewerTexts::viewer("print-progress-sheet.title", "Printing\u2026"), noteIdentifiers.size());
    const QPointer<QWidget> window(pane ? pane->window() : nullptr);
    bool finished = true;
    job.run([&] {
        finished = printing.run(noteIdentifiers, printer, true) != nullptr;
        return printing.printed();
    });
    // The entries are printed while the window's event loop turns: it may have closed, or the program quit.
    if (!finished || !window || (printing.printed() && printing.leftOut().isEmpty()))
        return printing.printed();
    Alert alert;
    if (!printing.printed()) {
        alert.setMessageText(ViewerTexts::viewer("print-failed-alert.message", "The entries could not be printed."));
        alert.setInformativeText(ViewerTexts::viewer(
            "print-failed-alert.information", "The printer could not be started, or the printout not written."));
    } else {
        alert.setMessageText(ViewerTexts::viewer("print-left-out-alert.message", "Not everything could be printed."));
        alert.setInformativeText(printing.leftOut().lines().join(u'\n'));
    }
    alert.beginSheetModal(window, {});
    return printing.printed();
}
