// SPDX-License-Identifier: MIT
// Windows the program places, on a real X server with a window manager (openbox): each keeps its
// title bar on the screen, frame included, and opens large enough for its content.
#include "editor/NoteWindowController.h"
#include "list/ListViewController.h"
#include "platform/KeyedArchive.h"
#include "platform/text/RichText.h"
#include "platform/widgets/WindowRestoration.h"
#include "shared/WindowIdentifiers.h"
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

    // The first entry window of a run, opened from the list with Return: at the top left of the free
    // area with its title bar whole, whatever its entry holds, and as large as its content asks.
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
        NoteWindowController::isFirstWindow = true;
        NoteWindowController::cascadePoint = QPoint();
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
        QWidget saved;
        saved.setGeometry(frame);
        const QString identifier = newViewerWindowIdentifier();
        const QVariantMap window { { QStringLiteral("identifier"), identifier },
            { QStringLiteral("restorationClass"), AppDelegate::restorationClass },
            { QStringLiteral("framePlatform"), QGuiApplication::platformName() },
            { QStringLiteral("frame"), saved.saveGeometry() }, { QStringLiteral("state"), QVariantMap() } };
        // A write the earlier windows left waiting lands no more.
        WindowRestoration::shared().saveNow();
        QSaveFile file(WindowRestoration::shared().stateFilePath());
        QVERIFY(QDir().mkpath(QFileInfo(file.fileName()).absolutePath()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(KeyedArchive::archive({ { QStringLiteral("windows"), QVariantList { window } } }));
        QVERIFY(file.commit());

        TestSupport::ProgramRun<TestSupport::RefusingNoteManager, TestSupport::Restoration::LastRunsWindows> run;
        QCOMPARE(run.delegate.windowControllers().size(), 1);
        WindowController *viewer = run.delegate.windowControllers().first();
        QCOMPARE(viewer->objectName(), identifier);
        QVERIFY(frameOnScreen(viewer));
        viewer->close();
    }

private:
    QTemporaryDir m_data;
};

LARKWAY_XVFB_TEST_MAIN(tst_WindowPlacement)

#include "tst_WindowPlacement.moc"
