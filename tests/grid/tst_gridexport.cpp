// The grids' exports into real files: the workbook read back with the program's own reader,
// the page read back as bytes; hidden columns, sort order, texts kept as typed, the question
// that offers to open the file, and the grid's current record left where it was.

#include "DataGrids.h"
#include "Exceptions.h"
#include "Gbk.h"
#include "GridExport.h"
#include "ScriptedPrompter.h"
#include "TestMain.h"
#include "WorkbookReader.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Three rows, each field carrying a display label. The data covers a code with leading zeros, a
// twenty-digit code, a name holding the characters < > &, an empty name, an empty note and a note
// in double quotes.
struct Rows
{
    TDataSet ds;
    Rows()
    {
        Declare(FieldKind::String, "Code", "档案编号");
        Declare(FieldKind::WideString, "Name", "档案名称");
        Declare(FieldKind::Integer, "Copys", "份数");
        Declare(FieldKind::WideString, "Notes", "备注");
        ds.BeginLoad();
        Row("00123", "合同<甲> & 乙", 2, "");
        Row("A-2", "会议纪要", 1, "\"引号\"");
        Row("12345678901234567890", "", 3, "x");
        ds.EndLoad();
    }
    // The display label set here is what the exports must use as column titles, as the expected
    // title row shows.
    void Declare(FieldKind kind, const char *name, const char *label)
    {
        TField *field = ds.AddField(kind, QString::fromUtf8(name));
        field->SetDisplayLabel(QString::fromUtf8(label));
    }
    // Values go in declaration order: Code, Name, Copys, Notes. Copys stays an integer QVariant
    // and the others are strings.
    void Row(const char *code, const char *name, int copys, const char *notes)
    {
        const QVariant values[] = {QString::fromUtf8(code), QString::fromUtf8(name), copys,
                                   QString::fromUtf8(notes)};
        ds.LoadRow(values);
    }
};

// "cx" builds a TpzGridcx and any other kind a TpzDBGrid. Both are bound to ds and then get column
// 1 hidden, so the exports are expected to show three columns.
std::unique_ptr<TpzGridBase> MakeGrid(const QString &kind, TDataSet &ds)
{
    std::unique_ptr<TpzGridBase> grid;
    if (kind == QLatin1String("cx"))
        grid = std::make_unique<TpzGridcx>();
    else
        grid = std::make_unique<TpzDBGrid>();
    // Columns() is read after SetDataSet, and index 1 is taken to be Name, the second declared
    // field.
    grid->SetDataSet(&ds);
    // The name column is hidden: it must not leave a gap.
    TGridColumns columns = grid->Columns();
    columns[1].Visible = false;
    grid->SetColumns(columns);
    return grid;
}

} // namespace

