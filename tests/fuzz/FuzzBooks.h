#pragma once
// The body of the workbook targets: the input is opened by one of the readers and every sheet
// and cell read, as the import does. A damaged file may only end in the reader's own EFileError.

#include "Exceptions.h"
#include "FuzzSupport.h"
#include "ReaderParts.h"

#include <memory>

namespace Fuzz {

inline int ReadWholeBook(const uint8_t *data, size_t size, const QString &fileName,
                         std::unique_ptr<ReaderParts::BookSource> (*open)(const QString &))
{
    EnsureApplication();
    const QString path = WriteInput(data, size, fileName);
    try {
        const auto book = open(path);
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

} // namespace Fuzz
