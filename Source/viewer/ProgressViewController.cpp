// SPDX-License-Identifier: MIT
#include "viewer/ProgressViewController.h"

#include "platform/Progress.h"

#include <QCoreApplication>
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

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(10);
    layout->addWidget(m_titleTextField);
    layout->addWidget(m_progressIndicator);
    layout->addWidget(m_statusTextField);
    setMinimumWidth(420);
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
    const QString status = m_masterParentProgress->localizedAdditionalDescription();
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
        setParent(window, Qt::Sheet);
        setWindowModality(Qt::WindowModal);
    }
    loadViewIfNeeded();
    show();
    // One turn of the event loop, before the job holds it, so the sheet is mapped and drawn.
    QCoreApplication::processEvents();
}

void ProgressViewController::dismiss()
{
    hide();
    deleteLater();
}
