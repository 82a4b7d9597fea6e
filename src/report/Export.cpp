/*
 * Turns prepared report pages into a spreadsheet or an HTML file. For the spreadsheet,
 * BuildSheetGrid first lays the positioned texts of all pages onto one grid. Column bounds come
 * from snapped text edges, rows from snapped top edges page after page, and each text becomes a
 * cell that may span several columns. WriteXlsx then writes that grid with libxlsxwriter, sharing
 * one format per look, and renames a hidden part file over the target only when every step
 * succeeded. WriteHtml instead rebuilds each page as absolutely placed elements in millimetres,
 * with pictures and barcodes drawn to inline PNG images.
 */
#include "Export.h"

#include "Barcode.h"
#include "Render.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace Report {

namespace {

// Edges closer than this share a column or a row.
constexpr qreal Snap = 0.5;
// A column narrower than this is folded into its neighbour.
constexpr qreal NarrowestColumn = 1.5;

// Rounds to the nearest multiple of Snap: with Snap 0.5, an edge at 20.24 becomes 20.0 and one at
// 20.26 becomes 20.5, so edges that differ by a fraction of that line up on one bound.
qreal Snapped(qreal mm)
{
    return std::round(mm / Snap) * Snap;
}

// The message both writers hand back when the progress callback answers false.
QString Cancelled()
{
    return QStringLiteral("导出已取消。");
}

// Only master data bands count as data here, so group headers and footers never set the columns.
bool IsDataBand(BandKind kind)
{
    return kind == BandKind::MasterData;
}

// The bands whose texts are rows of the sheet on page `page` of `pages`.
bool OnSheet(BandKind kind, size_t page, size_t pages)
{
    // Page and column headers become rows only from the first page, so the sheet does not repeat
    // them between data rows; their repetition on printed sheet pages comes from the repeat-rows
    // setting in WriteXlsx.
    switch (kind) {
    case BandKind::PageFooter:
        return false; // the printed footer
    case BandKind::PageHeader:
    case BandKind::ColumnHeader:
        return page == 0;
    case BandKind::ColumnFooter:
        return page + 1 == pages; // its totals once, after the last rows
    default:
        return true;
    }
}

// A text object with empty text gives no cell and adds no row.
bool IsCellText(const Object &item)
{
    return item.kind == ObjectKind::Text && !item.text.isEmpty();
}

// A value the sheet keeps as a number or date; anything else is the text as printed.
QVariant TypedValue(const QVariant &value)
{
    // Finite numbers stay numbers, while NaN or infinity fall back to the printed text. Date-times
    // are turned into local time and dates into midnight date-times, so the writer handles one
    // date type. An invalid value of any kind, or any other type, becomes an invalid QVariant,
    // which the writer treats as text.
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return std::isfinite(value.toDouble()) ? value : QVariant();
    case QMetaType::QDateTime:
        return value.toDateTime().isValid() ? QVariant(value.toDateTime().toLocalTime()) : QVariant();
    case QMetaType::QDate:
        return value.toDate().isValid() ? QVariant(QDateTime(value.toDate(), QTime(0, 0))) : QVariant();
    default:
        return {};
    }
}

