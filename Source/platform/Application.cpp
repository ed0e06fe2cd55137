// SPDX-License-Identifier: MIT
#include "platform/Application.h"

#include "platform/ApplicationDelegate.h"
#include "platform/BusName.h"

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusReply>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

Application *sharedApplication = nullptr;
int signalSockets[2] = { -1, -1 };

void forwardSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
}

}

// Serves "Reopen" on the bus for the Application.
class ApplicationBusAdaptor : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.vestrel.Larkway.Application")
public:
    explicit ApplicationBusAdaptor(Application *application)
        : QObject(application)
        , m_application(application)
    { }

public Q_SLOTS:
    Q_SCRIPTABLE void Reopen() { Reopen(QString()); }

    // With the second launch's activation token, or an empty text when it had none.
    Q_SCRIPTABLE void Reopen(const QString &activationToken)
    {
        // Only the user's own processes may bring the program forward.
        if (!calledByOwnUser())
            return;
        // What another process sends is checked before it goes into the environment; a text that is no
        // token is dropped, and the program comes forward as it would without one.
        QByteArray token = activationToken.toUtf8();
        if (!Application::isActivationToken(token))
            token.clear();
        // Answer at once; the caller does not wait for windows.
        QMetaObject::invokeMethod(
            m_application, [application = m_application, token] { application->reopen(token); }, Qt::QueuedConnection);
    }

    Q_SCRIPTABLE void Terminate()
    {
        if (!calledByOwnUser())
            return;
        if (!m_application->terminatesOnRequest()) {
            sendErrorReply(QDBusError::NotSupported, QStringLiteral("This program does not quit on request"));
            return;
        }
        QMetaObject::invokeMethod(m_application, &Application::terminate, Qt::QueuedConnection);
    }

private:
    bool calledByOwnUser()
    {
        if (!calledFromDBus())
            return true;
        const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
        if (uid.isValid() && uid.value() == ::getuid())
            return true;
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only the user's own processes may ask this"));
        return false;
    }

    Application *m_application;
};

Application::Application(ApplicationDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(delegate)
{
    if (!sharedApplication)
        sharedApplication = this;
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_state = QGuiApplication::applicationState();
        connect(gui, &QGuiApplication::applicationStateChanged, this, &Application::applicationStateChanged);
    }
    // Qt may end the event loop on its own (the session ends); the quit path still runs.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Application::terminateUnattended);
}

Application::~Application()
{
    if (sharedApplication == this)
        sharedApplication = nullptr;
}

Application *Application::shared()
{
    return sharedApplication;
}

void Application::finishLaunchingWhenEventLoopRuns()
{
    QTimer::singleShot(0, this, [this] {
        if (!m_terminating && m_delegate)
            m_delegate->applicationDidFinishLaunching();
    });
}

void Application::terminate()
{
    if (m_terminating || m_askingToTerminate)
        return;
    if (m_delegate) {
        const bool wasUnattended = m_unattended;
        m_askingToTerminate = true;
        const bool should = m_delegate->applicationShouldTerminate();
        m_askingToTerminate = false;
        if (m_terminating)
            return;
        if (!should) {
            // Kept running by a question that a signal closed: that signal's quit is asked for now.
            if (m_unattended && !wasUnattended) {
                m_unattended = false;
                terminateUnattended();
            }
            return;
        }
    }
    m_terminating = true;
    if (m_delegate)
        m_delegate->applicationWillTerminate();
    m_terminated = true;
    Q_EMIT terminated();
}

void Application::terminateUnattended()
{
    if (m_unattended || m_terminated)
        return;
    m_unattended = true;
    // Nobody is there to answer: a question that holds up the quit under way (File > Quit asking
    // about the helper) closes unanswered, and that quit goes on.
    Q_EMIT terminatingUnattended();
    // A quit asking its question goes on from there once the question has closed.
    if (m_terminating || m_askingToTerminate)
        return;
    terminate();
    // Refused: a later quit may be the user's own.
    if (!m_terminating)
        m_unattended = false;
}

