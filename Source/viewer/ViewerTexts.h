// SPDX-License-Identifier: MIT
#pragma once

// The viewer's texts are looked up where the entry list and the editor reach them too.
#include "shared/ViewerTexts.h"
