// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>

// Captures what the process writes to standard output (file descriptor 1) from construction until
// finish(), for code that reports by printing. QtTest writes its own log there too: keep the
// captured stretch short.
class StandardOutputCapture
{
public:
    StandardOutputCapture();
    ~StandardOutputCapture();
    StandardOutputCapture(const StandardOutputCapture &) = delete;
    StandardOutputCapture &operator=(const StandardOutputCapture &) = delete;

    // Restores standard output and answers what was written meanwhile.
    QByteArray finish();

private:
    int m_savedDescriptor = -1;
    FILE *m_file = nullptr;
    QByteArray m_captured;
};
