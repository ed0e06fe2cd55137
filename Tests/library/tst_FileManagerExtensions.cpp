// SPDX-License-Identifier: MIT
#include "library/FileManagerExtensions.h"

#include <QSignalSpy>
#include <QTest>

using namespace FileManagerExtensions;

namespace {

// Opening a file for writing creates it empty. If QVERIFY fails inside this void helper, it only
// returns from the helper; the calling test records the failure and goes on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

}

class tst_FileManagerExtensions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The expected names show the rule. "-N" is inserted before the last extension, and N counts
    // up from 1 until a name is free. Only the last dot counts, so "archive.tar.gz" becomes
    // "archive-1.gz", and a name without a dot gets a trailing dot.
    void uniqueNames_data()
    {
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("unique");
        QTest::newRow("free") << QStringList() << "report.txt"
                              << "report.txt";
        QTest::newRow("taken once") << QStringList { "report.txt" } << "report.txt"
                                    << "report-1.txt";
        QTest::newRow("taken twice") << QStringList { "report.txt", "report-1.txt" } << "report.txt"
                                     << "report-2.txt";
        QTest::newRow("two extensions") << QStringList { "archive.tar.gz" } << "archive.tar.gz"
                                        << "archive-1.gz";
        QTest::newRow("no extension") << QStringList { "notes" } << "notes"
                                      << "notes-1.";
        // A taken entry written as "a>b" is a symbolic link named a that points at b. Here b does
        // not exist, yet the link's name still counts as taken.
        QTest::newRow("dangling link") << QStringList { "link>nowhere" } << "link"
                                       << "link-1.";
    }
    void uniqueNames()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, name);
        QTemporaryDir dir;
        for (const QString &entry : taken) {
            // For link entries, the part after '>' is the link's target and the part before it is
            // the link's name.
            if (entry.contains(u'>'))
                QVERIFY(QFile::link(dir.filePath(entry.section(u'>', 1)), dir.filePath(entry.section(u'>', 0, 0))));
            else
                touch(dir.filePath(entry));
        }
        QTEST(*uniqueFilenameAtPath(name, dir.path()), "unique");
        // In a directory that does not exist, no name is returned at all, not even the unchanged
        // one.
        QCOMPARE(uniqueFilenameAtPath(name, dir.filePath("missing")), std::nullopt);
    }

    void directoryListings()
    {
        QTemporaryDir dir;
        // The layout is two directories (one of them hidden), one plain file, and a link to a
        // directory.
        QVERIFY(QDir(dir.path()).mkpath("sub"));
        QVERIFY(QDir(dir.path()).mkpath(".hidden"));
        touch(dir.filePath("file"));
        QVERIFY(QFile::link(dir.filePath("sub"), dir.filePath("linked")));

        // The listing includes hidden entries and links, leaves out "." and "..", and comes back
        // sorted by name.
        QCOMPARE(*contentsOfDirectoryAtURLError(QUrl::fromLocalFile(dir.path())),
            (QStringList { ".hidden", "file", "linked", "sub" }));
        // The full-path variant joins the directory with each entry. After sorting, ".hidden"
        // comes first.
        QCOMPARE(fullPathDirectoryContentsAtPathError(dir.path())->first(), dir.filePath(".hidden"));
        // The count is 3: "sub", ".hidden" and "linked". A link to a directory counts, but the
        // plain file does not.
        QCOMPARE(directoryCountAtPath(dir.path()), 3);
        QCOMPARE(directoryCountAtPath(dir.filePath("sub")), 0);

        ErrorInfo error;
        QCOMPARE(fullPathDirectoryContentsAtPathError(dir.filePath("missing"), &error), std::nullopt);
        QCOMPARE(error.domain, QStringLiteral("FileError"));
        // An empty path yields nullopt. No error pointer is passed here.
        QCOMPARE(fullPathDirectoryContentsAtPathError(QString()), std::nullopt);
        // A missing directory gives NotFound instead of 0, so callers can tell an absent directory
        // from an empty one.
        QCOMPARE(directoryCountAtPath(dir.filePath("missing")), NotFound);
    }

    void attributesFollowOneLink()
    {
        QTemporaryDir dir;
        QFile target(dir.filePath("target"));
        QVERIFY(target.open(QIODevice::WriteOnly));
        target.write("12345");
        target.close();
        QVERIFY(QDir(dir.path()).mkpath("links"));
        // A relative target counts from the link's directory, not from the working directory.
        QVERIFY(QFile::link("../target", dir.filePath("links/relative")));
        QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("dangling")));

        // With following on, the attributes are those of the target file: not a link, and 5 bytes
        // long, as written above.
        const auto followed = attributesOfItemAtPathTraverseLinkError(dir.filePath("links/relative"), true);
        QVERIFY(followed);
        QVERIFY(!followed->isSymLink());
        QCOMPARE(followed->size(), 5);
        const auto link = attributesOfItemAtPathTraverseLinkError(dir.filePath("links/relative"), false);
        QVERIFY(link->isSymLink());
        // A link whose target is gone answers the link itself.
        QVERIFY(attributesOfItemAtPathTraverseLinkError(dir.filePath("dangling"), true)->isSymLink());
        ErrorInfo error;
        // A path that does not exist fails in the file domain whether or not links are followed.
        QCOMPARE(attributesOfItemAtPathTraverseLinkError(dir.filePath("missing"), true, &error), std::nullopt);
        QCOMPARE(error.domain, QStringLiteral("FileError"));
    }
};

QTEST_GUILESS_MAIN(tst_FileManagerExtensions)
#include "tst_FileManagerExtensions.moc"
