// SPDX-License-Identifier: MIT
#include "platform/widgets/WindowRestoration.h"

#include "platform/UserDefaults.h"
#include "platform/WindowSystem.h"
#include "platform/widgets/WindowList.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSaveFile>

#include <algorithm>

namespace {

// Keys of the stored archive and of each window entry in it.
const QString WindowsKey = QStringLiteral("windows");
const QString IdentifierKey = QStringLiteral("identifier");
const QString ClassKey = QStringLiteral("restorationClass");
// Holds saveGeometry bytes where the platform positions windows. Otherwise the width, height and
// maximised keys stand in its place.
const QString FrameKey = QStringLiteral("frame");
const QString FramePlatformKey = QStringLiteral("framePlatform");
const QString FrameWidthKey = QStringLiteral("frameWidth");
const QString FrameHeightKey = QStringLiteral("frameHeight");
const QString FrameMaximizedKey = QStringLiteral("frameMaximized");
const QString StateKey = QStringLiteral("state");
const QString SealedStateKey = QStringLiteral("sealedState");

// The stored file is ours, but still read strictly: a window entry of the wrong shape is skipped.
constexpr qsizetype MaximumFileSize = 4 * 1024 * 1024;
// No window is larger than Qt's own limit on a widget's side.
constexpr qint64 MaximumSide = QWIDGETSIZE_MAX;

}

RestorableStateOwner::~RestorableStateOwner() = default;

WindowRestoration &WindowRestoration::shared()
{
    // One instance, parented to the application and created at first use.
    static WindowRestoration *restoration = new WindowRestoration(QCoreApplication::instance());
    return *restoration;
}

WindowRestoration::WindowRestoration(QObject *parent)
    : QObject(parent)
{
    // Each change restarts the timer, so a burst of moves becomes one save after SaveDelay without
    // changes.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(SaveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { saveInBackground(); });
    // One worker thread, so file writes never run side by side.
    m_worker.setMaxThreadCount(1);
}

WindowRestoration::~WindowRestoration()
{
    // A write under way finishes; it uses nothing of this object but the queue and the locks.
    m_worker.waitForDone();
}

void WindowRestoration::registerRestorationClass(const QString &name, RestorationClass restorationClass)
{
    // A class registered again under the same name replaces the earlier one.
    m_classes.insert(name, std::move(restorationClass));
}

void WindowRestoration::setStateSealer(SealerSource seal, Sealer open)
{
    // The source gives a sealer for each snapshot; the opener reads sealed states back when
    // windows are restored.
    m_seal = std::move(seal);
    m_open = std::move(open);
}

void WindowRestoration::setRestorable(QWidget *window, const QString &restorationClass, RestorableStateOwner *owner)
{
    if (!window)
        return;
    // A window made since means the program runs on.
    releaseWindowsForQuit();
    // The filter and the destroyed hook are added only once per window. Registering again only
    // updates its class and owner.
    if (!m_windows.contains(window)) {
        window->installEventFilter(this);
        connect(window, &QObject::destroyed, this, [this](QObject *object) { forget(object); });
    }
    m_windows.insert(window, Entry { window, restorationClass, owner });
}

void WindowRestoration::windowWillClose(QWidget *window)
{
    if (!m_windows.contains(window))
        return;
    // A closing window is dropped at once, so the next save leaves it out.
    window->removeEventFilter(this);
    forget(window);
}

void WindowRestoration::forget(const QObject *window)
{
    // A save is scheduled only when an entry was really removed, and never while restoring.
    if (m_windows.remove(window) && !m_restoring)
        m_saveTimer.start();
}

void WindowRestoration::invalidateRestorableState(QWidget *window)
{
    if (m_windows.contains(window) && !m_restoring)
        m_saveTimer.start();
}

bool WindowRestoration::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // Moving, resizing, showing and hiding a registered window schedule a save.
        if (!m_restoring && m_windows.contains(watched))
            m_saveTimer.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

QString WindowRestoration::stateFilePath() const
{
    // A path set on the object takes the place of the default one.
    if (!m_path.isEmpty())
        return m_path;
    // The XDG state directory. An unset or relative value falls back to ~/.local/state, giving
    // ~/.local/state/<program name>/Windows.cbor.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QLatin1Char('/') + UserDefaults::programName() + QStringLiteral("/Windows.cbor");
}

bool WindowRestoration::keepWindowsForQuit()
{
    // Encoded now and frozen, so windows closing during the quit do not change what is written.
    m_keptForQuit = encodeWindows(snapshot());
    return saveNow();
}

void WindowRestoration::releaseWindowsForQuit()
{
    if (!m_keptForQuit)
        return;
    // The frozen windows are let go, and the live ones are saved again after the delay.
    m_keptForQuit.reset();
    m_saveTimer.start();
}

