// An .xls workbook through FreeXL (in the reading child process): the file is opened and every
// sheet read.

#include "FuzzBooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return Fuzz::ReadWholeBook(data, size, QStringLiteral("input.xls"), ReaderParts::OpenXls);
}
