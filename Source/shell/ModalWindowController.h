// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

// A window made by identifier around one content view controller, which it owns and whose title it
// takes. Run it with ModalDialog::run(); the content ends the run with 1 or 0.
class ModalWindowController : public QDialog
{
    Q_OBJECT
public:
    ModalWindowController(const QString &identifier, QWidget *contentViewController, QWidget *parent = nullptr);
    ~ModalWindowController() override;

    QString identifier() const { return objectName(); }
    QWidget *contentViewController() const { return m_contentViewController; }

private:
    QWidget *m_contentViewController;
};