WindowRestoration::Snapshot WindowRestoration::snapshot() const
{
    Snapshot snapshot;
    if (m_seal) {
        // The sealer is taken once per snapshot on the calling thread, so a background encode can
        // use it without touching this object.
        snapshot.sealed = true;
        snapshot.seal = m_seal();
    }
    // Front to back, as WindowList orders them. Only registered windows with an object name are
    // saved, and that name is their identifier.
    for (QWidget *window : WindowList::orderedWindows()) {
        const auto found = m_windows.constFind(window);
        if (found == m_windows.cend() || window->objectName().isEmpty())
            continue;
        KeyedArchive state;
        if (found->owner)
            found->owner->encodeRestorableState(state);
        SavedWindow saved { window->objectName(), found->restorationClass, WindowSystem::platformName() };
        if (WindowSystem::positionsWindows()) {
            // Geometry bytes hold position, size and state where positions mean something.
            saved.frame = window->saveGeometry();
        } else {
            // What Qt reports as a position here is made up: only the size is the window's own.
            saved.maximized = window->isMaximized();
            const QRect normal = window->normalGeometry();
            // A maximised window stores its normal size, so it unmaximises to that size after a
            // restore.
            saved.size = saved.maximized && normal.isValid() ? normal.size() : window->size();
        }
        // Stored as bytes so that encodeWindows can seal the state whole.
        saved.state = state.toData();
        snapshot.windows.append(saved);
    }
    return snapshot;
}

QByteArray WindowRestoration::encodeWindows(const Snapshot &snapshot)
{
    QVariantList windows;
    for (const SavedWindow &window : snapshot.windows) {
        QVariantMap entry {
            { IdentifierKey, window.identifier },
            { ClassKey, window.restorationClass },
            { FramePlatformKey, window.platform },
        };
        // The geometry bytes when there are any; otherwise the size and maximised flag.
        if (!window.frame.isEmpty()) {
            entry.insert(FrameKey, window.frame);
        } else {
            entry.insert(FrameWidthKey, window.size.width());
            entry.insert(FrameHeightKey, window.size.height());
            entry.insert(FrameMaximizedKey, window.maximized);
        }
        if (snapshot.sealed) {
            // A state that cannot be sealed now is not written at all, rather than in the clear.
            if (const std::optional<QByteArray> sealed = snapshot.seal ? snapshot.seal(window.state) : std::nullopt)
                entry.insert(SealedStateKey, *sealed);
        } else {
            // An undecodable state is written as an empty map.
            const std::optional<KeyedArchive> decoded = KeyedArchive::fromData(window.state);
            QVariantMap stateMap;
            if (decoded) {
                for (const QString &key : decoded->keys())
                    stateMap.insert(key, decoded->value(key));
            }
            entry.insert(StateKey, stateMap);
        }
        windows.append(entry);
    }
    return KeyedArchive::archive({ { WindowsKey, windows } });
}

