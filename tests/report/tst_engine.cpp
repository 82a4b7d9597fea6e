// The report engine end to end: templates are laid out over in-memory data sets, exported to
// real PDF files and read back with pdftotext, so every check sees what a printer would get.

#include "DataSet.h"
#include "Preview.h"
#include "Render.h"
#include "ReportEngine.h"
#include "ReportModel.h"
#include "ReportWindows.h"
#include "ScriptedPrompter.h"
#include "TestMain.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>

using namespace Report;

namespace {

// Folder of the delivered templates, fixed when the test is built; Sample reads its list template
// from here.
const QString SampleDir = QStringLiteral(PZ_REPORT_SAMPLES);

// Returns the bytes of the delivered list template, or an empty array if the file cannot be
// opened. initTestCase checks that the array is not empty, so later tests can use it without
// checking again.
QByteArray Sample()
{
    QFile file(SampleDir + QStringLiteral("/archive-list.pzr"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Copies for a row: row % 7 + 1 runs from 1 to 7, e.g. row 1 gives 2, row 6 gives 7 and row 7
// gives 1. Both the data and the expected sums use it, so they cannot disagree.
int CopysOf(int row)
{
    return row % 7 + 1;
}

// Rows numbered from 1: Code "A-0001", Name "Archive 1", Copys row % 7 + 1, a lending date at
// midnight and a time stamp with a time of day.
std::unique_ptr<TDataSet> Archives(int rows, const std::function<QString(int)> &name = {},
                                   const std::function<QString(int)> &category = {})
{
    // The fields are added in the same order as the values handed to LoadRow, because rows are
    // matched to fields by position. The numbers after Code, Name and Category are field sizes.
    auto ds = std::make_unique<TDataSet>();
    ds->AddField(FieldKind::String, QStringLiteral("Code"), 20);
    ds->AddField(FieldKind::WideString, QStringLiteral("Name"), 400);
    ds->AddField(FieldKind::Integer, QStringLiteral("Copys"));
    ds->AddField(FieldKind::String, QStringLiteral("Category"), 20);
    ds->AddField(FieldKind::DateTime, QStringLiteral("Lendate1"));
    ds->AddField(FieldKind::DateTime, QStringLiteral("Stamp"));
    // Rows are only loaded between BeginLoad and EndLoad.
    ds->BeginLoad();
    // Rows count from 1, so the first code is A-0001 and the expected lists in the tests line up
    // with the loop index.
    for (int i = 1; i <= rows; ++i) {
        // One value per field, in field order. The code is padded to four digits, e.g. row 7 gives
        // "A-0007". Category is empty unless a callback is given. Both date fields hold the same
        // day, but only Stamp has a time of day, so tests can tell date-only output from output
        // with a time.
        const QVariant values[] = {
            QStringLiteral("A-%1").arg(i, 4, 10, QLatin1Char('0')),
            name ? name(i) : QStringLiteral("Archive %1").arg(i),
            CopysOf(i),
            category ? category(i) : QString(),
            QDateTime(QDate(2024, 3, 5), QTime(0, 0)),
            QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)),
        };
        // LoadRow reads the six values from the array.
        ds->LoadRow(values);
    }
    ds->EndLoad();
    return ds;
}

// Runs pdftotext with the given arguments and returns its standard output as UTF-8. A timeout or a
// non-zero exit gives a text that starts with "<pdftotext failed" instead of an empty result, so a
// failing comparison shows pdftotext's error output.
QString RunPdftotext(const QStringList &arguments)
{
    QProcess process;
    // The program is found on PATH; initTestCase fails early when it is not there.
    process.start(QStringLiteral("pdftotext"), arguments);
    // Waits at most 60 seconds. A process that never finishes counts the same as one that fails.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>")
            .arg(QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page of a PDF file.
QStringList PdfPages(const QString &pdf)
{
    // With "-" as the output, the text goes to standard output. pdftotext ends every page with a
    // form feed, so splitting on it leaves one extra element after the last page.
    QStringList pages = RunPdftotext({pdf, QStringLiteral("-")}).split(QLatin1Char('\f'));
    // Drops that trailing element, e.g. "a\fb\f" splits into "a", "b", "" and keeps "a", "b".
    // Trimming also drops a tail that holds only blanks or newlines.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Whether a page's text holds a phrase; pdftotext puts spaces between Chinese characters and
// digits in some runs and not in others, so blanks are left out of the comparison.
bool Shows(const QString &text, const QString &phrase)
{
    // Built once for all calls. Only spaces and tabs are removed; newlines stay, so a phrase still
    // cannot match across two lines.
    static const QRegularExpression blanks(QStringLiteral("[ \\t]"));
    // Removes blanks from both sides before searching, so "第 2 页 共 24 页" matches text that
    // pdftotext wrote as "第2页 共24 页".
    return QString(text).remove(blanks).contains(QString(phrase).remove(blanks));
}

// One word as pdftotext places it: page counts from 0, and box is in the units and orientation of
// pdftotext's bounding-box output, where y grows downward.
struct Word
{
    // Index of the page the word is on, counted from 0.
    int page;
    QString text;
    // Rectangle spanned by the word's minimum and maximum x and y.
    QRectF box;
};

// Every word of a PDF with its page and box, as pdftotext finds them.
std::vector<Word> PdfWords(const QString &pdf)
{
    // Words in the order pdftotext lists them: page by page, and within a page in its reading
    // order.
    std::vector<Word> words;
    // -bbox makes pdftotext write an XHTML document with one page element per page and one word
    // element per word, with xMin, yMin, xMax and yMax attributes.
    QXmlStreamReader xml(RunPdftotext({QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    // Starts at -1 so the first page element raises it to 0.
    int page = -1;
    while (!xml.atEnd()) {
        // Only start tags matter. End tags, text and other tokens are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // A page element opens the next page; every word after it belongs to that page.
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            // The word's attributes, read as numbers for the box. A missing attribute becomes 0.
            const auto a = xml.attributes();
            const QPointF topLeft(a.value(QStringLiteral("xMin")).toDouble(),
                                  a.value(QStringLiteral("yMin")).toDouble());
            const QPointF bottomRight(a.value(QStringLiteral("xMax")).toDouble(),
                                      a.value(QStringLiteral("yMax")).toDouble());
            // readElementText reads the word's text and moves past its end tag. The box runs from
            // the minimum corner to the maximum corner.
            words.push_back({page, xml.readElementText(), QRectF(topLeft, bottomRight)});
        }
    }
    return words;
}

// Adds a text object to the band at x 0 and the given y, 6 high and 180 wide by default, in the
// millimetres the page sizes in these tests use. The object is returned so callers can set its
// format, wrapping, font or position.
Object *AddText(Band &band, const QString &name, const QString &text, qreal y = 0, qreal width = 180)
{
    // The band creates the object and keeps it; the returned pointer stays the band's.
    Object *object = band.AddObject(ObjectKind::Text, name);
    object->text = text;
    object->rect = QRectF(0, y, width, 6);
    return object;
}

// The names the report asks the program for, answered like the runner does for its variables.
struct Variables
{
    // Answers by variable name. Lookup ignores case, so a template asking for U_TEL gets the value
    // stored under u_Tel.
    QMap<QString, QString> values;
    // Every name the engine asks for, in the order asked, whether answered or not.
    QStringList asked;
    // Hands the engine a lookup that captures this object, so the Variables must stay alive while
    // the engine evaluates expressions.
    void Install(TReportEngine &engine)
    {
        // The engine passes the name and a handled flag. The lambda sets the flag only when it has
        // the value.
        engine.OnGetValue = [this](const QString &name, bool &handled) {
            // Recorded before the lookup, so unknown names are recorded too.
            asked << name;
            // A linear scan, because the map is ordered by case-sensitive key and cannot find keys
            // case-insensitively.
            for (auto it = values.cbegin(); it != values.cend(); ++it) {
                // The first key that matches regardless of case answers the name.
                if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                    handled = true;
                    return QVariant(it.value());
                }
            }
            // No match: handled stays as the engine set it, and an empty value is returned.
            // namesResolve expects such a name to print as nothing.
            return QVariant();
        };
    }
};

} // namespace

// Test cases run by the Qt test framework. Each private slot is one test; a slot ending in _data
// supplies the rows for the slot of the same name.
class TestReportEngine : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for every file the tests write. It is created with the test object and
    // deleted with it.
    QTemporaryDir m_dir;

    // A path inside the temporary folder; the folder is not checked or created here.
    QString PathFor(const QString &name) const { return m_dir.filePath(name); }

    // Exports the prepared report to a PDF in the temporary folder and returns the text of each
    // page.
    QStringList Export(TReportEngine &engine, const QString &name)
    {
        const QString pdf = PathFor(name);
        QString error;
        // A failed export returns a one-element list holding the engine's message, so a later size
        // or text check fails and shows why.
        if (!engine.ExportPdf(pdf, &error))
            return {QStringLiteral("<export failed: %1>").arg(error)};
        return PdfPages(pdf);
    }

private slots:
    // Runs once before every other test.
    void initTestCase()
    {
        // Called before any engine or preview is created.
        InstallReportWindows();
        // Without a folder, no export could be written.
        QVERIFY(m_dir.isValid());
        // Every PDF check reads output through pdftotext, so a missing program stops the run here
        // with a clear message instead of many confusing failures.
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
                 "pdftotext (poppler-utils) is needed to read the reports back");
        // The delivered template must be readable, so the tests that load it can rely on it.
        QVERIFY(!Sample().isEmpty());
    }

    // The delivered list template over 0, 1, a page's worth and 1,000 rows. Page 1 holds 39
    // rows below the title and headers, later pages 42; the summary needs 10 mm more.
    void listPaginates_data()
    {
        // Row count of the data set, and the page count the template must give for it.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("pages");
        // With no data the report still has a page for the title, headers and a summary of zero.
        QTest::newRow("no rows") << 0 << 1;
        QTest::newRow("one row") << 1 << 1;
        // 38 rows fill 38 of the 39 row places on page 1, which leaves room for the summary.
        QTest::newRow("summary just fits") << 38 << 1;
        // 39 rows would fill page 1, but then the summary would not fit, so the last row moves to
        // page 2 with it: 38 rows on page 1 and 1 on page 2.
        QTest::newRow("summary moves on") << 39 << 2;
        // 39 rows on page 1 plus 22 full pages of 42 rows is 963 rows, so the last 37 rows and the
        // summary go on a 24th page.
        QTest::newRow("1000 rows") << 1000 << 24;
    }
    // Lays out the delivered template over the data, exports it, and checks each page's text: page
    // footers, which bands appear on which page, rows per page and totals.
    void listPaginates()
    {
        QFETCH(int, rows);
        QFETCH(int, pages);
        auto ds = Archives(rows);
        TReportEngine engine;
        Variables variables;
        // The template prints this variable on the first page only, as checked below.
        variables.values[QStringLiteral("u_Company")] = QStringLiteral("青岫 Archive Co");
        // Must be installed before Prepare, because the variable is asked for while the report is
        // laid out.
        variables.Install(engine);
        QString error;
        // The template is loaded first and the data set added after; the template refers to it as
        // d0.
        QVERIFY2(engine.LoadFromBytes(Sample(), &error), qPrintable(error));
        engine.AddDataSet(QStringLiteral("d0"), ds.get());
        // Prepare lays out every page. PageCount is only meaningful after it.
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        // The page count the layout reports must match the count the exported PDF has.
        QCOMPARE(engine.PageCount(), pages);

        // A file name per row count, so the data rows do not overwrite each other's PDFs.
        const QStringList texts = Export(engine, QStringLiteral("list-%1.pdf").arg(rows));
        QCOMPARE(texts.size(), pages);
        QStringList codes;
        for (int p = 0; p < pages; ++p) {
            const QString &text = texts[p];
            // The footer that names the page and the page count, compared without blanks because
            // of pdftotext's spacing. On failure the first 300 characters of the page are shown.
            QVERIFY2(Shows(text, QStringLiteral("第 %1 页 共 %2 页").arg(p + 1).arg(pages)),
                     qPrintable(text.left(300)));
            // The short page counter, e.g. "2/24" on page 2 of 24.
            QVERIFY(text.contains(QStringLiteral("%1/%2").arg(p + 1).arg(pages)));
            // Both column headings repeat on every page.
            QVERIFY(text.contains(QStringLiteral("档案编号")) && text.contains(QStringLiteral("借出日期")));
            // The title band prints only on the first page.
            QCOMPARE(text.contains(QStringLiteral("档案目录")), p == 0);
            // The company variable prints only with the title.
            QCOMPARE(text.contains(QStringLiteral("青岫 Archive Co")), p == 0);
            // The summary label prints only on the last page.
            QCOMPARE(text.contains(QStringLiteral("合计份数")), p == pages - 1);
            // Collects every code on the page in order. Joined across pages they must give each
            // row exactly once.
            auto it = QRegularExpression(QStringLiteral("A-\\d{4}")).globalMatch(text);
            // Number of rows found on this page, counted as the codes are collected.
            int onPage = 0;
            // Counts and collects the page's matches in one loop; the codes join the list in page
            // order.
            for (; it.hasNext(); ++onPage)
                codes << it.next().captured();
            // A summary that does not fit takes the last row along to the next page.
            if (p == 0)
                QCOMPARE(onPage, rows == 39 ? 38 : std::min(rows, 39));
            else if (p < pages - 1)
                QCOMPARE(onPage, 42);
        }
        // The codes the data set holds, in row order. Matching the collected list proves no row is
        // lost, repeated or reordered across page breaks.
        QStringList expected;
        int total = 0;
        for (int i = 1; i <= rows; ++i) {
            expected << QStringLiteral("A-%1").arg(i, 4, 10, QLatin1Char('0'));
            // The summary's expected copy total. For 38 rows: five full cycles of 1 to 7 give 5 ×
            // 28 = 140, and rows 36 to 38 add 2 + 3 + 4, so 149.
            total += CopysOf(i);
        }
        QCOMPARE(codes, expected);
        // The summary sits on the last page only, e.g. "合计份数: 149" for 38 rows, compared without
        // blanks.
        QVERIFY(Shows(texts.last(), QStringLiteral("合计份数: %1").arg(total)));
        // Row count in the summary, also "0" when there are no rows.
        QVERIFY(Shows(texts.last(), QStringLiteral("共 %1 条").arg(rows)));
        // The lending date prints as yyyy-MM-dd, but only when there is a row to print.
        if (rows > 0)
            QVERIFY(texts.first().contains(QStringLiteral("2024-03-05")));
    }

    // Variables come from OnGetValue, the user data set from its callback; a name nobody
    // knows and a field the data set lacks print empty.
    void namesResolve()
    {
        // One row is enough: d0.Code then always means A-0001.
        auto ds = Archives(1);
        TReportEngine engine;
        Variables variables;
        variables.values[QStringLiteral("u_Company")] = QStringLiteral("青岫公司");
        // A single space is a real value: it must print as "< >", not be treated as missing.
        variables.values[QStringLiteral("u_Tel")] = QStringLiteral(" ");
        // Installed before the user data set and the bands are set up.
        variables.Install(engine);
        QStringList userAsked;
        // A data set named u that is answered field by field by the callback. Only Name is listed,
        // but the callback is still asked for Other; it answers Name with a fixed value and any
        // other field with the field's own name.
        engine.SetUserDataSet(QStringLiteral("u"), {QStringLiteral("Name")}, [&](const QString &field) {
            userAsked << field;
            return field.compare(QStringLiteral("Name"), Qt::CaseInsensitive) == 0
                       ? QVariant(QStringLiteral("Zhang"))
                       : QVariant(field);
        });
        // Added under d0, while the text below writes D0.code, so data set and field names are
        // matched regardless of case.
        engine.AddDataSet(QStringLiteral("d0"), ds.get());
        // A title band on the document's first page, 80 high so the seven lines spaced 8 apart
        // (the last one at 48) fit.
        Band *band = engine.Document().pages[0]->AddBand(BandKind::ReportTitle, QStringLiteral("Title1"));
        band->height = 80;
        // Each line tests one way a name is found: a variable, a variable written in other case,
        // an unknown variable, a listed user field, an unlisted user field, a missing field, and
        // all kinds together in one expression.
        const QStringList lines{
            QStringLiteral("Company=[u_Company]"),
            QStringLiteral("Tel=<[U_TEL]>"),
            QStringLiteral("Unknown=<[NoSuchVariable]>"),
            QStringLiteral("User=[u.Name]"),
            QStringLiteral("UserOther=[u.Other]"),
            QStringLiteral("Field=<[d0.NoSuchField]>"),
            QStringLiteral("Mixed=[u_Company + '/' + u.Name + '/' + D0.code]"),
        };
        // Object i sits at y i × 8, so the texts of the laid-out page come in the order of the
        // list.
        for (int i = 0; i < lines.size(); ++i)
            AddText(*band, QStringLiteral("Line%1").arg(i), lines[i], i * 8);
        QString error;
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        // The texts as laid out, before export: unknown names and fields print nothing, and angle
        // brackets around them show that not even a blank is left.
        QCOMPARE(engine.PageTexts(0), (QStringList{
                                          QStringLiteral("Company=青岫公司"),
                                          QStringLiteral("Tel=< >"),
                                          QStringLiteral("Unknown=<>"),
                                          QStringLiteral("User=Zhang"),
                                          QStringLiteral("UserOther=Other"),
                                          QStringLiteral("Field=<>"),
                                          QStringLiteral("Mixed=青岫公司/Zhang/A-0001"),
                                      }));
        // Names the engine cannot resolve itself reach OnGetValue.
        QVERIFY(variables.asked.contains(QStringLiteral("NoSuchVariable")));
        // Data set names are resolved by the engine and never reach the variable callback.
        QVERIFY(!variables.asked.contains(QStringLiteral("d0")));
        // The unlisted field was still asked of the user callback; that is how UserOther printed
        // "Other".
        QVERIFY(userAsked.contains(QStringLiteral("Other")));
        // The mixed line must also survive the PDF export and reading back.
        const QStringList pdf = Export(engine, QStringLiteral("names.pdf"));
        QCOMPARE(pdf.size(), 1);
        QVERIFY2(pdf[0].contains(QStringLiteral("Mixed=青岫公司/Zhang/A-0001")), qPrintable(pdf[0]));
    }

    // Registers a script function with a declaration and a callback, and checks that the text
    // objects call it with evaluated arguments, that the name is matched regardless of case, and
    // that its result takes part in arithmetic.
    void registeredFunctionAnswers()
    {
        auto ds = Archives(1);
        TReportEngine engine;
        // Arguments of every call, in call order.
        QList<QVariantList> calls;
        // Whatever the arguments, the callback returns 1. The test reads its calls to see what the
        // engine passed.
        engine.RegisterFunction(QStringLiteral("Show1"),
                                QStringLiteral("function Show1(AFieldName: string; l1: Integer): Integer;"),
                                [&](const QVariantList &arguments) {
                                    calls << arguments;
                                    return QVariant(1);
                                });
        engine.AddDataSet(QStringLiteral("d0"), ds.get());
        Band *band = engine.Document().pages[0]->AddBand(BandKind::MasterData, QStringLiteral("Data1"));
        band->dataSet = QStringLiteral("d0");
        // Passes a literal string and a number, which must arrive unchanged.
        AddText(*band, QStringLiteral("Plain"), QStringLiteral("[Show1('Code', 3)]"), 0, 50);
        // Called in lower case with a field as the argument, so the field's value must be passed.
        // The result 1 plus 1 prints "2". Moved 60 to the right so it does not sit on top of the
        // first object.
        AddText(*band, QStringLiteral("Lower"), QStringLiteral("[show1(d0.Code, 2) + 1]"), 0, 50)
            ->rect.moveLeft(60);
        QString error;
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        // One row, so each object prints once.
        QCOMPARE(engine.PageTexts(0), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
        // One call per object and row; the layout calls the function no more often than that.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls[0].value(0).toString(), QStringLiteral("Code"));
        QCOMPARE(calls[0].value(1).toInt(), 3);
        // The field was evaluated before the call: the callback gets the code, not the text
        // "d0.Code".
        QCOMPARE(calls[1].value(0).toString(), QStringLiteral("A-0001"));
        QCOMPARE(calls[1].value(1).toInt(), 2);
    }

    // Group headers start each group, footers close it with the group's own totals, and the
    // row number starts again in each group.
    void groupsHeadAndFoot()
    {
        // Rows already sorted by category: three A, two B, one C. The groups come from changes in
        // the value from row to row.
        const QStringList categories{"A", "A", "A", "B", "B", "C"};
        // The callback gets the 1-based row number, hence i - 1.
        auto ds = Archives(int(categories.size()), {}, [&](int i) { return categories[i - 1]; });
        TReportEngine engine;
        engine.AddDataSet(QStringLiteral("d0"), ds.get());
        Page &page = *engine.Document().pages[0];
        // A new group starts whenever this expression's value differs from the previous row's.
        Band *header = page.AddBand(BandKind::GroupHeader, QStringLiteral("GroupHeader1"));
        header->condition = QStringLiteral("d0.Category");
        header->height = 7;
        AddText(*header, QStringLiteral("GroupName"), QStringLiteral("Group [d0.Category]"));
        Band *data = page.AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        data->dataSet = QStringLiteral("d0");
        data->height = 7;
        // Line is the row number inside the current group; the expected output shows it starting
        // at 1 again in each group.
        AddText(*data, QStringLiteral("Row"), QStringLiteral("[d0.Code] #[Line]"));
        // A group footer with no condition of its own closes each group opened by the header.
        Band *footer = page.AddBand(BandKind::GroupFooter, QStringLiteral("GroupFooter1"));
        footer->height = 7;
        // Totals over the group just closed. With copies 2 3 4 | 5 6 | 7 they give sum 9, 11 and
        // 7, and max 4, 6 and 7.
        AddText(*footer, QStringLiteral("GroupTotal"),
                QStringLiteral("End [d0.Category] sum=[SUM(d0.Copys)] n=[COUNT()] max=[MAX(d0.Copys)]"));
        // In the summary the same aggregates cover every row: 2 + ... + 7 = 27, and 27 / 6 = 4.5.
        Band *summary = page.AddBand(BandKind::ReportSummary, QStringLiteral("Summary1"));
        AddText(*summary, QStringLiteral("GrandTotal"),
                QStringLiteral("All sum=[SUM(d0.Copys)] avg=[AVG(d0.Copys)]"));
        QString error;
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        const QStringList pdf = Export(engine, QStringLiteral("groups.pdf"));
        QCOMPARE(pdf.size(), 1);
        // Lines of the one page, trimmed and without empty ones, so only the order and content of
        // the bands count, not their spacing.
        QStringList lines = pdf[0].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (QString &line : lines)
            line = line.trimmed();
        // Trimming can leave empty strings from lines that held only blanks; they are removed
        // here.
        lines.removeAll(QString());
        // Copys by row: 2 3 4 5 6 7.
        QCOMPARE(lines, (QStringList{
                            "Group A",
                            "A-0001 #1",
                            "A-0002 #2",
                            "A-0003 #3",
                            "End A sum=9 n=3 max=4",
                            "Group B",
                            "A-0004 #1",
                            "A-0005 #2",
                            "End B sum=11 n=2 max=6",
                            "Group C",
                            "A-0006 #1",
                            "End C sum=7 n=1 max=7",
                            "All sum=27 avg=4.5",
                        }));
    }

    // Word-wrapped text in a band that can grow pushes the next row down and a grown row moves
    // whole to the next page; without growth the rows run into each other.
    void canGrowKeepsRowsApart()
    {
        // 40 rows are enough to need a second page once rows grow.
        const int rows = 40;
        // Row i gets 3 + (i × 7) % 15 words, e.g. row 1 gets 10, row 2 gets 17 and row 3 gets 9.
        // Each word is r<row>w<n>, so every word in the PDF can be traced back to its row.
        auto words = [](int i) {
            QStringList list;
            for (int w = 1; w <= 3 + (i * 7) % 15; ++w)
                list << QStringLiteral("r%1w%2").arg(i).arg(w);
            return list;
        };
        // The words become the Name field, separated by spaces so they can wrap.
        auto ds = Archives(rows, [&](int i) { return words(i).join(QLatin1Char(' ')); });
        TReportEngine engine;
        engine.AddDataSet(QStringLiteral("d0"), ds.get());
        Page &page = *engine.Document().pages[0];
        // A header on every page moves the first row down on each page, so a grown row must still
        // fit below it.
        Band *header = page.AddBand(BandKind::PageHeader, QStringLiteral("PageHeader1"));
        AddText(*header, QStringLiteral("Heading"), QStringLiteral("Names page [Page]"));
        Band *data = page.AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        data->dataSet = QStringLiteral("d0");
        // Only the least height: with canGrow the band becomes as tall as its wrapped text needs.
        data->height = 6;
        data->canGrow = true;
        // 40 wide, so 10 to 17 words wrap over several lines.
        Object *name = AddText(*data, QStringLiteral("RowName"), QStringLiteral("[d0.Name]"), 0, 40);
        name->wordWrap = true;
        QString error;
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        const QString pdf = PathFor(QStringLiteral("grow.pdf"));
        QVERIFY2(engine.ExportPdf(pdf, &error), qPrintable(error));

        // For each row, the page of its first word and the rectangle covering all its words.
        std::map<int, std::pair<int, QRectF>> rowsSeen; // row -> page, area of its words
        // Anchored, so the header and anything else that only contains such a word are ignored.
        const QRegularExpression wordPattern(QStringLiteral("^r(\\d+)w(\\d+)$"));
        int wordsSeen = 0;
        bool splitAcrossPages = false;
        // Words come in pdftotext's order, page by page.
        for (const Word &word : PdfWords(pdf)) {
            const auto match = wordPattern.match(word.text);
            if (!match.hasMatch())
                continue;
            // Counted for every matching word, so a word lost in clipping shows up as a count
            // mismatch.
            ++wordsSeen;
            const int row = match.captured(1).toInt();
            auto found = rowsSeen.find(row);
            if (found == rowsSeen.end()) {
                // The first word of a row fixes the row's page and starts its rectangle.
                rowsSeen[row] = {word.page, word.box};
            } else {
                // Any later word on another page means the row was split across pages.
                splitAcrossPages = splitAcrossPages || found->second.first != word.page;
                // Grows the row's rectangle to include this word.
                found->second.second |= word.box;
            }
        }
        // The number of words the data holds, from the same function that made them.
        int expectedWords = 0;
        for (int i = 1; i <= rows; ++i)
            expectedWords += int(words(i).size());
        // Every row appears.
        QCOMPARE(int(rowsSeen.size()), rows);
        // Every word appears: nothing was cut off at a band's edge or the page's bottom.
        QCOMPARE(wordsSeen, expectedWords);
        QVERIFY(!splitAcrossPages);
        // More than one page, so rows moving to a new page were actually tested.
        QVERIFY(engine.PageCount() > 1);
        bool multiLine = false;
        // Compares each row with the next one.
        for (int i = 1; i < rows; ++i) {
            const auto &[page1, area1] = rowsSeen[i];
            const auto &[page2, area2] = rowsSeen[i + 1];
            // A row taller than 20 units (pdftotext reports points) has more than one line; at
            // least one such row is needed for the check to mean anything.
            multiLine = multiLine || area1.height() > 20;
            // Rows on different pages are not compared, because the next page starts again at the
            // top.
            if (page1 == page2)
                QVERIFY2(area2.top() >= area1.bottom() - 0.5,
                         qPrintable(QStringLiteral("row %1 runs into row %2").arg(i).arg(i + 1)));
        }
        // Without a wrapped row, the test could pass even if growth did nothing.
        QVERIFY(multiLine);
    }

    // Without growth, text taller than its band runs into the next row: the check above can tell.
    void fixedRowsCollide()
    {
        // Three rows with the same eleven words, so each word appears once per row.
        auto ds = Archives(
            3, [](int) { return QStringLiteral("one two three four five six seven eight nine ten eleven"); });
        TReportEngine engine;
        engine.AddDataSet(QStringLiteral("d0"), ds.get());
        Band *data = engine.Document().pages[0]->AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        data->dataSet = QStringLiteral("d0");
        // The same 6 as in the growth test, but without canGrow.
        data->height = 6;
        // Narrower than in the growth test, so the words wrap onto more lines.
        Object *name = AddText(*data, QStringLiteral("RowName"), QStringLiteral("[d0.Name]"), 0, 30);
        name->wordWrap = true;
        name->rect.setHeight(30); // taller than the band: the text spills into the next row
        QString error;
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        const QString pdf = PathFor(QStringLiteral("collide.pdf"));
        QVERIFY2(engine.ExportPdf(pdf, &error), qPrintable(error));
        // Bottom of the first row's last word and top of the second row's first word; -1 means not
        // found yet.
        qreal firstEleven = -1, secondOne = -1;
        // How many "one" words have been seen.
        int ones = 0;
        for (const Word &word : PdfWords(pdf)) {
            // The counter goes up only on "one"; the second "one" starts the second row.
            if (word.text == QLatin1String("one") && ++ones == 2)
                secondOne = word.box.top();
            // Only the first "eleven" is kept, the last word of the first row.
            if (word.text == QLatin1String("eleven") && firstEleven < 0)
                firstEleven = word.box.bottom();
        }
        // Both words were found in the PDF.
        QVERIFY(secondOne > 0 && firstEleven > 0);
        // The second row starts above the point where the first row's text ends, so the rows
        // overlap. This shows the growth test's check would catch rows running into each other.
        QVERIFY(secondOne < firstEleven);
    }

    // Bytes that are no template leave an empty report and a message, whatever was loaded before.
    void badBytesLeaveEmptyReport_data()
    {
        // Each row gives bytes that the loader must reject.
        QTest::addColumn<QByteArray>("bytes");
        // Read once here to build the cut-off cases.
        const QByteArray sample = Sample();
        QTest::newRow("empty") << QByteArray();
        // The first two fifths of the sample, cut off part way through the document.
        QTest::newRow("truncated") << sample.left(sample.size() * 2 / 5);
        // Cut ten bytes into the first MasterData band tag, so the XML ends inside an opening tag.
        QTest::newRow("cut in a tag") << sample.left(sample.indexOf("<band kind=\"MasterData\"") + 10);
        QTest::newRow("plain text") << QByteArray("this is not a report");
        // The size is given because the literal contains NUL bytes; without it the array would end
        // at the first byte.
        QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe<\x00p\x00", 8);
        QTest::newRow("other XML") << QByteArray("<html><body/></html>");
        // The last five rows are well-formed XML that the loader must still refuse, for a band
        // kind, attribute value, element, picture encoding or format version it does not accept.
        QTest::newRow("unknown band")
            << QByteArray("<pzreport><page><band kind=\"Sidebar\"/></page></pzreport>");
        QTest::newRow("bad number") << QByteArray(
            "<pzreport><page><band kind=\"MasterData\" height=\"tall\"/></page></pzreport>");
        QTest::newRow("unknown element")
            << QByteArray("<pzreport><page><band kind=\"MasterData\"><circle/></band></page></pzreport>");
        QTest::newRow("bad base64") << QByteArray(
            "<pzreport><page><band kind=\"ReportTitle\"><picture>@@@</picture></band></page></pzreport>");
        QTest::newRow("newer format") << QByteArray("<pzreport version=\"9\"/>");
    }
    // Loads each bad input after a good one and checks the error and the empty state left behind.
    void badBytesLeaveEmptyReport()
    {
        QFETCH(QByteArray, bytes);
        TReportEngine engine;
        QString error;
        // A good template is loaded first, so the checks below show that it is dropped when the
        // next load fails.
        QVERIFY(engine.LoadFromBytes(Sample(), &error));
        QVERIFY(!engine.LoadFromBytes(bytes, &error));
        // Every load error starts with the same prefix.
        QVERIFY2(error.startsWith(QStringLiteral("无法读取报表模板：")), qPrintable(error));
        // The prefix is nine characters, so at least six more follow: the message gives a reason.
        QVERIFY(error.size() > 14);
        // After a failed load the document is the empty default: one page without bands.
        QCOMPARE(int(engine.Document().pages.size()), 1);
        QVERIFY(engine.Document().pages[0]->bands.empty());
        // The empty page is 210 × 297 mm.
        QCOMPARE(engine.Document().pages[0]->PrintedSize(), QSizeF(210, 297));
        // An empty report still prepares without error, into one page with no text.
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        QCOMPARE(engine.PageCount(), 1);
        QVERIFY(engine.PageTexts(0).isEmpty());
    }

    // A missing folder makes both loading and saving fail, and both errors name the file.
    void missingFileIsAMessage()
    {
        TReportEngine engine;
        QString error;
        // The folder "nowhere" is never created, so the file cannot be opened.
        QVERIFY(!engine.LoadFromFile(PathFor(QStringLiteral("nowhere/none.pzr")), &error));
        QVERIFY(error.contains(QStringLiteral("none.pzr")));
        // Saving to the same path fails too, because its folder is missing.
        QVERIFY(!engine.SaveToFile(PathFor(QStringLiteral("nowhere/none.pzr")), &error));
        QVERIFY(error.contains(QStringLiteral("none.pzr")));
    }

    // A broken expression stops the report with a message naming the object and the expression.
    void badExpressionNamesObject_data()
    {
        // Text of the object called Broken; a group condition, or empty for none; the name the
        // error must start with; and a part of the expression the error must quote.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("named");
        QTest::addColumn<QString>("quoted");
        // An operator without a right operand.
        QTest::newRow("syntax") << "Code [d0.Code +]"
                                << ""
                                << "Broken"
                                << "d0.Code +";
        // A bracket that is never closed: the quote includes the bracket.
        QTest::newRow("open bracket") << "Code [d0.Code"
                                      << ""
                                      << "Broken"
                                      << "[d0.Code";
        QTest::newRow("open aggregate") << "[SUM(d0.Copys]"
                                        << ""
                                        << "Broken"
                                        << "SUM(d0.Copys";
        // An aggregate inside an aggregate is refused as a whole.
        QTest::newRow("nested aggregate") << "[SUM(MAX(d0.Copys))]"
                                          << ""
                                          << "Broken"
                                          << "SUM(MAX(d0.Copys))";
        // An aggregate over a band name that does not exist: the error names that band.
        QTest::newRow("unknown band") << "[SUM(d0.Copys, Nowhere)]"
                                      << ""
                                      << "Broken"
                                      << "Nowhere";
        // Parses but fails when evaluated.
        QTest::newRow("fails running") << "[d0.Code.no.such]"
                                       << ""
                                       << "Broken"
                                       << "d0.Code.no.such";
        // The text is fine, but the group condition is broken, so the error names the band, not a
        // text object.
        QTest::newRow("group condition") << "[d0.Code]"
                                         << "d0.Category =="
                                         << "GroupHeader1"
                                         << "d0.Category ==";
    }
    // Builds a one-band report with a correct object followed by the broken one, and checks that
    // Prepare fails and what its message says.
    void badExpressionNamesObject()
    {
        QFETCH(QString, text);
        QFETCH(QString, condition);
        QFETCH(QString, named);
        QFETCH(QString, quoted);
        // Two rows, so the data band prints more than once if the layout goes on.
        auto ds = Archives(2);
        TReportEngine engine;
        engine.AddDataSet(QStringLiteral("d0"), ds.get());
        Page &page = *engine.Document().pages[0];
        // A group header is only added for the case that tests its condition.
        if (!condition.isEmpty())
            page.AddBand(BandKind::GroupHeader, QStringLiteral("GroupHeader1"))->condition = condition;
        Band *data = page.AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        data->dataSet = QStringLiteral("d0");
        // A correct object first, so the error must come from the broken one and not from the
        // first object.
        AddText(*data, QStringLiteral("Fine"), QStringLiteral("[d0.Code]"));
        AddText(*data, QStringLiteral("Broken"), text);
        QString error;
        // A broken expression is a failure of Prepare, not an empty text.
        QVERIFY(!engine.Prepare(&error));
        // The message starts with the object or band name in curly quotes followed by a full-width
        // colon.
        QVERIFY2(error.startsWith(QStringLiteral("“%1”：").arg(named)), qPrintable(error));
        QVERIFY2(error.contains(quoted), qPrintable(error));
        // No pages are left behind from a failed layout.
        QCOMPARE(engine.PageCount(), 0);
    }

    // What the designer saves reads back as the same objects.
    void modelRoundTrips()
    {
        // A document in which every property that is saved differs from its default, so a property
        // lost on saving or loading would be noticed.
        Document document;
        document.name = QStringLiteral("借阅清单");
        // The script is saved with the document.
        document.script = QStringLiteral("function Twice(x) { return x * 2; }");
        Page &page = *document.pages[0];
        // The paper size is looked up by name; A5 must be known to the lookup.
        page.paperSize = *PaperSizeByName(QStringLiteral("A5"));
        page.orientation = Orientation::Landscape;
        // Fractional margins check that decimals are written and read back exactly.
        page.margins = QMarginsF(12.5, 8, 7.25, 9);
        // A second page with a custom, fractional paper size.
        Page &second = *document.AddPage(QStringLiteral("Custom"));
        second.paperSize = QSizeF(100.5, 150);
        // Group header with a condition that starts a new page.
        Band *header = page.AddBand(BandKind::GroupHeader, QStringLiteral("GroupHeader1"));
        header->condition = QStringLiteral("d0.Category");
        header->startNewPage = true;
        Band *data = page.AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        // Band with a different data set, growth and a fractional height.
        data->dataSet = QStringLiteral("d1");
        data->canGrow = true;
        data->height = 12.75;
        Band *footer = page.AddBand(BandKind::PageFooter, QStringLiteral("PageFooter1"));
        // Footer that is not printed on the first page.
        footer->printOnFirstPage = false;
        Object *text = data->AddObject(ObjectKind::Text, QStringLiteral("Text1"));
        // Leading and trailing spaces, the XML special characters < & " and a newline must all
        // survive saving and loading.
        text->text = QStringLiteral("  名称: [d1.\"Name\"] <&> \"quoted\"\nsecond line  ");
        // Font family, a fractional size and all three flags set to true.
        text->font = {QStringLiteral("WenQuanYi Zen Hei"), 10.5, true, true, true};
        text->alignment = Qt::AlignRight | Qt::AlignBottom;
        text->wordWrap = true;
        text->format = QStringLiteral("#,##0.00");
        // Two frame sides combined as flags.
        text->frame = FrameLeft | FrameBottom;
        text->lineWidth = 0.35;
        text->color = QColor(10, 20, 30);
        // Half-transparent fill, so the alpha channel must be kept.
        text->fill = QColor(200, 210, 220, 128);
        text->rect = QRectF(1.5, 2.25, 33.3, 7);
        Object *line = data->AddObject(ObjectKind::Line, QStringLiteral("Line1"));
        // A line with height 0: a flat rectangle must be kept as it is.
        line->rect = QRectF(0, 5, 100, 0);
        line->lineWidth = 1;
        Object *rect = footer->AddObject(ObjectKind::Rect, QStringLiteral("Rect1"));
        // A rectangle with only a fill.
        rect->fill = Qt::yellow;
        Object *picture = footer->AddObject(ObjectKind::Picture, QStringLiteral("Picture1"));
        // An 8 × 4 blue image encoded as PNG; the object stores the encoded bytes.
        QImage image(8, 4, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QBuffer png;
        png.open(QIODevice::WriteOnly);
        image.save(&png, "PNG");
        picture->image = png.data();
        // Aspect not kept, to check this flag as well.
        picture->keepAspect = false;
        // Barcode with an expression, hidden text and centred alignment.
        Object *barcode = footer->AddObject(ObjectKind::Barcode, QStringLiteral("Barcode1"));
        barcode->text = QStringLiteral("[d1.Code]");
        barcode->showText = false;
        barcode->alignment = Qt::AlignHCenter | Qt::AlignVCenter;

        // The saved XML that everything below compares against.
        const QByteArray saved = document.SaveToXml();
        Document read;
        QString error;
        QVERIFY2(read.LoadFromXml(saved, &error), qPrintable(error));
        // Saving what was read gives the same bytes again, so the loader keeps every property the
        // saver writes.
        QCOMPARE(read.SaveToXml(), saved);
        // Compared property by property as well, so a failure names what differs.
        QCOMPARE(read.name, document.name);
        QCOMPARE(read.script, document.script);
        QCOMPARE(read.pages.size(), document.pages.size());
        // Pages, bands and objects are compared in order, so their order must survive too.
        for (size_t p = 0; p < document.pages.size(); ++p) {
            const Page &a = *document.pages[p], &b = *read.pages[p];
            QCOMPARE(b.name, a.name);
            QCOMPARE(b.paperSize, a.paperSize);
            QCOMPARE(b.orientation, a.orientation);
            QCOMPARE(b.margins, a.margins);
            QCOMPARE(b.bands.size(), a.bands.size());
            for (size_t i = 0; i < a.bands.size(); ++i) {
                const Band &x = *a.bands[i], &y = *b.bands[i];
                QCOMPARE(y.kind, x.kind);
                QCOMPARE(y.name, x.name);
                QCOMPARE(y.height, x.height);
                QCOMPARE(y.canGrow, x.canGrow);
                QCOMPARE(y.dataSet, x.dataSet);
                QCOMPARE(y.condition, x.condition);
                QCOMPARE(y.startNewPage, x.startNewPage);
                QCOMPARE(y.printOnFirstPage, x.printOnFirstPage);
                QCOMPARE(y.objects.size(), x.objects.size());
                for (size_t j = 0; j < x.objects.size(); ++j)
                    QVERIFY2(*y.objects[j] == *x.objects[j], qPrintable(x.objects[j]->name));
            }
        }

        // The same through the engine and a file; the clone is as good as the original.
        TReportEngine engine;
        // Only the pages of a clone are moved into the engine's document; its name and script stay
        // as they were. The original document is unchanged and is still compared against.
        engine.Document().pages = std::move(document.Clone()->pages);
        // Saved through the engine to a real file.
        const QString path = PathFor(QStringLiteral("roundtrip.pzr"));
        QVERIFY2(engine.SaveToFile(path, &error), qPrintable(error));
        TReportEngine again;
        // A second engine reads the file back.
        QVERIFY2(again.LoadFromFile(path, &error), qPrintable(error));
        // Objects are found by name in the loaded document, and their text must equal the
        // original's.
        QCOMPARE(again.Document().FindObject(QStringLiteral("Text1"))->text, text->text);
        // Compared byte for byte: the PNG must come back unchanged.
        QCOMPARE(again.Document().FindObject(QStringLiteral("Picture1"))->image, picture->image);

        // The delivered template is stable under load and save.
        Document sample;
        // The delivered template reads without error.
        QVERIFY(sample.LoadFromXml(Sample(), &error));
        Document sampleAgain;
        // Saved and read again.
        QVERIFY(sampleAgain.LoadFromXml(sample.SaveToXml(), &error));
        // The second save equals the first: the template does not change any further with each
        // save.
        QCOMPARE(sampleAgain.SaveToXml(), sample.SaveToXml());
    }

    // Values are shown through the text object's format; dates default to yyyy-mm-dd.
    void formats_data()
    {
        // The text of the one object, its format, and the exact text it must show with the single
        // row (copies 2).
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("shown");
        // With no format, a date at midnight shows only the date.
        QTest::newRow("date at midnight") << "[d0.Lendate1]"
                                          << ""
                                          << "2024-03-05";
        // m and d without padding give 3 and 5.
        QTest::newRow("date pattern") << "[d0.Lendate1]"
                                      << "yyyy年m月d日"
                                      << "2024年3月5日";
        // A time of day adds the time to the default output.
        QTest::newRow("date with time") << "[d0.Stamp]"
                                        << ""
                                        << "2024-03-05 14:07:09";
        // mm right after hh means minutes, not month.
        QTest::newRow("minutes after hours") << "[d0.Stamp]"
                                             << "hh:mm"
                                             << "14:07";
        // Text in single quotes is copied as it is; nn is minutes.
        QTest::newRow("quoted pattern text") << "[d0.Stamp]"
                                             << "'day' d, nn 'min'"
                                             << "day 5, 07 min";
        // Templates write "/" and ":" as they want them printed, and know no month or day names.
        QTest::newRow("separators as written") << "[d0.Stamp]"
                                               << "yyyy/mm/dd hh:nn"
                                               << "2024/03/05 14:07";
        // Longer m and d runs still print numbers, two digits wide.
        QTest::newRow("long month and day runs") << "[d0.Stamp]"
                                                 << "mmm mmmm ddd dddd"
                                                 << "03 03 05 05";
        // mmm after h is minutes too.
        QTest::newRow("long minutes after hours") << "[d0.Stamp]"
                                                  << "h:mmm"
                                                  << "14:07";
        // z and zzz both give three digits of milliseconds; Stamp has none, hence 000.
        QTest::newRow("milliseconds") << "[d0.Stamp]"
                                      << "ss.z ss.zzz"
                                      << "09.000 09.000";
        // 2 × 1234.5 = 2469, with grouping and two decimals: 2,469.00.
        QTest::newRow("grouped decimals") << "[d0.Copys * 1234.5]"
                                          << "#,##0.00"
                                          << "2,469.00";
        // 2 / 3 = 0.666..., rounded to at most two decimals: 0.67.
        QTest::newRow("optional decimals") << "[d0.Copys / 3]"
                                           << "0.##"
                                           << "0.67";
        // 000 pads 2 to 002; the text before it is copied.
        QTest::newRow("integral padding") << "[d0.Copys]"
                                          << "No. 000"
                                          << "No. 002";
        // The minus sign is kept: -2.00.
        QTest::newRow("negative") << "[-d0.Copys]"
                                  << "0.00"
                                  << "-2.00";
        // A printf-style pattern: 2 / 3 with three decimals gives 0.667.
        QTest::newRow("printf fixed") << "[d0.Copys / 3]"
                                      << "%.3f"
                                      << "0.667";
        // %.0n groups thousands with no decimals: 2 × 1000000 gives 2,000,000, followed by the
        // text after it.
        QTest::newRow("printf grouped") << "[d0.Copys * 1000000]"
                                        << "%.0n 元"
                                        << "2,000,000 元";
        // With no format, 2 / 4 shows as 0.5, without extra zeros.
        QTest::newRow("plain fraction") << "[d0.Copys / 4]"
                                        << ""
                                        << "0.5";
        // A whole-valued floating result shows without a decimal point.
        QTest::newRow("plain integer") << "[d0.Copys * 1.0]"
                                       << ""
                                       << "2";
        // Doubled brackets print one bracket around the evaluated code.
        QTest::newRow("literal brackets") << "[[[d0.Code]]]"
                                          << ""
                                          << "[A-0001]";
        // A field name in double quotes and in subscript form both find the field.
        QTest::newRow("quoted field") << "[d0.\"Code\"]-[d0[\"Code\"]]"
                                      << ""
                                      << "A-0001-A-0001";
        // A function defined in the document script can be called.
        QTest::newRow("script function") << "[Twice(d0.Copys)]"
                                         << ""
                                         << "4";
        // Date is today's date, printed in the default date format.
        QTest::newRow("today") << "[Date]"
                               << "" << QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    }
    // Lays out one object with the row's text and format on a single-row data set and compares the
    // one text on the page.
    void formats()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, shown);
        auto ds = Archives(1);
        TReportEngine engine;
        engine.AddDataSet(QStringLiteral("d0"), ds.get());
        // The document script that defines Twice for the script-function row.
        engine.Document().script = QStringLiteral("function Twice(x) { return x * 2; }");
        Band *data = engine.Document().pages[0]->AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        data->dataSet = QStringLiteral("d0");
        // The row's format goes on the one text object.
        AddText(*data, QStringLiteral("Value"), text)->format = format;
        QString error;
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        // Compared as laid out, without a PDF in between.
        QCOMPARE(engine.PageTexts(0), QStringList{shown});
    }

    // A text that only names a field is read straight from the data set; what it shows must
    // be what the same field shows when the script engine evaluates it ("(d0.F)"), in zones
    // with and without summer time and for every kind of value.
    void fieldsShowAsScriptsShowThem_data()
    {
        // Time zone names as TZ understands them.
        QTest::addColumn<QByteArray>("zone");
        // UTC and Shanghai for zones without summer time today, Sao Paulo for one whose history
        // includes it.
        for (const char *zone : {"UTC", "Asia/Shanghai", "America/Sao_Paulo"})
            QTest::newRow(zone) << QByteArray(zone);
    }
    void fieldsShowAsScriptsShowThem()
    {
        QFETCH(QByteArray, zone);
        // The old TZ is kept, to be put back when the test ends.
        const QByteArray oldZone = qgetenv("TZ");
        qputenv("TZ", zone);
        // The guard runs when the function ends, also when a check fails and returns early, so a
        // later test does not see the changed zone.
        const auto restore = qScopeGuard([&] {
            // An empty old value is treated as unset: the variable is removed instead of being set
            // to empty.
            if (oldZone.isEmpty())
                qunsetenv("TZ");
            else
                qputenv("TZ", oldZone);
        });
        // Midnight, so its default output is the date only.
        const QDateTime midnight(QDate(2024, 3, 5), QTime(0, 0));
        // One case per field: its kind, its value, and the format both objects use.
        const struct
        {
            FieldKind kind;
            QVariant value;
            const char *format;
        } cases[] = {
            {FieldKind::WideString, QStringLiteral("青岫 archive"), ""},
            {FieldKind::WideString, QVariant(), ""},
            {FieldKind::Memo, QStringLiteral("第一行\n第二行"), ""},
            {FieldKind::Integer, 42, ""},
            {FieldKind::Integer, -7, "0.00"},
            {FieldKind::Integer, QVariant(), ""},
            {FieldKind::LargeInt, Q_INT64_C(9007199254740993), ""},
            {FieldKind::LargeInt, Q_INT64_C(-123456789012), "#,##0"},
            {FieldKind::Float, 2.675, "0.00"},
            {FieldKind::Float, 1e21, ""},
            {FieldKind::Boolean, true, ""},
            {FieldKind::DateTime, midnight, ""},
            {FieldKind::DateTime, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 321)),
             "yyyy-mm-dd hh:nn:ss.zzz"},
            {FieldKind::DateTime, QDateTime(QDate(1900, 1, 1), QTime(0, 0)), ""},
            {FieldKind::DateTime, QDateTime(QDate(1988, 4, 10), QTime(2, 30)),
             ""}, // Shanghai: summer time began
            {FieldKind::DateTime, QDateTime(QDate(2018, 11, 4), QTime(0, 30)),
             ""}, // Sao Paulo: summer time began
            {FieldKind::DateTime, QDateTime(QDate(2019, 2, 16), QTime(23, 30)),
             ""}, // Sao Paulo: summer time ended
            {FieldKind::DateTime, QVariant(), ""},
            {FieldKind::Variant, QDate(2024, 3, 5), ""},
            {FieldKind::Variant, QTime(8, 5), ""},
            {FieldKind::Variant, QByteArray("bytes"), ""},
            {FieldKind::Variant, QVariantList{1, QStringLiteral("a")}, ""},
            {FieldKind::Variant, QDateTime(), ""},
            {FieldKind::Variant, 3.5f, ""},
        };
        // Field i is called F<i>, all with size 100, in the order of the cases.
        auto ds = std::make_unique<TDataSet>();
        for (size_t i = 0; i < std::size(cases); ++i)
            ds->AddField(cases[i].kind, QStringLiteral("F%1").arg(i), 100);
        ds->BeginLoad();
        // One row holding every case's value, in field order.
        std::vector<QVariant> row;
        for (const auto &entry : cases)
            row.push_back(entry.value);
        // The vector is not changed after this, so its data pointer stays valid for LoadRow.
        ds->LoadRow(row.data());
        ds->EndLoad();

        TReportEngine engine;
        engine.AddDataSet(QStringLiteral("d0"), ds.get());
        Band *data = engine.Document().pages[0]->AddBand(BandKind::MasterData, QStringLiteral("MasterData1"));
        data->dataSet = QStringLiteral("d0");
        // 200 high, so 24 cases spaced 8 apart (the last at 184) fit.
        data->height = 200;
        // Two objects per case: "[d0.Fi]" names only the field and is read straight from the data
        // set, while the parentheses in "[(d0.Fi)]" turn it into an expression the script engine
        // evaluates.
        for (size_t i = 0; i < std::size(cases); ++i) {
            const QString field = QStringLiteral("d0.F%1").arg(i);
            for (const QString &text :
                 {QStringLiteral("[%1]").arg(field), QStringLiteral("[(%1)]").arg(field)})
                AddText(*data, QStringLiteral("T%1").arg(data->objects.size()), text, qreal(i) * 8, 90)
                    ->format = QString::fromLatin1(cases[i].format);
            // The evaluated object moves to x 95 so it sits next to the read one, both 90 wide.
            data->objects.back()->rect.moveLeft(95);
        }
        QString error;
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        std::vector<Object> items = engine.PageItems(0);
        // 2 × 24 = 48 items; a missing item would shift the pairs.
        QCOMPARE(items.size(), 2 * std::size(cases));
        // In each pair, both objects must show the same text.
        for (size_t i = 0; i < std::size(cases); ++i)
            QVERIFY2(items[2 * i].text == items[2 * i + 1].text,
                     qPrintable(QStringLiteral("F%1: \"%2\" read, \"%3\" evaluated")
                                    .arg(i)
                                    .arg(items[2 * i].text, items[2 * i + 1].text)));
        // A few values are also fixed exactly, so both ways cannot agree on a wrong result. Item 0
        // is the string case.
        QCOMPARE(items[0].text, QStringLiteral("青岫 archive"));
        // Case 6, 9007199254740993, is larger than 2 to the 53rd, so it prints the way a double
        // does, with 15 significant digits.
        QCOMPARE(items[2 * 6].text, QStringLiteral("9.00719925474099e+15"));
        // Case 11, midnight: the date only.
        QCOMPARE(items[2 * 11].text, QStringLiteral("2024-03-05"));
        // Case 12: the explicit format with milliseconds.
        QCOMPARE(items[2 * 12].text, QStringLiteral("2024-03-05 14:07:09.321"));
    }

    // Pages are drawn object after object without clipping the texts that keep clear of their
    // edges: the page must look exactly as when every object is drawn on its own, clipped to
    // its rectangle. Fonts, alignments, overhanging italics, accents stacked above capitals,
    // combining marks and texts too long for their objects.
    void pagesLookAsObjectsDrawnAlone()
    {
        // Compares the engine's page drawing with a drawing of each object on its own, clipped to
        // its rectangle, pixel by pixel.
        TReportEngine engine;
        Band *band = engine.Document().pages[0]->AddBand(BandKind::ReportTitle, QStringLiteral("Title1"));
        // 250 high, for the first set (lowest edge at 65 + 40 = 105) and the copies 120 further
        // down (lowest edge at 225).
        band->height = 250;
        // Text, font size, italic, alignment and rectangle for each case.
        const struct
        {
            const char *text;
            qreal size;
            bool italic;
            Qt::Alignment alignment;
            QRectF rect;
        } cases[] = {
            {"档案 WS-2024-000123", 9, false, Qt::AlignLeft | Qt::AlignVCenter, {0, 0, 60, 6}},
            {"关于档案管理工作的请示与批复 second line of words",
             9,
             false,
             Qt::AlignHCenter | Qt::AlignTop,
             {70, 0, 30, 12}},
            {"fff jjj", 36, true, Qt::AlignRight | Qt::AlignBottom, {0, 10, 40, 16}},
            {"ẤỆỖ Ǻ", 28, false, Qt::AlignLeft | Qt::AlignTop, {50, 20, 60, 11}},
            {"Z̸̢̛̓a̷̡̔l̶̢̈́g̵̨̏o", 20, false, Qt::AlignLeft | Qt::AlignVCenter, {120, 20, 60, 8}},
            {"一二三四五六七八九十一二三四五六七八九十",
             12,
             false,
             Qt::AlignLeft | Qt::AlignTop,
             {0, 40, 25, 9}},
            {"WS-2024-000123", 9, false, Qt::AlignRight | Qt::AlignVCenter, {30, 40, 26, 8.1}},
            {"（临时存放于二楼会议室）", 9, true, Qt::AlignHCenter | Qt::AlignVCenter, {60, 40, 32, 6}},
            {"ƒ Åj", 36, true, Qt::AlignLeft | Qt::AlignTop, {100, 40, 40, 16}},
            {"W_g|", 48, false, Qt::AlignLeft | Qt::AlignTop, {150, 40, 40, 22}},
            {"ff", 72, true, Qt::AlignRight | Qt::AlignVCenter, {0, 65, 30, 40}},
        };
        // Every case becomes a wrapping text object named T<i>.
        for (const auto &entry : cases) {
            Object *object = AddText(*band, QStringLiteral("T%1").arg(band->objects.size()),
                                     QString::fromUtf8(entry.text));
            object->rect = entry.rect;
            object->font.size = entry.size;
            object->font.italic = entry.italic;
            object->alignment = entry.alignment;
            // Wrapping on for all objects, so the long texts break inside their width.
            object->wordWrap = true;
        }
        // The same texts again, on a fill: the layouts kept for recurring texts draw alike.
        for (size_t i = 0; i < std::size(cases); ++i) {
            // A copy of object i: named with a b suffix, moved 120 down, and given a light grey
            // fill.
            Object copy = *band->objects[i];
            copy.name += QStringLiteral("b");
            copy.rect.translate(0, 120);
            copy.fill = QColor(0xe8, 0xe8, 0xe8);
            // Added to the band's list directly, as a new object built from the copy.
            band->objects.push_back(std::make_unique<Object>(copy));
        }
        QString error;
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        // 300 dots per inch, fine enough that small differences show.
        const int dpi = 300;
        // Page size in millimetres. Pixels are mm / 25.4 × dpi, e.g. 210 × 297 mm gives 2480 ×
        // 3508 pixels.
        const QSizeF mm = engine.PageSizeMM(0);
        // A white image of the page's size in pixels.
        const auto blank = [&] {
            QImage image(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi),
                         QImage::Format_RGB32);
            image.fill(Qt::white);
            return image;
        };
        QImage page = blank();
        {
            // The painter is destroyed at the end of the block, so the image is complete before it
            // is compared.
            QPainter painter(&page);
            // The engine draws the whole page at the given resolution.
            engine.PaintPage(0, painter, dpi);
        }
        QImage alone = blank();
        {
            // The fill under the object, then its text clipped to the object.
            QPainter painter(&alone);
            // 300 / 25.4, about 11.8 pixels per millimetre, so PaintObject can draw in
            // millimetres.
            painter.scale(dpi / 25.4, dpi / 25.4);
            // For each laid-out item, its fill is drawn first, then its text alone, clipped.
            for (const Object &item : engine.PageItems(0)) {
                // Two copies of the item: one without text, one without fill.
                Object fill = item, text = item;
                fill.text.clear();
                text.fill = QColor();
                PaintObject(painter, fill);
                // Save and restore keep each clip rectangle from applying to the next object.
                painter.save();
                // The clip is widened by 0.01 mm on each side, so edge pixels that touch the
                // border are not cut.
                painter.setClipRect(item.rect.adjusted(-0.01, -0.01, 0.01, 0.01));
                PaintObject(painter, text);
                painter.restore();
            }
        }
        // Something was drawn, so the equality below is not just two blank images.
        QVERIFY(page != blank());
        // Exactly equal: the page drawing adds no clipping and leaves nothing out that the clipped
        // drawing shows.
        QVERIFY(page == alone);
        QString pngError;
        // The file name has no page placeholder, and the test reads the image back under this
        // exact name.
        QVERIFY2(engine.ExportPng(PathFor(QStringLiteral("alone.png")), dpi, &pngError),
                 qPrintable(pngError));
        // Converted before comparing, because the image read from the PNG may come back in another
        // format.
        QVERIFY(QImage(PathFor(QStringLiteral("alone.png"))).convertToFormat(QImage::Format_RGB32) == alone);
    }

