// SPDX-License-Identifier: MIT
// The calling thread's time in a write of the window state, with three windows whose states are
// sealed as the program seals them: a write now (sealing and file on the calling thread) against a
// background write (only the states gathered there). Prints the median and the longest of 21 each.
#include "platform/KeyedArchive.h"
#include "platform/widgets/WindowRestoration.h"
#include "store/Note.h"
#include "store/SealedFiles.h"
#include "support/JournalLibrary.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

constexpr int Runs = 21;
constexpr int WindowCount = 3;

// A state of the size a viewer window keeps: journals, entries and a search.
struct StateOwner : RestorableStateOwner
{
    void encodeRestorableState(KeyedArchive &coder) const override
    {
        QStringList identifiers;
        for (int i = 0; i < 20; ++i)
            identifiers << QStringLiteral("Note-%1-0000-4000-8000-000000000000").arg(i, 8, 10, QLatin1Char('0'));
        coder.setValue(QStringLiteral("selected"), identifiers);
        coder.setValue(QStringLiteral("search"), QStringLiteral("fjord walk"));
    }
    void restoreState(const KeyedArchive &) override { }
};

struct Figures
{
    double median = 0;
    double longest = 0;
};

Figures figures(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return { times.at(times.size() / 2), times.last() };
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    JournalLibrary library;
    if (!library.isOpen()) {
        std::printf("no library could be made\n");
        return 1;
    }
    QTemporaryDir directory;
    const QString path = directory.filePath(QStringLiteral("Windows.cbor"));
    WindowRestoration restoration;
    restoration.setStateFilePath(path);
    NoteManager &store = library.store();
    restoration.setStateSealer([&store] { return WindowRestoration::Sealer(store.sealedFiles().dataSealer()); },
        [&store](const QByteArray &sealed) { return store.sealedFiles().openSealedData(sealed); });

    StateOwner owner;
    std::vector<std::unique_ptr<QWidget>> windows;
    for (int i = 0; i < WindowCount; ++i) {
        windows.push_back(std::make_unique<QWidget>());
        windows.back()->setObjectName(QStringLiteral("Window:%1").arg(i));
        windows.back()->show();
        restoration.setRestorable(windows.back().get(), QStringLiteral("Window"), &owner);
    }

    QList<double> now;
    QList<double> background;
    bool failed = false;
    for (int run = 0; run <= Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        failed = !restoration.saveNow() || failed;
        const double nowTime = timer.nsecsElapsed() / 1e6;

        const QByteArray before = fileBytes(path);
        timer.restart();
        restoration.saveInBackground();
        const double backgroundTime = timer.nsecsElapsed() / 1e6;
        // Every seal has fresh salts, so a finished write changes the file.
        failed = !QTest::qWaitFor([&] { return fileBytes(path) != before; }, 5000) || failed;
        if (run > 0) {
            now << nowTime;
            background << backgroundTime;
        }
    }
    if (failed) {
        std::printf("a write failed\n");
        return 1;
    }
    const Figures written = figures(now);
    const Figures started = figures(background);
    std::printf("write now, %d windows: median %.2f ms, longest %.2f ms\n", WindowCount, written.median, written.longest);
    std::printf("background write, %d windows, calling thread: median %.2f ms, longest %.2f ms\n", WindowCount,
        started.median, started.longest);
    return 0;
}
