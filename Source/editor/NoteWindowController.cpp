// SPDX-License-Identifier: MIT
#include "editor/NoteWindowController.h"

#include "editor/EditorHost.h"
#include "editor/NoteCommands.h"
#include "editor/WindowCover.h"
#include "platform/NotificationCenter.h"
#include "platform/widgets/WindowNotifications.h"
#include "platform/widgets/WindowRestoration.h"
#include "shared/ViewerTexts.h"
#include "shared/WindowIdentifiers.h"
#include "shared/widgets/TextFormatActions.h"
#include "shared/widgets/WindowCascade.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>

#include <utility>

// The editor becomes the window's central widget. The shield cover is made only when a host is
// given; without one, privacyShieldView stays null and showPrivacyShield does nothing. The menus
// are built here, but the editor only reports to this window once windowDidLoad sets the delegate.
NoteWindowController::NoteWindowController(NoteViewController *editor, EditorHost *host, QWidget *parent)
    : WindowControllerBase(parent)
    , m_noteViewController(editor)
    , m_host(host)
    , m_shieldCover(host ? host->makeWindowCover(this) : nullptr)
{
    // Closing only hides the window and never deletes it, so the controller, its editor and the
    // delegate link stay in place after a close until whoever holds the controller destroys it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setCentralWidget(editor);
    buildMenus();
    // The editor titles the window with the entry's date; the edited mark goes in front of it, where
    // the desktop's " — Larkway" after the title does not part them.
    connect(this, &QWidget::windowTitleChanged, this, [this](const QString &title) {
        // Qt shows the edited mark where "[*]" stands and hides it otherwise. Setting the title
        // again emits this signal once more, but that title already holds the placeholder, so the
        // loop stops. For example, "Monday" becomes "[*]Monday".
        if (!title.contains(QLatin1String("[*]")))
            setWindowTitle(QStringLiteral("[*]") + title);
    });
    // Qt shows no edited mark for a title without the "[*]" placeholder, so the placeholder must
    // be there before the editor sets a title or turns dirty.
    setWindowTitle(QStringLiteral("[*]"));
}

NoteWindowController::~NoteWindowController()
{
    // The header asks the host to unset itself when it goes first, so the editor never reports to
    // a controller that is being destroyed.
    m_noteViewController->setDelegate(nullptr);
}

void NoteWindowController::buildMenus()
{
    // The object name is the key on which validateMenuItem and performMenuItem dispatch.
    // "application" marks items that are validated and performed by the host instead. Every
    // trigger goes through performMenuItem, which checks the rule again before acting.
    const auto add = [this](QMenu *menu, const QString &action, const QString &title, const QKeySequence &shortcut,
                         bool application = false) {
        QAction *item = menu->addAction(title);
        item->setObjectName(action);
        item->setShortcut(shortcut);
        item->setProperty("application", application);
        connect(item, &QAction::triggered, this, [this, item] { performMenuItem(item); });
        return item;
    };
    const auto validate = [this](QAction *item) { return validateMenuItem(item); };
    QMenu *file = validatedMenu(menuBar()->addMenu(ViewerTexts::viewer("menu-bar.file-menu.title", "&File")), validate);
    add(file, QStringLiteral("newViewerWindowAction"),
        ViewerTexts::viewer("menu-bar.new-viewer-window-menu-item.title", "New Viewer Window"),
        QKeySequence(QStringLiteral("Ctrl+Shift+N")), true);
    file->addSeparator();
    add(file, QStringLiteral("saveNoteAction"), ViewerTexts::viewer("menu-bar.save-menu-item.title", "Save"),
        QKeySequence::Save);
    add(file, QStringLiteral("performClose"), ViewerTexts::viewer("menu-bar.close-menu-item.title", "Close Window"),
        QKeySequence::Close);
    file->addSeparator();
    add(file, QStringLiteral("printInfoAction"),
        ViewerTexts::viewer("menu-bar.page-setup-menu-item.title", "Page Setup\u2026"),
        QKeySequence(QStringLiteral("Ctrl+Shift+P")), true);
    add(file, QStringLiteral("printAction"), ViewerTexts::viewer("menu-bar.print-menu-item.title", "Print\u2026"),
        QKeySequence::Print, true);
    file->addSeparator();
    add(file, QStringLiteral("changePrivacyShieldMode"),
        ViewerTexts::application("menu-bar.enable-privacy-shield-mode.title", "Activate Privacy\u2026"), {}, true);
    file->addSeparator();
    add(file, QStringLiteral("terminate"), ViewerTexts::viewer("menu-bar.quit-menu-item.title", "Quit Larkway"),
        QKeySequence::Quit, true);

    QMenu *entry
        = validatedMenu(menuBar()->addMenu(ViewerTexts::viewer("menu-bar.entry-menu.title", "&Entry")), validate);
    add(entry, QStringLiteral("newNoteAction"), ViewerTexts::viewer("menu-bar.new-entry-menu-item.title", "New Entry"),
        QKeySequence::New, true);
    entry->addSeparator();
    NoteCommands::addMoveToAndCopyToMenus(entry, m_host);
    entry->addSeparator();
    // Ctrl+I is Italic.
    add(entry, QStringLiteral("noteInfoAction"),
        ViewerTexts::viewer("menu-bar.entry-info-menu-item.title", "Entry Info\u2026"),
        QKeySequence(QStringLiteral("Ctrl+Shift+I")));
    // The editor is passed as a getter, so these items reach whatever editor the window holds when
    // they are used.
    NoteCommands::addEntryLineItems(entry, [this] { return m_noteViewController; });
    add(entry, QStringLiteral("addAttachmentsAction"),
        ViewerTexts::viewer("menu-bar.add-attachments-menu-item.title", "Add Attachments\u2026"),
        QKeySequence(QStringLiteral("Ctrl+Shift+A")));
    add(entry, QStringLiteral("deleteAction"),
        ViewerTexts::viewer("menu-bar.delete-entry-menu-item.title", "Delete Entry"),
        QKeySequence(QStringLiteral("Ctrl+Backspace")));

    TextFormatActions::addFormatMenu(menuBar(), this);
}

