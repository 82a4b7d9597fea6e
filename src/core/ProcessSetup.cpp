/*
 * Fixes the allocator threshold and time zone for the process, and writes a helper's answer to
 * standard output in full.
 */
#include "ProcessSetup.h"

#include <QByteArray>

#include <cerrno>
#include <cstdlib>

#include <malloc.h>
#include <unistd.h>

void SetUpProcess()
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    if (std::getenv("TZ") == nullptr)
        ::setenv("TZ", ":/etc/localtime", 0);
}

bool WriteAllToStandardOutput(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        // A zero or failed write ends with false; a short write moves on by what went out.
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}
