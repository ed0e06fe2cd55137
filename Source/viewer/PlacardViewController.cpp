// SPDX-License-Identifier: MIT
#include "viewer/PlacardViewController.h"

#include "viewer/PlacardView.h"

#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Height, in pixels, of the fixed spacer above the image until specifyTopMargin changes it.
constexpr int DefaultTopMargin = 120;
// Both sides of the image label, in pixels, until specifyImageWidth or specifyImageHeight changes
// them.
constexpr int DefaultImageSize = 64;

// The program's image of that name; a null icon when there is none.
QIcon imageNamed(const QString &name)
{
    const QString path = QStringLiteral(":/images/%1.svg").arg(name);
    // An empty name or one holding a slash gives a null icon, which keeps the lookup inside the
    // images folder. A name with no matching file also gives a null icon.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && QFile::exists(path) ? QIcon(path) : QIcon();
}

}

PlacardViewController::PlacardViewController(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PlacardViewController"));
    auto *layout = new QVBoxLayout(this);
    // With zero margins, the loaded view fills the whole controller.
    layout->setContentsMargins(0, 0, 0, 0);
}

PlacardViewController::~PlacardViewController() = default;

PlacardView *PlacardViewController::view()
{
    // The view is built once, on the first call here or on the first show.
    if (!m_view)
        loadView();
    return m_view;
}

void PlacardViewController::showEvent(QShowEvent *event)
{
    // Builds the children before the base class shows the widget, so they appear with it.
    view();
    QWidget::showEvent(event);
}

void PlacardViewController::loadView()
{
    m_view = new PlacardView(this);
    m_imageView = new QLabel(m_view);
    m_imageView->setObjectName(QStringLiteral("imageView"));
    m_imageView->setAlignment(Qt::AlignCenter);
    m_imageView->setFixedSize(DefaultImageSize, DefaultImageSize);
    m_labelTextField = new QLabel(m_view);
    m_labelTextField->setObjectName(QStringLiteral("labelTextField"));
    m_labelTextField->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_labelTextField->setForegroundRole(QPalette::PlaceholderText);
    QFont font = m_labelTextField->font();
    // The label's font is 1.3 times the default size: for example, 10 points becomes 13.
    font.setPointSizeF(font.pointSizeF() * 1.3);
    m_labelTextField->setFont(font);

    auto *column = new QVBoxLayout(m_view);
    m_topMargin = new QSpacerItem(0, DefaultTopMargin, QSizePolicy::Minimum, QSizePolicy::Fixed);
    column->addSpacerItem(m_topMargin);
    column->addWidget(m_imageView, 0, Qt::AlignHCenter);
    column->addSpacing(12);
    column->addWidget(m_labelTextField);
    // The stretch takes the spare height, so the image and label stay near the top, below the
    // margin.
    column->addStretch(1);
    layout()->addWidget(m_view);
    viewDidLoad();
}

void PlacardViewController::viewDidLoad()
{
    const QIcon image = imageNamed(m_imageName);
    // The pixmap is rendered at the label's size times the screen ratio: for example, 64×64 at
    // ratio 2 gives 128×128 pixels. A null icon leaves the label empty.
    if (!image.isNull())
        m_imageView->setPixmap(image.pixmap(m_imageView->size(), devicePixelRatioF()));
    m_labelTextField->setText(m_label);
}

void PlacardViewController::useBackgroundColor(const QColor &color)
{
    // Calling view() loads the view if needed, so a colour set before the first show still
    // applies.
    view()->setBackgroundColor(color);
    m_view->update();
}

void PlacardViewController::specifyTopMargin(qreal points)
{
    // Before the view loads there is no spacer, so the call does nothing.
    if (!m_topMargin)
        return;
    m_topMargin->changeSize(0, qRound(points), QSizePolicy::Minimum, QSizePolicy::Fixed);
    // changeSize does not lay the column out again, so the layout is invalidated to move the
    // image. qRound turns, for example, 120.6 into 121.
    m_view->layout()->invalidate();
}

void PlacardViewController::specifyImageWidth(qreal points)
{
    if (m_imageView)
        m_imageView->setFixedWidth(qRound(points));
}

void PlacardViewController::specifyImageHeight(qreal points)
{
    if (m_imageView)
        m_imageView->setFixedHeight(qRound(points));
}