void NoteWindowController::windowDidLoad(const std::optional<QString> &noteIdentifier)
{
    // The delegate is set before the load, so a deletion or title change during loading already
    // reaches this window. dirtyChanged drives setWindowModified, and through it the "[*]" mark in
    // the title.
    m_noteViewController->setDelegate(this);
    connect(m_noteViewController, &NoteViewController::dirtyChanged, this, &QWidget::setWindowModified);
    // A new entry begins as one begun in a viewer: dated now, with today's weather and the current
    // place. A stored entry is loaded at once, so that no place it does not show is asked for.
    if (noteIdentifier)
        m_noteViewController->specifyRepresentedNoteIdentifier(*noteIdentifier);
    // One that is not stored (any more) leaves a new entry.
    if (!m_noteViewController->representedNoteIdentifier())
        m_noteViewController->clearRepresentedNoteWithForceForNewNote(true);
    // The window is sized and cascaded only after the entry is loaded, and then the keys go to the
    // text.
    placeWindow();
    m_noteViewController->makeContentTextViewFirstResponder();
}

void NoteWindowController::placeWindow()
{
    const QSizeF size = defaultNoteWindowSize();
    // The default size is in fractional units; it is rounded to whole pixels, for example 640.6 ×
    // 480.4 becomes 641 × 480.
    resize(qRound(size.width()), qRound(size.height()));
    WindowCascade::shared().place(this);
}

void NoteWindowController::showWindow()
{
    show();
    raise();
    activateWindow();
}

void NoteWindowController::specifyRepresentedNoteIdentifier(const QString &identifier)
{
    m_noteViewController->specifyRepresentedNoteIdentifier(identifier);
}

std::optional<QString> NoteWindowController::representedNoteIdentifier() const
{
    return m_noteViewController->representedNoteIdentifier();
}

void NoteWindowController::moveNoteToFolderWithIdentifier(const QString &folderIdentifier)
{
    m_noteViewController->moveToFolderWithIdentifier(folderIdentifier);
}

void NoteWindowController::copyNoteToFolderWithIdentifier(const QString &folderIdentifier)
{
    m_noteViewController->copyToFolderWithIdentifier(folderIdentifier);
}

void NoteWindowController::saveNoteAction()
{
    saveEditor();
}

bool NoteWindowController::printNote(QPrinter &printer)
{
    // A new entry that has never been stored has no identifier, so there is nothing to print and
    // the call answers false. Printing goes by the stored identifier through the host, and without
    // a host it also answers false.
    const std::optional<QString> identifier = representedNoteIdentifier();
    if (!identifier)
        return false;
    return m_host && m_host->printNotes({ *identifier }, printer, this);
}

bool NoteWindowController::privacyShieldsShowing() const
{
    return m_host && m_host->privacyShieldsShowing();
}

QWidget *NoteWindowController::privacyShieldView() const
{
    return m_shieldCover ? m_shieldCover->shield() : nullptr;
}

void NoteWindowController::showPrivacyShield()
{
    // The editor keeps its state and goes on saving beneath.
    if (!m_shieldCover || m_shieldCover->shield())
        return;
    // Taken out of the window, the editor loses the window's focus: it is given back on uncovering.
    m_coveredFocus = focusWidget();
    m_shieldCover->cover();
}

