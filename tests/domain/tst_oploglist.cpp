// Reading the operation log on the real engines: the entries that real changes wrote, newest
// first, each condition narrowing the list, the Chinese names of tables and fields, and both
// sides of a change side by side.

#include "ArchiveGateway.h"
#include "DomainTestDb.h"
#include "ModulesFixture.h"
#include "OperationLog.h"
#include "OperationLogList.h"
#include "TestMain.h"

#include <QTest>

using namespace DomainTest;

namespace {

// A new archive saved through the gateway, as the archive form saves it.
int SaveNew(const QString &code, const QString &name)
{
    RArchive archive;
    archive.Code = code;
    archive.Name = name;
    archive.Copys = 1;
    if (!ArchiveGateway(*Database).SaveArchive(archive))
        throw std::runtime_error("archive not stored");
    return archive.Id;
}

void Rename(int id, const QString &name)
{
    RArchive archive;
    ArchiveGateway(*Database).LoadArchive(id, archive);
    archive.Name = name;
    if (!ArchiveGateway(*Database).SaveArchive(archive))
        throw std::runtime_error("archive not saved");
}

// Moves the entries of an archive code to a moment of the past.
void MoveEntries(const QString &code, const QString &moment)
{
    Database->ExecSql(QStringLiteral("update oplog set Optime='%1' where ArcCode='%2'").arg(moment, code));
}

// The list's entries as "action code", in the list's order.
QStringList Listed(TOpLogSet &list)
{
    QStringList entries;
    TDataSet &rows = *list.DataSet();
    for (int row = 0; row < rows.RecordCount(); ++row)
        entries << rows.DisplayTextAt(row, list.ActionFld()->Index()) + QLatin1Char(' ') +
                       rows.DisplayTextAt(row, list.ArcCodeFld()->Index());
    return entries;
}

} // namespace

class TOpLogListTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};

    // Three archives by two operators: A-1 added and renamed on 2024-03-01 by "wang", B-2
    // added on 2024-03-02 by "li", A-3 added and deleted on 2024-03-03 by "li".
    bool Prepare(const QString &engine)
    {
        if (!OpenFresh(engine, RowDbName("oplist")))
            return false;
        OperationLog::SetOperator(QStringLiteral("wang"));
        const int a1 = SaveNew(QStringLiteral("A-1"), QStringLiteral("旧名"));
        Rename(a1, QStringLiteral("新名"));
        OperationLog::SetOperator(QStringLiteral("li"));
        SaveNew(QStringLiteral("B-2"), QStringLiteral("乙"));
        const int a3 = SaveNew(QStringLiteral("A-3"), QStringLiteral("丙"));
        ArchiveGateway(*Database).DeleteArchive(a3);
        OperationLog::SetOperator(QString());
        MoveEntries(QStringLiteral("A-1"), QStringLiteral("2024-03-01 08:00:00"));
        MoveEntries(QStringLiteral("B-2"), QStringLiteral("2024-03-02 23:59:59"));
        MoveEntries(QStringLiteral("A-3"), QStringLiteral("2024-03-03 00:00:00"));
        return true;
    }

