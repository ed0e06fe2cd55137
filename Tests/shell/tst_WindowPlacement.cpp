// SPDX-License-Identifier: MIT
// Windows the program places, on a real X server with a window manager (openbox): each keeps its
// title bar on the screen, frame included, and opens large enough for its content.
#include "editor/NoteWindowController.h"
#include "list/ListViewController.h"
#include "platform/KeyedArchive.h"
#include "platform/text/RichText.h"
#include "platform/widgets/WindowFrameKeeper.h"
#include "platform/widgets/WindowRestoration.h"
#include "shared/WindowIdentifiers.h"
#include "shared/widgets/WindowCascade.h"
#include "shared/widgets/WindowControllerBase.h"
#include "shell/AppDelegate.h"
#include "store/IdentifierPrefixes.h"
#include "store/Note.h"
#include "store/NoteManager.h"
#include "store/Paperclips.h"
#include "store/SaveRequest.h"
#include "viewer/WindowController.h"

#include "support/EditorFixture.h"
#include "support/KeyboardFocus.h"
#include "support/ProgramRun.h"
#include "support/XvfbDesktop.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QMap>
#include <QProcess>
#include <QSaveFile>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>

#include <optional>

namespace {

const QString Password = QStringLiteral("secret1");

// Generous: the window manager answers in its own time on a busy machine.
constexpr int Patience = 60000;

// An entry whose text holds a picture pasted into it, as the editor stores one.
QByteArray textWithPastedPicture(const QString &text)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(text);
    const QString name = QStringLiteral("picture-pasted.png");
    document.addResource(QTextDocument::ImageResource, QUrl(name), TestSupport::pngImage(640, 480, Qt::darkCyan));
    QTextImageFormat picture;
    picture.setName(name);
    cursor.insertBlock();
    cursor.insertImage(picture);
    return RichText::rtfdData(document).value_or(QByteArray());
}

QByteArray plainText(const QString &text)
{
    QTextDocument document(text);
    return RichText::rtfdData(document).value_or(QByteArray());
}

// An entry with a picture in its attachment strip, which opens once the picture is read.
QString addEntryWithAttachedPicture(NoteManager &store, const QString &journal, const QString &text)
{
    Paperclips paperclips;
    paperclips.add(Paperclip { IdentifierPrefixes::newIdentifier(IdentifierPrefixes::attachment()),
        QStringLiteral("lake.png"), QStringLiteral("public.png"), TestSupport::pngImage(400, 300, Qt::darkCyan),
        TestSupport::pngImage(40, 30, Qt::darkCyan), PaperclipStatus::New });
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const Note note = Note::initWithNewIdentifier(journal, text, text, now, now, now, QStringLiteral("Europe/Berlin"),
        false, QString(), 0, 0, plainText(text), paperclips, TagAssignmentLog());
    SaveRequest request;
    request.addNote(note);
    return store.executeSaveRequest(request) ? note.identifier : QString();
}

QString describe(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// A window's frame as the X server has it, and where the window lies inside it; none while the window
// manager has not framed it. Asked of the server: Qt's own figures of a window framed while the machine
// is busy can miss the window manager's last word (a frame of 1 x 1, a window at 0,0 inside it).
struct ServerFrame
{
    QRect frame;
    QPoint windowInFrame;
};
std::optional<ServerFrame> serverFrame(QWidget *window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"),
        { QStringLiteral("-frame"), QStringLiteral("-id"), QString::number(window->winId()) });
    if (!xwininfo.waitForFinished(Patience) || xwininfo.exitCode() != 0)
        return std::nullopt;
    QMap<QString, int> values;
    for (const QByteArray &line : xwininfo.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.trimmed().split(':');
        if (parts.size() == 2)
            values.insert(QString::fromUtf8(parts.at(0)), parts.at(1).trimmed().toInt());
    }
    const QPoint windowInFrame(
        values.value(QStringLiteral("Relative upper-left X")), values.value(QStringLiteral("Relative upper-left Y")));
    const QPoint content(
        values.value(QStringLiteral("Absolute upper-left X")), values.value(QStringLiteral("Absolute upper-left Y")));
    const QSize size(values.value(QStringLiteral("Width")), values.value(QStringLiteral("Height")));
    const ServerFrame frame { QRect(content - windowInFrame, size + QSize(2 * windowInFrame.x(), windowInFrame.y())),
        windowInFrame };
    if (frame.windowInFrame.y() <= 0)
        return std::nullopt;
    return frame;
}

