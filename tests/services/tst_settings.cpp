// The settings stores on real engines: rows made on first use, writes that reach the table
// and the cache, and the growth of the pick lists.

#include "ModulesFixture.h"
#include "ServicesTest.h"
#include "Settings.h"
#include "TestMain.h"

#include <QTest>

#include <optional>

using ServicesTest::OpenFresh;
using ServicesTest::Scalar;

namespace {

// Runs a single-value statement through Scalar and reads the value as an int, so a null or
// non-numeric result comes back as 0.
int CountRows(const QString &statement)
{
    return Scalar(statement).toInt();
}

// The values of one setting row as stored, in the order Vstr, Vint, Vfloat, Vbool.
QVariantList StoredSetting(int keyId)
{
    TRecordSet rows;
    // Anything other than exactly one row, whether no row or a KeyId stored twice, gives an empty
    // list, which compares unequal to every expected four-value list below.
    if (rows.Open(QStringLiteral("select Vstr, Vint, Vfloat, Vbool from keyvalue where KeyId=:KeyId"),
                  {DBParam(QStringLiteral("KeyId"), keyId)}) != 1)
        return {};
    TDataSet *data = rows.DataSet();
    data->First();
    // Vbool is turned into a real bool unless it is null, so the row compares against true or
    // false whatever type the driver returns for that column; the other three values are passed on
    // as read.
    return {data->Field(0)->Value(), data->Field(1)->Value(), data->Field(2)->Value(),
            data->Field(3)->IsNull() ? QVariant() : QVariant(data->Field(3)->AsBoolean())};
}

} // namespace

