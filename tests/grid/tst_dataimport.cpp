// The import wizard driven step by step over real files (.xlsx written by the exchange
// library and by libxlsxwriter, .csv bytes, damaged and empty files), with a host of the
// test's own and, at the end, with the archive importer on a real SQLite database.

#include "ArchiveImporter.h"
#include "BatchUpdate.h"
#include "Controls.h"
#include "DataGrids.h"
#include "DataImport.h"
#include "DataSet.h"
#include "Database.h"
#include "Exceptions.h"
#include "LayoutCheck.h"
#include "ModulesFixture.h"
#include "QuerySets.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"
#include "WorkbookWriter.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <xlsxwriter.h>

namespace {

// A host keeping its records in memory: four target fields, a refusal for one value, and a
// save whose answer the test sets.
struct Host
{
    // The records the wizard imports into. Its four display labels are the target field names the
    // mapping step shows.
    TDataSet target;
    // saveAnswer is what the Save hook reports as the outcome; saves counts how many times the
    // save ran.
    bool saveAnswer = true;
    int saves = 0;
    Host()
    {
        Declare(FieldKind::String, "Code", "档案编号");
        Declare(FieldKind::WideString, "Name", "档案名称");
        Declare(FieldKind::WideString, "Arcdate", "归档日期");
        Declare(FieldKind::Memo, "Notes", "备注");
        // CreateDataSet is called only after all fields are declared.
        target.CreateDataSet();
    }
    void Declare(FieldKind kind, const char *name, const char *label)
    {
        target.AddField(kind, QString::fromUtf8(name), 0)->SetDisplayLabel(QString::fromUtf8(label));
    }
    // GetFields offers every target field in declaration order. SetValue refuses exactly the text
    // "坏日期" with EConvertError and stores every other cell as a string. Save ignores the progress
    // callback.
    Exchange::TImportHooks Hooks()
    {
        Exchange::TImportHooks hooks;
        hooks.GetFields = [this](QList<TField *> &fields) {
            fields.clear();
            for (int i = 0; i < target.FieldCount(); ++i)
                fields << target.Field(i);
        };
        hooks.SetValue = [](TField *field, const QVariant &value) {
            // CellText turns the sheet value into text before comparing, so the refusal applies
            // whatever the cell's type.
            if (CellText(value) == QStringLiteral("坏日期"))
                throw EConvertError(QStringLiteral("不是日期"));
            field->SetAsString(CellText(value));
        };
        hooks.Save = [this](const Exchange::ProgressProc &) {
            ++saves;
            return saveAnswer;
        };
        return hooks;
    }
    // Display texts of one field for every record, in record order, so whole columns can be
    // compared.
    QStringList Column(const char *name)
    {
        QStringList values;
        const int field = target.FieldByName(QString::fromUtf8(name))->Index();
        for (int row = 0; row < target.RecordCount(); ++row)
            values << target.DisplayTextAt(row, field);
        return values;
    }
};

// "名称" differs from the label "档案名称", so that title is not mapped automatically, while the other
// three match their labels.
const QStringList Titles{QStringLiteral("档案编号"), QStringLiteral("名称"), QStringLiteral("归档日期"),
                         QStringLiteral("备注")};

// Titles, then five records with blank rows between them (one only blanks).
QString WriteSample(const QTemporaryDir &dir, const QString &name = QStringLiteral("in.xlsx"))
{
    const QString fileName = dir.filePath(name);
    TWorkbookWriter writer(fileName);
    writer.WriteRow(Titles);
    writer.WriteRow({"001", "合同甲", "2012-05-01", "一"});
    writer.WriteRow({});
    writer.WriteRow({"002", "合同乙", "2012-05-02", ""});
    writer.WriteRow({"  ", "", " ", ""});
    writer.WriteRow({"003", "合同丙", "", "三"});
    writer.WriteRow({"004", "合同丁", "", ""});
    writer.WriteRow({"005", "合同戊", "", "五"});
    writer.Commit();
    return fileName;
}

// True only when the file opened and every byte was written; an empty array counts as written.
bool WriteBytes(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Step one done: the wizard stands on the sheet step of `fileName`.
void OpenFile(TDataImportFrm &w, const QString &fileName)
{
    Control<QLineEdit>(w, "edtFile1")->setText(fileName);
    Control<QPushButton>(w, "btnNext1")->click();
}

// The mapping table has one row per target field. Column 1 holds a combo box whose current text is
// the mapped source title, or empty for none.
QComboBox *SourceBox(TDataImportFrm &w, int row)
{
    return qobject_cast<QComboBox *>(Control<QTableWidget>(w, "MappingEditor")->cellWidget(row, 1));
}

QStringList Sources(TDataImportFrm &w)
{
    QStringList sources;
    for (int row = 0; row < Control<QTableWidget>(w, "MappingEditor")->rowCount(); ++row)
        sources << SourceBox(w, row)->currentText();
    return sources;
}

// A workbook of the given rows, the titles first.
void WriteWorkbook(const QString &fileName, const QList<QStringList> &rows)
{
    TWorkbookWriter writer(fileName);
    for (const QStringList &row : rows)
        writer.WriteRow(row);
    writer.Commit();
}

// Column captions of a grid in column order, used to compare preview and review headers.
QStringList ReviewCaptions(const TpzDBGrid &grid)
{
    QStringList captions;
    for (const TGridColumn &column : grid.Columns())
        captions << column.Caption;
    return captions;
}

} // namespace

class TDataImportTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:

