// SPDX-License-Identifier: MIT
#include "support/InstalledTree.h"

#include <QDate>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QString>
#include <QTest>
#include <QXmlStreamReader>

#include <optional>

namespace {

const QString LauncherEntry = QStringLiteral("com.vestrel.Larkway.desktop");
const QString HelperEntry = QStringLiteral("com.vestrel.LarkwayHelper.desktop");

// The elements of a metainfo file that the software catalogue shows: the text of each, and the
// attributes of the release and the content rating.
struct Metainfo
{
    QMap<QString, QStringList> texts;
    QString releaseVersion;
    QString releaseDate;
    QString contentRatingType;
    QString launchableType;
    QString error;
};

Metainfo readMetainfo(const QString &path)
{
    Metainfo info;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        info.error = file.errorString();
        return info;
    }
    const QStringList textElements { QStringLiteral("id"), QStringLiteral("name"), QStringLiteral("summary"),
        QStringLiteral("launchable"), QStringLiteral("project_license"), QStringLiteral("metadata_license"),
        QStringLiteral("binary") };
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = xml.name().toString();
        if (name == QLatin1String("release")) {
            info.releaseVersion = xml.attributes().value(QStringLiteral("version")).toString();
            info.releaseDate = xml.attributes().value(QStringLiteral("date")).toString();
        } else if (name == QLatin1String("content_rating")) {
            info.contentRatingType = xml.attributes().value(QStringLiteral("type")).toString();
        } else if (name == QLatin1String("launchable")) {
            info.launchableType = xml.attributes().value(QStringLiteral("type")).toString();
        }
        if (textElements.contains(name))
            info.texts[name] << xml.readElementText().simplified();
    }
    if (xml.hasError())
        info.error = xml.errorString();
    return info;
}

// The run paths an ELF file names (RUNPATH, else RPATH), as readelf shows them; none when it cannot
// be read.
std::optional<QStringList> runPaths(const QString &file)
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), { QStringLiteral("--dynamic"), QStringLiteral("--wide"), file });
    if (!readelf.waitForFinished(60000) || readelf.exitStatus() != QProcess::NormalExit || readelf.exitCode() != 0)
        return std::nullopt;
    // "0x...1d (RUNPATH)   Library runpath: [$ORIGIN/../lib/larkway]"
    static const QRegularExpression entry(QStringLiteral(R"(\((RUNPATH|RPATH)\)\s+Library r\w*path: \[(.*)\])"));
    QStringList paths;
    for (const QString &line : QString::fromLocal8Bit(readelf.readAllStandardOutput()).split(u'\n')) {
        if (const QRegularExpressionMatch match = entry.match(line); match.hasMatch())
            paths += match.captured(2).split(u':', Qt::SkipEmptyParts);
    }
    return paths;
}

}

// What `cmake --install` puts on the system for the desktop: the launcher entries, the icon in every
// size, the software catalogue's description, the guide and the manual pages.
class tst_DesktopIntegration : public QObject
{
    Q_OBJECT

    TestSupport::InstalledTree m_tree;

private Q_SLOTS:
    void initTestCase() { QVERIFY2(m_tree.install(), qPrintable(m_tree.error())); }

    void installsLauncherAndIcon()
    {
        const QString share = m_tree.dataFile(QString());
        QVERIFY(QFileInfo(m_tree.program(QStringLiteral("larkway"))).isExecutable());
        QVERIFY(QFileInfo::exists(share + QStringLiteral("icons/hicolor/scalable/apps/com.vestrel.Larkway.svg")));

        // The entry starts the installed program and names the icon; its file name is the one the
        // program gives as its desktop file name.
        QSettings entry(share + QStringLiteral("applications/") + LauncherEntry, QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("larkway"));
        QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("com.vestrel.Larkway"));
        QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Larkway"));

        // The tray helper and its own entry, named as the helper gives its desktop file name.
        QVERIFY(QFileInfo(m_tree.program(QStringLiteral("larkway-helper"))).isExecutable());
        QSettings helperEntry(share + QStringLiteral("applications/") + HelperEntry, QSettings::IniFormat);
        helperEntry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(helperEntry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        QCOMPARE(helperEntry.value(QStringLiteral("Exec")).toString(), QStringLiteral("larkway-helper"));
        QCOMPARE(helperEntry.value(QStringLiteral("Name")).toString(), QStringLiteral("Larkway Helper"));
    }

