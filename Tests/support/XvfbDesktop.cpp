// SPDX-License-Identifier: MIT
#include "support/XvfbDesktop.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// How long the server and the window manager may take to start: generous, since a busy machine (a
// sanitized suite beside another) starts them slowly; a start that succeeds ends the wait at once.
constexpr int StartPatienceMs = 60000;

QString &testDesktopErrorValue()
{
    static QString error;
    return error;
}

}

QString XvfbDesktop::testDesktopError()
{
    return testDesktopErrorValue();
}

void XvfbDesktop::setTestDesktopError(const QString &error)
{
    testDesktopErrorValue() = error;
}

XvfbDesktop::~XvfbDesktop()
{
    stop(m_windowManager);
    stop(m_server);
}

pid_t XvfbDesktop::spawn(const QList<QByteArray> &arguments, int keepOpenFd)
{
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keepOpenFd)
                close(fd);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

void XvfbDesktop::stop(pid_t &pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool XvfbDesktop::start()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    // The server picks a free display and writes its number to the pipe.
    int fds[2];
    if (pipe(fds) != 0) {
        m_error = QStringLiteral("no pipe");
        return false;
    }
    m_server = spawn({ "Xvfb", "-displayfd", QByteArray::number(fds[1]), "-screen", "0", "1280x800x24", "-nolisten",
                         "tcp" },
        fds[1]);
    close(fds[1]);
    QByteArray number;
    pollfd readable { fds[0], POLLIN, 0 };
    while (!number.endsWith('\n') && poll(&readable, 1, StartPatienceMs) > 0) {
        char c;
        if (read(fds[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    close(fds[0]);
    if (m_server <= 0 || number.trimmed().isEmpty()) {
        m_error = QStringLiteral("Xvfb did not start (is the xvfb package installed?)");
        return false;
    }
    m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    qputenv("DISPLAY", m_display.toLatin1());
    qputenv("QT_QPA_PLATFORM", "xcb");

    // The window manager's own settings but one: it animates a minimise and a restore by moving the
    // frame for a while by its clock, so that a frame read then is somewhere on the way, the further
    // the busier the machine. Without it each is one step, taken in turn with other clients' requests.
    QFile system(QStringLiteral("/etc/xdg/openbox/rc.xml"));
    QByteArray settings = system.open(QIODevice::ReadOnly) ? system.readAll() : QByteArray();
    if (!settings.contains("<animateIconify>"))
        settings = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n"
                   "<theme><animateIconify>no</animateIconify></theme>\n</openbox_config>\n";
    settings.replace("<animateIconify>yes</animateIconify>", "<animateIconify>no</animateIconify>");
    QFile rc(m_dir.filePath(QStringLiteral("rc.xml")));
    if (!rc.open(QIODevice::WriteOnly) || rc.write(settings) != settings.size() || !rc.flush()) {
        m_error = QStringLiteral("no settings for openbox");
        return false;
    }
    rc.close();

    // The window manager runs its startup command once it manages the screen.
    const QString ready = m_dir.filePath(QStringLiteral("ready"));
    m_windowManager = spawn({ "openbox", "--sm-disable", "--config-file", QFile::encodeName(rc.fileName()), "--startup",
        "touch " + QFile::encodeName(ready) });
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(ready) && waited.elapsed() < StartPatienceMs) {
        if (waitpid(m_windowManager, nullptr, WNOHANG) == m_windowManager) {
            m_windowManager = -1;
            break;
        }
        QThread::msleep(20);
    }
    if (!QFile::exists(ready)) {
        m_error = QStringLiteral("openbox did not start (is the openbox package installed?)");
        return false;
    }
    return true;
}

} // namespace TestSupport
