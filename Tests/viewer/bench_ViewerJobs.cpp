// SPDX-License-Identifier: MIT
// The viewer window's long jobs on 1,000 entries. Empty Trash of 1,000 entries with 3,000 files
// (content, attachment, thumbnail), with the file system's own unlink and with each unlink made
// 3 ms slow: the request from its start to its notifications, the longest the main thread went
// without drawing the sheet, and how long after the notifications the files were gone. Import of
// 1,000 small text files and export of 1,000 entries, each beside its floor measured in the same
// run: reading and converting the files plus the store's add; opening the content files plus
// writing and syncing the exported files. Given Trash sizes (bench_ViewerJobs 1000 10000), only
// Empty Trash of each is measured: the longest the sheet goes undrawn and the event loop stalls.
// With --big-picture N, an entry with one picture of N MB: attaching it, its first save and Copy To
// from the Entry menu and from the list, each beside the container's own seal and open of the same
// bytes measured in the same run, then File > Export and Print to a PDF file of the same entry, each
// with the longest step of the window's thread while it ran (by the wall clock and by its CPU time)
// and how far the resident memory rose at its highest.
// With --big-text N, a text file of about N MB: its import, whose last step (the request that stores the
// entry, and its notifications: the list's new row and the calendar's mark) is the one that tells, until
// its row is in the list; then showing it by its selection in the list, until its text is laid out, Copy
// To from the Entry menu and Print to a PDF file while it shows; its save, one key typed at its start,
// then another entry selected; and leaving it unedited. Each measured as the picture's jobs are, beside
// the container's seal and open of the same bytes. Then typing: 60 keys typed into the text while it
// opens again (the longest step counted from when it shows, until the keys are in it and it is laid
// out), and 10 keys at its start and 10 in its middle, one a turn as a quick typist's come (the longest
// step is the slowest key, drawn).
// With --many-pictures N, one entry with N photographs of 4000 x 3000 pixels (30 MB each, as a camera's
// motion photo is): attaching them at once, the save that stores them, showing the entry in another
// window until every thumbnail is drawn, Copy To from the Entry menu, then File > Export and Print to a
// PDF file of it, each measured as the picture's jobs are.
// With --big-import N, File > Import of one file of about N MB of each kind the import takes (.txt,
// .md, .rtf, .html, an .rtfd package of text and one whose pictures make its size): the time, the
// longest step of the window's thread and how often a 10 ms timer on it fired meanwhile. A kind
// after N (".txt", ".rtfd of pictures") takes that one alone.
#include "editor/NoteViewController.h"
#include "list/InterfaceNote.h"
#include "list/ListViewController.h"
#include "platform/Application.h"
#include "platform/NotificationCenter.h"
#include "platform/Progress.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "platform/text/RichText.h"
#include "platform/text/RtfdPackage.h"
#include "platform/text/TextDocument.h"
#include "platform/widgets/Alert.h"
#include "shared/EntryText.h"
#include "shared/widgets/ContentTextView.h"
#include "shell/AppDelegate.h"
#include "store/EncryptedContainer.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/NoteManagerNotifications.h"
#include "store/RealmManager.h"
#include "store/SaveRequest.h"
#include "store/SealedFiles.h"
#include "support/MemoryKeychain.h"
#include "support/PeakMemory.h"
#include "support/StoreFolders.h"
#include "support/TimerTurns.h"
#include "support/ViewerWindowSupport.h"
#include "viewer/ProgressViewController.h"
#include "viewer/WindowController.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTextCursor>
#include <QImageWriter>
#include <QPrinter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

constexpr int Entries = 1000;
const QString Trash = HardcodedFolderIdentifiers::trash();

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

Note textNote(const QString &folder, const QString &text, const QDateTime &when, Paperclips paperclips = Paperclips())
{
    TextDocument document;
    document.setPlainText(text);
    const std::optional<ContentParts> parts = attributedContentParts(document);
    return Note::initWithNewIdentifier(folder, parts->summary, parts->searchable, when, when, when,
        QStringLiteral("Europe/Berlin"), false, QString(), 0, 0, parts->contentData, paperclips, TagAssignmentLog());
}

QString paragraph(int i)
{
    return QStringLiteral("Entry %1. The morning was grey and the lake lay still under a low sky; we walked the "
                          "shore path to the old boathouse and back, and talked about the summer.")
        .arg(i);
}

// Fills the Trash with entries that each have one attachment: three files an entry.
void fillTrash(NoteManager &store, int entries = Entries)
{
    const QByteArray data = png(64, 48), thumbnail = png(16, 12);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int start = 0; start < entries; start += 100) {
        SaveRequest request;
        for (int i = start; i < std::min(entries, start + 100); ++i) {
            Paperclips paperclips;
            paperclips.add(Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()),
                QStringLiteral("photo.png"), QStringLiteral("public.png"), data, thumbnail, PaperclipStatus::New });
            request.addNote(textNote(Trash, paragraph(i), now, paperclips));
        }
        if (!store.executeSaveRequest(request))
            qFatal("cannot fill the Trash");
    }
}