    // Laying out reads rows by position: the caller's current row stays and its views hear nothing.
    void cursorStays()
    {
        // Positioned at record 17 before the report. The title shows A-0018, so record numbers
        // count from 0.
        auto ds = Archives(50);
        ds->SetRecNo(17);
        // Any move or reset the layout caused would be counted here.
        QSignalSpy moves(ds.get(), &TDataSet::CurrentChanged);
        QSignalSpy resets(ds.get(), &TDataSet::DataReset);
        TReportEngine engine;
        QString error;
        QVERIFY(engine.LoadFromBytes(Sample(), &error));
        engine.AddDataSet(QStringLiteral("d0"), ds.get());
        // The title band of the delivered template.
        Band *title = engine.Document().FindBand(QStringLiteral("ReportTitle1"));
        // Shows the current row's code in the title, 15 down and 60 wide.
        AddText(*title, QStringLiteral("Current"), QStringLiteral("Current [d0.Code]"), 15, 60);
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        // The current record is where the caller left it.
        QCOMPARE(ds->RecNo(), 17);
        // No signals were sent, so views attached to the data set saw nothing.
        QCOMPARE(moves.count(), 0);
        QCOMPARE(resets.count(), 0);
        // The title shows the caller's row, not the first row.
        QVERIFY(engine.PageTexts(0).contains(QStringLiteral("Current A-0018")));
    }