// The window state file of a last run with these windows, front to back.
bool writeLastRunsWindows(const QVariantList &windows)
{
    // A write the earlier windows left waiting lands no more.
    WindowRestoration::shared().saveNow();
    QSaveFile file(WindowRestoration::shared().stateFilePath());
    if (!QDir().mkpath(QFileInfo(file.fileName()).absolutePath()) || !file.open(QIODevice::WriteOnly))
        return false;
    file.write(KeyedArchive::archive({ { QStringLiteral("windows"), windows } }));
    return file.commit();
}

// A window of the last run, its frame saved under the platform.
QVariantMap savedWindow(const QString &identifier, const QRect &frame, const QString &platform)
{
    QWidget saved;
    saved.setGeometry(frame);
    return { { QStringLiteral("identifier"), identifier },
        { QStringLiteral("restorationClass"), AppDelegate::restorationClass },
        { QStringLiteral("framePlatform"), platform }, { QStringLiteral("frame"), saved.saveGeometry() },
        { QStringLiteral("state"), QVariantMap() } };
}

// Runs an xdotool command on the window; false when it failed.
bool xdotool(const QString &command, QWidget *window, const QStringList &more = {})
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), QStringList { command, QString::number(window->winId()) } + more);
    return process.waitForFinished(Patience) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
}

// Once the window manager has framed the window: its frame lies within the screen's free area, top
// edge (the title bar) and left edge first. The frame, once framed; none when it was not in time.
std::optional<QRect> frameOnScreen(QWidget *window)
{
    if (!QTest::qWaitForWindowExposed(window, Patience))
        return std::nullopt;
    std::optional<ServerFrame> framed;
    if (!QTest::qWaitFor([&] { return (framed = serverFrame(window)).has_value(); }, Patience))
        return std::nullopt;
    const QRect available = window->screen()->availableGeometry();
    if (framed->frame.top() < available.top() || framed->frame.left() < available.left()) {
        qWarning("frame %s on the free area %s", qPrintable(describe(framed->frame)), qPrintable(describe(available)));
        return std::nullopt;
    }
    return framed->frame;
}

}

