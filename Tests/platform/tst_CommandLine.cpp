// SPDX-License-Identifier: MIT
// The command line the programs answer before they start: help, version and unknown options print
// and end the program, Qt's own options pass on to Qt.
#include "platform/CommandLine.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE *)>;

// Reads back all that was written to a temporary stream. The flush moves buffered output into the
// file and the rewind returns to its start. Bytes come back in 512-byte reads until fread returns
// 0, then are decoded as local 8-bit text.
QString contents(std::FILE *file)
{
    std::fflush(file);
    std::rewind(file);
    QByteArray bytes;
    char buffer[512];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, file))
        bytes.append(buffer, qsizetype(read));
    return QString::fromLocal8Bit(bytes);
}

}

class tst_CommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answer_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status"); // -1: the program runs
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errors");
        // The expected help is built by CommandLine::help from the same program info that answer()
        // gets, so these rows check when help is printed, not its wording.
        const QString help = CommandLine::help({ "larkway", "1.0.0", "An encrypted personal journal." });
        // Unknown options go to the error stream with status 1, with %1 filled by the offending
        // argument.
        const QString unknown
            = QStringLiteral("larkway: unknown option '%1'\nTry 'larkway --help' for more information.\n");

        QTest::newRow("nothing") << QStringList() << -1 << QString() << QString();
        QTest::newRow("--help") << QStringList { "--help" } << 0 << help << QString();
        QTest::newRow("-h") << QStringList { "-h" } << 0 << help << QString();
        QTest::newRow("--version") << QStringList { "--version" } << 0 << QStringLiteral("larkway 1.0.0\n")
                                   << QString();
        QTest::newRow("unknown") << QStringList { "--bogus" } << 1 << QString() << unknown.arg("--bogus");
        QTest::newRow("unknown, one dash") << QStringList { "-v" } << 1 << QString() << unknown.arg("-v");
        // Arguments are answered in order, and the first one that ends the program decides. Here
        // --bogus ends it before --help is read.
        QTest::newRow("the first one counts")
            << QStringList { "--bogus", "--help" } << 1 << QString() << unknown.arg("--bogus");
        // Qt's options, as a session manager or a user gives them, and their values.
        QTest::newRow("-platform") << QStringList { "-platform", "xcb" } << -1 << QString() << QString();
        // Qt's options are accepted with one or two dashes, and the value after them ("wayland")
        // is skipped rather than read as an argument.
        QTest::newRow("--platform") << QStringList { "--platform", "wayland" } << -1 << QString() << QString();
        QTest::newRow("-session") << QStringList { "-session", "10d1a3-1" } << -1 << QString() << QString();
        QTest::newRow("-style=") << QStringList { "-style=fusion", "-reverse" } << -1 << QString() << QString();
        // -qwindowtitle takes the next argument as its value, so "--help" here is a window title
        // and the program runs.
        QTest::newRow("a value is no option")
            << QStringList { "-qwindowtitle", "--help" } << -1 << QString() << QString();
        // Once -display and its value ":1" are skipped, --version is answered as if it came first.
        QTest::newRow("after Qt's") << QStringList { "-display", ":1", "--version" } << 0
                                    << QStringLiteral("larkway 1.0.0\n") << QString();
        // What is no option is the program's (files dropped on it are ignored).
        QTest::newRow("a file") << QStringList { "notes.txt", "-" } << -1 << QString() << QString();
        // After "--" nothing is read as an option, so --bogus is passed over and the program runs.
        QTest::newRow("after --") << QStringList { "--", "--bogus" } << -1 << QString() << QString();
    }
    void answer()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, errors);
        // Each stream is a temporary file that fclose closes when the File goes out of scope. The
        // QVERIFY below fails the row if tmpfile returned null.
        const File out(std::tmpfile(), &std::fclose);
        const File err(std::tmpfile(), &std::fclose);
        QVERIFY(out && err);
        const std::optional<int> answered = CommandLine::answer(
            arguments, { "larkway", "1.0.0", "An encrypted personal journal." }, out.get(), err.get());
        // An empty optional means the program would go on to run, which the table writes as -1.
        QCOMPARE(answered.value_or(-1), status);
        QCOMPARE(contents(out.get()), output);
        QCOMPARE(contents(err.get()), errors);
    }

    // The programs themselves, where no display can be had: had they started, Qt would have ended
    // them for want of one.
    void programs_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errors");
        // LARKWAY_VERSION is a string literal joined at compile time into " <version>\n", and each
        // row puts the program's name in front.
        const QString version = QStringLiteral(" " LARKWAY_VERSION "\n");
        // These two programs give the same answers. The devtool prints a usage line of its own, so
        // its rows follow separately.
        for (const QString program : { "larkway", "larkway-helper" }) {
            QTest::addRow("%s --version", qPrintable(program))
                << program << "--version" << 0 << program + version << QString();
            QTest::addRow("%s --help", qPrintable(program))
                << program << "--help" << 0 << QStringLiteral("Usage: %1 [OPTION...]\n").arg(program) << QString();
            QTest::addRow("%s --bogus", qPrintable(program))
                << program << "--bogus" << 1 << QString() << program + QStringLiteral(": unknown option '--bogus'\n");
        }
        QTest::newRow("larkway-devtool --version") << "larkway-devtool"
                                                   << "--version" << 0 << "larkway-devtool" + version << QString();
        QTest::newRow("larkway-devtool --help")
            << "larkway-devtool"
            << "--help" << 0 << QStringLiteral("usage: larkway-devtool create") << QString();
        QTest::newRow("larkway-devtool --bogus")
            << "larkway-devtool"
            << "--bogus" << 1 << QString() << QStringLiteral("larkway-devtool: unknown option '--bogus'\n");
    }
    void programs()
    {
        QFETCH(QString, program);
        QFETCH(QString, argument);
        QFETCH(int, status);
        QFETCH(QString, output);
        QFETCH(QString, errors);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With both display variables removed and the xcb platform forced, only an answer given
        // before Qt starts can produce the expected status and output.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QProcess process;
        process.setProcessEnvironment(environment);
        // LARKWAY_BINARY_DIR is a compile-time path under which the built programs lie in bin.
        process.start(QStringLiteral(LARKWAY_BINARY_DIR "/bin/") + program, { argument });
        // waitForFinished returns false if the program failed to start or ran past 60 seconds,
        // which fails the row.
        QVERIFY(process.waitForFinished(60000));
        const QString printed = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString complained = QString::fromLocal8Bit(process.readAllStandardError());
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), status);
        // The first lines as given; the help goes on.
        QVERIFY2(printed.startsWith(output) && (output.isEmpty() ? printed.isEmpty() : true), qPrintable(printed));
        QVERIFY2(
            complained.startsWith(errors) && (errors.isEmpty() ? complained.isEmpty() : true), qPrintable(complained));
    }
};

QTEST_GUILESS_MAIN(tst_CommandLine)
#include "tst_CommandLine.moc"
