// Runs of reports as an office makes them: the delivered templates over many rows with long
// values, templates that loop for ever or do not fit their paper, long runs that are cancelled,
// every export format, barcodes and styles that follow the data.

#include "Barcode.h"
#include "DataSet.h"
#include "Expression.h"
#include "Preview.h"
#include "Render.h"
#include "ReportEngine.h"
#include "ReportModel.h"
#include "ReportSamples.h"
#include "ReportWindows.h"
#include "ScriptedPrompter.h"
#include "TestMain.h"
#include "WorkbookReader.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace Report;
using namespace ReportSamples;

namespace {

// Builds the one-row data set that the delivered lending templates read as "d1". Only Lendept,
// field index 2, gets a value; the other three fields stay null. First() is called so the data set
// starts on its one row.
std::unique_ptr<TDataSet> LendingConditions()
{
    const QStringList fields{QStringLiteral("Lendate1"), QStringLiteral("Lendate2"),
                             QStringLiteral("Lendept"), QStringLiteral("Borrower")};
    auto ds = Rows(fields, 1, [](int, int f) -> QVariant {
        return f == 2 ? QVariant(Long(QStringLiteral("部门"), 0)) : QVariant();
    });
    ds->First();
    return ds;
}

// Returns the program's standard output as UTF-8. If the program cannot start, does not finish
// within 60 seconds, or exits non-zero, it returns the marker "<program failed>" instead, so a
// caller's text check fails and shows the marker.
QString RunTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed>").arg(program);
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The default 40 by 6 rect matches the 6-high band SmallReport builds. The object is returned so
// callers can set further attributes on it, such as visibleExpr.
Object *AddText(Band &band, const QString &name, const QString &text,
                const QRectF &rect = QRectF(0, 0, 40, 6))
{
    Object *object = band.AddObject(ObjectKind::Text, name);
    object->text = text;
    object->rect = rect;
    return object;
}

// A report of one data band over `rows` rows of a data set "d0" with one text field.
struct SmallReport
{
    // Row values are "C" followed by the row number; with three rows the tests expect C1, C2, C3,
    // so numbering starts at 1. The data set is built in the initialiser list, so data.get() is
    // valid before the body hands it to the engine.
    explicit SmallReport(int rows)
        : data(Rows({QStringLiteral("Code")}, rows,
                    [](int row, int) { return QVariant(QStringLiteral("C%1").arg(row)); }))
    {
        engine.AddDataSet(QStringLiteral("d0"), data.get());
        band = engine.Document().pages[0]->AddBand(BandKind::MasterData, QStringLiteral("Rows"));
        band->dataSet = QStringLiteral("d0");
        band->height = 6;
        AddText(*band, QStringLiteral("Code"), QStringLiteral("[d0.Code]"));
    }
    // Declared before engine, so it is destroyed after it, because the engine keeps the raw
    // pointer from AddDataSet for its whole life.
    std::unique_ptr<TDataSet> data;
    TReportEngine engine;
    // Points into the engine's document, so it stays valid only as long as engine does; tests edit
    // its filter and objects between Prepare calls.
    Band *band = nullptr;
};

// Built once on first use and then shared. \p{Han} matches any single Han character, so a text
// counts as Chinese when it holds at least one.
const QRegularExpression &Chinese()
{
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return han;
}

} // namespace