    // desktop-file-validate has nothing to say of either entry: no error, no warning and no hint (such
    // as two main categories, which list a program twice in the menu).
    void launcherEntriesValidate_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("larkway") << LauncherEntry;
        QTest::newRow("helper") << HelperEntry;
    }
    void launcherEntriesValidate()
    {
        QFETCH(QString, name);
        QProcess validate;
        validate.setProcessChannelMode(QProcess::MergedChannels);
        validate.start(
            QStringLiteral("desktop-file-validate"), { m_tree.dataFile(QStringLiteral("applications/") + name) });
        QVERIFY(validate.waitForFinished(30000));
        const QByteArray output = validate.readAll();
        QVERIFY2(validate.exitCode() == 0 && output.isEmpty(), output.constData());
    }

    // The icon in the theme's usual sizes, each a square picture of its size with a transparent
    // corner and an opaque middle.
    void iconInEveryThemeSize_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : { 16, 32, 48, 64, 128, 256, 512 })
            QTest::addRow("%d", size) << size;
    }
    void iconInEveryThemeSize()
    {
        QFETCH(int, size);
        const QImage icon(
            m_tree.dataFile(QStringLiteral("icons/hicolor/%1x%1/apps/com.vestrel.Larkway.png").arg(size)));
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.size(), QSize(size, size));
        QVERIFY(icon.hasAlphaChannel());
        QCOMPARE(qAlpha(icon.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(icon.pixel(size / 2, size / 2)), 255);
    }

    // The software catalogue's entry names the program by its id, launches it through its installed
    // launcher entry and carries this version's release.
    void softwareCatalogueEntry()
    {
        const Metainfo info
            = readMetainfo(m_tree.dataFile(QStringLiteral("metainfo/com.vestrel.Larkway.metainfo.xml")));
        QVERIFY2(info.error.isEmpty(), qPrintable(info.error));
        QCOMPARE(info.texts.value(QStringLiteral("id")), QStringList { QStringLiteral("com.vestrel.Larkway") });
        QCOMPARE(info.launchableType, QStringLiteral("desktop-id"));
        QCOMPARE(info.texts.value(QStringLiteral("launchable")), QStringList { LauncherEntry });
        QVERIFY(QFileInfo::exists(m_tree.dataFile(QStringLiteral("applications/") + LauncherEntry)));
        QCOMPARE(info.releaseVersion, QStringLiteral(LARKWAY_VERSION));
        QVERIFY(QDate::fromString(info.releaseDate, Qt::ISODate).isValid());
        QCOMPARE(info.contentRatingType, QStringLiteral("oars-1.1"));
        QCOMPARE(info.texts.value(QStringLiteral("project_license")), QStringList { QStringLiteral("MIT") });
        QVERIFY(!info.texts.value(QStringLiteral("summary")).value(0).isEmpty());
        // Every program it says it provides is installed.
        const QStringList binaries = info.texts.value(QStringLiteral("binary"));
        QCOMPARE(binaries, QStringList({ QStringLiteral("larkway"), QStringLiteral("larkway-helper") }));
        for (const QString &binary : binaries)
            QVERIFY2(QFileInfo(m_tree.program(binary)).isExecutable(), qPrintable(binary));
    }

    // What the programs find beside their own folder, and what a package carries besides.
    void installedFiles_data()
    {
        QTest::addColumn<QString>("path");
        const QString bin = TestSupport::InstalledTree::binaryFolder();
        // The guide Help opens, found from the program's folder.
        QTest::newRow("guide") << bin + QStringLiteral("/../") + TestSupport::InstalledTree::dataFolder()
                + QStringLiteral("/larkway/Help.pdf");
        QTest::newRow("calendar reader") << TestSupport::InstalledTree::helperProgramFolder()
                + QStringLiteral("/larkway-calendar-reader");
        for (const QString &library : { QStringLiteral("liblarkway_core.so"), QStringLiteral("liblarkway_ui.so") })
            QTest::newRow(qPrintable(library))
                << TestSupport::InstalledTree::libraryFolder() + QLatin1Char('/') + library;
        for (const QString &page :
            { QStringLiteral("larkway"), QStringLiteral("larkway-helper"), QStringLiteral("larkway-devtool") })
            QTest::newRow(qPrintable(page + QStringLiteral(" manual"))) << TestSupport::InstalledTree::dataFolder()
                    + QStringLiteral("/man/man1/") + page + QStringLiteral(".1.gz");
        for (const QString &doc : { QStringLiteral("copyright"), QStringLiteral("changelog.gz") })
            QTest::newRow(qPrintable(doc))
                << TestSupport::InstalledTree::dataFolder() + QStringLiteral("/doc/larkway/") + doc;
    }
    void installedFiles()
    {
        QFETCH(QString, path);
        const QFileInfo file(m_tree.path(path));
        QVERIFY2(file.isFile() && file.size() > 0, qPrintable(file.filePath()));
    }

    // Every run path of a program or library names a folder that is there, from the file's own folder;
    // the programs' names the libraries'. (The core library named one below its own folder.)
    void runPathsNameFoldersThatAreThere_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("findsTheLibraries");
        const QString bin = TestSupport::InstalledTree::binaryFolder() + QLatin1Char('/');
        const QString lib = TestSupport::InstalledTree::libraryFolder() + QLatin1Char('/');
        for (const QString &program :
            { QStringLiteral("larkway"), QStringLiteral("larkway-helper"), QStringLiteral("larkway-devtool") })
            QTest::newRow(qPrintable(program)) << bin + program << true;
        QTest::newRow("liblarkway_ui.so") << lib + QStringLiteral("liblarkway_ui.so") << true;
        QTest::newRow("liblarkway_core.so") << lib + QStringLiteral("liblarkway_core.so") << false;
        QTest::newRow("larkway-calendar-reader")
            << TestSupport::InstalledTree::helperProgramFolder() + QStringLiteral("/larkway-calendar-reader") << false;
    }
    void runPathsNameFoldersThatAreThere()
    {
        QFETCH(QString, file);
        QFETCH(bool, findsTheLibraries);
        const QString path = m_tree.path(file);
        const std::optional<QStringList> paths = runPaths(path);
        QVERIFY2(paths, qPrintable(path));
        const QString libraries
            = QFileInfo(m_tree.path(TestSupport::InstalledTree::libraryFolder())).canonicalFilePath();
        bool found = false;
        for (QString runPath : *paths) {
            QVERIFY2(runPath.startsWith(QLatin1String("$ORIGIN")), qPrintable(runPath));
            runPath.replace(QLatin1String("$ORIGIN"), QFileInfo(path).absolutePath());
            const QFileInfo folder(runPath);
            QVERIFY2(folder.isDir(), qPrintable(file + QStringLiteral(": ") + runPath));
            found = found || folder.canonicalFilePath() == libraries;
        }
        QCOMPARE(found, findsTheLibraries);
    }
};

QTEST_GUILESS_MAIN(tst_DesktopIntegration)
#include "tst_DesktopIntegration.moc"
