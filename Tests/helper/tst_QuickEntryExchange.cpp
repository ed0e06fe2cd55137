// SPDX-License-Identifier: MIT
#include "helper/AppDelegate.h"
#include "helper/CustomPopUpButton.h"
#include "helper/SolidColorButton.h"
#include "platform/BusName.h"
#include "platform/UserDefaults.h"
#include "platform/UserDefaultsKeys.h"
#include "store/EntryReads.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/RealmShare.h"
#include "support/HelperServices.h"
#include "support/TestSupport.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

const QString Password = QStringLiteral("exchange password");

QString program(const QString &name)
{
    return QStringLiteral(LARKWAY_BINARY_DIR "/bin/") + name;
}

// Runs a program to its end; its standard output, or the test fails.
QByteArray run(const QString &name, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program(name), arguments);
    if (!process.waitForStarted())
        return "not started";
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    const QByteArray output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "failed: " + output + process.readAllStandardError();
    return output;
}

qint64 waitingQuickEntries()
{
    RealmShare share(Password);
    return share.openShare() ? share.sharedNoteCount().value_or(-1) : -1;
}

}

// The two programs exchange quick entries for real: the helper (this test started again, in the
// helper's role, with the helper's own delegate and form) writes one into the exchange store and
// announces it; the larkway program takes it into the journal, at once while it runs, else at its
// next unlock.
class tst_QuickEntryExchange : public QObject
{
    Q_OBJECT

    // Starts larkway and waits until it takes announced entries in: one written by the developer
    // tool has arrived.
    void startLarkway(QProcess &larkway)
    {
        larkway.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        larkway.setStandardOutputFile(QProcess::nullDevice());
        larkway.start(program(QStringLiteral("larkway")));
        QVERIFY(larkway.waitForStarted());
        QVERIFY(BusName::waitForOwner(QStringLiteral("com.vestrel.Larkway"), 20000));
        QTRY_COMPARE_WITH_TIMEOUT(waitingQuickEntries(), 0, 20000); // the unlock took in what waited
        QCOMPARE(run(QStringLiteral("larkway-devtool"), { QStringLiteral("quick-entry"), QStringLiteral("probe") }),
                 QByteArray("wrote quick entry\n"));
        QTRY_COMPARE_WITH_TIMEOUT(waitingQuickEntries(), 0, 20000);
    }
    void quit(QProcess &larkway)
    {
        larkway.terminate();
        QVERIFY(larkway.waitForFinished(20000));
        QCOMPARE(larkway.exitCode(), 0);
    }
    void helperSaves(const QString &row)
    {
        const TestSupport::ChildRun helper = TestSupport::runTestFunctionInChild(QStringLiteral("helperSaves:") + row);
        QVERIFY2(!helper.crashed && helper.exitCode == 0, helper.output.constData());
    }
    // The journal as larkway left it: one favourite entry in Unfiled with this text, and nothing
    // waiting in the exchange store.
    void expectImported(const QString &text)
    {
        NoteManager manager;
        QVERIFY(manager.openDatabase(Password));
        QList<Note> found;
        for (const Note &note : manager.entries().allNotes().value_or(QList<Note>())) {
            if (note.summary == text)
                found << note;
        }
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].folderIdentifier, *manager.journals().unfiledFolderIdentifier());
        QVERIFY(found[0].favorite);
        QCOMPARE(waitingQuickEntries(), 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (TestSupport::isTestChild())
            return;
        QCOMPARE(run(QStringLiteral("larkway-devtool"), { QStringLiteral("create") }, Password.toUtf8() + '\n'),
                 QByteArray("created library\n"));
        // larkway starts past its update question and never looks for updates.
        UserDefaults::setProgramName(QStringLiteral("larkway"));
        UserDefaults::standard().setValue(UserDefaultsKeys::VLUpdateAskedForPermission, true);
        UserDefaults::standard().setValue(UserDefaultsKeys::AskToEnableHelperApplicationLoginItem, false);
        UserDefaults::standard().setValue(UserDefaultsKeys::AskToDisableHelperApplicationLoginItem, false);
        UserDefaults::standard().setValue(UserDefaultsKeys::VLUpdateFrequency, 0);
    }

    void entryReachesTheRunningProgram()
    {
        if (TestSupport::isTestChild())
            QSKIP("the helper's side runs in helperSaves");
        QProcess larkway;
        startLarkway(larkway);
        helperSaves(QStringLiteral("milk"));
        QTRY_COMPARE_WITH_TIMEOUT(waitingQuickEntries(), 0, 20000);
        quit(larkway);
        expectImported(QStringLiteral("  Milk \n"));
    }

    void entryWaitsForTheNextUnlock()
    {
        if (TestSupport::isTestChild())
            QSKIP("the helper's side runs in helperSaves");
        QVERIFY(!BusName::hasOwner(QStringLiteral("com.vestrel.Larkway")));
        helperSaves(QStringLiteral("eggs"));
        QCOMPARE(waitingQuickEntries(), 1);
        QProcess larkway;
        startLarkway(larkway);
        quit(larkway);
        expectImported(QStringLiteral("  Eggs \n"));
    }

    // The helper's side, in a process of its own: types the text, marks it favourite, chooses no
    // journal and saves. The form (a window: no tray here) says the entry is kept, and whether the
    // running Larkway takes it in now or the next one will.
    void helperSaves_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("saved");
        const QString running = QStringLiteral("Saved. Larkway is adding the entry to your journal.");
        const QString closed = QStringLiteral("Saved. Larkway adds the entry to your journal the next time it opens.");
        QTest::newRow("milk") << QStringLiteral("  Milk ") << running;
        QTest::newRow("eggs") << QStringLiteral("  Eggs ") << closed;
    }
    void helperSaves()
    {
        if (!TestSupport::isTestChild())
            QSKIP("runs as the helper process of the exchange tests");
        QFETCH(QString, line);
        QFETCH(QString, saved);
        HelperServices services;
        helper::AppDelegate delegate(services.services(), [] { return false; });
        delegate.applicationDidFinishLaunching();

        StatusViewController *form = delegate.statusViewController();
        QVERIFY(form->isVisible());
        QVERIFY(form->isUsable());
        form->folderButton()->setCurrentIndex(-1);
        QTest::keyClicks(form->textView(), line);
        QTest::keyClick(form->textView(), Qt::Key_Return);
        QTest::mouseClick(form->favoriteButton(), Qt::LeftButton);
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QCOMPARE(form->textView()->toPlainText(), QString());
        QCOMPARE(form->message(), saved);
        // A call that returns after the announcement has left this process.
        QVERIFY(QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")));
    }
};

QTEST_MAIN(tst_QuickEntryExchange)
#include "tst_QuickEntryExchange.moc"