class TGridExportTest : public QObject
{
    Q_OBJECT
private slots:
    // Four cases: each grid kind with each format. The question compared is exact, leading CRLF
    // and trailing spaces included. The cx grid's text carries the record count, 3, and the plain
    // grid's does not.
    void exports_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("question");
        const QString cx = QStringLiteral("\r\n导出成功, 共 3 条记录,是否现在就打开?    ");
        const QString db = QStringLiteral("\r\n导出成功,是否现在就打开?    ");
        QTest::newRow("list grid, workbook") << "cx"
                                             << "xlsx" << cx;
        QTest::newRow("plain grid, workbook") << "db"
                                              << "xlsx" << db;
        QTest::newRow("list grid, page") << "cx"
                                         << "html" << cx;
        QTest::newRow("plain grid, page") << "db"
                                          << "html" << db;
    }
    void exports()
    {
        QFETCH(QString, grid);
        QFETCH(QString, format);
        QFETCH(QString, question);
        Rows rows;
        // Sorting by Copys descending gives 3, 2, 1, so the rows must appear in the order
        // 12345678901234567890, 00123, A-2 rather than load order.
        rows.ds.SetSort(QStringLiteral("Copys DESC"));
        auto view = MakeGrid(grid, rows.ds);
        // The code of the current record is read here and compared after the export, which must
        // leave the cursor on the same record.
        rows.ds.SetRecNo(1);
        const QString current = rows.ds.FieldByName(QStringLiteral("Code"))->AsString();

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("导出.") + format);
        ScriptedPrompter prompts;
        // Answers are taken in order: first the save file name, then the button index for the
        // question.
        prompts.Answer(file);
        prompts.Answer(1); // do not open it now
        if (format == QLatin1String("xlsx"))
            view->ExportToExcel();
        else
            view->ExportToHtml();

        // Texts holds one entry, the question, while History below records both prompts.
        QCOMPARE(prompts.Texts(), QStringList{question});
        // The last prompt, the question, must be of kind "message".
        QVERIFY(prompts.History().size() == 2 && prompts.History().last().kind == QLatin1String("message"));
        QCOMPARE(rows.ds.FieldByName(QStringLiteral("Code"))->AsString(), current);

        // Row 0 holds the display labels without the hidden Name column, and the data rows follow
        // the sort.
        const QList<QStringList> expected = {{"档案编号", "份数", "备注"},
                                             {"12345678901234567890", "3", "x"},
                                             {"00123", "2", ""},
                                             {"A-2", "1", "\"引号\""}};
        if (format == QLatin1String("xlsx")) {
            TWorkbookReader reader(file);
            const TSheet sheet = reader.ReadSheet(0);
            QCOMPARE(sheet.FirstRow, 1);
            QCOMPARE(sheet.Titles, expected[0]);
            QCOMPARE(sheet.RowCount(), 3);
            for (int r = 0; r < 3; ++r) {
                QStringList texts;
                for (const QVariant &cell : sheet.Row(r))
                    texts << CellText(cell);
                // A row read back may hold fewer cells when its last ones are empty, as with the
                // 00123 row's empty note, so it is padded to three before comparing.
                while (texts.size() < 3)
                    texts << QString();
                QCOMPARE(texts, expected[r + 1]);
                // Every cell is text, as typed: the code keeps its leading zeros.
                QCOMPARE(sheet.Row(r).value(0).typeId(), QMetaType::QString);
            }
            // A second reader, where the machine has one: Python's zip and XML modules see the
            // same four rows and the code with its leading zeros.
            const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
            // Without python3 on the path this check is skipped, and the result rests on the
            // program's reader alone.
            if (!python.isEmpty()) {
                QProcess check;
                // The script resolves each cell as inline, shared or raw text and prints the
                // sheet's row count and the first cell of its third row. With the title row first
                // and the sort applied, that cell is 00123, giving "4 00123".
                check.start(python, {QStringLiteral("-c"), QStringLiteral(R"(
import sys, zipfile, xml.etree.ElementTree as ET
m = '{http://schemas.openxmlformats.org/spreadsheetml/2006/main}'
z = zipfile.ZipFile(sys.argv[1])
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    shared = [''.join(t.text or '' for t in si.iter(m + 't'))
              for si in ET.fromstring(z.read('xl/sharedStrings.xml')).iter(m + 'si')]
def text(c):
    if c.get('t') == 'inlineStr':
        return ''.join(t.text or '' for t in c.iter(m + 't'))
    v = c.find(m + 'v')
    return shared[int(v.text)] if c.get('t') == 's' else (v.text if v is not None else '')
rows = list(ET.fromstring(z.read('xl/worksheets/sheet1.xml')).iter(m + 'row'))
print(len(rows), text(rows[2].find(m + 'c')))
)"),
                                     file});
                // The wait is capped at 30 seconds, so an interpreter that hangs or fails to start
                // ends the test here.
                QVERIFY(check.waitForFinished(30000));
                QCOMPARE(QString::fromUtf8(check.readAllStandardOutput()).trimmed(),
                         QStringLiteral("4 00123"));
            }
        } else {
            QFile page(file);
            QVERIFY(page.open(QIODevice::ReadOnly));
            // The page is decoded as GBK, so a file in another encoding would fail the Chinese
            // text checks below.
            const QString text = Gbk::Decode(page.readAll());
            QVERIFY(text.startsWith(QStringLiteral("<html>\r\n<head>\r\n")));
            QVERIFY(text.endsWith(QStringLiteral("</table>\r\n</body>\r\n</html>\r\n")));
            // Each cell is a nowrap td ending in &nbsp;, with CRLF after every tag line; titles
            // are the display labels.
            QVERIFY(text.contains(
                QStringLiteral("<tr>\r\n<td nowrap>档案编号&nbsp;</td>\r\n<td nowrap>份数&nbsp;</td>\r\n"
                               "<td nowrap>备注&nbsp;</td>\r\n</tr>\r\n")));
            // The empty note still yields a cell holding only &nbsp;, so the columns stay aligned.
            QVERIFY(text.contains(QStringLiteral("<td nowrap>00123&nbsp;</td>\r\n<td nowrap>2&nbsp;</td>\r\n"
                                                 "<td nowrap>&nbsp;</td>\r\n")));
            // Double quotes in a value must come out as &quot;.
            QVERIFY(text.contains(QStringLiteral("<td nowrap>&quot;引号&quot;&nbsp;</td>")));
            // The hidden Name column must not leak: its text appears nowhere on the page.
            QVERIFY(!text.contains(QStringLiteral("合同")));
            // One title row plus three data rows.
            QCOMPARE(text.count(QStringLiteral("<tr>")), 4);
        }
    }

    // A long export can be cancelled from its progress window; nothing is left behind.
    void cancelledExportLeavesNoFile()
    {
        TDataSet ds;
        ds.AddField(FieldKind::String, QStringLiteral("Code"))->SetDisplayLabel(QStringLiteral("档案编号"));
        ds.BeginLoad();
        // The test fails at sawProgress unless this many rows make the export open its progress
        // window.
        for (int r = 0; r < 20000; ++r) {
            const QVariant values[] = {QStringLiteral("A-%1").arg(r)};
            ds.LoadRow(values);
        }
        ds.EndLoad();
        TpzGridcx view;
        view.SetDataSet(&ds);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("big.xlsx"));
        ScriptedPrompter prompts;
        // Only the file name is scripted; a cancelled export must ask no question, which is
        // checked at the end.
        prompts.Answer(file);
        bool sawProgress = false;
        // The progress window lets events through while it counts; the operator cancels there.
        QTimer::singleShot(0, [&] {
            for (QWidget *window : QApplication::topLevelWidgets())
                if (auto *progress = qobject_cast<QProgressDialog *>(window)) {
                    sawProgress = true;
                    progress->cancel();
                }
        });
        bool aborted = false;
        // Cancelling reaches the caller as an EAbort thrown out of ExportToExcel.
        try {
            view.ExportToExcel();
        } catch (const EAbort &) {
            aborted = true;
        }
        QVERIFY(sawProgress);
        QVERIFY(aborted);
        QVERIFY(!QFile::exists(file));
        // Neither the target nor any partial or hidden file may remain in the directory.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QVERIFY(prompts.Texts().isEmpty());
    }

    // A cancelled save dialog writes nothing and asks nothing; OK on the question opens the file.
    void cancelAndOpen()
    {
        Rows rows;
        auto view = MakeGrid(QStringLiteral("cx"), rows.ds);
        ScriptedPrompter prompts;
        // With no answer scripted the save dialog counts as cancelled, and nothing is asked
        // afterwards.
        view->ExportToHtml();
        QVERIFY(prompts.Texts().isEmpty());

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("a.html"));
        prompts.Answer(file);
        // Button 0 accepts the question, so the export opens the file. The opening is recorded as
        // a "url" entry whose text ends with the file name.
        prompts.Answer(0);
        view->ExportToHtml();
        QCOMPARE(prompts.History().last().kind, QStringLiteral("url"));
        QVERIFY(prompts.History().last().text.endsWith(QStringLiteral("/a.html")));
    }
};

PZ_TEST(TGridExportTest)
#include "tst_gridexport.moc"
