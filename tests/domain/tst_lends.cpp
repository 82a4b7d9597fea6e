// Lendings on real engines: the lending search, the writes, the borrowers list and the rule
// that decides whether another copy may be lent.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "DomainTestDb.h"
#include "ModulesFixture.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QMap>

#include <optional>

using namespace DomainTest;

namespace {

// The fixed head of the lending query, with the left join, so a lending whose archive row is gone
// is still listed, as lend 4 with ArcId 99 shows. search compares the whole SQL text with head +
// where text + tail character by character, so changing the doubled blanks here breaks every row.
const QString SelectHead = QStringLiteral("select l.*, a.Code as ArcCode, a.Name as ArcName  from (lends l "
                                          "left join archives a on l.ArcId=a.Id)  ");
const QString SelectTail = QStringLiteral(" order by l.Id");

// Saves through the gateway on the open Database and returns the Id that the save writes back into
// the record. It throws rather than returning 0, so setup stops instead of inserting lendings
// against ids that do not exist.
int StoreArchive(const QString &code, const QString &name, int copys)
{
    RArchive archive;
    archive.Code = code;
    archive.Name = name;
    archive.Copys = copys;
    if (!ArchiveGateway(*Database).SaveArchive(archive))
        throw std::runtime_error("archive not stored");
    return archive.Id;
}

// Builds the shared lending data once per engine and reuses it. The static map remembers the
// connection string of each engine already filled, so later calls only reopen it. Returns false
// when RequireEngine refuses the engine, and the calling test then returns without checking
// anything.
bool OpenFixture(const QString &engine)
{
    static QMap<QString, QString> connections;
    if (!TestDb::RequireEngine(engine))
        return false;
    ScriptedPrompter prompts;
    if (connections.contains(engine))
        return Database->Open(connections[engine]);
    // The lendings below point at ArcId 1 and 2, so this expects the first two archives stored in
    // the fresh database to get ids 1 and 2. listRows checks this by reading code A-1 for ArcId 1.
    const QString connection = TestDb::FreshConnectionString(engine, QStringLiteral("dom_lend_fixture"));
    if (!Database->Open(connection))
        return false;
    StoreArchive(QStringLiteral("A-1"), QStringLiteral("档案一"), 1);
    StoreArchive(QStringLiteral("A-2"), QStringLiteral("档案二"), 1);
    // Lend 1 is open, with no Returndate, and is dated at midnight on 1 March.
    TestRows::Lend(1)
        .ArcId(1)
        .Lendate(Day(2013, 3, 1))
        .Borrower("张三")
        .Bordept("财务部")
        .Checkman("")
        .Notes("")
        .Insert();
    // Lend 2 is lent at 9:30, so a search from 1 March to 1 March excludes it. The lending bounds
    // are rendered as bare dates, and 09:30 is later than '2013-03-01'. Its borrower and
    // department hold single quotes for the quoting rows in search_data.
    TestRows::Lend(2)
        .ArcId(2)
        .Lendate(Day(2013, 3, 1, 9, 30))
        .Borrower("O'Brien")
        .Bordept("x' or '1'='1")
        .Checkman("")
        .Returndate(Day(2013, 3, 5))
        .Notes("")
        .Insert();
    // A second lending of archive 1, so the "one archive" search returns ids 1 and 3.
    TestRows::Lend(3)
        .ArcId(1)
        .Lendate(Day(2013, 3, 2))
        .Borrower("李四")
        .Bordept("人事部")
        .Checkman("")
        .Notes("")
        .Insert();
    // No archive has Id 99, and the borrower is a null string. listRows expects empty archive code
    // and name for this row.
    TestRows::Lend(4)
        .ArcId(99)
        .Lendate(Day(2013, 2, 27))
        .Borrower(QString())
        .Bordept("财务")
        .Checkman("")
        .Notes("")
        .Insert(); // archive deleted
    // The connection is recorded only after every insert succeeds. A throw partway through leaves
    // the engine unrecorded, and the next call builds a new database.
    connections[engine] = connection;
    return true;
}

} // namespace

class TLendsTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};
private slots:

    // Each row holds the engine, the search conditions, the exact where text expected in the SQL,
    // and the ids expected back in Id order.
    void search_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QVariantMap>("conditions");
        QTest::addColumn<QString>("whereText");
        QTest::addColumn<QList<int>>("ids");
        for (const char *engine : AllEngines) {
            auto row = [engine](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", engine, name) << engine;
            };
            // With no condition there is no where clause at all, and all four lendings come back,
            // including the one without an archive.
            row("nothing set") << QVariantMap() << QString() << QList<int>{1, 2, 3, 4};
            row("one archive") << Cond({{"ArcId", 1}}) << " where l.ArcId=1" << QList<int>{1, 3};
            row("id") << Cond({{"Id", 2}}) << " where l.Id=2" << QList<int>{2};
            // Lend 2 falls out: its 09:30 time is later than the bound '2013-03-01', which carries
            // no time of day, so only lend 1 remains.
            row("same day, no time of day")
                << Cond({{"Lendate1", Day(2013, 3, 1)}, {"Lendate2", Day(2013, 3, 1)}})
                << " where l.Lendate>='2013-03-01' and l.Lendate<='2013-03-01'" << QList<int>{1};
            // The upper bound is given as 12:00 on 2 March but is written as the date alone. Lend
            // 3, at midnight on 2 March, is still inside, and lend 4, on 27 February, is below the
            // lower bound.
            row("date range") << Cond({{"Lendate1", Day(2013, 2, 28)}, {"Lendate2", Day(2013, 3, 2, 12)}})
                              << " where l.Lendate>='2013-02-28' and l.Lendate<='2013-03-02'"
                              << QList<int>{1, 2, 3};
            row("department equals") << Cond({{"Lendept", "财务部"}}) << " where l.Bordept='财务部'"
                                     << QList<int>{1};
            // The department is compared with '=', not LIKE, so a prefix of 财务部 matches nothing.
            row("partial department") << Cond({{"Lendept", "财"}}) << " where l.Bordept='财'" << QList<int>{};
            row("borrower") << Cond({{"Borrower", "张三"}}) << " where l.Borrower='张三'" << QList<int>{1};
            // The conditions are given in a shuffled order, but the clauses always come out as Id,
            // ArcId, both dates, Bordept, then Borrower.
            row("every condition, fixed order")
                << Cond({{"Borrower", "张三"},
                         {"Lendept", "财务部"},
                         {"Lendate2", Day(2013, 3, 9)},
                         {"Lendate1", Day(2013, 3, 1)},
                         {"ArcId", 1},
                         {"Id", 1}})
                << " where l.Id=1 and l.ArcId=1 and l.Lendate>='2013-03-01' and l.Lendate<='2013-03-09' and "
                   "l.Bordept='财务部' and l.Borrower='张三'"
                << QList<int>{1};
            // Every single quote in a value is doubled inside the literal, so O'Brien is written
            // 'O''Brien' and still finds lend 2.
            row("borrower O'Brien") << Cond({{"Borrower", "O'Brien"}}) << " where l.Borrower='O''Brien'"
                                    << QList<int>{2};
            row("department x' or '1'='1") << Cond({{"Lendept", "x' or '1'='1"}})
                                           << " where l.Bordept='x'' or ''1''=''1'" << QList<int>{2};
            // After doubling, the whole text is one literal that no borrower holds, so the search
            // returns no rows.
            row("borrower ' or '1'='1") << Cond({{"Borrower", "' or '1'='1"}})
                                        << " where l.Borrower=''' or ''1''=''1'" << QList<int>{};
        }
    }
    // Fails with the exception message and any prompt texts when the query throws. It then
    // requires that no prompt was shown, compares the exact SQL, and walks the data set from First
    // to Eof collecting each Id.
    void search()
    {
        QFETCH(QString, engine);
        QFETCH(QVariantMap, conditions);
        QFETCH(QString, whereText);
        QFETCH(QList<int>, ids);
        if (!OpenFixture(engine))
            return;
        ScriptedPrompter prompts;
        TLendSet set;
        SetConditions(*set.Where(), conditions);
        try {
            set.Query();
        } catch (const Exception &e) {
            QFAIL(qPrintable(e.Message() + QLatin1Char('\n') + prompts.Texts().join(QLatin1Char('\n'))));
        }
        QVERIFY2(prompts.Texts().isEmpty(), qPrintable(prompts.Texts().join(QLatin1Char('\n'))));
        QCOMPARE(set.SqlText(), SelectHead + whereText + SelectTail);
        QList<int> listed;
        for (set.DataSet()->First(); !set.DataSet()->Eof(); set.DataSet()->Next())
            listed << set.IdFld()->AsInteger();
        QCOMPARE(listed, ids);
    }

    void listRows_data() { TestDb::AddEngineRows(); }
    // Collects the display labels of the visible fields in field order. Fields absent from the
    // expected list, such as the Id and ArcId, must be hidden, or the comparison fails.
    void listRows()
    {
        QFETCH(QString, engine);
        if (!OpenFixture(engine))
            return;
        ScriptedPrompter prompts;
        TLendSet set;
        set.Where()->Reset();
        set.Query();
        QStringList shown;
        for (int f = 0; f < set.DataSet()->FieldCount(); ++f)
            if (set.DataSet()->Field(f)->Visible())
                shown << set.DataSet()->Field(f)->DisplayLabel();
        QCOMPARE(shown, (QStringList{"档案编号", "档案名称", "借出日期", "借阅人", "借阅部门", "审核人",
                                     "归还期限", "归还日期", "备注"}));

        // AsData reads the current row, so the set is moved to the first row, lend 1, before
        // reading.
        set.DataSet()->First();
        RLend first = set.AsData();
        QCOMPARE(first.Id, 1);
        QCOMPARE(first.ArcId.toInt(), 1);
        QCOMPARE(first.ArcCode, QStringLiteral("A-1"));
        QCOMPARE(first.ArcName, QStringLiteral("档案一"));
        QCOMPARE(first.Lendate.toDateTime(), Day(2013, 3, 1));
        QCOMPARE(first.Borrower, QStringLiteral("张三"));
        QCOMPARE(first.Bordept, QStringLiteral("财务部"));
        // The fixture never set a return date or Headline for lend 1, so both must come back null,
        // not as an empty date.
        QVERIFY(first.Returndate.isNull());
        QVERIFY(first.Headline.isNull());
        // Next moves to lend 2, the only lending in the fixture with a Returndate.
        set.DataSet()->Next();
        QCOMPARE(set.AsData().Returndate.toDateTime(), Day(2013, 3, 5));
        // The archive was deleted: the lending stays, without archive code and name.
        set.DataSet()->Last();
        const RLend orphan = set.AsData();
        QCOMPARE(orphan.Id, 4);
        QCOMPARE(orphan.ArcId.toInt(), 99);
        QVERIFY(orphan.ArcCode.isEmpty());
        QVERIFY(orphan.ArcName.isEmpty());
    }

    void saveDelete_data() { TestDb::AddEngineRows(); }
    // Works on a fresh database for each engine. The lending has no Id yet, so the save inserts it
    // and writes back Id 1.
    void saveDelete()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("dom")))
            return;
        const int arcId = StoreArchive(QStringLiteral("A-1"), QStringLiteral("一"), 2);

        RLend lend;
        lend.ArcId = arcId;
        lend.Lendate = Day(2013, 3, 1);
        lend.Borrower = QStringLiteral("O'Brien");
        lend.Bordept = QStringLiteral("部");
        lend.Checkman = QStringLiteral("批准人");
        lend.Headline = Day(2013, 4, 1);
        lend.Notes = QStringLiteral("注");
        QVERIFY(LendGateway(*Database).SaveLend(lend));
        QCOMPARE(lend.Id, 1);

        ScriptedPrompter prompts;
        TLendSet set;
        set.Where()->Reset();
        // Narrows the query to the one archive, so the set holds exactly the row just saved.
        set.Where()->ArcIdFld()->SetValue(arcId);
        set.Query();
        RLend stored = set.AsData();
        QCOMPARE(stored.Id, 1);
        QCOMPARE(stored.Borrower, lend.Borrower);
        QCOMPARE(stored.Checkman, lend.Checkman);
        QCOMPARE(stored.Headline.toDateTime(), Day(2013, 4, 1));
        QCOMPARE(stored.Notes, lend.Notes);

        // Returned, then the return undone: open again.
        stored.Returndate = Day(2013, 3, 20);
        // Column renders a null value as "<null>", so a date written here must show as something
        // else.
        QVERIFY(LendGateway(*Database).SaveLend(stored));
        QCOMPARE(Column(QStringLiteral("select Returndate from lends")).size(), 1);
        QVERIFY(Column(QStringLiteral("select Returndate from lends")) != QStringList{"<null>"});
        stored.Returndate = QVariant();
        // Clearing the return date must write a null back, not skip the empty value, or the
        // lending would stay returned.
        QVERIFY(LendGateway(*Database).SaveLend(stored));
        QCOMPARE(Column(QStringLiteral("select Returndate from lends")), QStringList{"<null>"});

        // The cached row takes a record without touching the database.
        RLend edited = stored;
        edited.Borrower = QStringLiteral("改");
        // A null ArcId posted to the cached row reads back as 0, and the table still holds the old
        // borrower, so Post here changes the data set only.
        edited.ArcId = QVariant();
        set.DataSet()->Edit();
        set.SetAsData(edited);
        set.DataSet()->Post();
        QCOMPARE(set.AsData().Borrower, QStringLiteral("改"));
        QCOMPARE(set.AsData().ArcId, QVariant(0));
        QCOMPARE(Column(QStringLiteral("select Borrower from lends")), QStringList{"O'Brien"});

        RLend gone = stored;
        // An Id with no row behind it makes the save fail rather than insert a new row, and the
        // record keeps Id 55.
        gone.Id = 55;
        QVERIFY(!LendGateway(*Database).SaveLend(gone));
        QCOMPARE(gone.Id, 55);
        QVERIFY(LendGateway(*Database).DeleteLend(1));
        // The second delete finds no row and returns false.
        QVERIFY(!LendGateway(*Database).DeleteLend(1));
        // No prompt may appear anywhere in the save, read, edit or delete steps.
        QVERIFY(prompts.Texts().isEmpty());
    }

    // The rows follow one rule: a copy can be lent while the open lendings are fewer than copys,
    // and returned lendings never count. For example, 2 copies with 1 open and 1 returned gives 1
    // < 2, so the answer is true.
    void availability_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("copys");
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("returned");
        QTest::addColumn<bool>("canLend");
        for (const char *engine : AllEngines) {
            auto row = [engine](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", engine, name) << engine;
            };
            row("no copies") << 0 << 0 << 0 << false;
            row("no copies, only returned lendings") << 0 << 0 << 1 << false;
            row("one copy, none out") << 1 << 0 << 0 << true;
            row("one copy, out") << 1 << 1 << 0 << false;
            row("one copy, back") << 1 << 0 << 1 << true;
            row("two copies, one out") << 2 << 1 << 0 << true;
            row("two copies, both out") << 2 << 2 << 0 << false;
            row("two copies, one of two back") << 2 << 1 << 1 << true;
        }
    }
    void availability()
    {
        QFETCH(QString, engine);
        QFETCH(int, copys);
        QFETCH(int, open);
        QFETCH(int, returned);
        QFETCH(bool, canLend);
        if (!OpenFresh(engine, RowDbName("dom")))
            return;
        const int arcId = StoreArchive(QStringLiteral("A"), QStringLiteral("A"), copys);
        // Another archive's open lending must not count.
        const int otherId = StoreArchive(QStringLiteral("B"), QStringLiteral("B"), 1);
        // Lend ids are counted from 1 across all three groups, so no two inserts share an Id.
        int id = 0;
        TestRows::Lend(++id)
            .ArcId(otherId)
            .Lendate(Day(2013, 1, 1))
            .Borrower("x")
            .Bordept(QString())
            .Checkman("")
            .Notes("")
            .Insert();
        // Open lendings have no Returndate, so they hold a copy.
        for (int n = 0; n < open; ++n)
            TestRows::Lend(++id)
                .ArcId(arcId)
                .Lendate(Day(2013, 1, 2))
                .Borrower("x")
                .Bordept(QString())
                .Checkman("")
                .Notes("")
                .Insert();
        // Returned lendings carry a Returndate and must not reduce what can be lent.
        for (int n = 0; n < returned; ++n)
            TestRows::Lend(++id)
                .ArcId(arcId)
                .Lendate(Day(2013, 1, 2))
                .Borrower("x")
                .Bordept(QString())
                .Checkman("")
                .Returndate(Day(2013, 1, 3))
                .Notes("")
                .Insert();

        // LoadArchive fills Lends with the count of open lendings. CanLend on the loaded record
        // and CanLendArchive on the database must give the same answer.
        RArchive archive;
        ArchiveGateway(*Database).LoadArchive(arcId, archive);
        QCOMPARE(archive.Lends, open);
        QCOMPARE(CanLend(archive), canLend);
        QCOMPARE(ArchiveGateway(*Database).CanLendArchive(arcId), canLend);
    }

    void availabilityOfMissingArchive()
    {
        if (!OpenFresh(QStringLiteral("sqlite"), RowDbName("dom")))
            return;
        // Id 12 names no archive in the fresh database, and the answer is false, not an error.
        QVERIFY(!ArchiveGateway(*Database).CanLendArchive(12));
    }

    void borrowers_data() { TestDb::AddEngineRows(); }
    // Lend 4 is inserted with a null QString and then set to null by SQL, so the column is null
    // whatever the insert stored.
    void borrowers()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("dom")))
            return;
        TestRows::Lend(1).ArcId(1).Borrower("张三").Bordept(QString()).Checkman("").Notes("").Insert();
        TestRows::Lend(2).ArcId(1).Borrower("李四").Bordept(QString()).Checkman("").Notes("").Insert();
        TestRows::Lend(3).ArcId(2).Borrower("张三").Bordept(QString()).Checkman("").Notes("").Insert();
        TestRows::Lend(4).ArcId(2).Borrower(QString()).Bordept(QString()).Checkman("").Notes("").Insert();
        Database->ExecSql(QStringLiteral("update lends set Borrower=null where Id=4"));
        // The list starts with a stale entry. The count of 3 and the comparison show that
        // GetBorrowers replaces the contents: distinct borrowers only, with null read as an empty
        // string.
        RBorrowers borrowers{QStringLiteral("stale")};
        QCOMPARE(LendGateway(*Database).GetBorrowers(borrowers), 3);
        // The list is sorted so the comparison does not depend on the order in which the rows come
        // back.
        borrowers.sort();
        QCOMPARE(borrowers, (QStringList{"", "张三", "李四"}));
    }
};

PZ_TEST(TLendsTest)
#include "tst_lends.moc"
