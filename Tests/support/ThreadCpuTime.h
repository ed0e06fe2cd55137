// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

namespace TestSupport {

// The processor time the calling thread has used, in nanoseconds: what another process beside the
// test does not lengthen.
qint64 threadCpuNs();

}
