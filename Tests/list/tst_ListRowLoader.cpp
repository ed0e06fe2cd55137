// SPDX-License-Identifier: MIT
#include "list/InterfaceNote.h"
#include "list/ListRowLoader.h"
#include "list/ListViewController.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/Alert.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/NoteManagerNotifications.h"
#include "store/NoteManagerUserInfoKeys.h"
#include "store/SaveRequest.h"
#include "support/JournalLibrary.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>

#include <cstdio>
#include <unistd.h>

namespace {

// Spoils the file in place, so that a connection holding it open reads the spoilt bytes.
bool spoil(const QString &path, const QString &how)
{
    if (how == QLatin1String("emptied"))
        return QFile::resize(path, 0);
    const qint64 size = QFileInfo(path).size();
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, '\x5a')) == size;
}

}

class tst_ListRowLoader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Entries that cannot be read make no complete list: the count says that not every entry was
    // read, and an alert on the window tells why the list is short, unless the store found the
    // library damaged and its own alert tells of that. Whole rows are read at once, or (a large
    // library) the newest outlines at once and the rest on another thread whose read fails while
    // the window's connection still reads the old file, which fails only when the window reads again;
    // under a tag filter the entries that carry the tags are read at once.
    void failedReadsAreShown_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("outline");
        QTest::addColumn<bool>("tagged");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<int>("rowsShown");
        QTest::newRow("whole rows, file emptied") << "emptied" << false << false << false << 0;
        QTest::newRow("whole rows, garbage over the file") << "garbage" << false << false << true << 0;
        QTest::newRow("outline, file emptied") << "emptied" << true << false << false << 6;
        QTest::newRow("outline, garbage over the file") << "garbage" << true << false << true << 6;
        QTest::newRow("tag filter, file emptied") << "emptied" << false << true << false << 0;
        QTest::newRow("tag filter, garbage over the file") << "garbage" << false << true << true << 0;
    }

    void failedReadsAreShown()
    {
        QFETCH(QString, how);
        QFETCH(bool, outline);
        QFETCH(bool, tagged);
        QFETCH(bool, damaged);
        QFETCH(int, rowsShown);
        JournalLibrary library;
        QVERIFY(library.isOpen());
        const QString tag = library.addTag(QStringLiteral("tag"));
        QList<JournalLibrary::Entry> entries;
        for (int i = 0; i < 30; ++i) {
            entries.append({ HardcodedFolderIdentifiers::unfiled(), QStringLiteral("entry %1").arg(i),
                QStringLiteral("text %1").arg(i), QDateTime(QDate(2016, 1 + i % 12, 1 + i % 28), QTime(12, 0), Qt::UTC),
                false, { tag } });
        }
        QCOMPARE(library.addEntries(entries).size(), 30);
        const QString database = library.store().realmStorePath().value_or(QString());
        QVERIFY(QFileInfo::exists(database));

        const qint64 minimum = ListViewController::outlineLoadMinimum();
        const qint64 firstScreen = ListViewController::firstScreenRows();
        const auto restore = qScopeGuard([&] {
            ListViewController::setOutlineLoadMinimum(minimum);
            ListViewController::setFirstScreenRows(firstScreen);
        });
        const QString held = database + QStringLiteral(".held");
        if (outline) {
            ListViewController::setOutlineLoadMinimum(10);
            ListViewController::setFirstScreenRows(rowsShown);
            // The open connection keeps the old file; a new one opens garbage in its place.
            const QString replacement = database + QStringLiteral(".new");
            QFile::copy(database, replacement);
            QVERIFY(spoil(replacement, QStringLiteral("garbage")));
            QCOMPARE(::link(QFile::encodeName(database).constData(), QFile::encodeName(held).constData()), 0);
            QCOMPARE(std::rename(QFile::encodeName(replacement).constData(), QFile::encodeName(database).constData()), 0);
        } else if (!tagged) {
            QVERIFY(spoil(database, how));
        }

        Alert::Script alerts;
        alerts.answer(Alert::FirstButton);
        ListViewController list(library.store());
        list.setRepresentedFolderIdentifier(HardcodedFolderIdentifiers::all());
        list.updateFilterPredicateForFolderWithIdentifier(HardcodedFolderIdentifiers::all(), true);
        if (tagged) {
            // Every entry carries the tag, and the whole library was read before the file was spoilt.
            QCOMPARE(list.arrangedObjects().size() - list.groupRowCount(), 30);
            list.filterTagAssignmentLog().add({ {}, tag, {}, TagAssignmentStatus::NewlyAssigned });
            QVERIFY(spoil(database, how));
            list.reloadDataSource(false);
        }
        if (outline) {
            QVERIFY(list.isLoadingOutline());
            QVERIFY(spoil(held, how));
            QVERIFY(QSignalSpy(&list, &ListViewController::searchTextsFoldingFinished).wait(10000));
        }
        QCOMPARE(library.store().isDamaged(), damaged);
        QCOMPARE(list.arrangedObjects().size() - list.groupRowCount(), rowsShown);
        QCOMPARE(list.noteCountTextField()->text(),
            QStringLiteral("%1 entry(s) \u2014 not every entry could be read").arg(rowsShown));

        // The alert waits for the window.
        QTest::qWait(0);
        QCOMPARE(alerts.records().size(), 0);
        list.show();
        if (damaged) {
            QTest::qWait(0);
            QCOMPARE(alerts.records().size(), 0);
            return;
        }
        QTRY_COMPARE(alerts.records().size(), 1);
        QVERIFY(alerts.records().first().sheet);
        QCOMPARE(alerts.records().first().messageText, QStringLiteral("Not every entry of your journal library could be read."));
        // Once only.
        list.hide();
        list.show();
        QTest::qWait(0);
        QCOMPARE(alerts.records().size(), 1);
    }

    // The rows of entries with long search texts are read and made on a worker, and join the list
    // when they come, as the entries are then: one moved meanwhile in its new journal, one deleted
    // meanwhile never. Short ones get their rows at once.
    void rowsOfLongTextsComeFromAWorker()
    {
        JournalLibrary library;
        QVERIFY(library.isOpen());
        const QString elsewhere = library.addFolder(QStringLiteral("Elsewhere"));
        const qint64 longBytes = ListRowLoader::longSearchTextBytes();
        QThreadPool &pool = *QThreadPool::globalInstance();
        const int threads = pool.maxThreadCount();
        QSemaphore held;
        const auto restore = qScopeGuard([&] {
            ListRowLoader::setLongSearchTextBytes(longBytes);
            held.release();
            pool.waitForDone();
            pool.setMaxThreadCount(threads);
        });
        ListRowLoader::setLongSearchTextBytes(16);
        ListViewController list(library.store());
        list.setRepresentedFolderIdentifier(HardcodedFolderIdentifiers::all());
        list.updateFilterPredicateForFolderWithIdentifier(HardcodedFolderIdentifiers::all(), true);
        const auto rowOf = [&list](const QString &identifier) -> InterfaceNotePointer {
            for (const InterfaceNotePointer &row : list.arrangedObjects()) {
                if (row->identifier() == identifier)
                    return row;
            }
            return nullptr;
        };
        // The worker waits behind a task that holds the pool's one thread.
        pool.setMaxThreadCount(1);
        pool.start([&held] { held.acquire(); });
        const QDateTime day(QDate(2016, 5, 1), QTime(12, 0), Qt::UTC);
        const QString unfiled = HardcodedFolderIdentifiers::unfiled();
        const QStringList added = library.addEntries({ { unfiled, QStringLiteral("short"), QStringLiteral("short"), day },
            { unfiled, QStringLiteral("moved"), QStringLiteral("a text of well over sixteen bytes"), day },
            { unfiled, QStringLiteral("deleted"), QStringLiteral("another text well over sixteen bytes"), day } });
        QCOMPARE(added.size(), 3);
        // Written straight to the file: the store's word of them as it gives it.
        NotificationCenter::defaultCenter().post(
            NoteManagerNotifications::notesAdded(), nullptr, { { NoteManagerUserInfoKeys::noteIdentifiers(), added } });
        QVERIFY(rowOf(added[0]));
        QVERIFY(!rowOf(added[1]));
        QVERIFY(!rowOf(added[2]));
        SaveRequest changes;
        changes.moveNotes({ added[1] }, elsewhere);
        changes.moveNotes({ added[2] }, HardcodedFolderIdentifiers::trash());
        changes.emptyTrash();
        QVERIFY(library.store().executeSaveRequest(changes));

        held.release();
        pool.waitForDone();
        QCoreApplication::sendPostedEvents();
        const InterfaceNotePointer moved = rowOf(added[1]);
        QVERIFY(moved);
        QCOMPARE(moved->folderIdentifier(), elsewhere);
        QCOMPARE(moved->searchable(), QStringLiteral("a text of well over sixteen bytes"));
        QVERIFY(!rowOf(added[2]));
        QCOMPARE(list.arrangedObjects().size() - list.groupRowCount(), 2);
    }
};

QTEST_MAIN(tst_ListRowLoader)
#include "tst_ListRowLoader.moc"
