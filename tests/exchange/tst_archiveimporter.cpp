// The archive importer on real databases, fed the way the import wizard feeds it: a real
// workbook is read, its columns mapped by title, its rows appended to the review list, and
// the review list saved in one transaction.

#include "ArchiveGateway.h"
#include "ArchiveImporter.h"
#include "Database.h"
#include "ExchangeTest.h"
#include "ModulesFixture.h"
#include "QuerySets.h"
#include "SchemaCheck.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"
#include "WorkbookReader.h"
#include "WorkbookWriter.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <optional>

using namespace ExchangeTest;
using namespace Exchange;

namespace {

const char *const AllEngines[] = {"sqlite", "postgresql"};

// The captions of the fields a sheet can fill, in mapping order.
const QStringList Captions{
    QStringLiteral("档案编号"), QStringLiteral("档案名称"), QStringLiteral("分类"),
    QStringLiteral("归档部门"), QStringLiteral("归档人"),   QStringLiteral("归档日期"),
    QStringLiteral("保密级别"), QStringLiteral("档案份数"), QStringLiteral("存放地点"),
    QStringLiteral("电子文档"), QStringLiteral("备注"),     QStringLiteral("保管期限")};
// A sheet of fewer columns, as clerks make them.
const QStringList Basic{QStringLiteral("档案编号"), QStringLiteral("档案名称"), QStringLiteral("分类"),
                        QStringLiteral("归档日期"), QStringLiteral("保密级别"), QStringLiteral("存放地点"),
                        QStringLiteral("备注")};

// The rows of the sample workbook delivered beside the program.
const QList<QStringList> SampleRows{
    {QStringLiteral("WS-2013-001"), QStringLiteral("2012年度工作总结"), QStringLiteral("文书档案"),
     QStringLiteral("办公室"), QStringLiteral("王芳"), QStringLiteral("2013-01-15"), QStringLiteral("内部"),
     QStringLiteral("1"), QStringLiteral("档案室一号柜"), QString(), QStringLiteral("示例数据,导入前请删除"),
     QStringLiteral("永久")},
    {QStringLiteral("WS-2013-002"), QStringLiteral("关于办公用房调整的通知"), QStringLiteral("文书档案"),
     QStringLiteral("办公室"), QStringLiteral("王芳"), QStringLiteral("2013-03-02"), QStringLiteral("公开"),
     QStringLiteral("2"), QStringLiteral("档案室一号柜"), QString(), QString(), QStringLiteral("定期10年")},
    {QStringLiteral("KJ-2013-001"), QStringLiteral("2013年第一季度会计凭证"), QStringLiteral("会计档案"),
     QStringLiteral("财务处"), QStringLiteral("李明"), QStringLiteral("2013-04-10"), QStringLiteral("机密"),
     QStringLiteral("3"), QStringLiteral("档案室三号柜"), QString(), QStringLiteral("共三册"),
     QStringLiteral("定期30年")},
    {QStringLiteral("HT-2013-015"), QStringLiteral("办公设备采购合同"), QStringLiteral("合同档案"),
     QStringLiteral("采购部"), QStringLiteral("赵强"), QStringLiteral("2013-05-20"), QStringLiteral("秘密"),
     QStringLiteral("1"), QStringLiteral("档案室二号柜"), QString(), QString(), QStringLiteral("定期30年")},
    {QStringLiteral("RS-2013-008"), QStringLiteral("新进人员录用审批表"), QStringLiteral("人事档案"),
     QStringLiteral("人事处"), QStringLiteral("陈静"), QStringLiteral("2013-06-18"), QStringLiteral("机密"),
     QStringLiteral("1"), QStringLiteral("人事处保险柜"), QString(), QString(), QStringLiteral("永久")},
};

QString DbName(const char *prefix)
{
    QString name =
        QString::fromLatin1(prefix) + QLatin1Char('_') + QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        name += QLatin1Char('_') + QString::fromUtf8(QTest::currentDataTag());
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_]")), QStringLiteral("_"));
    return name;
}

