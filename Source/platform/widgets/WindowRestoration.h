// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ErrorInfo.h"
#include "platform/KeyedArchive.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

// What the controller of a restorable window keeps of it besides the frame.
class RestorableStateOwner
{
public:
    virtual ~RestorableStateOwner();
    virtual void encodeRestorableState(KeyedArchive &coder) const = 0;
    virtual void restoreState(const KeyedArchive &coder) = 0;
};

// Keeps the program's restorable windows across runs. A restorable window has an identifier (its
// object name), a restoration class (a name registered with a function that makes the window
// again) and optionally a controller whose state is kept with it. The open restorable windows,
// front to back, with their frames and states, are written to "Windows.cbor" in the program's
// folder under $XDG_STATE_HOME (owner-only, replaced in one step): soon after a window's state or
// frame changes, and at quit when the windows are to be kept. At the next launch restoreWindows()
// asks each window's restoration class for the window, back to front, then puts back its frame and
// state and shows it. With a state sealer set, each state is stored sealed; identifiers and frames
// stay readable. A state that does not open is left out, as a missing one.
class WindowRestoration : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(QWidget *window, const std::optional<ErrorInfo> &error)>;
    // Called once per window of the last run; calls the completion before it returns.
    using RestorationClass
        = std::function<void(const QString &identifier, const KeyedArchive &state, const Completion &completion)>;

    static WindowRestoration &shared();
    WindowRestoration(QObject *parent = nullptr);
    ~WindowRestoration() override;

    void registerRestorationClass(const QString &name, RestorationClass restorationClass);

    // Seals a state's bytes, and opens them again; none when that cannot be done now.
    using Sealer = std::function<std::optional<QByteArray>(const QByteArray &bytes)>;
    void setStateSealer(Sealer seal, Sealer open);

    // The window is kept between runs from now until it closes (windowWillClose) or is destroyed.
    void setRestorable(QWidget *window, const QString &restorationClass, RestorableStateOwner *owner = nullptr);
    bool isRestorable(const QWidget *window) const { return m_windows.contains(window); }
    void windowWillClose(QWidget *window);
    // The window's state changed: the file is written again soon.
    void invalidateRestorableState(QWidget *window);

    QString stateFilePath() const;
    void setStateFilePath(const QString &path) { m_path = path; }
    // Writes the open restorable windows now; false when the file could not be written.
    bool saveNow();
    // Brings the windows of the last run back. Answers the errors of the windows that failed.
    QList<ErrorInfo> restoreWindows();
    // At quit: the windows are written when kept, else the file is removed.
    void applicationWillTerminate(bool keepWindows);
    // A quit is coming as a window closes: the windows as they are now, that one included, are
    // written at once and are what every later write keeps, until released or a window is made
    // restorable.
    bool keepWindowsForQuit();
    // The quit did not come: writes follow the open windows again.
    void releaseWindowsForQuit();

    // Milliseconds between a change and the write it causes.
    static constexpr int SaveDelay = 1000;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Entry
    {
        QPointer<QWidget> window;
        QString restorationClass;
        RestorableStateOwner *owner = nullptr;
    };
    void forget(const QObject *window);
    // The file's bytes for the open restorable windows.
    QByteArray encodeWindows() const;

    QHash<const QObject *, Entry> m_windows;
    QHash<QString, RestorationClass> m_classes;
    Sealer m_seal;
    Sealer m_open;
    QString m_path;
    QTimer m_saveTimer;
    bool m_restoring = false;
    std::optional<QByteArray> m_keptForQuit;
};
