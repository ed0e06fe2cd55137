// SPDX-License-Identifier: MIT
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <memory>

class ApplicationDelegate;
class BusName;

// The program's application object: it drives its delegate through launching, running and
// quitting. Qt's application state going inactive or hidden becomes "resign active" and "hide";
// terminate() runs the quit path once and then emits terminated(), which the program connects to
// leaving its event loop. One instance per user is kept with a name on the session bus: a second
// launch asks the running one to reopen and ends.
class Application : public QObject
{
    Q_OBJECT
public:
    // The first Application made becomes the shared one until it is destroyed. Nothing reaches a
    // delegate before one is set.
    explicit Application(ApplicationDelegate *delegate = nullptr, QObject *parent = nullptr);
    ~Application() override;

    static Application *shared();
    ApplicationDelegate *delegate() const { return m_delegate; }
    void setDelegate(ApplicationDelegate *delegate) { m_delegate = delegate; }

    // Runs applicationDidFinishLaunching from the event loop once it runs.
    void finishLaunchingWhenEventLoopRuns();

    // Asks the delegate, then runs applicationWillTerminate and emits terminated(); later calls do
    // nothing once the quit has begun, nor while the delegate is being asked.
    void terminate();
    bool isTerminating() const { return m_terminating; }
    // The quit came from a signal or from the event loop ending on its own (the session ends):
    // nobody is there to answer a question, and a modal one would hold up the logout.
    bool isTerminatingUnattended() const { return m_unattended; }
    // SIGTERM, SIGINT and SIGHUP (the session ending, Ctrl+C) take the ordinary quit path. One that
    // comes while a quit is under way, also one still asking whether to quit, makes it unattended: the
    // question holding it up closes unanswered (terminatingUnattended) and the quit goes on; no
    // second quit starts beside it.
    void terminateOnSignals();

    // A second launch: brings the visible windows forward (a modal one first), or, with none
    // showing, lets the delegate open a window. The second launch's activation token, when it had a
    // valid one, is what a Wayland compositor asks for before it gives a window the focus: it stands in
    // the environment as XDG_ACTIVATION_TOKEN (where Qt's Wayland plugin reads it when a window is
    // activated) for the length of the call, and is taken out after.
    void reopen(const QByteArray &activationToken = {});

    // Takes the program's name on the bus and serves reopen (and quit) requests under it. False when another
    // process holds it; true also when there is no bus to ask, since nothing can be handed over then.
    bool claimInstance(const QString &busName, const QDBusConnection &bus = QDBusConnection::sessionBus());
    // Asks the process holding the name to reopen, handing it this launch's activation token
    // (activationTokenFromEnvironment) when there is one; false when nobody answers.
    static bool askRunningInstanceToReopen(
        const QString &busName, const QDBusConnection &bus = QDBusConnection::sessionBus());
    // The token the desktop started this process with ($XDG_ACTIVATION_TOKEN), empty when there is
    // none or it is no token.
    static QByteArray activationTokenFromEnvironment();
    // A token is opaque to its holder, but it is a short run of printable characters: anything else
    // that comes from another process is not one.
    static bool isActivationToken(const QByteArray &token);
    static constexpr qsizetype maximumActivationTokenLength = 255;
    // Asks the process holding the name to quit; false when nobody answers or it does not quit on
    // request.
    static bool askRunningInstanceToTerminate(
        const QString &busName, const QDBusConnection &bus = QDBusConnection::sessionBus());
    // Whether a Terminate call on the bus (from the user's own processes) quits the program; off
    // unless the program says so.
    bool terminatesOnRequest() const { return m_terminatesOnRequest; }
    void setTerminatesOnRequest(bool terminates) { m_terminatesOnRequest = terminates; }

    static inline const QString objectPath = QStringLiteral("/com/vestrel/Larkway/Application");
    static inline const QString interfaceName = QStringLiteral("com.vestrel.Larkway.Application");

Q_SIGNALS:
    void terminated();
    // The quit became unattended, also one already under way: questions that only a person can
    // answer close unanswered.
    void terminatingUnattended();

private:
    void terminateUnattended();
    void applicationStateChanged(Qt::ApplicationState state);
    static QDBusMessage callRunningInstance(
        const QString &busName, const QString &method, const QDBusConnection &bus, const QVariantList &arguments = {});

    ApplicationDelegate *m_delegate;
    bool m_terminating = false;
    // The delegate is being asked whether to quit (it may show a question meanwhile).
    bool m_askingToTerminate = false;
    bool m_terminated = false;
    bool m_unattended = false;
    bool m_terminatesOnRequest = false;
    Qt::ApplicationState m_state = Qt::ApplicationInactive;
    std::unique_ptr<BusName> m_busName;
    QObject *m_busAdaptor = nullptr;
};
