#include "Export.h"

#include "Barcode.h"
#include "Render.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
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

qreal Snapped(qreal mm)
{
    return std::round(mm / Snap) * Snap;
}

bool OnSheet(BandKind kind, size_t page)
{
    switch (kind) {
    case BandKind::PageFooter:
        return false;
    case BandKind::PageHeader:
    case BandKind::ColumnHeader:
        return page == 0;
    default:
        return true;
    }
}

QString Cancelled()
{
    return QStringLiteral("导出已取消。");
}

} // namespace

SheetGrid BuildSheetGrid(const std::vector<PreparedPage> &pages)
{
    SheetGrid grid;
    std::set<qreal> lefts;
    qreal right = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        for (size_t i = 0; i < pages[p].items.size(); ++i) {
            const Object &item = pages[p].items[i];
            if (item.kind != ObjectKind::Text || !OnSheet(pages[p].bands[i], p) || item.text.isEmpty())
                continue;
            lefts.insert(Snapped(item.rect.left()));
            right = std::max(right, item.rect.right());
        }
    }
    const std::vector<qreal> columns(lefts.begin(), lefts.end());
    for (size_t c = 0; c < columns.size(); ++c)
        grid.columnWidths.push_back(
            std::max<qreal>((c + 1 < columns.size() ? columns[c + 1] : right) - columns[c], 2));

    int firstRow = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        std::map<qreal, int> rows; // top edge -> row within the page
        for (size_t i = 0; i < pages[p].items.size(); ++i) {
            const Object &item = pages[p].items[i];
            if (item.kind == ObjectKind::Text && OnSheet(pages[p].bands[i], p) && !item.text.isEmpty())
                rows.emplace(Snapped(item.rect.top()), 0);
        }
        int index = 0;
        for (auto &[top, row] : rows)
            row = index++;
        grid.rowHeights.resize(size_t(firstRow + index), 0);
        std::map<std::pair<int, int>, size_t> taken;
        for (size_t i = 0; i < pages[p].items.size(); ++i) {
            const Object &item = pages[p].items[i];
            if (item.kind != ObjectKind::Text || !OnSheet(pages[p].bands[i], p) || item.text.isEmpty())
                continue;
            const int row = firstRow + rows[Snapped(item.rect.top())];
            const int column =
                int(std::lower_bound(columns.begin(), columns.end(), Snapped(item.rect.left())) -
                    columns.begin());
            qreal &height = grid.rowHeights[size_t(row)];
            height = std::max(height, item.rect.height());
            // Two texts that start at the same place share the cell.
            if (const auto held = taken.find({row, column}); held != taken.end()) {
                grid.cells[held->second].text += QLatin1Char(' ') + item.text;
                continue;
            }
            taken[{row, column}] = grid.cells.size();
            grid.cells.push_back({row, column, &item, item.text});
        }
        firstRow += index;
    }
    return grid;
}

