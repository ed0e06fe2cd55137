// SPDX-License-Identifier: MIT
// The temporaries a program keeps beside the library's side files (the pictures of an entry an editor
// still shows after the library removed them, files written ahead of a save) outlive the tidy of any
// other program that opens the library while it runs, and go at the next open once it was killed.
// They do so on a file system that refuses flock on a folder (NFS) or, once the program holds them,
// new folders (a full disk), and when their claim's folder is taken away by hand.
#include "store/AttachmentFileHold.h"
#include "store/EntryReads.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/IdentifierPrefixes.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/PreparedSideFiles.h"
#include "store/RealmManager.h"
#include "store/SaveRequest.h"
#include "store/SealedFiles.h"
#include "store/SideFileJournal.h"
#include "store/TemporaryClaim.h"
#include "support/RefusedSystemCalls.h"
#include "support/TemporaryDataHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString Password = QStringLiteral("correct horse");
constexpr int Pictures = 24;
// This test run again as another program: "open" opens the library as a second larkway does,
// "hold" holds the Trash's pictures while the Trash is emptied and is killed. "hold on <file system>"
// holds them on a file system that refuses some calls, says "holding", and once told to look, how many
// pictures it can read.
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
    return manager.entries().attachments(note.identifier).value_or(QStringList());
}

// What a program that shows the entry holds once the Trash was emptied elsewhere: its pictures, kept
// under temporary names, and the files of a new picture written ahead of a save.
struct Holding
{
    std::shared_ptr<AttachmentFileHold> pictures;
    std::shared_ptr<PreparedSideFiles> writtenAhead;
};

std::optional<Holding> holdWhileTheTrashIsEmptied(
    NoteManager &manager, const QStringList &pictures, const std::function<bool()> &onceHeld = {})
{
    Holding holding;
    holding.pictures = manager.sealedFiles().holdAttachmentFiles(pictures);
    if (onceHeld && !onceHeld())
        return std::nullopt;
    Paperclips added;
    added.add({ IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()), QStringLiteral("new.png"),
        QStringLiteral("public.png"), QByteArray("new picture"), QByteArray("new thumbnail"), PaperclipStatus::New });
    holding.writtenAhead = manager.sealedFiles().detachedAttachmentPreparation()(added, {});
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

// What a file system refuses, as the holder sees it: NFS makes flock a lock that needs the file open for
// writing, which a folder never is; a full disk has no room for a new folder.
using RefusedCalls = QList<TestSupport::RefusedSystemCall>;
const RefusedCalls FlockOnNfs { { __NR_flock, EBADF, std::nullopt } };
const RefusedCalls NoNewFolder {
#ifdef __NR_mkdir
    { __NR_mkdir, ENOSPC, std::nullopt },
#endif
    { __NR_mkdirat, ENOSPC, std::nullopt },
};
const RefusedCalls NoLock { { __NR_flock, EBADF, std::nullopt }, { __NR_fcntl, ENOLCK, unsigned(F_OFD_SETLK) },
    { __NR_fcntl, ENOLCK, unsigned(F_OFD_SETLKW) } };

// What an earlier version of the program holds while it runs: a temporary named with its claim's token,
// and the claim's folder locked by flock alone, with no lock file in it.
const QString EarlierToken = QStringLiteral("earlier000000000");

QString earlierTemporary()
{
    return QDir(sideFileFolders().last())
        .filePath(QStringLiteral("Attachment-earlier") + TemporaryClaim::marker() + EarlierToken + "-abcdefghijklmnop");
}

QString earlierClaim()
{
    return QDir(sideFileFolders().last()).filePath(TemporaryClaim::marker() + EarlierToken);
}

