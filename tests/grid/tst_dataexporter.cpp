// The export wizard driven as a user would: arranging the fields, the pages, the checks that
// keep it open, and real files in every format read back with the exchange library.

#include "Controls.h"
#include "DataExporter.h"
#include "DataSet.h"
#include "LayoutCheck.h"
#include "ScriptedPrompter.h"
#include "TestMain.h"
#include "WorkbookReader.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// A list with a hidden key, texts that need care in each format, a date and a memo.
struct Sample
{
    // The data set handed to every wizard in these tests. Each test builds its own Sample, so the
    // record position and selection never carry over between tests.
    TDataSet ds;
    // Builds five fields and 3 + extraRows records. Row 1 has a comma, row 2 a quote, a line break
    // in its note and no date, row 3 an ampersand and markup. Those are the texts the CSV,
    // tab-text and HTML writers must each handle.
    explicit Sample(int extraRows = 0)
    {
        // Id gets no display label and is hidden. It still shows in the available list under its
        // field name "Id" (opensOnTheFieldPage), and the reader tests never choose it, so it never
        // reaches a file.
        ds.AddField(FieldKind::Integer, QStringLiteral("Id"))->SetVisible(false);
        Declare(FieldKind::String, "Code", "档案编号");
        Declare(FieldKind::WideString, "Name", "档案名称");
        Declare(FieldKind::DateTime, "Arcdate", "归档日期");
        Declare(FieldKind::Memo, "Notes", "备注");
        // LoadRow calls are bracketed by BeginLoad and EndLoad; rows are only loaded between the
        // two.
        ds.BeginLoad();
        Row(1, "00123", "合同,甲", QDate(2012, 5, 1), "普通");
        // An invalid QDate becomes a null QVariant in Row, so record 2 has no date and its cell
        // reads back empty.
        Row(2, "A-2", "说\"明\"", QDate(), "两行\n说明");
        Row(3, "B&3", "<b>会议</b>", QDate(2013, 1, 10), "");
        // Extra rows take ids from 4 onward, after the three fixed records. cancelStopsALongExport
        // uses 5000 of them to make the export run long enough to be interrupted.
        for (int i = 0; i < extraRows; ++i)
            Row(4 + i, "X", "批量", QDate(2013, 1, 10), "");
        ds.EndLoad();
    }
    void Declare(FieldKind kind, const char *name, const char *label)
    {
        // The display label is the text the wizard lists and the text SetSelectedFields matches
        // against, not the field name.
        ds.AddField(kind, QString::fromUtf8(name), 0)->SetDisplayLabel(QString::fromUtf8(label));
    }
    void Row(int id, const char *code, const char *name, QDate date, const char *notes)
    {
        // Values are positional and must follow the declaration order: Id, Code, Name, Arcdate,
        // Notes. A valid date is stored as midnight of that day, and the exports read it back as
        // "yyyy-MM-dd", e.g. 2012-05-01.
        const QVariant values[] = {id, QString::fromUtf8(code), QString::fromUtf8(name),
                                   date.isValid() ? QVariant(QDateTime(date, QTime())) : QVariant(),
                                   QString::fromUtf8(notes)};
        ds.LoadRow(values);
    }
};

