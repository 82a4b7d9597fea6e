// Comma-separated text in any encoding: read as the one sheet of a .csv file. Any bytes read.

#include "Exceptions.h"
#include "FuzzSupport.h"
#include "ReaderParts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::EnsureApplication();
    try {
        const auto book = ReaderParts::OpenCsv(QStringLiteral("input.csv"), Fuzz::Bytes(data, size));
        const TSheet sheet = book->ReadSheet(0);
        for (int row = 0; row < sheet.RowCount(); ++row)
            for (int column = 0; column < sheet.ColumnCount(); ++column)
                CellText(sheet.Cell(row, column));
    } catch (const EFileError &) {
    }
    return 0;
}