// The page footer texts of the first page as the spreadsheet's printed footer: each text in
// the third of the page its centre lies in, the page numbers as the spreadsheet counts them.
QString PrintedBand(const PreparedPage &page, BandKind kind)
{
    // Each text goes to the third of the page width its centre falls in: on a 210 mm page a text
    // centred at 150 mm gives int(150 / 70) = 2, the right part. The clamp keeps texts reaching
    // past the page edges in the outer thirds.
    QStringList thirds[3];
    for (size_t i = 0; i < page.items.size(); ++i) {
        const Object &item = page.items[i];
        if (page.bands[i] != kind || !IsCellText(item))
            continue;
        const int third = std::clamp(int(item.rect.center().x() / (page.size.width() / 3)), 0, 2);
        QString text = item.text;
        // A lone ampersand starts a control code in the spreadsheet's footer syntax, so it is
        // doubled to print as itself; newlines become spaces.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        // The page number and page count as rendered for the first page are swapped for the
        // spreadsheet's &P and &N codes, so each printed sheet page shows its own values.
        static const QRegularExpression pageNumber(QStringLiteral("第\\s*\\d+\\s*页"));
        static const QRegularExpression pageCount(QStringLiteral("共\\s*\\d+\\s*页"));
        text.replace(pageNumber, QStringLiteral("第 &P 页"));
        text.replace(pageCount, QStringLiteral("共 &N 页"));
        thirds[third] << text;
    }
    // Texts sharing a third are joined with two spaces after that third's code; an empty third
    // gets no code, and a page without footer texts gives an empty string.
    QString codes;
    const char *places[] = {"&L", "&C", "&R"};
    for (int t = 0; t < 3; ++t)
        if (!thirds[t].isEmpty())
            codes += QLatin1String(places[t]) + thirds[t].join(QStringLiteral("  "));
    return codes;
}

} // namespace