bool WindowRestoration::writeFile(const QString &path, const QByteArray &bytes)
{
    // The state directory is created first if it is missing.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // QSaveFile writes aside and replaces the file only on commit, so a failed write leaves the
    // old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // What the user looked at is theirs alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write is abandoned, and the old file stays.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void WindowRestoration::dropBackgroundWrites()
{
    // Every request made before this carries an older epoch, and runWrites skips writing it.
    ++m_epoch;
    QMutexLocker queue(&m_queueLock);
    // A request not yet taken by the worker is dropped outright.
    m_pending.reset();
}

bool WindowRestoration::saveNow()
{
    // A scheduled background save is superseded by this one.
    m_saveTimer.stop();
    const QByteArray bytes = m_keptForQuit ? *m_keptForQuit : encodeWindows(snapshot());
    // Waits for a background write under way to finish. Stale requests are then dropped, so this
    // write is the last to land.
    QMutexLocker write(&m_writeLock);
    dropBackgroundWrites();
    return writeFile(stateFilePath(), bytes);
}

void WindowRestoration::saveInBackground()
{
    m_saveTimer.stop();
    // Widgets are read here on the calling thread; only encoding and writing go to the worker.
    Write request { stateFilePath(), m_keptForQuit, {}, m_epoch };
    if (!m_keptForQuit)
        request.snapshot = snapshot();
    QMutexLocker queue(&m_queueLock);
    // One waiting write at most: a newer request takes the place of the one not started yet.
    m_pending = std::move(request);
    // At most one runWrites loop runs at a time. The flag is read and set under the queue lock.
    if (!m_writing) {
        m_writing = true;
        m_worker.start([this] { runWrites(); });
    }
}

void WindowRestoration::runWrites()
{
    // Takes requests until none is left. The flag is cleared under the same lock that
    // saveInBackground checks, so no request is stranded.
    for (;;) {
        std::optional<Write> request;
        {
            QMutexLocker queue(&m_queueLock);
            if (!m_pending) {
                m_writing = false;
                return;
            }
            request.swap(m_pending);
        }
        // Encoding happens outside both locks, so new requests can queue meanwhile.
        const QByteArray bytes = request->bytes ? *request->bytes : encodeWindows(request->snapshot);
        QMutexLocker write(&m_writeLock);
        // A request from before the last synchronous save or removal is not written.
        if (request->epoch == m_epoch)
            writeFile(request->path, bytes);
    }
}

QList<ErrorInfo> WindowRestoration::restoreWindows()
{
    QList<ErrorInfo> errors;
    QFile file(stateFilePath());
    // A missing, unreadable or oversized file restores nothing and reports no error.
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaximumFileSize)
        return errors;
    // The read is bounded as well, in case the file grew after its size was checked.
    const std::optional<KeyedArchive> archive = KeyedArchive::fromData(file.read(MaximumFileSize));
    if (!archive)
        return errors;
    QVariantList windows = archive->value(WindowsKey).toList();
    // Stored front to back: the back one comes first, so that the front one ends in front.
    std::reverse(windows.begin(), windows.end());

    // While restoring, windows moving and showing schedule no saves.
    m_restoring = true;
    for (const QVariant &entry : std::as_const(windows)) {
        // An entry that is not a map is skipped.
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const KeyedArchive window(entry.toMap());
        const QString identifier = window.string(IdentifierKey);
        const auto restorationClass = m_classes.constFind(window.string(ClassKey));
        // An entry with no identifier, or with an unregistered class, is skipped without an error.
        if (identifier.isEmpty() || restorationClass == m_classes.cend())
            continue;
        KeyedArchive state(window.map(StateKey).value_or(QVariantMap()));
        if (window.contains(SealedStateKey)) {
            // A sealed state that cannot be opened or decoded becomes an empty state; the window
            // is still restored.
            const std::optional<QByteArray> opened = m_open ? m_open(window.data(SealedStateKey)) : std::nullopt;
            const std::optional<KeyedArchive> decoded = opened ? KeyedArchive::fromData(*opened) : std::nullopt;
            state = decoded.value_or(KeyedArchive());
        }
        (*restorationClass)(identifier, state, [&](QWidget *restored, const std::optional<ErrorInfo> &error) {
            // A failed restoration is reported with its error, or with a default error when none
            // is given.
            if (!restored) {
                errors.append(error.value_or(ErrorInfo()));
                return;
            }
            // The frame is set before showing, so the window first appears in its saved place and
            // size.
            restoreFrame(restored, window);
            // Shown first, so that the state can put the keyboard focus back.
            restored->show();
            // Only a window registered through setRestorable gets its saved state back.
            const auto found = m_windows.constFind(restored);
            if (found != m_windows.cend() && found->owner)
                found->owner->restoreState(state);
        });
    }
    m_restoring = false;
    return errors;
}

void WindowRestoration::restoreFrame(QWidget *window, const KeyedArchive &saved)
{
    const QByteArray frame = saved.data(FrameKey);
    if (!frame.isEmpty()) {
        const std::optional<QString> platform = saved.optionalString(FramePlatformKey);
        // Geometry saved on the same platform is restored whole, position included.
        if (platform == WindowSystem::platformName()) {
            window->restoreGeometry(frame);
            return;
        }
        // Positions of another platform (a Wayland session's are all at the top left) mean nothing here:
        // the frame gives its size and state, the window keeps the place the program gave it. A frame
        // saved before the platform was kept holds its place where positions can be set, unless it is
        // at the top left, where a Wayland session left every frame.
        const QPoint placed = window->pos();
        // A failed restore, or a maximised or full-screen window, is left as restoreGeometry put
        // it.
        if (!window->restoreGeometry(frame) || window->isMaximized() || window->isFullScreen())
            return;
        // For example, a frame with no stored platform at (0,0) moves back to the program's place,
        // but one at (300,200) stays where it was saved.
        const bool keepsItsPlace = !platform && WindowSystem::positionsWindows() && window->pos() != QPoint(0, 0);
        if (!keepsItsPlace)
            window->move(placed);
        return;
    }
    const qint64 width = saved.integer(FrameWidthKey);
    const qint64 height = saved.integer(FrameHeightKey);
    // A side of 0 or less, or larger than QWIDGETSIZE_MAX, leaves the window's size as it is.
    if (width > 0 && height > 0 && width <= MaximumSide && height <= MaximumSide)
        window->resize(int(width), int(height));
    if (saved.boolean(FrameMaximizedKey))
        window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

void WindowRestoration::applicationWillTerminate(bool keepWindows)
{
    if (keepWindows) {
        // When windows are kept, the save is synchronous, so it lands before the program ends.
        saveNow();
        return;
    }
    m_saveTimer.stop();
    // Under the write lock, so no background write can recreate the file after it is removed.
    QMutexLocker write(&m_writeLock);
    dropBackgroundWrites();
    QFile::remove(stateFilePath());
}
