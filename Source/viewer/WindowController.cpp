// SPDX-License-Identifier: MIT
#include "viewer/WindowController.h"

#include "platform/Application.h"
#include "platform/LocalizedStrings.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/WindowNotifications.h"
#include "shared/WindowIdentifiers.h"
#include "shell/AppDelegate.h"
#include "store/NoteManager.h"
#include "viewer/NoteSplitViewController.h"
#include "viewer/PlacardViewController.h"
#include "viewer/SplitViewController.h"
#include "viewer/ViewerStoryboard.h"
#include "weather/VLWeather.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

// Shared by every viewer window of the run: the first one is placed at the top left of the
// screen's available area, each later one cascades from where the one before it answered.
bool firstWindow = true;
QPoint cascadePoint;

// How far each new window cascades from the one before.
constexpr int CascadeOffset = 22;

QString applicationText(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Application"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

QString viewerText(const char *key, const char *defaultText)
{
    return localizedString(QStringLiteral("Viewer"), QString::fromLatin1(key), QString::fromUtf8(defaultText));
}

bool privacyShieldsShowing()
{
    const AppDelegate *delegate = AppDelegate::shared();
    return delegate && delegate->privacyShieldsShowing();
}

PlacardViewController *makePlacard(const QString &imageName, const QString &label)
{
    QObject *made = ViewerStoryboard::instantiateController(ViewerStoryboard::Placard, ViewerStoryboard::Placard);
    auto *placard = qobject_cast<PlacardViewController *>(made);
    if (!placard) {
        delete made;
        return nullptr;
    }
    placard->useImageNamed(imageName);
    placard->useLabel(label);
    return placard;
}

}

WindowControllerDelegate::~WindowControllerDelegate() = default;

std::optional<WindowController::FirstResponderOptions> WindowController::firstResponderOptionFromRawValue(
    qint64 rawValue)
{
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return FirstResponderOptions(rawValue);
}

WindowController::WindowController(QWidget *parent)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

WindowController::~WindowController()
{
    // The placards not standing in the pane are ours; the one that does goes with its split.
    for (PlacardViewController *placard : { m_noSelectionViewController, m_multipleSelectionViewController }) {
        if (placard && !placard->parent())
            delete placard;
    }
    if (m_noteViewController && !m_noteViewController->parent())
        delete m_noteViewController;
}

void WindowController::windowDidLoad()
{
    if (m_loaded)
        return;
    m_loaded = true;

    // The storyboard must supply the splits and the panes: without them the window cannot work.
    m_splitViewController = qobject_cast<SplitViewController *>(centralWidget());
    if (!m_splitViewController || !m_splitViewController->sourceViewController()
        || !m_splitViewController->noteSplitViewController()
        || !m_splitViewController->noteSplitViewController()->listViewController())
        qFatal("The viewer window has no split view controller with its sidebar, list and editor pane");
    m_sourceViewController = m_splitViewController->sourceViewController();
    m_noteSplitViewController = m_splitViewController->noteSplitViewController();
    m_listViewController = m_noteSplitViewController->listViewController();

    swapFillerControllerForNoteWindowController();

    Application *application = Application::shared();
    m_delegate = application ? dynamic_cast<WindowControllerDelegate *>(application->delegate()) : nullptr;

    // The title shows only the edited mark; the program's name stands in for the hidden title.
    setWindowTitle(QStringLiteral("Larkway[*]"));

    if (SplitViewItem *item = sourceSplitViewItem())
        connect(item, &SplitViewItem::collapsedChanged, this, &WindowController::sourceCollapsedChanged);

    swapNoteViewSplitPaneAccordingly();
    placeWindow();

    // The weather service starts with the first viewer window of the run.
    VLWeather::sharedWeather();
}

void WindowController::swapFillerControllerForNoteWindowController()
{
    QWidget *editor = ViewerStoryboard::makeNoteViewController();
    if (!editor || editor->objectName() != QLatin1String("NoteViewController")) {
        delete editor;
        return;
    }
    const QList<SplitViewItem *> items = m_noteSplitViewController->splitViewItems();
    if (items.size() > 1)
        m_noteSplitViewController->removeSplitViewItem(items.at(1));
    m_noteSplitViewController->insertSplitViewItem(SplitViewItem::splitViewItemWithViewController(editor), 1);
    m_noteViewController = editor;
}

void WindowController::swapNoteViewSplitPaneAccordingly()
{
    if (!m_noSelectionViewController) {
        m_noSelectionViewController = makePlacard(
            QStringLiteral("NoSelectionIcon"), viewerText("no-selection-placard.label", "No Entry Selected"));
    }
    if (!m_multipleSelectionViewController) {
        m_multipleSelectionViewController = makePlacard(QStringLiteral("MultipleSelectionIcon"),
            viewerText("multiple-selection-placard.label", "Multiple Entries Selected"));
    }
    if (!m_noSelectionViewController || !m_multipleSelectionViewController)
        return;

    const qint64 selected = numberOfSelectedNotes();
    QWidget *wanted = selected == 1 ? m_noteViewController
        : selected == 0             ? static_cast<QWidget *>(m_noSelectionViewController)
                                    : static_cast<QWidget *>(m_multipleSelectionViewController);
    if (!wanted || m_noteSplitViewController->splitViewItemForViewController(wanted))
        return;
    const QList<SplitViewItem *> items = m_noteSplitViewController->splitViewItems();
    if (items.size() > 1)
        m_noteSplitViewController->removeSplitViewItem(items.at(1));
    m_noteSplitViewController->insertSplitViewItem(SplitViewItem::splitViewItemWithViewController(wanted), 1);
}