bool WriteXlsx(const std::vector<PreparedPage> &pages, const QString &title, const QString &path,
               const ExportProgress &progress, QString *error)
{
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    for (size_t p = 0; p < pages.size(); ++p)
        if (progress && !progress(int(p), int(pages.size())))
            return fail(Cancelled());
    const SheetGrid grid = BuildSheetGrid(pages);
    if (grid.rowHeights.size() > LXW_ROW_MAX || grid.columnWidths.size() > LXW_COL_MAX)
        return fail(QStringLiteral("报表太大，超出了工作表的行数或列数上限。"));

    // Hidden beside the target, renamed over it when complete.
    const QFileInfo target(path);
    const QString part = target.absoluteDir().absoluteFilePath(
        QStringLiteral(".%1.%2.part").arg(target.fileName(), QUuid::createUuid().toString(QUuid::Id128)));
    const QByteArray partPath = QFile::encodeName(part);
    lxw_workbook *workbook = workbook_new(partPath.constData());
    if (!workbook)
        return fail(QStringLiteral("无法写入文件“%1”。").arg(path));
    lxw_doc_properties properties{};
    const QByteArray titleUtf8 = title.toUtf8();
    properties.title = const_cast<char *>(titleUtf8.constData());
    workbook_set_properties(workbook, &properties);
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);

    // One format per look: bold, alignment and frame are what a sheet can show of a text.
    std::map<std::tuple<bool, int, bool>, lxw_format *> formats;
    const auto formatOf = [&](const Object &object) {
        const int horizontal = int(object.alignment & Qt::AlignHorizontal_Mask);
        const std::tuple<bool, int, bool> key{object.font.bold, horizontal, object.frame != FrameNone};
        lxw_format *&format = formats[key];
        if (!format) {
            format = workbook_add_format(workbook);
            format_set_num_format_index(format, 49); // text, as typed
            format_set_text_wrap(format);
            format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
            if (object.font.bold)
                format_set_bold(format);
            if (horizontal & Qt::AlignHCenter)
                format_set_align(format, LXW_ALIGN_CENTER);
            else if (horizontal & Qt::AlignRight)
                format_set_align(format, LXW_ALIGN_RIGHT);
            if (object.frame != FrameNone)
                format_set_border(format, LXW_BORDER_THIN);
        }
        return format;
    };
    // Column widths are counted in characters of the default font, about 1.9 mm each.
    for (size_t c = 0; c < grid.columnWidths.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), grid.columnWidths[c] / 1.9, nullptr);
    for (size_t r = 0; r < grid.rowHeights.size(); ++r)
        worksheet_set_row(sheet, lxw_row_t(r), std::max<qreal>(grid.rowHeights[r], 4) * 72 / 25.4, nullptr);
    lxw_error failure = LXW_NO_ERROR;
    for (const SheetCell &cell : grid.cells) {
        const QByteArray utf8 = cell.text.left(32767).toUtf8();
        failure = worksheet_write_string(sheet, lxw_row_t(cell.row), lxw_col_t(cell.column), utf8.constData(),
                                         formatOf(*cell.object));
        if (failure != LXW_NO_ERROR)
            break;
    }
    const lxw_error closed = workbook_close(workbook);
    if (failure != LXW_NO_ERROR || closed != LXW_NO_ERROR) {
        QFile::remove(part);
        return fail(
            QStringLiteral("无法写入文件“%1”：%2。")
                .arg(path, QString::fromUtf8(lxw_strerror(failure != LXW_NO_ERROR ? failure : closed))));
    }
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        return fail(QStringLiteral("无法写入文件“%1”。").arg(path));
    }
    return true;
}

namespace {

QString Mm(qreal value)
{
    return QString::number(value, 'f', 2) + QStringLiteral("mm");
}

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
    const int dpi = 300;
    QImage image(std::max(1, qRound(object.rect.width() / 25.4 * dpi)),
                 std::max(1, qRound(object.rect.height() / 25.4 * dpi)), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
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
    const QRectF r = object.rect.normalized();
    switch (object.kind) {
    case ObjectKind::Text: {
        QString style = QStringLiteral("position:absolute;box-sizing:border-box;overflow:hidden;") + Box(r);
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
        style += object.wordWrap ? QStringLiteral("white-space:pre-wrap;overflow-wrap:anywhere;")
                                 : QStringLiteral("white-space:pre;");
        if (object.alignment & Qt::AlignHCenter)
            style += QStringLiteral("text-align:center;");
        else if (object.alignment & Qt::AlignRight)
            style += QStringLiteral("text-align:right;");
        else if (object.alignment & Qt::AlignJustify)
            style += QStringLiteral("text-align:justify;");
        style += QStringLiteral("display:flex;flex-direction:column;justify-content:%1;")
                     .arg(object.alignment & Qt::AlignVCenter  ? QStringLiteral("center")
                          : object.alignment & Qt::AlignBottom ? QStringLiteral("flex-end")
                                                               : QStringLiteral("flex-start"));
        style += Borders(object);
        return QStringLiteral("<div style=\"%1\"><span>%2</span></div>\n")
            .arg(style, object.text.toHtmlEscaped());
    }
    case ObjectKind::Line: {
        const QLineF line(object.rect.topLeft(), object.rect.bottomRight());
        return QStringLiteral("<svg style=\"position:absolute;left:0;top:0;overflow:visible\" width=\"1\" "
                              "height=\"1\"><line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" "
                              "stroke-width=\"%6\"/></svg>\n")
            .arg(Mm(line.x1()), Mm(line.y1()), Mm(line.x2()), Mm(line.y2()), Css(object.color),
                 Mm(std::max<qreal>(object.lineWidth, 0.1)));
    }
    case ObjectKind::Rect: {
        QString style = QStringLiteral("position:absolute;box-sizing:border-box;") + Box(r);
        if (object.lineWidth > 0)
            style += QStringLiteral("border:%1 solid %2;").arg(Mm(object.lineWidth), Css(object.color));
        if (object.fill.isValid())
            style += QStringLiteral("background:%1;").arg(Css(object.fill));
        return QStringLiteral("<div style=\"%1\"></div>\n").arg(style);
    }
    case ObjectKind::Picture:
    case ObjectKind::Barcode:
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString());
        return false;
    }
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
    if (file.write(html.toUtf8()) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace Report
