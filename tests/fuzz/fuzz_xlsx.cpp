// An .xlsx workbook (a zip package of XML parts): the file is opened and every sheet read. A damaged file may
// only end in the reader's own EFileError.

#include "Exceptions.h"
#include "FuzzSupport.h"
#include "ReaderParts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::EnsureApplication();
    const QString path = Fuzz::WriteInput(data, size, QStringLiteral("input.xlsx"));
    try {
        const auto book = ReaderParts::OpenXlsx(path);
        const int sheets = int(book->SheetNames().size());
        for (int i = 0; i < sheets; ++i) {
            const TSheet sheet = book->ReadSheet(i);
            for (int row = 0; row < sheet.RowCount(); ++row)
                for (int column = 0; column < sheet.ColumnCount(); ++column)
                    CellText(sheet.Cell(row, column));
        }
    } catch (const EFileError &) {
    }
    return 0;
}