qint64 sideFileCount(NoteManager &store)
{
    return QDir(*store.contentDirectoryPath()).count() - 2 + QDir(*store.attachmentDirectoryPath()).count() - 2;
}

// Times the drawing of progress sheets.
class SheetPaints : public QObject
{
public:
    QList<qint64> times;
    QElapsedTimer clock;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && qobject_cast<ProgressViewController *>(widget->window()))
                times << clock.nsecsElapsed();
        }
        return false;
    }
};

// The time of one unlink(2) here, in milliseconds: synced files, as the library's are, removed
// one after another.
double unlinkFloor(NoteManager &store)
{
    const QDir folder(*store.attachmentDirectoryPath());
    QStringList paths;
    for (int i = 0; i < 3 * Entries; ++i) {
        paths << folder.filePath(QStringLiteral("floor-%1").arg(i));
        QFile file(paths.last());
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(600, 'x'));
        file.flush();
        ::fsync(file.handle());
    }
    QElapsedTimer timer;
    timer.start();
    for (const QString &path : std::as_const(paths))
        ::unlink(QFile::encodeName(path).constData());
    return timer.nsecsElapsed() / 1e6 / paths.size();
}

void emptyTrash(NoteManager &store, WindowController &window, int unlinkMilliseconds)
{
    const double unlink = unlinkFloor(store);
    fillTrash(store);
    const qint64 files = sideFileCount(store);
    if (unlinkMilliseconds > 0) {
        store.realmManager()->setSideFileRemover([unlinkMilliseconds](const QString &path) {
            std::this_thread::sleep_for(std::chrono::milliseconds(unlinkMilliseconds));
            return ::unlink(QFile::encodeName(path).constData()) == 0;
        });
    }
    SheetPaints paints;
    qApp->installEventFilter(&paints);
    QObject observer;
    qint64 notified = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, NoteManagerNotifications::notesDeleted(),
        [&](const Notification &) { notified = paints.clock.nsecsElapsed(); });
    paints.clock.start();
    window.emptyTrashAction(nullptr);
    const qint64 returned = paints.clock.nsecsElapsed();
    qApp->removeEventFilter(&paints);
    // The main thread is free again: the files go while it turns. Polled sparingly: listing the
    // folders contends with the removals for them.
    while (sideFileCount(store) > 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(20);
    }
    const qint64 gone = paints.clock.nsecsElapsed();

    qint64 stall = 0, last = 0;
    for (qint64 time : paints.times + QList<qint64> { returned }) {
        stall = std::max(stall, time - last);
        last = time;
    }
    // Every file removed one after another, plus half a second.
    const double budget = files * (unlinkMilliseconds + unlink) + 500;
    std::printf("empty a Trash of %d entries with %lld files, unlink %s (%.2f ms here%s): request %.0f ms (target "
                "under 1000), longest without drawing the sheet %.0f ms (target under 250), files gone %.0f ms after "
                "the notifications (target under %.0f: files x unlink time + 500)\n",
        Entries, qlonglong(files), unlinkMilliseconds ? "made 3 ms slow" : "as is", unlink,
        unlinkMilliseconds ? " before the 3 ms" : "", notified / 1e6, stall / 1e6, (gone - notified) / 1e6, budget);
    NotificationCenter::defaultCenter().removeObserver(&observer);
    store.realmManager()->setSideFileRemover([](const QString &path) {
        return ::unlink(QFile::encodeName(path).constData()) == 0;
    });
}

// Empty Trash of a large Trash: the longest the sheet went undrawn and the longest the event loop
// went without turning (a 0-ms timer's lateness). The Trash is filled without syncing each file.
void emptyLargeTrash(NoteManager &store, WindowController &window, int entries)
{
    store.realmManager()->setSideFileWriter([](const QString &path, const QByteArray &bytes) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && file.write(bytes) == bytes.size();
    });
    fillTrash(store, entries);
    SheetPaints paints;
    qApp->installEventFilter(&paints);
    // A 0-ms timer: each firing is a turn of the event loop.
    qint64 lastTurn = 0, longestTurn = 0;
    qint64 jobStart = 0, jobEnd = 0;
    QTimer turns;
    turns.setInterval(0);
    QObject::connect(&turns, &QTimer::timeout, [&] {
        const qint64 now = paints.clock.nsecsElapsed();
        longestTurn = std::max(longestTurn, now - lastTurn);
        lastTurn = now;
    });
    paints.clock.start();
    turns.start();
    bool done = false;
    QTimer::singleShot(0, &window, [&] {
        jobStart = paints.clock.nsecsElapsed();
        window.emptyTrashAction(nullptr);
        jobEnd = paints.clock.nsecsElapsed();
        done = true;
    });
    // Until the loop turned once after the job.
    while (!done || lastTurn <= jobEnd)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (store.journals().trashNoteCount() != 0)
        qFatal("the Trash was not emptied");
    turns.stop();
    qApp->removeEventFilter(&paints);

    qint64 stall = 0, last = 0;
    for (qint64 time : paints.times + QList<qint64> { jobEnd }) {
        stall = std::max(stall, time - last);
        last = time;
    }
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("empty a Trash of %d entries with one picture each: the job %.0f ms, longest without drawing the "
                "sheet %.0f ms (target under 100), longest event-loop gap %.0f ms, load %.1f\n",
        entries, (jobEnd - jobStart) / 1e6, stall / 1e6, longestTurn / 1e6, load[0]);
    std::fflush(stdout);
    store.realmManager()->waitForSideFileRemovals();
}

