#pragma once
// Exports of prepared pages that are not drawings of them: a spreadsheet whose cells hold the
// texts by position, and a web page that places every object where it is printed.

#include "Layout.h"

#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace Report {

// Told before each page (0-based) is written; false cancels, and nothing is left on disk.
using ExportProgress = std::function<bool(int page, int pages)>;

bool WriteXlsx(const std::vector<PreparedPage> &pages, const QString &title, const QString &path,
               const ExportProgress &progress, QString *error);
bool WriteHtml(const std::vector<PreparedPage> &pages, const QString &title, const QString &path,
               const ExportProgress &progress, QString *error);

// The spreadsheet made of a list report: a sheet, not a picture of its pages. The columns are
// the columns of the data bands (their texts' edges, widths from the template), the rows the
// bands one after the other. The report title, the column headers (once, repeated on printed
// pages), group headers and footers and the summary are rows; a text that spans several
// columns is one merged cell; the first page's header gives the rows above the table (the
// company, the title). Page footers become the sheet's printed footer, page numbers counted by
// the spreadsheet. A text that is one value keeps its type: a
// number or a date is a number or date cell.
struct SheetCell
{
    int row = 0;
    int column = 0;
    int lastColumn = 0; // beyond `column`: merged
    const Object *object = nullptr;
    QString text;
    QVariant value; // the number or date the text shows; invalid: text
};
struct SheetGrid
{
    std::vector<qreal> columnWidths; // millimetres
    std::vector<qreal> rowHeights;   // millimetres
    std::vector<SheetCell> cells;
    // The column header rows (-1: none): frozen on screen, repeated on printed pages.
    int headerFirst = -1;
    int headerLast = -1;
    // In the spreadsheet's header codes (&L, &C, &R, &P for the page, &N for the page count).
    QString printFooter;
    QSizeF paper; // as printed, millimetres
};
SheetGrid BuildSheetGrid(const std::vector<PreparedPage> &pages);

} // namespace Report
