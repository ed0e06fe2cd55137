// SPDX-License-Identifier: MIT
#include "list/ListHeaderView.h"

#include "shared/StandardColors.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

ListHeaderView::ListHeaderView(QWidget *parent)
    : FlexibleBackgroundView(parent)
{
    setObjectName(QStringLiteral("headerView"));
    useSolidColorAppearanceWithColor(Qt::white);
    setBottomLineWidth(1);
    setBottomLineColor(StandardColors::gray80());

    m_searchTextField = new QLineEdit(this);
    m_searchTextField->setObjectName(QStringLiteral("searchTextField"));
    m_searchTextField->setClearButtonEnabled(true);
    // The field's clear button is a tool button of its own, named as the header's other buttons are.
    if (auto *clear = m_searchTextField->findChild<QToolButton *>())
        clear->setAccessibleName(tr("Clear Search"));
    m_favoriteButton = new QToolButton(this);
    m_favoriteButton->setObjectName(QStringLiteral("favoriteButton"));
    m_favoriteButton->setToolTip(tr("Show favourites only"));
    m_favoriteButton->setAccessibleName(m_favoriteButton->toolTip());
    m_filterByTagButton = new QToolButton(this);
    m_filterByTagButton->setObjectName(QStringLiteral("filterByTagButton"));
    m_filterByTagButton->setToolTip(tr("Filter by tag"));
    m_filterByTagButton->setAccessibleName(m_filterByTagButton->toolTip());
    m_listSettingsButtonSpacer = new QWidget(this);
    m_listSettingsButtonSpacer->setFixedWidth(0);
    m_listSettingsButton = new QToolButton(this);
    m_listSettingsButton->setObjectName(QStringLiteral("listSettingsButton"));
    m_listSettingsButton->setToolTip(tr("List settings"));
    m_listSettingsButton->setAccessibleName(m_listSettingsButton->toolTip());
    m_noteCountTextField = new QLabel(this);
    m_noteCountTextField->setObjectName(QStringLiteral("noteCountTextField"));
    m_noteCountTextField->setTextFormat(Qt::PlainText);
    setButtonImage(m_favoriteButton, QStringLiteral("HeartGray"));
    setButtonImage(m_filterByTagButton, QStringLiteral("TagGray"));
    setButtonImage(m_listSettingsButton, QStringLiteral("ListSettings"));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(m_listSettingsButtonSpacer);
    buttons->addWidget(m_listSettingsButton);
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

void ListHeaderView::setButtonImage(QToolButton *button, const QString &name)
{
    button->setProperty("imageName", name);
    button->setIcon(QIcon(QStringLiteral(":/images/%1.svg").arg(name)));
}
