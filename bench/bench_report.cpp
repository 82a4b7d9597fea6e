// Times the report engine on the delivered archive list: preparing a long run (the page count
// needs two passes) and exporting it to PDF, .xlsx and HTML. The yardstick for preparing and
// the PDF together is the same list drawn by hand: the template's cells, fonts, frames and page
// texts painted straight onto a PDF writer, row after row, each cell's text laid out once. With
// an output folder it also writes the pages of a 500-row run with long values as PNG images,
// to be looked at.
//
// Usage: bench_report [rows] [folder for PNG pages]

#include "DataSet.h"
#include "ReportEngine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTextLayout>

#include <cstdio>

namespace {

// Turns the elapsed nanoseconds into seconds as a double, for example 1 500 000 000 into 1.5.
double Seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Builds a value dozens of characters long: the given words, the row number and a long fixed
// location text. The result has to wrap over several lines in any of the list's columns.
QString Long(const QString &what, int row)
{
    return QStringLiteral("%1%2号：第三档案室东侧第十二排密集架左起第七列第三层（临时存放于二楼会议室）")
        .arg(what)
        .arg(row);
}

// Builds the archive data set in memory: five wide-string fields of 400, then a date and an
// integer. DrawByHand's fields array reads these by position, so the order of the AddField calls
// must stay as it is.
std::unique_ptr<TDataSet> Archives(int rows, bool longValues)
{
    auto ds = std::make_unique<TDataSet>();
    for (const char *name : {"Code", "Name", "CataName", "Security", "Layplace"})
        ds->AddField(FieldKind::WideString, QString::fromLatin1(name), 400);
    ds->AddField(FieldKind::DateTime, QStringLiteral("Arcdate"));
    ds->AddField(FieldKind::Integer, QStringLiteral("Copys"));
    ds->BeginLoad();
    for (int row = 1; row <= rows; ++row) {
        // One value per field, in AddField order. For example, row 7 gives the code
        // WS-2024-000007, the date 1 January 2024 plus 7 days, and 7 % 9 + 1 = 8 copies; the dates
        // repeat every 700 rows.
        const QVariant values[] = {
            QStringLiteral("WS-2024-%1").arg(row, 6, 10, QLatin1Char('0')),
            longValues ? Long(QStringLiteral("关于档案管理工作的请示与批复"), row)
                       : QStringLiteral("档案 %1").arg(row),
            longValues ? Long(QStringLiteral("文书档案永久卷"), row) : QStringLiteral("文书"),
            QStringLiteral("秘密"),
            longValues ? Long(QStringLiteral("存放地点"), row) : QStringLiteral("一号柜"),
            QDateTime(QDate(2024, 1, 1).addDays(row % 700), QTime(0, 0)),
            row % 9 + 1,
        };
        ds->LoadRow(values);
    }
    ds->EndLoad();
    return ds;
}

// Builds the lending data set: six wide strings, then three dates. The dates are counted from
// today, so each run sees the same spread relative to the current date.
std::unique_ptr<TDataSet> Lendings(int rows)
{
    auto ds = std::make_unique<TDataSet>();
    for (const char *name : {"ArcCode", "ArcName", "Borrower", "Bordept", "Checkman", "Notes"})
        ds->AddField(FieldKind::WideString, QString::fromLatin1(name), 400);
    for (const char *name : {"Lendate", "Headline", "Returndate"})
        ds->AddField(FieldKind::DateTime, QString::fromLatin1(name));
    const QDate today = QDate::currentDate();
    ds->BeginLoad();
    for (int row = 1; row <= rows; ++row) {
        // Lending date: 60 days ago. Headline: 40 days ago when row % 3 is 1, 10 days ago when it
        // is 2, and 5 days ahead when it is 0. Only the rows with row % 3 == 0 get a return date,
        // yesterday; the others hold a null value.
        const QVariant values[] = {
            QStringLiteral("JY-%1-LONGCODEWITHOUTSPACES").arg(row, 5, 10, QLatin1Char('0')),
            Long(QStringLiteral("档案名称"), row),
            QStringLiteral("欧阳%1（外聘顾问）").arg(row),
            Long(QStringLiteral("借阅部门"), row),
            QStringLiteral("批准人%1").arg(row),
            Long(QStringLiteral("备注"), row),
            QDateTime(today.addDays(-60), QTime(0, 0)),
            QDateTime(today.addDays(row % 3 == 1   ? -40
                                    : row % 3 == 2 ? -10
                                                   : 5),
                      QTime(0, 0)),
            row % 3 == 0 ? QVariant(QDateTime(today.addDays(-1), QTime(0, 0))) : QVariant(),
        };
        ds->LoadRow(values);
    }
    ds->EndLoad();
    return ds;
}

// Reads a template from the folder given by PZ_REPORT_SAMPLES. If the file cannot be opened, it
// returns an empty array, and LoadFromBytes is then handed that array.
QByteArray Template(const char *file)
{
    QFile in(QStringLiteral(PZ_REPORT_SAMPLES "/") + QLatin1String(file));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// ---- the list drawn by hand ----

// Drawing units: hundredths of a millimetre, with fonts in pixels of that unit, the scale at
// which the template's texts wrap.
constexpr qreal Unit = 100;

// Converts points to the drawing unit: points × 25.4 / 72 gives millimetres, and × 100 gives
// hundredths. For example, 9 pt gives 317.5, which rounds to 318, and 16 pt gives 564.
QFont HandFont(qreal points, bool bold)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(qRound(points * 25.4 / 72 * Unit));
    font.setBold(bold);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// One cell of a band. The position and size are in millimetres from the band's top and the 10 mm
// left margin; height is only a minimum. An invalid fill colour means the cell is not filled.
struct HandCell
{
    qreal x, y, width, height; // millimetres within the band
    const QFont *font;
    Qt::Alignment alignment;
    bool frame;
    QColor fill;
};

// A text laid out at its cell's width, inside the cell's padding, as one paragraph.
class HandText
{
public:
    // Lays out the whole text once, at the cell width less 1 mm (0.5 mm padding on each side),
    // stacking the lines downwards. Only the horizontal alignment goes into the option; Draw does
    // the vertical centring itself.
    HandText(const HandCell &cell, const QString &text) : m_layout(text, *cell.font)
    {
        QTextOption option(cell.alignment & Qt::AlignHorizontal_Mask);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLineWidth((cell.width - 1.0) * Unit);
            line.setPosition(QPointF(0, m_height));
            m_height += line.height();
        }
        m_layout.endLayout();
    }
    // Millimetres, padding included.
    qreal CellHeight() const { return m_height / Unit + 0.6; }
    // Paints the fill, then the text, then the frame, so that the frame lines lie over both. The
    // text block is centred vertically in the padded box. An empty text is skipped, but its cell
    // is still filled and framed.
    void Draw(QPainter &painter, const HandCell &cell, const QRectF &box)
    {
        const QRectF inner = box.adjusted(0.5 * Unit, 0.3 * Unit, -0.5 * Unit, -0.3 * Unit);
        if (cell.fill.isValid())
            painter.fillRect(box, cell.fill);
        if (!m_layout.text().isEmpty()) {
            painter.setFont(*cell.font);
            painter.setPen(Qt::black);
            m_layout.draw(&painter, QPointF(inner.left(), inner.top() + (inner.height() - m_height) / 2));
        }
        if (cell.frame) {
            QPen pen(Qt::black);
            pen.setWidthF(0.2 * Unit);
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            painter.drawLine(box.topLeft(), box.bottomLeft());
            painter.drawLine(box.topLeft(), box.topRight());
            painter.drawLine(box.topRight(), box.bottomRight());
            painter.drawLine(box.bottomLeft(), box.bottomRight());
        }
    }

private:
    QTextLayout m_layout;
    // The sum of the line heights in drawing units; Draw and CellHeight both use it.
    qreal m_height = 0;
};

// Lays out and draws each cell of a fixed band afresh. Each cell reaches down to the band's
// bottom: for example, the title at y 9 in a 26 mm band gets max(9, 26 − 9) = 17 mm. texts needs
// an entry for every cell.
void DrawBand(QPainter &painter, const std::vector<HandCell> &cells, const QStringList &texts, qreal top,
              qreal height)
{
    for (size_t i = 0; i < cells.size(); ++i) {
        const HandCell &cell = cells[i];
        HandText text(cell, texts[qsizetype(i)]);
        const qreal cellHeight = std::max(cell.height, height - cell.y);
        text.Draw(painter, cell,
                  QRectF((10 + cell.x) * Unit, (top + cell.y) * Unit, cell.width * Unit, cellHeight * Unit));
    }
}

// The archive list of the delivered template on A4 paper with 10 mm margins: page header,
// column header, one framed row per archive that grows with its wrapped texts, the count at
// the end, the page number with the number of pages (known beforehand: a list drawn by hand
// is given it) in the footer. Answers the number of pages drawn.
int DrawByHand(const TDataSet &data, int totalPages, const QString &path)
{
    const QFont title = HandFont(16, true), plain = HandFont(9, false), bold = HandFont(9, true);
    const Qt::Alignment left = Qt::AlignLeft | Qt::AlignVCenter, centre = Qt::AlignHCenter | Qt::AlignVCenter,
                        right = Qt::AlignRight | Qt::AlignVCenter;
    const std::vector<HandCell> header{{0, 9, 190, 9, &title, centre, false, {}},
                                       {0, 20, 80, 5, &plain, left, false, {}},
                                       {110, 20, 80, 5, &plain, right, false, {}}};
    const QStringList headerTexts{QStringLiteral("档案目录"), QStringLiteral("制表人: "),
                                  QStringLiteral("打印日期: ") +
                                      QDate::currentDate().toString(u"yyyy-MM-dd")};
    // Each x is the sum of the widths before it: 0, 26, 78, 102, 124, 142, 158. The last column
    // ends at 158 + 32 = 190 mm, the width between the two 10 mm margins of 210 mm paper.
    const qreal xs[] = {0, 26, 78, 102, 124, 142, 158}, widths[] = {26, 52, 24, 22, 18, 16, 32};
    const bool centred[] = {false, false, false, true, true, true, false};
    std::vector<HandCell> heads, cells;
    for (int c = 0; c < 7; ++c) {
        // Column heads are 7 mm tall, framed, bold and grey. Data cells have a minimum height of 6
        // mm and are framed, with date, security level and copies centred.
        heads.push_back({xs[c], 0, widths[c], 7, &bold, centre, true, QColor(0xe8, 0xe8, 0xe8)});
        cells.push_back({xs[c], 0, widths[c], 6, &plain, centred[c] ? centre : left, true, {}});
    }
    const QStringList headTexts{QStringLiteral("档案编号"), QStringLiteral("档案名称"),
                                QStringLiteral("分类"),     QStringLiteral("归档日期"),
                                QStringLiteral("保密级别"), QStringLiteral("档案份数"),
                                QStringLiteral("存放地点")};
    const std::vector<HandCell> footer{{0, 2, 190, 6, &plain, centre, false, {}}};
    const std::vector<HandCell> summary{{0, 1, 190, 6, &plain, right, false, {}}};
    // Maps each column to the data set's field index in the order Archives adds the fields.
    const int fields[] = {0, 1, 2, 5, 3, 6, 4}; // Code, Name, CataName, Arcdate, Security, Copys, Layplace

    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setCreator(QStringLiteral("青岫档案管理系统"));
    writer.setTitle(QStringLiteral("档案目录"));
    // Exact A4 with zero margins. The 10 mm margins come only from the offsets added when drawing.
    writer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(210, 297), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                    QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
    QPainter painter(&writer);
    // Scales the painter by 1200 / 25.4 / 100 ≈ 0.472 device pixels per unit, so every coordinate
    // below is in hundredths of a millimetre.
    painter.scale(writer.resolution() / 25.4 / Unit, writer.resolution() / 25.4 / Unit);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);

