// The operation log on real engines: every kind of change writes exactly one entry with what
// changed, in the change's own transaction, so that a change that fails or whose commit fails
// leaves none and a change whose entry cannot be written does not happen.

#include "AdminTest.h"
#include "Archive.h"
#include "ArchiveGateway.h"
#include "Backup.h"
#include "ClearData.h"
#include "CompanyInfo.h"
#include "ModulesFixture.h"
#include "OperationLog.h"
#include "Operators.h"
#include "QuerySets.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTest>

#include <functional>
#include <optional>

namespace {

// One row of the oplog table, decoded; Old and New are the OldValues and NewValues JSON texts
// parsed into objects.
struct LoggedEntry
{
    QString Operator;
    QString Action;
    QString Table;
    QString Key;
    QString ArcCode;
    // Empty when the stored text is not a JSON object, because QJsonDocument::fromJson then gives
    // a null document whose object() is empty.
    QJsonObject Old;
    QJsonObject New;
};

// Reads every oplog row in Id order. It returns an empty list as soon as any row lacks an Optime
// or a Computer, so any later size or index check fails instead of passing on a half-written
// entry.
QList<LoggedEntry> Entries()
{
    TRecordSet rows;
    rows.Open(
        QStringLiteral("select Operator, Action, TableName, RowKey, ArcCode, OldValues, NewValues, Optime, "
                       "Computer from oplog order by Id"));
    QList<LoggedEntry> entries;
    TDataSet &data = *rows.DataSet();
    // Parses the stored text; null, empty or invalid text yields an empty object, so a value
    // looked up in it comes back undefined.
    const auto object = [](const QString &text) { return QJsonDocument::fromJson(text.toUtf8()).object(); };
    for (data.First(); !data.Eof(); data.Next()) {
        // Every entry has its time and computer, whatever wrote it.
        if (data.Field(7)->IsNull() || data.Field(8)->AsString().isEmpty())
            return {};
        // Field indexes follow the select list: 0 to 6 fill the struct in order, while 7 (Optime)
        // and 8 (Computer) are only checked above.
        entries.push_back({data.Field(0)->AsString(), data.Field(1)->AsString(), data.Field(2)->AsString(),
                           data.Field(3)->AsString(), data.Field(4)->AsString(),
                           object(data.Field(5)->AsString()), object(data.Field(6)->AsString())});
    }
    return entries;
}

// Runs the statement through a plain QSqlQuery and reports success instead of throwing. This lets
// noEntryWithoutChange try one statement and fall back to another with ||.
bool Ddl(const QString &statement)
{
    QSqlQuery query(Database->Connection());
    return query.exec(statement);
}

// Only code, name, one copy and the date 2013-03-01 are set; the Id is filled by the save, and
// later steps read it from the same object.
RArchive NewArchive(const QString &code, const QString &name)
{
    RArchive archive;
    archive.Code = code;
    archive.Name = name;
    archive.Copys = 1;
    archive.Arcdate = QDateTime(QDate(2013, 3, 1), QTime(0, 0));
    return archive;
}

} // namespace

// Each test opens its own fresh database by name; the fixture is optional so that Open rebuilds it
// per test and cleanup tears it down.
class TOperationLogTest : public QObject
{
    Q_OBJECT

    std::optional<ModulesFixture> m_modules;

    // The operator is set after the database opens. Entries written before any login, such as a
    // failed one, therefore carry 张三.
    bool Open(const QString &engine, const QString &name)
    {
        m_modules.emplace();
        if (!TestDb::OpenFresh(engine, name))
            return false;
        OperationLog::SetOperator(QStringLiteral("张三"));
        return true;
    }

private slots:
    void cleanup() { m_modules.reset(); }

