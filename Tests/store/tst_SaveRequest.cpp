// SPDX-License-Identifier: MIT
#include "store/SaveRequest.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <QTest>

// Tests SaveRequest as a recorder: each builder appends one SaveTransaction, transaction(i)
// returns one that can be written into, and transaction types map to and from raw integers.
class tst_SaveRequest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Each builder appends one transaction of its kind with exactly its own operands set.
    void buildersAppendInOrder()
    {
        const Folder folder = Folder::initWithIdentifier("Folder-1", "Work", std::nullopt, FolderType::Regular);
        const QDateTime when(QDate(2020, 2, 2), QTime(9, 0), Qt::UTC);
        const Note note = Note::initWithIdentifier("Note-1", "Folder-1", "", "", when, when, when, "UTC", false, "", 0,
            0, QByteArray("body"), Paperclips(), TagAssignmentLog());
        const Setting setting { "privacyEnabled", "yes" };
        const Tag tag = Tag::initWithIdentifier("Tag-1", "home");

        SaveRequest request;
        // A new request holds no transactions.
        QCOMPARE(request.transactionCount(), 0);
        request.addFolder(folder);
        request.deleteFolder("Folder-2");
        request.renameFolder("Folder-3", "Renamed");
        request.assignFolderToNewParent("Folder-4", std::nullopt);
        request.assignFolderToNewParent("Folder-5", QString("Folder-6"));
        request.copyNotes({ "Note-1", "Note-2" }, "Folder-7");
        request.moveNotes({}, "");
        request.moveFolderContents("Folder-8", "Folder-9");
        request.emptyTrash();
        request.addNote(note);
        request.updateNote(note);
        request.putSetting(setting);
        request.addTag(tag);
        request.deleteTag("Tag-2");
        request.renameTag("Tag-3", "");
        // Fifteen builder calls make fifteen transactions, one per call, including the ones with
        // empty operands.
        QCOMPARE(request.transactionCount(), 15);

        // Builds a transaction of the given type and sets only what fill sets, so equality fails
        // if a builder sets an operand the row leaves absent.
        auto expected = [](SaveTransactionType type, auto fill) {
            SaveTransaction transaction(type);
            fill(transaction);
            return transaction;
        };
        using T = SaveTransaction;
        using K = SaveTransactionType;
        const QList<SaveTransaction> wanted {
            expected(K::AddFolder, [&](T &t) { t.folder = folder; }),
            expected(K::DeleteFolder, [](T &t) { t.identifier = "Folder-2"; }),
            expected(K::RenameFolder,
                [](T &t) {
                    t.identifier = "Folder-3";
                    t.newName = "Renamed";
                }),
            expected(K::AssignFolderToNewParent, [](T &t) { t.identifier = "Folder-4"; }),
            expected(K::AssignFolderToNewParent,
                [](T &t) {
                    t.identifier = "Folder-5";
                    t.identifier2 = "Folder-6";
                }),
            expected(K::CopyNotes,
                [](T &t) {
                    t.identifiers = QStringList { "Note-1", "Note-2" };
                    t.identifier = "Folder-7";
                }),
            expected(K::MoveNotes,
                [](T &t) {
                    // Set to an empty list and an empty string: present but empty, as
                    // moveNotes({}, "") is expected to record.
                    t.identifiers = QStringList();
                    t.identifier = "";
                }),
            expected(K::MoveFolderContents,
                [](T &t) {
                    t.identifier = "Folder-8";
                    t.identifier2 = "Folder-9";
                }),
            expected(K::EmptyTrash, [](T &) {}),
            expected(K::AddNote, [&](T &t) { t.note = note; }),
            expected(K::UpdateNote, [&](T &t) { t.note = note; }),
            expected(K::PutSetting, [&](T &t) { t.setting = setting; }),
            expected(K::AddTag, [&](T &t) { t.tag = tag; }),
            expected(K::DeleteTag, [](T &t) { t.identifier = "Tag-2"; }),
            expected(K::RenameTag,
                [](T &t) {
                    t.identifier = "Tag-3";
                    t.newName = "";
                }),
        };
        for (qint64 i = 0; i < request.transactionCount(); ++i) {
            const SaveTransaction &transaction = request.transaction(i);
            // The failure message is the index, so a mismatch points at its row in wanted.
            QVERIFY2(transaction == wanted[i], qPrintable(QString::number(i)));
            // Freshly built transactions are not marked executed and have no returned identifiers.
            QVERIFY(!transaction.executeSuccessful);
            QVERIFY(transaction.returnedNoteIdentifiers.isEmpty());
        }
        // Present-but-empty operands stay apart from absent ones.
        QVERIFY(request.transaction(6).identifiers.has_value());
        // A parent of std::nullopt leaves identifier2 absent, unlike row 4, where it is set.
        QVERIFY(!request.transaction(3).identifier2.has_value());
        // emptyTrash sets no identifier at all.
        QVERIFY(!request.transaction(8).identifier.has_value());
    }

    void executionWritesResultsIntoTheRequest()
    {
        SaveRequest request;
        request.emptyTrash();
        // transaction(0) returns a reference, so results written through it stay in the request.
        request.transaction(0).executeSuccessful = true;
        request.transaction(0).returnedNoteIdentifiers << "Note-1";
        QVERIFY(request.transaction(0).executeSuccessful);
        QCOMPARE(request.transaction(0).returnedNoteIdentifiers, QStringList { "Note-1" });
    }

    void transactionTypeRawValues()
    {
        // Each raw value from 0 to 13 maps to a type and back to the same number.
        for (qint64 raw = 0; raw <= 13; ++raw) {
            const auto type = saveTransactionTypeFromRawValue(raw);
            QVERIFY(type);
            QCOMPARE(rawValue(*type), raw);
        }
        QCOMPARE(rawValue(SaveTransactionType::EmptyTrash), 7);
        QCOMPARE(rawValue(SaveTransactionType::RenameTag), 13);
        // Values past the last type, negative ones and the smallest qint64 give no type.
        QVERIFY(!saveTransactionTypeFromRawValue(14));
        QVERIFY(!saveTransactionTypeFromRawValue(-1));
        QVERIFY(!saveTransactionTypeFromRawValue(std::numeric_limits<qint64>::min()));
    }

    // Asking for a transaction outside the request stops the program with a message.
    void indexOutsideTheRequestStops_data()
    {
        QTest::addColumn<qint64>("index");
        // With one transaction, index 1 is the first past the end, and -1 is below 0.
        QTest::newRow("count") << qint64(1);
        QTest::newRow("negative") << qint64(-1);
    }
    void indexOutsideTheRequestStops()
    {
        QFETCH(qint64, index);
        // In the child the out-of-range call is expected to stop the process, so the return is
        // reached only if it does not.
        if (TestSupport::isTestChild()) {
            SaveRequest request;
            request.emptyTrash();
            request.transaction(index);
            return;
        }
        // Runs this same function and data row in a child; the parent checks that it crashed and
        // printed the range 0..0 with the index.
        const auto run = TestSupport::runTestFunctionInChild(
            QStringLiteral("%1:%2").arg(QTest::currentTestFunction(), QTest::currentDataTag()));
        QVERIFY(run.crashed);
        QVERIFY2(
            run.output.contains("SaveRequest: transaction index " + QByteArray::number(index) + " is outside 0..0"),
            run.output);
    }
};

// Runs without a GUI, since none of these tests needs one.
QTEST_GUILESS_MAIN(tst_SaveRequest)
#include "tst_SaveRequest.moc"
