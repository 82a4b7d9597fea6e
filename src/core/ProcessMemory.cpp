/*
 * Fixes the allocator's mapping threshold at a quarter megabyte.
 */
#include "ProcessMemory.h"

#include <malloc.h>

void ReturnLargeBuffersToTheSystem()
{
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
}
