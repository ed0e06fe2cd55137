// SPDX-License-Identifier: MIT
#include "platform/widgets/WindowRestoration.h"

#include "platform/UserDefaults.h"
#include "platform/widgets/WindowList.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QCoreApplication>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString WindowsKey = QStringLiteral("windows");
const QString IdentifierKey = QStringLiteral("identifier");
const QString ClassKey = QStringLiteral("restorationClass");
const QString FrameKey = QStringLiteral("frame");
const QString StateKey = QStringLiteral("state");
const QString SealedStateKey = QStringLiteral("sealedState");

// The stored file is ours, but still read strictly: a window entry of the wrong shape is skipped.
constexpr qsizetype MaximumFileSize = 4 * 1024 * 1024;

}

RestorableStateOwner::~RestorableStateOwner() = default;

WindowRestoration &WindowRestoration::shared()
{
    static WindowRestoration *restoration = new WindowRestoration(QCoreApplication::instance());
    return *restoration;
}

WindowRestoration::WindowRestoration(QObject *parent)
    : QObject(parent)
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(SaveDelay);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { saveNow(); });
}

WindowRestoration::~WindowRestoration() = default;

void WindowRestoration::registerRestorationClass(const QString &name, RestorationClass restorationClass)
{
    m_classes.insert(name, std::move(restorationClass));
}

void WindowRestoration::setStateSealer(Sealer seal, Sealer open)
{
    m_seal = std::move(seal);
    m_open = std::move(open);
}

void WindowRestoration::setRestorable(QWidget *window, const QString &restorationClass, RestorableStateOwner *owner)
{
    if (!window)
        return;
    // A window made since means the program runs on.
    releaseWindowsForQuit();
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
    window->removeEventFilter(this);
    forget(window);
}

void WindowRestoration::forget(const QObject *window)
{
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
    if (!m_path.isEmpty())
        return m_path;
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QLatin1Char('/') + UserDefaults::programName() + QStringLiteral("/Windows.cbor");
}

bool WindowRestoration::keepWindowsForQuit()
{
    m_keptForQuit = encodeWindows();
    return saveNow();
}

void WindowRestoration::releaseWindowsForQuit()
{
    if (!m_keptForQuit)
        return;
    m_keptForQuit.reset();
    m_saveTimer.start();
}

QByteArray WindowRestoration::encodeWindows() const
{
    QVariantList windows;
    for (QWidget *window : WindowList::orderedWindows()) {
        const auto found = m_windows.constFind(window);
        if (found == m_windows.cend() || window->objectName().isEmpty())
            continue;
        KeyedArchive state;
        if (found->owner)
            found->owner->encodeRestorableState(state);
        QVariantMap entry {
            { IdentifierKey, window->objectName() },
            { ClassKey, found->restorationClass },
            { FrameKey, window->saveGeometry() },
        };
        if (m_seal) {
            // A state that cannot be sealed now is not written at all, rather than in the clear.
            if (const std::optional<QByteArray> sealed = m_seal(state.toData()))
                entry.insert(SealedStateKey, *sealed);
        } else {
            const std::optional<KeyedArchive> decoded = KeyedArchive::fromData(state.toData());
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

bool WindowRestoration::saveNow()
{
    m_saveTimer.stop();
    const QByteArray bytes = m_keptForQuit ? *m_keptForQuit : encodeWindows();
    const QString path = stateFilePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // What the user looked at is theirs alone.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QList<ErrorInfo> WindowRestoration::restoreWindows()
{
    QList<ErrorInfo> errors;
    QFile file(stateFilePath());
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaximumFileSize)
        return errors;
    const std::optional<KeyedArchive> archive = KeyedArchive::fromData(file.read(MaximumFileSize));
    if (!archive)
        return errors;
    QVariantList windows = archive->value(WindowsKey).toList();
    // Stored front to back: the back one comes first, so that the front one ends in front.
    std::reverse(windows.begin(), windows.end());

    m_restoring = true;
    for (const QVariant &entry : std::as_const(windows)) {
        if (entry.typeId() != QMetaType::QVariantMap)
            continue;
        const KeyedArchive window(entry.toMap());
        const QString identifier = window.string(IdentifierKey);
        const auto restorationClass = m_classes.constFind(window.string(ClassKey));
        if (identifier.isEmpty() || restorationClass == m_classes.cend())
            continue;
        KeyedArchive state(window.map(StateKey).value_or(QVariantMap()));
        if (window.contains(SealedStateKey)) {
            const std::optional<QByteArray> opened = m_open ? m_open(window.data(SealedStateKey)) : std::nullopt;
            const std::optional<KeyedArchive> decoded = opened ? KeyedArchive::fromData(*opened) : std::nullopt;
            state = decoded.value_or(KeyedArchive());
        }
        (*restorationClass)(identifier, state, [&](QWidget *restored, const std::optional<ErrorInfo> &error) {
            if (!restored) {
                errors.append(error.value_or(ErrorInfo()));
                return;
            }
            const QByteArray frame = window.data(FrameKey);
            if (!frame.isEmpty())
                restored->restoreGeometry(frame);
            // Shown first, so that the state can put the keyboard focus back.
            restored->show();
            const auto found = m_windows.constFind(restored);
            if (found != m_windows.cend() && found->owner)
                found->owner->restoreState(state);
        });
    }
    m_restoring = false;
    return errors;
}

void WindowRestoration::applicationWillTerminate(bool keepWindows)
{
    if (keepWindows)
        saveNow();
    else {
        m_saveTimer.stop();
        QFile::remove(stateFilePath());
    }
}
