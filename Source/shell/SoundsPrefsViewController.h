// SPDX-License-Identifier: MIT
#pragma once

#include <QWidget>

// The Sounds pane. The program plays no sound, so the pane has no setting.
class SoundsPrefsViewController : public QWidget
{
    Q_OBJECT
public:
    explicit SoundsPrefsViewController(QWidget *parent = nullptr);
};
