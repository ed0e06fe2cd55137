// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// How many bytes were read so far (rchar of /proc/<pid>/io: every read call, served from the page
// cache or not), to see that a file is not read twice.
namespace BytesRead {

// By the whole process; -1 where the system does not tell.
qint64 byProcess();
// By the calling thread alone.
qint64 byThread();

}