    // The bars of a Code 128 symbol, measured on a rendered page: start B, the stop pattern and
    // eleven modules per character, after the quiet zone of ten modules.
    void barcodeDrawsCode128()
    {
        // Draws a barcode, then measures its bars on one pixel row of the rendered page.
        TReportEngine engine;
        Band *title = engine.Document().pages[0]->AddBand(BandKind::ReportTitle, QStringLiteral("Title1"));
        title->height = 30;
        Object *barcode = title->AddObject(ObjectKind::Barcode, QStringLiteral("Barcode1"));
        // The expression in brackets is evaluated before encoding: four characters, PZ-2.
        barcode->text = QStringLiteral("PZ-[1+1]");
        barcode->showText = true;
        // Quiet zone, start, four characters and the check character of 11 modules, the stop
        // of 13, quiet zone: one millimetre per module.
        barcode->rect = QRectF(0, 0, 99, 20);
        QString error;
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        // The shown text is the evaluated value.
        QCOMPARE(engine.PageTexts(0), QStringList{QStringLiteral("PZ-2")});
        const int dpi = 254; // ten pixels per module
        const QSizeF mm = engine.PageSizeMM(0);
        // 210 mm at 254 dpi is 2100 pixels: ten per millimetre.
        QImage image(qRound(mm.width() / 25.4 * dpi), qRound(mm.height() / 25.4 * dpi), QImage::Format_RGB32);
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            engine.PaintPage(0, painter, dpi);
        }
        const int y = qRound(15.0 / 25.4 * dpi); // 10 mm margin + 5 mm into the bars
        // Widths of alternating bar and space runs, starting with the first bar.
        std::vector<int> runs;
        // Whether the current run is dark.
        bool dark = false;
        // start is -1 until the first dark pixel, then that pixel's x.
        int run = 0, start = -1;
        for (int x = 0; x < image.width(); ++x) {
            // Dark means below mid grey, so edges between half-covered pixels still fall on one
            // side.
            const bool pixelDark = qGray(image.pixel(x, y)) < 128;
            // Skips the margin and quiet zone before the first bar.
            if (start < 0 && !pixelDark)
                continue;
            if (start < 0) {
                start = x;
                dark = true;
            }
            // The same colour extends the run; a change pushes it and starts a new one.
            if (pixelDark == dark) {
                ++run;
            } else {
                runs.push_back(run);
                dark = pixelDark;
                run = 1;
            }
        }
        // The last run is the white space after the symbol.
        std::vector<int> modules;
        // Ten pixels per module; rounding absorbs the edge pixels.
        for (int width : runs)
            modules.push_back(qRound(width / 10.0));
        // Start, four characters and the check character have six elements each and the stop has
        // seven: 6 + 24 + 6 + 7 = 43.
        QCOMPARE(int(modules.size()), 6 + 6 * 4 + 6 + 7); // start, 4 characters, check, stop
        // The Code 128 start B pattern.
        QCOMPARE(std::vector<int>(modules.begin(), modules.begin() + 6),
                 (std::vector<int>{2, 1, 1, 2, 1, 4}));
        // The Code 128 stop pattern.
        QCOMPARE(std::vector<int>(modules.end() - 7, modules.end()), (std::vector<int>{2, 3, 3, 1, 1, 1, 2}));
        // 11 × 6 + 13 = 79 modules.
        QCOMPARE(std::accumulate(modules.begin(), modules.end(), 0), 11 * 6 + 13);
        // The first bar is at 20 mm (10 mm margin plus 10 modules of quiet zone), which is 200
        // pixels.
        QCOMPARE(start, qRound(20.0 / 25.4 * dpi));
    }

    // The preview pages through the report and exports it, driven like a user would.
    void previewNavigatesAndExports()
    {
        // 1000 rows, 24 pages, as in listPaginates.
        auto ds = Archives(1000);
        TReportEngine engine;
        QString error;
        QVERIFY(engine.LoadFromBytes(Sample(), &error));
        engine.AddDataSet(QStringLiteral("d0"), ds.get());
        // The callback given to OnDialog receives each dialog and returns its result code, so the
        // test can use the preview in place of a user.
        ScriptedPrompter prompter;
        const QString pdf = PathFor(QStringLiteral("preview.pdf"));
        QList<int> pagesSeen;
        QString spinText;
        bool foundButtons = false;
        prompter.OnDialog([&](QDialog &dialog) {
            // Buttons are found by their object names. If one is missing the dialog is rejected,
            // and foundButtons makes the test fail.
            auto *preview = qobject_cast<TReportPreview *>(&dialog);
            auto *next = dialog.findChild<QToolButton *>(QStringLiteral("btnNext"));
            auto *last = dialog.findChild<QToolButton *>(QStringLiteral("btnLast"));
            auto *exportPdf = dialog.findChild<QToolButton *>(QStringLiteral("btnExportPdf"));
            foundButtons = preview && next && last && exportPdf;
            if (!foundButtons)
                return int(QDialog::Rejected);
            // Pages count from 0: the first is 0, Next gives 1, and Last gives 23 of 24.
            pagesSeen << preview->CurrentPage();
            QTest::mouseClick(next, Qt::LeftButton);
            pagesSeen << preview->CurrentPage();
            // The page box counts from 1, so page index 1 shows "2".
            spinText = dialog.findChild<QSpinBox *>(QStringLiteral("spnPage"))->text();
            QTest::mouseClick(last, Qt::LeftButton);
            pagesSeen << preview->CurrentPage();
            // On the last page, Next is disabled and recorded as 0.
            pagesSeen << int(next->isEnabled());
            // The answer is given before the click, so the file prompt that the export raises gets
            // this path.
            prompter.Answer(pdf);
            QTest::mouseClick(exportPdf, Qt::LeftButton);
            return int(QDialog::Accepted);
        });
        // The recorded values are checked after ShowPreview returns, once the callback has driven
        // the dialog.
        engine.ShowPreview();
        QVERIFY(foundButtons);
        QCOMPARE(prompter.Dialogs(), QStringList{QStringLiteral("TReportPreview")});
        // Page indices 0, 1, 23, then Next disabled.
        QCOMPARE(pagesSeen, (QList<int>{0, 1, 23, 0}));
        QCOMPARE(spinText, QStringLiteral("2"));
        // Exactly one prompt, asking for a file to save.
        QCOMPARE(prompter.History().size(), 1);
        QCOMPARE(prompter.History()[0].kind, QStringLiteral("save"));
        const QStringList pages = PdfPages(pdf);
        // The exported file holds the whole report, not just the page shown.
        QCOMPARE(pages.size(), 24);
        QVERIFY(Shows(pages[1], QStringLiteral("第 2 页 共 24 页")));
    }

    // Printing from the preview goes through the print dialog; the chosen page range is printed.
    void previewPrintsChosenPages()
    {
        // 100 rows: 39 on page 1, 42 on page 2 and 19 with the summary on page 3.
        auto ds = Archives(100);
        TReportEngine engine;
        QString error;
        QVERIFY(engine.LoadFromBytes(Sample(), &error));
        engine.AddDataSet(QStringLiteral("d0"), ds.get());
        ScriptedPrompter prompter;
        const QString pdf = PathFor(QStringLiteral("printed.pdf"));
        // The first callback presses Print in the preview. The second answers the print dialog
        // that this opens, and rejects any other dialog.
        prompter.OnDialog([&](QDialog &dialog) {
            if (auto *print = dialog.findChild<QToolButton *>(QStringLiteral("btnPrint")))
                QTest::mouseClick(print, Qt::LeftButton);
            return int(QDialog::Accepted);
        });
        prompter.OnDialog([&](QDialog &dialog) {
            auto *printDialog = qobject_cast<QPrintDialog *>(&dialog);
            if (!printDialog)
                return int(QDialog::Rejected);
            // Stands in for a printer: the same pages, written where the test can read them.
            QPrinter &printer = *printDialog->printer();
            // The printer writes a PDF to the test folder instead of printing.
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdf);
            printer.setPrintRange(QPrinter::PageRange);
            // Pages 2 and 3, counting from 1.
            printer.setFromTo(2, 3);
            return int(QDialog::Accepted);
        });
        engine.ShowPreview();
        QCOMPARE(prompter.Dialogs(),
                 (QStringList{QStringLiteral("TReportPreview"), QStringLiteral("QPrintDialog")}));
        // Only the chosen pages were printed.
        const QStringList pages = PdfPages(pdf);
        QCOMPARE(pages.size(), 2);
        // The page footers still count all three pages.
        QVERIFY(Shows(pages[0], QStringLiteral("第 2 页 共 3 页")));
        QVERIFY(Shows(pages[1], QStringLiteral("第 3 页 共 3 页")));
        // The summary is on the last printed page.
        QVERIFY(pages[1].contains(QStringLiteral("合计份数")));
    }

    // A template that cannot be prepared shows its message instead of a preview.
    void previewOfBrokenTemplateShowsMessage()
    {
        // A preview of a template whose only text does not parse.
        TReportEngine engine;
        Band *title = engine.Document().pages[0]->AddBand(BandKind::ReportTitle, QStringLiteral("Title1"));
        // An operator followed by another operator does not parse.
        AddText(*title, QStringLiteral("Oops"), QStringLiteral("[1 +* 2]"));
        ScriptedPrompter prompter;
        engine.ShowPreview();
        // No preview dialog is opened, and the one message starts with the object's name.
        QVERIFY(prompter.Dialogs().isEmpty());
        QCOMPARE(prompter.Texts().size(), 1);
        QVERIFY2(prompter.LastText().trimmed().startsWith(QStringLiteral("“Oops”：")),
                 qPrintable(prompter.LastText()));
    }

    // Exports one PNG per page and checks each image's size.
    void exportsPngPerPage()
    {
        auto ds = Archives(100);
        TReportEngine engine;
        QString error;
        QVERIFY(engine.LoadFromBytes(Sample(), &error));
        engine.AddDataSet(QStringLiteral("d0"), ds.get());
        // 100 rows make three pages, as in the print test.
        QVERIFY(engine.Prepare(&error));
        QCOMPARE(engine.PageCount(), 3);
        // %1 becomes the page number, counted from 1. At 50 dpi the page is 210 / 25.4 × 50 ≈ 413
        // by 297 / 25.4 × 50 ≈ 585 pixels.
        QVERIFY2(engine.ExportPng(PathFor(QStringLiteral("page-%1.png")), 50, &error), qPrintable(error));
        for (int page = 1; page <= 3; ++page) {
            QImage image(PathFor(QStringLiteral("page-%1.png").arg(page)));
            QCOMPARE(image.size(), QSize(qRound(210 / 25.4 * 50), qRound(297 / 25.4 * 50)));
        }
        // No file is written beyond the last page.
        QVERIFY(!QFile::exists(PathFor(QStringLiteral("page-4.png"))));
    }
};

PZ_TEST(TestReportEngine)
#include "tst_engine.moc"