void import(NoteManager &store, WindowController &window)
{
    QTemporaryDir folder;
    QStringList paths;
    for (int i = 0; i < Entries; ++i) {
        paths << QDir(folder.path()).filePath(QStringLiteral("note %1.txt").arg(i));
        QFile file(paths.last());
        file.open(QIODevice::WriteOnly);
        file.write((paragraph(i) + '\n' + paragraph(i + 1)).toUtf8());
    }
    const QString floorJournal = TestSupport::addFolder(store, QStringLiteral("Floor"));
    const QString journal = TestSupport::addFolder(store, QStringLiteral("Imported"));

    QElapsedTimer timer;
    timer.start();
    SaveRequest request;
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    for (const QString &path : paths) {
        TextDocument text;
        RichText::readFile(path, &text);
        const std::optional<ContentParts> parts = attributedContentParts(text);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        request.addNote(Note::initWithNewIdentifier(floorJournal, parts->summary, parts->searchable, now, now, now,
            zone, false, QString(), 0, 0, parts->contentData, Paperclips(), TagAssignmentLog()));
    }
    store.executeSaveRequest(request);
    const double floor = timer.nsecsElapsed() / 1e6;

    window.selectFolderWithIdentifier(journal);
    timer.restart();
    window.importFiles(paths);
    const double imported = timer.nsecsElapsed() / 1e6;
    if (store.journals().noteCount(journal) != Entries)
        qFatal("the import stored %lld entries", qlonglong(store.journals().noteCount(journal).value_or(-1)));
    std::printf("import %d small text files: %.0f ms (%.2fx the floor of %.0f ms: reading and converting, the "
                "store's add)\n",
        Entries, imported, imported / floor, floor);
}