SheetGrid BuildSheetGrid(const std::vector<PreparedPage> &pages)
{
    SheetGrid grid;
    // No pages give an empty grid with no columns, rows or cells.
    if (pages.empty())
        return grid;
    grid.paper = pages.front().size;
    grid.printFooter = PrintedBand(pages.front(), BandKind::PageFooter);

    // The columns: the edges of the data bands' texts; a report without data rows takes the
    // edges of all its texts.
    std::set<qreal> edges;
    // The first pass takes only data band texts, empty ones included, so the columns follow the
    // table. If that gives fewer than two edges, the second pass adds the edges of every nonempty
    // text that is on the sheet.
    for (const bool dataOnly : {true, false}) {
        for (size_t p = 0; p < pages.size(); ++p)
            for (size_t i = 0; i < pages[p].items.size(); ++i) {
                const Object &item = pages[p].items[i];
                if (item.kind != ObjectKind::Text || !OnSheet(pages[p].bands[i], p, pages.size()) ||
                    (dataOnly && !IsDataBand(pages[p].bands[i])) || (!dataOnly && item.text.isEmpty()))
                    continue;
                edges.insert(Snapped(item.rect.left()));
                edges.insert(Snapped(item.rect.right()));
            }
        if (edges.size() >= 2)
            break;
    }
    // An edge closer than NarrowestColumn to the last kept bound is dropped, so slight
    // misalignments make no sliver columns. A near last edge replaces the last bound instead:
    // edges 0, 40, 80, 81 give bounds 0, 40, 81. The size check keeps the first bound from being
    // replaced.
    std::vector<qreal> bounds;
    for (auto edge = edges.begin(); edge != edges.end(); ++edge)
        if (bounds.empty() || *edge - bounds.back() >= NarrowestColumn)
            bounds.push_back(*edge);
        else if (std::next(edge) == edges.end() && bounds.size() > 1)
            bounds.back() = *edge; // the table's right edge wins over a near one
    // Fewer than two bounds (no texts, or all edges within 1.5 mm of each other) give one column
    // as wide as the first page, at least 10 mm.
    if (bounds.size() < 2)
        bounds = {0, std::max<qreal>(pages.front().size.width(), 10)};
    for (size_t c = 0; c + 1 < bounds.size(); ++c)
        grid.columnWidths.push_back(bounds[c + 1] - bounds[c]);
    const int lastColumn = int(grid.columnWidths.size()) - 1;
    // The column an edge falls in, clamped to the table.
    const auto columnAt = [&](qreal mm) {
        // upper_bound finds the first bound past the value, and the column is the one before it.
        // With bounds 0, 40, 81, the value 20 gives 1 - 1 = column 0, and 90 gives 3 - 1 = 2,
        // clamped to column 1.
        const auto after = std::upper_bound(bounds.begin(), bounds.end(), mm);
        return std::clamp(int(after - bounds.begin()) - 1, 0, lastColumn);
    };

    int firstRow = 0;
    // Each page's rows are numbered in order of their snapped top edges, as the map keeps them,
    // and are appended after the rows of earlier pages, firstRow counting those; texts with equal
    // snapped tops share a row.
    for (size_t p = 0; p < pages.size(); ++p) {
        const PreparedPage &page = pages[p];
        std::map<qreal, int> rows; // top edge -> row within the page
        for (size_t i = 0; i < page.items.size(); ++i)
            if (IsCellText(page.items[i]) && OnSheet(page.bands[i], p, pages.size()))
                rows.emplace(Snapped(page.items[i].rect.top()), 0);
        int index = 0;
        for (auto &[top, row] : rows)
            row = index++;
        // New rows start at height 0 and take the height of the tallest text placed in them.
        grid.rowHeights.resize(size_t(firstRow + index), 0);
        std::vector<SheetCell> pageCells;
        for (size_t i = 0; i < page.items.size(); ++i) {
            const Object &item = page.items[i];
            if (!IsCellText(item) || !OnSheet(page.bands[i], p, pages.size()))
                continue;
            const int row = firstRow + rows[Snapped(item.rect.top())];
            qreal &height = grid.rowHeights[size_t(row)];
            height = std::max(height, item.rect.height());
            // The column header rows are recorded so that WriteXlsx can repeat them on each
            // printed page and freeze the panes below them.
            if (page.bands[i] == BandKind::ColumnHeader) {
                grid.headerFirst = grid.headerFirst < 0 ? row : std::min(grid.headerFirst, row);
                grid.headerLast = std::max(grid.headerLast, row);
            }
            // The left edge is pushed half a snap right and the right edge half a snap left, so a
            // text ending exactly on a bound does not reach into the next column: a right edge at
            // 81 on bounds 0, 40, 81 looks up 80.75 and gets column 1.
            SheetCell cell{row,
                           columnAt(Snapped(item.rect.left()) + Snap / 2),
                           columnAt(Snapped(item.rect.right()) - Snap / 2),
                           &item,
                           item.text,
                           TypedValue(item.value)};
            // A text narrower than the nudge could get a last column left of its first; this keeps
            // the span at least one column.
            cell.lastColumn = std::max(cell.lastColumn, cell.column);
            pageCells.push_back(std::move(cell));
        }
        // Within a row: texts that start in the same column share the cell, and a merged cell
        // ends where the next one begins.
        std::stable_sort(pageCells.begin(), pageCells.end(), [](const SheetCell &a, const SheetCell &b) {
            return a.row != b.row ? a.row < b.row : a.column < b.column;
        });
        // The stable sort leaves texts that start in the same cell in drawing order, so they are
        // joined in that order. pageStart stops the first cell of a page from merging with the
        // last cell of the page before.
        const size_t pageStart = grid.cells.size();
        for (SheetCell &cell : pageCells) {
            if (grid.cells.size() > pageStart) {
                SheetCell &before = grid.cells.back();
                // Texts sharing a cell are joined with a space and lose their typed value, as the
                // joined text is no single number; the shared cell spans as far as the wider of
                // them.
                if (before.row == cell.row && before.column == cell.column) {
                    before.text += QLatin1Char(' ') + cell.text;
                    before.value = QVariant();
                    before.lastColumn = std::max(before.lastColumn, cell.lastColumn);
                    continue;
                }
                // A cell reaching into the next cell's column is cut to end just before it, so
                // merged ranges within a row never overlap.
                if (before.row == cell.row && before.lastColumn >= cell.column)
                    before.lastColumn = cell.column - 1;
            }
            grid.cells.push_back(std::move(cell));
        }
        firstRow += index;
    }
    return grid;
}