    // Adds one data row per engine; the test fetches it as "engine".
    void eachChange_data() { TestDb::AddEngineRows(); }
    // A clerk's changes one after the other, each followed by its one entry.
    void eachChange()
    {
        QFETCH(QString, engine);
        QVERIFY(Open(engine, QStringLiteral("pz_oplog_each")));
        // Captures any message box; the end of the test asserts that none was shown.
        ScriptedPrompter prompts;
        ArchiveGateway archives(*Database);
        CategoryGateway categories(*Database);
        LendGateway lendings(*Database);
        // Shared by the steps: its Id, set by the first save, is used by the edit, the lending and
        // the deletion.
        RArchive archive = NewArchive(QStringLiteral("WS-0001"), QStringLiteral("年度总结"));
        RCata cata;
        RLend lend;
        TOperatorSet operators;

        // old and now list only the keys to check; an empty object means that side is not checked
        // at all.
        struct Step
        {
            const char *what;
            std::function<void()> change;
            QString action;
            QString table;
            QJsonObject old; // the entry's before values must hold these
            QJsonObject now; // and its after values these
        };
        // The order is required. The edit, the lending and the deletion need the archive saved
        // first, the return needs the lending, and the archive is deleted only after its lending.
        const QList<Step> steps = {
            {"archive added",
             [&] { QVERIFY(archives.SaveArchive(archive)); },
             QStringLiteral("新增"),
             QStringLiteral("archives"),
             {},
             QJsonObject{{QStringLiteral("Code"), QStringLiteral("WS-0001")},
                         {QStringLiteral("Arcdate"), QStringLiteral("2013-03-01")}}},
            {"archive edited",
             [&] {
                 // A copy of the archive as it was read, passed as the prior values; the log keeps
                 // only the keys that differ from it (checked at 639).
                 const RArchive read = archive;
                 archive.Name = QStringLiteral("年度工作总结");
                 QVERIFY(archives.SaveArchive(archive, &read));
             },
             QStringLiteral("修改"), QStringLiteral("archives"),
             QJsonObject{{QStringLiteral("Name"), QStringLiteral("年度总结")}},
             QJsonObject{{QStringLiteral("Name"), QStringLiteral("年度工作总结")}}},
            {"category added",
             [&] {
                 cata.Name = QStringLiteral("文书");
                 QVERIFY(categories.AddCata(cata));
             },
             QStringLiteral("新增"),
             QStringLiteral("catas"),
             {},
             QJsonObject{{QStringLiteral("Name"), QStringLiteral("文书")}}},
            {"category edited",
             [&] {
                 // Updated through a copy with the current values as prior; cata is then replaced
                 // so that the move step starts from the new name.
                 RCata changed = cata;
                 changed.Name = QStringLiteral("文书档案");
                 QVERIFY(categories.UpdateCata(changed, &cata));
                 cata = changed;
             },
             QStringLiteral("修改"), QStringLiteral("catas"),
             QJsonObject{{QStringLiteral("Name"), QStringLiteral("文书")}},
             QJsonObject{{QStringLiteral("Name"), QStringLiteral("文书档案")}}},
            {"category moved",
             [&] {
                 // Adding the parent writes its own 新增 entry, which is why the loop expects two
                 // new rows for this step and checks the last.
                 RCata parent;
                 parent.Name = QStringLiteral("总类");
                 QVERIFY(categories.AddCata(parent));
                 RCata moved = cata;
                 moved.PrtId = parent.SlfId;
                 QVERIFY(categories.UpdateCata(moved, &cata));
                 cata = moved;
             },
             QStringLiteral("移动"),
             QStringLiteral("catas"),
             QJsonObject{{QStringLiteral("PrtId"), 0}},
             {}},
            {"lent",
             [&] {
                 // Points the lending at the archive saved in the first step.
                 lend.ArcId = archive.Id;
                 lend.Borrower = QStringLiteral("李四");
                 lend.Lendate = QDateTime(QDate(2013, 4, 1), QTime(0, 0));
                 QVERIFY(lendings.SaveLend(lend));
             },
             QStringLiteral("借出"),
             QStringLiteral("lends"),
             {},
             QJsonObject{{QStringLiteral("Borrower"), QStringLiteral("李四")}}},
            {"returned",
             [&] {
                 // Setting only Returndate is logged as 归还, not 修改; the before value must be JSON
                 // null, since the lending had no return date.
                 const RLend read = lend;
                 lend.Returndate = QDateTime(QDate(2013, 4, 9), QTime(0, 0));
                 QVERIFY(lendings.SaveLend(lend, &read));
             },
             QStringLiteral("归还"), QStringLiteral("lends"),
             QJsonObject{{QStringLiteral("Returndate"), QJsonValue()}},
             QJsonObject{{QStringLiteral("Returndate"), QStringLiteral("2013-04-09")}}},
            {"lending deleted",
             [&] { QVERIFY(lendings.DeleteLend(lend.Id)); },
             QStringLiteral("删除"),
             QStringLiteral("lends"),
             QJsonObject{{QStringLiteral("Borrower"), QStringLiteral("李四")}},
             {}},
            {"archive deleted",
             [&] { QVERIFY(archives.DeleteArchive(archive.Id)); },
             QStringLiteral("删除"),
             QStringLiteral("archives"),
             QJsonObject{{QStringLiteral("Name"), QStringLiteral("年度工作总结")}},
             {}},
            {"operator added",
             [&] {
                 // Rights are passed as the literal string ",10002,", and the entry's after values
                 // must hold it unchanged.
                 operators.AddOperator(QStringLiteral("wang"), QStringLiteral("pw"),
                                       QStringLiteral(",10002,"), {}, {}, QStringLiteral("王五"));
             },
             QStringLiteral("新增"),
             QStringLiteral("operator"),
             {},
             QJsonObject{{QStringLiteral("Rights"), QStringLiteral(",10002,")}}},
            {"operator's rights changed",
             [&] {
                 // UnchangedPasswd leaves the password alone; only the rights string differs from
                 // the previous step.
                 operators.UpdateOperator(QStringLiteral("wang"), TOperatorSet::UnchangedPasswd(),
                                          QStringLiteral(",10002,,10004,"), {}, {}, QStringLiteral("王五"));
             },
             QStringLiteral("修改"), QStringLiteral("operator"),
             QJsonObject{{QStringLiteral("Rights"), QStringLiteral(",10002,")}},
             QJsonObject{{QStringLiteral("Rights"), QStringLiteral(",10002,,10004,")}}},
            {"operator deleted",
             [&] { operators.DeleteOperator(QStringLiteral("wang")); },
             QStringLiteral("删除"),
             QStringLiteral("operator"),
             QJsonObject{{QStringLiteral("Name"), QStringLiteral("王五")}},
             {}},
            {"company",
             [&] {
                 // Loads first so the before value is what is stored, an empty company name in the
                 // fresh database.
                 Company->LoadCompany();
                 Company->CompanyName = QStringLiteral("青岫县档案局");
                 Company->SaveCompany();
             },
             QStringLiteral("修改"), QStringLiteral("Company"),
             QJsonObject{{QStringLiteral("CompanyName"), QString()}},
             QJsonObject{{QStringLiteral("CompanyName"), QStringLiteral("青岫县档案局")}}},
            {"backup plan", [&] { Backup::WriteSettings(Backup::PlanMondays, QStringLiteral("/srv/备份")); },
             QStringLiteral("修改"), QStringLiteral("backup"), QJsonObject{{QStringLiteral("TypeId"), 0}},
             QJsonObject{{QStringLiteral("TypeId"), 2},
                         {QStringLiteral("BackDir"), QStringLiteral("/srv/备份/")}}},
            {"data cleared",
             [&] { ClearData::Run(ClearData::Scope::Detail); },
             QStringLiteral("清除数据"),
             {},
             {},
             QJsonObject{{QStringLiteral("Scope"), QStringLiteral("仅明细数据")}}},
        };
        // For each step, counts the entries, runs the change, reads them again, then checks the
        // growth and the last entry's action, table, operator and listed values.
        for (const Step &step : steps) {
            const qsizetype before = Entries().size();
            step.change();
            const QList<LoggedEntry> entries = Entries();
            // A move adds the new parent first.
            const qsizetype added = QLatin1String(step.what) == QLatin1String("category moved") ? 2 : 1;
            // Exactly one new entry (two for the move): a change that wrote none or several fails
            // here.
            QVERIFY2(entries.size() == before + added, step.what);
            // The newest row by Id belongs to this step; for the move it is the move, not the
            // parent's addition.
            const LoggedEntry &entry = entries.last();
            QVERIFY2(entry.Action == step.action,
                     qPrintable(QStringLiteral("%1: %2").arg(step.what, entry.Action)));
            QCOMPARE(entry.Table, step.table);
            QCOMPARE(entry.Operator, QStringLiteral("张三"));
            // Only the listed keys are compared; extra keys in the entry are allowed here.
            for (auto it = step.old.constBegin(); it != step.old.constEnd(); ++it)
                QVERIFY2(entry.Old.value(it.key()) == it.value(), step.what);
            for (auto it = step.now.constBegin(); it != step.now.constEnd(); ++it)
                QVERIFY2(entry.New.value(it.key()) == it.value(), step.what);
        }
        // An edit keeps what changed and nothing else.
        const QList<LoggedEntry> entries = Entries();
        // With the log starting empty, index 0 is the archive's addition and index 1 its edit. The
        // edit's before and after values hold only the changed Name.
        QCOMPARE(entries[1].Old.keys(), QStringList{QStringLiteral("Name")});
        QCOMPARE(entries[1].New.keys(), QStringList{QStringLiteral("Name")});
        // RowKey is the archive's Id as text, and ArcCode carries its code even though the code
        // did not change.
        QCOMPARE(entries[1].Key, QString::number(archive.Id));
        QCOMPARE(entries[1].ArcCode, QStringLiteral("WS-0001"));
        // Clearing data leaves the log.
        QCOMPARE(entries.size(), AdminTest::Count(QStringLiteral("oplog")));
        // None of the steps may have shown a message.
        QVERIFY(prompts.Texts().isEmpty());
    }

