// SPDX-License-Identifier: MIT
// The temporaries a program keeps beside the library's side files (the pictures of an entry an editor
// still shows after the library removed them, files written ahead of a save) outlive the tidy of any
// other program that opens the library while it runs, and go at the next open once it was killed.
#include "store/AttachmentFileHold.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/NoteManager.h"
#include "store/PreparedSideFiles.h"
#include "store/SaveRequest.h"
#include "store/SideFileJournal.h"
#include "support/TemporaryDataHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

const QString Password = QStringLiteral("correct horse");
constexpr int Pictures = 24;
// This test run again as another program: "open" opens the library as a second larkway does,
// "hold" holds the Trash's pictures while the Trash is emptied and is killed.
constexpr char RoleVariable[] = "LARKWAY_TEMPORARY_CLAIM_ROLE";

// An entry of the Trash with pictures; their identifiers.
QStringList addEntryWithPictures(NoteManager &manager)
{
    Paperclips paperclips;
    for (int i = 0; i < Pictures; ++i) {
        paperclips.add({ IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()),
            QStringLiteral("picture %1.png").arg(i), QStringLiteral("public.png"),
            QByteArray("picture ") + QByteArray::number(i), QByteArray("thumbnail ") + QByteArray::number(i),
            PaperclipStatus::New });
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const Note note = Note::initWithNewIdentifier(HardcodedFolderIdentifiers::trash(), QStringLiteral("Pictures"),
        QStringLiteral("Pictures"), now, now, now, QStringLiteral("UTC"), false, QString(), 0, 0,
        QByteArray("RTFD body"), paperclips, TagAssignmentLog());
    SaveRequest request;
    request.addNote(note);
    if (!manager.executeSaveRequest(request))
        return {};
    return manager.attachments(note.identifier).value_or(QStringList());
}

// What a program that shows the entry holds once the Trash was emptied elsewhere: its pictures, kept
// under temporary names, and the files of a new picture written ahead of a save.
struct Holding
{
    std::shared_ptr<AttachmentFileHold> pictures;
    std::shared_ptr<PreparedSideFiles> writtenAhead;
};

std::optional<Holding> holdWhileTheTrashIsEmptied(NoteManager &manager, const QStringList &pictures)
{
    Holding holding;
    holding.pictures = manager.holdAttachmentFiles(pictures);
    Paperclips added;
    added.add({ IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), QStringLiteral("new.png"),
        QStringLiteral("public.png"), QByteArray("new picture"), QByteArray("new thumbnail"), PaperclipStatus::New });
    holding.writtenAhead = manager.detachedAttachmentPreparation()(added, {});
    SaveRequest empty;
    empty.emptyTrash();
    if (!holding.pictures || !holding.writtenAhead || !manager.executeSaveRequest(empty))
        return std::nullopt;
    manager.realmManager()->waitForSideFileRemovals();
    return holding;
}

int readablePictures(const AttachmentFileHold &pictures, const QStringList &identifiers)
{
    int readable = 0;
    for (const QString &identifier : identifiers)
        readable += pictures.sealedData(identifier) && pictures.sealedThumbnail(identifier) ? 1 : 0;
    return readable;
}

QStringList sideFileFolders()
{
    NoteManager paths;
    return { paths.contentDirectoryPath().value_or(QString()), paths.attachmentDirectoryPath().value_or(QString()) };
}

// The names in the side-file folders that hold the temporaries' marker: with folders, the claims'
// folders too.
QStringList markedNames(const QStringList &folders, QDir::Filters filters)
{
    QStringList names;
    for (const QString &folder : folders) {
        for (const QString &name : QDir(folder).entryList(filters | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (name.contains(SideFileJournal::temporaryMarker()))
                names << name;
        }
    }
    names.sort();
    return names;
}

int playProgram(const QByteArray &role)
{
    NoteManager manager;
    if (!manager.openDatabase(Password) || !manager.waitUntilFoundWhole())
        return 3;
    if (role == "open")
        return 0;
    const std::optional<QStringList> entries = manager.noteIdentifiers(HardcodedFolderIdentifiers::trash());
    const std::optional<QStringList> pictures = entries && entries->size() == 1
        ? manager.attachments(entries->first())
        : std::nullopt;
    const std::optional<Holding> holding = pictures ? holdWhileTheTrashIsEmptied(manager, *pictures) : std::nullopt;
    if (!holding)
        return 4;
    std::printf("holding\n");
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 5;
}

struct Run
{
    bool crashed = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

Run run(const QString &program, const QStringList &arguments, const QByteArray &role = {})
{
    QProcess process;
    if (!role.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(RoleVariable), QString::fromLatin1(role));
        process.setProcessEnvironment(environment);
    }
    process.start(program, arguments);
    process.write(Password.toUtf8() + '\n');
    process.closeWriteChannel();
    Run result;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.crashed = process.exitStatus() == QProcess::CrashExit;
    result.exitCode = process.exitCode();
    result.output = process.readAllStandardOutput();
    result.errors = process.readAllStandardError();
    return result;
}

}