void Application::terminateOnSignals()
{
    if (signalSockets[0] != -1 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalSockets) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] const ssize_t read = ::read(signalSockets[1], &byte, 1);
        terminateUnattended();
    });
    struct sigaction action = {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

namespace {

const char *const activationTokenVariable = "XDG_ACTIVATION_TOKEN";

// The token stands in the environment while the windows are brought forward, and is taken out
// after: it is good for one activation only. Qt 6.4 has no public way to hand a window an activation
// token (neither QWindow, QGuiApplication nor QNativeInterface offers one; only its Wayland plugin's
// private QWaylandWindow does, which would tie the program to one exact Qt build): its Wayland plugin
// reads XDG_ACTIVATION_TOKEN when a window asks to be activated. So the token is put into the
// environment, on the window's thread, for as long as bringing the windows forward takes and no
// longer; another thread that reads the environment meanwhile (the calendar reader's worker,
// libraries that call getenv without Qt's lock) may see it come or go.
class ActivationTokenInEnvironment
{
public:
    explicit ActivationTokenInEnvironment(const QByteArray &token)
        : m_set(!token.isEmpty())
    {
        if (m_set)
            qputenv(activationTokenVariable, token);
    }
    ~ActivationTokenInEnvironment()
    {
        if (m_set)
            qunsetenv(activationTokenVariable);
    }
    ActivationTokenInEnvironment(const ActivationTokenInEnvironment &) = delete;
    ActivationTokenInEnvironment &operator=(const ActivationTokenInEnvironment &) = delete;

private:
    bool m_set;
};

}

bool Application::isActivationToken(const QByteArray &token)
{
    if (token.isEmpty() || token.size() > maximumActivationTokenLength)
        return false;
    return std::all_of(token.cbegin(), token.cend(), [](char c) { return c > ' ' && c < 0x7f; });
}

QByteArray Application::activationTokenFromEnvironment()
{
    const QByteArray token = qgetenv(activationTokenVariable);
    return isActivationToken(token) ? token : QByteArray();
}

void Application::reopen(const QByteArray &activationToken)
{
    if (m_terminating || !m_delegate)
        return;
    const ActivationTokenInEnvironment token(isActivationToken(activationToken) ? activationToken : QByteArray());
    QList<QWindow *> visible;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && (window->type() == Qt::Window || window->type() == Qt::Dialog))
            visible << window;
    }
    if (visible.isEmpty()) {
        if (m_delegate->applicationShouldOpenUntitledFile())
            m_delegate->applicationOpenUntitledFile();
        return;
    }
    QWindow *front = QGuiApplication::modalWindow();
    if (!front)
        front = QGuiApplication::focusWindow();
    if (!front)
        front = visible.last();
    if (front->windowStates() & Qt::WindowMinimized)
        front->showNormal();
    front->raise();
    front->requestActivate();
}

bool Application::claimInstance(const QString &busName, const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return true;
    // Serve the object before taking the name, so that whoever sees the name can call it.
    if (!m_busAdaptor) {
        m_busAdaptor = new ApplicationBusAdaptor(this);
        QDBusConnection(bus).registerObject(objectPath, m_busAdaptor, QDBusConnection::ExportScriptableSlots);
    }
    m_busName = std::make_unique<BusName>(busName, bus);
    if (m_busName->isOwned())
        return true;
    m_busName.reset();
    QDBusConnection(bus).unregisterObject(objectPath);
    delete m_busAdaptor;
    m_busAdaptor = nullptr;
    return false;
}

bool Application::askRunningInstanceToReopen(const QString &busName, const QDBusConnection &bus)
{
    const QByteArray token = activationTokenFromEnvironment();
    if (token.isEmpty())
        return callRunningInstance(busName, QStringLiteral("Reopen"), bus).type() == QDBusMessage::ReplyMessage;
    const QDBusMessage reply
        = callRunningInstance(busName, QStringLiteral("Reopen"), bus, { QString::fromLatin1(token) });
    // A running program from before tokens were handed over knows only the call without one.
    if (reply.type() == QDBusMessage::ErrorMessage
        && reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"))
        return callRunningInstance(busName, QStringLiteral("Reopen"), bus).type() == QDBusMessage::ReplyMessage;
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool Application::askRunningInstanceToTerminate(const QString &busName, const QDBusConnection &bus)
{
    return callRunningInstance(busName, QStringLiteral("Terminate"), bus).type() == QDBusMessage::ReplyMessage;
}

QDBusMessage Application::callRunningInstance(
    const QString &busName, const QString &method, const QDBusConnection &bus, const QVariantList &arguments)
{
    if (!bus.isConnected())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(busName, objectPath, interfaceName, method);
    call.setArguments(arguments);
    return QDBusConnection(bus).call(call, QDBus::Block, 5000);
}

void Application::applicationStateChanged(Qt::ApplicationState state)
{
    const Qt::ApplicationState previous = m_state;
    m_state = state;
    if (m_terminating || !m_delegate)
        return;
    switch (state) {
    case Qt::ApplicationInactive:
        if (previous == Qt::ApplicationActive)
            m_delegate->applicationWillResignActive();
        break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        if (previous != Qt::ApplicationHidden && previous != Qt::ApplicationSuspended)
            m_delegate->applicationWillHide();
        break;
    case Qt::ApplicationActive:
        break;
    }
}

#include "Application.moc"
