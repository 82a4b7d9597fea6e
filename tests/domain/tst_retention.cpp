// Retention periods and destruction on real engines: the period arithmetic at year ends and
// leap days, the appraisal list, keeping an archive, a destruction batch from the list to
// its confirmation, and what a destroyed archive is afterwards.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "DomainTestDb.h"
#include "ModulesFixture.h"
#include "Retention.h"
#include "TestMain.h"
#include "TestRows.h"

using namespace DomainTest;

namespace {

// Walks the set from First to Eof and collects the named integer field, in the set's own order.
// The cursor is left at Eof, so a caller that reads rows afterwards must call First again, as
// destructionBatch does after listing the batch items.
QList<int> Ids(TQuerySet &set, const char *field = "Id")
{
    QList<int> ids;
    TDataSet &rows = *set.DataSet();
    for (rows.First(); !rows.Eof(); rows.Next())
        ids << rows.FieldByName(QLatin1String(field))->AsInteger();
    return ids;
}

// Copies the conditions into a new archive list and returns the Ids in the list's order. A default
// RArchiveWhere is the plain listing, and that listing leaves destroyed archives out.
QList<int> ListedArchives(const RArchiveWhere &where)
{
    TArchiveSet list;
    list.Where() = where;
    list.Query();
    return Ids(list);
}

// Shorthand so that the date tables below stay on one line per case.
QDate D(int y, int m, int d)
{
    return QDate(y, m, d);
}

} // namespace

class TRetentionTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};
private slots:

    // An empty code gives an empty text. CodeOf trims spaces and accepts a lower-case code. Only
    // the ok flag tells an empty input (ok true) apart from a label it cannot read (ok false),
    // because both give an empty code.
    void codesAndTexts()
    {
        QCOMPARE(Retention::Text(QStringLiteral("Y")), QStringLiteral("永久"));
        QCOMPARE(Retention::Text(QStringLiteral("D30")), QStringLiteral("定期30年"));
        QCOMPARE(Retention::Text(QStringLiteral("D10")), QStringLiteral("定期10年"));
        QCOMPARE(Retention::Text(QString()), QString());
        bool ok = false;
        QCOMPARE(Retention::CodeOf(QStringLiteral(" 定期30年 "), &ok), QStringLiteral("D30"));
        QVERIFY(ok);
        QCOMPARE(Retention::CodeOf(QStringLiteral("d10"), &ok), QStringLiteral("D10"));
        QVERIFY(ok);
        QCOMPARE(Retention::CodeOf(QString(), &ok), QString());
        QVERIFY(ok);
        QCOMPARE(Retention::CodeOf(QStringLiteral("长期"), &ok), QString());
        QVERIFY(!ok);
    }

    // The filing date is a QVariant so that it can be null or a QDateTime. A period ends on its
    // anniversary: filed 2003-05-06 with D10, the archive is due from 2013-05-06 and not on
    // 2013-05-05.
    void due_data()
    {
        QTest::addColumn<QVariant>("arcdate");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QVariant>("keepUntil");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<bool>("due");
        const QVariant none;
        // Returns the QTestData reference so that each case's values can be streamed straight
        // after its name.
        auto row = [](const char *name) -> QTestData & { return QTest::newRow(name); };
        row("10 years, day before") << QVariant(D(2003, 5, 6)) << "D10" << none << D(2013, 5, 5) << false;
        row("10 years, on the day") << QVariant(D(2003, 5, 6)) << "D10" << none << D(2013, 5, 6) << true;
        row("30 years, Dec 31 day before")
            << QVariant(D(1990, 12, 31)) << "D30" << none << D(2020, 12, 30) << false;
        row("30 years, Dec 31 on the day")
            << QVariant(D(1990, 12, 31)) << "D30" << none << D(2020, 12, 31) << true;
        row("Jan 1, Dec 31 before") << QVariant(D(1991, 1, 1)) << "D10" << none << D(2000, 12, 31) << false;
        row("Jan 1, on Jan 1") << QVariant(D(1991, 1, 1)) << "D10" << none << D(2001, 1, 1) << true;
        // A leap-day filing lands on Feb 28 of a common year: 2000-02-29 plus 10 years is due from
        // 2010-02-28.
        row("leap day to common year, Feb 27")
            << QVariant(D(2000, 2, 29)) << "D10" << none << D(2010, 2, 27) << false;
        row("leap day to common year, Feb 28")
            << QVariant(D(2000, 2, 29)) << "D10" << none << D(2010, 2, 28) << true;
        row("leap day to leap year, Feb 28")
            << QVariant(D(2004, 2, 29)) << "D30" << none << D(2034, 2, 28) << true;
        // Feb 28 stays Feb 28 even when the target year has a Feb 29: 2002-02-28 plus 30 years is
        // due on 2032-02-28.
        row("leap day to leap year 2032")
            << QVariant(D(2002, 2, 28)) << "D30" << none << D(2032, 2, 28) << true;
        row("Feb 28 to leap year, day before")
            << QVariant(D(2002, 2, 28)) << "D30" << none << D(2032, 2, 27) << false;
        // The time of day is dropped, so a filing at 17:45 is due from the start of the
        // anniversary day.
        row("time of day counts as the day")
            << QVariant(QDateTime(D(2003, 5, 6), QTime(17, 45))) << "D10" << none << D(2013, 5, 6) << true;
        // A permanent period, an empty code and a missing filing date are never due, however late
        // the day checked.
        row("permanent never") << QVariant(D(1900, 1, 1)) << "Y" << none << D(2100, 1, 1) << false;
        row("no period") << QVariant(D(1900, 1, 1)) << "" << none << D(2100, 1, 1) << false;
        row("no filing date") << none << "D10" << none << D(2100, 1, 1) << false;
        // KeepUntil decides on its own. The filing in 1990 with D10 ran out long ago, yet the
        // archive is due only from 2030-06-01.
        row("kept, before the end") << QVariant(D(1990, 1, 1)) << "D10" << QVariant(D(2030, 6, 1))
                                    << D(2030, 5, 31) << false;
        row("kept, on the end") << QVariant(D(1990, 1, 1)) << "D10" << QVariant(D(2030, 6, 1))
                                << D(2030, 6, 1) << true;
    }
    void due()
    {
        QFETCH(QVariant, arcdate);
        QFETCH(QString, code);
        QFETCH(QVariant, keepUntil);
        QFETCH(QDate, date);
        QFETCH(bool, due);
        QCOMPARE(Retention::IsDue(arcdate, code, keepUntil, date), due);
    }

    // The filing bound the list's statement uses takes exactly the filings whose period has run
    // out, on every day around year ends and leap days.
    void lastDueFilingAgreesWithTheArithmetic()
    {
        for (int years : {10, 30}) {
            for (const QDate &from : {D(2010, 2, 20), D(2012, 2, 20), D(2019, 12, 25), D(2030, 2, 20)}) {
                for (QDate date = from; date < from.addDays(14); date = date.addDays(1)) {
                    // The windows cover Feb 28 and Mar 1 in a common year (2010), Feb 29 in a leap
                    // year (2012), and the turn from 2019 into 2020.
                    const QDate bound = Retention::LastDueFiling(date, years);
                    // AddYears never puts a later filing due before an earlier one, so the due
                    // filings form a run up to the bound. Checking three days on each side catches
                    // a bound that is off by up to three days.
                    for (QDate filed = bound.addDays(-3); filed <= bound.addDays(3); filed = filed.addDays(1))
                        QVERIFY2(
                            Retention::AddYears(filed, years) <= date ? filed <= bound : filed > bound,
                            qPrintable(QStringLiteral("%1 years, %2 filed %3")
                                           .arg(years)
                                           .arg(date.toString(Qt::ISODate), filed.toString(Qt::ISODate))));
                }
            }
        }
    }

    void appraisalList_data() { TestDb::AddEngineRows(); }
    void appraisalList()
    {
        QFETCH(QString, engine);
        // When OpenFresh fails, the row ends without any check.
        if (!OpenFresh(engine, RowDbName("ret_list")))
            return;
        // 2010 is a common year, so filings made on Feb 29 fall due on this Feb 28.
        const QDate date(2010, 2, 28);
        struct Case
        {
            QVariant arcdate;
            const char *code;
            QVariant keepUntil;
        };
        const Case cases[] = {
            {QDateTime(D(2000, 2, 29), QTime(9, 0)), "D10", {}}, // leap day: due on Feb 28
            {D(2000, 3, 1), "D10", {}},
            {D(1980, 2, 28), "D30", {}},
            {D(1980, 2, 29), "D30", {}},
            {D(1980, 3, 1), "D30", {}},
            {D(1950, 1, 1), "Y", {}},
            {D(1950, 1, 1), "", {}},
            {{}, "D10", {}},
            {D(1970, 1, 1), "D10", QDateTime(D(2010, 2, 28), QTime(0, 0))},
            {D(1970, 1, 1), "D10", QDateTime(D(2010, 3, 1), QTime(0, 0))},
            {D(1970, 1, 1), "D10", {}}, // destroyed
        };
        QList<int> expected;
        int id = 0;
        for (const Case &c : cases) {
            ++id;
            // Ids 1 to 11 follow the order of the cases. Case 11 is marked destroyed through
            // DestroyId and is also kept out of the expected ids.
            TestRows::Archive(id)
                .Code(QStringLiteral("R-%1").arg(id))
                .Name(QStringLiteral("档案%1").arg(id))
                .Arcdate(c.arcdate)
                .Retention(QString::fromLatin1(c.code))
                .KeepUntil(c.keepUntil)
                .Copys(1)
                .DestroyId(id == 11 ? QVariant(1) : QVariant())
                .Insert();
            if (id != 11 && Retention::IsDue(c.arcdate, QString::fromLatin1(c.code), c.keepUntil, date))
                expected << id;
        }
        // Worked through the cases: 1 (2000-02-29 to 2010-02-28), 3 (1980-02-28), 4 (1980-02-29 to
        // Feb 28) and 9 (KeepUntil on the day itself). Case 2 and case 5 fall due on Mar 1, and
        // case 10 is kept until Mar 1.
        QCOMPARE(expected, (QList<int>{1, 3, 4, 9}));
        TAppraisalSet list;
        list.Query(date);
        QList<int> ids = Ids(list);
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, expected);
        // In filing order, the period shown as text and the day it ran out beside it.
        QCOMPARE(Ids(list), (QList<int>{9, 3, 4, 1}));
        TDataSet &rows = *list.DataSet();
        const QStringList texts = {QStringLiteral("定期10年"), QStringLiteral("定期30年"),
                                   QStringLiteral("定期30年"), QStringLiteral("定期10年")};
        // Every due day is 2010-02-28. For case 9 this comes from KeepUntil; for cases 1 and 4 a
        // leap-day anniversary is moved back to Feb 28.
        const QStringList dueDays = {QStringLiteral("2010-02-28"), QStringLiteral("2010-02-28"),
                                     QStringLiteral("2010-02-28"), QStringLiteral("2010-02-28")};
        int at = 0;
        for (rows.First(); !rows.Eof(); rows.Next(), ++at) {
            QCOMPARE(rows.FieldByName(QStringLiteral("RetentionText"))->AsString(), texts[at]);
            QCOMPARE(rows.FieldByName(QStringLiteral("DueDate"))->AsString(), dueDays[at]);
        }
    }

    void destructionBatch_data() { TestDb::AddEngineRows(); }
    // Four archives filed 2005-01-01 to 2005-01-04 with D10 ran out in 2015, so all are due on
    // 2020-06-01.
    void destructionBatch()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("ret_batch")))
            return;
        ScriptedPrompter prompts;
        const QDate today(2020, 6, 1);
        for (int id = 1; id <= 4; ++id)
            TestRows::Archive(id)
                .Code(QStringLiteral("W-%1").arg(id))
                .Name(QStringLiteral("文书%1").arg(id))
                .Arcdate(QDateTime(D(2005, 1, id), QTime(0, 0)))
                .Retention(QStringLiteral("D10"))
                .Security(QStringLiteral("秘密"))
                .Copys(2)
                .Insert();
        // Archive 2 is out.
        TestRows::Lend(1).ArcId(2).Lendate(QDateTime(D(2020, 5, 1), QTime(0, 0))).Borrower("张三").Insert();
        DestructionGateway gateway(*Database);
        TAppraisalSet due;
        due.Query(today);
        QCOMPARE(Ids(due), (QList<int>{1, 2, 3, 4}));

        // Archive 4 is kept for ten more years from the appraisal.
        QCOMPARE(gateway.Keep(4, QStringLiteral("D10"), today), QString());
        // Only the first ten characters are compared, so the date part agrees whether the engine
        // returns a date or a date-time. Keep counts the ten years from the appraisal day, not
        // from the filing.
        QCOMPARE(Column(QStringLiteral("select KeepUntil from archives where Id=4")).value(0).left(10),
                 QStringLiteral("2030-06-01"));

        RDestroyBatch batch;
        batch.Title = QStringLiteral("2020年第一批");
        QCOMPARE(gateway.SaveBatch(batch), QString());
        // SaveBatch fills in the new Id; on a fresh database the first batch gets 1.
        QCOMPARE(batch.Id, 1);
        // An empty reason is refused with a message and nothing is added. The following call with
        // a reason therefore still succeeds for archive 1.
        QCOMPARE(gateway.AddToBatch(batch.Id, 1, QString()), QStringLiteral("请填写销毁原因."));
        QCOMPARE(gateway.AddToBatch(batch.Id, 1, QStringLiteral("已过保管期限")), QString());
        QCOMPARE(gateway.AddToBatch(batch.Id, 3, QStringLiteral("重复件")), QString());
        // An archive already in an unconfirmed batch cannot be added a second time.
        QCOMPARE(gateway.AddToBatch(batch.Id, 3, QStringLiteral("重复件")),
                 QStringLiteral("档案 W-3 已在未确认的销毁清册中."));
        QCOMPARE(gateway.AddToBatch(batch.Id, 2, QStringLiteral("已过保管期限")),
                 QStringLiteral("档案 W-2 尚有未归还的借阅,不能加入销毁清册."));
        due.Query(today);
        // Archives in a batch leave the appraisal list before any confirmation, and the kept
        // archive 4 leaves it too, so only the lent archive 2 remains.
        QCOMPARE(Ids(due), (QList<int>{2}));

        // Without approver and witnesses nothing is confirmed.
        QCOMPARE(gateway.Confirm(batch.Id), QStringLiteral("确认销毁前请填写批准人,两位监销人和销毁日期."));
        batch.Approver = QStringLiteral("王局长");
        batch.Witness1 = QStringLiteral("李四");
        batch.Witness2 = QStringLiteral("赵五");
        batch.DestroyDate = QDateTime(today, QTime(0, 0));
        batch.Method = QStringLiteral("粉碎");
        batch.Place = QStringLiteral("档案室");
        QCOMPARE(gateway.SaveBatch(batch), QString());

        TDestroyItemSet items;
        items.Query(batch.Id);
        // Items come in the order they were added, numbered by Seq from 1. ArcYear is the filing
        // year and the period is shown as text.
        QCOMPARE(Ids(items, "ArcId"), (QList<int>{1, 3}));
        TDataSet &item = *items.DataSet();
        item.First();
        QCOMPARE(item.FieldByName(QStringLiteral("Seq"))->AsInteger(), 1);
        QCOMPARE(item.FieldByName(QStringLiteral("ArcYear"))->AsString(), QStringLiteral("2005"));
        QCOMPARE(item.FieldByName(QStringLiteral("RetentionText"))->AsString(), QStringLiteral("定期10年"));
        item.Next();
        QCOMPARE(item.FieldByName(QStringLiteral("Seq"))->AsInteger(), 2);

        QCOMPARE(gateway.Confirm(batch.Id), QString());
        // Column shows nulls as "<null>". Only archives 1 and 3 get the batch id; archive 2 (lent)
        // and archive 4 (kept) stay without one.
        QCOMPARE(Column(QStringLiteral("select DestroyId from archives order by Id")),
                 (QStringList{"1", "<null>", "1", "<null>"}));
        QVERIFY(!gateway.LoadBatch(batch.Id).Confirmed.isNull());
        // A batch is confirmed once, and after that it takes no further archives.
        QCOMPARE(gateway.Confirm(batch.Id), QStringLiteral("该销毁清册已经确认过了."));
        QCOMPARE(gateway.AddToBatch(batch.Id, 4, QStringLiteral("x")),
                 QStringLiteral("该销毁清册已经确认,不能再加入档案."));

        // Left out of the lists and searches, shown when asked for.
        QCOMPARE(ListedArchives({}), (QList<int>{2, 4}));
        RArchiveWhere keyword;
        keyword.Keyword = QStringLiteral("文书");
        // A keyword that matches all four names still leaves out the destroyed ones unless
        // WithDestroyed is set. The retention filter below leaves them out too.
        QCOMPARE(ListedArchives(keyword), (QList<int>{2, 4}));
        keyword.WithDestroyed = true;
        QCOMPARE(ListedArchives(keyword), (QList<int>{1, 2, 3, 4}));
        RArchiveWhere byPeriod;
        byPeriod.Retention = QStringLiteral("D10");
        QCOMPARE(ListedArchives(byPeriod), (QList<int>{2, 4}));

        // Not lent any more.
        RLend lend;
        lend.ArcId = 1;
        lend.Lendate = QDateTime(today, QTime(0, 0));
        lend.Borrower = QStringLiteral("钱六");
        // A lending of a destroyed archive is refused with its own result. CanLendArchive agrees:
        // the kept archive 4 can be lent, destroyed archive 1 cannot.
        QVERIFY(LendGateway(*Database).SaveLend(lend) == SaveResult::Destroyed);
        QVERIFY(!ArchiveGateway(*Database).CanLendArchive(1));
        QVERIFY(ArchiveGateway(*Database).CanLendArchive(4));

        // Each step is in the operation log.
        QCOMPARE(
            Column(QStringLiteral("select Action from oplog where Action in ('鉴定保留', '新建销毁清册', "
                                  "'加入销毁清册', '确认销毁') order by Id")),
            (QStringList{"鉴定保留", "新建销毁清册", "加入销毁清册", "加入销毁清册", "确认销毁", "确认销毁",
                         "确认销毁"}));
        // Three confirmation entries are written. The two on the archives table carry the
        // destroyed codes in Id order, so the third has another table name.
        QCOMPARE(Column(QStringLiteral(
                     "select ArcCode from oplog where Action='确认销毁' and TableName='archives' "
                     "order by Id")),
                 (QStringList{"W-1", "W-3"}));
    }

    // An archive lent after it was put into the batch makes the confirmation fail as a whole.
    void confirmationRefusedWhenLentMeanwhile_data() { TestDb::AddEngineRows(); }
    void confirmationRefusedWhenLentMeanwhile()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("ret_lent")))
            return;
        // Both archives go into the batch before any lending exists, so AddToBatch accepts them.
        for (int id = 1; id <= 2; ++id)
            TestRows::Archive(id).Code(QStringLiteral("L-%1").arg(id)).Copys(1).Retention("D10").Insert();
        DestructionGateway gateway(*Database);
        RDestroyBatch batch;
        batch.Approver = QStringLiteral("王局长");
        batch.Witness1 = QStringLiteral("李四");
        batch.Witness2 = QStringLiteral("赵五");
        // Every field that Confirm requires is set before the first save. The only reason left for
        // a refusal is therefore the lending.
        batch.DestroyDate = QDateTime(D(2020, 6, 1), QTime(0, 0));
        QCOMPARE(gateway.SaveBatch(batch), QString());
        QCOMPARE(gateway.AddToBatch(batch.Id, 1, QStringLiteral("过期")), QString());
        QCOMPARE(gateway.AddToBatch(batch.Id, 2, QStringLiteral("过期")), QString());
        TestRows::Lend(1).ArcId(2).Lendate(QDateTime(D(2020, 6, 2), QTime(0, 0))).Borrower("张三").Insert();
        // The message lists the codes of the lent archives after a CRLF.
        QCOMPARE(gateway.Confirm(batch.Id), QStringLiteral("以下档案已被借出,不能确认销毁:\r\nL-2"));
        // The refusal leaves no trace: no DestroyId, no Confirmed stamp and no confirmation entry
        // in the log.
        QCOMPARE(Column(QStringLiteral("select DestroyId from archives order by Id")),
                 (QStringList{"<null>", "<null>"}));
        QVERIFY(gateway.LoadBatch(batch.Id).Confirmed.isNull());
        QCOMPARE(Column(QStringLiteral("select count(*) from oplog where Action='确认销毁'")),
                 QStringList{"0"});
    }
};

PZ_TEST(TRetentionTest)
#include "tst_retention.moc"
