// SPDX-License-Identifier: MIT
#include "platform/widgets/WindowList.h"
#include "shared/widgets/WindowControllerBase.h"
#include "support/KeyboardFocus.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window that logs what it is told, and refuses to close while asked to.
class LoggingWindow : public WindowControllerBase
{
public:
    QStringList calls;
    bool refuseClosing = false;

protected:
    bool windowShouldClose() override
    {
        calls << QStringLiteral("should close");
        return !refuseClosing;
    }
    void windowWillClose() override { calls << QStringLiteral("will close"); }
    void windowDidBecomeKey() override { calls << QStringLiteral("became key"); }
    void windowDidResignKey() override { calls << QStringLiteral("resigned key"); }
    void windowWillMiniaturize() override { calls << QStringLiteral("will miniaturize"); }
};

}

class tst_WindowControllerBase : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Closing asks first; a refusal keeps the window, and a window that closed is not asked again.
    void closingAsksOnce()
    {
        LoggingWindow window;
        window.show();
        window.refuseClosing = true;
        QVERIFY(!window.close());
        QVERIFY(window.isVisible());
        QVERIFY(!window.isClosed());
        QCOMPARE(window.calls, QStringList { "should close" });

        window.calls.clear();
        window.refuseClosing = false;
        QVERIFY(window.close());
        QVERIFY(window.isClosed());
        QCOMPARE(window.calls, (QStringList { "should close", "will close" }));

        window.calls.clear();
        window.refuseClosing = true;
        window.show();
        QVERIFY(window.close());
        QVERIFY(window.calls.isEmpty());
    }

    // Becoming the active window, leaving it and being minimised are each told.
    void activationAndMinimising()
    {
        LoggingWindow window;
        QWidget other;
        window.show();
        other.show();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());

        window.calls.clear();
        window.activateWindow();
        QTRY_VERIFY(window.isActiveWindow());
        QCOMPARE(window.calls, QStringList { "became key" });

        window.calls.clear();
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
        QCOMPARE(window.calls, QStringList { "resigned key" });

        window.calls.clear();
        window.showMinimized();
        QVERIFY(window.calls.contains(QStringLiteral("will miniaturize")));
    }

    // An opening menu asks for each command, leaves separators and submenus alone, puts its window
    // in front, and gives every item back once it closes.
    void menusAreValidatedAsTheyOpen()
    {
        // Windows take their places as they show.
        WindowList::shared();
        LoggingWindow window;
        QWidget front;
        window.show();
        front.show();
        QCOMPARE(WindowList::orderedWindows().first(), &front);

        QMenu menu;
        QAction *on = menu.addAction(QStringLiteral("on"));
        on->setObjectName(QStringLiteral("on"));
        menu.addSeparator();
        QAction *off = menu.addAction(QStringLiteral("off"));
        off->setObjectName(QStringLiteral("off"));
        QAction *submenu = menu.addMenu(QStringLiteral("more"))->menuAction();
        QStringList asked;
        QCOMPARE(window.validatedMenu(&menu,
                     [&asked](QAction *item) {
                         asked << item->objectName();
                         return item->objectName() == QLatin1String("on");
                     }),
            &menu);

        Q_EMIT menu.aboutToShow();
        QCOMPARE(asked, (QStringList { "on", "off" }));
        QVERIFY(on->isEnabled());
        QVERIFY(!off->isEnabled());
        QVERIFY(submenu->isEnabled());
        QCOMPARE(WindowList::orderedWindows().first(), &window);

        Q_EMIT menu.aboutToHide();
        QVERIFY(on->isEnabled() && off->isEnabled() && submenu->isEnabled());
    }

    // Ctrl+Tab and Ctrl+Shift+Tab move the focus on and back from a control that takes Tab itself.
    void controlTabMovesTheFocus()
    {
        LoggingWindow window;
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        QLineEdit *fields[3];
        for (QLineEdit *&field : fields)
            layout->addWidget(field = new QLineEdit);
        window.setCentralWidget(content);
        window.show();
        window.activateWindow();
        QTRY_VERIFY(window.isActiveWindow());
        fields[1]->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), fields[1]);

        TestSupport::pressKey(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), fields[2]);
        TestSupport::pressKey(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), fields[1]);
        TestSupport::pressKey(Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), fields[0]);
    }
};

QTEST_MAIN(tst_WindowControllerBase)
#include "tst_WindowControllerBase.moc"
