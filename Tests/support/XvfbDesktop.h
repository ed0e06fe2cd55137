// SPDX-License-Identifier: MIT
#pragma once

#include <QApplication>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <sys/types.h>

namespace TestSupport {

// A private X server (Xvfb) with a window manager (openbox) on it, for tests that need real window
// frames. Start it before the QApplication is made: it points DISPLAY and QT_QPA_PLATFORM at itself.
// Both processes end with the object.
class XvfbDesktop
{
public:
    XvfbDesktop() = default;
    ~XvfbDesktop();
    XvfbDesktop(const XvfbDesktop &) = delete;
    XvfbDesktop &operator=(const XvfbDesktop &) = delete;

    // False with a reason in error() when the server or the window manager cannot start.
    bool start();
    QString error() const { return m_error; }
    QString display() const { return m_display; }

    // Why the desktop of this test (the one LARKWAY_XVFB_TEST_MAIN starts) did not start; empty when
    // it did.
    static QString testDesktopError();
    static void setTestDesktopError(const QString &error);

private:
    pid_t spawn(const QList<QByteArray> &arguments, int keepOpenFd = -1);
    void stop(pid_t &pid);

    QTemporaryDir m_dir;
    pid_t m_server = -1;
    pid_t m_windowManager = -1;
    QString m_display;
    QString m_error;
};

} // namespace TestSupport

// The main function of a test on the private desktop: the desktop starts before the application is
// made, and the test's initTestCase opens with LARKWAY_VERIFY_XVFB_DESKTOP().
#define LARKWAY_XVFB_TEST_MAIN(TestClass)                                                                              \
    int main(int argc, char *argv[])                                                                                   \
    {                                                                                                                  \
        TestSupport::XvfbDesktop desktop;                                                                              \
        TestSupport::XvfbDesktop::setTestDesktopError(desktop.start() ? QString() : desktop.error());                  \
        QApplication app(argc, argv);                                                                                  \
        TestClass test;                                                                                                \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }

// Fails the whole test, from its initTestCase, when its private desktop did not start or Qt does not
// draw on it.
#define LARKWAY_VERIFY_XVFB_DESKTOP()                                                                                  \
    do {                                                                                                               \
        if (!TestSupport::XvfbDesktop::testDesktopError().isEmpty())                                                   \
            QFAIL(qPrintable(TestSupport::XvfbDesktop::testDesktopError()));                                           \
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));                                              \
    } while (false)
