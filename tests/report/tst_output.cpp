// Printed output as an office hands it on: tables whose every value reaches the paper (rows
// taller than a page included), spreadsheets that read as tables, images of bounded size whose
// barcodes scan, sheets of labels and one notice per borrower.

#include "Barcode.h"
#include "DataSet.h"
#include "Expression.h"
#include "ReportEngine.h"
#include "ReportModel.h"
#include "ReportSamples.h"
#include "ReportWindows.h"
#include "TestMain.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

using namespace Report;
using namespace ReportSamples;

namespace {

QByteArray Run(const QString &program, const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        return QByteArray("<timed out>");
    return process.readAllStandardOutput() + process.readAllStandardError();
}

// A text far longer than a page can hold in a column, made of numbered pieces so that a piece
// left out or printed twice shows.
QString Pieces(int count)
{
    QString text;
    for (int i = 1; i <= count; ++i)
        text += QStringLiteral("第%1段档案移交说明文字。").arg(i, 4, 10, QLatin1Char('0'));
    return text;
}

QString WithoutBlanks(QString text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return text.remove(blanks);
}

qint64 PeakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void AnswerCompany(TReportEngine &engine)
{
    engine.OnGetValue = [](const QString &name, bool &handled) {
        handled = name.startsWith(QLatin1String("u_"), Qt::CaseInsensitive);
        return QVariant(name.compare(QLatin1String("u_Company"), Qt::CaseInsensitive) == 0
                            ? QStringLiteral("青岫市档案馆")
                            : QStringLiteral("管理员"));
    };
}

QStringList FirstCodes(int count)
{
    QStringList codes;
    for (int row = 1; row <= count; ++row)
        codes << QStringLiteral("WS-2024-BGS-%1").arg(row, 4, 10, QLatin1Char('0'));
    return codes;
}

// The codes zbarimg reads from the first page exported at `dpi`, sorted.
QStringList ScannedCodes(TReportEngine &engine, const QString &pattern, int dpi)
{
    QString error;
    if (!engine.ExportPng(pattern, dpi, &error))
        return {error};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), pattern.arg(1)});
    if (!zbar.waitForFinished(120000))
        return {QStringLiteral("zbarimg did not finish")};
    QStringList found =
        QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    found.sort();
    return found;
}

} // namespace

