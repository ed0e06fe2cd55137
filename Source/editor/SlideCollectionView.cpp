// SPDX-License-Identifier: MIT
#include "editor/SlideCollectionView.h"

#include "editor/SlideView.h"
#include "platform/LocalizedStrings.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QStandardItemModel>

SlideCollectionView::SlideCollectionView(QWidget *parent)
    : QListView(parent)
    , m_model(new QStandardItemModel(this))
    , m_deleteItem(new QAction(localizedString(QStringLiteral("NoteView"), QStringLiteral("attachments.menu.delete"),
                                   QStringLiteral("Delete")),
          this))
{
    setObjectName(QStringLiteral("collectionView"));
    setAccessibleName(localizedString(
        QStringLiteral("NoteView"), QStringLiteral("attachments.accessible-name"), QStringLiteral("Attachments")));
    setModel(m_model);
    setItemDelegate(new SlideView(this));
    setViewMode(QListView::IconMode);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setSpacing(10);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIconSize(QSize(0, 0));
    m_deleteItem->setObjectName(QStringLiteral("deleteAction"));
    connect(m_deleteItem, &QAction::triggered, this, &SlideCollectionView::deleteAction);
}

SlideCollectionView::~SlideCollectionView() = default;

void SlideCollectionView::reloadData(const QList<Slide> &slides)
{
    m_model->clear();
    for (const Slide &slide : slides) {
        auto *item = new QStandardItem;
        item->setData(slide.thumbnailImage, Qt::DecorationRole);
        item->setData(slide.attachmentIdentifier, Qt::UserRole);
        item->setData(slide.filename, Qt::AccessibleTextRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
}

void SlideCollectionView::setThumbnail(int row, const QImage &image)
{
    if (QStandardItem *item = m_model->item(row))
        item->setData(image, Qt::DecorationRole);
}

int SlideCollectionView::numberOfItems() const
{
    return m_model->rowCount();
}

QList<int> SlideCollectionView::selectedItems() const
{
    QList<int> rows;
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void SlideCollectionView::setItemSize(const QSize &size)
{
    setIconSize(size);
    setGridSize(size.isEmpty() ? QSize() : size + QSize(spacing(), spacing()));
    doItemsLayout();
}

void SlideCollectionView::deleteBackward()
{
    if (!selectedItems().isEmpty())
        Q_EMIT deleteAttachmentsRequested();
}

void SlideCollectionView::deleteAction()
{
    if (!selectedItems().isEmpty())
        Q_EMIT deleteAttachmentsRequested();
}

bool SlideCollectionView::validateMenuItem(const QAction *item) const
{
    return item == m_deleteItem && !selectedItems().isEmpty();
}

void SlideCollectionView::redrawSelectedItems()
{
    for (const QModelIndex &index : selectionModel()->selectedIndexes())
        update(index);
}

void SlideCollectionView::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && !selectedItems().isEmpty()) {
        deleteBackward();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void SlideCollectionView::focusInEvent(QFocusEvent *event)
{
    redrawSelectedItems();
    QListView::focusInEvent(event);
}

void SlideCollectionView::focusOutEvent(QFocusEvent *event)
{
    redrawSelectedItems();
    QListView::focusOutEvent(event);
}

bool SlideCollectionView::event(QEvent *event)
{
    // Delete and Backspace on a selection are the strip's, before a window's shortcut for them.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !selectedItems().isEmpty()) {
            event->accept();
            return true;
        }
    }
    // The frames follow the window's activation too.
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        redrawSelectedItems();
    return QListView::event(event);
}

void SlideCollectionView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    menu.addAction(m_deleteItem);
    m_deleteItem->setEnabled(validateMenuItem(m_deleteItem));
    menu.exec(event->globalPos());
}
