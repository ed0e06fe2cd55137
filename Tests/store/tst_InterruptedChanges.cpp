// SPDX-License-Identifier: MIT
// The program killed in the middle of a password change, or of the unlock after one, and run again:
// the library opens with one of the two passwords, the keychain comes to agree with it, and every
// quick entry the helper wrote meanwhile becomes one entry.
#include "platform/NotificationCenter.h"
#include "store/EncryptedContainer.h"
#include "store/NoteManager.h"
#include "store/NoteManagerNotifications.h"
#include "support/QuickEntries.h"
#include "support/TemporaryDataHome.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdio>

using namespace TestSupport;

namespace {

const QString Password = QStringLiteral("correct horse");
const QString NewPassword = QStringLiteral("battery staple");

// A child process plays the program in one of these roles and is stopped (SIGKILL) at its n-th stop.
constexpr char RoleVariable[] = "LARKWAY_INTERRUPTED_ROLE";
constexpr char StopVariable[] = "LARKWAY_INTERRUPTED_STOP";

// The program in a child process, stopped at a chosen point: after each key step (each follows one
// change on disk or in the keychain) and, when asked, after each imported entry's commit (before it
// leaves the exchange store). At the key step where it stops the helper writes a quick entry, sealed
// under the keychain's password of that moment.
class StoppingNoteManager : public NoteManager
{
public:
    StoppingNoteManager(int stopAt, bool stopsInImport)
        : m_stopAt(stopAt)
    {
        if (stopsInImport) {
            NotificationCenter::defaultCenter().addObserver(this, NoteManagerNotifications::notesAdded(), this,
                                                            [this](const Notification &) { stop(false); });
        }
    }
    ~StoppingNoteManager() override { NotificationCenter::defaultCenter().removeObserver(this); }

protected:
    void keyStepReached(KeyStep) override { stop(true); }

private:
    void stop(bool helperWrites)
    {
        ++m_stops;
        if (helperWrites && m_stops == m_stopAt) {
            const QString text = QStringLiteral("written at stop %1").arg(m_stops);
            const std::optional<QString> password = readKeychainPassword();
            if (password && writeQuickEntry(*password, text))
                std::printf("wrote %s\n", qPrintable(text));
        }
        std::fflush(stdout);
        if (m_stops == m_stopAt)
            std::raise(SIGKILL);
    }

    int m_stopAt;
    int m_stops = 0;
};

// The roles: "change" opens the library with the keychain's password and changes it from Password to
// NewPassword (its import is stopped in the other role); "unlock" opens it as the program does (the
// keychain's password, else the one the user types that works) and imports.
int playProgram(const QByteArray &role, int stopAt)
{
    StoppingNoteManager manager(stopAt, role == "unlock");
    const std::optional<QString> stored = manager.readKeychainPassword();
    bool opened = stored && manager.openDatabase(*stored);
    if (role == "change")
        return opened && manager.changePassword(Password, NewPassword) ? 0 : 3;
    opened = opened || manager.openDatabase(Password) || manager.openDatabase(NewPassword);
    if (!opened)
        return 3;
    manager.importSharedNotes();
    QDeadlineTimer deadline(30000);
    while (manager.isImporting() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return manager.isImporting() ? 4 : 0;
}

struct ChildRun
{
    bool stopped = false; // killed at its stop
    int exitCode = 0;
    QStringList written; // the quick entries the helper wrote meanwhile
};

ChildRun runChild(const QByteArray &role, int stopAt)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(RoleVariable), QString::fromLatin1(role));
    environment.insert(QString::fromLatin1(StopVariable), QString::number(stopAt));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    ChildRun run;
    if (!child.waitForFinished(30000)) {
        child.kill();
        child.waitForFinished();
        run.exitCode = -1;
        return run;
    }
    run.stopped = child.exitStatus() == QProcess::CrashExit;
    run.exitCode = child.exitCode();
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (line.startsWith("wrote "))
            run.written << QString::fromUtf8(line.mid(6));
    }
    return run;
}

}

