// SPDX-License-Identifier: MIT
#include "shared/widgets/EditTextField.h"

#include "platform/Clock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <optional>

// Turns a line edit into a label that can be edited in place. Each field starts as a read-only,
// frameless, transparent label that takes no focus, and it swallows mouse events until
// startEditing turns it into an editor. A double click calls startEditing directly; a single press
// arms a single-shot timer that calls it later. While editing, Return, Escape and Tab become
// commands for doCommand. doCommand asks the delegate first and otherwise ends the edit through
// stopEditing, which restores the label look and, when asked, the saved text.
EditTextField::EditTextField(QWidget *parent)
    : QLineEdit(parent)
{
    setUp();
}

EditTextField::EditTextField(const QString &text, QWidget *parent)
    : QLineEdit(text, parent)
{
    setUp();
}

void EditTextField::setUp()
{
    // The timer is parented to the field and is single-shot, so each armed press yields at most
    // one startEditing call.
    m_editTimer = new ClockTimer(this);
    m_editTimer->setSingleShot(true);
    connect(m_editTimer, &ClockTimer::timeout, this, &EditTextField::startEditing);
    // Both constructors end here, so every field begins as a label whatever text it was made with.
    showAsLabel(true);
}

void EditTextField::showAsLabel(bool label)
{
    setReadOnly(label);
    setFrame(!label);
    // A label takes no focus from a click and shows the background behind it.
    setFocusPolicy(label ? Qt::NoFocus : Qt::StrongFocus);
    setAutoFillBackground(!label);
    // Only Base changes. In edit mode it takes the application's Base colour for this widget,
    // replacing the transparent colour that label mode set.
    QPalette colours = palette();
    colours.setColor(
        QPalette::Base, label ? QColor(Qt::transparent) : QApplication::palette(this).color(QPalette::Base));
    setPalette(colours);
}

bool EditTextField::isEditPending() const
{
    return m_editTimer->isActive();
}

void EditTextField::cancelPendingEdit()
{
    m_editTimer->stop();
}

void EditTextField::mousePressEvent(QMouseEvent *event)
{
    if (m_isEditing) {
        QLineEdit::mousePressEvent(event);
        return;
    }
    // A click never starts the line edit's own selection or editing.
    event->accept();
    // Right and middle clicks, and any press when editAfterDelay is off, are swallowed without
    // arming the timer.
    if (event->button() != Qt::LeftButton || !m_editAfterDelay)
        return;
    m_pressPosition = event->position().toPoint();
    // Tracking lets mouseMoveEvent see moves with no button held, so hovering off the press point
    // also cancels the wait.
    setMouseTracking(true);
    cancelPendingEdit();
    // Seconds become milliseconds; the default 0.8 gives 800 ms.
    m_editTimer->start(qRound64(m_delay * 1000));
}

void EditTextField::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_isEditing) {
        QLineEdit::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    if (event->button() == Qt::LeftButton)
        startEditing();
}

void EditTextField::mouseMoveEvent(QMouseEvent *event)
{
    if (m_isEditing) {
        QLineEdit::mouseMoveEvent(event);
        return;
    }
    // A move of even one pixel from the press point drops the pending start; an edit already begun
    // is not affected.
    if (event->position().toPoint() != m_pressPosition)
        cancelPendingEdit();
}

void EditTextField::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_isEditing)
        QLineEdit::mouseReleaseEvent(event);
    else
        event->accept();
}

void EditTextField::leaveEvent(QEvent *event)
{
    cancelPendingEdit();
    QLineEdit::leaveEvent(event);
}

void EditTextField::startEditing()
{
    cancelPendingEdit();
    // A timer that fires after the field was hidden starts nothing.
    if (!isVisible())
        return;
    // Another field's edit ends, its text restored, and leaves the focus to this one.
    if (auto *other = qobject_cast<EditTextField *>(QApplication::focusWidget());
        other && other != this && other->isEditing())
        other->stopEditing(false, false);
    m_isEditing = true;
    // The text is saved before the field opens, so a cancelled edit can put it back.
    m_originalStringValue = text();
    showAsLabel(false);
    setFocus(Qt::MouseFocusReason);
    selectAll();
    Q_EMIT editingStarted();
}

void EditTextField::stopEditing(bool commitChanges, bool clearFirstResponder)
{
    const bool hadFocus = hasFocus();
    m_isEditing = false;
    setMouseTracking(false);
    showAsLabel(true);
    // A cancelled edit restores the text saved by startEditing; a committed edit keeps what was
    // typed.
    if (!commitChanges)
        setText(m_originalStringValue);
    deselect();
    if (clearFirstResponder && hadFocus)
        clearFocus();
    Q_EMIT editingStopped(commitChanges);
}

void EditTextField::cancelOperation()
{
    stopEditing(m_commitChangesOnEscapeKey, true);
}

bool EditTextField::doCommand(Command command)
{
    // When the delegate returns true, the field stays in editing and its own handling below is
    // skipped.
    if (m_userDelegate && m_userDelegate->editTextFieldDoCommand(this, command))
        return true;
    switch (command) {
    case InsertNewline:
        stopEditing(true, true);
        return true;
    case InsertTab:
        // The focus then moves on to the next field as a Tab does.
        stopEditing(true, false);
        // Returning false lets event() move the focus forward once the edit has ended.
        return false;
    case CancelOperation:
        cancelOperation();
        return true;
    case InsertBacktab:
        return false;
    }
    return false;
}

bool EditTextField::event(QEvent *event)
{
    // Tab reaches the focus chain before keyPressEvent: the edit sees it first.
    if (event->type() == QEvent::KeyPress && m_isEditing) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // If the delegate handles Tab or Backtab, the key is consumed and the focus stays
            // where it is.
            if (doCommand(key->key() == Qt::Key_Tab ? InsertTab : InsertBacktab))
                return true;
            // Otherwise the focus moves forwards for Tab and backwards for Backtab, and the key
            // goes no further.
            focusNextPrevChild(key->key() == Qt::Key_Tab);
            return true;
        }
    }
    return QLineEdit::event(event);
}

void EditTextField::keyPressEvent(QKeyEvent *event)
{
    if (m_isEditing) {
        std::optional<Command> command;
        // Only Return, Enter and Escape become commands; every other key, and any key outside an
        // edit, goes to the line edit unchanged.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            command = InsertNewline;
        else if (event->key() == Qt::Key_Escape)
            command = CancelOperation;
        if (command) {
            if (!doCommand(*command))
                QLineEdit::keyPressEvent(event);
            else
                event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}
