// SPDX-License-Identifier: MIT
#include "platform/KeyedArchive.h"
#include "platform/widgets/WindowRestoration.h"

#include <QCoreApplication>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <memory>

namespace {

const QByteArray SealedPrefix = QByteArrayLiteral("sealed:");
const QString TextKey = QStringLiteral("text");

bool onMainThread()
{
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

struct TextOwner : RestorableStateOwner
{
    QString text;
    void encodeRestorableState(KeyedArchive &coder) const override { coder.setValue(TextKey, text); }
    void restoreState(const KeyedArchive &) override { }
};

// A sealer the test can hold: while the gate is closed, a seal says it has come and waits to be let
// through (never longer than a few seconds, so that a seal on the test's own thread cannot hang it).
struct Gate
{
    QSemaphore arrived;
    QSemaphore passes;
    std::atomic<bool> closed = false;
    std::atomic<int> seals = 0;
    std::atomic<bool> heldOnMainThread = false;
    std::atomic<bool> sourceOffMainThread = false;
    bool canSeal = true;

    WindowRestoration::SealerSource source()
    {
        return [this]() -> WindowRestoration::Sealer {
            if (!onMainThread())
                sourceOffMainThread = true;
            if (!canSeal)
                return {};
            return [this](const QByteArray &bytes) -> std::optional<QByteArray> {
                ++seals;
                if (closed) {
                    heldOnMainThread = heldOnMainThread || onMainThread();
                    arrived.release();
                    passes.tryAcquire(1, 4000);
                }
                return SealedPrefix + bytes;
            };
        };
    }
    void open()
    {
        closed = false;
        passes.release();
    }
};

// One restorable window whose state is a text, kept by its own restoration object.
struct Fixture
{
    QTemporaryDir directory;
    Gate gate;
    TextOwner owner;
    QWidget window;
    std::unique_ptr<WindowRestoration> restoration = std::make_unique<WindowRestoration>();
    bool shown = false; // the window was exposed: each test looks

    Fixture()
    {
        restoration->setStateFilePath(path());
        restoration->setStateSealer(gate.source(), {});
        window.setObjectName(QStringLiteral("Window:1"));
        window.show();
        shown = QTest::qWaitForWindowExposed(&window);
        restoration->setRestorable(&window, QStringLiteral("Window"), &owner);
    }
    QString path() const { return directory.filePath(QStringLiteral("state/Windows.cbor")); }

    // The text of the window's state as the file holds it; none without a file or a state.
    std::optional<QString> writtenText() const
    {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const std::optional<KeyedArchive> archive = KeyedArchive::fromData(file.readAll());
        const QVariantList windows = archive ? archive->value(QStringLiteral("windows")).toList() : QVariantList();
        if (windows.size() != 1)
            return std::nullopt;
        const QByteArray sealed = windows.first().toMap().value(QStringLiteral("sealedState")).toByteArray();
        if (!sealed.startsWith(SealedPrefix))
            return std::nullopt;
        const std::optional<KeyedArchive> state = KeyedArchive::fromData(sealed.mid(SealedPrefix.size()));
        return state ? state->optionalString(TextKey) : std::nullopt;
    }

    // Asks for a write of the text and waits until its seal is held at the gate.
    bool holdWriteOf(const QString &text)
    {
        owner.text = text;
        gate.closed = true;
        restoration->saveInBackground();
        return gate.arrived.tryAcquire(1, 5000);
    }

    // Lets every write under way finish.
    void finishWrites() { restoration.reset(); }
};

}

class tst_WindowRestorationSaving : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesLandAfterTheCallerReturns_data()
    {
        QTest::addColumn<bool>("byTimer");
        QTest::newRow("a change, after the delay") << true;
        QTest::newRow("a request") << false;
    }