// Statements the program never runs itself; unprepared, as PostgreSQL prepares no DDL.
void RunDirect(const QString &statement)
{
    QSqlQuery query(Database->Connection());
    if (!query.exec(statement))
        QFAIL(qPrintable(query.lastError().text() + QLatin1Char('\n') + statement));
}

// Every stored archive as "Code|Name|CataId|Arcdate|Security|Layplace|Notes|Copys".
QStringList StoredArchives()
{
    QStringList rows;
    SharedRecordSet->Open(QStringLiteral(
        "select Code, Name, CataId, Arcdate, Security, Layplace, Notes, Copys from archives order by Id"));
    TDataSet &set = *SharedRecordSet->DataSet();
    for (set.First(); !set.Eof(); set.Next()) {
        QStringList cells;
        for (int i = 0; i < set.FieldCount(); ++i)
            cells << (set.Field(i)->IsNull() ? QStringLiteral("<null>") : set.Field(i)->DisplayText());
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

int ArchiveCount()
{
    return StoredArchives().size();
}

// Writes the sheet with the writer of the exports and reads it back as the wizard does.
TSheet SheetOf(const QString &fileName, const QStringList &titles, const QList<QStringList> &rows)
{
    TWorkbookWriter writer(fileName);
    writer.WriteRow(titles);
    for (const QStringList &row : rows)
        writer.WriteRow(row);
    writer.Commit();
    return TWorkbookReader(fileName).ReadSheet(0);
}

// The wizard's mapping step and import pass, with the mapping preset from the titles.
int ImportInto(TArchiveImporter &importer, const TSheet &sheet, QList<TField *> extraTargets = {})
{
    QList<TField *> targets;
    const TImportHooks hooks = importer.Hooks();
    hooks.GetFields(targets);
    targets += extraTargets;
    return AppendSheetRows(sheet, PresetMapping(targets, sheet.Titles), *importer.ReviewList()->DataSet(),
                           hooks.SetValue);
}

QList<QStringList> HundredRows()
{
    QList<QStringList> rows;
    for (int i = 1; i <= 100; ++i)
        rows.append({QStringLiteral("A-%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("档案%1").arg(i),
                     QString(), QStringLiteral("2013-02-%1").arg((i - 1) % 28 + 1), QString(), QString(),
                     QStringLiteral("1")});
    return rows;
}

} // namespace

class TArchiveImporterTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};

    QTemporaryDir m_dir;

private slots:

    void targetFields()
    {
        if (!TestDb::OpenFresh(QStringLiteral("sqlite"), DbName("imp")))
            return;
        TArchiveImporter importer;
        QList<TField *> fields{nullptr};
        QCOMPARE(importer.ListTargetFields(fields), 11);
        QStringList labels;
        for (TField *field : fields)
            labels << field->DisplayLabel();
        QCOMPARE(labels, Captions);
        QVERIFY(importer.ReviewList()->DataSet()->Active());
        QCOMPARE(importer.ReviewList()->DataSet()->RecordCount(), 0);
    }

    // Blank rows make no archive; a category matching a whole name files the archive under
    // the first such category; a name that matches none, or an empty cell, leaves it without
    // one; codes already stored or repeated in the sheet become further archives; dates in
    // the usual written forms are taken; a column with another title is ignored; an archive
    // without copies in the sheet has one. Before the save the review marks the rows the
    // clerk should look at: a category name of none or of two categories, a repeated code.
    void importsASheet_data()
    {
        QTest::addColumn<QString>("engine");
        for (const char *engine : AllEngines)
            QTest::newRow(engine) << QString::fromLatin1(engine);
    }
    void importsASheet()
    {
        QFETCH(QString, engine);
        if (!TestDb::OpenFresh(engine, DbName("imp")))
            return;
        ScriptedPrompter prompts;
        TestRows::Cata(1).Code("1.").Name("财务类").Note("").SlfId(1).PrtId(0).Insert();
        TestRows::Cata(2).Code("2.").Name("人事类").Note("").SlfId(2).PrtId(0).Insert();
        TestRows::Cata(3).Code("3.").Name("财务类").Note("").SlfId(3).PrtId(0).Insert();
        RArchive existing;
        existing.Code = QStringLiteral("A-001");
        existing.Name = QStringLiteral("已有档案");
        QVERIFY(ArchiveGateway(*Database).SaveArchive(existing));

        const TSheet sheet = SheetOf(
            m_dir.filePath(DbName("sheet") + QStringLiteral(".xlsx")),
            Basic + QStringList{QStringLiteral("备用")},
            {
                {"A-001", "年度报告", "财务类", "2012-05-01", "机密", "一号柜", "编号与已有档案相同", "忽略"},
                {},
                {"A-001", "年度报告(副本)", "不存在的类", "2012/5/2", "", "", "", ""},
                {"   ", "", " ", "", "", "", "", ""},
                {"00123", "合同", "", "2013年7月12日", "秘密", "二号柜", "多行\n备注", ""},
                {"B-1", "人事档案", " 人事类 ", "", "公开", "", "", ""},
            });
        TArchiveImporter importer;
        QCOMPARE(ImportInto(importer, sheet), 4);
        TDataSet &review = *importer.ReviewList()->DataSet();
        QCOMPARE(review.RecordCount(), 4);
        QCOMPARE(review.DisplayTextAt(0, importer.ReviewList()->CataNameFld()->Index()),
                 QStringLiteral("财务类"));
        QCOMPARE(review.DisplayTextAt(1, importer.ReviewList()->CataNameFld()->Index()),
                 QStringLiteral("不存在的类"));
        const int remark = importer.RemarkFld()->Index();
        QCOMPARE(review.DisplayTextAt(0, remark),
                 QStringLiteral("有 2 个分类名为\"财务类\",请改填分类编号; 编号在表中重复; 编号已存在"));
        QCOMPARE(review.DisplayTextAt(1, remark),
                 QStringLiteral("分类\"不存在的类\"不存在,将导入为未分类; 编号在表中重复; 编号已存在"));
        QCOMPARE(review.DisplayTextAt(2, remark), QString());
        QCOMPARE(importer.RemarkCount(), 2);
        // The clerk settles the first row by the category's code and drops the copy.
        review.SetRecNo(0);
        review.Edit();
        importer.SetTargetValue(importer.ReviewList()->CataNameFld(), QStringLiteral("3."));
        review.Post();
        review.SetRecNo(1);
        review.Delete();
        QCOMPARE(review.DisplayTextAt(0, remark), QStringLiteral("编号已存在"));
        QCOMPARE(importer.RemarkCount(), 1);

        QVERIFY(importer.SaveRows());
        QCOMPARE(importer.FailedRow(), -1);
        QCOMPARE(StoredArchives(),
                 (QStringList{
                     QStringLiteral("A-001|已有档案|<null>|<null>||||0"),
                     QStringLiteral("A-001|年度报告|3|2012-05-01|机密|一号柜|编号与已有档案相同|1"),
                     QStringLiteral("00123|合同|<null>|2013-07-12|秘密|二号柜|多行\n备注|1"),
                     QStringLiteral("B-1|人事档案|2|<null>|公开|||1"),
                 }));
        // The keyword index took the batch whole: its archives are found through it.
        TArchiveSet found;
        found.Where() = {};
        found.Where().Keyword = QStringLiteral("报告");
        found.Query();
        QCOMPARE(found.DataSet()->RecordCount(), 1);
        QVERIFY(found.SqlText().contains(QLatin1String("archives_fts")) ||
                found.SqlText().contains(QLatin1String("pzarc_keyword_chars")));
        if (engine == QLatin1String("sqlite"))
            QCOMPARE(Schema::SqliteKeywordIndexProblems(Database->Connection()), QStringList());
    }

    // A value the field cannot take, in the record that the spreadsheet shows as row 57 of
    // 100, stops the import with a message naming that row, the field and the value; nothing
    // reaches the database, and after the list is reset a corrected sheet imports whole.
    void badValueStopsTheImport_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("badValue");
        QTest::addColumn<QString>("label");
        for (const char *engine : AllEngines) {
            QTest::addRow("%s: date", engine) << QString::fromLatin1(engine) << 3
                                              << QStringLiteral("2012-13-45") << QStringLiteral("归档日期");
            QTest::addRow("%s: copies", engine)
                << QString::fromLatin1(engine) << 6 << QStringLiteral("三份") << QStringLiteral("档案份数");
        }
    }
    void badValueStopsTheImport()
    {
        QFETCH(QString, engine);
        QFETCH(int, column);
        QFETCH(QString, badValue);
        QFETCH(QString, label);
        if (!TestDb::OpenFresh(engine, DbName("imp")))
            return;
        ScriptedPrompter prompts;
        const QStringList titles = Basic.mid(0, 6) + QStringList{QStringLiteral("档案份数")};
        QList<QStringList> rows = HundredRows();
        rows[55][column] = badValue; // record 56 sits in sheet row 57
        const TSheet bad = SheetOf(m_dir.filePath(DbName("bad") + QStringLiteral(".xlsx")), titles, rows);

        TArchiveImporter importer;
        const QString error = ErrorOf<EConvertError>([&] { ImportInto(importer, bad); });
        QVERIFY2(error.startsWith(QStringLiteral("第 57 行: ")), qPrintable(error));
        QVERIFY2(error.contains(label) && error.contains(badValue), qPrintable(error));
        QCOMPARE(importer.ReviewList()->DataSet()->RecordCount(), 55);
        QCOMPARE(ArchiveCount(), 0);

        importer.ResetRows();
        QCOMPARE(importer.ReviewList()->DataSet()->RecordCount(), 0);
        const TSheet good =
            SheetOf(m_dir.filePath(DbName("good") + QStringLiteral(".xlsx")), titles, HundredRows());
        QCOMPARE(ImportInto(importer, good), 100);
        QVERIFY(importer.SaveRows());
        const QStringList stored = StoredArchives();
        QCOMPARE(stored.size(), 100);
        QCOMPARE(stored[56], QStringLiteral("A-057|档案57|<null>|2013-02-01||||1"));
    }

    // The database refusing the 57th of 100 archives undoes the whole import: no archive of
    // it exists, the message names the record, and a second try after the cause is gone
    // saves all of them.
    void refusedSaveUndoesEverything_data()
    {
        QTest::addColumn<QString>("engine");
        for (const char *engine : AllEngines)
            QTest::newRow(engine) << QString::fromLatin1(engine);
    }
    void refusedSaveUndoesEverything()
    {
        QFETCH(QString, engine);
        if (!TestDb::OpenFresh(engine, DbName("imp")))
            return;
        ScriptedPrompter prompts;
        const bool sqlite = engine == QLatin1String("sqlite");
        RunDirect(sqlite ? QStringLiteral("create trigger refuse_code before insert on archives "
                                          "when new.Code = 'A-057' begin select raise(abort, 'refused'); end")
                         : QStringLiteral(
                               "alter table archives add constraint refuse_code check (Code <> 'A-057')"));

        const TSheet sheet =
            SheetOf(m_dir.filePath(DbName("rows") + QStringLiteral(".xlsx")), Basic, HundredRows());
        TArchiveImporter importer;
        QCOMPARE(ImportInto(importer, sheet), 100);
        const QString error = ErrorOf<EDatabaseError>([&] { importer.SaveRows(); });
        QVERIFY2(error.startsWith(QStringLiteral("第 57 条档案(编号\"A-057\")保存失败")), qPrintable(error));
        QCOMPARE(importer.FailedRow(), 56);
        QCOMPARE(ArchiveCount(), 0);
        QVERIFY(!Database->InTransaction());

        RunDirect(sqlite ? QStringLiteral("drop trigger refuse_code")
                         : QStringLiteral("alter table archives drop constraint refuse_code"));
        QVERIFY(importer.SaveRows());
        QCOMPARE(ArchiveCount(), 100);
    }

    // The archive list as the grid and the export wizard write it (the shown columns, the
    // document as its whole path though the list shows its name) imports back into an empty
    // register with every exported field as it was.
    void listExportComesBackWhole()
    {
        if (!TestDb::OpenFresh(QStringLiteral("sqlite"), DbName("imp")))
            return;
        ScriptedPrompter prompts;
        TestRows::Cata(1).Code("1.").Name("文书档案").Note("").SlfId(1).PrtId(0).Insert();
        RArchive archive;
        archive.CataId = 1;
        archive.Code = QStringLiteral("WS-001");
        archive.Name = QStringLiteral("年度总结");
        archive.Arcdept = QStringLiteral("办公室");
        archive.Arcman = QStringLiteral("王芳");
        archive.Arcdate = QDateTime(QDate(2013, 1, 15), QTime());
        archive.Security = QStringLiteral("内部");
        archive.Copys = 3;
        archive.Layplace = QStringLiteral("一号柜");
        archive.Filepath = QStringLiteral("/srv/档案/总结 2013.pdf");
        archive.Notes = QStringLiteral("共三册");
        archive.Retention = QStringLiteral("D30");
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        const auto stored = [] {
            RArchive read;
            SharedRecordSet->Open(QStringLiteral("select Id from archives"));
            ArchiveGateway(*Database).LoadArchive(SharedRecordSet->DataSet()->Field(0)->AsInteger(), read);
            return QStringList{read.Code,
                               read.Name,
                               QString::number(read.CataId.toInt()),
                               read.Arcdept,
                               read.Arcman,
                               read.Arcdate.toDate().toString(Qt::ISODate),
                               read.Security,
                               QString::number(read.Copys),
                               read.Layplace,
                               read.Filepath,
                               read.Notes,
                               read.Retention};
        };
        const QStringList before = stored();

        TArchiveSet list;
        list.Where() = {};
        list.Query();
        const TDataSet &rows = *list.DataSet();
        QList<int> shown;
        for (int i = 0; i < rows.FieldCount(); ++i)
            if (rows.Field(i)->Visible())
                shown << i;
        const QString file = m_dir.filePath(DbName("list") + QStringLiteral(".xlsx"));
        {
            TWorkbookWriter writer(file);
            writer.WriteRow(DataSetHeader(rows, shown));
            const RowSource source = DataSetRows(rows, shown);
            QStringList row;
            while (source(row))
                writer.WriteRow(row);
            writer.Commit();
        }
        Database->ExecSql(QStringLiteral("delete from archives"));

        TArchiveImporter importer;
        QCOMPARE(ImportInto(importer, TWorkbookReader(file).ReadSheet(0)), 1);
        QVERIFY(importer.SaveRows());
        QCOMPARE(stored(), before);
    }

    // The sample delivered beside the program has every caption as its titles, so the wizard
    // maps every field by itself, and its rows import as they stand.
    void sampleWorkbook()
    {
        // Regenerates the delivered file: PZARC_WRITE_SAMPLE=share/archives.xlsx
        if (const QString target = qEnvironmentVariable("PZARC_WRITE_SAMPLE"); !target.isEmpty()) {
            TWorkbookWriter::Options options;
            options.SheetName = QStringLiteral("档案");
            options.ConstantMemory = false;
            TWorkbookWriter writer(target, options);
            writer.WriteRow(Captions);
            for (const QStringList &row : SampleRows)
                writer.WriteRow(row);
            writer.Commit();
        }
        const QString sample = TArchiveImporter::TemplatePath();
        QVERIFY2(QFile::exists(sample), qPrintable(sample));
        QVERIFY(sample.endsWith(QLatin1String("/archives.xlsx")));
        const TSheet sheet = TWorkbookReader(sample).ReadSheet(0);
        QCOMPARE(sheet.Titles, Captions);
        QCOMPARE(sheet.RowCount(), int(SampleRows.size()));
        for (int r = 0; r < SampleRows.size(); ++r)
            for (int c = 0; c < Captions.size(); ++c)
                QCOMPARE(CellText(sheet.Cell(r, c)), SampleRows[r][c]);

        if (!TestDb::OpenFresh(QStringLiteral("sqlite"), DbName("imp")))
            return;
        ScriptedPrompter prompts;
        TestRows::Cata(1).Code("1.").Name("文书档案").Note("").SlfId(1).PrtId(0).Insert();
        TArchiveImporter importer;
        QList<TField *> targets;
        importer.Hooks().GetFields(targets);
        for (const TFieldMapping &row : PresetMapping(targets, sheet.Titles))
            QCOMPARE(row.Source, row.Target->DisplayLabel());
        QCOMPARE(ImportInto(importer, sheet), int(SampleRows.size()));
        QVERIFY(importer.Hooks().Save({}));
        const QStringList stored = StoredArchives();
        QCOMPARE(stored.size(), int(SampleRows.size()));
        QCOMPARE(stored[0],
                 QStringLiteral("WS-2013-001|2012年度工作总结|1|2013-01-15|内部|档案室一号柜|示例数据,"
                                "导入前请删除|1"));
        SharedRecordSet->Open(QStringLiteral("select Retention from archives order by Id"));
        QStringList periods;
        for (SharedRecordSet->DataSet()->First(); !SharedRecordSet->DataSet()->Eof();
             SharedRecordSet->DataSet()->Next())
            periods << SharedRecordSet->DataSet()->Field(0)->AsString();
        QCOMPARE(periods, (QStringList{"Y", "D10", "D30", "D30", "Y"}));
    }

    // The period column takes the texts the lists show and the stored codes, in any letter
    // case and with blanks around them; an empty cell leaves the period unset; any other
    // value stops the import naming the row, the column and the value.
    void importsRetention_data()
    {
        QTest::addColumn<QString>("engine");
        for (const char *engine : AllEngines)
            QTest::newRow(engine) << QString::fromLatin1(engine);
    }
    void importsRetention()
    {
        QFETCH(QString, engine);
        if (!TestDb::OpenFresh(engine, DbName("imp")))
            return;
        ScriptedPrompter prompts;
        TestRows::Cata(1).Code("1.").Name("会计档案").Note("").SlfId(1).PrtId(0).Insert();
        QVERIFY(CategoryGateway(*Database).SetDefaultRetention(1, QStringLiteral("D30")));
        const QStringList titles{QStringLiteral("档案编号"), QStringLiteral("保管期限"),
                                 QStringLiteral("分类")};
        // The last two have no period of their own: one takes its category's, one stays without.
        const QList<QStringList> rows{{"R-1", "永久", "会计档案"}, {"R-2", " 定期30年 ", ""},
                                      {"R-3", "定期10年", ""},     {"R-4", "D30", ""},
                                      {"R-5", "d10", "会计档案"},  {"R-6", "", ""},
                                      {"R-7", "", "会计档案"}};
        TArchiveImporter importer;
        QCOMPARE(ImportInto(importer,
                            SheetOf(m_dir.filePath(DbName("ret") + QStringLiteral(".xlsx")), titles, rows)),
                 7);
        QCOMPARE(
            importer.ReviewList()->DataSet()->DisplayTextAt(
                1, importer.ReviewList()->DataSet()->FieldByName(QStringLiteral("RetentionText"))->Index()),
            QStringLiteral("定期30年"));
        QVERIFY(importer.SaveRows());
        SharedRecordSet->Open(QStringLiteral("select Retention from archives order by Id"));
        QStringList periods;
        for (SharedRecordSet->DataSet()->First(); !SharedRecordSet->DataSet()->Eof();
             SharedRecordSet->DataSet()->Next())
            periods << SharedRecordSet->DataSet()->Field(0)->AsString();
        QCOMPARE(periods, (QStringList{"Y", "D30", "D10", "D30", "D10", "", "D30"}));

        TArchiveImporter second;
        const QString error = ErrorOf<EConvertError>([&] {
            ImportInto(second, SheetOf(m_dir.filePath(DbName("bad") + QStringLiteral(".xlsx")), titles,
                                       {{"R-7", "永久"}, {"R-8", "长期"}}));
        });
        QVERIFY2(error.startsWith(QStringLiteral("第 3 行: ")), qPrintable(error));
        QVERIFY2(error.contains(QStringLiteral("保管期限")) && error.contains(QStringLiteral("长期")),
                 qPrintable(error));
    }
};

PZ_TEST(TArchiveImporterTest)
#include "tst_archiveimporter.moc"