void exportEntries(NoteManager &store, WindowController &window)
{
    const QString journal = TestSupport::addFolder(store, QStringLiteral("To export"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList identifiers;
    for (int start = 0; start < Entries; start += 100) {
        SaveRequest request;
        for (int i = start; i < start + 100; ++i) {
            const Note note = textNote(journal, paragraph(i), now.addSecs(-i * 86400));
            identifiers << note.identifier;
            request.addNote(note);
        }
        store.executeSaveRequest(request);
    }
    QTemporaryDir floorFolder, folder;

    QElapsedTimer timer;
    timer.start();
    QList<QByteArray> sealed;
    for (const QString &identifier : identifiers)
        sealed << *store.sealedFiles().sealedContentData(identifier);
    const QList<std::optional<QByteArray>> opened = store.sealedFiles().openSealedDataList(sealed);
    for (qsizetype i = 0; i < opened.size(); ++i) {
        RtfdPackage::Contents contents;
        RtfdPackage::unpack(*opened.at(i), &contents);
        QFile file(QDir(floorFolder.path()).filePath(QStringLiteral("%1.rtf").arg(i)));
        file.open(QIODevice::WriteOnly);
        file.write(contents.rtf);
        file.flush();
        ::fsync(file.handle());
    }
    const double floor = timer.nsecsElapsed() / 1e6;

    timer.restart();
    window.exportNotes(identifiers, folder.path());
    const double exported = timer.nsecsElapsed() / 1e6;
    if (QDir(folder.path()).count() - 2 != uint(Entries))
        qFatal("the export wrote %u files", QDir(folder.path()).count() - 2);
    std::printf("export %d entries: %.0f ms (%.2fx the floor of %.0f ms: opening the content files, writing and "
                "syncing)\n",
        Entries, exported, exported / floor, floor);
}

// A photograph of bytes as a camera's motion photo is one: a JPEG of width x height pixels of noise,
// followed past its end by the rest of the bytes (the film such a photo carries), which viewers pass
// over.
QByteArray motionPhoto(qint64 size, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        QRandomGenerator::global()->fillRange(
            reinterpret_cast<quint32 *>(image.scanLine(y)), image.bytesPerLine() / int(sizeof(quint32)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(image))
        qFatal("cannot make the picture");
    if (bytes.size() < size) {
        const qsizetype start = bytes.size();
        bytes.resize(size);
        QRandomGenerator::global()->fillRange(
            reinterpret_cast<quint32 *>(bytes.data() + start), (size - start) / qsizetype(sizeof(quint32)));
    }
    return bytes;
}

// A photograph of N MB: 24 megapixels.
QByteArray bigPicture(qint64 megabytes)
{
    return motionPhoto(megabytes * 1000 * 1000, 6000, 4000);
}

// What one job of the window cost: run from the event loop, which turns until done() holds, its time
// from its start until done, the longest step of the window's thread meanwhile (between two turns
// of a 0-ms timer) by the wall clock with the thread's CPU time in it, how far the resident memory
// rose at its highest, and how often a 10 ms timer fired.
struct JobCost
{
    double ms = 0;
    double longestStepMs = 0;
    double longestStepCpuMs = 0;
    qint64 peakGrowthBytes = -1;
    int tenMsFirings = 0;
};
// With countStepsFrom, the longest step is counted from when the job calls the function it is given.
JobCost measureJob(const std::function<void()> &job, const std::function<bool()> &done,
    const std::function<void(const std::function<void()> &countSteps)> &countStepsFrom = {})
{
    JobCost cost;
    cost.peakGrowthBytes = PeakMemory::growth([&] {
        QElapsedTimer clock;
        std::optional<TestSupport::TimerTurns> steps;
        std::optional<TestSupport::TimerTurns> tenMs;
        qint64 started = -1;
        if (countStepsFrom)
            countStepsFrom([&] { steps.emplace(0); });
        QTimer::singleShot(0, [&] {
            steps.emplace(0);
            tenMs.emplace(10);
            clock.start();
            started = 0;
            job();
        });
        while (started < 0 || !done())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        cost.ms = clock.nsecsElapsed() / 1e6;
        cost.tenMsFirings = tenMs->count();
        tenMs.reset();
        // One turn more, so that a job that returned late is counted.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        cost.longestStepMs = steps->longestWallStep().wallNs / 1e6;
        cost.longestStepCpuMs = steps->longestWallStep().cpuNs / 1e6;
    });
    return cost;
}

// Prints the cost of a job of the window on subject ("a 300 MB picture", "a 15 MB text"), with how many
// times floorMs (the container's seal and open of the same bytes, measured in the same run) it took,
// when it has one; of joins the two ("type in a 15 MB text").
void reportJob(const char *job, const QString &subject, const JobCost &cost, double floorMs = 0, const char *of = "of")
{
    std::printf("%s %s %s: %.0f ms, longest window-thread step %.0f ms wall (%.0f ms of CPU), ", job, of,
        qPrintable(subject), cost.ms, cost.longestStepMs, cost.longestStepCpuMs);
    if (cost.peakGrowthBytes < 0)
        std::printf("peak memory not measured");
    else
        std::printf("peak memory +%.0f MB", cost.peakGrowthBytes / 1e6);
    if (floorMs > 0)
        std::printf(", %.2f times the container's seal and open of the same bytes", cost.ms / floorMs);
    std::printf("\n");
    std::fflush(stdout);
}

// A new entry of journal, selected in the window's list and shown by its editor; its identifier.
QString showNewEntry(NoteManager &store, WindowController &window, const QString &journal)
{
    SaveRequest request;
    const Note note = textNote(journal, paragraph(0), QDateTime::currentDateTimeUtc());
    request.addNote(note);
    if (!store.executeSaveRequest(request))
        qFatal("cannot add the entry");
    window.selectFolderWithIdentifier(journal);
    window.listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ note.identifier }, true);
    if (window.noteViewController()->representedNoteIdentifier() != note.identifier)
        qFatal("the editor does not show the entry");
    return note.identifier;
}

// Copy To from the Entry menu of the entry editor shows, into the journal copies, until it holds the copy.
JobCost measureCopy(NoteManager &store, NoteViewController &editor, const QString &copies)
{
    bool copied = false;
    return measureJob(
        [&] {
            editor.copyToFolderWithIdentifier(copies);
            copied = true;
        },
        [&] { return copied && store.journals().noteCount(copies) == 1; });
}

// The container's seal and open of bytes under the library's password: the best of three, in ms.
double sealAndOpenMilliseconds(NoteManager &store, const QByteArray &bytes)
{
    const QString password = store.realmManager()->blobPassword();
    double best = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        const std::optional<QByteArray> sealed = EncryptedContainer::seal(bytes, password);
        const EncryptedContainer::OpenResult opened = EncryptedContainer::open(*sealed, password);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (!opened.ok() || opened.plaintext->size() != bytes.size())
            qFatal("the container did not open");
        best = round == 0 ? ms : std::min(best, ms);
    }
    return best;
}

