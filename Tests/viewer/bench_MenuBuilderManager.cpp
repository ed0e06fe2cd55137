// SPDX-License-Identifier: MIT
// The Move To and Copy To menus over 1,000 journals three levels deep: times rebuilding both from the
// library against one read of every journal plus making as many menu items. Prints medians in
// milliseconds. Journals are written straight through the record layer.
#include "platform/WriteTransaction.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/RealmFolder.h"
#include "store/RealmManager.h"
#include "support/BenchmarkTiming.h"
#include "support/MemoryKeychain.h"
#include "viewer/MenuBuilderManager.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using BenchmarkTiming::medianMilliseconds;

namespace {

constexpr int JournalCount = 1000;
constexpr int Depth = 3;

}

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless one is already set, so the menus and actions below can be
    // made without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    MemoryKeychain keychain;
    ScopedKeychain scopedKeychain(keychain);
    QTemporaryDir dataHome;
    // Points XDG_DATA_HOME at a temporary folder before the store is made, so the library lives in
    // a folder that QTemporaryDir removes when main returns.
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));

    NoteManager store;
    if (!store.createDatabase(QStringLiteral("benchmark password"))) {
        std::printf("could not create a library\n");
        return 1;
    }
    RealmManager &realm = *store.realmManager();
    // The fixed seed makes every run produce the same journal names.
    QRandomGenerator random(7);
    {
        // Chains of three: each third journal starts at the top level, the next two each go one deeper.
        WriteTransaction transaction(*realm.realm());
        // Holds the journal made last. Each new journal is added under it and then becomes the new
        // parent. For example, i=0 goes at the top, i=1 under it, i=2 under i=1, and i=3 starts
        // again at the top. Because 1000 % 3 is 1, journal 999 is a chain of one, which gives 334
        // top-level journals.
        std::optional<RealmFolder> parent;
        for (int i = 0; i < JournalCount; ++i) {
            if (i % Depth == 0)
                parent.reset();
            parent = realm.records().addFolder(IdentifierPrefixes::newIdentifier(IdentifierPrefixes::folder()),
                QStringLiteral("Journal %1").arg(random.bounded(100000)), parent, FolderType::Regular);
            // An empty result means the record was not added. Returning here leaves the
            // transaction uncommitted.
            if (!parent) {
                std::printf("could not add a journal\n");
                return 1;
            }
        }
        if (!transaction.commit()) {
            std::printf("could not fill the library\n");
            return 1;
        }
    }
    std::printf("%d journals nested %d deep\n", JournalCount, Depth);

    const int runs = 21;
    MenuBuilderManager builder(store);
    QObject target;
    QMenu move;
    QMenu copy;
    const auto nothing = [](const QString &) { };
    // Move and copy keep the items from the previous run. So every run after the first builds into
    // menus that are already filled, with the journals unchanged.
    const double both = medianMilliseconds(runs, [&] {
        builder.buildNestedFolderMenus({ { &move, &target, nothing }, { &copy, &target, nothing } });
    });
    std::printf("open Move To and Copy To again, journals unchanged: %.2f ms\n", both);
    const double fresh = medianMilliseconds(runs, [&] {
        // Empties both menus before each build, so each run starts from nothing, as it would after
        // the journals change.
        MenuBuilderManager::removeAllItems(move);
        MenuBuilderManager::removeAllItems(copy);
        builder.buildNestedFolderMenus({ { &move, &target, nothing }, { &copy, &target, nothing } });
    });
    std::printf("build Move To and Copy To afresh (journals changed): %.2f ms\n", fresh);

    QMenu plain;
    // The floor uses a plain clear, one read of all folders, and one action per folder, each
    // carrying the folder's identifier as its data.
    const double floor = medianMilliseconds(runs, [&] {
        plain.clear();
        const QList<Folder> folders = store.journals().allFolders().value();
        for (const Folder &folder : folders) {
            auto *item = new QAction(folder.name, &plain);
            item->setData(folder.identifier);
            plain.addAction(item);
        }
    });
    std::printf("floor: one read of every journal and as many items: %.2f ms\n", floor);
    // A floor of zero would divide by zero, so it prints 0.0 instead.
    std::printf("ratios to the floor: unchanged %.2f, afresh %.2f\n", floor > 0 ? both / floor : 0.0,
        floor > 0 ? fresh / floor : 0.0);
    return 0;
}
