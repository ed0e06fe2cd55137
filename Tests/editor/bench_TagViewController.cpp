// SPDX-License-Identifier: MIT
// The tag popover with 5,000 and 20,000 stored tags (names of 1 to 40 characters in Latin, Greek,
// Cyrillic and Japanese): reading every tag from the store, opening the popover at a shown line
// until its rows are painted, one keystroke in the new tag's name field, and one Add (name check,
// one AddTag request, rows reloaded) beside one AddTag request plus a read of every tag. Prints
// medians in milliseconds.
#include "editor/TagCollectionView.h"
#include "editor/TagViewController.h"
#include "platform/widgets/Popover.h"
#include "store/EntryReads.h"
#include "store/SaveRequest.h"

#include "support/BenchmarkTiming.h"
#include "support/EditorFixture.h"
#include "support/MemoryKeychain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using BenchmarkTiming::medianMilliseconds;

namespace {

// Picks one of the four alphabets, then draws every character from that alphabet alone, so a name
// never mixes scripts; the Latin alphabet also holds a space, so its names may contain spaces.
QString randomName(QRandomGenerator &random)
{
    static const QString scripts[] = {
        QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\u00e9\u00e8\u00fc\u00f6\u00e7 "),
        QStringLiteral("\u03b1\u03b2\u03b3\u03b4\u03b5\u03b6\u03b7\u03b8\u03b9\u03ba\u03bb\u03bc\u0391\u0392\u0393"),
        QStringLiteral("\u0430\u0431\u0432\u0433\u0434\u0435\u0436\u0437\u0438\u043a\u043b\u043c\u0410\u0411\u0412"),
        QStringLiteral("\u3042\u3044\u3046\u3048\u304a\u304b\u304d\u304f\u65e5\u672c\u8a9e\u65c5\u884c"),
    };
    const QString &alphabet = scripts[random.bounded(4)];
    // bounded(40) yields 0 to 39, so the length runs from 1 (a draw of 0) to 40 (a draw of 39).
    const int length = 1 + random.bounded(40);
    QString name;
    for (int i = 0; i < length; ++i)
        name += alphabet.at(random.bounded(int(alphabet.size())));
    return name;
}

}

int main(int argc, char **argv)
{
    // Set before QApplication is built, because the platform plugin is chosen when it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = 7;
    QTextStream out(stdout);
    MemoryKeychain keychain;
    ScopedKeychain scopedKeychain(keychain);
    QTemporaryDir dataHome;
    // Set before the world below is created, so anything resolved through XDG_DATA_HOME falls
    // inside the temporary directory.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));

    TestSupport::EditorWorld world;
    if (!world.isReady()) {
        out << "could not create a library\n";
        return 1;
    }
    // A fixed seed gives the same names on every run, so results stay comparable.
    QRandomGenerator random(29);
    QWidget host;
    host.resize(600, 400);
    auto *line = new QLabel(QStringLiteral("Tags"), &host);
    line->setGeometry(20, 20, 200, 20);
    host.show();
    QCoreApplication::processEvents();
    TagAssignmentLog log;
    int added = 0;

    // The second size only tops the store up: with 5,000 tags already stored, its loop adds the
    // 15,000 that are missing.
    for (const int size : { 5000, 20000 }) {
        SaveRequest request;
        for (int i = int(world.store.entries().allTags()->size()); i < size; ++i)
            request.addTag(Tag::initWithNewIdentifier(randomName(random)));
        if (!world.store.executeSaveRequest(request)) {
            out << "could not store the tags\n";
            return 1;
        }
        out << QStringLiteral("%1 tags\n").arg(world.store.entries().allTags()->size());

        // The returned list is dropped; only the read's time counts.
        const double allTags = medianMilliseconds(runs, [&] { world.store.entries().allTags(); });
        out << QStringLiteral("  allTags: %1 ms\n").arg(allTags, 0, 'f', 2);

        TagViewController *controller = nullptr;
        Popover *popover = nullptr;
        const auto open = [&] {
            popover = new Popover(&host);
            controller = new TagViewController(world.store);
            controller->setMode(TagViewControllerMode::AssignToNote);
            controller->setCurrentTagAssignmentLog(log);
            controller->loadViewIfNeeded();
            popover->setContentWidget(controller);
            popover->showRelativeTo(line->rect(), line, Popover::Edge::Below);
            controller->collectionView()->viewport()->repaint();
            QCoreApplication::processEvents();
        };
        // Deletes the popover and drops the controller pointer without deleting it.
        const auto close = [&] {
            delete popover;
            popover = nullptr;
            controller = nullptr;
            QCoreApplication::processEvents();
        };
        QList<double> opens;
        // Runs one more time than is timed. With runs = 7 there are 8 openings: the first is a
        // warm-up and is not recorded, so 7 are timed. The last opening (i == runs) is not closed,
        // which leaves a live controller for the keystroke and Add timings below.
        for (int i = 0; i <= runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            open();
            if (i > 0)
                opens.append(double(clock.nsecsElapsed()) / 1e6);
            if (i < runs)
                close();
        }
        std::sort(opens.begin(), opens.end());
        // With 7 sorted timings, index 7 / 2 = 3 is the median.
        const double opening = opens.at(opens.size() / 2);
        out << QStringLiteral("  opening until the rows are shown: %1 ms (allTags + 20 ms: %2 ms, ratio %3)\n")
                   .arg(opening, 0, 'f', 2)
                   .arg(allTags + 20, 0, 'f', 2)
                   .arg(opening / (allTags + 20), 0, 'f', 2);

        QLineEdit *field = controller->tagTextField();
        // Each of the 51 clicks types one more x into the field; the field is cleared only after
        // all of them.
        const double keystroke = medianMilliseconds(51, [&] {
            QTest::keyClick(field, Qt::Key_X);
            QCoreApplication::processEvents();
        });
        field->clear();
        out << QStringLiteral("  one keystroke in the name field: %1 ms\n").arg(keystroke, 0, 'f', 3);

        // Uses the same counter as the Add timing below, so every tag name in both timings is
        // unique.
        const double request_ = medianMilliseconds(runs, [&] {
            SaveRequest one;
            one.addTag(Tag::initWithNewIdentifier(QStringLiteral("bench request %1").arg(++added)));
            world.store.executeSaveRequest(one);
            world.store.entries().allTags();
        });
        const double add = medianMilliseconds(runs, [&] {
            field->setText(QStringLiteral("bench add %1").arg(++added));
            controller->addTagAction();
        });
        out << QStringLiteral("  one Add: %1 ms (one AddTag request + allTags: %2 ms, ratio %3)\n")
                   .arg(add, 0, 'f', 2)
                   .arg(request_, 0, 'f', 2)
                   .arg(add / request_, 0, 'f', 2);
        // Closes the popover left open by the last opening, so the next size starts without one.
        close();
    }
    return 0;
}