namespace {

// The spreadsheet's number format for a value shown with the object's format: "#,##0.00" and
// "0.000" patterns as they are, "%.2f" forms as their pattern, dates with the spreadsheet's
// letters (minutes "mm" where the report writes "nn").
QString SheetNumberFormat(const Object &object, const QVariant &value)
{
    // Date-times without a format show as a date alone at midnight and otherwise with the time; a
    // given format is passed on with the report's minute letters and milliseconds rewritten.
    const QString &format = object.format;
    if (value.typeId() == QMetaType::QDateTime) {
        if (format.isEmpty())
            return value.toDateTime().time() == QTime(0, 0) ? QStringLiteral("yyyy-mm-dd")
                                                            : QStringLiteral("yyyy-mm-dd hh:mm:ss");
        QString pattern = format;
        pattern.replace(QLatin1String("nn"), QLatin1String("mm"));
        pattern.replace(QLatin1String("zzz"), QLatin1String("000"));
        return pattern;
    }
    // Capture 1 is the precision and capture 2 the conversion letter. Without a precision, "d"
    // gets no decimals and the others two; "n" adds thousands grouping. So "%.3n" gives
    // "#,##0.000", "%d" gives "0" and "%f" gives "0.00".
    static const QRegularExpression printfForm(QStringLiteral("^%[-+]?\\d*(?:\\.(\\d+))?([fndg])$"));
    if (const QRegularExpressionMatch match = printfForm.match(format); match.hasMatch()) {
        const int decimals = match.captured(1).isEmpty() ? (match.captured(2) == QLatin1String("d") ? 0 : 2)
                                                         : match.captured(1).toInt();
        const QString integral =
            match.captured(2) == QLatin1String("n") ? QStringLiteral("#,##0") : QStringLiteral("0");
        return decimals > 0 ? integral + QLatin1Char('.') + QString(decimals, QLatin1Char('0')) : integral;
    }
    // A pattern made only of #, 0 and commas with optional decimals, such as "#,##0.00", is used
    // unchanged; anything else, an empty format included, falls back to General.
    static const QRegularExpression pattern(QStringLiteral("^[#0,]*0?(?:\\.[0#]+)?$"));
    if (!format.isEmpty() && pattern.match(format).hasMatch())
        return format;
    return QStringLiteral("General");
}

int PaperIndex(const QSizeF &printed)
{
    // The size is turned to portrait so landscape paper finds the same name; a name outside the
    // table gives 0, and the caller then leaves the sheet's paper unset.
    const QSizeF portrait(std::min(printed.width(), printed.height()),
                          std::max(printed.width(), printed.height()));
    const QString name = PaperNameOf(portrait);
    // The spreadsheet's paper numbers.
    static const std::map<QString, int> numbers{{QStringLiteral("Letter"), 1}, {QStringLiteral("Legal"), 5},
                                                {QStringLiteral("A3"), 8},     {QStringLiteral("A4"), 9},
                                                {QStringLiteral("A5"), 11},    {QStringLiteral("B5"), 13}};
    const auto found = numbers.find(name);
    return found == numbers.end() ? 0 : found->second;
}

} // namespace