class TestReportOutput : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString PathFor(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_dir.setAutoRemove(qEnvironmentVariableIsEmpty("PZ_KEEP"));
    }

    // The list of archives read back from its PDF: every code and every name in full, in
    // order, whatever the number of rows; a name taller than a page goes on over the next
    // pages below their headers, piece after piece, and nothing runs into the footer.
    void everyValueReachesThePaper_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("tallRow"); // 0: none
        QTest::newRow("one row") << 1 << 0;
        QTest::newRow("30 rows") << 30 << 0;
        QTest::newRow("500 rows") << 500 << 0;
        QTest::newRow("a row taller than a page") << 30 << 7;
        QTest::newRow("the first row taller than a page") << 3 << 1;
    }
    void everyValueReachesThePaper()
    {
        QFETCH(int, rows);
        QFETCH(int, tallRow);
        auto archives = LongArchives(rows);
        // A name of 300 pieces: about six pages in its column.
        const QString tall = Pieces(300);
        if (tallRow > 0) {
            auto data = std::make_unique<TDataSet>();
            for (int f = 0; f < archives->FieldCount(); ++f)
                data->AddField(archives->Field(f)->Kind(), archives->Field(f)->FieldName(), 20000);
            data->BeginLoad();
            std::vector<QVariant> values(size_t(archives->FieldCount()));
            for (int row = 0; row < rows; ++row) {
                for (int f = 0; f < archives->FieldCount(); ++f)
                    values[size_t(f)] = archives->ValueAt(row, f);
                if (row + 1 == tallRow)
                    values[1] = tall;
                data->LoadRow(values.data());
            }
            data->EndLoad();
            archives = std::move(data);
        }
        TReportEngine engine;
        QString error;
        QVERIFY2(engine.LoadFromBytes(Delivered(QStringLiteral("archives.pzr")), &error), qPrintable(error));
        engine.AddDataSet(QStringLiteral("d0"), archives.get());
        AnswerCompany(engine);
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        QVERIFY(engine.Notes().isEmpty());

        // Nothing below the footer's top on any page, and the page header on every page.
        const Page &page = *engine.Document().pages[0];
        const qreal footerTop = page.ContentRect().bottom() - page.FindBand(BandKind::PageFooter)->height;
        for (int p = 0; p < engine.PageCount(); ++p) {
            bool headed = false;
            for (const Object &item : engine.PageItems(p)) {
                headed = headed || item.name == QLatin1String("HeadName");
                if (item.name != QLatin1String("PageNumber"))
                    QVERIFY2(item.rect.bottom() <= footerTop + 1e-6,
                             qPrintable(QStringLiteral("第 %1 页 %2").arg(p + 1).arg(item.name)));
            }
            QVERIFY2(headed, qPrintable(QString::number(p + 1)));
        }

        const QString pdf = PathFor(QStringLiteral("list-%1-%2.pdf").arg(rows).arg(tallRow));
        QVERIFY2(engine.ExportPdf(pdf, &error), qPrintable(error));
        const QString text = WithoutBlanks(QString::fromUtf8(
            Run(QStringLiteral("pdftotext"), {QStringLiteral("-raw"), pdf, QStringLiteral("-")})));
        QVERIFY2(text.size() > 100, qPrintable(text.left(200)));
        qsizetype at = 0;
        for (int row = 1; row <= rows; ++row) {
            const QString code = WithoutBlanks(archives->ValueAt(row - 1, 0).toString());
            const qsizetype found = text.indexOf(code, at);
            QVERIFY2(found >= 0, qPrintable(QStringLiteral("第 %1 行的编号 %2").arg(row).arg(code)));
            at = found;
            if (row == tallRow) {
                // Piece after piece, across the page breaks.
                for (int i = 1; i <= 300; ++i) {
                    const QString piece = QStringLiteral("第%1段").arg(i, 4, 10, QLatin1Char('0'));
                    const qsizetype next = text.indexOf(piece, at);
                    QVERIFY2(next >= 0, qPrintable(piece));
                    at = next;
                }
                QVERIFY(text.count(QStringLiteral("第0150段")) == 1);
            } else {
                QVERIFY2(
                    text.indexOf(WithoutBlanks(Long(QStringLiteral("关于档案管理工作的请示与批复"), row)),
                                 found) >= 0,
                    qPrintable(QString::number(row)));
            }
        }
        if (tallRow > 0)
            QVERIFY(engine.PageCount() >= 6);
    }

    // A picture taller than a page cannot be cut: it is shrunk to the page, marked, and the
    // notes name the row.
    void pictureTallerThanPageIsShrunkAndNamed()
    {
        auto data = Rows({QStringLiteral("Code")}, 2,
                         [](int row, int) { return QVariant(QStringLiteral("C%1").arg(row)); });
        TReportEngine engine;
        engine.AddDataSet(QStringLiteral("d0"), data.get());
        Band *band = engine.Document().pages[0]->AddBand(BandKind::MasterData, QStringLiteral("Rows"));
        band->dataSet = QStringLiteral("d0");
        band->canGrow = true;
        band->height = 6;
        Object *code = band->AddObject(ObjectKind::Text, QStringLiteral("Code"));
        code->text = QStringLiteral("[d0.Code]");
        QImage red(10, 10, QImage::Format_RGB32);
        red.fill(Qt::red);
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            red.save(&buffer, "PNG");
        }
        // A scanned page 40 cm tall beside the code: the band grows to it.
        Object *picture = band->AddObject(ObjectKind::Picture, QStringLiteral("Scan"));
        picture->image = png;
        picture->rect = QRectF(100, 0, 50, 400);
        QString error;
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        const QStringList notes = engine.Notes();
        QVERIFY2(!notes.isEmpty() && notes.front().contains(QStringLiteral("Scan")) &&
                     notes.front().contains(QStringLiteral("第 1 行")),
                 qPrintable(notes.join(QLatin1Char('\n'))));
        bool marked = false, shrunk = false;
        const qreal bottom = engine.Document().pages[0]->ContentRect().bottom();
        for (int p = 0; p < engine.PageCount(); ++p)
            for (const Object &item : engine.PageItems(p)) {
                marked = marked || item.text == QStringLiteral("（已缩小）");
                if (item.name == QLatin1String("Scan")) {
                    shrunk = true;
                    QVERIFY(item.rect.bottom() <= bottom + 1e-6);
                }
            }
        QVERIFY(marked && shrunk);
    }

    // The spreadsheet of the archive list read by a second reader: one column per table
    // column with the template's widths, the company and title across the table, the column
    // titles once and repeated on printed pages, copies as numbers, dates as dates, codes as
    // text, nothing wrapped that the template does not wrap, page numbers in the footer.
    void spreadsheetReadsAsATable()
    {
        auto archives = LongArchives(30);
        TReportEngine engine;
        QString error;
        QVERIFY2(engine.LoadFromBytes(Delivered(QStringLiteral("archives.pzr")), &error), qPrintable(error));
        engine.AddDataSet(QStringLiteral("d0"), archives.get());
        AnswerCompany(engine);
        const QString xlsx = PathFor(QStringLiteral("list.xlsx"));
        QVERIFY2(engine.ExportXlsx(xlsx, &error), qPrintable(error));
        const QByteArray script = R"(
import json, sys, datetime, openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
cells = []
for row in ws.iter_rows():
    for c in row:
        if c.value is None:
            continue
        cells.append({"row": c.row, "col": c.column, "type": type(c.value).__name__,
                      "text": c.value.isoformat() if isinstance(c.value, datetime.datetime) else str(c.value),
                      "wrap": bool(c.alignment.wrap_text)})
widths = {k: v.width for k, v in ws.column_dimensions.items()}
print(json.dumps({"max_column": ws.max_column, "cells": cells, "widths": widths,
                  "merged": [str(r) for r in ws.merged_cells.ranges],
                  "footer": ws.oddFooter.center.text or "", "print_rows": ws.print_title_rows or "",
                  "freeze": ws.freeze_panes or ""}, ensure_ascii=False))
)";
        QFile scriptFile(PathFor(QStringLiteral("read.py")));
        QVERIFY(scriptFile.open(QIODevice::WriteOnly));
        scriptFile.write(script);
        scriptFile.close();
        const QByteArray output = Run(QStringLiteral("/usr/bin/python3"), {scriptFile.fileName(), xlsx});
        const QJsonObject sheet = QJsonDocument::fromJson(output).object();
        QVERIFY2(!sheet.isEmpty(), output.constData());
        QCOMPARE(sheet[QStringLiteral("max_column")].toInt(), 7);
        // The template's widths: 34, 48, 22, 22, 16, 16 and 32 mm.
        const QJsonObject widths = sheet[QStringLiteral("widths")].toObject();
        const std::pair<const char *, qreal> expected[] = {{"A", 34}, {"B", 48}, {"C", 22}, {"D", 22},
                                                           {"E", 16}, {"F", 16}, {"G", 32}};
        for (const auto &[column, mm] : expected)
            // The stored width adds the cell padding the spreadsheet keeps (about 0.7).
            QVERIFY2(qAbs(widths[QLatin1String(column)].toDouble() - mm / 1.9 - 0.7) < 0.5,
                     qPrintable(QStringLiteral("%1: %2")
                                    .arg(QLatin1String(column))
                                    .arg(widths[QLatin1String(column)].toDouble())));
        QVERIFY(sheet[QStringLiteral("merged")].toArray().contains(QStringLiteral("A1:G1")));
        QVERIFY(sheet[QStringLiteral("footer")].toString().contains(QStringLiteral("&P")));
        QVERIFY(!sheet[QStringLiteral("print_rows")].toString().isEmpty());

        int headerRow = 0, dataRows = 0;
        for (const QJsonValue &value : sheet[QStringLiteral("cells")].toArray()) {
            const QJsonObject cell = value.toObject();
            const QString text = cell[QStringLiteral("text")].toString();
            const int column = cell[QStringLiteral("col")].toInt();
            if (text == QStringLiteral("档案编号")) {
                QCOMPARE(headerRow, 0); // once
                headerRow = cell[QStringLiteral("row")].toInt();
                QCOMPARE(column, 1);
            }
            if (text == QStringLiteral("青岫市档案馆"))
                QCOMPARE(cell[QStringLiteral("row")].toInt(), 1);
            if (headerRow == 0 || cell[QStringLiteral("row")].toInt() <= headerRow)
                continue;
            const QString type = cell[QStringLiteral("type")].toString();
            switch (column) {
            case 1:
                if (!text.startsWith(QLatin1String("WS-")))
                    break; // the total below the table
                ++dataRows;
                QCOMPARE(type, QStringLiteral("str"));
                QCOMPARE(text, archives->ValueAt(dataRows - 1, 0).toString());
                QVERIFY(cell[QStringLiteral("wrap")].toBool()); // the template wraps it
                break;
            case 4:
                QCOMPARE(type, QStringLiteral("datetime"));
                QVERIFY(text.startsWith(QLatin1String("2024-")));
                break;
            case 6:
                QCOMPARE(type, QStringLiteral("int"));
                break;
            default:
                break;
            }
        }
        QVERIFY(headerRow > 1);
        QCOMPARE(dataRows, 30);
    }

    // Images: a page too large for an image is refused at once, before anything is drawn or
    // written; a large page can be cancelled while it is drawn; PNG pages are compressed.
    void imageExportIsBounded()
    {
        TReportEngine engine;
        Page &page = *engine.Document().pages[0];
        page.paperSize = QSizeF(10000, 10000);
        Band *band = page.AddBand(BandKind::ReportTitle, QStringLiteral("Title"));
        Object *text = band->AddObject(ObjectKind::Text, QStringLiteral("Text"));
        text->text = QStringLiteral("十米见方的一页");
        QString error;
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        const qint64 before = PeakKiB();
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!engine.ExportPng(PathFor(QStringLiteral("huge.png")), 150, &error));
        QVERIFY2(error.contains(QStringLiteral("超过图片导出的上限")) &&
                     error.contains(QStringLiteral("第 1 页")),
                 qPrintable(error));
        QVERIFY(!QFile::exists(PathFor(QStringLiteral("huge.png"))));
        QVERIFY(PeakKiB() - before < 100 * 1024);
        QVERIFY(timer.elapsed() < 5000);

        // The archive list at 600 dpi: the question asked while its first page is drawn
        // cancels the export.
        auto archives = LongArchives(40);
        TReportEngine list;
        QVERIFY(list.LoadFromBytes(Delivered(QStringLiteral("archives.pzr")), &error));
        list.AddDataSet(QStringLiteral("d0"), archives.get());
        QVERIFY2(list.Prepare(&error), qPrintable(error));
        int asked = 0;
        list.OnProgress = [&](const QString &, int page, int) { return page == 0 && ++asked < 2; };
        QVERIFY(!list.ExportPng(PathFor(QStringLiteral("a4-%1.png")), 600, &error));
        QCOMPARE(error, QStringLiteral("导出已取消。"));
        QCOMPARE(asked, 2);
        QVERIFY(!QFile::exists(PathFor(QStringLiteral("a4-1.png"))));

        // The first page at 150 dpi: compressed, well under its raw size.
        list.OnProgress = nullptr;
        QVERIFY2(list.ExportPng(PathFor(QStringLiteral("list-%1.png")), 150, &error), qPrintable(error));
        const qint64 raw = qint64(qRound(210 / 25.4 * 150)) * qRound(297 / 25.4 * 150) * 4;
        QVERIFY2(QFileInfo(PathFor(QStringLiteral("list-1.png"))).size() < raw / 8,
                 qPrintable(QString::number(QFileInfo(PathFor(QStringLiteral("list-1.png"))).size())));
        QVERIFY(!list.ExportPng(PathFor(QStringLiteral("x.png")), 0, &error));
    }

    // The delivered box labels: three across and eight down on A4, the first line of a sheet
    // side by side; their Code 128 symbols scan from images of 150 and 300 dpi.
    void boxLabelsSitSideBySideAndScan()
    {
        const int rows = 30;
        const QStringList fields{QStringLiteral("Code"), QStringLiteral("Name"), QStringLiteral("Arcdate"),
                                 QStringLiteral("Retention")};
        auto archives = Rows(fields, rows, [](int row, int f) -> QVariant {
            switch (f) {
            case 0:
                return QStringLiteral("WS-2024-BGS-%1").arg(row, 4, 10, QLatin1Char('0'));
            case 1:
                return Long(QStringLiteral("关于档案管理工作的请示与批复"), row);
            case 2:
                return QDateTime(QDate(2024, 3, 1), QTime(0, 0));
            default:
                return row % 2 ? QStringLiteral("D30") : QString();
            }
        });
        TReportEngine engine;
        QString error;
        QVERIFY2(engine.LoadFromBytes(Delivered(QStringLiteral("labels.pzr")), &error), qPrintable(error));
        engine.AddDataSet(QStringLiteral("d0"), archives.get());
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        QCOMPARE(engine.PageCount(), 2);
        std::vector<QPointF> codes;
        QStringList texts;
        for (const Object &item : engine.PageItems(0)) {
            if (item.name == QLatin1String("Code"))
                codes.push_back(item.rect.topLeft());
            texts << item.text;
        }
        QCOMPARE(int(codes.size()), 24);
        QCOMPARE(codes[1].y(), codes[0].y());
        QCOMPARE(codes[2].y(), codes[0].y());
        QVERIFY(qAbs(codes[1].x() - codes[0].x() - 66) < 1e-6);
        QVERIFY(qAbs(codes[3].y() - codes[0].y() - 34.5) < 1e-6);
        QCOMPARE(codes[3].x(), codes[0].x());
        QVERIFY(texts.contains(QStringLiteral("年度：2024　保管期限：定期30年")));
        QVERIFY(texts.contains(QStringLiteral("年度：2024　")));

        // A label's symbol has modules of 0.28 mm: three pixels each at 300 dpi.
        QCOMPARE(ScannedCodes(engine, PathFor(QStringLiteral("labels-300-%1.png")), 300), FirstCodes(24));
    }

    // A symbol with modules of two pixels or more at 150 dpi scans from an image of 150 dpi
    // too; the designer's warning marks symbols too narrow for any image.
    void wideBarcodesScanAt150Dpi()
    {
        auto archives = Rows({QStringLiteral("Code")}, 6, [](int row, int) {
            return QVariant(QStringLiteral("WS-2024-BGS-%1").arg(row, 4, 10, QLatin1Char('0')));
        });
        TReportEngine engine;
        engine.AddDataSet(QStringLiteral("d0"), archives.get());
        Band *band = engine.Document().pages[0]->AddBand(BandKind::MasterData, QStringLiteral("Rows"));
        band->dataSet = QStringLiteral("d0");
        band->height = 30;
        Object *bars = band->AddObject(ObjectKind::Barcode, QStringLiteral("Bars"));
        bars->text = QStringLiteral("[d0.Code]");
        bars->rect = QRectF(20, 5, 90, 18);
        QCOMPARE(ScannedCodes(engine, PathFor(QStringLiteral("wide-150-%1.png")), 150), FirstCodes(6));
        QVERIFY(BarcodeScanProblem(bars->barcodeType, bars->text, 90, 18).isEmpty());
        QVERIFY(BarcodeScanProblem(bars->barcodeType, bars->text, 59, 11.5).isEmpty());
        QVERIFY(BarcodeScanProblem(bars->barcodeType, bars->text, 30, 11.5).contains(QStringLiteral("太窄")));
    }

    // The delivered overdue notice: one page per borrower with overdue lendings, whatever
    // order the lendings come in, listing only that borrower's overdue lendings.
    void overdueNoticeGivesEachBorrowerAPage()
    {
        const QDate today = QDate::currentDate();
        const QStringList fields{QStringLiteral("ArcCode"),   QStringLiteral("ArcName"),
                                 QStringLiteral("Borrower"),  QStringLiteral("Bordept"),
                                 QStringLiteral("Lendate"),   QStringLiteral("Headline"),
                                 QStringLiteral("Returndate")};
        const QStringList borrowers{QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五")};
        // Rows in lending order, the borrowers taking turns; 王五 has returned everything and
        // the fourth row of each other borrower is not due yet.
        auto lendings = Rows(fields, 12, [&](int row, int f) -> QVariant {
            const QString borrower = borrowers[(row - 1) % 3];
            switch (f) {
            case 0:
                return QStringLiteral("JY-%1").arg(row, 3, 10, QLatin1Char('0'));
            case 1:
                return QStringLiteral("档案%1").arg(row);
            case 2:
                return borrower;
            case 3:
                return QStringLiteral("办公室");
            case 4:
                return QDateTime(today.addDays(-60), QTime(0, 0));
            case 5:
                return QDateTime(today.addDays(row > 9 ? 5 : -10 - row), QTime(0, 0));
            default:
                return borrower == QStringLiteral("王五") ? QVariant(QDateTime(today, QTime(0, 0)))
                                                          : QVariant();
            }
        });
        TReportEngine engine;
        QString error;
        QVERIFY2(engine.LoadFromBytes(Delivered(QStringLiteral("notice.pzr")), &error), qPrintable(error));
        engine.AddDataSet(QStringLiteral("d0"), lendings.get());
        AnswerCompany(engine);
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        QCOMPARE(engine.PageCount(), 2);
        // Within a borrower the earliest due first.
        const QStringList expected[] = {
            {QStringLiteral("JY-007"), QStringLiteral("JY-004"), QStringLiteral("JY-001")},
            {QStringLiteral("JY-008"), QStringLiteral("JY-005"), QStringLiteral("JY-002")}};
        // Ordered by borrower: 张三 (U+5F20) before 李四 (U+674E).
        const QString names[] = {QStringLiteral("张三"), QStringLiteral("李四")};
        for (int p = 0; p < 2; ++p) {
            QStringList codes;
            QString to;
            for (const Object &item : engine.PageItems(p)) {
                if (item.name == QLatin1String("ArcCode"))
                    codes << item.text;
                if (item.name == QLatin1String("To"))
                    to = item.text;
                if (item.name == QLatin1String("Count"))
                    QCOMPARE(item.text, QStringLiteral("共 3 件。"));
            }
            QCOMPARE(to, QStringLiteral("办公室 %1：").arg(names[p]));
            QCOMPARE(codes, expected[p]);
        }
    }

    // Printing into a PDF file, which makes no copies itself: the copies are pages of their
    // own, collated or not; a paper other than the template's takes each page scaled into it.
    void printingHonoursCopiesAndPaper()
    {
        auto archives = LongArchives(40);
        TReportEngine engine;
        QString error;
        QVERIFY(engine.LoadFromBytes(Delivered(QStringLiteral("archives.pzr")), &error));
        engine.AddDataSet(QStringLiteral("d0"), archives.get());
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        const int pages = engine.PageCount();
        QVERIFY(pages >= 2);
        const auto info = [](const QString &pdf) {
            return QString::fromUtf8(Run(QStringLiteral("pdfinfo"), {pdf}));
        };
        for (const bool collate : {true, false}) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(PathFor(QStringLiteral("copies-%1.pdf").arg(collate)));
            printer.setCopyCount(3);
            printer.setCollateCopies(collate);
            QVERIFY2(PrintReport(engine, printer, false, &error), qPrintable(error));
            QVERIFY2(info(printer.outputFileName())
                         .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(3 * pages))),
                     qPrintable(info(printer.outputFileName())));
            const QString text = QString::fromUtf8(
                Run(QStringLiteral("pdftotext"),
                    {QStringLiteral("-raw"), printer.outputFileName(), QStringLiteral("-")}));
            // The first row's code on pages 1, 4, 7 (collated) or 1, 2, 3 (not).
            const QStringList sheets = text.split(QLatin1Char('\f'));
            const QString first = archives->ValueAt(0, 0).toString();
            for (int copy = 0; copy < 3; ++copy)
                QVERIFY2(WithoutBlanks(sheets.value(collate ? copy * pages : copy)).contains(first),
                         qPrintable(sheets.value(collate ? copy * pages : copy).left(300)));
        }
        QPrinter a5(QPrinter::HighResolution);
        a5.setOutputFormat(QPrinter::PdfFormat);
        a5.setOutputFileName(PathFor(QStringLiteral("a5.pdf")));
        a5.setPageSize(QPageSize(QPageSize::A5));
        QVERIFY2(PrintReport(engine, a5, true, &error), qPrintable(error));
        QVERIFY2(info(a5.outputFileName()).contains(QStringLiteral("(A5)")),
                 qPrintable(info(a5.outputFileName())));
        QVERIFY(info(a5.outputFileName())
                    .contains(QRegularExpression(QStringLiteral("Pages:\\s+%1\\b").arg(pages))));

        // A file that cannot be written is reported, not passed off as printed.
        QPrinter nowhere(QPrinter::HighResolution);
        nowhere.setOutputFormat(QPrinter::PdfFormat);
        nowhere.setOutputFileName(PathFor(QStringLiteral("no-such-folder/out.pdf")));
        QVERIFY(!PrintReport(engine, nowhere, false, &error));
        QVERIFY2(error.contains(QStringLiteral("无法")), qPrintable(error));
    }

    // Yes and no print in Chinese.
    void booleansPrintInChinese()
    {
        QCOMPARE(FormatValue(true, QString()), QStringLiteral("是"));
        QCOMPARE(FormatValue(false, QString()), QStringLiteral("否"));
    }
};

PZ_TEST(TestReportOutput)
#include "tst_output.moc"