    // The body starts at 10 mm margin + 26 mm header + 7 mm column head = 43 mm. It must end by
    // 297 − 10 = 287 mm less the 8 mm footer, that is by 279 mm.
    const qreal bodyTop = 10 + 26 + 7, limit = 287 - 8;
    int page = 1;
    qreal y = bodyTop;
    // startPage draws the header at 10 mm and the column head at 36 mm, then puts the row position
    // back to the top of the body.
    const auto startPage = [&] {
        DrawBand(painter, header, headerTexts, 10, 26);
        DrawBand(painter, heads, headTexts, 36, 7);
        y = bodyTop;
    };
    const auto finishPage = [&] {
        DrawBand(painter, footer, {QStringLiteral("第 %1 页 共 %2 页").arg(page).arg(totalPages)}, 287 - 8,
                 8);
    };
    startPage();
    // Holds one row's texts. Each is laid out once, measured for the row height and then drawn
    // from the same layout.
    std::vector<std::unique_ptr<HandText>> texts(cells.size());
    for (int row = 0; row < data.RecordCount(); ++row) {
        // The row is as tall as its tallest wrapped cell, and at least 6 mm.
        qreal height = 6;
        for (size_t c = 0; c < cells.size(); ++c) {
            const QVariant value = data.ValueAt(row, fields[c]);
            const QString text = value.typeId() == QMetaType::QDateTime
                                     ? value.toDateTime().date().toString(u"yyyy-MM-dd")
                                     : value.toString();
            texts[c] = std::make_unique<HandText>(cells[c], text);
            height = std::max(height, texts[c]->CellHeight());
        }
        // A row that would cross the limit moves to a new page; the footer of the old page is
        // drawn first. The 1e-6 allows for rounding in the summed heights.
        if (y + height > limit + 1e-6) {
            finishPage();
            writer.newPage();
            ++page;
            startPage();
        }
        // Every cell of the row is drawn at the row's common height, so the frames line up.
        for (size_t c = 0; c < cells.size(); ++c)
            texts[c]->Draw(painter, cells[c],
                           QRectF((10 + cells[c].x) * Unit, y * Unit, cells[c].width * Unit, height * Unit));
        y += height;
    }
    // The 8 mm count line needs room too. If it does not fit, it goes on a new page that holds
    // only the header, the column head, the count and the footer.
    if (y + 8 > limit + 1e-6) {
        finishPage();
        writer.newPage();
        ++page;
        startPage();
    }
    DrawBand(painter, summary, {QStringLiteral("共 %1 件").arg(data.RecordCount())}, y, 8);
    finishPage();
    // The number of the last page, which is the number of pages drawn.
    return page;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    // The first argument sets the number of rows, at least 1, so a non-number counts as 1. Without
    // an argument there are 20000 rows.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 20000;
    // Every output goes into a temporary folder that is removed when main returns.
    QTemporaryDir dir;
    QString error;