    // Step 0 straight after construction: the template box is empty and read-only, every
    // instruction label is present, and the review grid's menu offers delete and batch change but
    // no sort.
    void opensOnStepOneWithEveryText()
    {
        TDataImportFrm w;
        QCOMPARE(w.windowTitle(), QStringLiteral("导入"));
        QVERIFY(w.width() >= 700 && w.height() >= 500);
        QCOMPARE(w.Step(), 0);
        QVERIFY(Control<QLineEdit>(w, "edtTemplate1")->text().isEmpty() &&
                Control<QLineEdit>(w, "edtTemplate1")->isReadOnly());
        QVERIFY(Control<QLineEdit>(w, "edtFile1")->text().isEmpty());
        QStringList labels;
        for (const QLabel *label : w.findChildren<QLabel *>())
            labels << label->text();
        for (const char *text :
             {"欢迎使用数据导入向导。", "您可以参照此 Excel 模版来制作源文件", "请选择将要导入的 Excel 文件",
              "请选择一个表名：", "提示：以上是将要导入的数据，请检查是否有误。", "指定对应关系", "目标字段",
              "是指本系统中该资料的项目名称(中文)", "源字段", "是指源文件中各列的标题名称",
              "请从源字段列表中选择相应的项目来匹配目标字段", "若没有对应的源字段,则将该源字段设为空白即可",
              "但是有些目标字段是必须的", "确认导入以下数据:"})
            QVERIFY2(labels.contains(QString::fromUtf8(text)), text);
        QCOMPARE(Control<QTableWidget>(w, "MappingEditor")->horizontalHeaderItem(0)->text(),
                 QStringLiteral("目标字段"));
        QCOMPARE(Control<QTableWidget>(w, "MappingEditor")->horizontalHeaderItem(1)->text(),
                 QStringLiteral("源字段"));
        QCOMPARE(Control<TpzDBGrid>(w, "grdRows1")->PopupMenuPz()->ItemByCaption(QStringLiteral("删除")) !=
                     nullptr,
                 true);
        QVERIFY(Control<TpzDBGrid>(w, "grdRows1")
                    ->PopupMenuPz()
                    ->ItemByCaption(QStringLiteral("批量修改选中行的该栏值")));
        QVERIFY(!Control<TpzDBGrid>(w, "grdRows1")->PopupMenuPz()->ItemByCaption(QStringLiteral("排序")));
    }

    // The template is opened as a file URL of the set path. The browse filter is split on '|' and
    // ';' so that each of *.xls, *.xlsx and *.csv is found as a whole pattern.
    void stepOneButtons()
    {
        ScriptedPrompter prompts;
        TDataImportFrm w;
        w.SetTemplatePath(QStringLiteral("/opt/pzarc/share/archives.xlsx"));
        Control<QPushButton>(w, "btnOpenTemplate1")->click();
        QCOMPARE(prompts.History().last().kind, QStringLiteral("url"));
        QCOMPARE(prompts.History().last().text, QStringLiteral("file:///opt/pzarc/share/archives.xlsx"));

        prompts.Answer(QStringLiteral("/data/in.csv"));
        Control<QPushButton>(w, "btnBrowse1")->click();
        const QString filter = prompts.History().last().text;
        for (const char *pattern : {"*.xls", "*.xlsx", "*.csv"})
            QVERIFY2(filter.split(QLatin1Char('|'))
                         .join(QLatin1Char(';'))
                         .split(QLatin1Char(';'))
                         .contains(QString::fromLatin1(pattern)),
                     qPrintable(filter));
        QCOMPARE(Control<QLineEdit>(w, "edtFile1")->text(), QStringLiteral("/data/in.csv"));
    }