// Print to a PDF file of the entry the list has selected (each picture decoded for its page, which the
// memory may hold beside a fixed amount), into folder.
void print(WindowController &window, const QString &entry, const QString &folder, const QString &subject, double floor)
{
    const Alert::Script noAlerts;
    if (window.listViewController()->selectedNoteIdentifiers() != QStringList { entry })
        qFatal("the entry is not selected");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QDir(folder).filePath(QStringLiteral("printout.pdf")));
    printer.setPageMargins(QMarginsF(72, 72, 72, 72), QPageLayout::Point);
    bool printed = false, returned = false;
    const JobCost printing = measureJob(
        [&] {
            printed = window.printSelectedNotes(printer);
            returned = true;
        },
        [&] { return returned; });
    if (!printed || !noAlerts.records().isEmpty())
        qFatal("nothing was printed");
    reportJob("print", subject, printing, floor);
}

// File > Export and Print to a file of an entry with pictures, which the list has selected (export: each
// picture streamed into the package).
void exportAndPrint(WindowController &window, const QString &entry, int pictures, const QString &subject, double floor)
{
    const Alert::Script noAlerts;
    QTemporaryDir folder;
    bool exported = false;
    const JobCost exporting = measureJob(
        [&] {
            window.exportNotes({ entry }, folder.path());
            exported = true;
        },
        [&] { return exported; });
    // The package holds the text and the pictures.
    const QStringList written = QDir(folder.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (written.size() != 1 || QDir(folder.filePath(written.first())).entryList(QDir::Files).size() != pictures + 1
        || !noAlerts.records().isEmpty())
        qFatal("the export did not write the pictures");
    reportJob("export", subject, exporting, floor);
    print(window, entry, folder.path(), subject, floor);
}

void bigPictureJobs(NoteManager &store, WindowController &window, qint64 megabytes)
{
    const Alert::Script noAlerts;
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("motion photo.jpg"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bigPicture(megabytes)) != megabytes * 1000 * 1000)
            qFatal("cannot write the picture");
    }

    // The floor: the container's seal and open of the picture's bytes.
    double floor = 0;
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        floor = sealAndOpenMilliseconds(store, file.readAll());
    }
    std::printf("the container's seal and open of the %lld MB picture's bytes: %.0f ms\n", qlonglong(megabytes), floor);

    const QString journal = TestSupport::addFolder(store, QStringLiteral("Pictures"));
    const QString copies = TestSupport::addFolder(store, QStringLiteral("Copies"));
    const QString listCopies = TestSupport::addFolder(store, QStringLiteral("Copies from the list"));
    const QString entry = showNewEntry(store, window, journal);
    ListViewController &list = *window.listViewController();
    NoteViewController &editor = *window.noteViewController();

    const QString subject = QStringLiteral("a %1 MB picture").arg(megabytes);
    QSignalSpy read(&editor, &NoteViewController::attachmentsRead);
    reportJob("attach", subject,
        measureJob([&] { editor.addAttachmentFiles({ path }); }, [&] { return !read.isEmpty(); }), floor);
    if (editor.currentPaperclips().count() != 1)
        qFatal("the picture was not attached");

    bool saved = false;
    reportJob("save", subject,
        measureJob([&] { saved = editor.saveRepresentedNote().has_value(); }, [&] { return saved; }), floor);

    reportJob("copy", subject, measureCopy(store, editor, copies), floor);

    bool copied = false;
    reportJob("copy from the list", subject,
        measureJob(
            [&] {
                list.copySelectedNotesToFolderWithIdentifier(listCopies);
                copied = true;
            },
            [&] { return copied && store.journals().noteCount(listCopies) == 1; }),
        floor);

    exportAndPrint(window, entry, 1, subject, floor);
}

