// The company record: the byte rule of a filled-in name, and loading and saving on real
// engines.

#include "ModulesFixture.h"
#include "ServicesTest.h"
#include "Settings.h"
#include "TestMain.h"

#include <QTest>

#include <optional>

using ServicesTest::OpenFresh;
using ServicesTest::Scalar;

// HasLongName's byte rule is checked on its own, and loading and saving the single company row are
// checked on each engine that opens.
class TCompanyTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};
private slots:

    // The byte counts in the row names take each Chinese or full-width character as two bytes and
    // each ASCII letter as one. So "青岫abc" is 2·2 + 3 = 7 and falls short of the 8 needed, while
    // "青岫abcd" reaches 8.
    void hasLongName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("filledIn");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("three Chinese characters, 6 bytes") << "青岫档" << false;
        QTest::newRow("four Chinese characters, 8 bytes") << "青岫档案" << true;
        QTest::newRow("seven letters") << "Acme Co" << false;
        QTest::newRow("eight letters") << "Acme Co." << true;
        QTest::newRow("mixed, 7 bytes") << "青岫abc" << false;
        QTest::newRow("mixed, 8 bytes") << "青岫abcd" << true;
        // Counted in bytes, not characters: four characters can be enough, seven not.
        QTest::newRow("full-width letters, 8 bytes") << "ＡＢＣＤ" << true;
    }
    void hasLongName()
    {
        QFETCH(QString, name);
        QFETCH(bool, filledIn);
        TCompany company;
        company.CompanyName = name;
        QCOMPARE(company.HasLongName(), filledIn);
    }

    void saveInsertsOrUpdates_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("emptyTable");
        // Each engine runs twice: once on the row the fresh database holds and once on an emptied
        // table, which the save must insert into.
        for (const char *engine : {"sqlite", "postgresql"}) {
            QTest::addRow("%s, delivered row", engine) << QString::fromLatin1(engine) << false;
            QTest::addRow("%s, empty table", engine) << QString::fromLatin1(engine) << true;
        }
    }
    void saveInsertsOrUpdates()
    {
        QFETCH(QString, engine);
        QFETCH(bool, emptyTable);
        // An engine that cannot be opened ends the row early without a failure. The database name
        // carries the engine and the flag, so each row starts fresh.
        if (!OpenFresh(engine, QStringLiteral("company_%1_%2").arg(engine).arg(emptyTable)))
            return;
        // The delivered row gets a known name and Updated set true, to show Updated is read and
        // later saved back unchanged.
        if (emptyTable)
            Database->ExecSql(QStringLiteral("delete from Company"));
        else
            Database->ExecSql(QStringLiteral("update Company set CompanyName='旧名', Updated=:Updated"),
                              {DBParam(QStringLiteral("Updated"), true)});
        // The delivered row has Id 1, and an emptied table loads as Id 0, which the insert later
        // keeps.
        const int expectedId = emptyTable ? 0 : 1;

        TCompany company;
        // Set before loading to show LoadCompany overwrites it; on an empty table it becomes an
        // empty string.
        company.CompanyName = QStringLiteral("残留");
        company.LoadCompany();
        QCOMPARE(company.Id, expectedId);
        QCOMPARE(company.CompanyName, emptyTable ? QString() : QStringLiteral("旧名"));
        QCOMPARE(company.Updated, !emptyTable);
        QCOMPARE(company.CompanyExists(), !emptyTable);

        company.CompanyName = QStringLiteral("青岫档案馆");
        company.Manager = QStringLiteral("张三");
        company.Tel = QStringLiteral("0532-1234567");
        company.Fax = QStringLiteral("0532-7654321");
        company.Address = QStringLiteral("青岛市");
        company.Zip = QStringLiteral("266000");
        company.Profile = QStringLiteral("第一行\r\n第二行");
        company.FondsNo = QStringLiteral("0012");
        company.SaveCompany();
        // The newest oplog row for Company must hold FondsNo in its NewValues text, so saving
        // writes to the log.
        QVERIFY(
            Scalar(QStringLiteral("select NewValues from oplog where TableName='Company' order by Id desc"))
                .toString()
                .contains(QLatin1String("\"FondsNo\":\"0012\"")));
        QVERIFY(company.CompanyExists());
        QCOMPARE(Scalar(QStringLiteral("select count(*) from Company")).toInt(), 1);

        // Saved twice: the second save updates the row the first one wrote.
        company.Tel = QStringLiteral("110");
        // A second save after the insert must update the row, still leaving one row.
        company.SaveCompany();
        QCOMPARE(Scalar(QStringLiteral("select count(*) from Company")).toInt(), 1);

        TCompany stored;
        stored.LoadCompany();
        QCOMPARE(stored.Id, expectedId);
        QCOMPARE(stored.CompanyName, company.CompanyName);
        QCOMPARE(stored.Manager, company.Manager);
        QCOMPARE(stored.Tel, QStringLiteral("110"));
        QCOMPARE(stored.Fax, company.Fax);
        QCOMPARE(stored.Address, company.Address);
        QCOMPARE(stored.Zip, company.Zip);
        QCOMPARE(stored.Profile, company.Profile);
        QCOMPARE(stored.FondsNo, QStringLiteral("0012"));
        // Nothing here changes Updated; it goes back as it was read.
        QCOMPARE(stored.Updated, !emptyTable);
        // "青岫档案馆" is five characters, ten bytes, so the stored name counts as filled in.
        QVERIFY(stored.HasLongName());
    }

    // AddEngineRows supplies the engine column fetched below.
    void loadingAnEmptyTableEmptiesTheRecord_data() { TestDb::AddEngineRows(); }
    void loadingAnEmptyTableEmptiesTheRecord()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("company_empty_") + engine))
            return;
        Database->ExecSql(QStringLiteral("delete from Company"));
        TCompany company;
        // Every field is preset so the checks show an empty table resets each one: Id to 0, the
        // texts to empty and Updated to false.
        company.Id = 5;
        company.CompanyName = QStringLiteral("名称");
        company.Profile = QStringLiteral("简介");
        company.Updated = true;
        company.LoadCompany();
        QCOMPARE(company.Id, 0);
        QVERIFY(company.CompanyName.isEmpty());
        QVERIFY(company.Profile.isEmpty());
        QCOMPARE(company.Updated, false);
    }
};

PZ_TEST(TCompanyTest)
#include "tst_company.moc"