// Each test opens a fresh database for its engine with OpenFresh and returns early when that
// fails, then checks the keyvalue and options tables with direct SQL next to what the stores
// report.
class TSettingsTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:

    void readingCreatesTheRow_data() { TestDb::AddEngineRows(); }
    void readingCreatesTheRow()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("kv_read_") + engine))
            return;
        // The table starts empty, so the count of 1 after a single read proves that reading alone
        // created exactly one row.
        QCOMPARE(CountRows(QStringLiteral("select count(*) from keyvalue")), 0);
        TKeyValue2 settings;
        QCOMPARE(settings.DailyTipPrompt(), false);
        QCOMPARE(CountRows(QStringLiteral("select count(*) from keyvalue")), 1);
        // The row made on first read is KeyId 1 with all four value columns null, and
        // DailyTipPrompt reports that row as false.
        QCOMPARE(CountRows(QStringLiteral("select count(*) from keyvalue where KeyId=1 and Vbool is null and "
                                          "Vstr is null and Vint is null and Vfloat is null")),
                 1);
        // A second read is served by the cache and the row it made.
        QCOMPARE(settings.DailyTipPrompt(), false);
        // GetStartPrompt reads a different key, which adds the second row; the repeated
        // DailyTipPrompt read before it added none.
        QCOMPARE(settings.GetStartPrompt(), false);
        QCOMPARE(CountRows(QStringLiteral("select count(*) from keyvalue")), 2);
    }

    // Two engines times row present or absent gives four data rows; each case writes key 0 next to
    // an existing key 1.
    void writingASetting_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("rowPresent");
        for (const char *engine : {"sqlite", "postgresql"}) {
            QTest::addRow("%s, row present", engine) << QString::fromLatin1(engine) << true;
            QTest::addRow("%s, row absent", engine) << QString::fromLatin1(engine) << false;
        }
    }
    void writingASetting()
    {
        QFETCH(QString, engine);
        QFETCH(bool, rowPresent);
        // The engine and the flag both go into the database name, so each data row gets its own
        // database.
        if (!OpenFresh(engine, QStringLiteral("kv_write_%1_%2").arg(engine).arg(rowPresent)))
            return;
        // The neighbour at KeyId 1 holds a non-ASCII Vstr, Vint 9 and Vbool true, and leaves
        // Vfloat null, so any write spilling onto it would show in the check below.
        const TDBParameters neighbour = {DBParam(QStringLiteral("Vstr"), QStringLiteral("保留")),
                                         DBParam(QStringLiteral("Vbool"), true)};
        Database->ExecSql(
            QStringLiteral("insert into keyvalue(KeyId, Vstr, Vint, Vbool) values (1, :Vstr, 9, :Vbool)"),
            neighbour);
        // When present, key 0 starts with non-default values in all four columns, so the write has
        // to overwrite them; when absent, the write has to create the row.
        if (rowPresent)
            Database->ExecSql(
                QStringLiteral("insert into keyvalue(KeyId, Vstr, Vint, Vfloat, Vbool) values (0, "
                               "'old', 5, 1.5, :Vbool)"),
                {DBParam(QStringLiteral("Vbool"), false)});

        TKeyValue2 settings;
        settings.SetFeedbackPrompt(true);
        QCOMPARE(settings.FeedbackPrompt(), true);
        // In both cases key 0 ends as "", 0, 0.0, true: a write sets all four columns, so the
        // present case's 'old', 5 and 1.5 are cleared as well.
        QCOMPARE(StoredSetting(0), (QVariantList{QStringLiteral(""), 0, 0.0, true}));
        // The neighbour is untouched and no other row appeared.
        QCOMPARE(StoredSetting(1), (QVariantList{QStringLiteral("保留"), 9, QVariant(), true}));
        // Two rows means key 0 and the neighbour only, with no duplicate key 0 from the present
        // case.
        QCOMPARE(CountRows(QStringLiteral("select count(*) from keyvalue")), 2);

        // A store opened afterwards reads what was written.
        TKeyValue2 later;
        QCOMPARE(later.FeedbackPrompt(), true);
        // True here comes from the neighbour's Vbool, which the first test showed is the key
        // DailyTipPrompt reads.
        QCOMPARE(later.DailyTipPrompt(), true);
        later.SetFeedbackPrompt(false);
        QCOMPARE(later.FeedbackPrompt(), false);
        // Index 3 is Vbool in StoredSetting's order.
        QCOMPARE(StoredSetting(0).value(3), QVariant(false));
    }

    // A row removed behind the cache's back is written again by the missing-row insert.
    void writeValuesRestoresAMissingRow_data() { TestDb::AddEngineRows(); }
    void writeValuesRestoresAMissingRow()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("kv_missing_") + engine))
            return;
        TKeyValue2 settings;
        settings.SelectKey(7);
        Database->ExecSql(QStringLiteral("delete from keyvalue where KeyId=7"));
        // WriteValues succeeds although the row it would update is gone.
        QVERIFY(settings.WriteValues(7, QStringLiteral("宽文本"), -3, 2.25, true));
        QCOMPARE(StoredSetting(7), (QVariantList{QStringLiteral("宽文本"), -3, 2.25, true}));
        // The cache was positioned by SelectKey and mirrors the write.
        TDataSet *cache = settings.DataSet();
        QCOMPARE(cache->FieldByName(QStringLiteral("KeyId"))->AsInteger(), 7);
        QCOMPARE(cache->FieldByName(QStringLiteral("Vstr"))->AsString(), QStringLiteral("宽文本"));
        QCOMPARE(cache->FieldByName(QStringLiteral("Vint"))->AsInteger(), -3);
        QCOMPARE(cache->FieldByName(QStringLiteral("Vfloat"))->AsFloat(), 2.25);
        QCOMPARE(cache->FieldByName(QStringLiteral("Vbool"))->AsBoolean(), true);
    }

    void pickListsGrow_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QList<int>>("existing");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("expected");
        for (const char *engine : {"sqlite", "postgresql"}) {
            const QString e = QString::fromLatin1(engine);
            // With no rows, keys start at 1; with key 7 present, new keys follow the highest,
            // giving 8 and 9 for a count of 3.
            QTest::addRow("%s, empty table to 3", engine) << e << QList<int>{} << 3 << QList<int>{1, 2, 3};
            QTest::addRow("%s, numbered after the highest key", engine)
                << e << QList<int>{7} << 3 << QList<int>{7, 8, 9};
            // A count below the rows present removes nothing: four rows with count 2 stay as 1 to
            // 4.
            QTest::addRow("%s, never shrinks", engine)
                << e << QList<int>{1, 2, 3, 4} << 2 << QList<int>{1, 2, 3, 4};
            QTest::addRow("%s, already enough", engine) << e << QList<int>{2, 5} << 2 << QList<int>{2, 5};
        }
    }
    void pickListsGrow()
    {
        QFETCH(QString, engine);
        QFETCH(QList<int>, existing);
        QFETCH(int, count);
        QFETCH(QList<int>, expected);
        // The sizes of existing and count give each data row of an engine a distinct database
        // name: 03, 13, 42 and 22.
        if (!OpenFresh(engine, QStringLiteral("lists_") + engine + QString::number(existing.size()) +
                                   QString::number(count)))
            return;
        for (int key : existing)
            Database->ExecSql(
                QStringLiteral("insert into options([Key], Label, List) values (:Key, 'x', 'a,b')"),
                {DBParam(QStringLiteral("Key"), key)});

        TPickListSet lists;
        lists.SetCount(count);
        QCOMPARE(lists.Count(), expected.size());
        QList<int> cached;
        // Reads the keys in the order the cached data set holds them.
        for (lists.DataSet()->First(); !lists.DataSet()->Eof(); lists.DataSet()->Next())
            cached << lists.DataSet()->FieldByName(QStringLiteral("Key"))->AsInteger();
        QCOMPARE(cached, expected);

        // The data set is reopened and read again, so matching keys show that the growth reached
        // the table and not only the cache.
        lists.OpenLists(true);
        QList<int> stored;
        for (lists.DataSet()->First(); !lists.DataSet()->Eof(); lists.DataSet()->Next()) {
            stored << lists.DataSet()->FieldByName(QStringLiteral("Key"))->AsInteger();
            // New lists are stored without a list text.
            if (!existing.contains(stored.last()))
                QVERIFY(lists.DataSet()->FieldByName(QStringLiteral("List"))->IsNull());
        }
        QCOMPARE(stored, expected);

        // Asking for one fewer than before leaves the table's row count at the expected size, for
        // example four rows after SetCount(1) in the "never shrinks" case.
        lists.SetCount(count - 1);
        QCOMPARE(CountRows(QStringLiteral("select count(*) from options")), expected.size());
    }
};

PZ_TEST(TSettingsTest)
#include "tst_settings.moc"
