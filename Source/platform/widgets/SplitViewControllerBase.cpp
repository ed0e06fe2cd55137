// SPDX-License-Identifier: MIT
#include "platform/widgets/SplitViewControllerBase.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QVariantAnimation>

namespace {

// Name of a dynamic property set on a pane's view. It holds the pane's width from just before it
// collapsed, so a later animated expand slides back to that width.
const char *const ExpandedWidth = "larkwayExpandedWidth";
// Length of a collapse or expand slide, in milliseconds (QVariantAnimation's unit).
constexpr int SlideDuration = 180;

}

SplitViewControllerBase::SplitViewControllerBase(QWidget *parent)
    : QWidget(parent)
    , m_splitter(new QSplitter(Qt::Horizontal, this))
{
    // Dragging a divider can never shrink a pane to nothing. A pane disappears only through its
    // item's setCollapsed.
    m_splitter->setChildrenCollapsible(false);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_splitter);
}

SplitViewControllerBase::~SplitViewControllerBase() = default;

// Returns the first item showing the given view. A null argument never matches, even an item whose
// guarded view has already been deleted.
SplitViewItem *SplitViewControllerBase::splitViewItemForViewController(const QWidget *viewController) const
{
    for (SplitViewItem *item : m_items) {
        if (viewController && item->viewController() == viewController)
            return item;
    }
    return nullptr;
}

void SplitViewControllerBase::insertSplitViewItem(SplitViewItem *item, int index)
{
    // A null item or one already held is ignored, so no item appears twice.
    if (!item || m_items.contains(item))
        return;
    // An out-of-range index is clamped. For example, -3 becomes 0, and 10 with two items becomes
    // 2, which appends.
    index = std::clamp(index, 0, int(m_items.size()));
    item->setParent(this);
    // With an owner set, the item's setCollapsed goes through applyCollapsed instead of toggling
    // visibility alone.
    item->m_owner = this;
    m_items.insert(index, item);
    QWidget *view = item->viewController();
    if (!view)
        return;
    m_splitter->insertWidget(index, view);
    m_splitter->setStretchFactor(index, item->stretchFactor());
    view->setVisible(!item->isCollapsed());
    // In place of the pane just removed: every pane gets back its width from before the removal,
    // which the neighbours took over meanwhile.
    if (index == m_removedIndex && m_removedSizes.value(index) > 0 && m_removedSizes.size() == m_splitter->count())
        m_splitter->setSizes(m_removedSizes);
    // Only the insertion right after a removal may restore widths. For example, widths
    // [200,500,300] with the middle pane removed come back as [200,500,300] when a pane is
    // inserted at 1 into three panes.
    m_removedIndex = -1;
}

void SplitViewControllerBase::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // With opening widths for as many panes as there are, or more, nothing happens and the widths
    // stay for a later showing.
    if (m_openingWidths.isEmpty() || m_openingWidths.size() >= m_splitter->count())
        return;
    // The panes have their real widths now, so the leading ones can be given theirs in pixels.
    QList<int> sizes = m_splitter->sizes();
    int total = 0;
    for (int size : sizes)
        total += size;
    int leading = 0;
    for (int i = 0; i < m_openingWidths.size(); ++i) {
        sizes[i] = m_openingWidths.at(i);
        leading += sizes[i];
    }
    // The last pane takes what is left after the leading widths and the middle panes' current
    // widths. For example, sizes [300,300,400] with opening [250] give [250,300,450].
    sizes.last() = std::max(0, total - leading);
    for (int i = int(m_openingWidths.size()); i + 1 < sizes.size(); ++i)
        sizes.last() -= sizes[i];
    // Cleared so that only the first fitting showing applies the widths.
    m_openingWidths.clear();
    m_splitter->setSizes(sizes);
}

void SplitViewControllerBase::removeSplitViewItem(SplitViewItem *item)
{
    if (!m_items.removeOne(item))
        return;
    // A running slide holds pane indexes captured when it started, and the removal shifts them.
    if (m_animation)
        m_animation->stop();
    item->m_owner = nullptr;
    if (QWidget *view = item->viewController()) {
        // Recorded for insertSplitViewItem, which gives these widths back to a pane inserted at
        // the same index.
        m_removedIndex = m_splitter->indexOf(view);
        m_removedSizes = m_splitter->sizes();
        view->hide();
        // Unparenting takes the view out of the splitter and hands it back to the caller.
        view->setParent(nullptr);
    }
    item->deleteLater();
}

void SplitViewControllerBase::applyCollapsed(SplitViewItem *item, bool animated)
{
    QWidget *view = item->viewController();
    const int index = view ? m_splitter->indexOf(view) : -1;
    if (index < 0)
        return;
    // Any previous slide is stopped and discarded, so only one animation ever writes the
    // splitter's sizes.
    if (m_animation) {
        m_animation->stop();
        delete m_animation;
        m_animation = nullptr;
    }
    const bool collapse = item->isCollapsed();
    // Saved before collapsing so that an expand can return the pane to this width.
    if (collapse)
        view->setProperty(ExpandedWidth, m_splitter->sizes().value(index));
    // When there is no slide, only visibility changes, and the splitter shares out the width
    // itself.
    if (!animated || !isVisible()) {
        view->setVisible(!collapse);
        return;
    }

    // Slide: the pane's width runs to 0 (or back to its width), its neighbour takes up the rest.
    const int total = [this] {
        int sum = 0;
        for (int size : m_splitter->sizes())
            sum += size;
        return sum;
    }();
    // The pane to the right takes up the change, or the pane to the left for the last pane. With a
    // single pane this is -1, and each step does nothing.
    const int neighbour = index + 1 < m_splitter->count() ? index + 1 : index - 1;
    // A pane that never collapsed has no saved width, so it expands to its minimum size hint.
    const int expanded = std::max(view->property(ExpandedWidth).toInt(), view->minimumSizeHint().width());
    if (!collapse) {
        // An expanding pane is shown at width 0 so that it grows from nothing.
        view->show();
        QList<int> sizes = m_splitter->sizes();
        sizes[index] = 0;
        m_splitter->setSizes(sizes);
    }
    const QList<int> start = m_splitter->sizes();
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(SlideDuration);
    m_animation->setStartValue(collapse ? start.value(index) : 0);
    m_animation->setEndValue(collapse ? 0 : expanded);
    // Each step keeps the total fixed. For example, with total 1000, other panes 200 and v 100,
    // the neighbour gets 700.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this, index, neighbour, total](const QVariant &v) {
        QList<int> sizes = m_splitter->sizes();
        if (index >= sizes.size() || neighbour < 0 || neighbour >= sizes.size())
            return;
        int others = 0;
        for (int i = 0; i < sizes.size(); ++i) {
            if (i != index && i != neighbour)
                others += sizes[i];
        }
        sizes[index] = v.toInt();
        sizes[neighbour] = std::max(0, total - others - sizes[index]);
        m_splitter->setSizes(sizes);
    });
    // The view may be deleted before the slide ends.
    QPointer<QWidget> guarded(view);
    connect(m_animation, &QVariantAnimation::finished, this, [guarded, collapse] {
        if (guarded && collapse)
            guarded->hide();
    });
    m_animation->start();
}

int SplitViewControllerBase::dividerWidth() const
{
    return m_splitter->handleWidth();
}
