// An .xls workbook: examined here as the reading child process examines it (XlsStructure.h),
// then, when the examination lets it through, opened and every sheet read through that
// process, where FreeXL reads it. The child's code is out of the fuzzer's sight; the
// examination in this process shows it which inputs reach further into the structure, so
// that it makes ever more of them that FreeXL gets to read. A refused input would be refused
// by the child in the same way, without FreeXL.

#include "FuzzBooks.h"
#include "XlsStructure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const ReaderParts::XlsStructure structure(Fuzz::Bytes(data, size), 0);
    if (structure.Refused() != ReaderParts::XlsStructure::Flaw::None)
        return 0;
    return Fuzz::ReadWholeBook(data, size, QStringLiteral("input.xls"), ReaderParts::OpenXls);
}