bool WriteXlsx(const std::vector<PreparedPage> &pages, const QString &title, const QString &path,
               const ExportProgress &progress, QString *error)
{
    // fail stores the message only when the caller passed an error pointer and answers false, so
    // each failure path is a single return.
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // The progress callback hears every page before anything is built or written, so a cancel
    // leaves no file behind.
    for (size_t p = 0; p < pages.size(); ++p)
        if (progress && !progress(int(p), int(pages.size())))
            return fail(Cancelled());
    const SheetGrid grid = BuildSheetGrid(pages);
    // The grid is checked against the worksheet's row and column limits before its indexes are
    // cast to the library's types.
    if (grid.rowHeights.size() > LXW_ROW_MAX || grid.columnWidths.size() > LXW_COL_MAX)
        return fail(QStringLiteral("报表太大，超出了工作表的行数或列数上限。"));

    // Hidden beside the target, renamed over it when complete.
    const QFileInfo target(path);
    // A unique name with a leading dot in the target's own directory keeps the part file out of
    // sight and lets the final rename move it over the target.
    const QString part = target.absoluteDir().absoluteFilePath(
        QStringLiteral(".%1.%2.part").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    const QByteArray partPath = QFile::encodeName(part);
    lxw_workbook *workbook = workbook_new(partPath.constData());
    if (!workbook)
        return fail(QStringLiteral("无法写入文件“%1”。").arg(path));
    // The properties start zeroed, so only the title is set on the workbook.
    lxw_doc_properties properties{};
    const QByteArray titleUtf8 = title.toUtf8();
    properties.title = const_cast<char *>(titleUtf8.constData());
    workbook_set_properties(workbook, &properties);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);

    // One format per look: the font's size and weight, alignment, the frame's sides, wrapping
    // and the number format.
    std::map<QString, lxw_format *> formats;
    std::vector<QByteArray> formatTexts; // kept until the workbook is closed
    // Formats are cached under a key built from the object's look and the number format; the
    // reference into the map lets the first lookup create and store the format.
    const auto formatOf = [&](const Object &object, const QString &numberFormat) {
        const int horizontal = int(object.alignment & Qt::AlignHorizontal_Mask);
        const int vertical = int(object.alignment & Qt::AlignVertical_Mask);
        const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                                .arg(object.font.bold)
                                .arg(object.font.size)
                                .arg(horizontal)
                                .arg(vertical)
                                .arg(object.frame)
                                .arg(object.wordWrap)
                                .arg(numberFormat, object.color.name());
        lxw_format *&format = formats[key];
        if (format)
            return format;
        format = workbook_add_format(workbook);
        formatTexts.push_back(numberFormat.toUtf8());
        format_set_num_format(format, formatTexts.back().constData());
        if (object.wordWrap)
            format_set_text_wrap(format);
        format_set_font_size(format, object.font.size);
        if (object.font.bold)
            format_set_bold(format);
        if (object.font.italic)
            format_set_italic(format);
        // Black is left as the font's default colour; the mask drops the alpha byte from the RGB
        // value.
        if (object.color.isValid() && object.color != Qt::black)
            format_set_font_color(format, lxw_color_t(object.color.rgb() & 0xffffff));
        if (horizontal & Qt::AlignHCenter)
            format_set_align(format, LXW_ALIGN_CENTER);
        else if (horizontal & Qt::AlignRight)
            format_set_align(format, LXW_ALIGN_RIGHT);
        else
            format_set_align(format, LXW_ALIGN_LEFT);
        // The vertical alignment uses the same setter with the vertical constants; without top or
        // bottom the text is centred.
        format_set_align(format, vertical & Qt::AlignTop      ? LXW_ALIGN_VERTICAL_TOP
                                 : vertical & Qt::AlignBottom ? LXW_ALIGN_VERTICAL_BOTTOM
                                                              : LXW_ALIGN_VERTICAL_CENTER);
        if (object.frame & FrameLeft)
            format_set_left(format, LXW_BORDER_THIN);
        if (object.frame & FrameTop)
            format_set_top(format, LXW_BORDER_THIN);
        if (object.frame & FrameRight)
            format_set_right(format, LXW_BORDER_THIN);
        if (object.frame & FrameBottom)
            format_set_bottom(format, LXW_BORDER_THIN);
        return format;
    };
    // Column widths are counted in characters of the default font, about 1.9 mm each.
    for (size_t c = 0; c < grid.columnWidths.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), grid.columnWidths[c] / 1.9, nullptr);
    // Row heights are in points, 72 to 25.4 mm, and each row is at least 4 mm: a 5 mm row is about
    // 14.17 points. A 38 mm column above becomes 20 characters.
    for (size_t r = 0; r < grid.rowHeights.size(); ++r)
        worksheet_set_row(sheet, lxw_row_t(r), std::max<qreal>(grid.rowHeights[r], 4) * 72 / 25.4, nullptr);
    lxw_error failure = LXW_NO_ERROR;
    for (const SheetCell &cell : grid.cells) {
        // Cells with a typed value get the number format for it; text cells get "@", the text
        // format, so text that looks numeric stays text.
        const QString numberFormat =
            cell.value.isValid() ? SheetNumberFormat(*cell.object, cell.value) : QStringLiteral("@");
        lxw_format *format = formatOf(*cell.object, numberFormat);
        const auto row = lxw_row_t(cell.row);
        const auto column = lxw_col_t(cell.column);
        // The merged range is written first with an empty string and the format, then the value
        // goes into its top-left cell.
        if (cell.lastColumn > cell.column)
            failure = worksheet_merge_range(sheet, row, column, row, lxw_col_t(cell.lastColumn), "", format);
        if (failure != LXW_NO_ERROR)
            break;
        // Dates before 1900 are written as their printed text, since the spreadsheet's date
        // numbers start in 1900.
        if (cell.value.typeId() == QMetaType::QDateTime) {
            const QDateTime at = cell.value.toDateTime();
            lxw_datetime when{at.date().year(),   at.date().month(),
                              at.date().day(),    at.time().hour(),
                              at.time().minute(), at.time().second() + at.time().msec() / 1000.0};
            failure =
                at.date().year() >= 1900
                    ? worksheet_write_datetime(sheet, row, column, &when, format)
                    : worksheet_write_string(sheet, row, column, cell.text.toUtf8().constData(), format);
        } else if (cell.value.isValid()) {
            failure = worksheet_write_number(sheet, row, column, cell.value.toDouble(), format);
        } else {
            // A cell holds at most 32767 characters, so longer text is cut before writing.
            const QByteArray utf8 = cell.text.left(32767).toUtf8();
            failure = worksheet_write_string(sheet, row, column, utf8.constData(), format);
        }
        if (failure != LXW_NO_ERROR)
            break;
    }
    // Printing the sheet: the report's paper and orientation, the table fitted to the paper's
    // width, the column headers on every page.
    if (const int paper = PaperIndex(grid.paper); paper > 0)
        worksheet_set_paper(sheet, uint8_t(paper));
    // Landscape follows the first page's own size, wider than tall.
    if (grid.paper.width() > grid.paper.height())
        worksheet_set_landscape(sheet);
    // One page wide, with 0 leaving the number of pages in height open.
    worksheet_fit_to_pages(sheet, 1, 0);
    // Only when a column header gave rows: those rows repeat on every printed page, and the panes
    // freeze below them so they stay in view while scrolling.
    if (grid.headerFirst >= 0) {
        worksheet_repeat_rows(sheet, lxw_row_t(grid.headerFirst), lxw_row_t(grid.headerLast));
        worksheet_freeze_panes(sheet, lxw_row_t(grid.headerLast + 1), 0);
    }
    // The spreadsheet takes at most 255 characters.
    const QByteArray footer = grid.printFooter.left(250).toUtf8();
    // The footer is set only while no cell failed, so the first failure keeps its error code.
    if (!footer.isEmpty() && failure == LXW_NO_ERROR)
        failure = worksheet_set_footer(sheet, footer.constData());
    // The workbook is closed even after a failure, which frees it; the unfinished part file is
    // then removed.
    const lxw_error closed = workbook_close(workbook);
    if (failure != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        QFile::remove(part);
        return fail(
            QStringLiteral("无法写入文件“%1”：%2。")
                .arg(path, QString::fromUtf8(lxw_strerror(failure != LXW_NO_ERROR ? failure : closed))));
    }
    // QFile::rename does not replace an existing file, so the target is removed first.
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        return fail(QStringLiteral("无法写入文件“%1”。").arg(path));
    }
    return true;
}

