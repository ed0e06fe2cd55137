// SPDX-License-Identifier: MIT
#pragma once

#include "shell/SinglePasswordViewController.h"

// Asks for the encryption password before privacy mode is switched off.
class DisablePrivacyShieldViewController : public SinglePasswordViewController
{
    Q_OBJECT
public:
    explicit DisablePrivacyShieldViewController(QWidget *parent = nullptr);
    ~DisablePrivacyShieldViewController() override;
};