    // The seal and the write run on a worker: the caller is back while the seal is held, and the
    // file comes once the seal is let through.
    void writesLandAfterTheCallerReturns()
    {
        QFETCH(bool, byTimer);
        Fixture fixture;
        QVERIFY(fixture.shown);
        fixture.owner.text = QStringLiteral("first");
        fixture.gate.closed = true;
        if (byTimer)
            fixture.restoration->invalidateRestorableState(&fixture.window);
        else
            fixture.restoration->saveInBackground();
        QTRY_VERIFY_WITH_TIMEOUT(fixture.gate.arrived.available() > 0, WindowRestoration::SaveDelay + 5000);
        QVERIFY(!fixture.gate.heldOnMainThread);
        QVERIFY(!QFile::exists(fixture.path()));

        fixture.gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.writtenText(), std::optional<QString>("first"), 5000);
        QVERIFY(!fixture.gate.sourceOffMainThread);
    }

    // Requests made while a write is held end in exactly one more write, of the newest state.
    void aBurstEndsInOneWriteOfTheNewest()
    {
        Fixture fixture;
        QVERIFY(fixture.shown);
        QVERIFY(fixture.holdWriteOf(QStringLiteral("0")));
        QVERIFY(!fixture.gate.heldOnMainThread);
        fixture.gate.closed = false;
        for (int i = 1; i <= 5; ++i) {
            fixture.owner.text = QString::number(i);
            fixture.restoration->saveInBackground();
        }
        fixture.gate.open();
        QTRY_COMPARE_WITH_TIMEOUT(fixture.writtenText(), std::optional<QString>("5"), 5000);
        fixture.finishWrites();
        QCOMPARE(fixture.writtenText(), std::optional<QString>("5"));
        QCOMPARE(fixture.gate.seals.load(), 2);
    }

    void quitPathsOutrunAHeldWrite_data()
    {
        QTest::addColumn<int>("path");
        QTest::newRow("kept for a quit") << 0;
        QTest::newRow("terminate, keeping the windows") << 1;
        QTest::newRow("terminate, dropping the windows") << 2;
        QTest::newRow("written now") << 3;
    }

    // A quit path writes the newest state (or removes the file) before it returns, and the write
    // that was held meanwhile does not land after it.
    void quitPathsOutrunAHeldWrite()
    {
        QFETCH(int, path);
        Fixture fixture;
        QVERIFY(fixture.shown);
        QVERIFY(fixture.holdWriteOf(QStringLiteral("old")));
        QVERIFY(!fixture.gate.heldOnMainThread);
        fixture.gate.closed = false;
        fixture.owner.text = QStringLiteral("new");
        const std::optional<QString> expected
            = path == 2 ? std::nullopt : std::optional<QString>(QStringLiteral("new"));
        switch (path) {
        case 0:
            QVERIFY(fixture.restoration->keepWindowsForQuit());
            break;
        case 1:
            fixture.restoration->applicationWillTerminate(true);
            break;
        case 2:
            fixture.restoration->applicationWillTerminate(false);
            break;
        default:
            QVERIFY(fixture.restoration->saveNow());
        }
        QCOMPARE(fixture.writtenText(), expected);
        QCOMPARE(QFile::exists(fixture.path()), path != 2);

        fixture.gate.open();
        fixture.finishWrites();
        QCOMPARE(fixture.writtenText(), expected);
        QCOMPARE(QFile::exists(fixture.path()), path != 2);
    }

    // A state that cannot be sealed at the request is left out of the write, never written in the
    // clear; the window itself is still kept.
    void aStateThatCannotBeSealedIsLeftOut()
    {
        Fixture fixture;
        QVERIFY(fixture.shown);
        fixture.gate.canSeal = false;
        fixture.owner.text = QStringLiteral("private words");
        fixture.restoration->saveInBackground();
        fixture.finishWrites();
        QFile file(fixture.path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.contains("Window:1"));
        QVERIFY(!bytes.contains("private words"));
        QCOMPARE(fixture.gate.seals.load(), 0);
    }
};

QTEST_MAIN(tst_WindowRestorationSaving)
#include "tst_WindowRestorationSaving.moc"
