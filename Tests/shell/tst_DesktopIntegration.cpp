// SPDX-License-Identifier: MIT
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QString>
#include <QTest>

// What `cmake --install` puts on the system for the desktop: the launcher entries and the icon.
class tst_DesktopIntegration : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void installsLauncherAndIcon()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral("cmake"),
            { QStringLiteral("--install"), QStringLiteral(LARKWAY_BINARY_DIR), QStringLiteral("--prefix"),
                root.path() + QStringLiteral("/usr") });
        QVERIFY(install.waitForFinished(60000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());

        const QString share = root.path() + QStringLiteral("/usr/share/");
        QVERIFY(QFileInfo(root.path() + QStringLiteral("/usr/bin/larkway")).isExecutable());
        QVERIFY(QFileInfo::exists(share + QStringLiteral("icons/hicolor/scalable/apps/com.vestrel.Larkway.svg")));

        // The entry starts the installed program and names the icon; its file name is the one the
        // program gives as its desktop file name.
        QSettings entry(share + QStringLiteral("applications/com.vestrel.Larkway.desktop"), QSettings::IniFormat);
        entry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        QCOMPARE(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("larkway"));
        QCOMPARE(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("com.vestrel.Larkway"));
        QCOMPARE(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Larkway"));

        // The tray helper and its own entry, named as the helper gives its desktop file name.
        QVERIFY(QFileInfo(root.path() + QStringLiteral("/usr/bin/larkway-helper")).isExecutable());
        QSettings helperEntry(
            share + QStringLiteral("applications/com.vestrel.LarkwayHelper.desktop"), QSettings::IniFormat);
        helperEntry.beginGroup(QStringLiteral("Desktop Entry"));
        QCOMPARE(helperEntry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
        QCOMPARE(helperEntry.value(QStringLiteral("Exec")).toString(), QStringLiteral("larkway-helper"));
        QCOMPARE(helperEntry.value(QStringLiteral("Name")).toString(), QStringLiteral("Larkway Helper"));
    }
};

QTEST_GUILESS_MAIN(tst_DesktopIntegration)
#include "tst_DesktopIntegration.moc"
