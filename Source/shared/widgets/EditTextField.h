// SPDX-License-Identifier: MIT
#pragma once

#include <QLineEdit>
#include <QPoint>

class ClockTimer;
class EditTextField;

// What the owner of an `EditTextField` may take over while the field is edited.
class EditTextFieldDelegate
{
public:
    virtual ~EditTextFieldDelegate() = default;
    // True when the delegate handled the command itself; the edit then goes on.
    virtual bool editTextFieldDoCommand(EditTextField *field, int command) = 0;
};

// A text field that looks and behaves like a label until it is edited in place: a double click starts
// editing at once; a single click starts it after `delay` unless the pointer moves or leaves first;
// Return and Tab end the edit keeping the text; Esc ends it keeping or restoring the text, as
// `commitChangesOnEscapeKey` says. At most one delayed start is pending, and starting an edit drops it.
class EditTextField : public QLineEdit
{
    Q_OBJECT
    Q_PROPERTY(double delay READ delay WRITE setDelay)
    Q_PROPERTY(bool editAfterDelay READ editAfterDelay WRITE setEditAfterDelay)
    Q_PROPERTY(bool commitChangesOnEscapeKey READ commitChangesOnEscapeKey WRITE setCommitChangesOnEscapeKey)
public:
    // The editing commands an edit answers, as its owner's delegate sees them.
    enum Command
    {
        InsertNewline,
        InsertTab,
        InsertBacktab,
        CancelOperation,
    };
    Q_ENUM(Command)

    explicit EditTextField(QWidget *parent = nullptr);
    explicit EditTextField(const QString &text, QWidget *parent = nullptr);

    // Asked first for every editing command of every edit; not owned.
    EditTextFieldDelegate *userDelegate() const { return m_userDelegate; }
    void setUserDelegate(EditTextFieldDelegate *delegate) { m_userDelegate = delegate; }

    double delay() const { return m_delay; }
    void setDelay(double seconds) { m_delay = seconds; }
    bool editAfterDelay() const { return m_editAfterDelay; }
    void setEditAfterDelay(bool on) { m_editAfterDelay = on; }
    bool commitChangesOnEscapeKey() const { return m_commitChangesOnEscapeKey; }
    void setCommitChangesOnEscapeKey(bool on) { m_commitChangesOnEscapeKey = on; }

    bool isEditing() const { return m_isEditing; }
    bool isEditPending() const;
    // The text when the current or last edit began.
    QString originalStringValue() const { return m_originalStringValue; }

    void startEditing();
    void stopEditing(bool commitChanges, bool clearFirstResponder);
    void cancelOperation();
    // True when the command was handled and the field editor must not carry it out.
    bool doCommand(Command command);

Q_SIGNALS:
    void editingStarted();
    void editingStopped(bool committed);

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setUp();
    void cancelPendingEdit();
    void showAsLabel(bool label);

    EditTextFieldDelegate *m_userDelegate = nullptr;
    double m_delay = 0.8;
    ClockTimer *m_editTimer = nullptr;
    bool m_editAfterDelay = true;
    bool m_isEditing = false;
    QString m_originalStringValue;
    bool m_commitChangesOnEscapeKey = true;
    QPoint m_pressPosition;
};
