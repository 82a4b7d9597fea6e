#pragma once
// Reads the sheets of a spreadsheet file for the import: .xlsx workbooks, .xls workbooks and
// comma-separated text (.csv, in GBK or UTF-8). The kind is taken from the file's content,
// so a workbook saved under another extension is still read; a file that is not a
// workbook is read as comma-separated text only when its name ends in .csv.
//
// A sheet is a table: the first row of the used area gives the column titles, the rows below
// it are the records. Cell values come as the file holds them:
// - null for an empty cell (also an empty text);
// - text (QString) for texts, and for dates: a number formatted as a date becomes
//   "yyyy-mm-dd", or "yyyy-mm-dd hh:nn:ss" when the format or the value has a time of day
//   ("hh:nn:ss" for a time without a day);
// - text for every other number too: the text the spreadsheet shows under the cell's number
//   format (00123 under 00000, 1.23E+04 under 0.00E+00, a long code with all its digits);
// - a bool for logical cells; an error cell gives its text (#N/A).
// A damaged, encrypted or empty file raises EFileError with a message for the user; so does
// a workbook part that would expand far beyond what any sheet needs (a zip bomb).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

// Told how much of a sheet has been read, in percent; answering false cancels the reading,
// which then ends with the silent abort (EAbort).
using SheetProgress = std::function<bool(int percent)>;

namespace ReaderParts {
class BookSource;
class SheetBuilder;
} // namespace ReaderParts

// The cells are kept compactly: texts in large shared blocks, a text that repeats down a
// column (a department, a security level) once, eight bytes a cell beside its text, so
// that a sheet of a hundred thousand records takes about what the records take once
// imported.
class TSheet
{
public:
    TSheet();
    ~TSheet();
    TSheet(const TSheet &other);
    TSheet &operator=(const TSheet &other);
    TSheet(TSheet &&other) noexcept;
    TSheet &operator=(TSheet &&other) noexcept;

    QString Name;
    // One title per column, from the first row of the used area; an empty title cell gives
    // "F" followed by the column's number within the table (F1, F2, ...).
    QStringList Titles;
    // The sheet's own number (from 1) of the title row.
    int FirstRow = 1;

    int ColumnCount() const { return int(Titles.size()); }
    // The records below the title row, blank ones included, in sheet order.
    int RowCount() const;
    QVariant Cell(int row, int column) const;
    // The cells of a record from the table's first column to its last filled one (a row may
    // hold fewer values than there are titles: the missing cells are empty).
    QVariantList Row(int row) const;
    QList<QVariantList> AllRows() const;
    // Every cell is empty or holds a text that is empty after trimming.
    bool IsBlankRow(int row) const;
    // Adds a record below the others; its cells start at the table's first column.
    void AppendRow(const QVariantList &cells);
    // The number the spreadsheet program shows for the record `row` (from 0).
    int SheetRow(int row) const { return FirstRow + 1 + row; }
    // What the stored cells take, in bytes.
    qint64 StoredBytes() const;
    // Gives back the memory of the records before `row` once they have been imported: they
    // read as empty from then on (their texts stay, since later records may share them).
    void ReleaseRowsBefore(int row);
    // Records were given back: the sheet must be read again before its records are used.
    bool Released() const;

private:
    friend class ReaderParts::SheetBuilder;
    struct Store;
    std::unique_ptr<Store> m_store;
};

class TWorkbookReader
{
public:
    // Opens the file and reads its list of sheets.
    explicit TWorkbookReader(const QString &fileName);
    ~TWorkbookReader();
    TWorkbookReader(const TWorkbookReader &) = delete;
    TWorkbookReader &operator=(const TWorkbookReader &) = delete;

    const QString &FileName() const { return m_fileName; }
    // The sheets in the workbook's order (a .csv file has one, named after the file).
    QStringList SheetNames() const;
    TSheet ReadSheet(int index) const;
    TSheet ReadSheet(int index, const SheetProgress &progress) const;
    // By name; an unknown name raises EFileError.
    TSheet ReadSheet(const QString &name) const;

private:
    QString m_fileName;
    std::unique_ptr<ReaderParts::BookSource> m_source;
};

// The text of a cell value for places that need text: numbers in the general format (whole
// numbers with all their digits, no exponent), logical values as "True"/"False", null as
// empty text.
QString CellText(const QVariant &value);
