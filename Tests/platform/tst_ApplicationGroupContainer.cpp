// SPDX-License-Identifier: MIT
#include "platform/ApplicationGroupContainer.h"

#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

class tst_ApplicationGroupContainer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void madeOwnerOnlyUnderTheDataHome()
    {
        // An identifier containing dots is taken as a single path component.
        const QString identifier = "P7XK2RM5QT.com.example.shared";
        const auto path = ApplicationGroupContainer::path(identifier);
        QVERIFY(path);
        // The container sits directly under XDG_DATA_HOME, which the test environment must set.
        QCOMPARE(*path, QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(identifier));
        struct stat info
        {
        };
        QCOMPARE(::stat(QFile::encodeName(*path).constData(), &info), 0);
        // Masking with 0777 keeps only the permission bits and drops the file-type bits; they must
        // be 0700, owner only.
        QCOMPARE(info.st_mode & 0777, 0700u);

        // Asking again answers the same directory and keeps what is in it.
        QFile marker(*path + "/marker");
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        // A second call returns the same path and leaves existing contents alone.
        QCOMPARE(ApplicationGroupContainer::path(identifier), path);
        QVERIFY(QFile::exists(*path + "/marker"));
    }

    void noContainerWhenItCannotBeMade()
    {
        // An empty identifier, "..", and one containing a slash each give no path.
        for (const QString &bad : { QString(), QString(".."), QString("a/b") })
            QVERIFY(!ApplicationGroupContainer::path(bad));

        // A file where the container should be.
        const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
        // A regular file already at the container's path makes the call fail rather than replace
        // the file.
        QFile blocker(dataHome + "/blocked.group");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(!ApplicationGroupContainer::path("blocked.group"));

        // A data home that cannot be made.
        QTemporaryDir dir;
        QFile file(dir.filePath("file"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QByteArray saved = qgetenv("XDG_DATA_HOME");
        // The data home lies under a regular file, so it cannot be created. The variable is
        // restored before the check, so a failing QVERIFY does not leave it changed.
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath("file/data")));
        const auto path = ApplicationGroupContainer::path("group.id");
        qputenv("XDG_DATA_HOME", saved);
        QVERIFY(!path);
    }
};

QTEST_GUILESS_MAIN(tst_ApplicationGroupContainer)
#include "tst_ApplicationGroupContainer.moc"
