// SPDX-License-Identifier: MIT
// Attaching a 300 MB picture (a JPEG followed by 300 MB of other bytes, as some cameras write),
// saving it the first time and loading the entry again. Prints the longest step that blocks the main
// thread while the file is read and its thumbnail made and while the entry is saved, the first save
// against sealing and writing the bytes alone, the load against the same entry without the picture,
// and the peak memory against the file's size.
//
// With --load it only shows entries in a shown editor, one after another: without a picture, with a
// small one, with a photograph and with three photographs, each after an entry without pictures. The
// entries take turns within each round, so that a machine whose load changes meanwhile weighs on
// all of them alike. For each, the medians of the load call, of the load with the layout and
// painting that follow it (the editor shown), of the processor time the window's thread spent on
// those, and of the time until every thumbnail is drawn, and the showing and drawing for the first
// showing (no thumbnail decoded before), in milliseconds.
#include "editor/NoteViewController.h"
#include "platform/widgets/Alert.h"
#include "shared/widgets/ContentTextView.h"
#include "shell/AppDelegate.h"
#include "store/EncryptedContainer.h"
#include "store/HardcodedFolderIdentifiers.h"

#include "support/BenchmarkTiming.h"
#include "support/EditorFixture.h"
#include "support/MemoryKeychain.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTextCursor>
#include <QTextStream>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

using BenchmarkTiming::median;

namespace {

constexpr qint64 Padding = qint64(300) * 1024 * 1024;

qint64 peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray jpeg(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "jpeg", 90);
    return bytes;
}

QByteArray photograph()
{
    QImage image(3000, 2000, QImage::Format_RGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xff000000u | (random.generate() & 0x00ffffffu);
    }
    return jpeg(image);
}

bool thumbnailsDrawn(const NoteViewController &editor)
{
    const QList<Slide> &slides = editor.slides();
    return std::none_of(
        slides.cbegin(), slides.cend(), [](const Slide &slide) { return slide.thumbnailImage.isNull(); });
}