void WindowController::placeWindow()
{
    const QSizeF size = defaultViewerWindowSize();
    const QSize windowSize(qRound(size.width()), qRound(size.height()));
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QRect visible = screen ? screen->availableGeometry() : QRect(0, 0, windowSize.width(), windowSize.height());
    if (firstWindow) {
        // The top left corner of the available area: its own x, so that the window stays clear of a
        // panel on the left and on the main screen.
        setGeometry(QRect(visible.topLeft(), windowSize));
        firstWindow = false;
    } else {
        resize(windowSize);
    }
    // Cascading from (0, 0) leaves the window where it is; else its corner goes to the point, back to
    // the top left of the area when the corner would leave the area. The answer, where the next
    // window goes, lies down and right of the corner.
    if (!cascadePoint.isNull()) {
        QPoint topLeft = cascadePoint;
        if (!visible.adjusted(0, 0, -CascadeOffset, -CascadeOffset).contains(topLeft))
            topLeft = visible.topLeft();
        move(topLeft);
    }
    cascadePoint = geometry().topLeft() + QPoint(CascadeOffset, CascadeOffset);
}

std::optional<QString> WindowController::selectedFolderIdentifier() const
{
    return std::nullopt;
}

void WindowController::selectFolderWithIdentifier(const QString &folderIdentifier)
{
    Q_UNUSED(folderIdentifier);
}

qint64 WindowController::numberOfSelectedNotes() const
{
    return 0;
}

QStringList WindowController::selectedNoteIdentifiers() const
{
    return {};
}

void WindowController::encodeRestorableState(KeyedArchive &coder) const
{
    Q_UNUSED(coder);
}

void WindowController::restoreState(const KeyedArchive &coder)
{
    Q_UNUSED(coder);
}

void WindowController::invalidateRestorableState()
{
    WindowRestoration::shared().invalidateRestorableState(this);
}

SplitViewItem *WindowController::sourceSplitViewItem() const
{
    return m_splitViewController ? m_splitViewController->splitViewItemForViewController(m_sourceViewController)
                                 : nullptr;
}

void WindowController::newFolderAction(QObject *sender)
{
    Q_UNUSED(sender);
    // The new-journal sheet comes from this storyboard; without it the command does nothing.
    QObject *sheet
        = ViewerStoryboard::instantiateController(ViewerStoryboard::Viewer, QStringLiteral("NewFolderViewController"));
    delete sheet;
}

void WindowController::toggleFolderListAction(QObject *sender)
{
    Q_UNUSED(sender);
    SplitViewItem *item = sourceSplitViewItem();
    if (!item)
        return;
    item->setCollapsed(!item->isCollapsed(), true);
    NotificationCenter::defaultCenter().post(FolderListNotifications::VisibilityChanged, this,
        { { FolderListVisibilityUserInfoKeys::State, item->isCollapsed() } });
}

void WindowController::saveNoteAction(QObject *sender)
{
    Q_UNUSED(sender);
    saveEditor();
}

void WindowController::sortByAction(const QAction *sender)
{
    const int tag = sender ? sender->data().toInt() : 0;
    NotificationCenter::defaultCenter().post(
        QStringLiteral("SortingChanged"), this, { { QStringLiteral("SortTag"), tag } });
}

bool WindowController::validateMenuItem(QAction *item)
{
    if (privacyShieldsShowing())
        return false;
    const QString action = item->objectName();
    if (action == QLatin1String("toggleFolderListAction")) {
        if (const SplitViewItem *source = sourceSplitViewItem()) {
            item->setText(source->isCollapsed()
                    ? applicationText("menu-bar.show-journal-list-menu-item.title", "Show Journal List")
                    : applicationText("menu-bar.hide-journal-list-menu-item.title", "Hide Journal List"));
        }
        return true;
    }
    if (action == QLatin1String("saveNoteAction"))
        return isWindowModified();
    if (action == QLatin1String("newFolderAction"))
        return true;
    if (action == QLatin1String("emptyTrashAction"))
        return NoteManager::shared().trashNoteCount() > 0;
    if (action == QLatin1String("sortByAction"))
        return true;
    if (action == QLatin1String("noteInfoAction"))
        return numberOfSelectedNotes() == 1;
    if (action == QLatin1String("importAction"))
        return true;
    if (action == QLatin1String("exportAction"))
        return numberOfSelectedNotes() > 0;
    return false;
}

bool WindowController::performMenuItem(QAction *item)
{
    if (!validateMenuItem(item))
        return false;
    const QString action = item->objectName();
    if (action == QLatin1String("toggleFolderListAction"))
        toggleFolderListAction(item);
    else if (action == QLatin1String("saveNoteAction"))
        saveNoteAction(item);
    else if (action == QLatin1String("newFolderAction"))
        newFolderAction(item);
    else if (action == QLatin1String("sortByAction"))
        sortByAction(item);
    else
        return false;
    return true;
}

void WindowController::closeEvent(QCloseEvent *event)
{
    if (m_closed) {
        event->accept();
        return;
    }
    if (!windowShouldClose()) {
        event->ignore();
        return;
    }
    m_closed = true;
    windowWillClose();
    event->accept();
}

void WindowController::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        windowDidResignKey();
    else if (event->type() == QEvent::WindowStateChange && isMinimized())
        windowWillMiniaturize();
}

bool WindowController::windowShouldClose()
{
    return !privacyShieldsShowing();
}

void WindowController::windowWillClose()
{
    saveEditor();
    WindowRestoration::shared().windowWillClose(this);
    NotificationCenter::defaultCenter().post(WindowNotifications::WillClose, this);
}

void WindowController::windowDidResignKey()
{
    saveEditor();
}

void WindowController::windowWillMiniaturize()
{
    saveEditor();
}

void WindowController::sourceCollapsedChanged(bool collapsed)
{
    Q_UNUSED(collapsed);
}

void WindowController::saveEditor()
{ }