// Collects the item texts of a list widget in display order, so whole lists can be compared with
// QCOMPARE.
QStringList Items(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// An unopenable file yields an empty array. The comparisons that follow therefore fail rather than
// crash when the export wrote nothing.
QByteArray ReadBytes(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The exports written with encoding index 0, and with the default encoding, are read back through
// this GB18030 decoder.
QString FromGbk(const QByteArray &bytes)
{
    QStringDecoder decoder("GB18030");
    return decoder(bytes);
}

// Fills the wizard as far as its OK: the fields, then page two with format and file.
void Fill(TDataExporterFrm &w, const QString &fields, int format, const QString &fileName)
{
    // Fields are display labels separated by CRLF; unknown labels are skipped
    // (selectedFieldsSkipsUnknownLines).
    w.SetSelectedFields(fields);
    Control<QPushButton>(w, "btnNext1")->click();
    // A negative format presses no button, so FormatIndex stays -1 for the "no format" check.
    // Otherwise the value is used as a button index in rgFormat1, and the TDataExporterFrm format
    // constants are passed here as those indexes.
    if (format >= 0)
        Control<QButtonGroup>(w, "rgFormat1")->button(format)->click();
    Control<QLineEdit>(w, "edtFile1")->setText(fileName);
}

// Each label, the last one included, is followed by CRLF. This is the form SelectedFields returns,
// so it can be compared with SelectedFields directly.
const QString ThreeFields = QStringLiteral("档案编号\r\n档案名称\r\n归档日期\r\n");

} // namespace

class TDataExporterTest : public QObject
{
    Q_OBJECT
private slots:
    // State straight after construction: only the field page is visible, nothing is chosen, every
    // move button and Prior are disabled, and no format is picked.
    void opensOnTheFieldPage()
    {
        Sample s;
        TDataExporterFrm w(s.ds);
        QCOMPARE(w.windowTitle(), QStringLiteral("导出..."));
        // Only a lower bound is checked, so a layout that grows does not break the test.
        QVERIFY(w.width() >= 578 && w.height() >= 431);
        QCOMPARE(Items(Control<QListWidget>(w, "lstAvailable1")),
                 QStringList({"Id", "档案编号", "档案名称", "归档日期", "备注"}));
        QVERIFY(Control<QListWidget>(w, "lstChosen1")->count() == 0);
        QVERIFY(Control<QTabWidget>(w, "PageControl1")->isTabVisible(0));
        QVERIFY(!Control<QTabWidget>(w, "PageControl1")->isTabVisible(1));
        QCOMPARE(Control<QTabWidget>(w, "PageControl1")->tabText(0), QStringLiteral("选择数据列"));
        for (QPushButton *b : {Control<QPushButton>(w, "btnAdd1"), Control<QPushButton>(w, "btnRemove1"),
                               Control<QPushButton>(w, "btnUp1"), Control<QPushButton>(w, "btnDown1"),
                               Control<QPushButton>(w, "btnPrior1")})
            QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QCOMPARE(Control<QPushButton>(w, "btnNext1")->text(), QStringLiteral("下一步(&N)"));
        // FormatIndex is -1 until a format button is pressed. The button order checked below (txt,
        // xls, html, csv, xlsx) fixes the indexes 0 to 4 used in every data table of this class.
        QCOMPARE(w.FormatIndex(), -1);
        QStringList formats;
        for (QAbstractButton *b : Control<QButtonGroup>(w, "rgFormat1")->buttons())
            formats << b->text();
        QCOMPARE(formats, QStringList({"文本文件 (*.txt)", "Microsoft Excel电子表格 (*.xls)", "网页 (*.html)",
                                       "CSV文件 (*.csv)", "Microsoft Excel工作簿 (*.xlsx)"}));
    }

    // Traced moves: adding row 4 (备注) leaves row 3 selected. Adding row 1 (档案编号) puts 档案名称, which
    // moves up into row 1, under the selection. The chosen list keeps the order of adding.
    void addAndRemoveKeepTheirPlaces()
    {
        Sample s;
        TDataExporterFrm w(s.ds);
        w.show();
        // Row 4 is the last of the five available items (Id plus four labels), i.e. 备注.
        Control<QListWidget>(w, "lstAvailable1")->setCurrentRow(4);
        QVERIFY(Control<QPushButton>(w, "btnAdd1")->isEnabled());
        Control<QPushButton>(w, "btnAdd1")->click(); // the last: the one before it takes the selection
        QCOMPARE(Control<QListWidget>(w, "lstAvailable1")->currentRow(), 3);
        // After 备注 left, the available list is Id, 档案编号, 档案名称, 归档日期, so row 1 is 档案编号.
        Control<QListWidget>(w, "lstAvailable1")->setCurrentRow(1);
        Control<QPushButton>(w, "btnAdd1")->click(); // the neighbour at the same place takes it
        QCOMPARE(Control<QListWidget>(w, "lstAvailable1")->currentItem()->text(), QStringLiteral("档案名称"));
        QCOMPARE(Items(Control<QListWidget>(w, "lstChosen1")), QStringList({"备注", "档案编号"}));

        // A removed item goes to the end, not back to its old place.
        Control<QListWidget>(w, "lstChosen1")->setCurrentRow(1);
        QVERIFY(Control<QPushButton>(w, "btnRemove1")->isEnabled() &&
                Control<QPushButton>(w, "btnUp1")->isEnabled() &&
                Control<QPushButton>(w, "btnDown1")->isEnabled());
        Control<QPushButton>(w, "btnRemove1")->click();
        QCOMPARE(Items(Control<QListWidget>(w, "lstAvailable1")),
                 QStringList({"Id", "档案名称", "归档日期", "档案编号"}));
        QCOMPARE(Control<QListWidget>(w, "lstChosen1")->currentRow(), 0);

        // A double-click moves the item under it.
        const QRect rect = Control<QListWidget>(w, "lstAvailable1")
                               ->visualItemRect(Control<QListWidget>(w, "lstAvailable1")->item(0));
        QTest::mouseClick(Control<QListWidget>(w, "lstAvailable1")->viewport(), Qt::LeftButton, {},
                          rect.center());
        QTest::mouseDClick(Control<QListWidget>(w, "lstAvailable1")->viewport(), Qt::LeftButton, {},
                           rect.center());
        QCOMPARE(Items(Control<QListWidget>(w, "lstChosen1")), QStringList({"备注", "Id"}));

        // Emptying the list leaves the add button disabled.
        while (Control<QListWidget>(w, "lstAvailable1")->count() > 0) {
            Control<QListWidget>(w, "lstAvailable1")->setCurrentRow(0);
            Control<QPushButton>(w, "btnAdd1")->click();
        }
        QVERIFY(!Control<QPushButton>(w, "btnAdd1")->isEnabled());
    }

    // Trace from [编号, 名称, 日期] at row 0: Up does nothing. Down twice gives [名称, 日期, 编号] at row 2.
    // Down does nothing more. Up gives [名称, 编号, 日期]. ChosenFieldIndexes gives data set field
    // indexes, where Id is 0, hence {2, 1, 3}.
    void moveUpAndDown()
    {
        Sample s;
        TDataExporterFrm w(s.ds);
        w.SetSelectedFields(ThreeFields);
        Control<QListWidget>(w, "lstChosen1")->setCurrentRow(0);
        Control<QPushButton>(w, "btnUp1")->click(); // the first stays first
        QCOMPARE(w.SelectedFields(), ThreeFields);
        Control<QPushButton>(w, "btnDown1")->click();
        Control<QPushButton>(w, "btnDown1")->click();
        QCOMPARE(Control<QListWidget>(w, "lstChosen1")->currentRow(), 2);
        Control<QPushButton>(w, "btnDown1")->click(); // the last stays last
        QCOMPARE(w.SelectedFields(), QStringLiteral("档案名称\r\n归档日期\r\n档案编号\r\n"));
        Control<QPushButton>(w, "btnUp1")->click();
        QCOMPARE(w.SelectedFields(), QStringLiteral("档案名称\r\n档案编号\r\n归档日期\r\n"));
        QCOMPARE(w.ChosenFieldIndexes(), QList<int>({2, 1, 3}));
    }

    // An empty string chooses nothing. An unknown label is dropped, a last line without CRLF is
    // still accepted, and chosen labels leave the available list.
    void selectedFieldsSkipsUnknownLines()
    {
        Sample s;
        TDataExporterFrm w(s.ds);
        w.SetSelectedFields(QString());
        QCOMPARE(Control<QListWidget>(w, "lstChosen1")->count(), 0);
        w.SetSelectedFields(QStringLiteral("备注\r\n没有这一列\r\n档案编号"));
        QCOMPARE(w.SelectedFields(), QStringLiteral("备注\r\n档案编号\r\n"));
        QCOMPARE(Items(Control<QListWidget>(w, "lstAvailable1")),
                 QStringList({"Id", "档案名称", "归档日期"}));
    }

    // Only one tab is visible at a time. Next is relabelled to OK on page two and back to Next on
    // page one. Prior is enabled only on page two.
    void pagesStepForwardAndBack()
    {
        Sample s;
        TDataExporterFrm w(s.ds);
        Control<QPushButton>(w, "btnNext1")->click();
        QCOMPARE(Control<QTabWidget>(w, "PageControl1")->currentIndex(), 1);
        QVERIFY(!Control<QTabWidget>(w, "PageControl1")->isTabVisible(0) &&
                Control<QTabWidget>(w, "PageControl1")->isTabVisible(1));
        QCOMPARE(Control<QTabWidget>(w, "PageControl1")->tabText(1), QStringLiteral("输出"));
        QCOMPARE(Control<QPushButton>(w, "btnNext1")->text(), QStringLiteral("确定(&N)"));
        QVERIFY(Control<QPushButton>(w, "btnPrior1")->isEnabled());
        Control<QPushButton>(w, "btnPrior1")->click();
        QCOMPARE(Control<QTabWidget>(w, "PageControl1")->currentIndex(), 0);
        QCOMPARE(Control<QPushButton>(w, "btnNext1")->text(), QStringLiteral("下一步(&N)"));
        QVERIFY(!Control<QPushButton>(w, "btnPrior1")->isEnabled());
    }

    // Columns: the button index, the save-dialog filter in "description|patterns" form, and the
    // extension written into the file box.
    void formatSetsFilterAndExtension_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("ext");
        QTest::newRow("txt") << 0 << "文本文件(*.txt)|*.txt"
                             << "txt";
        QTest::newRow("xls") << 1 << "Microsoft Excel 电子表格 (*.xls)|*.xls"
                             << "xls";
        QTest::newRow("html") << 2 << "网页文件(*.htm;*.html)|*.htm;*.html"
                              << "html";
        QTest::newRow("csv") << 3 << "CSV文件(*.csv)|*.csv"
                             << "csv";
        QTest::newRow("xlsx") << 4 << "Microsoft Excel 工作簿 (*.xlsx)|*.xlsx"
                              << "xlsx";
    }
    void formatSetsFilterAndExtension()
    {
        QFETCH(int, format);
        QFETCH(QString, filter);
        QFETCH(QString, ext);
        Sample s;
        TDataExporterFrm w(s.ds);
        ScriptedPrompter prompts;
        Control<QPushButton>(w, "btnNext1")->click();
        // Pressing a format while the file box is empty must not invent a file name.
        Control<QButtonGroup>(w, "rgFormat1")->button(format)->click(); // the empty box stays empty
        QCOMPARE(Control<QLineEdit>(w, "edtFile1")->text(), QString());
        // The directory deliberately holds a dot. Only the file name's suffix is swapped, e.g.
        // "/tmp/a.b/report.txt" becomes "/tmp/a.b/report.xlsx", never "/tmp/a.xlsx".
        Control<QLineEdit>(w, "edtFile1")->setText(QStringLiteral("/tmp/a.b/report.txt"));
        Control<QButtonGroup>(w, "rgFormat1")->button(format)->click();
        QCOMPARE(Control<QLineEdit>(w, "edtFile1")->text(), QStringLiteral("/tmp/a.b/report.") + ext);
        // The encoding box is disabled exactly when the pressed format equals
        // TDataExporterFrm::Workbook, and enabled for all others.
        QCOMPARE(Control<QComboBox>(w, "cbEncoding1")->isEnabled(), format != TDataExporterFrm::Workbook);

        // The scripted answer stands for the path picked in the save dialog. The recorded prompt
        // shows its kind and the filter it was given.
        prompts.Answer(QStringLiteral("/tmp/chosen.") + ext);
        Control<QPushButton>(w, "btnBrowse1")->click();
        QCOMPARE(prompts.History().last().kind, QStringLiteral("save"));
        QCOMPARE(prompts.History().last().text, filter);
        QCOMPARE(Control<QLineEdit>(w, "edtFile1")->text(), QStringLiteral("/tmp/chosen.") + ext);
        // A null answer is a cancelled dialog; the box must keep the name from the previous
        // browse.
        prompts.Answer(QVariant()); // a cancelled dialog keeps the name
        Control<QPushButton>(w, "btnBrowse1")->click();
        QCOMPARE(Control<QLineEdit>(w, "edtFile1")->text(), QStringLiteral("/tmp/chosen.") + ext);
    }

    // Each row leaves out one requirement (fields, format, a non-blank file) and names the message
    // that check must show.
    void checksKeepTheWizardOpen_data()
    {
        QTest::addColumn<QString>("fields");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("no field") << QString() << 0 << "out.txt"
                                  << "没有选择任何要导出的列,请返回上一步并选择.";
        QTest::newRow("no format") << ThreeFields << -1 << "out.txt"
                                   << "必须指定要导出的格式.";
        QTest::newRow("blank file") << ThreeFields << 0 << "   "
                                    << "必须指定要导出的文件位置.";
    }
    void checksKeepTheWizardOpen()
    {
        QFETCH(QString, fields);
        QFETCH(int, format);
        QFETCH(QString, file);
        QFETCH(QString, message);
        QTemporaryDir dir;
        Sample s;
        ScriptedPrompter prompts;
        TDataExporterFrm w(s.ds);
        w.show();
        // A blank name is passed as is so that trimming sees it as empty. Real names go into the
        // temporary directory, which must stay empty afterwards.
        Fill(w, fields, format, file.trimmed().isEmpty() ? file : dir.filePath(file));
        Control<QPushButton>(w, "btnNext1")->click();
        // The wizard stays open after a failed check; only one message with no icon is shown.
        QVERIFY(w.isVisible());
        QCOMPARE(prompts.Texts(), QStringList{message});
        QCOMPARE(prompts.History().last().icon, MsgIcon::None);
        QVERIFY(QDir(dir.path()).isEmpty());
    }

    // Only formats read back here are listed. The .xls item is compared against tab text in
    // spreadsheetItemWritesTheTabText, and HTML has its own test.
    void writesEachFormat_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("encoding");
        QTest::newRow("tab gbk") << 0 << 0;
        QTest::newRow("tab utf-8") << 0 << 1;
        QTest::newRow("csv gbk") << 3 << 0;
        QTest::newRow("csv utf-8") << 3 << 1;
        QTest::newRow("xlsx") << 4 << 0;
    }
    // Read back by the import's own reader where it can: what goes out comes back.
    void writesEachFormat()
    {
        QFETCH(int, format);
        QFETCH(int, encoding);
        QTemporaryDir dir;
        Sample s;
        ScriptedPrompter prompts;
        TDataExporterFrm w(s.ds);
        w.show();
        // The suffix list follows the button order, so the format index picks the matching
        // extension.
        const QString suffix = QStringList{"txt", "xls", "html", "csv", "xlsx"}[format];
        const QString fileName = dir.filePath(QStringLiteral("out.") + suffix);
        Fill(w, QStringLiteral("档案编号\r\n档案名称\r\n归档日期\r\n备注\r\n"), format, fileName);
        Control<QComboBox>(w, "cbEncoding1")->setCurrentIndex(encoding);
        // The scripted answer 1 declines the "open now?" question, so no file is launched.
        prompts.Answer(1); // not now
        Control<QPushButton>(w, "btnNext1")->click();
        QVERIFY(!w.isVisible());
        // The count in the message is the number of records (3). The trailing spaces are part of
        // the expected text.
        QCOMPARE(prompts.LastText(), QStringLiteral("\r\n数据导出成功,共 3条记录,是否现在就打开?    "));

        const QByteArray bytes = ReadBytes(fileName);
        // Tab text is checked as text. The header line ends with a tab before CRLF. Header plus
        // three records give exactly 4 CRLFs: the lone "\n" inside record 2's note must not count
        // as a record end.
        if (format == TDataExporterFrm::TabText) {
            const QString text = encoding == 0 ? FromGbk(bytes) : QString::fromUtf8(bytes);
            QVERIFY(text.startsWith(
                QStringLiteral("档案编号\t档案名称\t归档日期\t备注\t\r\n00123\t合同,甲\t2012-05-01\t")));
            QCOMPARE(text.count(QStringLiteral("\r\n")), 4); // the line break inside a note is not a record
            return;
        }
        // CSV and XLSX go back through TWorkbookReader. The first row becomes the titles, so
        // RowCount counts only the three records.
        TWorkbookReader reader(fileName);
        const TSheet sheet = reader.ReadSheet(0);
        QCOMPARE(sheet.Titles, QStringList({"档案编号", "档案名称", "归档日期", "备注"}));
        QCOMPARE(sheet.RowCount(), 3);
        QCOMPARE(CellText(sheet.Cell(0, 0)), QStringLiteral("00123"));
        QCOMPARE(CellText(sheet.Cell(0, 1)), QStringLiteral("合同,甲"));
        QCOMPARE(CellText(sheet.Cell(0, 2)), QStringLiteral("2012-05-01"));
        // A quote and an embedded line break must round-trip unchanged, which shows the CSV writer
        // quotes and escapes them.
        QCOMPARE(CellText(sheet.Cell(1, 1)), QStringLiteral("说\"明\""));
        QCOMPARE(CellText(sheet.Cell(1, 2)), QString());
        QCOMPARE(CellText(sheet.Cell(1, 3)), QStringLiteral("两行\n说明"));
        QCOMPARE(CellText(sheet.Cell(2, 1)), QStringLiteral("<b>会议</b>"));
    }

    // Two wizards on one data set: the .xls item must write byte for byte what the tab-text item
    // writes.
    void spreadsheetItemWritesTheTabText()
    {
        QTemporaryDir dir;
        Sample s;
        ScriptedPrompter prompts;
        // Indexed by the format value 0 (txt) or 1 (xls) used in the loop.
        QByteArray written[2];
        for (int format : {0, 1}) {
            TDataExporterFrm w(s.ds);
            w.show();
            const QString fileName =
                dir.filePath(format == 0 ? QStringLiteral("a.txt") : QStringLiteral("a.xls"));
            Fill(w, ThreeFields, format, fileName);
            // Each wizard asks "open now?" once; answer 1 declines it.
            prompts.Answer(1);
            Control<QPushButton>(w, "btnNext1")->click();
            written[format] = ReadBytes(fileName);
        }
        QVERIFY(!written[0].isEmpty());
        QCOMPARE(written[1], written[0]);
    }

    // The HTML page escapes '<', '>' and '&' and appends "&nbsp;" to every cell. Its rows are one
    // header row plus the three records, hence 4 "<tr>".
    void htmlPageHoldsEveryRecord()
    {
        QTemporaryDir dir;
        Sample s;
        ScriptedPrompter prompts;
        TDataExporterFrm w(s.ds);
        w.show();
        const QString fileName = dir.filePath(QStringLiteral("page.html"));
        Fill(w, QStringLiteral("档案编号\r\n档案名称\r\n"), TDataExporterFrm::Html, fileName);
        prompts.Answer(1);
        Control<QPushButton>(w, "btnNext1")->click();
        // The encoding box is left at its default here, and the page is read back as GB18030.
        const QString page = FromGbk(ReadBytes(fileName));
        QVERIFY(page.contains(
            QStringLiteral("<td nowrap>档案编号&nbsp;</td>\r\n<td nowrap>档案名称&nbsp;</td>")));
        QVERIFY(page.contains(QStringLiteral("<td nowrap>&lt;b&gt;会议&lt;/b&gt;&nbsp;</td>")));
        QVERIFY(page.contains(QStringLiteral("<td nowrap>B&amp;3&nbsp;</td>")));
        QCOMPARE(page.count(QStringLiteral("<tr>")), 4);
    }

    // The first attempt is refused at the overwrite question and the old bytes survive. The second
    // answers yes, then OK to "open now?", which opens the file as a URL. The data set's record
    // position must be the same afterwards.
    void overwriteAndOpenQuestions()
    {
        QTemporaryDir dir;
        Sample s;
        // A non-zero record position, so the check at the end shows the export puts the cursor
        // back where it was.
        s.ds.SetRecNo(1);
        ScriptedPrompter prompts;
        const QString fileName = dir.filePath(QStringLiteral("old.csv"));
        QFile old(fileName);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();

        TDataExporterFrm w(s.ds);
        w.show();
        Fill(w, ThreeFields, TDataExporterFrm::Csv, fileName);
        prompts.Answer(QStringLiteral("否"));
        Control<QPushButton>(w, "btnNext1")->click();
        QVERIFY(w.isVisible());
        QCOMPARE(prompts.History().last().icon, MsgIcon::Warning);
        QCOMPARE(prompts.LastText(), QStringLiteral("\r\n该文件已经存在,是否继续执行并覆盖文件?"));
        QCOMPARE(ReadBytes(fileName), QByteArray("old"));

        prompts.Clear();
        prompts.Answer(QStringLiteral("是"));
        prompts.Answer(QStringLiteral("确定"));
        Control<QPushButton>(w, "btnNext1")->click();
        QVERIFY(!w.isVisible());
        // Three prompts in the second attempt: the overwrite question, the "open now?" question
        // with a question icon, and the URL that was opened.
        QCOMPARE(prompts.History().size(), 3);
        QCOMPARE(prompts.History()[1].icon, MsgIcon::Question);
        QCOMPARE(prompts.History()[2].kind, QStringLiteral("url"));
        QCOMPARE(prompts.History()[2].text, QUrl::fromLocalFile(fileName).toString());
        // The CSV header joins the chosen labels with commas, in chosen order.
        QVERIFY(FromGbk(ReadBytes(fileName)).startsWith(QStringLiteral("档案编号,档案名称,归档日期\r\n")));
        QCOMPARE(s.ds.RecNo(), 1);
    }

    // The target directory does not exist, so the write fails. Exactly one error message is shown,
    // the progress bar is hidden again, and OK is usable for a retry.
    void failedWriteKeepsTheWizardOpen()
    {
        QTemporaryDir dir;
        Sample s;
        ScriptedPrompter prompts;
        TDataExporterFrm w(s.ds);
        w.show();
        Fill(w, ThreeFields, TDataExporterFrm::TabText, dir.filePath(QStringLiteral("missing/out.txt")));
        Control<QPushButton>(w, "btnNext1")->click();
        QVERIFY(w.isVisible());
        QCOMPARE(prompts.History().size(), 1);
        QCOMPARE(prompts.History().last().icon, MsgIcon::Error);
        QVERIFY(!Control<QProgressBar>(w, "pbExport1")->isVisible());
        QVERIFY(Control<QPushButton>(w, "btnNext1")->isEnabled());
    }

    // 5000 extra rows keep the XLSX export running. The zero-delay timer can only fire while the
    // export yields to the event loop; it records whether the progress bar was shown and presses
    // Cancel.
    void cancelStopsALongExport()
    {
        QTemporaryDir dir;
        Sample s(5000);
        ScriptedPrompter prompts;
        const QString fileName = dir.filePath(QStringLiteral("big.xlsx"));
        TDataExporterFrm w(s.ds);
        w.show();
        Fill(w, ThreeFields, TDataExporterFrm::Workbook, fileName);
        bool barShown = false;
        QTimer::singleShot(0, &w, [&] {
            barShown = Control<QProgressBar>(w, "pbExport1")->isVisible();
            Control<QPushButton>(w, "btnCancel1")->click();
        });
        Control<QPushButton>(w, "btnNext1")->click();
        // After a cancel the bar had been visible and no message was shown. The wizard stays open,
        // and neither the file nor any partial file remains in the directory.
        QVERIFY(barShown);
        QVERIFY(w.isVisible());
        QVERIFY(prompts.History().isEmpty());
        QVERIFY(!QFile::exists(fileName));
        QVERIFY(QDir(dir.path()).isEmpty());

        // Afterwards the same button closes the wizard as before.
        Control<QPushButton>(w, "btnCancel1")->click();
        QVERIFY(!w.isVisible());
    }

    // ShowDataExporter's dialog is handed to the scripted handler instead of being run. The
    // handler fills it, cancels, and returns its result, so the function must write nothing and
    // show no message.
    void cancelClosesWithoutWriting()
    {
        QTemporaryDir dir;
        Sample s;
        ScriptedPrompter prompts;
        const QString fileName = dir.filePath(QStringLiteral("out.txt"));
        prompts.OnDialog([&](QDialog &dialog) {
            auto &w = static_cast<TDataExporterFrm &>(dialog);
            Fill(w, ThreeFields, 0, fileName);
            Control<QPushButton>(w, "btnCancel1")->click();
            return w.result();
        });
        ShowDataExporter(s.ds, nullptr);
        QCOMPARE(prompts.Dialogs(), QStringList{"TDataExporterFrm"});
        QVERIFY(prompts.History().isEmpty());
        QVERIFY(!QFile::exists(fileName));
    }

    // Both pages are checked for clipped widgets, first at the normal font and then after the font
    // is enlarged and the layout has settled.
    void nothingClipped()
    {
        Sample s;
        for (int page : {0, 1}) {
            TDataExporterFrm w(s.ds);
            if (page == 1)
                Control<QPushButton>(w, "btnNext1")->click();
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QStringList clipped = LayoutCheck::Clipped(&w);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
            LayoutCheck::EnlargeFont(w);
            QCoreApplication::processEvents();
            clipped = LayoutCheck::Clipped(&w);
            QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        }
    }
};

PZ_TEST(TDataExporterTest)
#include "tst_dataexporter.moc"