void NoteWindowController::hidePrivacyShield()
{
    // uncover answers false when nothing was covered, and then the focus is left alone.
    if (!m_shieldCover || !m_shieldCover->uncover())
        return;
    // Where the keys went before (a window restored covered: the text), so that the focus shows and
    // screen readers follow it.
    QWidget *focus = std::exchange(m_coveredFocus, nullptr);
    // The remembered widget gets the focus back only while it is still inside this window, visible
    // and enabled. Otherwise the text takes the focus.
    if (focus && isAncestorOf(focus) && focus->isVisibleTo(this) && focus->isEnabled())
        focus->setFocus(Qt::OtherFocusReason);
    else
        m_noteViewController->makeContentTextViewFirstResponder();
    // No text to take them (one that cannot be read is hidden): the first control that does.
    if (!focusWidget() || !focusWidget()->isVisibleTo(this))
        focusNextChild();
}

// The save's result is dropped: a refused save leaves the editor dirty and tells the user nothing
// here.
void NoteWindowController::saveEditor()
{
    m_noteViewController->saveRepresentedNote();
}

bool NoteWindowController::validateMenuItem(QAction *item)
{
    const QString action = item->objectName();
    // The application flag is checked before the name, so host items are judged by the host alone.
    // Save is enabled only while the window shows the edited mark, which follows the editor's
    // dirty state. Closing, deleting and adding attachments are refused while the privacy shields
    // show. Any name not listed answers false.
    if (item->property("application").toBool()) {
        return m_host && m_host->validateMenuItem(item);
    }
    if (action == QLatin1String("saveNoteAction"))
        return isWindowModified();
    if (action == QLatin1String("performClose"))
        return !privacyShieldsShowing();
    if (action == QLatin1String("noteInfoAction"))
        return m_noteViewController->validateMenuItem(item);
    if (item->property("editorCommand").toBool())
        return m_noteViewController->validateEntryLineItem(item);
    if (action == QLatin1String("deleteAction"))
        return !privacyShieldsShowing();
    // An entry whose text cannot be read, or is being read, takes no edit.
    if (action == QLatin1String("addAttachmentsAction"))
        return !privacyShieldsShowing() && !m_noteViewController->refusesEdits();
    return false;
}

bool NoteWindowController::performMenuItem(QAction *item)
{
    // Each command is judged again at trigger time, so no command runs when its rule says no,
    // whatever state the item showed.
    if (!validateMenuItem(item))
        return false;
    const QString action = item->objectName();
    if (item->property("application").toBool()) {
        return m_host && m_host->performMenuItem(item);
    }
    // The Save command tells the user of each refusal, while the plain saveNoteAction path tells
    // nothing.
    if (action == QLatin1String("saveNoteAction"))
        m_noteViewController->saveRepresentedNoteTellingRefusal(NoteViewController::SaveOccasion::SaveCommand);
    else if (action == QLatin1String("performClose"))
        close();
    else if (action == QLatin1String("noteInfoAction"))
        m_noteViewController->noteInfoAction();
    else if (action == QLatin1String("deleteAction"))
        m_noteViewController->deleteAction();
    else if (action == QLatin1String("addAttachmentsAction"))
        m_noteViewController->addAttachmentsAction();
    else
        return false;
    return true;
}

void NoteWindowController::noteViewControllerDidDeleteNote(NoteViewController *editor)
{
    Q_UNUSED(editor);
    // The window closes through the usual close path, so windowShouldClose and windowWillClose
    // still run.
    close();
}

bool NoteWindowController::noteViewControllerOwnsWindow(NoteViewController *editor)
{
    Q_UNUSED(editor);
    // The editor is this window's whole content, so it sets the window's title and, at a new
    // entry's first save, the window's identifier.
    return true;
}

void NoteWindowController::windowDidBecomeKey()
{
    if (m_shieldCover)
        m_shieldCover->showControls();
}

void NoteWindowController::windowDidResignKey()
{
    // Leaving the window saves at once. A refusal is told under the WindowLeft rules: once until a
    // save succeeds again.
    m_noteViewController->saveRepresentedNoteTellingRefusal(NoteViewController::SaveOccasion::WindowLeft);
    if (m_shieldCover)
        m_shieldCover->hideControls();
}

void NoteWindowController::windowWillMiniaturize()
{
    m_noteViewController->saveRepresentedNoteTellingRefusal(NoteViewController::SaveOccasion::WindowLeft);
}

bool NoteWindowController::windowShouldClose()
{
    // While the shields show, the window cannot be closed. Otherwise the editor saves and may ask
    // the user whether to close anyway.
    if (privacyShieldsShowing())
        return false;
    // Edits that cannot be saved keep the window open unless the user lets them go.
    return m_noteViewController->saveRepresentedNoteBeforeClosing();
}

void NoteWindowController::windowWillClose()
{
    // The entry is saved again as the window goes, then window restoration is told, and only then
    // are the observers of WillClose notified.
    saveEditor();
    WindowRestoration::shared().windowWillClose(this);
    NotificationCenter::defaultCenter().post(WindowNotifications::WillClose, this);
}
