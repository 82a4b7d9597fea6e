#include "ProcessSetup.h"

#include <cstdlib>

#include <malloc.h>

void SetUpProcess()
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    if (std::getenv("TZ") == nullptr)
        ::setenv("TZ", ":/etc/localtime", 0);
}
