// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <optional>

class NoteManager;
class QLabel;
class QLineEdit;
class QPushButton;

// The New Journal sheet of a viewer window: asks for a name and adds a journal of the user's own,
// inside the selected journal when that is one of the user's own and at the top level otherwise;
// its information line says which. The name is taken as typed, the empty name included. The sheet
// closes before the journal is written; a save the store refuses is told in an alert.
class NewFolderViewController : public QDialog
{
    Q_OBJECT
public:
    static inline const QString StoryboardIdentifier = QStringLiteral("NewFolderViewController");

    explicit NewFolderViewController(NoteManager &store, QWidget *parent = nullptr);
    ~NewFolderViewController() override;

    // The journal to create the new one in; none for the top level. Set before presenting: when the
    // view loads, anything but a journal of the user's own becomes none.
    std::optional<QString> selectedFolderIdentifier() const { return m_selectedFolderIdentifier; }
    void setSelectedFolderIdentifier(const std::optional<QString> &identifier)
    {
        m_selectedFolderIdentifier = identifier;
    }
    QString folderName() const;
    void setFolderName(const QString &name);

    // Shows the sheet window-modally on the window of the pane.
    void presentAsSheetOnPane(QWidget *pane);
    bool isViewLoaded() const { return m_viewLoaded; }
    void loadViewIfNeeded();

    // The create button: closes the sheet, then adds the journal.
    void newFolderAction();

    QLabel *informationTextField() const { return m_informationTextField; }
    QLineEdit *nameField() const { return m_nameField; }
    QPushButton *createButton() const { return m_createButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void viewDidLoad();

    NoteManager &m_store;
    QLabel *m_informationTextField = nullptr;
    QLineEdit *m_nameField = nullptr;
    QPushButton *m_createButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    std::optional<QString> m_selectedFolderIdentifier;
    bool m_viewLoaded = false;
};
