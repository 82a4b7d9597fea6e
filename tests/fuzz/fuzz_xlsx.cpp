// An .xlsx workbook (a zip package of XML parts): the file is opened and every sheet read.

#include "FuzzBooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return Fuzz::ReadWholeBook(data, size, QStringLiteral("input.xlsx"), ReaderParts::OpenXlsx);
}
