// SPDX-License-Identifier: MIT
// The progress sheet as the window manager has it, on a real X server with openbox: a dialog of its
// window, transient for it, named after its job, asking for neither minimise nor maximise, centred on
// the window, and keeping its size and its place while it counts.
#include "platform/Clock.h"
#include "platform/Progress.h"
#include "support/XvfbDesktop.h"
#include "viewer/LongStoreJob.h"
#include "viewer/ProgressViewController.h"

#include <QDebug>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <cstdlib>

namespace {

// Generous: the window manager answers in its own time on a busy machine.
constexpr int Patience = 60000;

// The Motif window manager hints: the flag that says the functions are given, and those functions.
constexpr uint MotifFunctionsFlag = 0x1;
constexpr uint MotifAll = 0x1;
constexpr uint MotifMinimize = 0x8;
constexpr uint MotifMaximize = 0x10;

// The property of the window's X window as xprop prints it ("NAME(TYPE) = value"), or empty.
QString xProperty(const QWidget &window, const char *name)
{
    QProcess xprop;
    xprop.start(
        QStringLiteral("xprop"), { QStringLiteral("-id"), QString::number(window.winId()), QString::fromLatin1(name) });
    if (!xprop.waitForFinished(Patience))
        return {};
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    return line.contains(QLatin1String(" = ")) || line.contains(QLatin1String(": ")) ? line : QString();
}

// How far apart the two windows' frames have their centres, on the farther axis.
int offCentre(const QWidget &sheet, const QWidget &window)
{
    const QPoint difference = sheet.frameGeometry().center() - window.frameGeometry().center();
    return std::max(std::abs(difference.x()), std::abs(difference.y()));
}

}

class tst_ProgressSheetFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        LARKWAY_VERIFY_XVFB_DESKTOP();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void cleanup() { Clock::shared().unfreeze(); }

    void sheetBelongsToItsWindow()
    {
        QMainWindow window;
        window.setWindowTitle(QStringLiteral("Journal"));
        window.resize(900, 640);
        window.move(140, 90);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window, Patience));
        QTRY_VERIFY_WITH_TIMEOUT(window.frameGeometry() != window.geometry(), Patience);

        Clock::shared().freeze(QDateTime::currentDateTimeUtc());
        constexpr int units = 1200;
        LongStoreJob job(&window, QStringLiteral("Importing Notes"));
        job.setSheet(QStringLiteral("Importing Files\u2026"), units, LongStoreJob::Units::OneByOne);
        QSize shownSize;
        QStringList counts;
        QVERIFY(job.run([&] {
            ProgressViewController *sheet = job.sheet();
            if (!sheet)
                return false;
            shownSize = sheet->size();
            for (int unit = 1; unit <= units; ++unit) {
                job.runUnit([] { return true; });
                if (unit == 1 || unit == 10 || unit == 1000)
                    counts << sheet->statusTextField()->text();
            }
            return true;
        }));
        QCOMPARE(counts, QStringList({ "1 of 1,200", "10 of 1,200", "1,000 of 1,200" }));
        // The longest count laid out: the sheet kept the size it showed at, empty.
        QCoreApplication::processEvents();
        QCOMPARE(job.sheet()->statusTextField()->text(), QStringLiteral("1,200 of 1,200"));
        QCOMPARE(job.sheet()->size(), shownSize);

        // It stays 1.5 s after the job: time for the window manager to have it.
        ProgressViewController *sheet = job.sheet();
        QVERIFY(sheet && sheet->isVisible());
        QCOMPARE(sheet->windowType(), Qt::Dialog);
        QVERIFY(!(sheet->windowFlags() & (Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint)));
        QCOMPARE(sheet->windowTitle(), QStringLiteral("Importing Files\u2026"));
        QTRY_VERIFY_WITH_TIMEOUT(sheet->frameGeometry() != sheet->geometry(), Patience);
        QTRY_VERIFY2_WITH_TIMEOUT(offCentre(*sheet, window) <= 1,
            qPrintable(QStringLiteral("sheet %1, window %2")
                           .arg(QDebug::toString(sheet->frameGeometry()), QDebug::toString(window.frameGeometry()))),
            Patience);

        QCOMPARE(xProperty(*sheet, "WM_TRANSIENT_FOR").section(QLatin1Char('#'), 1).trimmed().toULongLong(nullptr, 16),
            quint64(window.winId()));
        QVERIFY(xProperty(*sheet, "_NET_WM_WINDOW_TYPE").contains(QLatin1String("_NET_WM_WINDOW_TYPE_DIALOG")));
        // (xprop writes the ellipsis as the locale lets it.)
        QVERIFY(xProperty(*sheet, "_NET_WM_NAME").contains(QLatin1String("= \"Importing Files")));
        // What it asks of the window manager: no minimise and no maximise (the Motif functions, which
        // leave out all but moving it, where every window manager but openbox drops the buttons), and
        // one size (no maximise in openbox either).
        const QStringList motif
            = xProperty(*sheet, "_MOTIF_WM_HINTS").section(QLatin1String(" = "), 1).split(QLatin1String(", "));
        QCOMPARE(motif.size(), 5);
        const auto value = [&](int index) { return motif.at(index).toUInt(nullptr, 16); };
        QVERIFY2(value(0) & MotifFunctionsFlag, qPrintable(motif.join(',')));
        QCOMPARE(value(1) & (MotifAll | MotifMinimize | MotifMaximize), 0u);
        QCOMPARE(sheet->minimumSize(), sheet->maximumSize());
        QTRY_VERIFY_WITH_TIMEOUT(!xProperty(*sheet, "_NET_WM_ALLOWED_ACTIONS").isEmpty(), Patience);
        const QString actions = xProperty(*sheet, "_NET_WM_ALLOWED_ACTIONS");
        QVERIFY2(actions.contains(QLatin1String("_NET_WM_ACTION_MOVE")), qPrintable(actions));
        for (const char *offered : { "_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT" })
            QVERIFY2(!actions.contains(QLatin1String(offered)), qPrintable(actions));

        // A sheet whose content grows (a longer title, a progress dialog's new label) is centred again.
        sheet->titleTextField()->setText(QStringLiteral("Importing the files of a journal with a name much longer than "
                                                        "the sheet is wide, to be read at once\u2026"));
        QTRY_VERIFY_WITH_TIMEOUT(sheet->width() > shownSize.width(), Patience);
        QTRY_VERIFY_WITH_TIMEOUT(offCentre(*sheet, window) <= 1, Patience);

        QPointer<ProgressViewController> closing = sheet;
        Clock::shared().advance(qint64(LongStoreJob::DismissalDelay * 1000));
        QVERIFY(!closing || !closing->isVisible());
    }
};

LARKWAY_XVFB_TEST_MAIN(tst_ProgressSheetFrame)
#include "tst_ProgressSheetFrame.moc"