int playEarlierVersion()
{
    const QByteArray folder = QFile::encodeName(earlierClaim());
    const int locked = ::mkdir(folder.constData(), 0700) == 0 ? ::open(folder.constData(), O_RDONLY | O_DIRECTORY) : -1;
    QFile temporary(earlierTemporary());
    if (locked < 0 || ::flock(locked, LOCK_EX | LOCK_NB) != 0 || !temporary.open(QIODevice::WriteOnly))
        return 7;
    temporary.close();
    std::printf("holding\n");
    std::fflush(stdout);
    char told[16];
    if (!std::fgets(told, sizeof told, stdin))
        return 5;
    std::printf("ending\n");
    return 0;
}

int playProgram(const QByteArray &role)
{
    if (role == "earlier version")
        return playEarlierVersion();
    // Refused from the start, or from the moment the pictures are held.
    const bool fromTheStart = role != "hold on a full disk";
    const RefusedCalls refused = role == "hold on NFS" ? FlockOnNfs
        : role == "hold on a full disk"                ? NoNewFolder
        : role == "hold without locks"                 ? NoLock
                                                       : RefusedCalls();
    if (fromTheStart && !refused.isEmpty() && !TestSupport::refuseSystemCalls(refused)) {
        std::printf("no filter\n");
        return 0;
    }
    NoteManager manager;
    if (!manager.openDatabase(Password) || !manager.waitUntilFoundWhole())
        return 3;
    if (role == "open")
        return 0;
    const std::optional<QStringList> entries = manager.journals().noteIdentifiers(HardcodedFolderIdentifiers::trash());
    const std::optional<QStringList> pictures
        = entries && entries->size() == 1 ? manager.entries().attachments(entries->first()) : std::nullopt;
    const auto onceHeld = [&] { return fromTheStart || TestSupport::refuseSystemCalls(refused); };
    const std::optional<Holding> holding
        = pictures ? holdWhileTheTrashIsEmptied(manager, *pictures, onceHeld) : std::nullopt;
    if (!holding)
        return 4;
    std::printf("holding\n");
    std::fflush(stdout);
    if (role == "hold")
        std::raise(SIGKILL);
    char told[16];
    if (!std::fgets(told, sizeof told, stdin))
        return 5;
    std::printf("%d\n", readablePictures(*holding->pictures, *pictures));
    std::fflush(stdout);
    return 0;
}

struct Run
{
    bool crashed = false;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

void setRole(QProcess &process, const QByteArray &role)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(RoleVariable), QString::fromLatin1(role));
    process.setProcessEnvironment(environment);
}

// The next line the process writes, without its end; empty when it ends first.
QByteArray nextLine(QProcess &process)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(120000))
            return {};
    }
    return process.readLine().trimmed();
}

// The test run again in a role that goes on until told; ended with the test.
struct Player
{
    QProcess process;
    explicit Player(const QByteArray &role)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        setRole(process, role);
        process.start(QCoreApplication::applicationFilePath());
    }
    ~Player()
    {
        process.kill();
        process.waitForFinished();
    }
    // Tells it to go on, and waits for it to end; its last line.
    std::optional<QByteArray> tellAndWait()
    {
        process.write("go on\n");
        const QByteArray line = nextLine(process);
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            return std::nullopt;
        return line;
    }
};

// A closed library with an entry of pictures in the Trash.
bool makeLibraryWithPictures()
{
    NoteManager manager;
    return manager.createDatabase(Password) && addEntryWithPictures(manager).size() == Pictures;
}