class tst_WindowPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        LARKWAY_VERIFY_XVFB_DESKTOP();
        QVERIFY(TestSupport::prepareProgramWithLibrary(m_data, Password));
    }

    // An entry window opened from the list with Return, the first the cascade places: at the top left of
    // the free area with its title bar whole, whatever its entry holds, and as large as its content asks.
    // An entry window whose attachment strip opens grows to take it; when it grew while the window
    // manager was still framing it, its content went to the top left and its title bar above the screen.
    void anEntryWindowOpenedFromTheList_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::newRow("text") << QString();
        QTest::newRow("pasted picture") << QStringLiteral("pasted");
        QTest::newRow("attached picture") << QStringLiteral("attached");
    }
    void anEntryWindowOpenedFromTheList()
    {
        QFETCH(QString, picture);
        TestSupport::ProgramRun<> run;
        const QString unfiled = *run.store.unfiledFolderIdentifier();
        const QString text = QStringLiteral("An evening by the lake.");
        const QString entry = picture == QLatin1String("attached")
            ? addEntryWithAttachedPicture(run.store, unfiled, text)
            : TestSupport::addEntry(
                run.store, unfiled, text, picture.isEmpty() ? plainText(text) : textWithPastedPicture(text));
        QVERIFY(!entry.isEmpty());
        WindowController *viewer = TestSupport::showViewerOnEntry(run.delegate, unfiled, entry, Patience);
        QVERIFY(viewer);
        // The entry window is the first the cascade places.
        WindowCascade::shared().restart();
        ListViewController &list = *viewer->listViewController();
        list.makeListViewFirstResponder();
        QTRY_VERIFY_WITH_TIMEOUT(list.isListViewFirstResponder(), Patience);
        TestSupport::pressKey(Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(run.delegate.noteWindowControllers().size(), 1, Patience);
        NoteWindowController *window = run.delegate.noteWindowControllers().first();

        if (picture == QLatin1String("attached"))
            QVERIFY(TestSupport::waitForAttachments(*window->noteViewController()));
        const std::optional<QRect> frame = frameOnScreen(window);
        QVERIFY(frame);
        QCOMPARE(frame->topLeft(), window->screen()->availableGeometry().topLeft());
        const QSize content = window->minimumSizeHint();
        QVERIFY2(window->width() >= content.width() && window->height() >= content.height(),
            qPrintable(describe(window->geometry())));
        window->close();
        viewer->close();
    }

    // A frame stored partly off the screen (another screen, a panel moved) comes back with its title
    // bar on this one.
    void aFramePartlyOffTheScreenComesBackOnIt_data()
    {
        QTest::addColumn<QRect>("frame");
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("above") << QRect(200, -60, 700, 500);
        QTest::newRow("above and left") << QRect(-150, -40, 700, 500);
        QTest::newRow("right and below") << QRect(screen.right() - 300, screen.bottom() - 200, 700, 500);
    }
    void aFramePartlyOffTheScreenComesBackOnIt()
    {
        QFETCH(QRect, frame);
        const QString identifier = newViewerWindowIdentifier();
        QVERIFY(writeLastRunsWindows({ savedWindow(identifier, frame, QGuiApplication::platformName()) }));

        TestSupport::ProgramRun<TestSupport::RefusingNoteManager, TestSupport::Restoration::LastRunsWindows> run;
        QCOMPARE(run.delegate.windowControllers().size(), 1);
        WindowController *viewer = run.delegate.windowControllers().first();
        QCOMPARE(viewer->objectName(), identifier);
        QVERIFY(frameOnScreen(viewer));
        viewer->close();
    }

    // Frames saved under Wayland bring only their size to X11: the windows of both kinds that come back
    // cascade together from the first one, the entry window below and right of the viewer, whose title
    // bar stays in sight. (Each kind had a cascade of its own: both lay at the top left.)
    void windowsOfBothKindsCascadeTogether()
    {
        QString entry;
        {
            TestSupport::ProgramRun<> run;
            entry = TestSupport::addEntry(
                run.store, *run.store.unfiledFolderIdentifier(), QStringLiteral("Written under Wayland."));
            for (WindowController *launched : run.delegate.windowControllers())
                launched->close();
        }
        QVERIFY(!entry.isEmpty());
        const QString wayland = QStringLiteral("wayland");
        QVERIFY(writeLastRunsWindows({ savedWindow(noteWindowIdentifier(entry), QRect(0, 0, 520, 340), wayland),
            savedWindow(newViewerWindowIdentifier(), QRect(0, 0, 1000, 620), wayland) }));
        WindowCascade::shared().restart();

        TestSupport::ProgramRun<TestSupport::RefusingNoteManager, TestSupport::Restoration::LastRunsWindows> run;
        QCOMPARE(run.delegate.windowControllers().size(), 1);
        QCOMPARE(run.delegate.noteWindowControllers().size(), 1);
        WindowController *viewer = run.delegate.windowControllers().first();
        NoteWindowController *window = run.delegate.noteWindowControllers().first();
        const std::optional<QRect> viewerFrame = frameOnScreen(viewer);
        const std::optional<QRect> windowFrame = frameOnScreen(window);
        QVERIFY(viewerFrame && windowFrame);
        QCOMPARE(viewerFrame->topLeft(), viewer->screen()->availableGeometry().topLeft());
        QCOMPARE(windowFrame->topLeft(), viewerFrame->topLeft() + QPoint(WindowCascade::offset, WindowCascade::offset));
        window->close();
        viewer->close();
    }

    // A window the user put partly past the screen's right edge stays there through a minimise and a
    // restore, which shows it again: its title bar can be reached. (It was pulled back onto the screen.)
    void aWindowTheUserPlacedStaysThroughAMinimise()
    {
        WindowControllerBase window;
        window.setWindowTitle(QStringLiteral("Placed by the user"));
        window.resize(600, 400);
        window.show();
        QVERIFY(frameOnScreen(&window));
        const QRect available = window.screen()->availableGeometry();
        window.move(available.right() - 300, available.top() + 100);
        std::optional<ServerFrame> placed;
        QVERIFY(QTest::qWaitFor(
            [&] {
                placed = serverFrame(&window);
                return placed && placed->frame.topLeft() == QPoint(available.right() - 300, available.top() + 100);
            },
            Patience));

        QVERIFY(xdotool(QStringLiteral("windowminimize"), &window));
        QTRY_VERIFY_WITH_TIMEOUT(window.isMinimized(), Patience);
        QVERIFY(xdotool(QStringLiteral("windowactivate"), &window));
        QTRY_VERIFY_WITH_TIMEOUT(!window.isMinimized(), Patience);
        QVERIFY(QTest::qWaitForWindowExposed(&window, Patience));
        // What the window asked of the window manager on its way back has reached it once the window
        // manager has taken a later request of another client: it takes them in turn.
        QCoreApplication::processEvents();
        QVERIFY(xdotool(QStringLiteral("set_desktop_for_window"), &window, { QStringLiteral("1") }));
        QVERIFY(QTest::qWaitFor(
            [&] {
                QProcess desktop;
                desktop.start(QStringLiteral("xdotool"),
                    { QStringLiteral("get_desktop_for_window"), QString::number(window.winId()) });
                return desktop.waitForFinished(Patience) && desktop.readAllStandardOutput().trimmed() == "1";
            },
            Patience));
        const std::optional<ServerFrame> restored = serverFrame(&window);
        QVERIFY(restored);
        QCOMPARE(restored->frame, placed->frame);
    }

    // Whether a window the user placed is left where it is: its title bar can be reached, the whole of
    // its height and a stretch of its width on one free area.
    void whatCountsAsAReachableTitleBar_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<bool>("reachable");
        const QRect left(0, 0, 1280, 800);
        const QRect right(1280, 0, 1280, 800);
        const QRect panelled(0, 30, 1280, 770);
        QTest::newRow("within") << QRect(100, 100, 600, 400) << QList<QRect> { left } << true;
        QTest::newRow("past the right edge") << QRect(1100, 100, 600, 400) << QList<QRect> { left } << true;
        QTest::newRow("past the bottom edge") << QRect(100, 700, 600, 400) << QList<QRect> { left } << true;
        QTest::newRow("across two screens") << QRect(1000, 100, 600, 400) << QList<QRect> { left, right } << true;
        QTest::newRow("on the second screen") << QRect(1500, 100, 600, 400) << QList<QRect> { left, right } << true;
        QTest::newRow("above the screen") << QRect(100, -10, 600, 400) << QList<QRect> { left } << false;
        QTest::newRow("under a panel") << QRect(100, 10, 600, 400) << QList<QRect> { panelled } << false;
        QTest::newRow("all but a corner past the right edge")
            << QRect(1230, 100, 600, 400) << QList<QRect> { left } << false;
        QTest::newRow("on a screen gone") << QRect(1500, 100, 600, 400) << QList<QRect> { left } << false;
        QTest::newRow("narrower than the stretch") << QRect(1220, 100, 60, 200) << QList<QRect> { left } << true;
    }
    void whatCountsAsAReachableTitleBar()
    {
        QFETCH(QRect, frame);
        QFETCH(QList<QRect>, areas);
        QFETCH(bool, reachable);
        QCOMPARE(WindowFrameKeeper::titleBarReachable(frame, 24, areas), reachable);
    }

private:
    QTemporaryDir m_data;
};

LARKWAY_XVFB_TEST_MAIN(tst_WindowPlacement)

#include "tst_WindowPlacement.moc"