// Each private slot is a Qt Test case, and each slot ending in _data supplies the rows for the
// slot of the same name. m_dir lives as long as the test object, so every exported file of the run
// lands in one temporary directory.
class TestReportRuns : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Joins a file name onto the temporary directory; the name may keep %1 placeholders for
    // exporters that write one file per page.
    QString PathFor(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void initTestCase()
    {
        // Runs once before any case, so later previews find the report windows. The directory must
        // be valid because every export writes into it.
        InstallReportWindows();
        QVERIFY(m_dir.isValid());
    }

    // Every value of the delivered templates prints whole, however long: texts wrap, rows
    // grow to their tallest cell, the cells of a row keep one height, rows never overlap and
    // never run into the page footer; a row that does not fit starts the next page.
    void deliveredTemplatesPrintEveryValueWhole_data()
    {
        // Each row pairs a delivered template file with the name of the band whose objects make up
        // one printed row.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("band");
        QTest::newRow("档案目录") << "archives.pzr"
                                  << "Archives";
        QTest::newRow("借阅登记表") << "lends.pzr"
                                    << "Lends";
        QTest::newRow("逾期未还清单") << "overdue.pzr"
                                      << "Overdue";
    }
    void deliveredTemplatesPrintEveryValueWhole()
    {
        QFETCH(QString, file);
        QFETCH(QString, band);
        // 500 rows of long values spread over many pages; the check that follows requires more
        // than 10 pages, so page breaks are exercised.
        const int rows = 500;
        auto archives = LongArchives(rows);
        auto lendings = LongLendings(rows, QDate::currentDate());
        auto conditions = LendingConditions();
        TReportEngine engine;
        QString error;
        QVERIFY2(engine.LoadFromBytes(Delivered(file), &error), qPrintable(error));
        // The archives template reads archive rows; both lending templates read the lending rows.
        engine.AddDataSet(QStringLiteral("d0"),
                          file == QLatin1String("archives.pzr") ? archives.get() : lendings.get());
        engine.AddDataSet(QStringLiteral("d1"), conditions.get());
        // Claims only names that start with "u_", in any case, by setting handled. The returned
        // text is long and ends with the name in brackets, so every such variable also exercises
        // wrapping.
        engine.OnGetValue = [](const QString &name, bool &handled) {
            handled = name.startsWith(QLatin1String("u_"), Qt::CaseInsensitive);
            return QVariant(QStringLiteral("青岫市第一人民医院档案管理中心（%1）").arg(name));
        };
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        QVERIFY(engine.PageCount() > 10);
        const Page &page = *engine.Document().pages[0];
        // Taken from the first page and applied to all pages: a band object must end at or above
        // the top of the page footer.
        const qreal footerTop = page.ContentRect().bottom() - page.FindBand(BandKind::PageFooter)->height;
        // The first of these names marks where each printed row starts; the other names belong to
        // the same row.
        QStringList names;
        for (const auto &object : engine.Document().FindBand(band)->objects)
            names << object->name;
        int printedRows = 0;
        for (int p = 0; p < engine.PageCount(); ++p) {
            // Reset on each page, so the first row of a page may start anywhere below the top.
            qreal rowBottom = 0;
            for (const Object &item : engine.PageItems(p)) {
                // Every text item on the page must fit its rect, not only those of the band, so
                // headers and footers holding u_ values are checked too.
                if (item.kind == ObjectKind::Text)
                    QVERIFY2(
                        TextFits(item),
                        qPrintable(
                            QStringLiteral("第 %1 页 %2 被截断：%3").arg(p + 1).arg(item.name, item.text)));
                if (!names.contains(item.name))
                    continue;
                // The 1e-6 tolerance absorbs rounding in the summed row heights.
                QVERIFY2(item.rect.bottom() <= footerTop + 1e-6, qPrintable(item.name));
                // Relies on PageItems listing a row's other objects after its first-named object.
                // Each first-named object counts as one printed row and sets the bottom the rest
                // of the row must share.
                if (item.name == names.front()) {
                    QVERIFY(item.rect.top() >= rowBottom - 1e-6); // below the row before
                    rowBottom = item.rect.bottom();
                    ++printedRows;
                } else {
                    // QCOMPARE compares floating values fuzzily, so this demands the same bottom
                    // up to rounding.
                    QCOMPARE(item.rect.bottom(), rowBottom); // one height per row
                }
            }
        }
        // The overdue list holds the rows not returned and past their due date.
        QCOMPARE(printedRows, file == QLatin1String("overdue.pzr") ? 334 : rows);
        // QString::arg fills the lowest placeholder, so for Lends this gives "Lends-%2.png". The
        // following arg("%1") turns %2 into %1, and the path becomes "Lends-%1.png" with one
        // placeholder left for the exporter's page number.
        const QString pattern = PathFor(QStringLiteral("%1-%2.png").arg(band));
        QVERIFY2(engine.ExportPng(pattern.arg(QStringLiteral("%1")), 50, &error), qPrintable(error));
    }

    // An expression or script that never ends is stopped after the time limit, with the usual
    // message naming the object; the program stays usable.
    void endlessCodeStops_data()
    {
        // Columns are the document script, the Code object's text, the band filter, and the text
        // the error message must hold.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("named");
        QTest::newRow("expression") << ""
                                    << "[(function () { for (;;) {} })()]"
                                    << ""
                                    << "“Code”";
        // The script loops on its own while the text is ordinary, so the message must name the
        // script instead of an object.
        QTest::newRow("script") << "var n = 0; while (true) { ++n; }"
                                << "[d0.Code]"
                                << ""
                                << "脚本";
        // Spin only loops when the Code text calls it; d0.Code is a non-empty string and counts as
        // true, so the message names “Code”.
        QTest::newRow("script function") << "function Spin(x) { while (x) {} return x; }"
                                         << "[Spin(d0.Code)]"
                                         << ""
                                         << "“Code”";
        // The filter loops, so the message must name the band “Rows”.
        QTest::newRow("filter") << ""
                                << "[d0.Code]"
                                << "(function () { for (;;) {} })()"
                                << "“Rows”";
    }
    void endlessCodeStops()
    {
        QFETCH(QString, script);
        QFETCH(QString, text);
        QFETCH(QString, filter);
        QFETCH(QString, named);
        // Lowers the limit to 300 so that stopping takes little time. The scope guard restores the
        // saved limit on every exit, including an early return from a failed QVERIFY, so later
        // cases run with the delivered limit.
        const int limit = ExpressionEngine::TimeLimit();
        ExpressionEngine::SetTimeLimit(300);
        const auto restore = qScopeGuard([limit] { ExpressionEngine::SetTimeLimit(limit); });
        SmallReport report(3);
        report.engine.Document().script = script;
        report.band->objects.front()->text = text;
        report.band->filter = filter;
        QElapsedTimer clock;
        clock.start();
        QString error;
        QVERIFY(!report.engine.Prepare(&error));
        // A stop must come long before 5000 ms, even though a row's code may run for each of the
        // three rows.
        QVERIFY(clock.elapsed() < 5000);
        QVERIFY2(error.contains(named) && error.contains(QStringLiteral("已被停止")), qPrintable(error));
        // The engine runs again afterwards.
        report.engine.Document().script.clear();
        report.band->filter.clear();
        report.band->objects.front()->text = QStringLiteral("[d0.Code]");
        QVERIFY2(report.engine.Prepare(&error), qPrintable(error));
        QCOMPARE(report.engine.PageTexts(0), (QStringList{"C1", "C2", "C3"}));
    }

    // With the limit as delivered, a preview of an endless expression ends with its message
    // well within ten seconds.
    void endlessPreviewEndsWithMessage()
    {
        // The time limit is not changed here, so the delivered value must still end the loop in
        // time.
        SmallReport report(1);
        report.band->objects.front()->text = QStringLiteral("[(function () { while (1) {} })()]");
        // Created before ShowPreview so it catches whatever the preview shows. The test then
        // expects that no dialog was recorded and that the prompter's last text names “Code”.
        ScriptedPrompter prompter;
        QElapsedTimer clock;
        clock.start();
        report.engine.ShowPreview();
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(prompter.Dialogs().isEmpty());
        QVERIFY2(prompter.LastText().contains(QStringLiteral("“Code”")), qPrintable(prompter.LastText()));
    }

    // Geometry that cannot be printed is refused with a message saying what, when the template
    // is read (numbers that are no lengths) or when it is run (bands that do not fit).
    void badGeometryIsRefused_data()
    {
        // Columns are the XML, whether LoadFromBytes accepts it, and a text the error must hold.
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("loads");
        QTest::addColumn<QString>("says");
        // head and tail wrap the header, footer and summary rows around a data band bound to d0.
        const QByteArray head = "<pzreport><page>";
        const QByteArray tail =
            "<band kind=\"MasterData\" name=\"Rows\" dataset=\"d0\"><text name=\"Code\">[d0.Code]</text>"
            "</band></page></pzreport>";
        // Numbers that are no lengths are refused at read time, and the message quotes the
        // attribute as written.
        QTest::newRow("nan width") << QByteArray(
                                          "<pzreport><page><band kind=\"MasterData\" name=\"Rows\"><text "
                                          "name=\"Code\" width=\"nan\"/></band></page></pzreport>")
                                   << false << "width=\"nan\"";
        QTest::newRow("inf height") << QByteArray("<pzreport><page><band kind=\"MasterData\" name=\"Rows\" "
                                                  "height=\"inf\"/></page></pzreport>")
                                    << false << "height=\"inf\"";
        QTest::newRow("huge margin") << QByteArray("<pzreport><page left=\"1e30\"/></pzreport>") << false
                                     << "left=\"1e30\"";
        // A negative height is also refused at read time, but this message names the object, not
        // the attribute.
        QTest::newRow("negative size")
            << QByteArray("<pzreport><page><band kind=\"MasterData\" name=\"Rows\"><text "
                          "name=\"Code\" height=\"-3\"/></band></page></pzreport>")
            << false << "“Code”";
        // loads is true here: reading accepts the template, and Prepare must refuse it, naming the
        // band.
        QTest::newRow("data band taller than page")
            << QByteArray("<pzreport><page><band kind=\"MasterData\" name=\"Rows\" dataset=\"d0\" "
                          "height=\"300\"/></page></pzreport>")
            << true << "“Rows”";
        // The header and footer take 200 + 80 = 280 before any data row; the message must hold 页眉.
        QTest::newRow("header taller than page")
            << head +
                   "<band kind=\"PageHeader\" name=\"Head\" height=\"200\"/><band kind=\"PageFooter\" "
                   "name=\"Foot\" height=\"80\"/>" +
                   tail
            << true << "页眉";
        // The header and summary together take 150 + 150 = 300; the message names the summary
        // band.
        QTest::newRow("summary does not fit beside header")
            << head +
                   "<band kind=\"PageHeader\" name=\"Head\" height=\"150\"/><band kind=\"ReportSummary\" "
                   "name=\"Total\" height=\"150\"/>" +
                   tail
            << true << "“Total”";
        // The left and right margins add up to 150 + 60 = 210.
        QTest::newRow("margins leave nothing")
            << QByteArray("<pzreport><page left=\"150\" right=\"60\"/></pzreport>") << true << "页边距";
    }
    void badGeometryIsRefused()
    {
        QFETCH(QByteArray, xml);
        QFETCH(bool, loads);
        QFETCH(QString, says);
        // d0 is registered before loading, and the loaded templates bind their data band to d0.
        // 500 rows mean a band that fits would need many pages.
        SmallReport report(500);
        QString error;
        QCOMPARE(report.engine.LoadFromBytes(xml, &error), loads);
        // A refused read has already filled error; otherwise Prepare must fail and fill it.
        if (loads)
            QVERIFY(!report.engine.Prepare(&error));
        QVERIFY2(error.contains(says) && error.contains(Chinese()), qPrintable(error));
        // Either way no pages are left, even when earlier preparation made none.
        QCOMPARE(report.engine.PageCount(), 0);
    }

    // Messages of the engine are Chinese, and the report's title names its documents.
    void messagesAreChineseAndTitleNamesDocuments()
    {
        // Each text must fail Prepare: a dangling operator, a member path that does not exist, an
        // aggregate over a name that nothing defines, and an unclosed parenthesis.
        const char *broken[] = {"[d0.Code +]", "[d0.Code.no.such]", "[SUM(d0.Code, Nowhere)]", "[(1]"};
        for (const char *text : broken) {
            // A fresh report for each text, so one failure cannot leak into the next.
            SmallReport report(2);
            report.band->objects.front()->text = QString::fromLatin1(text);
            QString error;
            QVERIFY(!report.engine.Prepare(&error));
            // Checks only the part before any "Error", leaving room for text the expression engine
            // passes on. indexOf gives -1 when there is none, and left(-1) returns the whole
            // string, so then the whole message is checked.
            const QString withoutEngineText = error.left(error.indexOf(QStringLiteral("Error")));
            QVERIFY2(withoutEngineText.contains(Chinese()), qPrintable(error));
            // Word boundaries keep these English words from matching inside longer words.
            QVERIFY2(!withoutEngineText.contains(
                         QRegularExpression(QStringLiteral("\\b(the|is|not|cannot|failed)\\b"))),
                     qPrintable(error));
        }
        SmallReport report(2);
        // With no title set, Title() returns the document name; SetTitle then overrides it for the
        // PDF and the preview caption.
        report.engine.Document().name = QStringLiteral("设计名");
        QCOMPARE(report.engine.Title(), QStringLiteral("设计名"));
        report.engine.SetTitle(QStringLiteral("档案借阅汇总"));
        const QString pdf = PathFor(QStringLiteral("titled.pdf"));
        QString error;
        QVERIFY2(report.engine.ExportPdf(pdf, &error), qPrintable(error));
        // pdfinfo prints the document information, and its Title field must carry the title set
        // above.
        QVERIFY2(RunTool(QStringLiteral("pdfinfo"), {pdf})
                     .contains(QRegularExpression(QStringLiteral("Title:\\s+档案借阅汇总"))),
                 qPrintable(RunTool(QStringLiteral("pdfinfo"), {pdf})));
        ScriptedPrompter prompter;
        QString caption;
        // Records the window caption and accepts, so ShowPreview returns.
        prompter.OnDialog([&](QDialog &dialog) {
            caption = dialog.windowTitle();
            return int(QDialog::Accepted);
        });
        report.engine.ShowPreview();
        QCOMPARE(caption, QStringLiteral("档案借阅汇总"));
    }

    // The preview opens with the page as wide as the window allows, without a horizontal
    // scroll bar, also after the window changes size and when 页宽 is chosen again.
    void previewOpensAtPageWidth()
    {
        // 200 rows give several pages, so the scroll area has a tall widget to show.
        SmallReport report(200);
        ScriptedPrompter prompter;
        QStringList problems;
        prompter.OnDialog([&](QDialog &dialog) {
            auto *scroll = dialog.findChild<QScrollArea *>(QStringLiteral("scrPage"));
            auto *zoom = dialog.findChild<QComboBox *>(QStringLiteral("cmbZoom"));
            // processEvents lets pending resize and layout events run before measuring. The page
            // must never exceed the viewport but must fill at least 90% of it; in a 1000 px
            // viewport it may be 900 to 1000 px wide.
            const auto check = [&](const QString &when) {
                QCoreApplication::processEvents();
                const int room = scroll->viewport()->width();
                const int page = scroll->widget()->width();
                if (zoom->currentText() != QStringLiteral("页宽"))
                    problems << when + QStringLiteral(": zoom box says ") + zoom->currentText();
                if (scroll->horizontalScrollBar()->isVisible() || page > room)
                    problems << when + QStringLiteral(": page %1 px in %2 px").arg(page).arg(room);
                if (page < room * 0.9)
                    problems
                        << when + QStringLiteral(": page %1 px is a thumbnail in %2 px").arg(page).arg(room);
            };
            check(QStringLiteral("opened"));
            // First a narrow, tall window, then a wide, short one: the page width must follow
            // both.
            dialog.resize(640, 900);
            check(QStringLiteral("narrow"));
            dialog.resize(1100, 500);
            check(QStringLiteral("wide"));
            // setCurrentIndex does not emit activated, which QComboBox sends only for user
            // choices, so the signal is emitted by hand. Going to index 4 and back to 0 chooses
            // the page width again; the check requires that entry to read 页宽.
            zoom->setCurrentIndex(4);
            emit zoom->activated(4);
            zoom->setCurrentIndex(0);
            emit zoom->activated(0);
            check(QStringLiteral("chosen again"));
            return int(QDialog::Accepted);
        });
        report.engine.ShowPreview();
        // Only the preview itself may open a dialog.
        QCOMPARE(prompter.Dialogs().size(), 1);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // Preparing and exporting tell their progress and can be cancelled; a cancelled export
    // leaves an earlier file of the same name as it was.
    void longRunsShowProgressAndCancel()
    {
        // 20000 rows make the run long enough for many progress calls; at least one per row is
        // expected.
        SmallReport report(20000);
        QList<int> done;
        int stopAt = -1;
        // The return value tells the engine whether to go on. Once stopAt is set, the callback
        // answers false at the first step of stopAt or more; with 3 it cancels at step 3.
        report.engine.OnProgress = [&](const QString &what, int step, int total) {
            if (!what.contains(Chinese()) || total <= 0)
                return false;
            done << step;
            return stopAt < 0 || step < stopAt;
        };
        QString error;
        QVERIFY2(report.engine.Prepare(&error), qPrintable(error));
        QVERIFY(done.size() >= 20000);
        // Recorded steps must never go down during one run.
        QVERIFY(std::is_sorted(done.begin(), done.end()));
        QVERIFY(!report.engine.WasCancelled());
        // Kept to show that a cancelled export leaves the prepared pages untouched.
        const int pages = report.engine.PageCount();

        const QString pdf = PathFor(QStringLiteral("cancelled.pdf"));
        {
            QFile earlier(pdf);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }
        stopAt = 3;
        QVERIFY(!report.engine.ExportPdf(pdf, &error));
        QVERIFY(report.engine.WasCancelled());
        QFile earlier(pdf);
        QVERIFY(earlier.open(QIODevice::ReadOnly));
        QCOMPARE(earlier.readAll(), QByteArray("earlier"));
        // The callback still stops at step 3, so the xlsx export is cancelled too and must leave
        // no file behind.
        QVERIFY(!report.engine.ExportXlsx(PathFor(QStringLiteral("cancelled.xlsx")), &error));
        QVERIFY(!QFile::exists(PathFor(QStringLiteral("cancelled.xlsx"))));
        QCOMPARE(report.engine.PageCount(), pages);

        // At 100 the cancel comes during Prepare itself, and a cancelled preparation drops all
        // pages, even those of the run before.
        stopAt = 100;
        QVERIFY(!report.engine.Prepare(&error));
        QVERIFY(report.engine.WasCancelled());
        QCOMPARE(report.engine.PageCount(), 0);
    }

    // Every export format writes a file that its own reader takes.
    void exportsEveryFormat()
    {
        // 60 rows of long values; the delivered archives template must need more than one page for
        // them.
        auto archives = LongArchives(60);
        TReportEngine engine;
        QString error;
        QVERIFY(engine.LoadFromBytes(Delivered(QStringLiteral("archives.pzr")), &error));
        engine.AddDataSet(QStringLiteral("d0"), archives.get());
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        const int pages = engine.PageCount();
        QVERIFY(pages > 1);

        // The %1 in the name is filled per page, and 40 is the resolution.
        QVERIFY2(engine.ExportJpeg(PathFor(QStringLiteral("page-%1.jpg")), 40, &error), qPrintable(error));
        QImage jpeg;
        QVERIFY(jpeg.load(PathFor(QStringLiteral("page-%1.jpg")).arg(pages), "JPEG"));
        // The expected size treats 40 as dots per inch on a 210 by 297 mm page: 210 / 25.4 × 40 ≈
        // 330.7, rounded to 331, and 297 / 25.4 × 40 ≈ 467.7, rounded to 468. The file loaded is
        // the one numbered with the page count.
        QCOMPARE(jpeg.size(), QSize(qRound(210 / 25.4 * 40), qRound(297 / 25.4 * 40)));

        const QString xlsx = PathFor(QStringLiteral("list.xlsx"));
        QVERIFY2(engine.ExportXlsx(xlsx, &error), qPrintable(error));
        TWorkbookReader reader(xlsx);
        const TSheet sheet = reader.ReadSheet(0);
        // The sheet's first row is the company name; every row as its cells' texts.
        QList<QStringList> rows{sheet.Titles};
        // Each cell value is turned into text with CellText, so the rows compare as strings.
        for (const QVariantList &values : sheet.AllRows()) {
            QStringList texts;
            for (const QVariant &value : values)
                texts << CellText(value);
            rows << texts;
        }
        QStringList all;
        // Each row is joined with '|' into one string, so one pattern or filter can look across
        // its cells.
        for (const QStringList &row : rows)
            all << row.join(QLatin1Char('|'));
        // One header row, then the rows in order, each value whole in its own cell.
        QCOMPARE(all.filter(QStringLiteral("档案编号")).size(), 1);
        // QStringList::indexOf with a regular expression needs a match of the whole string, hence
        // the .* at both ends.
        const int first = int(all.indexOf(QRegularExpression(QStringLiteral(".*WS-2024-XYZ-00001-.*"))));
        // Must be above 0 because index 0 holds the title row; on failure the first eight rows are
        // shown.
        QVERIFY2(first > 0, qPrintable(all.mid(0, 8).join(QLatin1Char('\n'))));
        // Row 1's long values must appear as complete cells, not cut or split.
        QVERIFY(rows[first].contains(Long(QStringLiteral("关于档案管理工作的请示与批复"), 1)));
        QVERIFY(rows[first].contains(Long(QStringLiteral("存放地点"), 1)));
        // The 60th data row lies exactly 59 rows further down, so no row is missing or inserted in
        // between.
        QVERIFY(all[first + 59].contains(QStringLiteral("WS-2024-XYZ-00060")));

        const QString html = PathFor(QStringLiteral("list.html"));
        QVERIFY2(engine.ExportHtml(html, &error), qPrintable(error));
        QFile page(html);
        QVERIFY(page.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(page.readAll());
        // The page title comes from the template.
        QVERIFY(text.contains(QStringLiteral("<title>档案目录</title>")));
        // One page element for each prepared page.
        QCOMPARE(int(text.count(QStringLiteral("class=\"page\""))), pages);
        // The last row's long value reaches the HTML whole.
        QVERIFY(text.contains(Long(QStringLiteral("存放地点"), 60)));
    }

    // The symbologies through the barcode library: sizes with their quiet zones, check
    // digits, set switching, and a message for what a symbology cannot hold.
    void barcodeSymbologies_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSizeF>("modules"); // width (and height for 2D) with quiet zones; 0: an error
        // The text printed under the bars.
        QTest::addColumn<QString>("human");
        // Quiet zone widths in modules, left and right.
        QTest::addColumn<int>("quietLeft");
        QTest::addColumn<int>("quietRight");
        // Start B, A, B, code C, four digit pairs, check, stop: 11 * 9 + 13, quiet zones 10 + 10.
        QTest::newRow("Code 128 switches to set C")
            << "Code128"
            << "AB12345678" << QSizeF(132, 0) << "AB12345678" << 10 << 10;
        // Han characters are outside Code 128's character sets, so an error is expected.
        QTest::newRow("Code 128 other text") << "Code128"
                                             << "档案" << QSizeF() << "" << 0 << 0;
        // Version 1 is 21 modules square; adding 4 on each side gives 29.
        QTest::newRow("QR version 1") << "QR"
                                      << "A-0001" << QSizeF(29, 29) << "" << 4 << 4;
        // A 10 by 10 symbol with a 1-module zone on each side gives 12.
        QTest::newRow("Data Matrix 10x10") << "DataMatrix"
                                           << "A01" << QSizeF(12, 12) << "" << 1 << 1;
        // Check digit: odd-placed digits 5+0+2+4+2+4 = 17, even-placed 9+1+3+1+3+5 = 22, times 3
        // is 66; 83 + 7 = 90, so the check digit is 7. The width is 11 + 95 + 7 = 113.
        QTest::newRow("EAN-13 adds its check digit")
            << "EAN13"
            << "590123412345" << QSizeF(113, 0) << "5901234123457" << 11 << 7;
        QTest::newRow("EAN-13 wrong length") << "EAN13"
                                             << "12345" << QSizeF() << "" << 0 << 0;
        // The correct check digit is 7, so the 8 must be refused.
        QTest::newRow("EAN-13 wrong check digit") << "EAN13"
                                                  << "5901234123458" << QSizeF() << "" << 0 << 0;
        // QSizeF(0, 0) is valid, so this row takes the success path but compares no size; only the
        // starred human text and the quiet zones are checked.
        QTest::newRow("Code 39") << "Code39"
                                 << "PZ-12" << QSizeF(0, 0) << "*PZ-12*" << 10 << 10;
        // Lower-case letters and @ are not in the Code 39 character set.
        QTest::newRow("Code 39 other text") << "Code39"
                                            << "a@b" << QSizeF() << "" << 0 << 0;
    }
    void barcodeSymbologies()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QSizeF, modules);
        QFETCH(QString, human);
        QFETCH(int, quietLeft);
        QFETCH(int, quietRight);
        const BarcodeSymbol symbol = EncodeBarcode(type, text);
        // QSizeF() has negative sides and is invalid, which marks an expected failure: no bars,
        // and a Chinese message quoting the input.
        if (!modules.isValid()) {
            QVERIFY(symbol.bars.empty());
            QVERIFY2(symbol.error.contains(text) && symbol.error.contains(Chinese()),
                     qPrintable(symbol.error));
            return;
        }
        QVERIFY2(symbol.error.isEmpty(), qPrintable(symbol.error));
        QVERIFY(!symbol.bars.empty());
        // One-dimensional rows give height 0, so only their widths are compared.
        if (modules.width() > 0)
            QCOMPARE(symbol.size.width(), modules.width());
        if (modules.height() > 0)
            QCOMPARE(symbol.size.height(), modules.height());
        QCOMPARE(symbol.humanText, human);
        // Nothing dark in the quiet zones, and bars right after them.
        qreal left = symbol.size.width(), right = 0;
        for (const QRectF &bar : symbol.bars) {
            left = std::min(left, bar.left());
            right = std::max(right, bar.right());
        }
        // The leftmost bar must start right after the left zone, and the rightmost must end right
        // before the right zone. For EAN-13 the bars span 11 to 106 of 113.
        QCOMPARE(left, qreal(quietLeft));
        QCOMPARE(symbol.size.width() - right, qreal(quietRight));
    }

    // Templates name the symbology in the type attribute; an unknown one is a message.
    void barcodeTypeAttribute()
    {
        TReportEngine engine;
        QString error;
        QVERIFY2(
            engine.LoadFromBytes("<pzreport><page><band kind=\"ReportTitle\" name=\"T\" height=\"40\">"
                                 "<barcode name=\"B\" width=\"40\" height=\"40\" type=\"qr\">[1+1]</barcode>"
                                 "</band></page></pzreport>",
                                 &error),
            qPrintable(error));
        // The lower-case "qr" is read as "QR" and written back in that form.
        QCOMPARE(engine.Document().FindObject(QStringLiteral("B"))->barcodeType, QStringLiteral("QR"));
        QVERIFY(engine.SaveToBytes().contains("type=\"QR\""));
        // An unknown symbology is refused when the template is read.
        QVERIFY(
            !engine.LoadFromBytes("<pzreport><page><band kind=\"ReportTitle\" name=\"T\"><barcode name=\"B\" "
                                  "type=\"PDF417\"/></band></page></pzreport>",
                                  &error));
        // The message must name both the unknown type and EAN13, one of the accepted names.
        QVERIFY2(error.contains(QStringLiteral("PDF417")) && error.contains(QStringLiteral("EAN13")),
                 qPrintable(error));
    }

    // Colour, fill, weight and visibility of an object follow expressions; a data band's
    // filter leaves rows out of the print and out of its counts.
    void stylesFollowTheData()
    {
        SmallReport report(6);
        Band &band = *report.band;
        // Rows C1 to C6 are made, and the filter drops C2.
        band.filter = QStringLiteral("d0.Code != 'C2'");
        Object &code = *band.objects.front();
        // An empty result leaves the default. So C3 is red and C4 has a yellow fill, and the
        // string comparison makes only C5 and C6 bold, since 'C5' >= 'C5' and 'C6' >= 'C5'.
        code.colorExpr = QStringLiteral("d0.Code == 'C3' ? '#c00000' : ''");
        code.fillExpr = QStringLiteral("d0.Code == 'C4' ? 'yellow' : ''");
        code.boldExpr = QStringLiteral("d0.Code >= 'C5'");
        // The mark prints only beside C6.
        AddText(band, QStringLiteral("Mark"), QStringLiteral("!"), QRectF(50, 0, 10, 6))->visibleExpr =
            QStringLiteral("d0.Code == 'C6'");
        Band *summary =
            report.engine.Document().pages[0]->AddBand(BandKind::ReportSummary, QStringLiteral("Sum"));
        // Both counts must skip the filtered row: 6 rows minus C2 leaves 5, hence "5 5".
        AddText(*summary, QStringLiteral("Count"), QStringLiteral("[COUNT(Rows)] [Line]"));
        QString error;
        QVERIFY2(report.engine.Prepare(&error), qPrintable(error));
        QCOMPARE(report.engine.PageTexts(0), (QStringList{"C1", "C3", "C4", "C5", "C6", "!", "5 5"}));
        QMap<QString, Object> items;
        // Keyed by text; every text on this page is unique.
        for (const Object &item : report.engine.PageItems(0))
            items.insert(item.text, item);
        // With no colour given, the text prints black.
        QCOMPARE(items["C1"].color, QColor(Qt::black));
        QCOMPARE(items["C3"].color, QColor(0xc0, 0, 0));
        QVERIFY(!items["C3"].fill.isValid());
        QCOMPARE(items["C4"].fill, QColor(Qt::yellow));
        QVERIFY(!items["C4"].font.bold && items["C5"].font.bold && items["C6"].font.bold);

        // A value that is no colour is a message naming the object.
        code.colorExpr = QStringLiteral("'no colour'");
        // A value that is not a colour fails Prepare, and the message starts with the object's
        // name and quotes the value.
        QVERIFY(!report.engine.Prepare(&error));
        QVERIFY2(error.startsWith(QStringLiteral("“Code”")) && error.contains(QStringLiteral("no colour")),
                 qPrintable(error));
        // The new attributes survive a save.
        code.colorExpr = QStringLiteral("d0.Code > 'C' && d0.Code < 'D' ? 'red' : ''");
        // The new colour expression holds && and <, which XML must escape, so the round trip also
        // covers escaping. The whole Code object must compare equal, covering every expression
        // attribute at once.
        TReportEngine reread;
        QVERIFY(reread.LoadFromBytes(report.engine.SaveToBytes(), &error));
        QCOMPARE(*reread.Document().FindObject(QStringLiteral("Code")), code);
        // The filter must survive the save as well.
        QCOMPARE(reread.Document().FindBand(QStringLiteral("Rows"))->filter, band.filter);
    }

    // The overdue list prints the lendings past their due date and not returned, those more
    // than 30 days overdue in red.
    void overdueListMarksLongOverdue()
    {
        // Due dates are relative to today, so the overdue day counts stay fixed whatever day the
        // test runs.
        const QDate today = QDate::currentDate();
        auto lendings = LongLendings(9, today);
        auto conditions = LendingConditions();
        TReportEngine engine;
        QString error;
        QVERIFY(engine.LoadFromBytes(Delivered(QStringLiteral("overdue.pzr")), &error));
        // The title comes from the delivered template.
        QCOMPARE(engine.Title(), QStringLiteral("逾期未还清单"));
        engine.AddDataSet(QStringLiteral("d0"), lendings.get());
        engine.AddDataSet(QStringLiteral("d1"), conditions.get());
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        QStringList days;
        // Collects the Days texts in page order, adding " red" when the colour is #c00000.
        for (const Object &item : engine.PageItems(0))
            if (item.name == QLatin1String("Days"))
                days << item.text + (item.color == QColor(0xc0, 0, 0) ? QStringLiteral(" red") : QString());
        // Rows 1, 4, 7 are 40 days overdue, rows 2, 5, 8 ten; rows 3, 6, 9 are returned.
        QCOMPARE(days, (QStringList{"40 red", "10", "40 red", "10", "40 red", "10"}));
        // The summary line must count the six printed rows.
        QVERIFY(engine.PageTexts(0).contains(QStringLiteral("共 6 条逾期未还记录")));
    }
};

PZ_TEST(TestReportRuns)
#include "tst_runs.moc"