namespace {

// Millimetres with two decimals, so 12.5 becomes "12.50mm".
QString Mm(qreal value)
{
    return QString::number(value, 'f', 2) + QStringLiteral("mm");
}

// Opaque colours become #rrggbb, translucent ones rgba with alpha between 0 and 1.
QString Css(const QColor &colour)
{
    return colour.alpha() == 255 ? colour.name()
                                 : QStringLiteral("rgba(%1,%2,%3,%4)")
                                       .arg(colour.red())
                                       .arg(colour.green())
                                       .arg(colour.blue())
                                       .arg(colour.alphaF());
}

QString Box(const QRectF &r)
{
    return QStringLiteral("left:%1;top:%2;width:%3;height:%4;")
        .arg(Mm(r.left()), Mm(r.top()), Mm(r.width()), Mm(r.height()));
}

// Each frame side set on the object adds its own border rule with the object's line width and
// colour; no sides give an empty string.
QString Borders(const Object &object)
{
    const QString line = QStringLiteral("%1 solid %2").arg(Mm(object.lineWidth), Css(object.color));
    QString css;
    if (object.frame & FrameLeft)
        css += QStringLiteral("border-left:%1;").arg(line);
    if (object.frame & FrameTop)
        css += QStringLiteral("border-top:%1;").arg(line);
    if (object.frame & FrameRight)
        css += QStringLiteral("border-right:%1;").arg(line);
    if (object.frame & FrameBottom)
        css += QStringLiteral("border-bottom:%1;").arg(line);
    return css;
}

// Pictures and barcodes go into the page as PNG images drawn by the renderer.
QString ImageOf(const Object &object)
{
    // At 300 dpi a 25.4 mm wide object is 300 pixels wide; at least one pixel each way, so a
    // zero-sized object still gives an image.
    const int dpi = 300;
    QImage image(std::max(1, qRound(object.rect.width() / 25.4 * dpi)),
                 std::max(1, qRound(object.rect.height() / 25.4 * dpi)), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        // The painter works in millimetres through the scale, and its scope ends before the image
        // is saved so that painting has finished. The copy sits at the origin and drops its frame,
        // which ObjectHtml draws as CSS borders.
        QPainter painter(&image);
        painter.scale(dpi / 25.4, dpi / 25.4);
        Object local = object;
        local.rect.moveTopLeft(QPointF(0, 0));
        local.frame = FrameNone;
        PaintObject(painter, local);
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QString ObjectHtml(const Object &object)
{
    // Normalising gives a positive width and height even for a rectangle drawn backwards; the line
    // case uses the raw rectangle because its direction matters.
    const QRectF r = object.rect.normalized();
    switch (object.kind) {
    case ObjectKind::Text: {
        QString style = QStringLiteral("position:absolute;box-sizing:border-box;overflow:hidden;") + Box(r);
        // Vertical padding comes first and horizontal second, as two-value CSS padding takes them.
        style += QStringLiteral("padding:%1 %2;").arg(Mm(TextPaddingY), Mm(TextPaddingX));
        style += QStringLiteral("font-family:'%1';font-size:%2pt;color:%3;")
                     .arg(object.font.family.toHtmlEscaped())
                     .arg(object.font.size)
                     .arg(Css(object.color));
        if (object.font.bold)
            style += QStringLiteral("font-weight:bold;");
        if (object.font.italic)
            style += QStringLiteral("font-style:italic;");
        if (object.font.underline)
            style += QStringLiteral("text-decoration:underline;");
        if (object.fill.isValid())
            style += QStringLiteral("background:%1;").arg(Css(object.fill));
        // pre-wrap keeps the text's own breaks and spaces while wrapping, and overflow-wrap breaks
        // long words; pre keeps each line unwrapped.
        style += object.wordWrap ? QStringLiteral("white-space:pre-wrap;overflow-wrap:anywhere;")
                                 : QStringLiteral("white-space:pre;");
        if (object.alignment & Qt::AlignHCenter)
            style += QStringLiteral("text-align:center;");
        else if (object.alignment & Qt::AlignRight)
            style += QStringLiteral("text-align:right;");
        else if (object.alignment & Qt::AlignJustify)
            style += QStringLiteral("text-align:justify;");
        // A column flexbox places the span at the top, centre or bottom, since text-align only
        // sets the horizontal position.
        style += QStringLiteral("display:flex;flex-direction:column;justify-content:%1;")
                     .arg(object.alignment & Qt::AlignVCenter  ? QStringLiteral("center")
                          : object.alignment & Qt::AlignBottom ? QStringLiteral("flex-end")
                                                               : QStringLiteral("flex-start"));
        style += Borders(object);
        return QStringLiteral("<div style=\"%1\"><span>%2</span></div>\n")
            .arg(style, object.text.toHtmlEscaped());
    }
    case ObjectKind::Line: {
        // The line runs from the rectangle's top-left to its bottom-right. The 1×1 SVG sits at the
        // page origin with overflow visible, so its coordinates are page millimetres; the stroke
        // is at least 0.1 mm so a zero width still shows.
        const QLineF line(object.rect.topLeft(), object.rect.bottomRight());
        return QStringLiteral("<svg style=\"position:absolute;left:0;top:0;overflow:visible\" width=\"1\" "
                              "height=\"1\"><line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" "
                              "stroke-width=\"%6\"/></svg>\n")
            .arg(Mm(line.x1()), Mm(line.y1()), Mm(line.x2()), Mm(line.y2()), Css(object.color),
                 Mm(std::max<qreal>(object.lineWidth, 0.1)));
    }
    case ObjectKind::Rect: {
        QString style = QStringLiteral("position:absolute;box-sizing:border-box;") + Box(r);
        // A rectangle gets a border only with a positive line width.
        if (object.lineWidth > 0)
            style += QStringLiteral("border:%1 solid %2;").arg(Mm(object.lineWidth), Css(object.color));
        if (object.fill.isValid())
            style += QStringLiteral("background:%1;").arg(Css(object.fill));
        return QStringLiteral("<div style=\"%1\"></div>\n").arg(style);
    }
    case ObjectKind::Picture:
    case ObjectKind::Barcode:
        // The alt text is the object's text.
        return QStringLiteral(
                   "<img alt=\"%1\" style=\"position:absolute;box-sizing:border-box;%2%3\" src=\"%4\">\n")
            .arg(object.text.toHtmlEscaped(), Box(r), Borders(object), ImageOf(object));
    }
    return {};
}

} // namespace

bool WriteHtml(const std::vector<PreparedPage> &pages, const QString &title, const QString &path,
               const ExportProgress &progress, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed or
    // cancelled export leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString());
        return false;
    }
    // In print the grey backdrop, gaps and shadows go away and a page break follows each page.
    QString html =
        QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>%1</title>\n<style>\n"
                       "body{background:#808080;margin:0;padding:8mm 0}\n"
                       ".page{position:relative;background:#fff;margin:0 auto 8mm auto;overflow:hidden;"
                       "box-shadow:1mm 1mm 2mm #404040}\n"
                       "@media print{body{background:none;padding:0}.page{margin:0;box-shadow:none;"
                       "page-break-after:always}}\n"
                       "</style>\n</head>\n<body>\n")
            .arg(title.toHtmlEscaped());
    for (size_t p = 0; p < pages.size(); ++p) {
        // cancelWriting drops the temporary file, leaving the target untouched.
        if (progress && !progress(int(p), int(pages.size()))) {
            file.cancelWriting();
            if (error)
                *error = Cancelled();
            return false;
        }
        html += QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n")
                    .arg(Mm(pages[p].size.width()), Mm(pages[p].size.height()));
        for (const Object &item : pages[p].items)
            html += ObjectHtml(item);
        html += QStringLiteral("</div>\n");
    }
    html += QStringLiteral("</body>\n</html>\n");
    // The whole page markup is built in memory and written in one go before the commit.
    if (file.write(html.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace Report