class tst_TemporaryClaim : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::TemporaryDataHome> m_dataHome;

private Q_SLOTS:
    void init() { m_dataHome = std::make_unique<TestSupport::TemporaryDataHome>(); }

    // Another program that opens the library and tidies it, as the developer tool's commands and a
    // larkway of another desktop session do, leaves the temporaries of this running one alone.
    void temporariesOfARunningProgramOutliveAnotherOnesTidy_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        const QString tool = QStringLiteral(LARKWAY_BINARY_DIR "/bin/larkway-devtool");
        QTest::newRow("larkway-devtool stats") << tool << QStringList { "stats" };
        QTest::newRow("larkway-devtool import") << tool << QStringList { "import" };
        QTest::newRow("larkway-devtool sample") << tool << QStringList { "sample" };
        QTest::newRow("another program's open") << QCoreApplication::applicationFilePath() << QStringList();
    }
    void temporariesOfARunningProgramOutliveAnotherOnesTidy()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        auto manager = std::make_unique<NoteManager>();
        QVERIFY(manager->createDatabase(Password));
        const QStringList folders = sideFileFolders();
        QVERIFY(!folders.contains(QString()));
        const QStringList pictures = addEntryWithPictures(*manager);
        QCOMPARE(pictures.size(), Pictures);
        std::optional<Holding> holding = holdWhileTheTrashIsEmptied(*manager, pictures);
        QVERIFY(holding);
        const QStringList held = markedNames(folders, QDir::Files);
        QCOMPARE(held.size(), 2 * Pictures + 2);

        const Run other = run(program, arguments, arguments.isEmpty() ? QByteArray("open") : QByteArray());
        QVERIFY2(!other.crashed && other.exitCode == 0, other.errors.constData());
        QCOMPARE(markedNames(folders, QDir::Files), held);
        QCOMPARE(readablePictures(*holding->pictures, pictures), Pictures);
        QCOMPARE(holding->writtenAhead->count(), 2);

        // Let go of, they go; and with the library closed, so do the claims.
        holding.reset();
        QCOMPARE(markedNames(folders, QDir::Files), QStringList());
        manager.reset();
        NoteManager later;
        QVERIFY(later.openDatabase(Password) && later.waitUntilFoundWhole());
        QCOMPARE(markedNames(folders, QDir::Files | QDir::Dirs), QStringList());
    }

    // A program killed while it held temporaries leaves them to the next open, which removes them
    // with its claim.
    void temporariesOfAKilledProgramGoAtTheNextOpen()
    {
        {
            NoteManager manager;
            QVERIFY(manager.createDatabase(Password));
            QCOMPARE(addEntryWithPictures(manager).size(), Pictures);
        }
        const QStringList folders = sideFileFolders();
        QVERIFY(!folders.contains(QString()));
        const Run holder = run(QCoreApplication::applicationFilePath(), {}, "hold");
        QVERIFY2(holder.crashed && holder.output == "holding\n", holder.errors.constData());
        QCOMPARE(markedNames(folders, QDir::Files).size(), 2 * Pictures + 2);
        QVERIFY(!markedNames(folders, QDir::Dirs).isEmpty());

        NoteManager later;
        QVERIFY(later.openDatabase(Password) && later.waitUntilFoundWhole());
        QCOMPARE(markedNames(folders, QDir::Files | QDir::Dirs), QStringList());
    }
};

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(RoleVariable))
        return playProgram(qgetenv(RoleVariable));
    tst_TemporaryClaim test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_TemporaryClaim.moc"