// An entry with count photographs: attaching them, its save, showing it in another window until every
// thumbnail is drawn, and Copy To from the Entry menu.
void manyPictureJobs(NoteManager &store, WindowController &window, int count)
{
    const Alert::Script noAlerts;
    QTemporaryDir folder;
    // One photograph's bytes; each file its own film after them.
    const QByteArray photograph = motionPhoto(0, 4000, 3000);
    constexpr qint64 FileBytes = 30 * 1000 * 1000;
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        QByteArray bytes = photograph;
        const qsizetype start = bytes.size();
        bytes.resize(std::max<qint64>(FileBytes, start));
        QRandomGenerator::global()->fillRange(
            reinterpret_cast<quint32 *>(bytes.data() + start), (bytes.size() - start) / qsizetype(sizeof(quint32)));
        paths << QDir(folder.path()).filePath(QStringLiteral("photograph %1.jpg").arg(i + 1));
        QFile file(paths.last());
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the photographs");
    }

    const QString journal = TestSupport::addFolder(store, QStringLiteral("Photographs"));
    const QString copies = TestSupport::addFolder(store, QStringLiteral("Copies of photographs"));
    const QString entry = showNewEntry(store, window, journal);
    NoteViewController &editor = *window.noteViewController();
    const QString subject = QStringLiteral("%1 photographs").arg(count);

    QSignalSpy read(&editor, &NoteViewController::attachmentsRead);
    reportJob(
        "attach", subject, measureJob([&] { editor.addAttachmentFiles(paths); }, [&] { return !read.isEmpty(); }));
    if (editor.currentPaperclips().count() != count || !noAlerts.records().isEmpty())
        qFatal("the photographs were not attached");

    bool saved = false;
    reportJob(
        "save", subject, measureJob([&] { saved = editor.saveRepresentedNote().has_value(); }, [&] { return saved; }));
    if (!saved || store.entries().attachments(entry).value_or(QStringList()).size() != count)
        qFatal("the photographs were not saved");

    // In a window of its own, which has drawn none of them yet.
    const auto other = TestSupport::makeViewerWindow(window.host());
    other->show();
    other->selectFolderWithIdentifier(journal);
    NoteViewController &shown = *other->noteViewController();
    bool selected = false;
    reportJob("show", subject,
        measureJob(
            [&] {
                other->listViewController()->selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, true);
                selected = true;
            },
            [&] {
                const QList<Slide> &slides = shown.slides();
                return selected && shown.representedNoteIdentifier() == entry && !shown.isFillingAttachmentStrip()
                    && slides.size() == count && std::all_of(slides.cbegin(), slides.cend(), [](const Slide &slide) {
                           return !slide.thumbnailImage.isNull();
                       });
            }));

    reportJob("copy", subject, measureCopy(store, editor, copies));
    if (!noAlerts.records().isEmpty())
        qFatal("a job of the photographs failed");

    // Back in the first window, which shows the entry.
    other->close();
    exportAndPrint(window, entry, count, subject, 0);
}

// About bytes of prose, paragraphs made by paragraph(i) in the shape each kind of file gives them.
QByteArray prose(qint64 bytes, const std::function<QByteArray(int)> &paragraphOf)
{
    QByteArray text;
    text.reserve(bytes + 4096);
    for (int i = 0; text.size() < bytes; ++i)
        text += paragraphOf(i);
    return text;
}

const QByteArray RtfHeader = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Helvetica;}}\\f0\\fs24 ";

QByteArray rtfProse(qint64 bytes)
{
    return RtfHeader + prose(bytes, [](int i) {
        return "\\pard {\\b Day " + QByteArray::number(i) + ".} " + paragraph(i).toUtf8() + " {\\i Later:} "
            + paragraph(i + 1).toUtf8() + "\\par\n";
    }) + "}";
}

// Files of about megabytes MB of each kind the import takes, by their label.
QList<std::pair<QString, QString>> writeImportFiles(const QString &folder, qint64 megabytes)
{
    const qint64 bytes = megabytes * 1000 * 1000;
    const QDir dir(folder);
    const auto write = [](const QString &path, const QByteArray &contents) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(contents) != contents.size())
            qFatal("cannot write %s", qPrintable(path));
    };
    write(dir.filePath("diary.txt"), prose(bytes, [](int i) { return paragraph(i).toUtf8() + "\n\n"; }));
    write(dir.filePath("diary.md"), prose(bytes, [](int i) {
        return "## Day " + QByteArray::number(i) + "\n\nThe *lake* lay still. " + paragraph(i).toUtf8()
            + " **Later** we read by the fire.\n\n";
    }));
    write(dir.filePath("diary.rtf"), rtfProse(bytes));
    // Paragraphs of about a kilobyte, each with one bold word: well below the elements a page may hold.
    write(dir.filePath("diary.html"), "<html><body>" + prose(bytes, [](int i) {
        return "<p><b>Day " + QByteArray::number(i) + ".</b> "
            + (paragraph(i) + ' ' + paragraph(i + 1) + ' ' + paragraph(i + 2) + ' ' + paragraph(i + 3) + ' '
                + paragraph(i + 4) + ' ' + paragraph(i + 5))
                  .toUtf8()
            + "</p>\n";
    }) + "</body></html>");
    if (!dir.mkdir("text.rtfd") || !dir.mkdir("pictures.rtfd"))
        qFatal("cannot make the packages");
    write(dir.filePath("text.rtfd/TXT.rtf"), rtfProse(bytes));
    // Three photographs of a third of the size each, the text between them short.
    QByteArray rtf = RtfHeader;
    const qint64 pictureBytes = bytes / 3;
    for (int i = 0; i < 3; ++i) {
        const QByteArray name = "photo-" + QByteArray::number(i) + ".jpg";
        write(dir.filePath("pictures.rtfd/" + QString::fromLatin1(name)), motionPhoto(pictureBytes, 1200, 800));
        rtf += "\\pard " + paragraph(i).toUtf8() + "\\par\n{{\\NeXTGraphic " + name
            + " \\width2880 \\height1920}\\uc0\\u65532 }\\par\n";
    }
    write(dir.filePath("pictures.rtfd/TXT.rtf"), rtf + "}");
    return { { ".txt", dir.filePath("diary.txt") }, { ".md", dir.filePath("diary.md") },
        { ".rtf", dir.filePath("diary.rtf") }, { ".html", dir.filePath("diary.html") },
        { ".rtfd of text", dir.filePath("text.rtfd") }, { ".rtfd of pictures", dir.filePath("pictures.rtfd") } };
}

