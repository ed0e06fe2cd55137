// SPDX-License-Identifier: MIT
#include "viewer/ProgressViewController.h"

#include "platform/Progress.h"
#include "shared/widgets/SheetWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QShortcut>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// The bar's steps: the fraction is shown to a tenth of a percent.
constexpr int BarMaximum = 1000;

}

ProgressViewController::ProgressViewController(QWidget *parent)
    : QDialog(parent)
    , m_masterParentProgress(new Progress(1))
{
    setObjectName(StoryboardIdentifier);
    m_masterParentProgress->setParent(this);
    setModal(false);

    m_titleTextField = new QLabel(this);
    m_titleTextField->setObjectName(QStringLiteral("titleTextField"));
    m_titleTextField->setTextFormat(Qt::PlainText);
    QFont bold = m_titleTextField->font();
    bold.setBold(true);
    m_titleTextField->setFont(bold);
    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setObjectName(QStringLiteral("progressIndicator"));
    m_progressIndicator->setRange(0, BarMaximum);
    m_progressIndicator->setValue(0);
    m_progressIndicator->setTextVisible(false);
    m_statusTextField = new QLabel(this);
    m_statusTextField->setObjectName(QStringLiteral("statusTextField"));
    m_statusTextField->setTextFormat(Qt::PlainText);
    // Neither the first count nor a longer one changes the sheet's size: it keeps its size and its
    // place while the job runs.
    m_statusTextField->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_statusTextField->setMinimumHeight(m_statusTextField->fontMetrics().height());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(10);
    layout->addWidget(m_titleTextField);
    layout->addWidget(m_progressIndicator);
    layout->addWidget(m_statusTextField);
    m_progressIndicator->setMinimumWidth(380);
}

ProgressViewController::~ProgressViewController()
{
    // The master goes with the sheet; its changes reach nothing any more.
    disconnect(m_masterParentProgress, nullptr, this, nullptr);
}

void ProgressViewController::loadViewIfNeeded()
{
    if (m_viewLoaded)
        return;
    m_viewLoaded = true;
    viewDidLoad();
}

void ProgressViewController::viewDidLoad()
{
    m_titleTextField->setText(m_initialTitle);
    m_statusTextField->setText(QString());
}

void ProgressViewController::showEvent(QShowEvent *event)
{
    loadViewIfNeeded();
    QDialog::showEvent(event);
    if (!m_appeared) {
        m_appeared = true;
        viewDidAppear();
    }
}

void ProgressViewController::viewDidAppear()
{
    m_masterParentProgress->setTotalUnitCount(m_totalUnitCount);
    connect(m_masterParentProgress, &Progress::changed, this, &ProgressViewController::masterProgressChanged);
}

void ProgressViewController::masterProgressChanged()
{
    const double fraction = std::clamp(m_masterParentProgress->fractionCompleted(), 0.0, 1.0);
    const int value = int(std::lround(fraction * BarMaximum));
    if (value != m_progressIndicator->value()) {
        m_progressIndicator->setValue(value);
        // The job holds the event loop: draw now.
        m_progressIndicator->repaint();
    }
    // The count moves with the bar, also while a job's own progress fills a unit of the master's.
    const QString status = m_masterParentProgress->localizedFractionDescription();
    if (status != m_statusTextField->text()) {
        m_statusTextField->setText(status);
        m_statusTextField->repaint();
    }
}

double ProgressViewController::progressValue() const
{
    return double(m_progressIndicator->value()) / BarMaximum;
}

void ProgressViewController::presentAsSheetOnPane(QWidget *pane)
{
    QWidget *window = pane ? pane->window() : nullptr;
    if (window) {
        SheetWindow::attach(this, window, m_initialTitle);
        // The window's modality stops only what comes through the window system, and only once the
        // sheet is on screen.
        m_coveredWindow = window;
        QCoreApplication::instance()->installEventFilter(this);
    }
    loadViewIfNeeded();
    show();
    // One turn of the event loop, before the job holds it, so the sheet is mapped and drawn.
    QCoreApplication::processEvents();
}

void ProgressViewController::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    QCoreApplication::instance()->removeEventFilter(this);
    m_coveredWindow = nullptr;
}

bool ProgressViewController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (isCovered(watched)) {
            // An accepted override keeps the key from every shortcut; the key itself goes nowhere.
            event->accept();
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

bool ProgressViewController::isCovered(const QObject *object) const
{
    if (!m_coveredWindow || !object)
        return false;
    if (const auto *action = qobject_cast<const QAction *>(object)) {
        const QList<QObject *> owners = action->associatedObjects();
        return std::any_of(owners.cbegin(), owners.cend(), [this](const QObject *owner) { return isCovered(owner); });
    }
    if (const auto *shortcut = qobject_cast<const QShortcut *>(object))
        return isCovered(shortcut->parent());
    // The window's menus and popups lead to it through their parents; the sheet is one of its children.
    for (const QWidget *widget = qobject_cast<const QWidget *>(object); widget; widget = widget->parentWidget()) {
        if (widget == this)
            return false;
        if (widget == m_coveredWindow)
            return true;
    }
    return false;
}

void ProgressViewController::dismiss()
{
    hide();
    deleteLater();
}
