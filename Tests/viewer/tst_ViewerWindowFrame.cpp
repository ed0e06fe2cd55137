// SPDX-License-Identifier: MIT
// Viewer windows on a real X server with a window manager: the frame, title bar included, is placed.
#include "editor/NoteViewController.h"
#include "library/DateFormatter.h"
#include "platform/widgets/SplitViewItem.h"
#include "shared/WindowIdentifiers.h"
#include "viewer/NoteSplitViewController.h"
#include "viewer/WindowController.h"

#include "support/ViewerWindowSupport.h"
#include "support/XvfbDesktop.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using TestSupport::makeViewerWindow;

class tst_ViewerWindowFrame : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { LARKWAY_VERIFY_XVFB_DESKTOP(); }

    // The first window's frame meets the top left of the available area, its title bar on screen;
    // the next one cascades down and right from it, still whole on screen.
    void framesAreOnScreen()
    {
        const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
        const QSizeF size = defaultViewerWindowSize();
        auto first = makeViewerWindow();
        QVERIFY(first);
        first->show();
        QVERIFY(QTest::qWaitForWindowExposed(first.get()));
        // The window manager's frame comes around the content.
        QTRY_VERIFY(first->frameGeometry().top() < first->geometry().top());
        QTRY_COMPARE(first->frameGeometry().topLeft(), visible.topLeft());
        // The default size, made wider where the editor's date line needs it.
        QCOMPARE(first->height(), qRound(size.height()));
        QVERIFY(first->width() >= qRound(size.width()));

        auto second = makeViewerWindow();
        second->show();
        QVERIFY(QTest::qWaitForWindowExposed(second.get()));
        QTRY_VERIFY(second->frameGeometry().top() < second->geometry().top());
        const QPoint step = second->frameGeometry().topLeft() - first->frameGeometry().topLeft();
        QVERIFY2(step.x() > 0 && step.y() > 0, qPrintable(QStringLiteral("cascade step %1,%2").arg(step.x()).arg(step.y())));
        QVERIFY(visible.contains(second->frameGeometry().topLeft()));
    }

    // The first window is wide enough for the editor's date line to show a long date whole.
    void firstWindowShowsTheWholeDateLine()
    {
        auto window = makeViewerWindow();
        QVERIFY(window);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->width() <= QGuiApplication::primaryScreen()->availableGeometry().width());
        // The editor in the pane beside the list, as when one entry is selected.
        NoteSplitViewController *split = window->noteSplitViewController();
        split->removeSplitViewItem(split->splitViewItems().at(1));
        NoteViewController *editor = window->noteViewController();
        split->insertSplitViewItem(SplitViewItem::splitViewItemWithViewController(editor), 1);
        QTRY_VERIFY(editor->isVisible() && editor->width() > 0);
        QLabel *dateLine = editor->dateAssignedTextField();
        const DateFormatter formatter = DateFormatter::dateFormatterWithCalendarDateStyleTimeStyle(
            std::nullopt, DateFormatter::Style::Full, DateFormatter::Style::None);
        const QString tuesday = formatter.stringFromDate(QDateTime(QDate(2026, 12, 15), QTime(12, 0)));
        QCOMPARE(tuesday, QStringLiteral("Tuesday, December 15, 2026"));
        // Among the widest of the year: the longest weekday and month names.
        const QString wednesday = formatter.stringFromDate(QDateTime(QDate(2026, 9, 30), QTime(12, 0)));
        for (const QString &date : { tuesday, wednesday }) {
            dateLine->setText(date);
            QCoreApplication::processEvents();
            const int needed = QFontMetrics(dateLine->font()).horizontalAdvance(date);
            QVERIFY2(dateLine->contentsRect().width() >= needed,
                qPrintable(QStringLiteral("%1: %2 < %3").arg(date).arg(dateLine->contentsRect().width()).arg(needed)));
        }
    }
};

LARKWAY_XVFB_TEST_MAIN(tst_ViewerWindowFrame)

#include "tst_ViewerWindowFrame.moc"