Run run(const QString &program, const QStringList &arguments, const QByteArray &role = {})
{
    QProcess process;
    if (!role.isEmpty())
        setRole(process, role);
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
        QVERIFY(makeLibraryWithPictures());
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

    // A program holds its temporaries on a file system that refuses flock on a folder, and on one that
    // has no room for a new folder once the pictures are held. Where every lock is refused, the claim
    // leaves nothing of itself behind.
    void claimsHoldWhereTheFileSystemRefuses_data()
    {
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<bool>("holds");
        QTest::newRow("flock on a folder refused (NFS)") << QByteArray("hold on NFS") << true;
        QTest::newRow("no room for a folder (full disk)") << QByteArray("hold on a full disk") << true;
        QTest::newRow("every lock refused") << QByteArray("hold without locks") << false;
    }
    void claimsHoldWhereTheFileSystemRefuses()
    {
        QFETCH(QByteArray, role);
        QFETCH(bool, holds);
        QVERIFY(makeLibraryWithPictures());
        const QStringList folders = sideFileFolders();
        QVERIFY(!folders.contains(QString()));
        Player holder(role);
        const QByteArray told = nextLine(holder.process);
        if (told == "no filter")
            QSKIP("The kernel refuses a seccomp filter here.");
        QCOMPARE(told, QByteArray("holding"));
        const QStringList held = markedNames(folders, QDir::Files);
        QCOMPARE(held.size(), 2 * Pictures + 2);
        // One claim, of the attachments' folder; none at all when it could not be held.
        QCOMPARE(markedNames(folders, QDir::Dirs).size(), holds ? 1 : 0);

        {
            NoteManager other;
            QVERIFY(other.openDatabase(Password) && other.waitUntilFoundWhole());
        }
        if (holds)
            QCOMPARE(markedNames(folders, QDir::Files), held);
        const std::optional<QByteArray> readable = holder.tellAndWait();
        QVERIFY(readable);
        if (holds)
            QCOMPARE(*readable, QByteArray::number(Pictures));
    }

    // A claim's folder removed or moved away by hand while the program holds temporaries is made again
    // under its token before another program's open could take them for left behind.
    void claimIsMadeAgainWhenItsFolderGoes_data()
    {
        QTest::addColumn<bool>("moved");
        QTest::newRow("removed") << false;
        QTest::newRow("moved away") << true;
    }
    void claimIsMadeAgainWhenItsFolderGoes()
    {
        QFETCH(bool, moved);
        NoteManager manager;
        QVERIFY(manager.createDatabase(Password));
        const QStringList folders = sideFileFolders();
        QVERIFY(!folders.contains(QString()));
        const QStringList pictures = addEntryWithPictures(manager);
        QCOMPARE(pictures.size(), Pictures);
        const std::optional<Holding> holding = holdWhileTheTrashIsEmptied(manager, pictures);
        QVERIFY(holding);
        const QStringList held = markedNames(folders, QDir::Files);
        // The claims of both folders: of the pictures, and of the text the entry's save wrote.
        QStringList claims;
        for (const QString &folder : folders) {
            for (const QString &name : markedNames({ folder }, QDir::Dirs))
                claims << QDir(folder).filePath(name);
        }
        QCOMPARE(claims.size(), 2);

        for (const QString &claim : std::as_const(claims)) {
            if (moved) {
                QVERIFY(QDir().rename(claim, m_dataHome->filePath(QFileInfo(claim).fileName())));
            } else {
                // As rm -r does: the claim may make its lock again before the folder goes, which then stays.
                QDir(claim).removeRecursively();
            }
        }
        const auto madeAgain = [&] {
            return std::all_of(claims.cbegin(), claims.cend(), [](const QString &claim) {
                return !QDir(claim).isEmpty(QDir::Files | QDir::Hidden);
            });
        };
        QTRY_VERIFY_WITH_TIMEOUT(madeAgain(), 60000);

        const Run other = run(QCoreApplication::applicationFilePath(), {}, "open");
        QVERIFY2(!other.crashed && other.exitCode == 0, other.errors.constData());
        QCOMPARE(markedNames(folders, QDir::Files), held);
        QCOMPARE(readablePictures(*holding->pictures, pictures), Pictures);
    }

    // Claims are told across versions: an earlier version's claim, its folder locked by flock alone, keeps
    // its temporaries through this version's open until it ends; this version's claim locks its folder
    // by flock too, which is all that an earlier version's tidy looks at.
    void claimsAreToldAcrossVersions()
    {
        QVERIFY(makeLibraryWithPictures());
        Player earlier("earlier version");
        QCOMPARE(nextLine(earlier.process), QByteArray("holding"));
        {
            NoteManager other;
            QVERIFY(other.openDatabase(Password) && other.waitUntilFoundWhole());
            QVERIFY(QFileInfo::exists(earlierTemporary()));
            QVERIFY(QFileInfo(earlierClaim()).isDir());

            const QString attachments = sideFileFolders().last();
            const std::shared_ptr<TemporaryClaim> claim = TemporaryClaim::on(attachments);
            QStringList claims = markedNames({ attachments }, QDir::Dirs);
            QVERIFY(claims.removeOne(QFileInfo(earlierClaim()).fileName()));
            QCOMPARE(claims.size(), 1);
            const QByteArray folder = QFile::encodeName(QDir(attachments).filePath(claims.first()));
            const int looked = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            QVERIFY(looked >= 0);
            QCOMPARE(::flock(looked, LOCK_EX | LOCK_NB), -1);
            QCOMPARE(errno, EWOULDBLOCK);
            ::close(looked);
        }
        QVERIFY(earlier.tellAndWait());
        NoteManager later;
        QVERIFY(later.openDatabase(Password) && later.waitUntilFoundWhole());
        QVERIFY(!QFileInfo::exists(earlierTemporary()));
        QVERIFY(!QFileInfo::exists(earlierClaim()));
    }

    // A file written ahead that is gone when its save commits (taken by hand, or by the tidy of a program
    // that could not tell it was held) fails the save, which then stores nothing; the next save writes
    // the file anew.
    void fileWrittenAheadGoneAtTheCommitFailsTheSave_data()
    {
        QTest::addColumn<bool>("whileStaged");
        QTest::newRow("gone before the save") << false;
        QTest::newRow("gone once staged") << true;
    }
    void fileWrittenAheadGoneAtTheCommitFailsTheSave()
    {
        QFETCH(bool, whileStaged);
        NoteManager manager;
        QVERIFY(manager.createDatabase(Password));
        const QStringList folders = sideFileFolders();
        QVERIFY(!folders.contains(QString()));
        const QString picture = IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment());
        Paperclips paperclips;
        paperclips.add({ picture, QStringLiteral("picture.png"), QStringLiteral("public.png"), QByteArray("picture"),
            QByteArray("thumbnail"), PaperclipStatus::New });
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const Note note = Note::initWithNewIdentifier(HardcodedFolderIdentifiers::unfiled(), QStringLiteral("Picture"),
            QStringLiteral("Picture"), now, now, now, QStringLiteral("UTC"), false, QString(), 0, 0,
            QByteArray("RTFD body"), paperclips, TagAssignmentLog());
        const std::shared_ptr<PreparedSideFiles> prepared
            = manager.sealedFiles().detachedAttachmentPreparation()(paperclips, {});
        QVERIFY(prepared);
        QCOMPARE(prepared->count(), 2);
        const auto removeWrittenAhead = [&] {
            int removed = 0;
            for (const QString &name : markedNames(folders, QDir::Files))
                removed += QFile::remove(QDir(folders.last()).filePath(name)) ? 1 : 0;
            return removed == 2;
        };

        SaveRequest request;
        request.addNote(note);
        request.setPreparedSideFiles(prepared);
        if (whileStaged)
            request.setTransactionStep([&](const SaveTransaction &, const std::function<bool()> &apply) {
                return apply() && removeWrittenAhead();
            });
        else
            QVERIFY(removeWrittenAhead());
        QVERIFY(!manager.executeSaveRequest(request));
        QVERIFY(!manager.entries().note(note.identifier));

        SaveRequest again;
        again.addNote(note);
        QVERIFY(manager.executeSaveRequest(again));
        QCOMPARE(manager.entries().attachmentData(picture), QByteArray("picture"));
        QCOMPARE(manager.entries().attachmentThumbnailData(picture), QByteArray("thumbnail"));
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
