// SPDX-License-Identifier: MIT
#pragma once

#include "shared/widgets/FlexibleBackgroundView.h"

class QLabel;
class QLineEdit;
class QToolButton;

// The bar above the entry list: the list settings button, the entry count, the tag filter and
// favourites buttons, and below them the search field. It lays them out; the list works them.
class ListHeaderView : public FlexibleBackgroundView
{
    Q_OBJECT
public:
    explicit ListHeaderView(QWidget *parent = nullptr);

    QLineEdit *searchTextField() const { return m_searchTextField; }
    QToolButton *listSettingsButton() const { return m_listSettingsButton; }
    QLabel *noteCountTextField() const { return m_noteCountTextField; }
    QToolButton *filterByTagButton() const { return m_filterByTagButton; }
    QToolButton *favoriteButton() const { return m_favoriteButton; }
    // How far the settings button stands from the leading edge.
    int listSettingsButtonOffset() const;
    void setListSettingsButtonOffset(int offset);

    // Shows the image of that name on the button, and keeps the name in its "imageName" property.
    static void setButtonImage(QToolButton *button, const QString &name);

private:
    // A button of the bar, named for a screen reader by its tooltip.
    QToolButton *makeButton(const QString &objectName, const QString &toolTip, const QString &imageName);

    QLineEdit *m_searchTextField = nullptr;
    QWidget *m_listSettingsButtonSpacer = nullptr;
    QToolButton *m_listSettingsButton = nullptr;
    QLabel *m_noteCountTextField = nullptr;
    QToolButton *m_filterByTagButton = nullptr;
    QToolButton *m_favoriteButton = nullptr;
};
