// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTemporaryDir>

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

// The main function of a test on the private desktop: the test class takes the reason the desktop
// did not start (empty when it did) and skips its tests with it.
#define LARKWAY_XVFB_TEST_MAIN(TestClass)                                                                              \
    int main(int argc, char *argv[])                                                                                  \
    {                                                                                                                  \
        TestSupport::XvfbDesktop desktop;                                                                              \
        const QString error = desktop.start() ? QString() : desktop.error();                                           \
        QApplication app(argc, argv);                                                                                  \
        TestClass test(error);                                                                                         \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
