// SPDX-License-Identifier: MIT
#include "support/StandardOutputCapture.h"

#include <cstdio>
#include <unistd.h>

StandardOutputCapture::StandardOutputCapture()
{
    // Flushes what stdio still holds, so that text printed before the capture reaches the real
    // standard output rather than the file.
    std::fflush(stdout);
    m_file = std::tmpfile();
    m_savedDescriptor = dup(STDOUT_FILENO);
    if (m_file && m_savedDescriptor >= 0)
        dup2(fileno(m_file), STDOUT_FILENO);
}

StandardOutputCapture::~StandardOutputCapture()
{
    finish();
}

QByteArray StandardOutputCapture::finish()
{
    // Already finished: a later call, the destructor's included, answers the same bytes again.
    if (m_savedDescriptor < 0)
        return m_captured;
    // Flushes first so that text still buffered by stdio lands in the file before descriptor 1 is
    // put back.
    std::fflush(stdout);
    dup2(m_savedDescriptor, STDOUT_FILENO);
    close(m_savedDescriptor);
    m_savedDescriptor = -1;
    if (m_file) {
        // Writing left the file's offset at its end; reading starts from the beginning.
        std::rewind(m_file);
        char buffer[4096];
        size_t read;
        while ((read = std::fread(buffer, 1, sizeof(buffer), m_file)) > 0)
            m_captured.append(buffer, qsizetype(read));
        std::fclose(m_file);
        m_file = nullptr;
    }
    return m_captured;
}