    // A path that does not exist keeps the wizard on step 0 with a warning naming the file.
    void missingFileStaysOnStepOne()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompts;
        TDataImportFrm w;
        const QString fileName = dir.filePath(QStringLiteral("none.xls"));
        OpenFile(w, fileName);
        QCOMPARE(w.Step(), 0);
        QCOMPARE(prompts.History().last().icon, MsgIcon::Warning);
        QCOMPARE(prompts.LastText(), QStringLiteral("\r\n源文件%1不存在,请检查.").arg(fileName));
    }

    // Each row is a file that exists but cannot be read as a book of its suffix; the two empty
    // files test zero bytes.
    void unreadableFileStaysOnStepOne_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("damaged xlsx") << "bad.xlsx" << QByteArray("PK\x03\x04 not really a zip", 21);
        QTest::newRow("damaged xls") << "bad.xls"
                                     << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 broken", 15);
        QTest::newRow("empty xls") << "empty.xls" << QByteArray();
        QTest::newRow("empty csv") << "empty.csv" << QByteArray();
    }
    // An unreadable file gives exactly one error message that contains its path, and the wizard
    // stays on step 0.
    void unreadableFileStaysOnStepOne()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        const QString fileName = dir.filePath(name);
        QVERIFY(WriteBytes(fileName, bytes));
        ScriptedPrompter prompts;
        TDataImportFrm w;
        OpenFile(w, fileName);
        QCOMPARE(w.Step(), 0);
        QCOMPARE(prompts.History().size(), 1);
        QCOMPARE(prompts.History().last().icon, MsgIcon::Error);
        QVERIFY2(prompts.LastText().contains(fileName), qPrintable(prompts.LastText()));
    }

    // Titles equal to labels are mapped at once; blank rows give no record; a field left
    // unmapped gets nothing; the save closes the wizard with OK.
    void importsNonBlankRowsAndSaves()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompts;
        Host host;
        TDataImportFrm w;
        w.SetHooks(host.Hooks());
        w.SetTargetDataSet(&host.target);
        w.show();
        OpenFile(w, WriteSample(dir));
        QCOMPARE(w.Step(), 1);
        QCOMPARE(Control<QComboBox>(w, "cbSheets1")->count(), 1);
        // The preview shows the blank rows too; only the import leaves them out.
        QVERIFY(w.Sheet().RowCount() > 5);
        QCOMPARE(Control<TpzDBGrid>(w, "grdSource1")->DataSet()->RecordCount(), w.Sheet().RowCount());
        QCOMPARE(ReviewCaptions(*Control<TpzDBGrid>(w, "grdSource1")), Titles);

        Control<QPushButton>(w, "btnNext2")->click();
        QCOMPARE(w.Step(), 2);
        QCOMPARE(Sources(w), QStringList({"档案编号", "", "归档日期", "备注"}));
        // Each source box offers an empty item first, then every title, so index 0 means unmapped.
        QCOMPARE(SourceBox(w, 1)->count(), 5); // the empty item and the four titles
        SourceBox(w, 3)->setCurrentIndex(0);   // notes left out

        Control<QPushButton>(w, "btnNext3")->click();
        QCOMPARE(w.Step(), 3);
        QVERIFY(!Control<QProgressBar>(w, "pbSave1")->isVisible());
        // When step 3 is reached the import bar stands at its maximum, and the save bar only
        // appears during a save.
        QCOMPARE(Control<QProgressBar>(w, "pbImport1")->value(),
                 Control<QProgressBar>(w, "pbImport1")->maximum());
        QCOMPARE(host.Column("Code"), QStringList({"001", "002", "003", "004", "005"}));
        QCOMPARE(host.Column("Name"), QStringList(5, QString()));
        // Index 1 is record 002, whose date cell is the one filled after 001.
        QCOMPARE(host.Column("Arcdate")[1], QStringLiteral("2012-05-02"));
        QCOMPARE(host.Column("Notes"), QStringList(5, QString()));

        Control<QPushButton>(w, "btnOk4")->click();
        QCOMPARE(host.saves, 1);
        QCOMPARE(prompts.LastText(), QStringLiteral("\r\n恭喜,数据导入成功,共导入 %1 条记录.\t\t").arg(5));
        QCOMPARE(prompts.History().last().icon, MsgIcon::Information);
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QVERIFY(!w.isVisible());
    }

    // Three round trips between steps 1 and 2 must not add mapping rows or review columns. Going
    // back from step 3 empties the target and resets the import bar, and importing again gives 5
    // records, not 10.
    void backAndForthNeverDoubles()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompts;
        Host host;
        TDataImportFrm w;
        w.SetHooks(host.Hooks());
        w.SetTargetDataSet(&host.target);
        OpenFile(w, WriteSample(dir));
        // Reads column 0 of the preview grid's data set on each call, so the preview before and
        // after the round trips can be compared.
        const auto previewed = [&w] {
            QStringList texts;
            const TDataSet &preview = *Control<TpzDBGrid>(w, "grdSource1")->DataSet();
            for (int row = 0; row < preview.RecordCount(); ++row)
                texts << preview.DisplayTextAt(row, 0);
            return texts;
        };
        const QStringList first = previewed();
        for (int pass = 0; pass < 3; ++pass) {
            Control<QPushButton>(w, "btnNext2")->click();
            Control<QPushButton>(w, "btnPrior3")->click();
            QCOMPARE(w.Step(), 1);
        }
        Control<QPushButton>(w, "btnNext2")->click();
        QCOMPARE(Control<QTableWidget>(w, "MappingEditor")->rowCount(), 4);
        QCOMPARE(ReviewCaptions(*Control<TpzDBGrid>(w, "grdRows1")),
                 QStringList({"档案编号", "档案名称", "归档日期", "备注"}));
        Control<QPushButton>(w, "btnNext3")->click();
        Control<QPushButton>(w, "btnPrior4")->click();
        QCOMPARE(w.Step(), 2);
        QCOMPARE(host.target.RecordCount(), 0);
        QCOMPARE(Control<QProgressBar>(w, "pbImport1")->value(), 0);
        Control<QPushButton>(w, "btnNext3")->click();
        QCOMPARE(host.target.RecordCount(), 5);
        QCOMPARE(ReviewCaptions(*Control<TpzDBGrid>(w, "grdRows1")).size(), 4);
        // The sheet gave its records back to the review; the preview reads them again.
        QVERIFY(w.Sheet().Released());
        Control<QPushButton>(w, "btnPrior4")->click();
        Control<QPushButton>(w, "btnPrior3")->click();
        QCOMPARE(w.Step(), 1);
        QVERIFY(!w.Sheet().Released());
        QVERIFY(first.contains(QStringLiteral("005")));
        QCOMPARE(previewed(), first);
    }

    // Row indexes are review records 001 to 005. {4, 0, 2} removes 005, 001 and 003, leaving 002
    // and 004. The order rows are selected in does not matter, and a cancelled question removes
    // nothing.
    void deleteRemovesTheSelectedRows_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("three, last among them") << QList<int>{4, 0, 2} << "确定" << QStringList{"002", "004"};
        QTest::newRow("neighbours") << QList<int>{1, 2} << "确定" << QStringList{"001", "004", "005"};
        QTest::newRow("every row") << QList<int>{0, 1, 2, 3, 4} << "确定" << QStringList{};
        QTest::newRow("cancelled") << QList<int>{0, 1} << "取消"
                                   << QStringList{"001", "002", "003", "004", "005"};
    }
    void deleteRemovesTheSelectedRows()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, answer);
        QFETCH(QStringList, left);
        QTemporaryDir dir;
        ScriptedPrompter prompts;
        Host host;
        TDataImportFrm w;
        w.SetHooks(host.Hooks());
        w.SetTargetDataSet(&host.target);
        OpenFile(w, WriteSample(dir));
        Control<QPushButton>(w, "btnNext2")->click();
        Control<QPushButton>(w, "btnNext3")->click();
        // Each index is added to the selection as a whole row, so several rows end up selected
        // together.
        for (int row : selected)
            Control<TpzDBGrid>(w, "grdRows1")
                ->selectionModel()
                ->select(Control<TpzDBGrid>(w, "grdRows1")->model()->index(row, 0),
                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The answer is queued for the confirmation question that the delete item asks.
        prompts.Answer(answer);
        Control<TpzDBGrid>(w, "grdRows1")->PopupMenuPz()->ItemByCaption(QStringLiteral("删除"))->trigger();
        QCOMPARE(prompts.LastText(), QStringLiteral("确定要删除所选中的行吗?"));
        QCOMPARE(prompts.History().last().icon, MsgIcon::Warning);
        QCOMPARE(host.Column("Code"), left);
        // The target's controls must be enabled again after a delete, whether it went ahead or was
        // cancelled.
        QVERIFY(!host.target.ControlsDisabled());
    }

    // A save reported as failed shows no message, stays on step 3 with the save bar hidden, and
    // can be retried. The retry then saves and closes, so the hook ran twice.
    void failedSaveStaysOnReview()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompts;
        Host host;
        host.saveAnswer = false;
        TDataImportFrm w;
        w.SetHooks(host.Hooks());
        w.SetTargetDataSet(&host.target);
        w.show();
        OpenFile(w, WriteSample(dir));
        Control<QPushButton>(w, "btnNext2")->click();
        Control<QPushButton>(w, "btnNext3")->click();
        Control<QPushButton>(w, "btnOk4")->click();
        QCOMPARE(w.Step(), 3);
        QVERIFY(w.isVisible());
        QVERIFY(prompts.History().isEmpty());
        QVERIFY(!Control<QProgressBar>(w, "pbSave1")->isVisible());
        host.saveAnswer = true;
        Control<QPushButton>(w, "btnOk4")->click();
        QCOMPARE(host.saves, 2);
        QVERIFY(!w.isVisible());
    }

    // The second row carries the one value Host's SetValue refuses. The import stops at step 2
    // with an error containing the exception's text, keeps the record built before it, and leaves
    // no disabled controls or busy cursor behind.
    void refusedValueStaysOnMapping()
    {
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("in.xlsx"));
        TWorkbookWriter writer(fileName);
        writer.WriteRow(Titles);
        writer.WriteRow({"001", "", "2012-05-01", ""});
        writer.WriteRow({"002", "", "坏日期", ""});
        writer.WriteRow({"003", "", "2012-05-03", ""});
        writer.Commit();
        ScriptedPrompter prompts;
        Host host;
        TDataImportFrm w;
        w.SetHooks(host.Hooks());
        w.SetTargetDataSet(&host.target);
        OpenFile(w, fileName);
        Control<QPushButton>(w, "btnNext2")->click();
        Control<QPushButton>(w, "btnNext3")->click();
        QCOMPARE(w.Step(), 2);
        QCOMPARE(prompts.History().last().icon, MsgIcon::Error);
        QVERIFY2(prompts.LastText().contains(QStringLiteral("不是日期")), qPrintable(prompts.LastText()));
        QCOMPARE(host.Column("Code"), QStringList{"001"});
        QVERIFY(!host.target.ControlsDisabled());
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    // Two sheets written with libxlsxwriter. The first has one record, the second two, and the
    // second row of the second sheet has no note cell. Choosing the second sheet reloads the
    // preview and its titles.
    void choosingAnotherSheet()
    {
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("two.xlsx"));
        lxw_workbook *book = workbook_new(fileName.toLocal8Bit().constData());
        lxw_worksheet *first = workbook_add_worksheet(book, "甲");
        lxw_worksheet *second = workbook_add_worksheet(book, "乙");
        worksheet_write_string(first, 0, 0, "档案编号", nullptr);
        worksheet_write_string(first, 1, 0, "A1", nullptr);
        worksheet_write_string(second, 0, 0, "名称", nullptr);
        worksheet_write_string(second, 0, 1, "备注", nullptr);
        worksheet_write_string(second, 1, 0, "乙一", nullptr);
        worksheet_write_string(second, 1, 1, "注一", nullptr);
        worksheet_write_string(second, 2, 0, "乙二", nullptr);
        // The file exists only once workbook_close succeeds, so this check must come before the
        // wizard opens it.
        QCOMPARE(workbook_close(book), LXW_NO_ERROR);

        ScriptedPrompter prompts;
        Host host;
        TDataImportFrm w;
        w.SetHooks(host.Hooks());
        w.SetTargetDataSet(&host.target);
        OpenFile(w, fileName);
        QCOMPARE(Control<QComboBox>(w, "cbSheets1")->count(), 2);
        QCOMPARE(Control<QComboBox>(w, "cbSheets1")->itemText(1), QStringLiteral("乙"));
        QCOMPARE(Control<TpzDBGrid>(w, "grdSource1")->DataSet()->RecordCount(), 1);
        Control<QComboBox>(w, "cbSheets1")->setCurrentIndex(1);
        QCOMPARE(w.Sheet().Name, QStringLiteral("乙"));
        QCOMPARE(ReviewCaptions(*Control<TpzDBGrid>(w, "grdSource1")), QStringList({"名称", "备注"}));
        QCOMPARE(Control<TpzDBGrid>(w, "grdSource1")->DataSet()->RecordCount(), 2);
        Control<QPushButton>(w, "btnNext2")->click();
        // After the sheet change only "备注" matches a target label; the name is mapped by hand
        // below.
        QCOMPARE(Sources(w), QStringList({"", "", "", "备注"}));
        SourceBox(w, 1)->setCurrentText(QStringLiteral("名称"));
        Control<QPushButton>(w, "btnNext3")->click();
        QCOMPARE(host.Column("Name"), QStringList({"乙一", "乙二"}));
        // The note cell never written on the second sheet imports as an empty string.
        QCOMPARE(host.Column("Notes"), QStringList({"注一", ""}));
    }

    // A GB18030 CSV file. The quoted field keeps its comma, and the line of a lone comma (two
    // empty fields) gives no record, so two codes arrive.
    void readsCommaSeparatedText()
    {
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("in.csv"));
        QStringEncoder gbk("GB18030");
        QVERIFY(WriteBytes(fileName, gbk(QStringLiteral("档案编号,名称\r\n\"C,1\",甲\r\n,\r\nC2,乙\r\n"))));
        ScriptedPrompter prompts;
        Host host;
        TDataImportFrm w;
        w.SetHooks(host.Hooks());
        w.SetTargetDataSet(&host.target);
        OpenFile(w, fileName);
        QCOMPARE(w.Step(), 1);
        Control<QPushButton>(w, "btnNext2")->click();
        Control<QPushButton>(w, "btnNext3")->click();
        QCOMPARE(host.Column("Code"), QStringList({"C,1", "C2"}));
    }

    // The archive importer as host, on a real database: what the main window's command runs.
    void archivesSavedThroughTheImporter()
    {
        ScriptedPrompter prompts;
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("dataimport")));
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("archives.xlsx"));
        TWorkbookWriter writer(fileName);
        writer.WriteRow({"档案编号", "档案名称", "归档日期", "存放地点"});
        writer.WriteRow({"WS-1", "工作总结", "2013-01-15", "一号柜"});
        writer.WriteRow({});
        writer.WriteRow({"WS-2", "通知", "2013/03/02", "二号柜"});
        writer.Commit();

        TArchiveImporter importer;
        QString templatePath;
        QList<int> saveBar; // the save bar's maximum, then each value it showed
        prompts.OnDialog([&](QDialog &dialog) {
            auto &w = static_cast<TDataImportFrm &>(dialog);
            templatePath = Control<QLineEdit>(w, "edtTemplate1")->text();
            OpenFile(w, fileName);
            Control<QPushButton>(w, "btnNext2")->click();
            Control<QPushButton>(w, "btnNext3")->click();
            // Connected only after the review is built, so the import bar's values never reach
            // saveBar.
            QObject::connect(Control<QProgressBar>(w, "pbSave1"), &QProgressBar::valueChanged, &w,
                             [&](int value) {
                                 if (saveBar.isEmpty())
                                     saveBar << Control<QProgressBar>(w, "pbSave1")->maximum();
                                 saveBar << value;
                             });
            Control<QPushButton>(w, "btnOk4")->click();
            return w.result();
        });
        QVERIFY(RunArchiveImport(importer));
        QCOMPARE(templatePath, TArchiveImporter::TemplatePath());
        // The save bar counts the records up to all of them.
        QVERIFY(saveBar.size() >= 2);
        // The save bar's maximum is the record count, 2, and its last value reaches that maximum.
        QCOMPARE(saveBar.first(), 2);
        QCOMPARE(saveBar.last(), 2);
        QCOMPARE(prompts.LastText(), QStringLiteral("\r\n恭喜,数据导入成功,共导入 %1 条记录.\t\t").arg(2));
        SharedRecordSet->Open(QStringLiteral("select Code, Name, Layplace from archives order by Id"));
        QStringList stored;
        TDataSet &set = *SharedRecordSet->DataSet();
        for (set.First(); !set.Eof(); set.Next())
            stored << set.Field(0)->AsString() + QLatin1Char('|') + set.Field(1)->AsString() +
                          QLatin1Char('|') + set.Field(2)->AsString();
        QCOMPARE(stored, QStringList({"WS-1|工作总结|一号柜", "WS-2|通知|二号柜"}));
    }

    // Each long stage can be stopped with "取消" while its bar moves: reading the file
    // leaves step one as it was, building the review keeps no record, the save leaves the
    // register as it was. Escape on the review asks before the rows are dropped; the review
    // marks a repeated code first and the save asks about it; the last message counts.
    void stopAtEachStageLeavesTheRegister()
    {
        ScriptedPrompter prompts;
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("dataimport_stop")));
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("many.xlsx"));
        QList<QStringList> rows{{"档案编号", "档案名称"}};
        // Codes are zero-padded to three digits, e.g. 7 gives "C-007". The extra row after the
        // loop repeats "C-001", giving 601 rows with one repeated code.
        for (int i = 1; i <= 600; ++i)
            rows.append(QStringList{QStringLiteral("C-%1").arg(i, 3, 10, QLatin1Char('0')),
                                    QStringLiteral("档案%1").arg(i)});
        rows.append(QStringList{"C-001", "重复的编号"});
        WriteWorkbook(fileName, rows);
        // Counts the rows of the archives table, to show whether a stopped save left anything
        // behind.
        const auto stored = [] {
            SharedRecordSet->Open(QStringLiteral("select count(*) from archives"));
            return SharedRecordSet->DataSet()->Field(0)->AsInteger();
        };
        // Presses the button the first time the bar shows work under way.
        const auto stopWhenMoving = [](QProgressBar *bar, QPushButton *cancel) {
            // Clicks Cancel on the first value strictly between the bar's ends, i.e. once work is
            // under way. The connection is returned so each stage can disconnect it before the
            // next stage runs.
            return QObject::connect(bar, &QProgressBar::valueChanged, cancel, [bar, cancel](int value) {
                if (value > bar->minimum() && value < bar->maximum())
                    cancel->click();
            });
        };

        TArchiveImporter importer;
        QStringList remarks;
        prompts.OnDialog([&](QDialog &dialog) {
            auto &w = static_cast<TDataImportFrm &>(dialog);
            Control<QLineEdit>(w, "edtFile1")->setText(fileName);
            QMetaObject::Connection stop =
                stopWhenMoving(Control<QProgressBar>(w, "pbRead1"), Control<QPushButton>(w, "btnCancel1"));
            Control<QPushButton>(w, "btnNext1")->click();
            QObject::disconnect(stop);
            // Returning -1 at a check that fails ends the handler early, so the remarks and counts
            // compared afterwards come out wrong.
            if (w.Step() != 0 || !w.isVisible() || w.Busy())
                return -1;
            // Next is pressed again with nothing connected, so the file is read in full this time.
            Control<QPushButton>(w, "btnNext1")->click();
            Control<QPushButton>(w, "btnNext2")->click();

            stop =
                stopWhenMoving(Control<QProgressBar>(w, "pbImport1"), Control<QPushButton>(w, "btnCancel3"));
            Control<QPushButton>(w, "btnNext3")->click();
            QObject::disconnect(stop);
            // A stopped build of the review leaves the wizard on step 2 with an empty review list.
            if (w.Step() != 2 || !w.isVisible() || !importer.ReviewList()->DataSet()->IsEmpty())
                return -1;
            Control<QPushButton>(w, "btnNext3")->click();
            if (w.Step() != 3 || importer.ReviewList()->DataSet()->RecordCount() != 601)
                return -1;
            const TGridColumns columns = Control<TpzDBGrid>(w, "grdRows1")->Columns();
            // Review rows 0 and 600 both hold "C-001" and must carry the repeat remark, row 1
            // none. The first column's caption is the remark column's title.
            for (int row : {0, 1, 600})
                remarks << importer.RemarkOf(importer.ReviewList()->DataSet()->PhysicalRow(row));
            remarks << columns.first().Caption;

            // The save goes on only when the clerk says so about the marked rows.
            prompts.Answer(0);
            stop = stopWhenMoving(Control<QProgressBar>(w, "pbSave1"), Control<QPushButton>(w, "btnCancel4"));
            Control<QPushButton>(w, "btnOk4")->click();
            QObject::disconnect(stop);
            // A stopped save stays on step 3 with nothing stored and no transaction left open.
            if (w.Step() != 3 || !w.isVisible() || stored() != 0 || Database->InTransaction())
                return -1;

            // Escape asks; "否" keeps the review, "是" drops it.
            prompts.Answer(1);
            QTest::keyClick(&w, Qt::Key_Escape);
            if (!w.isVisible())
                return -1;
            prompts.Answer(0);
            QTest::keyClick(&w, Qt::Key_Escape);
            return w.result();
        });
        QVERIFY(!RunArchiveImport(importer));
        QCOMPARE(remarks, (QStringList{QStringLiteral("编号在表中重复"), QString(),
                                       QStringLiteral("编号在表中重复"), QStringLiteral("提示")}));
        QCOMPARE(stored(), 0);
        const QStringList asked = prompts.Texts();
        // Three prompts in all: the question about 2 marked rows, then the same abandon question
        // twice.
        QVERIFY2(asked.size() == 3 && asked[0].contains(QStringLiteral("有 2 行")) &&
                     asked[1].contains(QStringLiteral("放弃导入吗")) && asked[2] == asked[1],
                 qPrintable(asked.join(QLatin1Char('|'))));

        // Nothing stopped: every row saved, and the message says how many.
        prompts.Clear();
        // A second run on the same file with nothing stopped. The repeat question is answered to
        // go on, and all 601 rows are stored.
        prompts.OnDialog([&](QDialog &dialog) {
            auto &w = static_cast<TDataImportFrm &>(dialog);
            OpenFile(w, fileName);
            Control<QPushButton>(w, "btnNext2")->click();
            Control<QPushButton>(w, "btnNext3")->click();
            prompts.Answer(0);
            Control<QPushButton>(w, "btnOk4")->click();
            return w.result();
        });
        QVERIFY(RunArchiveImport(importer));
        QCOMPARE(stored(), 601);
        QCOMPARE(prompts.LastText(), QStringLiteral("\r\n恭喜,数据导入成功,共导入 601 条记录.\t\t"));
    }

    // A batch change of the category column in the review files the archives under the
    // category the review shows, not the one the sheet named.
    void batchChangedCategoryDecides()
    {
        ScriptedPrompter prompts;
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("dataimport_cata")));
        TestRows::Cata(1).Code("1.").Name("文书类").Note("").SlfId(1).PrtId(0).Insert();
        TestRows::Cata(2).Code("2.").Name("会计类").Note("").SlfId(2).PrtId(0).Insert();
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("archives.xlsx"));
        WriteWorkbook(fileName, {{"档案编号", "档案名称", "分类"},
                                 {"WS-1", "工作总结", "文书类"},
                                 {"WS-2", "通知", "文书类"},
                                 {"WS-3", "凭证", "文书类"}});

        TArchiveImporter importer;
        QStringList shown;
        prompts.OnDialog([&](QDialog &dialog) {
            auto &w = dynamic_cast<TDataImportFrm &>(dialog);
            OpenFile(w, fileName);
            Control<QPushButton>(w, "btnNext2")->click();
            Control<QPushButton>(w, "btnNext3")->click();
            // Row 1 to another category, row 2 to a name that is no category.
            for (const QString &value : {QStringLiteral("会计类"), QStringLiteral("没有这一类")}) {
                // This inner handler answers the batch-change dialog that BatchUpdateClick opens.
                // It picks the item labelled 分类, sets the value and presses OK.
                prompts.OnDialog([&](QDialog &dialog) {
                    auto &batch = dynamic_cast<TBatchUpdateFrm &>(dialog);
                    for (int i = 0; i < batch.ItemCount(); ++i)
                        if (batch.ItemLabel(i) == QStringLiteral("分类"))
                            batch.SetItemIndex(i);
                    batch.SetValue(value);
                    QTest::mouseClick(Control<QPushButton>(batch, "btnOk1"), Qt::LeftButton);
                    return batch.result();
                });
                Control<TpzDBGrid>(w, "grdRows1")->clearSelection();
                // shown.size() is 0 in the first pass and 1 in the second, so it selects review
                // row 0 and then row 1. It is cleared before collecting the displayed category
                // names.
                Control<TpzDBGrid>(w, "grdRows1")->selectRow(int(shown.size()));
                Control<TpzDBGrid>(w, "grdRows1")->BatchUpdateClick();
                shown << value;
            }
            shown.clear();
            const int cataName = importer.ReviewList()->CataNameFld()->Index();
            for (int r = 0; r < 3; ++r)
                shown << importer.ReviewList()->DataSet()->DisplayTextAt(r, cataName);
            Control<QPushButton>(w, "btnOk4")->click();
            return w.result();
        });
        QVERIFY(RunArchiveImport(importer));
        QCOMPARE(shown, (QStringList{"会计类", "没有这一类", "文书类"}));
        SharedRecordSet->Open(QStringLiteral("select Code, CataId from archives order by Id"));
        QStringList stored;
        TDataSet &set = *SharedRecordSet->DataSet();
        for (set.First(); !set.Eof(); set.Next())
            stored << set.Field(0)->AsString() + QLatin1Char('|') +
                          (set.Field(1)->IsNull() ? QStringLiteral("<null>") : set.Field(1)->AsString());
        // A name that is no category files the archive under none, as in the sheet itself.
        QCOMPARE(stored, QStringList({"WS-1|2", "WS-2|<null>", "WS-3|1"}));
    }

    // The review is corrected cell by cell as a user would: F2 or typing opens the cell's
    // editor, Enter stores; the value goes through the host's assignment as a sheet value
    // does (the date forms of the import, a category name filing under that category); a
    // value the field cannot take is refused with the host's message and the cell keeps its
    // value; emptying a cell clears it. The saved archives carry the edits.
    void reviewCellsAreEdited()
    {
        ScriptedPrompter prompts;
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("dataimport_edit")));
        TestRows::Cata(2).Code("2.").Name("会计类").Note("").SlfId(2).PrtId(0).Insert();
        QTemporaryDir dir;
        const QString fileName = dir.filePath(QStringLiteral("archives.xlsx"));
        WriteWorkbook(fileName, {{"档案编号", "档案名称", "归档日期", "存放地点"},
                                 {"WS-1", "工作总结", "2013-01-15", "一号柜"},
                                 {"WS-2", "通知", "2013-03-02", "二号柜"}});

        TArchiveImporter importer;
        QStringList messages;
        QString refusedShows;
        prompts.OnDialog([&](QDialog &dialog) {
            auto &w = dynamic_cast<TDataImportFrm &>(dialog);
            OpenFile(w, fileName);
            Control<QPushButton>(w, "btnNext2")->click();
            Control<QPushButton>(w, "btnNext3")->click();
            TpzGridBase &grid = *Control<TpzDBGrid>(w, "grdRows1");
            const TArchiveSet &review = *importer.ReviewList();
            // Either F2 or typing the first character opens the cell editor. The whole text is
            // then selected and replaced in one insert before Return, so the typed character never
            // ends up doubled.
            const auto type = [&](int row, const TField *field, const QString &text, bool byF2) {
                grid.setCurrentIndex(grid.model()->index(row, field->Index()));
                if (byF2)
                    QTest::keyClick(&grid, Qt::Key_F2);
                else
                    QTest::keyClicks(&grid, text.left(1));
                // The cell's editor has the focus (closed editors linger until deleted).
                auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
                QVERIFY(editor && editor->parent() == grid.viewport() && editor->isVisible());
                editor->selectAll();
                editor->insert(text); // what an input method hands over
                QTest::keyClick(editor, Qt::Key_Return);
                QCoreApplication::processEvents(); // the delegate commits on the next turn
            };
            type(0, review.NameFld(), QStringLiteral("2012年度工作总结"), true);
            type(1, review.ArcdateFld(), QStringLiteral("2013-13-45"), true);
            // Captured right after the refused date, so messages holds only that refusal, and the
            // cell's display shows the value it kept.
            messages = prompts.Texts();
            refusedShows = review.DataSet()->DisplayTextAt(1, review.ArcdateFld()->Index());
            type(1, review.ArcdateFld(), QStringLiteral("2014/6/30"), false);
            type(1, review.LayplaceFld(), QString(), true);
            type(0, review.CataNameFld(), QStringLiteral("会计类"), true);
            Control<QPushButton>(w, "btnOk4")->click();
            return w.result();
        });
        QVERIFY(RunArchiveImport(importer));
        QCOMPARE(messages, QStringList{QStringLiteral("\"归档日期\"的值\"2013-13-45\"不是有效的日期.")});
        QCOMPARE(refusedShows, QStringLiteral("2013-03-02"));
        SharedRecordSet->Open(
            QStringLiteral("select Code, Name, Arcdate, Layplace, CataId from archives order by Id"));
        QStringList stored;
        TDataSet &set = *SharedRecordSet->DataSet();
        for (set.First(); !set.Eof(); set.Next())
            stored << QStringList{set.Field(0)->AsString(), set.Field(1)->AsString(),
                                  set.Field(2)->DisplayText(), set.Field(3)->AsString(),
                                  set.Field(4)->AsString()}
                          .join(QLatin1Char('|'));
        QCOMPARE(stored,
                 QStringList({"WS-1|2012年度工作总结|2013-01-15|一号柜|2", "WS-2|通知|2014-06-30||"}));
    }

    // Each step is built by pressing Next as far as that step, then checked for clipped widgets at
    // the normal font and again after enlarging it.
    void nothingClipped()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompts;
        Host host;
        const QString fileName = WriteSample(dir);
        for (int step = 0; step < 4; ++step) {
            TDataImportFrm w;
            w.SetHooks(host.Hooks());
            w.SetTargetDataSet(&host.target);
            if (step > 0)
                OpenFile(w, fileName);
            if (step > 1)
                Control<QPushButton>(w, "btnNext2")->click();
            if (step > 2)
                Control<QPushButton>(w, "btnNext3")->click();
            QCOMPARE(w.Step(), step);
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

    // Every step fits a 1024x768 screen shown at 150% (683x512 logical pixels, less a title
    // bar and a panel), and the wizard opens no larger than the screen leaves.
    void fitsASmallScreen()
    {
        QTemporaryDir dir;
        ScriptedPrompter prompts;
        Host host;
        const QString fileName = WriteSample(dir);
        // The room is 683 by 452.
        const QSize room(683, 512 - 60);
        for (int step = 0; step < 4; ++step) {
            TDataImportFrm w;
            w.SetHooks(host.Hooks());
            w.SetTargetDataSet(&host.target);
            if (step > 0)
                OpenFile(w, fileName);
            if (step > 1)
                Control<QPushButton>(w, "btnNext2")->click();
            if (step > 2)
                Control<QPushButton>(w, "btnNext3")->click();
            QCOMPARE(w.Step(), step);
            // The smallest size the step can take is the larger of its layout's minimum hint and
            // any fixed minimum size.
            const QSize least = w.minimumSizeHint().expandedTo(w.minimumSize());
            QVERIFY2(
                least.width() <= room.width() && least.height() <= room.height(),
                qPrintable(
                    QStringLiteral("step %1 needs %2x%3").arg(step).arg(least.width()).arg(least.height())));
            // Opened on that screen, the window is no larger than it leaves.
            const QSize opened = FitToScreen(w.size(), least, QSize(683, 512));
            // FitToScreen keeps a margin of 16 by 48 inside the available size. With 683x512 that
            // gives 667x464, as the "150% of 1024x768" data row expects.
            QVERIFY(opened.width() <= 683 - 16 && opened.height() <= 512 - 48);
            QVERIFY(opened.width() >= least.width() && opened.height() >= least.height());
        }
    }

    // Traced cases: with room to spare the size stays as it is. A small screen shrinks it to the
    // available size less 16 by 48. The layout's minimum wins even beyond the screen. An invalid
    // available size leaves the size unchanged.
    void fitToScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QSize>("least");
        QTest::addColumn<QSize>("available");
        QTest::addColumn<QSize>("expected");
        QTest::newRow("room enough") << QSize(700, 500) << QSize(400, 300) << QSize(1400, 1000)
                                     << QSize(700, 500);
        QTest::newRow("150% of 1024x768")
            << QSize(700, 500) << QSize(400, 300) << QSize(683, 512) << QSize(667, 464);
        QTest::newRow("layout needs more")
            << QSize(700, 500) << QSize(690, 480) << QSize(683, 512) << QSize(690, 480);
        QTest::newRow("no screen") << QSize(700, 500) << QSize(400, 300) << QSize() << QSize(700, 500);
    }
    void fitToScreen()
    {
        QFETCH(QSize, size);
        QFETCH(QSize, least);
        QFETCH(QSize, available);
        QFETCH(QSize, expected);
        QCOMPARE(FitToScreen(size, least, available), expected);
    }
};

PZ_TEST(TDataImportTest)
#include "tst_dataimport.moc"