    auto data = Archives(rows, false);
    TReportEngine engine;
    engine.LoadFromBytes(Template("archives.pzr"));
    engine.AddDataSet(QStringLiteral("d0"), data.get());
    QElapsedTimer timer;
    timer.start();
    // Only Prepare is timed here. A failure prints the engine's message and ends with status 1, as
    // does each export below.
    if (!engine.Prepare(&error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double prepared = Seconds(timer);
    std::printf("prepare  %7d rows  %5d pages  %7.2f s\n", rows, engine.PageCount(), prepared);
    timer.restart();
    if (!engine.ExportPdf(dir.filePath(QStringLiteral("run.pdf")), &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const double pdf = Seconds(timer);
    std::printf("export pdf  %20s %7.2f s\n", "", pdf);
    timer.restart();
    // The hand-drawn list is given the report's page count, so its footers print the same total.
    const int handPages = DrawByHand(*data, engine.PageCount(), dir.filePath(QStringLiteral("hand.pdf")));
    const double hand = Seconds(timer);
    std::printf("drawn by hand      %5d pages  %7.2f s\n", handPages, hand);
    // The ratio compares the engine's prepare plus PDF time with the hand-drawn time. For example,
    // 3 s + 1.5 s against 3 s gives 1.5, the most the goal allows.
    std::printf("prepare + pdf: %.2f s  by hand: %.2f s  ratio %.2f (goal <= 1.5)\n", prepared + pdf, hand,
                (prepared + pdf) / hand);
    // A different page count is only reported; the run goes on.
    if (handPages != engine.PageCount())
        std::fprintf(stderr, "the hand-drawn list has %d pages, the report %d\n", handPages,
                     engine.PageCount());
    // Both exports share one signature, so the loop calls each through a member-function pointer
    // with .*.
    const struct
    {
        const char *name;
        bool (TReportEngine::*write)(const QString &, QString *);
    } exports[] = {{"xlsx", &TReportEngine::ExportXlsx}, {"html", &TReportEngine::ExportHtml}};
    for (const auto &format : exports) {
        timer.restart();
        if (!(engine.*format.write)(dir.filePath(QStringLiteral("run.") + QLatin1String(format.name)),
                                    &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("export %-5s %20s %7.2f s\n", format.name, "", Seconds(timer));
    }

    if (argc > 2) {
        auto longArchives = Archives(500, true);
        auto longLendings = Lendings(500);
        // The lending query's condition record, all conditions empty.
        TDataSet conditions;
        for (const char *name : {"Lendate1", "Lendate2", "Lendept", "Borrower"})
            conditions.AddField(FieldKind::WideString, QString::fromLatin1(name), 50);
        conditions.BeginLoad();
        const QVariant none[4];
        conditions.LoadRow(none);
        conditions.EndLoad();
        conditions.First();
        for (const char *file : {"archives.pzr", "lends.pzr", "overdue.pzr"}) {
            TReportEngine look;
            look.LoadFromBytes(Template(file));
            // Templates whose names start with 'a' get the archives; the lending and overdue
            // templates get the lendings.
            look.AddDataSet(QStringLiteral("d0"), file[0] == 'a' ? longArchives.get() : longLendings.get());
            look.AddDataSet(QStringLiteral("d1"), &conditions);
            // Every value name starting with "u_", in any case, is answered with the same long
            // institution name; other names are left unhandled.
            look.OnGetValue = [](const QString &name, bool &handled) {
                handled = name.startsWith(QLatin1String("u_"), Qt::CaseInsensitive);
                return QVariant(QStringLiteral("青岫市第一人民医院档案管理中心"));
            };
            // The page name pattern is the folder, the template's base name and "-%1.png", for
            // example "lends-%1.png".
            const QString pattern = QString::fromLocal8Bit(argv[2]) + QLatin1Char('/') +
                                    QFileInfo(QLatin1String(file)).completeBaseName() +
                                    QStringLiteral("-%1.png");
            if (!look.ExportPng(pattern, 100, &error)) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                return 1;
            }
            std::printf("%s: %d pages of long values in %s\n", file, look.PageCount(), argv[2]);
        }
    }
    return 0;
}
