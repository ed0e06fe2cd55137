// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <sys/types.h>

namespace TestSupport {

// A private Wayland compositor for tests: weston on its headless backend with software rendering,
// its desktop shell drawing a plain background and no panel. Start it before the QApplication is
// made: it points WAYLAND_DISPLAY and QT_QPA_PLATFORM at itself. It ends with the object.
//
// The headless backend has no seat: with no input device, Qt shows a popup as a toplevel of its own,
// which the shell places where it likes, and tests find windows in a screenshot by their colours.
// Keys and clicks go to the widgets through QTest, and no input method is loaded (Qt's Wayland one
// needs a seat).
class WestonDesktop
{
public:
    WestonDesktop() = default;
    ~WestonDesktop();
    WestonDesktop(const WestonDesktop &) = delete;
    WestonDesktop &operator=(const WestonDesktop &) = delete;

    // The colour of the desktop behind every window.
    static inline const QColor backgroundColor = QColor(0x30, 0x50, 0xa0);

    // False with a reason in error() when the compositor cannot start.
    bool start(const QSize &outputSize = QSize(1280, 800));
    QString error() const { return m_error; }
    QString socketName() const { return m_socket; }

    // What the compositor shows on its output, read back by its screenshooter at its next repaint
    // (the desktop's background drawn); a null image when none could be taken.
    QImage screenshot();

    // The desktop of this test (the one LARKWAY_WESTON_TEST_MAIN starts), and why it did not start
    // (empty when it did).
    static WestonDesktop &testDesktop();
    static QString testDesktopError();
    static void setTestDesktop(WestonDesktop &desktop, const QString &error);

private:
    QImage takeScreenshot();

    QTemporaryDir m_dir;
    pid_t m_compositor = -1;
    QString m_socket;
    QString m_error;
    bool m_backgroundDrawn = false;
};

} // namespace TestSupport

// The main function of a test on the private compositor: the compositor starts before the application
// is made, and the test's initTestCase opens with LARKWAY_VERIFY_WESTON_DESKTOP().
#define LARKWAY_WESTON_TEST_MAIN(TestClass)                                                                            \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TestSupport::WestonDesktop desktop;                                                                            \
        TestSupport::WestonDesktop::setTestDesktop(desktop, desktop.start() ? QString() : desktop.error());            \
        QApplication app(argc, argv);                                                                                  \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// Fails the whole test, from its initTestCase, when its compositor did not start or Qt does not draw
// on it.
#define LARKWAY_VERIFY_WESTON_DESKTOP()                                                                                \
    do {                                                                                                               \
        if (!TestSupport::WestonDesktop::testDesktopError().isEmpty())                                                 \
            QFAIL(qPrintable(TestSupport::WestonDesktop::testDesktopError()));                                         \
        QVERIFY(QGuiApplication::platformName().startsWith(QLatin1String("wayland")));                                 \
    } while (false)
