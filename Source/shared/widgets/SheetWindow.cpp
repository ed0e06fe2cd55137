// SPDX-License-Identifier: MIT
#include "shared/widgets/SheetWindow.h"

#include "platform/WindowSystem.h"

#include <QEvent>
#include <QLayout>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

// Where a sheet frame of this size goes: its centre on that of the window's frame, kept within the
// free area.
QPoint sheetTopLeft(const QRect &windowFrame, const QSize &sheetFrame, const QRect &available)
{
    QPoint topLeft(windowFrame.x() + (windowFrame.width() - sheetFrame.width()) / 2,
        windowFrame.y() + (windowFrame.height() - sheetFrame.height()) / 2);
    if (available.isValid()) {
        const int right = std::max(available.left(), available.right() + 1 - sheetFrame.width());
        const int bottom = std::max(available.top(), available.bottom() + 1 - sheetFrame.height());
        topLeft.setX(std::clamp(topLeft.x(), available.left(), right));
        topLeft.setY(std::clamp(topLeft.y(), available.top(), bottom));
    }
    return topLeft;
}

}

SheetWindow::SheetWindow(QWidget *sheet)
    : QObject(sheet)
    , m_sheet(sheet)
{
    setObjectName(QStringLiteral("SheetWindow"));
    sheet->installEventFilter(this);
}

void SheetWindow::attach(QWidget *sheet, QWidget *widget, const QString &title)
{
    QWidget *window = widget ? widget->window() : nullptr;
    if (!sheet || !window)
        return;
    // A dialog is what window managers keep with its window; the hints leave out every button.
    sheet->setParent(window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(title);
    // Nothing to maximise: window managers offer no maximise for a window of one size.
    if (QLayout *layout = sheet->layout())
        layout->setSizeConstraint(QLayout::SetFixedSize);
    if (!sheet->findChild<SheetWindow *>(QStringLiteral("SheetWindow"), Qt::FindDirectChildrenOnly))
        new SheetWindow(sheet);
}

bool SheetWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_sheet) {
        switch (event->type()) {
        case QEvent::Show:
            // A sheet that sizes itself without a layout (a progress dialog) keeps the size it shows at.
            if (!m_sheet->layout())
                m_sheet->setFixedSize(m_sheet->size());
            if (QWindow *handle = m_sheet->windowHandle())
                handle->installEventFilter(this);
            centre();
            break;
        case QEvent::Resize:
            // Grown or shrunk with its content.
            if (m_sheet->isVisible())
                centre();
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::Expose && watched == m_sheet->windowHandle()) {
        // On screen, the window manager has framed it: centred again by its own frame, where that is
        // not the one it was centred by.
        if (m_sheet->windowHandle()->frameMargins() != m_centredMargins)
            centre();
    }
    return QObject::eventFilter(watched, event);
}

void SheetWindow::centre()
{
    QWidget *window = m_sheet->parentWidget();
    if (!window || !WindowSystem::positionsWindows())
        return;
    // The sheet's frame, or until the window manager has framed it, one like its window's.
    m_centredMargins = m_sheet->windowHandle() ? m_sheet->windowHandle()->frameMargins() : QMargins();
    QMargins margins = m_centredMargins;
    if (margins.isNull() && window->windowHandle())
        margins = window->windowHandle()->frameMargins();
    const QScreen *screen = window->screen();
    const QPoint frameTopLeft = sheetTopLeft(
        window->frameGeometry(), m_sheet->size().grownBy(margins), screen ? screen->availableGeometry() : QRect());
    const QRect placed(frameTopLeft + QPoint(margins.left(), margins.top()), m_sheet->size());
    if (m_sheet->geometry() != placed)
        m_sheet->setGeometry(placed);
}
