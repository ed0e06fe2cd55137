// SPDX-License-Identifier: MIT
#include "shell/ModalWindowController.h"

#include <QBoxLayout>

ModalWindowController::ModalWindowController(const QString &identifier, QWidget *contentViewController, QWidget *parent)
    : QDialog(parent)
    , m_contentViewController(contentViewController)
{
    // The identifier is kept as the object name, which identifier() reads back.
    setObjectName(identifier);
    setWindowTitle(contentViewController->windowTitle());
    auto *layout = new QVBoxLayout(this);
    // Adding the content to the layout reparents it to the dialog, which then owns and deletes it.
    layout->addWidget(contentViewController);
    // SetFixedSize locks the window to the content's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Focus given to the window goes on to the content.
    setFocusProxy(contentViewController);
}

ModalWindowController::~ModalWindowController() = default;