void bigImport(NoteManager &store, WindowController &window, qint64 megabytes, const QString &only)
{
    const Alert::Script alerts;
    QTemporaryDir folder;
    const QList<std::pair<QString, QString>> files = writeImportFiles(folder.path(), megabytes);
    for (const auto &[label, path] : files) {
        if (!only.isEmpty() && label != only)
            continue;
        const QString journal = TestSupport::addFolder(store, QStringLiteral("Imported ") + label);
        window.selectFolderWithIdentifier(journal);
        bool imported = false;
        const JobCost timing = measureJob(
            [&] {
                window.importFiles({ path });
                imported = true;
            },
            [&] { return imported; });
        if (store.journals().noteCount(journal) != 1 || !alerts.records().isEmpty())
            qFatal("the import of the %s file failed", qPrintable(label));
        std::printf("import of a %lld MB %s file: %.0f ms, longest window-thread step %.0f ms (%.0f ms of CPU), a "
                    "10 ms timer fired %d times\n",
            qlonglong(megabytes), qPrintable(label), timing.ms, timing.longestStepMs, timing.longestStepCpuMs,
            timing.tenMsFirings);
        std::fflush(stdout);
    }
}

// Typing into the long entry: while it opens again (keys held until it shows), then into the text shown.
void typeIntoBigText(ListViewController &list, NoteViewController &editor, const QString &entry,
    const QByteArray &text, const QString &subject)
{
    ContentTextView &view = *editor.contentTextView();
    const QString ahead = QString(QStringLiteral("Typed while it opened. ")).repeated(3).left(60);
    const auto startsWith = [&view](const QString &typed) {
        return view.document()->firstBlock().text().startsWith(typed);
    };
    const auto settled = [&] {
        return editor.representedNoteIdentifier() == entry && !editor.isLoadingText() && !view.isLayingOutInSteps()
            && !view.holdsInput() && !view.isReleasingInput();
    };
    bool selected = false;
    const JobCost typingAhead = measureJob(
        [&] {
            list.selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, true);
            editor.makeContentTextViewFirstResponder();
            if (!editor.isLoadingText())
                qFatal("the text is not opened on a worker");
            QTest::keyClicks(&view, ahead);
            selected = true;
        },
        [&] { return selected && settled() && startsWith(ahead); },
        [&view](const std::function<void()> &countSteps) {
            QObject::connect(&view, &ContentTextView::textStorageReplaced, &view, countSteps, Qt::SingleShotConnection);
        });
    if (view.document()->characterCount() < text.size() / 2)
        qFatal("the editor does not show the text");
    reportJob("type ahead", subject, typingAhead);

    // One key a turn, 20 ms apart; the cursor moves to the middle after the tenth.
    int typed = 0;
    QTimer keys;
    keys.setInterval(20);
    QObject::connect(&keys, &QTimer::timeout, &view, [&] {
        if (typed == 10) {
            QTextCursor middle(view.document());
            middle.setPosition(view.document()->characterCount() / 2);
            view.setTextCursor(middle);
        }
        QTest::keyClick(&view, Qt::Key_X);
        if (++typed == 20)
            keys.stop();
    });
    const JobCost typingIn = measureJob(
        [&] {
            QTextCursor start(view.document());
            view.setTextCursor(start);
            keys.start();
        },
        [&] { return typed == 20 && settled(); });
    if (!startsWith(QStringLiteral("xxxxxxxxxx") + ahead))
        qFatal("the keys did not go in");
    reportJob("type", subject, typingIn, 0, "in");
}

