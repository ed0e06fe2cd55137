// SPDX-License-Identifier: MIT
#include "list/ListViewControllerDelegate.h"

// Defines the interface's virtual destructor, so implementations can be deleted through a delegate
// pointer.
ListViewControllerDelegate::~ListViewControllerDelegate() = default;
