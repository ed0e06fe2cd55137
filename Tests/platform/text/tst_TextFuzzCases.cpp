// SPDX-License-Identifier: MIT
#include "platform/text/TextFuzzing.h"

#include "support/TestSupport.h"

#include <QDir>
#include <QTest>

// Replays the fuzz targets' seeds and every input they ever crashed or failed on (fuzz/<target>/).
class tst_TextFuzzCases : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void replay_data();
    void replay();
};

// Adds one data row per file found under each target's fuzz directory, named target/file, so a
// failure names the input that caused it.
void tst_TextFuzzCases::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    for (const QString target : { QStringLiteral("rtf"), QStringLiteral("rtfd") }) {
        const QDir directory(TestSupport::dataPath(QStringLiteral("platform/text/fuzz/") + target));
        // Sorting by name keeps the rows in the same order on every run.
        const QStringList files = directory.entryList(QDir::Files, QDir::Name);
        // An empty or missing directory fails here, so a wrong data path cannot pass with zero
        // rows.
        QVERIFY2(!files.isEmpty(), qPrintable(directory.path()));
        for (const QString &file : files)
            QTest::addRow("%s/%s", qPrintable(target), qPrintable(file)) << target << directory.filePath(file);
    }
}

void tst_TextFuzzCases::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // Any target other than "rtf" goes to the rtfd check; each stored input must make its check
    // return true.
    QVERIFY(target == QLatin1String("rtf") ? TextFuzzing::checkRtf(data) : TextFuzzing::checkRtfd(data));
}

QTEST_MAIN(tst_TextFuzzCases)
#include "tst_TextFuzzCases.moc"
