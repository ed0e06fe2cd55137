// SPDX-License-Identifier: MIT
#include "library/ProcessInfoExtensions.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a fake power-supply entry under root. It is a directory with a "type" file and, unless
// online is null, an "online" file; each value is written with a trailing newline.
void addSupply(const QString &root, const QString &name, const QByteArray &type, const QByteArray &online)
{
    QVERIFY(QDir(root).mkpath(name));
    QFile typeFile(root + u'/' + name + QStringLiteral("/type"));
    QVERIFY(typeFile.open(QIODevice::WriteOnly));
    typeFile.write(type + '\n');
    // A null QByteArray, as passed for the battery, means no online file at all. An empty but
    // non-null array would still create one.
    if (!online.isNull()) {
        QFile onlineFile(root + u'/' + name + QStringLiteral("/online"));
        QVERIFY(onlineFile.open(QIODevice::WriteOnly));
        onlineFile.write(online + '\n');
    }
}

}

class tst_ProcessInfoExtensions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mainsPower()
    {
        QTemporaryDir root;
        // Neither a missing root nor an empty one counts as running on mains power.
        QVERIFY(!ProcessInfoExtensions::systemUsingACAdapter(root.filePath("missing")));
        QVERIFY(!ProcessInfoExtensions::systemUsingACAdapter(root.path()));
        addSupply(root.path(), "BAT0", "Battery", QByteArray());
        addSupply(root.path(), "AC", "Mains", "0");
        // A battery without an online file and a Mains supply reading 0 still give false. Only the
        // Mains supply reading 1 turns the answer true.
        QVERIFY(!ProcessInfoExtensions::systemUsingACAdapter(root.path()));
        addSupply(root.path(), "ADP1", "Mains", "1");
        QVERIFY(ProcessInfoExtensions::systemUsingACAdapter(root.path()));
    }
};

QTEST_GUILESS_MAIN(tst_ProcessInfoExtensions)
#include "tst_ProcessInfoExtensions.moc"
