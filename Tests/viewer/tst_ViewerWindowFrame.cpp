// SPDX-License-Identifier: MIT
// Viewer windows on a real X server with a window manager: the frame, title bar included, is placed.
#include "shared/WindowIdentifiers.h"
#include "viewer/WindowController.h"

#include "support/ViewerWindowSupport.h"
#include "support/XvfbDesktop.h"

#include <QSignalSpy>
#include <QTest>

using TestSupport::makeViewerWindow;

class tst_ViewerWindowFrame : public QObject
{
    Q_OBJECT
public:
    explicit tst_ViewerWindowFrame(QString desktopError)
        : m_desktopError(std::move(desktopError))
    {
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!m_desktopError.isEmpty())
            QFAIL(qPrintable(m_desktopError));
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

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
        QCOMPARE(first->size(), QSize(qRound(size.width()), qRound(size.height())));

        auto second = makeViewerWindow();
        second->show();
        QVERIFY(QTest::qWaitForWindowExposed(second.get()));
        QTRY_VERIFY(second->frameGeometry().top() < second->geometry().top());
        const QPoint step = second->frameGeometry().topLeft() - first->frameGeometry().topLeft();
        QVERIFY2(step.x() > 0 && step.y() > 0, qPrintable(QStringLiteral("cascade step %1,%2").arg(step.x()).arg(step.y())));
        QVERIFY(visible.contains(second->frameGeometry().topLeft()));
    }

private:
    QString m_desktopError;
};

LARKWAY_XVFB_TEST_MAIN(tst_ViewerWindowFrame)

#include "tst_ViewerWindowFrame.moc"
