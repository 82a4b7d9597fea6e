// Lists, record sets, in-memory condition records and the scratch set on real engines.

#include "ModulesFixture.h"
#include "QuerySets.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

#include <optional>

namespace {

// A condition record as the searches declare them.
class TSampleWhere : public TCustomWhere
{
public:
    // The three fields are declared before CreateRecord is called, and conditionRecord expects the
    // resulting set to be in insert state straight after construction, with every field writable.
    TSampleWhere()
    {
        // Code is a wide string of declared size 50, which fieldDefSizes shows is kept as 50, and
        // it is the only field given a display label.
        AddFieldDef(FieldKind::WideString, QStringLiteral("Code"), 50, true, QStringLiteral("编号"));
        AddFieldDef(FieldKind::DateTime, QStringLiteral("Date1"), 0, true, QString());
        AddFieldDef(FieldKind::Integer, QStringLiteral("Copys"), 0, true, QString());
        CreateRecord();
    }
};
} // namespace

// Each engine test takes its rows from TestDb::AddEngineRows and returns without checking anything
// when TestDb::OpenFresh fails for that engine, so an unavailable engine passes silently; the
// modules fixture lives as long as the test object.
class TDataSetsTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};
private slots:

    // One data row per engine; lists reads it back as the engine column.
    void lists_data() { TestDb::AddEngineRows(); }
    void lists()
    {
        QFETCH(QString, engine);
        // Each test opens its own freshly named database, so rows inserted by one test are never
        // seen by another.
        if (!TestDb::OpenFresh(engine, QStringLiteral("pz_sets_lists")))
            return;
        TQuerySet catas;
        // Id has size -1 and is declared invisible (checked below); it also serves as the key for
        // Reload later.
        TField *id = catas.AddField(FieldKind::Integer, QStringLiteral("Id"), -1, false, QString());
        TField *name =
            catas.AddField(FieldKind::WideString, QStringLiteral("Name"), 30, true, QStringLiteral("名称"));
        // A declared size of 30 is expected to give a display width of 75, and the label passed to
        // AddField becomes the display label.
        QCOMPARE(name->DisplayWidth(), 75);
        QCOMPARE(name->DisplayLabel(), QStringLiteral("名称"));
        QVERIFY(!id->Visible());

        // No rows: 0, and an open, empty list.
        QCOMPARE(catas.Open(QStringLiteral("select Id, Name from catas")), 0);
        // Open returns the number of rows read; with zero rows it still leaves the set active
        // rather than closed.
        QVERIFY(catas.DataSet()->Active());
        QVERIFY(catas.DataSet()->IsEmpty());

        // Three rows with Ids 1 to 3; the names a, b and c follow the Id order used by the later
        // statements.
        TestRows::Cata(1).Code("1.").Name("a").Note("").SlfId(1).PrtId(0).Insert();
        TestRows::Cata(2).Code("2.").Name("b").Note("").SlfId(2).PrtId(0).Insert();
        TestRows::Cata(3).Code("3.").Name("c").Note("").SlfId(3).PrtId(0).Insert();
        // Extra result columns are not reachable; declared ones match without regard to case.
        QCOMPARE(catas.Open(QStringLiteral("select ID, NAME, Code from catas where Id>=:Id order by Id"),
                            {DBParam("Id", 1)}),
                 3);
        // The statement returns Code, but only declared fields exist in the set, so the lookup
        // yields no field.
        QVERIFY(!catas.DataSet()->FindField(QStringLiteral("Code")));

        // Reload keeps the current row by its key and picks up new rows.
        catas.DataSet()->SetRecNo(1);
        // This row is inserted after the list was opened, so only a rerun of the statement can
        // show it; the earlier parameter Id>=1 still includes it.
        TestRows::Cata(4).Code("4.").Name("d").Note("").SlfId(4).PrtId(0).Insert();
        // The spy is attached before Reload so it counts exactly the reset that the reload causes.
        QSignalSpy resets(catas.DataSet(), &TDataSet::DataReset);
        // SetRecNo(1) selected the second row in Id order, name b with Id 2; Reload reruns the
        // statement and looks that Id up again, so the cursor stays on b while the count grows
        // from 3 to 4.
        catas.Reload(id);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(catas.DataSet()->RecordCount(), 4);
        QCOMPARE(name->AsString(), QStringLiteral("b"));

        // Deleting cached rows never touches the database.
        TRecordSet records;
        // The record set declares only Name; size -1 still reads the full text.
        TField *recName =
            records.AddField(FieldKind::WideString, QStringLiteral("Name"), -1, true, QString());
        QCOMPARE(records.Open(QStringLiteral("select Name from catas where Id<4 order by Id")), 3);
        QCOMPARE(records.SqlText(), QStringLiteral("select Name from catas where Id<4 order by Id"));
        // JoinValues walks every cached row in order and puts the separator only between values,
        // giving a, b and c joined by CR LF.
        QCOMPARE(records.JoinValues(recName, QStringLiteral("\r\n")), QStringLiteral("a\r\nb\r\nc"));
        // The walk leaves the cursor past the last row, which is why First is called before
        // DeleteRow.
        QVERIFY(records.DataSet()->Eof());
        records.DataSet()->First();
        records.DeleteRow();
        // Only the cached copy shrinks to 2; the count(*) below still finds all 4 rows in the
        // table.
        QCOMPARE(records.DataSet()->RecordCount(), 2);
        records.ClearRows();
        QCOMPARE(records.DataSet()->RecordCount(), 0);
        records.DeleteRow(); // nothing left: no error
        // With no rows left the join is an empty string, not a lone separator.
        QCOMPARE(records.JoinValues(recName, QStringLiteral(",")), QString());
        // SharedRecordSet is a scratch set with no declared fields, so its columns come from
        // whatever the statement returns and are reached by position or name.
        SharedRecordSet->Open(QStringLiteral("select count(*) from catas"));
        QCOMPARE(SharedRecordSet->DataSet()->Field(0)->AsInteger(), 4);

        // The scratch set takes whatever columns each statement returns.
        SharedRecordSet->Open(QStringLiteral("select max(Id) from lends"));
        // max over the empty lends table is SQL null, and AsInteger reads that null as 0.
        QVERIFY(SharedRecordSet->DataSet()->Field(0)->IsNull());
        QCOMPARE(SharedRecordSet->DataSet()->Field(0)->AsInteger(), 0);
        SharedRecordSet->Open(QStringLiteral("select Id, Name from catas where Id=2"));
        // The lower-case lookup finds the column returned as Name, so names are matched without
        // regard to case here too.
        QCOMPARE(SharedRecordSet->DataSet()->FieldByName(QStringLiteral("name"))->AsString(),
                 QStringLiteral("b"));
    }

    // The size a list field is declared with is the width it was laid out for: texts longer
    // than that, in short-text and in undeclared sizes alike, are read, shown and kept whole.
    void listsKeepLongTextsWhole_data() { TestDb::AddEngineRows(); }
    // The name is well over both declared sizes used below (30 and 10) and must survive reading,
    // display and editing whole.
    void listsKeepLongTextsWhole()
    {
        QFETCH(QString, engine);
        if (!TestDb::OpenFresh(engine, QStringLiteral("pz_sets_long")))
            return;
        // Repeating the text three times makes it long enough that the assertion on the next line
        // holds and any cut at 30 or 60 characters would show.
        const QString name = QStringLiteral("关于档案室搬迁后各类案卷重新编号与上架的通知").repeated(3);
        QVERIFY(name.size() > 60);
        TestRows::Cata(1).Code("1.").Name(name).Note("").SlfId(1).PrtId(0).Insert();

        TQuerySet list;
        // Name is declared at 30 but holds the long text; Code uses String with size -1.
        TField *shown = list.AddField(FieldKind::WideString, QStringLiteral("Name"), 30, true, QString());
        TField *code = list.AddField(FieldKind::String, QStringLiteral("Code"), -1, true, QString());
        QCOMPARE(list.Open(QStringLiteral("select Name, Code from catas")), 1);
        QCOMPARE(shown->AsString(), name);
        // The displayed text for row 0 at the field's own column index must also be uncut.
        QCOMPARE(list.DataSet()->DisplayTextAt(0, shown->Index()), name);
        // A value written into the cached row comes back whole as well.
        const QString longer = name + QStringLiteral("(补充)");
        // Edit and Post change only the cached row; nothing here writes the longer value back to
        // the table.
        list.DataSet()->Edit();
        shown->SetAsString(longer);
        code->SetAsString(longer);
        list.DataSet()->Post();
        QCOMPARE(shown->AsString(), longer);
        QCOMPARE(code->AsString(), longer);

        TRecordSet records;
        // A record set field declared at size 10 must also return the text whole.
        TField *recorded = records.AddField(FieldKind::String, QStringLiteral("Name"), 10, true, QString());
        QCOMPARE(records.Open(QStringLiteral("select Name from catas")), 1);
        QCOMPARE(recorded->AsString(), name);
    }

    // A reload is a close and a reopen: when the reopen fails the old rows are gone, and the
    // error reaches the caller.
    void failedReloadLeavesTheListClosed_data() { TestDb::AddEngineRows(); }
    // The list is opened successfully first, then its table is dropped underneath it so that the
    // reload's reopen must fail.
    void failedReloadLeavesTheListClosed()
    {
        QFETCH(QString, engine);
        if (!TestDb::OpenFresh(engine, QStringLiteral("pz_sets_reload")))
            return;
        TestRows::Cata(1).Code("1.").Name("a").Note("").SlfId(1).PrtId(0).Insert();
        TQuerySet list;
        TField *id = list.AddField(FieldKind::Integer, QStringLiteral("Id"), -1, false, QString());
        list.AddField(FieldKind::WideString, QStringLiteral("Name"), 30, true, QString());
        QCOMPARE(list.Open(QStringLiteral("select Id, Name from catas")), 1);
        // Statements of the program are prepared, which PostgreSQL refuses for a drop.
        QSqlQuery drop(Database->Connection());
        QVERIFY2(drop.exec(QStringLiteral("drop table catas")), qPrintable(drop.lastError().text()));

        // The prompter collects any message boxes; Reload is expected to throw EDatabaseError
        // without showing one, unlike Open in sqlErrorBox, which shows a box and throws EAbort.
        ScriptedPrompter prompts;
        QSignalSpy resets(list.DataSet(), &TDataSet::DataReset);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, list.Reload(id));
        // The close half of the reload has already happened, so the list stays inactive and the
        // reset signal fires once even though no new rows arrived.
        QVERIFY(!list.DataSet()->Active());
        QCOMPARE(resets.count(), 1);
        QVERIFY(prompts.Texts().isEmpty());
    }

    void sqlErrorBox_data() { TestDb::AddEngineRows(); }
    // Open must turn each bad statement into exactly one message box, then throw EAbort and leave
    // the list closed.
    void sqlErrorBox()
    {
        QFETCH(QString, engine);
        if (!TestDb::OpenFresh(engine, QStringLiteral("pz_sets_errors")))
            return;
        // One statement names a table that does not exist; the other runs fine but lacks the
        // declared Name column, and both must produce the same kind of box.
        const QStringList statements = {QStringLiteral("select * from nosuchtable"),
                                        QStringLiteral("select Code from catas")}; // lacks the declared Name
        for (const QString &statement : statements) {
            // A fresh prompter and list for each statement, so the single-box count is per
            // statement.
            ScriptedPrompter prompts;
            TQuerySet list;
            list.AddField(FieldKind::WideString, QStringLiteral("Name"), -1, true, QString());
            // The box says it all: the command ends silently, with no second box.
            QVERIFY_THROWS_EXCEPTION(EAbort, list.Open(statement));
            QCOMPARE(prompts.Texts().size(), 1);
            // The box starts with a fixed heading, the statement text itself, and an error
            // heading, all separated by CR LF.
            const QString head = QStringLiteral("\r\nSQL语句错误,原文如下:\r\n") + statement +
                                 QStringLiteral("\r\n\r\n错误提示:\r\n");
            QVERIFY2(prompts.LastText().startsWith(head), qPrintable(prompts.LastText()));
            // Something beyond the heading must follow, so the engine's error text is actually
            // included.
            QVERIFY(prompts.LastText().size() > head.size() + 1);
            QVERIFY(!list.DataSet()->Active());
        }
        // A parameter the statement does not name is the lookup error, not the SQL box.
        ScriptedPrompter prompts;
        // SharedRecordSet is given an Id parameter that the statement never names; that must throw
        // EParamError without any prompt.
        QVERIFY_THROWS_EXCEPTION(
            EParamError, SharedRecordSet->Open(QStringLiteral("select * from catas"), {DBParam("Id", 1)}));
        QVERIFY(prompts.Texts().isEmpty());
    }

    // Lists read SQLite's rows with its own interface: every value must come out as the Qt
    // driver's value converted to the field's kind would, refusals included.
    void directReadingAgreesWithTheDriver()
    {
        // SQLite only, because the direct reading compared here belongs to that engine.
        if (!TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("pz_sets_direct")))
            return;
        // V has no declared type, so SQLite keeps each inserted value in whatever storage class
        // its literal has.
        Database->ExecSql(QStringLiteral("create table mixed (Id int primary key, V)"));
        // The literals cover null, integers, reals, texts, a blob and text values built from raw
        // bytes, each inserted as its own row.
        const QStringList values = {
            "null",
            "1",
            "-5",
            "1099511627776",
            "1.5",
            "2.0",
            "'abc'",
            "'12'",
            "' 7 '",
            "''",
            "'2013-01-10'",
            "'2013-01-10 07:12:59'",
            "'2013-1-10'",
            "'2013-02-30'",
            "'中文 ÄÖ 𠀀'",
            "cast(x'ff41c3' as text)",
            "cast(x'eda080' as text)",
            "cast(x'f8888080808041' as text)",
            "cast(x'610062' as text)",
            "x'0102'",
            "'true'",
            "'1e3'",
        };
        // Row i gets Id i, so the statement below can fetch values[i] alone.
        for (int i = 0; i < int(values.size()); ++i)
            Database->ExecSql(QStringLiteral("insert into mixed values (%1, %2)").arg(i).arg(values[i]));
        // All nine kinds are tried against every stored value, refusals included.
        const FieldKind kinds[] = {FieldKind::Integer,    FieldKind::LargeInt, FieldKind::Float,
                                   FieldKind::Boolean,    FieldKind::DateTime, FieldKind::String,
                                   FieldKind::WideString, FieldKind::Memo,     FieldKind::Blob};
        for (int i = 0; i < int(values.size()); ++i) {
            const QString statement = QStringLiteral("select V from mixed where Id = %1").arg(i);
            // The Qt driver's raw value is taken first, and finish ends that query before the list
            // reads the same row.
            QSqlQuery driver(Database->Connection());
            QVERIFY(driver.exec(statement) && driver.next());
            const QVariant raw = driver.value(0);
            driver.finish();
            for (const FieldKind kind : kinds) {
                const QString where = values[i] + QStringLiteral(" as kind ") + QString::number(int(kind));
                // An empty optional means CoerceToKind refused the value with EDatabaseError; the
                // list must then refuse it too.
                std::optional<QVariant> expected;
                try {
                    expected = CoerceToKind(raw, kind, 0, QStringLiteral("V"));
                } catch (const EDatabaseError &) {
                }
                ScriptedPrompter prompts;
                TQuerySet list;
                list.AddField(kind, QStringLiteral("V"), -1, true, QString());
                // Only EAbort counts as the list's refusal; any other exception leaves the test
                // unhandled and fails it.
                try {
                    list.Open(statement);
                } catch (const EAbort &) {
                    QVERIFY2(!expected, qPrintable(where + QStringLiteral(": ") + prompts.LastText()));
                    continue;
                }
                // Reaching this line means the list accepted the value, which is wrong if the
                // driver path refused it.
                QVERIFY2(expected, qPrintable(where + QStringLiteral(" was taken")));
                const QVariant read = list.DataSet()->ValueAt(0, 0);
                // Nullness is compared as well as the value, so a null read and a non-null
                // expected value, or the other way round, still fails.
                QVERIFY2(read == *expected && read.isNull() == expected->isNull(),
                         qPrintable(where + QStringLiteral(": ") + read.toString() + QStringLiteral(" / ") +
                                    expected->toString()));
            }
        }
    }

    // Lists read the server's rows in portions through libpq itself: every column type, as
    // the Qt driver's value converted to the field's kind would come out, refusals included.
    void serverPortionsAgreeWithTheDriver()
    {
        // PostgreSQL only, because the portioned reading through libpq is what is being compared.
        if (!TestDb::OpenFresh(QStringLiteral("postgresql"), QStringLiteral("pz_sets_server_direct")))
            return;
        // Each entry is a column name followed by its type; the name is cut out with section for
        // both the statement and the field.
        const QStringList columns = {"B boolean",    "S smallint",         "I integer",       "L bigint",
                                     "R real",       "D double precision", "N numeric(12,3)", "Dt date",
                                     "Ts timestamp", "Bin bytea",          "V varchar(20)",   "T text",
                                     "C char(5)"};
        QSqlQuery ddl(Database->Connection());
        QVERIFY2(
            ddl.exec(QStringLiteral("create table kinds (Id int primary key, %1)").arg(columns.join(", "))),
            qPrintable(ddl.lastError().text()));
        // Row 1 holds ordinary and boundary values, row 2 zeros, empties and a padded text, and
        // row 3 (inserted below) leaves every column except Id null.
        QVERIFY(ddl.exec(
            QStringLiteral("insert into kinds values (1, true, -7, 2147483647, 1099511627776, 1.5, "
                           "-2.25e10, 12345.678, '2013-01-10', '2013-07-12 10:30:05.25', '\\x00ff41', "
                           "'中文 ÄÖ 𠀀', '12', 'ab')")));
        QVERIFY(
            ddl.exec(QStringLiteral("insert into kinds values (2, false, 0, 0, -1, 0, 0, 0, '1999-12-31', "
                                    "'2013-07-12 00:00:00', '', '', ' 7 ', '')")));
        QVERIFY(ddl.exec(QStringLiteral("insert into kinds (Id) values (3)")));
        ddl.finish();
        const FieldKind kinds[] = {FieldKind::Integer,    FieldKind::LargeInt, FieldKind::Float,
                                   FieldKind::Boolean,    FieldKind::DateTime, FieldKind::String,
                                   FieldKind::WideString, FieldKind::Memo,     FieldKind::Blob};
        for (const QString &column : columns) {
            const QString name = column.section(QLatin1Char(' '), 0, 0);
            // Ordering by Id keeps raw[row], expected[row] and the list's row row aligned.
            const QString statement = QStringLiteral("select Id, %1 from kinds order by Id").arg(name);
            QSqlQuery driver(Database->Connection());
            QVERIFY(driver.exec(statement));
            QList<QVariant> raw;
            while (driver.next())
                raw << driver.value(1);
            driver.finish();
            for (const FieldKind kind : kinds) {
                const QString where = column + QStringLiteral(" as kind ") + QString::number(int(kind));
                // After a refusal, expected holds fewer entries than rows, but it is only indexed
                // when nothing was refused.
                QList<std::optional<QVariant>> expected;
                bool refused = false;
                for (const QVariant &value : raw) {
                    try {
                        expected << CoerceToKind(value, kind, 0, name);
                    } catch (const EDatabaseError &) {
                        refused = true;
                    }
                }
                ScriptedPrompter prompts;
                TQuerySet list;
                // Id is declared first, so the column under test is column 1 in ValueAt.
                list.AddField(FieldKind::Integer, QStringLiteral("Id"), -1, false, QString());
                list.AddField(kind, name, -1, true, QString());
                // A refused value ends the reading with the SQL error box (EAbort); one refused
                // while the rest is read in the background raises the engine's error.
                try {
                    // The second argument is the count that ExpectedCount reports later (5000 in
                    // listInPortions); FinishLoading makes the rest be read now, so a refusal in
                    // the background surfaces inside this try.
                    list.OpenInPortions(statement, 3);
                    list.DataSet()->FinishLoading();
                } catch (const Exception &) {
                    QVERIFY2(refused, qPrintable(where + QStringLiteral(": ") + prompts.LastText()));
                    continue;
                }
                QVERIFY2(!refused, qPrintable(where + QStringLiteral(" was taken")));
                // All three rows, including the all-null row 3, must have been read.
                QCOMPARE(list.DataSet()->RecordCount(), 3);
                for (int row = 0; row < 3; ++row) {
                    const QVariant read = list.DataSet()->ValueAt(row, 1);
                    // Values are shown in hex along with the driver's type name, so a mismatch in
                    // bytes is visible in the failure message.
                    QVERIFY2(read == *expected[row] && read.isNull() == expected[row]->isNull(),
                             qPrintable(where + QStringLiteral(" row %1: ").arg(row) +
                                        QString::fromLatin1(read.toString().toUtf8().toHex()) +
                                        QStringLiteral(" / ") +
                                        QString::fromLatin1(expected[row]->toString().toUtf8().toHex()) +
                                        QLatin1Char(' ') + QString::fromLatin1(raw[row].typeName())));
                }
            }
        }
    }

    // A long list opened in portions: the first rows at once, the rest while the event loop
    // runs or as soon as something writes or closes the connection.
    void listInPortions_data() { TestDb::AddEngineRows(); }
    // 5000 rows are inserted and read with a first portion of 2000; each block then ends the
    // loading in a different way.
    void listInPortions()
    {
        QFETCH(QString, engine);
        if (!TestDb::OpenFresh(engine, QStringLiteral("pz_sets_portions")))
            return;
        // Both forms produce one column i running from 1 to 5000; SQLite builds it with a
        // recursive CTE, PostgreSQL with generate_series.
        const QString numbers =
            engine == QLatin1String("sqlite")
                ? QStringLiteral("(with recursive n(i) as (select 1 union all select i + 1 "
                                 "from n where i < 5000) select i from n)")
                : QStringLiteral("(select generate_series(1, 5000) as i)");
        // Each generated i becomes a row with Id, SlfId and the number in its name, so row 5000 is
        // named 分类5000.
        Database->ExecSql(
            QStringLiteral("insert into catas(Id, Code, Name, [Note], SlfId, PrtId) select i, '', "
                           "'分类' || i, '', i, 0 from %1 s")
                .arg(numbers));
        // Opens the list and checks that only the first 2000 of the expected 5000 rows are loaded,
        // with loading still in progress.
        const auto open = [](TQuerySet &list) {
            list.AddField(FieldKind::Integer, QStringLiteral("Id"), -1, false, QString());
            list.AddField(FieldKind::WideString, QStringLiteral("Name"), 30, true, QString());
            list.OpenInPortions(QStringLiteral("select Id, Name from catas order by Id"), 5000);
            QVERIFY(list.DataSet()->Loading());
            QCOMPARE(list.DataSet()->LoadedCount(), 2000);
            QCOMPARE(list.DataSet()->ExpectedCount(), 5000);
        };
        {
            TQuerySet list;
            open(list);
            // QTRY_VERIFY runs the event loop until loading ends, and the last row, index 4999,
            // must be row 5000.
            QTRY_VERIFY(!list.DataSet()->Loading());
            QCOMPARE(list.DataSet()->RecordCount(), 5000);
            QCOMPARE(list.DataSet()->ValueAt(4999, 1).toString(), QStringLiteral("分类5000"));
        }
        {
            TQuerySet list;
            open(list);
            // Closing the connection reads the remaining rows first, with no event loop run, so
            // loading is over at once.
            Database->SetConnected(false);
            QVERIFY(!list.DataSet()->Loading());
            QCOMPARE(list.DataSet()->RecordCount(), 5000);
        }
        {
            TQuerySet list;
            open(list);
            // A write would change the rows still to come: they are read first.
            Database->ExecSql(QStringLiteral("delete from catas where Id > 10"));
            QVERIFY(!list.DataSet()->Loading());
            QCOMPARE(list.DataSet()->LoadedCount(), 5000);
        }
        {
            // A cell refused while the next rows are already on their way: the list reports
            // it and the connection serves the next statement.
            ScriptedPrompter prompts;
            TQuerySet list;
            list.AddField(FieldKind::Integer, QStringLiteral("Id"), -1, false, QString());
            // Name is declared Integer, so the text names cannot be taken; the refusal must show
            // one box and throw EAbort from OpenInPortions itself.
            list.AddField(FieldKind::Integer, QStringLiteral("Name"), -1, true, QString());
            QVERIFY_THROWS_EXCEPTION(
                EAbort, list.OpenInPortions(QStringLiteral("select Id, Name from catas order by Id"), 5000));
            QCOMPARE(prompts.Texts().size(), 1);
            // The update touches exactly Id 1 and returns 1, showing that the connection is free
            // again after the aborted reading.
            QCOMPARE(Database->ExecSql(QStringLiteral("update catas set Code = 'x' where Id = 1")), 1);
        }
    }

    // Sizes 21 to 140 are kept, 255 becomes 140, and 20 or 0 become DefaultStringSize.
    void fieldDefSizes_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expected");
        QTest::newRow("50") << 50 << 50;
        QTest::newRow("140") << 140 << 140;
        QTest::newRow("255") << 255 << 140;
        QTest::newRow("21") << 21 << 21;
        QTest::newRow("20") << 20 << DefaultStringSize;
        QTest::newRow("0") << 0 << DefaultStringSize;
    }
    void fieldDefSizes()
    {
        QFETCH(int, size);
        QFETCH(int, expected);
        // The field definition is added straight to a client data set, with no statement involved.
        TPzClientDataSet set;
        QCOMPARE(set.AddFieldDef(FieldKind::WideString, QStringLiteral("F"), size, true, QString())->Size(),
                 expected);
    }

    void conditionRecord()
    {
        TSampleWhere where;
        TDataSet *ds = where.DataSet();
        // A condition record is already in insert state once constructed, so fields can be set
        // without calling Edit or Insert.
        QCOMPARE(ds->State(), DataSetState::Insert);
        ds->FieldByName(QStringLiteral("Code"))->SetAsString(QStringLiteral("A-1"));
        ds->FieldByName(QStringLiteral("Date1"))->SetAsDateTime(QDateTime(QDate(2013, 1, 1), QTime()));
        ds->FieldByName(QStringLiteral("Copys"))->SetAsInteger(2);
        // The spy is attached before FlushEdits, which must request exactly one record update and
        // keep the values entered.
        QSignalSpy flush(ds, &TDataSet::UpdateRecordRequested);
        where.FlushEdits();
        QCOMPARE(flush.count(), 1);
        QCOMPARE(ds->FieldByName(QStringLiteral("Code"))->AsString(), QStringLiteral("A-1"));

        where.Reset();
        // Reset puts the record back into insert state with every field null; the name is printed
        // when one is not.
        QCOMPARE(ds->State(), DataSetState::Insert);
        for (int i = 0; i < ds->FieldCount(); ++i)
            QVERIFY2(ds->Field(i)->IsNull(), qPrintable(ds->Field(i)->FieldName()));
    }
};

PZ_TEST(TDataSetsTest)
#include "tst_querysets.moc"