// The processor time the calling thread has used: what a busy machine does not stretch.
double mainThreadMilliseconds()
{
    timespec time {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return double(time.tv_sec) * 1e3 + double(time.tv_nsec) / 1e6;
}

int measureLoads(TestSupport::EditorWorld &world, const QTemporaryDir &dataHome)
{
    QTextStream out(stdout);
    QImage small(640, 480, QImage::Format_RGB32);
    small.fill(Qt::darkCyan);
    const QByteArray photo = photograph();
    // An entry with the pictures, attached and saved as the editor does, in an editor of its own: the
    // one measured has decoded no thumbnail before.
    NoteViewController writer(world.services());
    const auto entryWith = [&](const QList<QByteArray> &pictures) {
        const QString identifier = world.addEntry(HardcodedFolderIdentifiers::unfiled(), QStringLiteral("A day out."));
        NoteViewController *editor = &writer;
        editor->specifyRepresentedNoteIdentifier(identifier);
        QStringList paths;
        for (const QByteArray &bytes : pictures) {
            paths << dataHome.filePath(QStringLiteral("picture%1.jpg").arg(paths.size()));
            QFile file(paths.last());
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return QString();
        }
        if (!paths.isEmpty()) {
            QSignalSpy read(editor, &NoteViewController::attachmentsRead);
            editor->addAttachmentFiles(paths);
            if (!read.wait(60000) || !editor->saveRepresentedNote())
                return QString();
        }
        return identifier;
    };
    const QString other = entryWith({});
    const QList<std::pair<QString, QString>> entries {
        { QStringLiteral("no picture"), entryWith({}) },
        { QStringLiteral("a small picture (640 x 480)"), entryWith({ jpeg(small) }) },
        { QStringLiteral("a photograph (3000 x 2000)"), entryWith({ photo }) },
        { QStringLiteral("three photographs"), entryWith({ photo, photo, photo }) },
    };
    QWidget window;
    auto *editor = new NoteViewController(world.services(), &window);
    (new QVBoxLayout(&window))->addWidget(editor);
    window.resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    for (const auto &[name, identifier] : entries) {
        if (identifier.isEmpty()) {
            out << "could not make the entry with " << name << "\n";
            return 1;
        }
    }
    struct Times
    {
        std::vector<double> loads;
        std::vector<double> shown;
        std::vector<double> drawn;
        std::vector<double> shownCpu;
    };
    QList<Times> times(entries.size());
    for (int round = 0; round < 61; ++round) {
        for (qsizetype entry = 0; entry < entries.size(); ++entry) {
            Times &measured = times[entry];
            editor->specifyRepresentedNoteIdentifier(other);
            QCoreApplication::processEvents();
            QElapsedTimer clock;
            const double cpu = mainThreadMilliseconds();
            clock.start();
            editor->specifyRepresentedNoteIdentifier(entries.at(entry).second);
            measured.loads.push_back(double(clock.nsecsElapsed()) / 1e6);
            QCoreApplication::processEvents();
            measured.shown.push_back(double(clock.nsecsElapsed()) / 1e6);
            measured.shownCpu.push_back(mainThreadMilliseconds() - cpu);
            while (!thumbnailsDrawn(*editor) && clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            window.repaint();
            measured.drawn.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    const double plain = median(times.first().shown);
    const double plainCpu = median(times.first().shownCpu);
    for (qsizetype entry = 0; entry < entries.size(); ++entry) {
        const Times &measured = times.at(entry);
        out << QStringLiteral("%1: load %2 ms, shown %3 ms (%4 times the entry without; the window's thread busy "
                              "%8 ms, %9 times), thumbnails drawn %5 ms; the first time shown %6 ms, thumbnails "
                              "drawn %7 ms\n")
                   .arg(entries.at(entry).first)
                   .arg(median(measured.loads), 0, 'f', 2)
                   .arg(median(measured.shown), 0, 'f', 2)
                   .arg(median(measured.shown) / plain, 0, 'f', 2)
                   .arg(median(measured.drawn), 0, 'f', 2)
                   .arg(measured.shown.front(), 0, 'f', 2)
                   .arg(measured.drawn.front(), 0, 'f', 2)
                   .arg(median(measured.shownCpu), 0, 'f', 2)
                   .arg(median(measured.shownCpu) / plainCpu, 0, 'f', 2);
    }
    out.flush();
    return 0;
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    MemoryKeychain keychain;
    ScopedKeychain scopedKeychain(keychain);
    QTemporaryDir dataHome;
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    TestSupport::EditorWorld world;
    if (!world.isReady()) {
        out << "could not create a library\n";
        return 1;
    }
    if (argc > 1 && QByteArray(argv[1]) == "--load")
        return measureLoads(world, dataHome);

    const QString path = dataHome.filePath(QStringLiteral("large.jpg"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(photograph());
        const QByteArray chunk(1024 * 1024, '\x5a');
        for (qint64 written = 0; written < Padding; written += chunk.size())
            file.write(chunk);
    }
    const qint64 fileSize = QFileInfo(path).size();
    out << QStringLiteral("file: %1 MB\n").arg(double(fileSize) / 1048576, 0, 'f', 1);
    const qint64 baseline = peakKilobytes();

    // The program's host, whose sheet stands on the window while the entry is saved.
    AppDelegate application(&world.store);
    NoteViewController::Services services = world.services();
    services.host = &application;
    QWidget window;
    auto *editor = new NoteViewController(services, &window);
    (new QVBoxLayout(&window))->addWidget(editor);
    window.resize(800, 600);
    window.show();
    QCoreApplication::processEvents();
    const QString identifier = world.addEntry(HardcodedFolderIdentifiers::unfiled(), QStringLiteral("Large."));
    const QString plain = world.addEntry(HardcodedFolderIdentifiers::unfiled(), QStringLiteral("Large."));
    editor->specifyRepresentedNoteIdentifier(identifier);

    // The main thread's longest stretch without turning its event loop while the file is attached.
    double longest = 0;
    QElapsedTimer tick;
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longest = std::max(longest, double(tick.nsecsElapsed()) / 1e6);
        tick.restart();
    });
    QSignalSpy read(editor, &NoteViewController::attachmentsRead);
    QElapsedTimer attaching;
    attaching.start();
    tick.start();
    probe.start();
    editor->addAttachmentFiles({ path });
    read.wait(120000);
    probe.stop();
    out << QStringLiteral("attach: %1 ms in all; longest main-thread step %2 ms; attachments: %3\n")
               .arg(attaching.elapsed())
               .arg(longest, 0, 'f', 1)
               .arg(editor->currentPaperclips().count());

    // The same probe while the first save runs: its longest stretch is what the window cannot draw.
    longest = 0;
    QElapsedTimer saving;
    saving.start();
    tick.start();
    probe.start();
    editor->saveRepresentedNote();
    // The stretch from the last turn to the save's end counts too.
    longest = std::max(longest, double(tick.nsecsElapsed()) / 1e6);
    probe.stop();
    const double save = double(saving.nsecsElapsed()) / 1e6;
    out << QStringLiteral("first save: longest main-thread step %1 ms\n").arg(longest, 0, 'f', 1);
    // What a save of the text alone holds the main thread for, the same transaction without the picture.
    QTextCursor(editor->contentTextView()->document()).insertText(QStringLiteral("More."));
    QElapsedTimer textSave;
    textSave.start();
    editor->saveRepresentedNote();
    out << QStringLiteral("a save of the text alone: %1 ms\n").arg(double(textSave.nsecsElapsed()) / 1e6, 0, 'f', 1);

    // Each load follows a load of the other entry, so that it really reads.
    const auto timedLoad = [&](const QString &before, const QString &shown) {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            editor->specifyRepresentedNoteIdentifier(before);
            QElapsedTimer clock;
            clock.start();
            editor->specifyRepresentedNoteIdentifier(shown);
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        return median(std::move(times));
    };
    const double loadPlain = timedLoad(identifier, plain);
    const double load = timedLoad(plain, identifier);
    out << QStringLiteral("reload with the picture: %1 ms; without: %2 ms; ratio %3 (slides shown: %4)\n")
               .arg(load, 0, 'f', 1)
               .arg(loadPlain, 0, 'f', 1)
               .arg(load / loadPlain, 0, 'f', 2)
               .arg(editor->slides().size());
    const qint64 peak = peakKilobytes();
    out << QStringLiteral("peak memory while attaching, saving and reloading: %1 MB (before attaching %2 MB); over the file's size: %3\n")
               .arg(double(peak) / 1024, 0, 'f', 0)
               .arg(double(baseline) / 1024, 0, 'f', 0)
               .arg(double(peak) * 1024 / double(fileSize), 0, 'f', 2);

    // The floor: sealing the bytes and writing them, synced. It runs last, so that its own copies of
    // the bytes stay out of the peak above.
    QFile source(path);
    source.open(QIODevice::ReadOnly);
    const QByteArray bytes = source.readAll();
    QElapsedTimer sealing;
    sealing.start();
    {
        const std::optional<QByteArray> sealed = EncryptedContainer::seal(bytes, QStringLiteral("benchmark password"));
        QTemporaryFile file(dataHome.filePath(QStringLiteral("write-XXXXXX")));
        if (sealed && file.open() && file.write(*sealed) == sealed->size() && file.flush())
            ::fsync(file.handle());
    }
    const double floor = double(sealing.nsecsElapsed()) / 1e6;
    out << QStringLiteral("first save: %1 ms; sealing and writing the bytes alone: %2 ms; ratio %3\n")
               .arg(save, 0, 'f', 1)
               .arg(floor, 0, 'f', 1)
               .arg(save / floor, 0, 'f', 2);
    return 0;
}