private slots:
    // Every condition alone and together; dates include the whole of both days.
    void conditions_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QVariantMap>("conditions");
        QTest::addColumn<QStringList>("listed");
        const QDate second(2024, 3, 2);
        const QDate third(2024, 3, 3);
        const struct
        {
            const char *tag;
            QVariantMap conditions;
            QStringList listed;
        } cases[] = {
            {"none, newest first", {}, {"删除 A-3", "新增 A-3", "新增 B-2", "修改 A-1", "新增 A-1"}},
            {"from a day", Cond({{"Optime1", second}}), {"删除 A-3", "新增 A-3", "新增 B-2"}},
            {"to a day, its last second included",
             Cond({{"Optime2", second}}),
             {"新增 B-2", "修改 A-1", "新增 A-1"}},
            {"one day", Cond({{"Optime1", third}, {"Optime2", third}}), {"删除 A-3", "新增 A-3"}},
            {"operator", Cond({{"Operator", "wang"}}), {"修改 A-1", "新增 A-1"}},
            {"action", Cond({{"Action", "新增"}}), {"新增 A-3", "新增 B-2", "新增 A-1"}},
            {"part of the code", Cond({{"ArcCode", "A-"}}), {"删除 A-3", "新增 A-3", "修改 A-1", "新增 A-1"}},
            {"operator and action", Cond({{"Operator", "li"}, {"Action", "删除"}}), {"删除 A-3"}},
            {"a quote in a condition", Cond({{"Operator", "o'brien"}}), {}},
            {"nobody", Cond({{"Operator", "zhao"}}), {}},
        };
        for (const QString &engine : TestDb::Engines())
            for (const auto &c : cases)
                QTest::addRow("%s %s", qPrintable(engine), c.tag) << engine << c.conditions << c.listed;
    }
    void conditions()
    {
        QFETCH(QString, engine);
        QFETCH(QVariantMap, conditions);
        QFETCH(QStringList, listed);
        if (!Prepare(engine))
            return;
        TOpLogSet list;
        SetConditions(*list.Where(), conditions);
        list.Query();
        QCOMPARE(Listed(list), listed);
    }

    // One archive's entries only, whatever else the log holds.
    void oneArchive_data() { TestDb::AddEngineRows(); }
    void oneArchive()
    {
        QFETCH(QString, engine);
        if (!Prepare(engine))
            return;
        TRecordSet ids;
        ids.Open(QStringLiteral("select Id from archives where Code='A-1'"));
        TOpLogSet list;
        list.Where()->Reset();
        list.Where()->ArcIdFld()->SetValue(ids.DataSet()->Field(0)->AsInteger());
        list.Query();
        QCOMPARE(Listed(list), (QStringList{"修改 A-1", "新增 A-1"}));
        // The choices of the window: who and what the log names.
        QCOMPARE(TOpLogSet::Operators(), (QStringList{"li", "wang"}));
        QCOMPARE(TOpLogSet::Actions().size(), 3);
    }

    // An edit keeps only what changed; the list shows the table by its Chinese name and both
    // sides in a line each, and the current entry's fields side by side.
    void editShowsBeforeAndAfter_data() { TestDb::AddEngineRows(); }
    void editShowsBeforeAndAfter()
    {
        QFETCH(QString, engine);
        if (!Prepare(engine))
            return;
        TOpLogSet list;
        list.Where()->Reset();
        list.Where()->ActionFld()->SetValue(QStringLiteral("修改"));
        list.Query();
        QCOMPARE(list.DataSet()->RecordCount(), 1);
        TDataSet &rows = *list.DataSet();
        const auto shown = [&rows](const char *field) {
            return rows.DisplayTextAt(0, rows.FieldByName(QLatin1String(field))->Index());
        };
        QCOMPARE(shown("TableCaption"), QStringLiteral("档案"));
        QCOMPARE(shown("OldText"), QStringLiteral("档案名称: 旧名"));
        QCOMPARE(shown("NewText"), QStringLiteral("档案名称: 新名"));
        QCOMPARE(shown("Operator"), QStringLiteral("wang"));
        QCOMPARE(shown("Optime"), QStringLiteral("2024-03-01 08:00:00"));
        rows.First();
        const QList<OperationLog::Change> changes = list.CurrentChanges();
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes[0].Caption, QStringLiteral("档案名称"));
        QCOMPARE(changes[0].Before, QStringLiteral("旧名"));
        QCOMPARE(changes[0].After, QStringLiteral("新名"));
        // The captions are the program's own: the grid's column titles.
        QStringList titles;
        for (int i = 0; i < rows.FieldCount(); ++i)
            if (rows.Field(i)->Visible())
                titles << rows.Field(i)->DisplayLabel();
        QCOMPARE(titles, (QStringList{"时间", "操作员", "计算机", "操作", "数据表", "主键", "档案编号",
                                      "修改前", "修改后"}));
    }

    // The names of tables and fields as the program's screens give them; what the program
    // does not know shows as it is, and a side that is no JSON object is never lost.
    void captions_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("rows"); // caption|before|after, in the form's order
        QTest::newRow("archive edit")
            << "archives"
            << R"({"Arcdate":"2013-03-01","Name":"旧名","Copys":1})"
            << R"({"Arcdate":null,"Name":"新名","Copys":2})"
            << QStringList{"档案名称|旧名|新名", "归档日期|2013-03-01|", "档案份数|1|2"};
        QTest::newRow("archive added, every field")
            << "archives"
            << ""
            << R"({"CataId":3,"Code":"A-1","Name":"甲","Arcdept":"办公室","Arcman":"张三","Arcdate":"2013-03-01",)"
               R"("Security":"秘密","Copys":1,"Layplace":"一号柜","Filepath":"/d/a.pdf","Filebyte":2048,"Notes":"注"})"
            << QStringList{"分类||3",        "档案编号||A-1",    "档案名称||甲",     "归档日期||2013-03-01",
                           "档案份数||1",    "保密级别||秘密",   "存放地点||一号柜", "电子文档||/d/a.pdf",
                           "文档字节||2048", "归档部门||办公室", "归档人||张三",     "备注||注"};
        QTest::newRow("category code") << "catas"
                                       << R"({"Code":"1.","Name":"文书"})"
                                       << "" << QStringList{"编码|1.|", "类别名称|文书|"};
        QTest::newRow("lending returned")
            << "lends"
            << R"({"Returndate":null})"
            << R"({"Returndate":"2013-03-09"})" << QStringList{"归还日期||2013-03-09"};
        QTest::newRow("table names in other case")
            << "Company"
            << R"({"CompanyName":"甲"})"
            << R"({"CompanyName":"乙"})" << QStringList{"企业名称|甲|乙"};
        QTest::newRow("unknown key and table")
            << "elsewhere"
            << ""
            << R"({"Zeta":true,"Alpha":1.5})" << QStringList{"Alpha||1.5", "Zeta||是"};
        QTest::newRow("a side that is no object") << "archives"
                                                  << "not json"
                                                  << "" << QStringList{"内容|not json|"};
    }
    void captions()
    {
        QFETCH(QString, table);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QStringList, rows);
        QStringList shown;
        for (const OperationLog::Change &change : OperationLog::Changes(table, before, after))
            shown << QStringList{change.Caption, change.Before, change.After}.join(QLatin1Char('|'));
        QCOMPARE(shown, rows);
    }

    void tableCaptions()
    {
        const QStringList tables = {"archives", "catas", "lends", "operator", "Company", "backup", "mystery"};
        QStringList captions;
        for (const QString &table : tables)
            captions << OperationLog::TableCaption(table);
        QCOMPARE(captions,
                 (QStringList{"档案", "分类", "借阅", "操作员", "单位信息", "备份设置", "mystery"}));
    }
};

PZ_TEST(TOpLogListTest)
#include "tst_oploglist.moc"
