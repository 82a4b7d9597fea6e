#pragma once
// Exports of prepared pages that are not drawings of them: a spreadsheet whose cells hold the
// texts by position, and a web page that places every object where it is printed.

#include "Layout.h"

#include <QString>

#include <functional>
#include <vector>

namespace Report {

// Told before each page (0-based) is written; false cancels, and nothing is left on disk.
using ExportProgress = std::function<bool(int page, int pages)>;

bool WriteXlsx(const std::vector<PreparedPage> &pages, const QString &title, const QString &path,
               const ExportProgress &progress, QString *error);
bool WriteHtml(const std::vector<PreparedPage> &pages, const QString &title, const QString &path,
               const ExportProgress &progress, QString *error);

// The cells of the spreadsheet: each text object at the column of its left edge and the row
// of its top edge, the rows of all pages one after the other. Page headers print once at the
// top, column headers once, page footers not at all: a sheet has no pages.
struct SheetCell
{
    int row = 0;
    int column = 0;
    const Object *object = nullptr;
    QString text;
};
struct SheetGrid
{
    std::vector<qreal> columnWidths; // millimetres
    std::vector<qreal> rowHeights;   // millimetres
    std::vector<SheetCell> cells;
};
SheetGrid BuildSheetGrid(const std::vector<PreparedPage> &pages);

} // namespace Report
