// SPDX-License-Identifier: MIT
#pragma once

#include "shell/SinglePasswordViewController.h"

// Asks for the encryption password that unlocks the journal at launch.
class PasswordViewController : public SinglePasswordViewController
{
    Q_OBJECT
public:
    explicit PasswordViewController(QWidget *parent = nullptr);
    ~PasswordViewController() override;
};
