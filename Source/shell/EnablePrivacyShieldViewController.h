// SPDX-License-Identifier: MIT
#pragma once

#include "shell/SinglePasswordViewController.h"

// Asks for the encryption password before privacy mode is switched on.
class EnablePrivacyShieldViewController : public SinglePasswordViewController
{
    Q_OBJECT
public:
    explicit EnablePrivacyShieldViewController(QWidget *parent = nullptr);
    ~EnablePrivacyShieldViewController() override;
};