class tst_InterruptedChanges : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSupport::TemporaryDataHome> m_dataHome;

    // After a stop: a quick entry written now, an unlock as the program makes it, and a later launch
    // with the keychain's password, each importing.
    void verifyEveryQuickEntryImportsOnce(QStringList expected, const QString &when)
    {
        const std::optional<QString> keychain = keychainPassword();
        QVERIFY2(keychain, qPrintable(when));
        expected << QStringLiteral("written after the stop");
        QVERIFY(writeQuickEntry(*keychain, expected.last()));
        expected.sort();
        {
            NoteManager manager;
            QString working;
            for (const QString &password : { *keychain, Password, NewPassword }) {
                if (manager.openDatabase(password)) {
                    working = password;
                    break;
                }
            }
            QVERIFY2(!working.isEmpty(), qPrintable(when));
            QVERIFY2(!manager.verifyPassword(working == Password ? NewPassword : Password), qPrintable(when));
            QVERIFY2(keychainPassword() == working, qPrintable(when));
            importAll(manager);
            QVERIFY2(sortedSummaries(manager) == expected,
                qPrintable(when + QStringLiteral(": ") + sortedSummaries(manager).join(QStringLiteral(", "))));
            QVERIFY2(waitingQuickEntries(Password) == 0, qPrintable(when));
            QVERIFY2(!QFileInfo::exists(bundleFile(QStringLiteral("Database.mutext"))), qPrintable(when));
        }
        NoteManager later;
        QVERIFY2(later.openDatabase(keychainPassword().value_or(QString())), qPrintable(when));
        QVERIFY(writeQuickEntry(*keychainPassword(), QStringLiteral("written at the next launch")));
        importAll(later);
        expected << QStringLiteral("written at the next launch");
        expected.sort();
        QVERIFY2(sortedSummaries(later) == expected, qPrintable(when));
        QVERIFY2(!QFileInfo::exists(bundleFile(QStringLiteral("Share.mutex"))), qPrintable(when));
    }

private Q_SLOTS:
    // The program is killed at each stop of a password change (the helper writing quick entries all
    // along), then unlocked with the password that works, twice: every quick entry becomes one entry,
    // the keychain agrees with the key file, nothing of the change is left over, and the earlier
    // password is forgotten once nothing waits for it.
    void anInterruptedPasswordChangeStrandsNoQuickEntry()
    {
        int kills = 0;
        for (int stopAt = 1;; ++stopAt) {
            QVERIFY(stopAt < 100);
            m_dataHome = std::make_unique<TestSupport::TemporaryDataHome>();
            QVERIFY(NoteManager().createDatabase(Password));
            QStringList expected { QStringLiteral("waiting before") };
            QVERIFY(writeQuickEntry(Password, expected.last()));

            const ChildRun run = runChild("change", stopAt);
            QVERIFY2(run.stopped || run.exitCode == 0, qPrintable(QString::number(run.exitCode)));
            kills += run.stopped;
            expected += run.written;
            verifyEveryQuickEntryImportsOnce(expected, QStringLiteral("change stopped at %1").arg(stopAt));
            if (QTest::currentTestFailed() || !run.stopped)
                break;
        }
        qInfo("%d kills during password changes", kills);
        QVERIFY(kills >= 6);
    }

    // A library left by an earlier version's interrupted change (the key file under the new password,
    // the keychain and the waiting quick entries under the old): the unlock with the new password, killed
    // at each of its stops and then run whole, takes every quick entry in once.
    void anUnlockAfterAnInterruptedChangeStrandsNoQuickEntry()
    {
        int kills = 0;
        for (int stopAt = 1;; ++stopAt) {
            QVERIFY(stopAt < 100);
            m_dataHome = std::make_unique<TestSupport::TemporaryDataHome>();
            QVERIFY(NoteManager().createDatabase(Password));
            QStringList expected;
            for (int i = 0; i < 2; ++i) {
                expected << QStringLiteral("sealed under the old password %1").arg(i);
                QVERIFY(writeQuickEntry(Password, expected.last()));
            }
            QFile keyFile(bundleFile(QStringLiteral("Database.mutex")));
            QVERIFY(keyFile.open(QIODevice::ReadOnly));
            const EncryptedContainer::OpenResult key = EncryptedContainer::open(keyFile.readAll(), Password);
            keyFile.close();
            QVERIFY(key.plaintext);
            QVERIFY(keyFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
            keyFile.write(EncryptedContainer::seal(*key.plaintext, NewPassword).value());
            keyFile.close();

            const ChildRun run = runChild("unlock", stopAt);
            QVERIFY2(run.stopped || run.exitCode == 0, qPrintable(QString::number(run.exitCode)));
            kills += run.stopped;
            expected += run.written;
            verifyEveryQuickEntryImportsOnce(expected, QStringLiteral("unlock stopped at %1").arg(stopAt));
            if (QTest::currentTestFailed() || !run.stopped)
                break;
        }
        qInfo("%d kills during unlocks", kills);
        QVERIFY(kills >= 4);
    }

};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(RoleVariable))
        return playProgram(qgetenv(RoleVariable), qEnvironmentVariableIntValue(StopVariable));
    tst_InterruptedChanges test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_InterruptedChanges.moc"