    void loginsAndImport_data() { TestDb::AddEngineRows(); }
    // A login is logged whether it succeeds or not; a batch of new archives is one entry.
    void loginsAndImport()
    {
        QFETCH(QString, engine);
        QVERIFY(Open(engine, QStringLiteral("pz_oplog_login")));
        TOperator who;
        // An unknown user fails to log in but still leaves an entry.
        QVERIFY(!who.LogIn(QStringLiteral("nobody"), QStringLiteral("x")));
        // sa with an empty password must succeed in a fresh database, after which the log's
        // operator becomes sa.
        QVERIFY(who.LogIn(QStringLiteral("sa"), QString()));
        QCOMPARE(OperationLog::Operator(), QStringLiteral("sa"));

        // The batch runs inside an explicit transaction and goes out of scope before the commit.
        Database->BeginTrans();
        {
            ArchiveBatch batch(*Database);
            for (int i = 0; i < 3; ++i) {
                // Codes B-0, B-1 and B-2; the individual additions must write no entries of their
                // own.
                RArchive archive = NewArchive(QStringLiteral("B-%1").arg(i), QStringLiteral("批量"));
                QVERIFY(batch.Add(archive, i));
            }
            // Writes the single import entry, with the count and this file path in its after
            // values.
            batch.Finish(QStringLiteral("/tmp/档案.xlsx"));
        }
        Database->CommitTrans();

        const QList<LoggedEntry> entries = Entries();
        // Failed login, login and import, in that order: three entries for five changes.
        QCOMPARE(entries.size(), 3);
        QCOMPARE(entries[0].Action, QStringLiteral("登录失败"));
        QCOMPARE(entries[0].Key, QStringLiteral("nobody"));
        // Still the operator set in Open, because no login had succeeded yet.
        QCOMPARE(entries[0].Operator, QStringLiteral("张三"));
        QCOMPARE(entries[1].Action, QStringLiteral("登录"));
        QCOMPARE(entries[1].Key, QStringLiteral("sa"));
        QCOMPARE(entries[2].Action, QStringLiteral("导入"));
        QCOMPARE(entries[2].Operator, QStringLiteral("sa"));
        QCOMPARE(entries[2].New.value(QStringLiteral("Count")).toInt(), 3);
        QCOMPARE(entries[2].New.value(QStringLiteral("File")).toString(), QStringLiteral("/tmp/档案.xlsx"));
        // The three archives added to an empty table are expected to give the key 1-3.
        QCOMPARE(entries[2].Key, QStringLiteral("1-3"));
    }

