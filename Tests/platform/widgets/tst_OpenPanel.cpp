// SPDX-License-Identifier: MIT
#include "platform/widgets/OpenPanel.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

class tst_OpenPanel : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    // The original HOME, restored after each test so the rest of the process sees the real value.
    QByteArray m_savedHome;

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_home.isValid());
        m_savedHome = qgetenv("HOME");
        // HOME is pointed at the temporary folder before every test, so home-folder paths resolve
        // there; QFile::encodeName converts the path to the local 8-bit encoding.
        qputenv("HOME", QFile::encodeName(m_home.path()));
    }

    void cleanup() { qputenv("HOME", m_savedHome); }

    // A panel opens in the home folder, not in the working directory the program was started from.
    void startsInTheHomeFolder()
    {
        QTemporaryDir elsewhere;
        const QString working = QDir::currentPath();
        // The working directory is changed only while the panel is built, showing the panel does
        // not pick it up.
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        OpenPanel panel;
        QDir::setCurrent(working);
        QCOMPARE(panel.directory().absolutePath(), QDir(m_home.path()).absolutePath());
    }

    // Pictures are looked for in the Pictures folder when there is one, else in the home folder.
    void picturesFolderWhenThere()
    {
        // Before any Pictures folder exists, the home path is the fallback.
        QCOMPARE(OpenPanel::startingDirectory(QStandardPaths::PicturesLocation), QDir::homePath());
        QVERIFY(QDir(m_home.path()).mkdir(QStringLiteral("Pictures")));
        QCOMPARE(QDir(OpenPanel::startingDirectory(QStandardPaths::PicturesLocation)).absolutePath(),
            QDir(m_home.filePath(QStringLiteral("Pictures"))).absolutePath());
    }

    // The size, kind and date columns show what they hold whole.
    void columnsAreNotCut()
    {
        QTemporaryDir folder;
        QFile file(folder.filePath(QStringLiteral("a picture with a rather long name of its own.jpeg")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 123456 bytes give the size column a multi-digit value to fit.
        file.write(QByteArray(123456, 'x'));
        file.close();
        OpenPanel panel;
        panel.setViewMode(QFileDialog::Detail);
        QSignalSpy loaded(&panel, &QFileDialog::directoryEntered);
        panel.setDirectory(folder.path());
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        auto *details = panel.findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(details);
        // QTRY is needed because the file system model fills in the folder asynchronously.
        QTRY_COMPARE(details->model()->rowCount(details->rootIndex()), 1);
        QCoreApplication::processEvents();
        QHeaderView *header = details->header();
        // Column 0, the name, is skipped; every visible column after it must be at least as wide
        // as its first row's text and the header's size hint.
        for (int column = 1; column < header->count(); ++column) {
            if (header->isSectionHidden(column))
                continue;
            const QString shown
                = details->model()->index(0, column, details->rootIndex()).data(Qt::DisplayRole).toString();
            const int needed
                = std::max(QFontMetrics(details->font()).horizontalAdvance(shown), header->sectionSizeHint(column));
            QTRY_VERIFY2(header->sectionSize(column) >= needed,
                qPrintable(QStringLiteral("column %1: %2 < %3").arg(column).arg(header->sectionSize(column)).arg(needed)));
        }
        // The name column takes the room that is left, so it ends up wider than its hint.
        QVERIFY(header->sectionSize(0) > header->sectionSizeHint(0));
    }
};

QTEST_MAIN(tst_OpenPanel)
#include "tst_OpenPanel.moc"
