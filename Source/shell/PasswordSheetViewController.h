// SPDX-License-Identifier: MIT
#pragma once

#include "shell/PasswordTip.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

// The common part of the password dialogs: the content of a modal window that enforces its input
// rules by enabling its default button, names the rule not yet met in one tip line, and ends the
// window's modal run with 1 (default button) or 0 (cancel). It never checks whether a password is
// right; the caller reads the typed text after the run and decides.
class PasswordSheetViewController : public QWidget
{
    Q_OBJECT
public:
    ~PasswordSheetViewController() override;

    PasswordTip currentTip() const { return m_currentTip; }
    QLabel *tipTextField() const { return m_tipTextField; }
    // The button that the rules enable and that ends the run with 1.
    virtual QPushButton *defaultButton() const = 0;

    // A text change in one of the dialog's own password fields re-evaluates every rule; changes of
    // any other object are ignored.
    void controlTextDidChange(QObject *object);

protected:
    explicit PasswordSheetViewController(QWidget *parent = nullptr);

    // A masked field whose text changes reach controlTextDidChange.
    QLineEdit *makeSecureTextField();
    QList<QLineEdit *> passwordFields() const { return m_passwordFields; }
    // The "Cancel" button, never the default one.
    QPushButton *makeCancelButton();
    // The default button: disabled until the rules are met.
    QPushButton *makeDefaultButton(const QString &title);
    // Cancel and the default button, right-aligned.
    static QHBoxLayout *makeButtonRow(QPushButton *cancelButton, QPushButton *defaultButton);
    // The tip for the fields' current texts.
    virtual PasswordTip evaluateRules() const = 0;

    // Shows the tip unless it is already the one on display.
    void showTip(PasswordTip tip);
    // Ends the modal run of the window this dialog is the content of.
    void stopModalWithCode(int code);

    QLabel *m_tipTextField = nullptr;

private:
    PasswordTip m_currentTip = PasswordTip::Initial;
    QList<QLineEdit *> m_passwordFields;
};
