// SPDX-License-Identifier: MIT
#pragma once

#include "platform/ErrorInfo.h"
#include "platform/KeyedArchive.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <atomic>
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
// stay readable. A state that does not open is left out, as a missing one. The states are gathered
// on the calling thread; the sealing and the write that follow a change run on a worker thread, one
// write at a time, the newest state last.
//
// A frame is stored with the windowing platform it was saved under. Under Wayland no position is
// known, so only the size (and whether the window was maximised) is kept. A frame comes back whole
// under the platform it was saved under; under another one, or stored without one, only its size
// and maximised state come back and the window stays where the program placed it.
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

    // Seals a state's bytes, and opens them again; none when that cannot be done.
    using Sealer = std::function<std::optional<QByteArray>(const QByteArray &bytes)>;
    // Called on this object's thread when a write is asked for: a sealer bound to what sealing
    // needs at that moment, safe to run on another thread later; an empty one when states cannot be
    // sealed now (they are then left out, never written in the clear).
    using SealerSource = std::function<Sealer()>;
    void setStateSealer(SealerSource seal, Sealer open);

    // The window is kept between runs from now until it closes (windowWillClose) or is destroyed.
    void setRestorable(QWidget *window, const QString &restorationClass, RestorableStateOwner *owner = nullptr);
    bool isRestorable(const QWidget *window) const { return m_windows.contains(window); }
    void windowWillClose(QWidget *window);
    // The window's state changed: the file is written again soon.
    void invalidateRestorableState(QWidget *window);

    QString stateFilePath() const;
    void setStateFilePath(const QString &path) { m_path = path; }
    // Writes the open restorable windows now, on this thread; false when the file could not be
    // written. A background write not finished yet is dropped.
    bool saveNow();
    // Writes the open restorable windows on a worker thread and returns at once; while one write
    // runs, only the newest of the requests made meanwhile is written after it.
    void saveInBackground();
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
    // What is written of one window; the state still to be sealed.
    struct SavedWindow
    {
        QString identifier;
        QString restorationClass;
        QString platform;
        // Empty where positions are not known: the size and state below stand for it.
        QByteArray frame;
        QSize size;
        bool maximized = false;
        QByteArray state;
    };
    // Everything a write needs, taken on this object's thread.
    struct Snapshot
    {
        QList<SavedWindow> windows;
        bool sealed = false;
        Sealer seal;
    };
    struct Write
    {
        QString path;
        // The file's bytes when they are known already, else the snapshot they are made of.
        std::optional<QByteArray> bytes;
        Snapshot snapshot;
        quint64 epoch = 0;
    };
    void forget(const QObject *window);
    static void restoreFrame(QWidget *window, const KeyedArchive &saved);
    Snapshot snapshot() const;
    // The file's bytes for the snapshot's windows; safe on any thread.
    static QByteArray encodeWindows(const Snapshot &snapshot);
    static bool writeFile(const QString &path, const QByteArray &bytes);
    void runWrites();
    // Drops every background write not finished yet. Called with m_writeLock held, so that the
    // caller's change of the file comes after a write already under way.
    void dropBackgroundWrites();

    QHash<const QObject *, Entry> m_windows;
    QHash<QString, RestorationClass> m_classes;
    SealerSource m_seal;
    Sealer m_open;
    QString m_path;
    QTimer m_saveTimer;
    bool m_restoring = false;
    std::optional<QByteArray> m_keptForQuit;

    QThreadPool m_worker;
    QMutex m_queueLock;
    std::optional<Write> m_pending;
    bool m_writing = false;
    // Held around each change of the file; a background write lands only while its epoch is current.
    QMutex m_writeLock;
    std::atomic<quint64> m_epoch = 0;
};
