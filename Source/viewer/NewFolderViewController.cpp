// SPDX-License-Identifier: MIT
#include "viewer/NewFolderViewController.h"

#include "library/StringExtensions.h"
#include "platform/widgets/Alert.h"
#include "shared/ViewerTexts.h"
#include "shared/widgets/SheetWindow.h"
#include "store/Folder.h"
#include "store/HardcodedFolderIdentifiers.h"
#include "store/JournalReads.h"
#include "store/NoteManager.h"
#include "store/SaveRequest.h"
#include "viewer/LongStoreJob.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Builds the sheet's widgets. The create button is enabled only while the name has a non-blank
// character, and the dialog deletes itself once it finishes, so callers must not keep it after it
// closes.
NewFolderViewController::NewFolderViewController(NoteManager &store, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
{
    setObjectName(StoryboardIdentifier);
    setWindowTitle(ViewerTexts::viewer("add-journal-sheet.title", "New Journal"));
    m_informationTextField = new QLabel(this);
    // The line names a journal as the user typed it: never read as markup.
    m_informationTextField->setTextFormat(Qt::PlainText);
    m_informationTextField->setWordWrap(true);
    m_nameField = new QLineEdit(this);
    m_nameField->setAccessibleName(
        ViewerTexts::viewer("add-journal-sheet.name-field.accessibility-label", "Journal name"));
    m_createButton = new QPushButton(ViewerTexts::viewer("add-journal-sheet.button.create", "Create"), this);
    m_createButton->setDefault(true);
    m_cancelButton = new QPushButton(ViewerTexts::application("generic.button.cancel", "Cancel"), this);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(m_cancelButton, QDialogButtonBox::RejectRole);
    buttons->addButton(m_createButton, QDialogButtonBox::AcceptRole);
    connect(m_createButton, &QPushButton::clicked, this, &NewFolderViewController::newFolderAction);
    // A journal needs a name that shows.
    connect(m_nameField, &QLineEdit::textChanged, this,
        [this](const QString &text) { m_createButton->setEnabled(!text.trimmed().isEmpty()); });
    // textChanged fires only on a change, so the first empty field would otherwise leave the
    // button enabled.
    m_createButton->setEnabled(false);
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Accepting and rejecting both emit finished, so every close schedules deletion and each sheet
    // is shown only once.
    connect(this, &QDialog::finished, this, &QObject::deleteLater);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->setSpacing(10);
    layout->addWidget(m_informationTextField);
    layout->addWidget(m_nameField);
    layout->addWidget(buttons);
    setMinimumWidth(380);
}

NewFolderViewController::~NewFolderViewController() = default;

QString NewFolderViewController::folderName() const
{
    return m_nameField->text();
}

void NewFolderViewController::setFolderName(const QString &name)
{
    m_nameField->setText(name);
}

void NewFolderViewController::showEvent(QShowEvent *event)
{
    // The view loads before the base show, so the information line and the focus are set when the
    // sheet first appears; the flag in loadViewIfNeeded stops a second load after
    // presentAsSheetOnPane.
    loadViewIfNeeded();
    QDialog::showEvent(event);
}

void NewFolderViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    viewDidLoad();
}

void NewFolderViewController::viewDidLoad()
{
    // A name set before the view loads is replaced here by the empty name.
    setFolderName(QString());
    std::optional<Folder> parent;
    // There are three outcomes. A failed read of a non-special identifier keeps it. A read Regular
    // folder is named in the line. Everything else goes to the top level: no identifier, a folder
    // not found, a special identifier, or another folder type.
    if (m_selectedFolderIdentifier && !m_store.journals().readFolder(*m_selectedFolderIdentifier, parent)
        && !HardcodedFolderIdentifiers::isSpecial(*m_selectedFolderIdentifier)) {
        // A parent that cannot be read is no parent missing: the journal is not made at the top level
        // instead. The save reads it again and fails, saying so, while it still cannot be read.
        m_informationTextField->setText(ViewerTexts::viewer("add-journal-sheet.information.unread-parent",
            "Enter name for the new journal to be created inside the selected journal."));
    } else if (parent && parent->type == FolderType::Regular) {
        // The '%@' takes the parent's name: a parent named Work gives "... inside the 'Work'
        // journal."
        m_informationTextField->setText(
            StringExtensions::fillFormat(ViewerTexts::viewer("add-journal-sheet.information.option-2",
                                             "Enter name for the new journal to be created "
                                             "inside the '%@' journal."),
                parent->name));
    } else {
        // newFolderAction passes this identifier as the parent, so clearing it places the journal
        // at the top level.
        m_selectedFolderIdentifier.reset();
        m_informationTextField->setText(ViewerTexts::viewer("add-journal-sheet.information.option-1",
            "Enter name for the new journal to be created at the top journal level."));
    }
    m_nameField->setFocus(Qt::OtherFocusReason);
}

void NewFolderViewController::presentAsSheetOnPane(QWidget *pane)
{
    // The view loads before open(), so the text is ready when the window-modal sheet shows; open()
    // returns at once.
    SheetWindow::attach(this, pane, windowTitle());
    loadViewIfNeeded();
    open();
}

void NewFolderViewController::newFolderAction()
{
    // Direct calls are guarded too, since the disabled button only blocks clicks. The name is kept
    // as typed, so " Work " keeps its spaces.
    const QString name = folderName();
    if (name.trimmed().isEmpty())
        return;
    const Folder folder = Folder::initWithNewIdentifier(name, m_selectedFolderIdentifier, FolderType::Regular);
    // The QPointer turns null if the window is destroyed before the save ends, and then no alert
    // is shown.
    QPointer<QWidget> window = parentWidget() ? parentWidget()->window() : nullptr;
    // Closed first, so that a failing save leaves no sheet behind.
    accept();

    SaveRequest request;
    request.addFolder(folder);
    // After a success, or when no window is left to carry the alert, nothing more happens.
    if (m_store.executeSaveRequest(request) || !window)
        return;
    Alert alert;
    alert.setMessageText(StringExtensions::fillFormat(
        ViewerTexts::viewer("add-journal-failed-alert.message", "The journal '%@' could not be created."), name));
    alert.setInformativeText(ViewerTexts::viewer(
        "add-journal-failed-alert.information", "The journal library did not take the change; try again in a moment."));
    // The alert sits on the parent's window, since this dialog has already closed and is due for
    // deletion.
    alert.beginSheetModal(window, {});
}
