// SPDX-License-Identifier: MIT
#include "platform/ApplicationDelegate.h"

// Defining the virtual destructor out of line anchors the delegate's vtable in this one file.
ApplicationDelegate::~ApplicationDelegate() = default;
