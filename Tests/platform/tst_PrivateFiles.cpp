// SPDX-License-Identifier: MIT
#include "platform/PrivateDirectory.h"
#include "platform/PrivateFiles.h"

#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

namespace {

int modeOf(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}

class tst_PrivateFiles : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Owner-only whatever the umask; a taken name (a file, a folder, a dangling or live link) gets
    // the next free suffix, and what is at a taken name is neither replaced nor followed.
    void filesAndDirectoriesTakeTheNextFreeName()
    {
        const mode_t mask = ::umask(0);
        QTemporaryDir folder, elsewhere;
        const QDir dir(folder.path());
        const QString victim = QDir(elsewhere.path()).filePath("victim");
        QVERIFY(QFile::link(victim, dir.filePath("day 1.rtf")));
        QVERIFY(dir.mkdir("day 2.rtf"));

        QCOMPARE(PrivateFiles::writeFile(folder.path(), "day", "rtf", "first"), dir.filePath("day.rtf"));
        QCOMPARE(PrivateFiles::writeFile(folder.path(), "day", "rtf", "second"), dir.filePath("day 3.rtf"));
        QCOMPARE(PrivateFiles::writeDirectory(folder.path(), "day", "rtfd", { { "TXT.rtf", "text" }, { "a.png", "png" } }),
            dir.filePath("day.rtfd"));
        QCOMPARE(PrivateFiles::writeDirectory(folder.path(), "day", "rtfd", { { "TXT.rtf", "more" } }),
            dir.filePath("day 1.rtfd"));
        QCOMPARE(PrivateFiles::writeFile(folder.path(), "day", "rtf", "third", PrivateFiles::Clash::Fail), std::nullopt);
        ::umask(mask);

        QCOMPARE(namesIn(folder.path()),
            (QStringList { "day 1.rtf", "day 1.rtfd", "day 2.rtf", "day 3.rtf", "day.rtf", "day.rtfd" }));
        QCOMPARE(contentsOf(dir.filePath("day.rtf")), QByteArray("first"));
        QCOMPARE(contentsOf(dir.filePath("day 3.rtf")), QByteArray("second"));
        QCOMPARE(contentsOf(dir.filePath("day.rtfd/a.png")), QByteArray("png"));
        QVERIFY(!QFile::exists(victim));
        QVERIFY(QFileInfo(dir.filePath("day 1.rtf")).isSymLink());
        for (const QString &file : { "day.rtf", "day 3.rtf", "day.rtfd/TXT.rtf", "day.rtfd/a.png" })
            QCOMPARE(modeOf(dir.filePath(file)), 0600);
        QCOMPARE(modeOf(dir.filePath("day.rtfd")), 0700);
    }

    // A write that fails part-way leaves nothing behind, not even its temporary.
    void aFailedWriteLeavesNothing()
    {
        QTemporaryDir folder;
        QCOMPARE(PrivateFiles::writeDirectory(folder.path(), "day", "rtfd", { { "a", "1" }, { "a", "2" } }), std::nullopt);
        QCOMPARE(PrivateFiles::writeDirectory(folder.path(), "day", "rtfd", { { "../escape", "1" } }), std::nullopt);
        QCOMPARE(PrivateFiles::writeFile(folder.path(), "a/b", "rtf", "x"), std::nullopt);
        QCOMPARE(PrivateFiles::writeFile(QDir(folder.path()).filePath("missing"), "day", "rtf", "x"), std::nullopt);
        QVERIFY(namesIn(folder.path()).isEmpty());
    }

    // A file added to a directory being made is added, or told apart by why not: a name taken or no
    // plain name touches nothing, and a fill that fails leaves nothing of its file.
    void aDirectorysFileIsAddedOrToldWhyNot()
    {
        QTemporaryDir folder;
        PrivateDirectory package(folder.path(), "day", "rtfd");
        QVERIFY(package.isValid());
        using Adding = PrivateDirectory::Adding;
        QCOMPARE(package.addFile("a.png", QByteArray("first")), Adding::Added);
        QCOMPARE(package.addFile("a.png", QByteArray("second")), Adding::NameRefused);
        QCOMPARE(package.addFile("../escape", QByteArray("x")), Adding::NameRefused);
        const auto failing = [](QIODevice &file) {
            file.write("part");
            return false;
        };
        QCOMPARE(package.addFile("b.png", failing), Adding::NotWritten);
        QVERIFY(!QFile::exists(package.filePath("b.png")));
        QCOMPARE(contentsOf(package.filePath("a.png")), QByteArray("first"));
        QCOMPARE(namesIn(folder.path()).size(), 1);
    }

    // Group and others lose every right to a file, which keeps its contents and its owner's rights;
    // a missing one is made empty and owner-only, a link's target is changed, and a pipe or a
    // folder is refused at once.
    void filesBecomeOwnerOnly()
    {
        const mode_t mask = ::umask(0);
        QTemporaryDir folder;
        const QDir dir(folder.path());
        QFile shared(dir.filePath("shared.conf"));
        QVERIFY(shared.open(QIODevice::WriteOnly));
        shared.write("lastVisited=/home/someone/private");
        shared.close();
        QVERIFY(::chmod(QFile::encodeName(shared.fileName()).constData(), 0754) == 0);
        QVERIFY(QFile::link(shared.fileName(), dir.filePath("link.conf")));
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0644) == 0);

        QVERIFY(PrivateFiles::makeOwnerOnly(dir.filePath("link.conf")));
        QVERIFY(PrivateFiles::makeOwnerOnly(dir.filePath("new.pdf")));
        QVERIFY(!PrivateFiles::makeOwnerOnly(dir.filePath("pipe")));
        QVERIFY(!PrivateFiles::makeOwnerOnly(folder.path()));
        ::umask(mask);

        QCOMPARE(modeOf(shared.fileName()), 0700);
        QCOMPARE(contentsOf(shared.fileName()), QByteArray("lastVisited=/home/someone/private"));
        QCOMPARE(modeOf(dir.filePath("new.pdf")), 0600);
        QCOMPARE(contentsOf(dir.filePath("new.pdf")), QByteArray());
    }
};

QTEST_GUILESS_MAIN(tst_PrivateFiles)
#include "tst_PrivateFiles.moc"
