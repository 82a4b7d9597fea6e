#pragma once
// The pieces behind TWorkbookReader: one source per file kind, the assembly of a sheet from
// scattered cells, and the conversion of spreadsheet date numbers. Not part of the module's
// interface.

#include "CellText.h"
#include "WorkbookReader.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdio>
#include <memory>
#include <vector>

namespace ReaderParts {

class BookSource
{
public:
    virtual ~BookSource() = default;
    virtual QStringList SheetNames() const = 0;
    virtual TSheet ReadSheet(int index) const = 0;
    // The same, telling how far it got; a source that cannot tell reads without a word.
    virtual TSheet ReadSheetTelling(int index, const SheetProgress &progress) const
    {
        (void)progress;
        return ReadSheet(index);
    }
};

std::unique_ptr<BookSource> OpenXlsx(const QString &fileName);
std::unique_ptr<BookSource> OpenXls(const QString &fileName);
// The reader program's side of an .xls read (src/xlsreader), given its arguments "names FILE"
// or "sheet INDEX FILE" and the file already opened: the packed answer or refusal; empty for
// arguments it does not know. FreeXL opens the file by its name and gets `input` (see
// main.cpp), read through once and rewound.
QByteArray ServeXls(const QStringList &arguments, std::FILE *input);
// How long one .xls read may take before its reader is taken as hanging and stopped
// (default 120 s); tests shorten it.
void SetXlsReadTimeLimit(int milliseconds);
std::unique_ptr<BookSource> OpenCsv(const QString &fileName, const QByteArray &content);

// Collects the cells of a sheet and makes the table: the used area starts at the first row
// and the first column that hold a value. Cells given row after row are stored as they come;
// a cell of a row already passed is kept aside and merged in at the end.
class SheetBuilder
{
public:
    void SetCell(int row, int column, const QVariant &value);
    TSheet Finish(const QString &name);

private:
    struct Late
    {
        int row;
        int column;
        QVariant value;
    };
    void Flush();

    TSheet m_sheet;
    QVariantList m_current; // the row being read, by sheet column
    int m_currentRow = -1;
    int m_storedRow = -1; // the last row handed to the storage
    int m_firstRow = -1;
    int m_firstColumn = -1;
    int m_lastColumn = -1;
    std::vector<Late> m_late;
};

using NumberShape = NumberFormat::Shape;
// A day number of the workbook (days since 1899-12-30, or since 1904-01-01 for workbooks in
// the 1904 system) as text in the given shape; null for a number that is no date.
QVariant SerialDateText(double serial, NumberShape shape, bool date1904);

// The number format of a cell style: whether it shows numbers as dates or times, and the
// code it shows other numbers with.
struct CellFormat
{
    NumberShape Shape = NumberShape::Number;
    QString Code; // empty: the general format
};
// The format with the id: the workbook's own code for it, else the fixed format of that id.
CellFormat FormatOfId(int formatId, const QHash<int, QString> &workbookCodes);
// A number as its cell shows it: a date or time text under a date or time format (the
// number itself when it is no day), else the text the spreadsheet displays. `raw` is the
// number as the file writes it, when it is text there.
QVariant ShownNumber(double number, const CellFormat &format, bool date1904, const QString &raw = {});

// The message texts shared by the sources.
QString DamagedMessage(const QString &fileName);
QString EncryptedMessage(const QString &fileName);

} // namespace ReaderParts
