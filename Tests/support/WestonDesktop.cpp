// SPDX-License-Identifier: MIT
#include "support/WestonDesktop.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// How long the compositor may take to start, and a screenshot to be written: generous, since a busy
// machine (a sanitized suite beside another) runs them slowly; each wait ends with what it waits for.
constexpr int StartPatienceMs = 60000;
constexpr int ScreenshotPatienceMs = 30000;
// The desktop shell draws the background a moment after the compositor starts; a screenshot taken
// before shows black. So many screenshots at most wait for it.
constexpr int BackgroundTries = 200;

// A plain background that no window of the tests paints, no panel, no animation that would show a
// window half drawn, and no on-screen keyboard.
const char *const configuration = R"([core]
idle-time=0

[shell]
background-image=
background-color=0xff3050a0
panel-position=none
locking=false
animation=none
startup-animation=none
close-animation=none
focus-animation=none

[input-method]
path=
)";

bool accepts(const QString &socketPath)
{
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address {};
    if (path.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

struct TestCompositor
{
    WestonDesktop *desktop = nullptr;
    QString error;
};

TestCompositor &testCompositor()
{
    static TestCompositor compositor;
    return compositor;
}

}

WestonDesktop &WestonDesktop::testDesktop()
{
    Q_ASSERT(testCompositor().desktop);
    return *testCompositor().desktop;
}

QString WestonDesktop::testDesktopError()
{
    return testCompositor().error;
}

void WestonDesktop::setTestDesktop(WestonDesktop &desktop, const QString &error)
{
    testCompositor() = { &desktop, error };
}

WestonDesktop::~WestonDesktop()
{
    if (m_compositor <= 0)
        return;
    // Weston ends the clients it started (the desktop shell) as it goes.
    kill(m_compositor, SIGTERM);
    waitpid(m_compositor, nullptr, 0);
}

bool WestonDesktop::start(const QSize &outputSize)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QDir(runtime).exists()) {
        m_error = QStringLiteral(
            "no XDG_RUNTIME_DIR for the compositor's socket (run the test through Tools/test-session)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    QFile config(m_dir.filePath(QStringLiteral("weston.ini")));
    if (!config.open(QIODevice::WriteOnly) || config.write(configuration) < 0) {
        m_error = QStringLiteral("the compositor's configuration could not be written");
        return false;
    }
    config.close();
    m_socket = QStringLiteral("larkway-wayland-%1").arg(::getpid());
    const QString log = m_dir.filePath(QStringLiteral("weston.log"));
    const QList<QByteArray> arguments { "weston", "--backend=headless-backend.so", "--socket=" + m_socket.toLatin1(),
        "--width=" + QByteArray::number(outputSize.width()), "--height=" + QByteArray::number(outputSize.height()),
        // Software rendering: there is no GPU here. The debug protocol lets the screenshooter in.
        "--use-pixman", "--debug", "--config=" + QFile::encodeName(config.fileName()),
        "--log=" + QFile::encodeName(log) };
    std::vector<char *> argv;
    for (const QByteArray &argument : arguments)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    m_compositor = fork();
    if (m_compositor == 0) {
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        for (int fd = 3; fd < 256; ++fd)
            close(fd);
        // Weston would take a display of its own for a nested session; it runs on nothing but itself.
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("DISPLAY");
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (m_compositor < 0) {
        m_error = QStringLiteral("weston could not be started");
        return false;
    }
    // Ready once its socket takes connections; a client that connects then is served as soon as the
    // shell is loaded.
    const QString socketPath = QDir(runtime).filePath(m_socket);
    QElapsedTimer waited;
    waited.start();
    bool ready = false;
    while (!(ready = accepts(socketPath)) && waited.elapsed() < StartPatienceMs) {
        if (waitpid(m_compositor, nullptr, WNOHANG) == m_compositor) {
            m_compositor = -1;
            break;
        }
        QThread::msleep(20);
    }
    if (!ready) {
        QFile written(log);
        const QByteArray said = written.open(QIODevice::ReadOnly) ? written.readAll().right(2000) : QByteArray();
        m_error = QStringLiteral("weston did not start (are the weston and qt6-wayland packages installed?) ")
            + QString::fromLocal8Bit(said);
        return false;
    }
    qputenv("WAYLAND_DISPLAY", m_socket.toLatin1());
    qputenv("QT_QPA_PLATFORM", "wayland");
    // Qt 6.4's Wayland text input asks the seat for it when a text field takes the focus, and ends the
    // process when there is none, as here: a module that does not exist leaves Qt with no input method.
    qputenv("QT_IM_MODULE", "none");
    // Whatever X server the session has is not this desktop.
    qunsetenv("DISPLAY");
    return true;
}

QImage WestonDesktop::takeScreenshot()
{
    QTemporaryDir into;
    if (!into.isValid())
        return {};
    QProcess shooter;
    shooter.setWorkingDirectory(into.path());
    shooter.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The event loop runs meanwhile: what the windows of this process drew reaches the compositor only
    // when Qt sends it from there.
    QEventLoop loop;
    QObject::connect(&shooter, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&shooter, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(ScreenshotPatienceMs, &loop, &QEventLoop::quit);
    shooter.start(QStringLiteral("weston-screenshooter"), {});
    loop.exec();
    if (shooter.state() != QProcess::NotRunning) {
        shooter.kill();
        shooter.waitForFinished();
        return {};
    }
    if (shooter.exitStatus() != QProcess::NormalExit || shooter.exitCode() != 0)
        return {};
    const QStringList written = QDir(into.path()).entryList({ QStringLiteral("*.png") }, QDir::Files);
    if (written.isEmpty())
        return {};
    return QImage(QDir(into.path()).filePath(written.first())).convertToFormat(QImage::Format_RGB32);
}

QImage WestonDesktop::screenshot()
{
    for (int tries = 0; tries < BackgroundTries; ++tries) {
        const QImage image = takeScreenshot();
        if (image.isNull() || m_backgroundDrawn)
            return image;
        // No window covers the whole output: once the shell has drawn, some pixel shows the background.
        for (int y = 0; y < image.height() && !m_backgroundDrawn; y += 8) {
            for (int x = 0; x < image.width() && !m_backgroundDrawn; x += 8)
                m_backgroundDrawn = image.pixelColor(x, y) == backgroundColor;
        }
        if (m_backgroundDrawn)
            return image;
    }
    return {};
}

} // namespace TestSupport