    // A login while the main window's list still reads its rows leaves the list reading; the
    // entry is written once the rows are in.
    void loginBesideReadingList()
    {
        // Runs on SQLite only.
        QVERIFY(Open(QStringLiteral("sqlite"), QStringLiteral("pz_oplog_reading")));
        // Inserts 6000 rows, Ids 1 to 6000, so that a list reading in portions is still loading
        // after Query (asserted below).
        QVERIFY(
            Ddl(QStringLiteral("insert into archives(Id, Name) with recursive n(i) as (select 1 union all "
                               "select i + 1 from n where i < 6000) select i, 'x' from n")));
        TArchiveSet list;
        list.SetReadInPortions(true);
        list.Query();
        QVERIFY(list.DataSet()->Loading());
        TOperator who;
        // Logging in must neither finish nor break the list's reading.
        QVERIFY(who.LogIn(QStringLiteral("sa"), QString()));
        QVERIFY(list.DataSet()->Loading());
        // The entry is held back while the list is still reading.
        QCOMPARE(AdminTest::Count(QStringLiteral("oplog")), 0);
        // Once every row is read, the held-back login entry is written.
        list.DataSet()->FinishLoading();
        QCOMPARE(list.DataSet()->RecordCount(), 6000);
        const QList<LoggedEntry> entries = Entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].Action, QStringLiteral("登录"));
        QCOMPARE(entries[0].Operator, QStringLiteral("sa"));
    }

    void noEntryWithoutChange_data() { TestDb::AddEngineRows(); }
    // A refused change writes no entry, and a change whose entry the database refuses does not
    // happen.
    void noEntryWithoutChange()
    {
        QFETCH(QString, engine);
        QVERIFY(Open(engine, QStringLiteral("pz_oplog_none")));
        ArchiveGateway archives(*Database);
        RArchive archive = NewArchive(QStringLiteral("A-1"), QStringLiteral("原名"));
        QVERIFY(archives.SaveArchive(archive));
        // Baseline after the first save, which logged its own addition.
        const int logged = AdminTest::Count(QStringLiteral("oplog"));

        // Another clerk changed the archive since the form read it.
        const RArchive read = archive;
        // Changes the row directly, bypassing the gateway and its log, so that it no longer
        // matches read.
        Database->ExecSql(QStringLiteral("update archives set Name='别人改的' where Id=%1").arg(archive.Id));
        archive.Name = QStringLiteral("我改的");
        // The gateway reports the conflict instead of saving, and no entry is written.
        QCOMPARE(archives.SaveArchive(archive, &read).kind, SaveResult::Changed);
        QCOMPARE(AdminTest::Count(QStringLiteral("oplog")), logged);

        // The log refuses its entry: the change goes with it.
        QVERIFY(Ddl(QStringLiteral("alter table oplog add constraint no_more check (Id < 0) not valid")) ||
                Ddl(QStringLiteral("create trigger no_more before insert on oplog begin select raise(abort, "
                                   "'refused'); end")));
        RArchive refused = NewArchive(QStringLiteral("A-2"), QStringLiteral("不该留下"));
        // The entry's insert fails, so the save throws and the new archive is rolled back with it.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, archives.SaveArchive(refused));
        QCOMPARE(AdminTest::Count(QStringLiteral("archives")), 1);
        // No transaction may stay open after the failure.
        QVERIFY(!Database->InTransaction());
    }

    // PostgreSQL: a commit that fails takes the entry with the change.
    void failedCommit()
    {
        // Skipped unless a PostgreSQL database is available.
        if (!TestDb::RequireEngine(QStringLiteral("postgresql")))
            return;
        QVERIFY(Open(QStringLiteral("postgresql"), QStringLiteral("pz_oplog_commit")));
        QVERIFY(
            Ddl(QStringLiteral("create function refuse_at_commit() returns trigger language plpgsql as $$ "
                               "begin raise exception 'refused at commit'; end $$")));
        // A deferred constraint trigger fires only at commit. The archive and its entry are both
        // inserted, and then the commit itself fails.
        QVERIFY(Ddl(QStringLiteral("create constraint trigger at_commit after insert on archives deferrable "
                                   "initially deferred for each row execute function refuse_at_commit()")));
        ArchiveGateway archives(*Database);
        RArchive archive = NewArchive(QStringLiteral("A-1"), QStringLiteral("提交失败"));
        // The failing commit surfaces as an exception from the save.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, archives.SaveArchive(archive));
        QCOMPARE(AdminTest::Count(QStringLiteral("archives")), 0);
        // Neither the archive nor its entry survives the failed commit.
        QCOMPARE(AdminTest::Count(QStringLiteral("oplog")), 0);
    }
};

PZ_TEST(TOperationLogTest)
#include "tst_operationlog.moc"
