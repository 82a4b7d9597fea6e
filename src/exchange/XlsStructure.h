#pragma once
// The structure of an .xls workbook, examined by the reader program before FreeXL reads it,
// and what the program takes from the workbook itself rather than from FreeXL.
//
// FreeXL trusts what a workbook states: the length of a name in the compound file's
// directory, the sector chains, the length of every record and of the texts in them, how
// many dimension records a sheet has. A file that states them wrongly has it read past its
// buffers, free a block twice or count for minutes. The examination reads the compound file
// (header, allocation table, directory, the workbook stream) and walks the workbook's record
// stream as the format lays it out, and refuses every file whose structure FreeXL would
// misread, before FreeXL sees a byte of it.
//
// FreeXL gives no number formats and no results of formulas; the walk collects them: the
// format codes, the format of each cell style, and for the sheet asked for each cell's style
// and number.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace ReaderParts {

class XlsStructure
{
public:
    // What made the file refused; None for a file FreeXL may read.
    enum class Flaw {
        None,
        NotCompoundFile,   // no compound-file header, or sizes no compound file has
        AllocationTable,   // the allocation table's own sectors, or a chain through it
        Directory,         // the directory sector: a name length, the workbook or root entry
        WorkbookStream,    // the workbook stream's sectors against its size
        RecordLength,      // a record past the end of the stream or longer than the format allows
        Substreams,        // beginning and end records not in pairs, nested or missing
        SheetOffsets,      // a sheet whose offset names no substream of its own
        Dimension,         // a sheet with a second, short or oversized dimension record, or none
        SharedStrings,     // the shared-string table against its continuation records
        TextLength,        // a text longer than its record
        RecordFields,      // a record shorter than its fields, or contradicting itself
        Styles,            // more cell styles than FreeXL keeps
        DayBeyondCalendar, // a number FreeXL would show as a date or time beyond any calendar
        Password,          // the workbook is encrypted
    };

    // A cell as the sheet's last record for it says: its style and, for a number (a number
    // record, an RK or multiple-RK value, a formula's numeric result), the number. Other
    // cells (texts, logical values) are FreeXL's.
    struct Cell
    {
        int Style = 0;
        bool IsNumber = false;
        double Number = 0;
    };

    // Examines `file`; collects the cells of sheet `sheet` (in the order the workbook lists
    // its sheets), none for -1.
    XlsStructure(const QByteArray &file, int sheet);

    // The code pages whose texts FreeXL and the walk convert, by the names iconv knows them
    // under; the reader program loads their converters before it shuts itself in.
    static QList<QByteArray> ConverterNames();

    Flaw Refused() const { return m_flaw; }
    bool Date1904() const { return m_date1904; }
    // The number format id of each cell style, in style order.
    const QList<int> &StyleFormats() const { return m_styleFormats; }
    // The workbook's own format codes by format id.
    const QHash<int, QString> &FormatCodes() const { return m_formatCodes; }
    // The cells of the sheet asked for, by CellKey.
    const QHash<quint32, Cell> &Cells() const { return m_cells; }
    static quint32 CellKey(int row, int column) { return quint32(row) << 8 | quint32(column); }
    static int RowOf(quint32 key) { return int(key >> 8); }
    static int ColumnOf(quint32 key) { return int(key & 0xFF); }

private:
    Flaw m_flaw = Flaw::None;
    bool m_date1904 = false;
    QList<int> m_styleFormats;
    QHash<int, QString> m_formatCodes;
    QHash<quint32, Cell> m_cells;
};

} // namespace ReaderParts
