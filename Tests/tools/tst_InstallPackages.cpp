// SPDX-License-Identifier: MIT
// Tools/install-packages, which the build, test and package scripts install through, over stand-ins
// for dpkg-query, apt-cache, apt-get and sudo that log what they are asked: only what is missing is
// installed, said in one line; the package lists are renewed only where that is needed; apt's output
// shows only when the install fails.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Installed: the packages in STUB_INSTALLED. Known to the lists: all but those in STUB_UNKNOWN.
// apt-get logs its arguments to STUB_LOG and talks a lot; an install fails while the file
// STUB_FAILURES holds lines, taking one each time.
const char *const stubs[][2] = {
    { "dpkg-query",
        "for p in $STUB_INSTALLED; do [ \"$p\" = \"${@: -1}\" ] && { echo -n 'install ok installed'; exit 0; }; done\n"
        "exit 1\n" },
    { "apt-cache",
        "for p in $STUB_UNKNOWN; do [ \"$p\" = \"$2\" ] && { echo \"$2:\"; echo '  Candidate: (none)'; exit 0; }; "
        "done\n"
        "echo \"$2:\"; echo '  Candidate: 1.0-1'\n" },
    { "apt-get",
        "echo \"$*\" >> \"$STUB_LOG\"\n"
        "for i in $(seq 500); do echo \"Unpacking package $i ...\"; done\n"
        "if [ \"$1\" = install ] && [ -s \"$STUB_FAILURES\" ]; then sed -i 1d \"$STUB_FAILURES\"; "
        "echo 'E: Unable to fetch some archives'; exit 100; fi\n" },
    { "sudo", "exec \"$@\"\n" },
};

}

// Runs the script once per data row, over stubs written into a temporary folder put first on PATH.
class tst_InstallPackages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void installsWhatIsMissing_data()
    {
        QTest::addColumn<QString>("installed");
        QTest::addColumn<QString>("unknown");
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QStringList>("asked");
        // The exact argument lines the apt-get stub writes to its log.
        const QString install = QStringLiteral("install -y -q --no-install-recommends ");
        const QString update = QStringLiteral("update -q");
        QTest::newRow("nothing missing") << "lintian gzip file"
                                         << "" << 0 << 0 << "" << QStringList();
        QTest::newRow("one missing") << "gzip file"
                                     << "" << 0 << 0 << "Installing missing Debian packages: lintian\n"
                                     << QStringList { install + "lintian" };
        // lintian is unknown to the lists, so they are renewed first and then both missing
        // packages are installed in one call.
        QTest::newRow("not in the lists") << "gzip"
                                          << "lintian" << 0 << 0 << "Installing missing Debian packages: lintian file\n"
                                          << QStringList { update, install + "lintian file" };
        // The first install fails once, the lists are renewed, and the second install succeeds.
        QTest::newRow("lists out of date") << "gzip file"
                                           << "" << 1 << 0 << "Installing missing Debian packages: lintian\n"
                                           << QStringList { install + "lintian", update, install + "lintian" };
        // Two failures: the install after the renewal fails too, the script exits with 1 and tries
        // no third time.
        QTest::newRow("cannot install") << "gzip file"
                                        << "" << 2 << 1 << "Installing missing Debian packages: lintian\n"
                                        << QStringList { install + "lintian", update, install + "lintian" };
    }
    void installsWhatIsMissing()
    {
        QFETCH(QString, installed);
        QFETCH(QString, unknown);
        QFETCH(int, failures);
        QFETCH(int, status);
        QFETCH(QString, said);
        QFETCH(QStringList, asked);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Each stub is a bash script that only its owner may run.
        for (const auto &[name, body] : stubs) {
            QFile stub(folder.filePath(QString::fromLatin1(name)));
            QVERIFY(stub.open(QIODevice::WriteOnly));
            stub.write(QByteArray("#!/usr/bin/env bash\n") + body);
            stub.close();
            QVERIFY(stub.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        }
        QFile failuresFile(folder.filePath(QStringLiteral("failures")));
        QVERIFY(failuresFile.open(QIODevice::WriteOnly));
        // One line per install the apt-get stub is to fail.
        failuresFile.write(QByteArray("failure\n").repeated(failures));
        failuresFile.close();

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The stubs shadow the system's tools; the sudo stub runs its arguments as they are.
        environment.insert(QStringLiteral("PATH"), folder.path() + QLatin1Char(':') + environment.value("PATH"));
        environment.insert(QStringLiteral("STUB_INSTALLED"), installed);
        environment.insert(QStringLiteral("STUB_UNKNOWN"), unknown);
        environment.insert(QStringLiteral("STUB_LOG"), folder.filePath(QStringLiteral("log")));
        environment.insert(QStringLiteral("STUB_FAILURES"), failuresFile.fileName());
        QProcess script;
        script.setProcessEnvironment(environment);
        script.start(QStringLiteral("bash"),
            { QStringLiteral(LARKWAY_SOURCE_DIR "/Tools/install-packages"), QStringLiteral("lintian"),
                QStringLiteral("file"), QStringLiteral("gzip") });
        QVERIFY(script.waitForFinished(60000));
        const QString errors = QString::fromLocal8Bit(script.readAllStandardError());
        QCOMPARE(script.exitCode(), status);
        QCOMPARE(QString::fromLocal8Bit(script.readAllStandardOutput()), said);

        QFile log(folder.filePath(QStringLiteral("log")));
        QStringList lines;
        // Without a log, apt-get never ran, and the empty list matches a row that asks for
        // nothing.
        if (log.open(QIODevice::ReadOnly))
            lines = QString::fromLocal8Bit(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines, asked);
        // apt's 500 lines are told only of a failure, and then only their end.
        if (status == 0) {
            QCOMPARE(errors, QString());
        } else {
            QVERIFY2(errors.contains(QLatin1String("E: Unable to fetch some archives")), qPrintable(errors));
            // At most 31 lines: the stub's 500 "Unpacking" lines are shown only in part.
            QVERIFY2(errors.count(QLatin1Char('\n')) <= 31, qPrintable(errors));
        }
    }
};

QTEST_GUILESS_MAIN(tst_InstallPackages)
#include "tst_InstallPackages.moc"
