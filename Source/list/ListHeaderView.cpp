// SPDX-License-Identifier: MIT
#include "list/ListHeaderView.h"

#include "shared/StandardColors.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

// A white background with a one-pixel gray line along the bottom edge separates the bar from the
// list below.
ListHeaderView::ListHeaderView(QWidget *parent)
    : FlexibleBackgroundView(parent)
{
    setObjectName(QStringLiteral("headerView"));
    useSolidColorAppearanceWithColor(Qt::white);
    setBottomLineWidth(1);
    setBottomLineColor(StandardColors::gray80());

    m_searchTextField = new QLineEdit(this);
    m_searchTextField->setObjectName(QStringLiteral("searchTextField"));
    // The clear button only exists once it is enabled, so it must be switched on before findChild
    // looks for it. If none is found, no name is set.
    m_searchTextField->setClearButtonEnabled(true);
    // The field's clear button is a tool button of its own, named as the header's other buttons are.
    if (auto *clear = m_searchTextField->findChild<QToolButton *>())
        clear->setAccessibleName(tr("Clear Search"));
    m_favoriteButton
        = makeButton(QStringLiteral("favoriteButton"), tr("Show favourites only"), QStringLiteral("HeartGray"));
    m_filterByTagButton
        = makeButton(QStringLiteral("filterByTagButton"), tr("Filter by tag"), QStringLiteral("TagGray"));
    // A spacer of zero width stands ahead of the settings button. Its width is the offset, and
    // setFixedWidth sets both the minimum and the maximum, so listSettingsButtonOffset reads it
    // back through maximumWidth.
    m_listSettingsButtonSpacer = new QWidget(this);
    m_listSettingsButtonSpacer->setFixedWidth(0);
    m_listSettingsButton
        = makeButton(QStringLiteral("listSettingsButton"), tr("List settings"), QStringLiteral("ListSettings"));
    m_noteCountTextField = new QLabel(this);
    m_noteCountTextField->setObjectName(QStringLiteral("noteCountTextField"));
    m_noteCountTextField->setTextFormat(Qt::PlainText);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_listSettingsButtonSpacer);
    buttons->addWidget(m_listSettingsButton);
    // The count label takes all the stretch, keeping it centred between the settings button and
    // the two buttons on the right.
    buttons->addWidget(m_noteCountTextField, 1, Qt::AlignCenter);
    buttons->addWidget(m_filterByTagButton);
    buttons->addWidget(m_favoriteButton);
    auto *header = new QVBoxLayout(this);
    header->setContentsMargins(8, 6, 8, 6);
    header->addLayout(buttons);
    header->addWidget(m_searchTextField);
}

int ListHeaderView::listSettingsButtonOffset() const
{
    return m_listSettingsButtonSpacer->maximumWidth();
}

void ListHeaderView::setListSettingsButtonOffset(int offset)
{
    m_listSettingsButtonSpacer->setFixedWidth(offset);
}

QToolButton *ListHeaderView::makeButton(const QString &objectName, const QString &toolTip, const QString &imageName)
{
    // Parented to the header view, the button is deleted along with it.
    auto *button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setToolTip(toolTip);
    button->setAccessibleName(toolTip);
    setButtonImage(button, imageName);
    return button;
}

void ListHeaderView::setButtonImage(QToolButton *button, const QString &name)
{
    button->setProperty("imageName", name);
    // The image comes from the resources: "HeartGray" loads ":/images/HeartGray.svg".
    button->setIcon(QIcon(QStringLiteral(":/images/%1.svg").arg(name)));
}