void bigTextJobs(NoteManager &store, WindowController &window, qint64 megabytes)
{
    const Alert::Script alerts;
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("diary.txt"));
    const QByteArray text = prose(megabytes * 1000 * 1000, [](int i) { return paragraph(i).toUtf8() + "\n"; });
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
            qFatal("cannot write the text");
    }
    const double floor = sealAndOpenMilliseconds(store, text);
    std::printf("the container's seal and open of the %lld MB text's bytes: %.0f ms\n", qlonglong(megabytes), floor);
    const QString subject = QStringLiteral("a %1 MB text").arg(megabytes);

    const QString journal = TestSupport::addFolder(store, QStringLiteral("Long texts"));
    window.selectFolderWithIdentifier(journal);
    ListViewController &list = *window.listViewController();
    const auto listed = [&list](const QString &identifier) {
        const QList<InterfaceNotePointer> rows = list.arrangedObjects();
        return std::any_of(
            rows.cbegin(), rows.cend(), [&](const InterfaceNotePointer &row) { return row->identifier() == identifier; });
    };
    bool imported = false;
    QString entry;
    const JobCost import = measureJob(
        [&] {
            window.importFiles({ path });
            imported = true;
        },
        [&] {
            if (!imported)
                return false;
            const QStringList entries = store.journals().noteIdentifiers(journal).value_or(QStringList());
            entry = entries.value(0);
            return !entry.isEmpty() && listed(entry);
        });
    if (!alerts.records().isEmpty())
        qFatal("the import failed");
    reportJob("import to the list's new row and the calendar's mark", subject, import, floor);

    NoteViewController &editor = *window.noteViewController();
    ContentTextView &view = *editor.contentTextView();
    bool selected = false;
    const JobCost showing = measureJob(
        [&] {
            list.selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, true);
            selected = true;
        },
        [&] {
            return selected && editor.representedNoteIdentifier() == entry && !editor.isLoadingText()
                && !view.isLayingOutInSteps();
        });
    if (view.document()->characterCount() < text.size() / 2)
        qFatal("the editor does not show the text");
    reportJob("showing by selection in the list", subject, showing, floor);

    const QString copies = TestSupport::addFolder(store, QStringLiteral("Copies of long texts"));
    reportJob("copy", subject, measureCopy(store, editor, copies), floor);
    if (!alerts.records().isEmpty())
        qFatal("the copy failed");

    print(window, entry, folder.path(), subject, floor);

    SaveRequest request;
    const Note other = textNote(journal, paragraph(0), QDateTime::currentDateTimeUtc());
    request.addNote(other);
    if (!store.executeSaveRequest(request))
        qFatal("cannot add the entry");

    // Saved as the user leaves it: one key typed at its start (laid out before the measure begins).
    QTextCursor(view.document()).insertText(QStringLiteral("x"));
    if (!editor.dirty())
        qFatal("the key typed is no edit");
    selected = false;
    const JobCost saving = measureJob(
        [&] {
            list.selectNotesWithIdentifiersScrollSelectionToVisible({ other.identifier }, true);
            selected = true;
        },
        [&] { return selected && editor.representedNoteIdentifier() == other.identifier && !editor.isSaving(); });
    const std::optional<QByteArray> saved = store.entries().contentData(entry);
    TextDocument savedText;
    if (!saved || RichText::readRtfdData(*saved, &savedText) != TextReadResult::Ok
        || !savedText.toPlainText().startsWith(QLatin1Char('x')))
        qFatal("the edit was not stored");
    reportJob("save", subject, saving, floor);

    // Leaving it unedited for a short entry lets its text go.
    selected = false;
    list.selectNotesWithIdentifiersScrollSelectionToVisible({ entry }, true);
    while (editor.representedNoteIdentifier() != entry || editor.isLoadingText() || view.isLayingOutInSteps())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const JobCost leaving = measureJob(
        [&] {
            list.selectNotesWithIdentifiersScrollSelectionToVisible({ other.identifier }, true);
            selected = true;
        },
        // A few turns more: the text goes on one of them.
        [&, turns = 0]() mutable {
            return selected && editor.representedNoteIdentifier() == other.identifier && ++turns > 20;
        });
    reportJob("leaving for another entry", subject, leaving, floor);

    typeIntoBigText(list, editor, entry, text, subject);
}

}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    MemoryKeychain keychain;
    ScopedKeychain scopedKeychain(keychain);
    // The library and the program's settings live in temporary directories.
    QTemporaryDir dataHome, configHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));

    NoteManager store;
    if (!store.createDatabase(QStringLiteral("benchmark password")))
        qFatal("cannot create a library");
    AppDelegate delegate(&store);
    Application application(&delegate);
    UserDefaults::standard().setValue(UserDefaultsKeys::ShowEmptyTrashConfirmation, false);
    auto window = TestSupport::makeViewerWindow(&delegate);
    window->show();

    // Given Trash sizes, only Empty Trash of each is measured.
    if (argc > 2 && qstrcmp(argv[1], "--big-picture") == 0) {
        bigPictureJobs(store, *window, std::atoll(argv[2]));
    } else if (argc > 2 && qstrcmp(argv[1], "--big-text") == 0) {
        bigTextJobs(store, *window, std::atoll(argv[2]));
    } else if (argc > 2 && qstrcmp(argv[1], "--many-pictures") == 0) {
        manyPictureJobs(store, *window, std::atoi(argv[2]));
    } else if (argc > 2 && qstrcmp(argv[1], "--big-import") == 0) {
        bigImport(store, *window, std::atoll(argv[2]), argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
    } else if (argc > 1) {
        for (int i = 1; i < argc; ++i)
            emptyLargeTrash(store, *window, std::atoi(argv[i]));
    } else {
        emptyTrash(store, *window, 0);
        emptyTrash(store, *window, 3);
        import(store, *window);
        exportEntries(store, *window);
    }
    window.reset();
    UserDefaults::standard().remove(UserDefaultsKeys::ShowEmptyTrashConfirmation);
    return 0;
}
