// The statistics against counts made here from the rows the test inserted: a register of a
// few hundred archives, lendings and two destruction batches drawn from a fixed sequence, so
// that every table meets empty values, boundaries of months and years, and destroyed archives.

#include "DomainTestDb.h"
#include "ModulesFixture.h"
#include "Statistics.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QMap>
#include <QSet>
#include <QTest>

#include <optional>

using namespace DomainTest;

namespace {

// The test's own record of each inserted archive. The expected figures are counted from these
// records in C++, not read back through SQL.
struct Arc
{
    int id;
    std::optional<int> cata; // 1..3, or none
    std::optional<QDate> arcdate;
    QString security;
    QString retention;
    int copys;
    // Set only for archives that have a DestroyId.
    std::optional<QDate> destroyed; // the confirmation day of its batch
};

// The test's record of each inserted lending. When headline lies before a period's end and the
// loan is not returned by then, it counts as overdue at that end.
struct Loan
{
    int arcId;
    QString borrower;
    QDateTime lendate;
    std::optional<QDate> headline;
    std::optional<QDateTime> returned;
};

// A fixed pseudo-random sequence.
class Draw
{
public:
    // One step of a linear congruential sequence; unsigned arithmetic wraps modulo 2^32. Bits from
    // the 16th upward are reduced to 0..below-1, so below must be positive. Because the seed is
    // fixed, each run and each engine gets the same rows.
    int Next(int below)
    {
        m_state = m_state * 1103515245u + 12345u;
        return int((m_state >> 16) % unsigned(below));
    }

private:
    unsigned m_state = 20240601u;
};

// Batch 1 is confirmed at midnight, batch 2 at 09:30 inside its day, so destruction counts meet a
// time of day as well as a plain date.
const QDate Batch1(2023, 6, 15);
const QDateTime Batch2(QDate(2024, 2, 10), QTime(9, 30));

// Item -> the numbers of the visible number columns.
QMap<QString, QList<qint64>> Table(Statistics::Table table, int year)
{
    // Column 0 is the item, and each visible column from 1 onward becomes a number, while hidden
    // columns are skipped. Keying by item makes the comparison ignore row order.
    TDataSet rows;
    Statistics::Fill(*Database, table, year, rows);
    QMap<QString, QList<qint64>> result;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        QList<qint64> numbers;
        for (int i = 1; i < rows.FieldCount(); ++i) {
            if (rows.Field(i)->Visible())
                numbers << rows.Field(i)->AsLargeInt();
        }
        result.insert(rows.Field(0)->AsString(), numbers);
    }
    return result;
}

} // namespace

class TStatisticsTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};
    QList<Arc> m_arcs;
    QList<Loan> m_loans;

    // Each Next call advances the shared state, so adding or reordering a draw changes every later
    // row. The expectations are counted from m_arcs and m_loans, so they still agree.
    void Insert()
    {
        m_arcs.clear();
        m_loans.clear();
        TestRows::Cata(1).Code("1.").Name("文书").SlfId(1).PrtId(0).Insert();
        TestRows::Cata(2).Code("2.").Name("会计").SlfId(2).PrtId(0).Insert();
        // Category 3 is a child of category 2.
        TestRows::Cata(3).Code("2.3.").Name("凭证").SlfId(3).PrtId(2).Insert();
        // The batches are inserted before the archives that point to them through DestroyId.
        Database->ExecSql(
            QStringLiteral("insert into destroybatch(Id, Title, Confirmed) values(1, '第一批', :C)"),
            {DBParam(QStringLiteral("C"), Batch1)});
        Database->ExecSql(
            QStringLiteral("insert into destroybatch(Id, Title, Confirmed) values(2, '第二批', :C)"),
            {DBParam(QStringLiteral("C"), Batch2)});
        Draw draw;
        // Both a null and an empty security are drawn; the expectations count both under 未填.
        const QStringList securities = {QString(), QStringLiteral("秘密"), QStringLiteral("机密"),
                                        QStringLiteral("")};
        // A null period and the unknown code "X" are drawn besides the three known codes.
        const QStringList retentions = {QString(), QStringLiteral("Y"), QStringLiteral("D30"),
                                        QStringLiteral("D10"), QStringLiteral("X")};
        for (int id = 1; id <= 300; ++id) {
            Arc arc{id, {}, {}, {}, {}, 1 + draw.Next(3), {}};
            // c runs from 0 to 4: 0 leaves no category, 1 to 3 name existing rows, and 4 gives id
            // 9, which has no row. Both the missing category and id 9 are expected under 未分类.
            if (const int c = draw.Next(5); c > 0)
                arc.cata = c == 4 ? 9 : c; // 9: a category that is gone
            // Nine in ten archives get a filing date, from 2021-01-01 (offset 0) to 2024-12-30
            // (offset 1459).
            if (draw.Next(10) > 0)
                arc.arcdate = QDate(2021, 1, 1).addDays(draw.Next(4 * 365));
            arc.security = securities[draw.Next(4)];
            arc.retention = retentions[draw.Next(5)];
            // One in twelve goes to each batch; the other ten of twelve are kept.
            const int destroy = draw.Next(12);
            if (destroy == 0)
                arc.destroyed = Batch1;
            else if (destroy == 1)
                arc.destroyed = Batch2.date();
            TestRows::Archive(id)
                .CataId(arc.cata ? QVariant(*arc.cata) : QVariant())
                .Code(QStringLiteral("A-%1").arg(id))
                .Name(QStringLiteral("档案%1").arg(id))
                .Arcdate(arc.arcdate ? QVariant(*arc.arcdate) : QVariant())
                .Security(arc.security)
                .Copys(arc.copys)
                .Insert();
            // Retention and DestroyId are written by a separate update after the insert. A null
            // period is stored as SQL null.
            Database->ExecSql(
                QStringLiteral("update archives set Retention=:R, DestroyId=:D where Id=:Id"),
                {DBParam(QStringLiteral("R"), arc.retention.isNull() ? QVariant() : QVariant(arc.retention)),
                 DBParam(QStringLiteral("D"), !arc.destroyed             ? QVariant()
                                              : *arc.destroyed == Batch1 ? QVariant(1)
                                                                         : QVariant(2)),
                 DBParam(QStringLiteral("Id"), id)});
            m_arcs << arc;
        }
        const QStringList borrowers = {QStringLiteral("张三"), QStringLiteral("李四"), QStringLiteral("王五"),
                                       QStringLiteral("赵六"), QStringLiteral("")};
        for (int id = 1; id <= 200; ++id) {
            Loan loan;
            // Any archive may be drawn, including destroyed or repeated ones.
            loan.arcId = 1 + draw.Next(300);
            loan.borrower = borrowers[draw.Next(5)];
            // Some at the last hours of a month, so that the bounds are met.
            loan.lendate =
                draw.Next(6) == 0
                    ? QDateTime(QDate(2022, 1 + draw.Next(12), 1).addMonths(1).addDays(-1), QTime(17, 0))
                    : QDateTime(QDate(2022, 1, 1).addDays(draw.Next(3 * 365)), QTime());
            if (draw.Next(4) > 0)
                loan.headline = loan.lendate.date().addDays(15 + draw.Next(30));
            if (draw.Next(3) > 0)
                loan.returned = loan.lendate.addDays(draw.Next(90));
            // Midnight values are stored as plain dates and others as date-times, so the
            // statements meet both kinds of value.
            const auto when = [](const QDateTime &t) {
                return t.time() == QTime(0, 0) ? QVariant(t.date()) : QVariant(t);
            };
            TestRows::Lend(id)
                .ArcId(loan.arcId)
                .Borrower(loan.borrower)
                .Lendate(when(loan.lendate))
                .Headline(loan.headline ? QVariant(*loan.headline) : QVariant())
                .Returndate(loan.returned ? when(*loan.returned) : QVariant())
                .Insert();
            m_loans << loan;
        }
    }

private slots:
    void tablesMatchTheRows_data() { TestDb::AddEngineRows(); }
    void tablesMatchTheRows()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("statistics")))
            return;
        Insert();

        // Holdings.
        QMap<QString, QList<qint64>> byCategory, byYear, byRetention, bySecurity;
        // Each key holds [count, sum of copies]; the first use of a key starts it at {0, 0}.
        const auto add = [](QMap<QString, QList<qint64>> &map, const QString &key, int copys) {
            QList<qint64> &n = map[key];
            if (n.isEmpty())
                n = {0, 0};
            n[0] += 1;
            n[1] += copys;
        };
        const QMap<int, QString> names = {
            {1, QStringLiteral("文书")}, {2, QStringLiteral("会计")}, {3, QStringLiteral("凭证")}};
        for (const Arc &arc : m_arcs) {
            // Destroyed archives are left out of every holdings table.
            if (arc.destroyed)
                continue;
            add(byCategory,
                arc.cata && names.contains(*arc.cata) ? names[*arc.cata] : QStringLiteral("未分类"),
                arc.copys);
            add(byYear, arc.arcdate ? QString::number(arc.arcdate->year()) : QStringLiteral("无归档日期"),
                arc.copys);
            add(byRetention, Statistics::RetentionName(arc.retention), arc.copys);
            add(bySecurity, arc.security.isEmpty() ? QStringLiteral("未填") : arc.security, arc.copys);
        }
        // The retention table is expected to list all four periods even with zero counts. The
        // other tables list only the keys that occur.
        for (const char *name : {"永久", "定期30年", "定期10年", "未定"}) {
            if (!byRetention.contains(QString::fromUtf8(name)))
                byRetention[QString::fromUtf8(name)] = {0, 0};
        }
        QCOMPARE(Table(Statistics::Table::ByCategory, 0), byCategory);
        QCOMPARE(Table(Statistics::Table::ByYear, 0), byYear);
        QCOMPARE(Table(Statistics::Table::ByRetention, 0), byRetention);
        QCOMPARE(Table(Statistics::Table::BySecurity, 0), bySecurity);

        // Months of 2023 and 2024, and every year.
        const auto figures = [&](const QDate &from, const QDate &to) {
            // Every period is half-open, from midnight of from up to, but not including, midnight
            // of to.
            const QDateTime start(from, QTime()), end(to, QTime());
            const auto within = [&](const QDateTime &t) { return t >= start && t < end; };
            // The slots are 0 filed, 1 lent, 2 returned, 3 overdue at the period's end, and 4
            // destroyed.
            QList<qint64> n = {0, 0, 0, 0, 0};
            for (const Arc &arc : m_arcs) {
                // Filings are counted even for archives destroyed later.
                if (arc.arcdate && within(QDateTime(*arc.arcdate, QTime())))
                    ++n[0];
                // Batch 2 is compared at 09:30, Batch 1 at midnight.
                if (arc.destroyed && within(*arc.destroyed == Batch1 ? QDateTime(Batch1, QTime()) : Batch2))
                    ++n[4];
            }
            for (const Loan &loan : m_loans) {
                n[1] += within(loan.lendate);
                n[2] += loan.returned && within(*loan.returned);
                // Example: lent 2023-01-10, headline 2023-02-01, returned 2023-03-05. This loan
                // counts in February (end 2023-03-01) but not in March, where the return falls
                // before the end.
                n[3] += loan.headline && loan.lendate < end && QDateTime(*loan.headline, QTime()) < end &&
                        (!loan.returned || *loan.returned >= end);
            }
            return n;
        };
        for (int year : {2023, 2024}) {
            QMap<QString, QList<qint64>> months;
            for (int month = 1; month <= 12; ++month)
                months[QStringLiteral("%1月").arg(month)] =
                    figures(QDate(year, month, 1), QDate(year, month, 1).addMonths(1));
            QCOMPARE(Table(Statistics::Table::Monthly, year), months);
        }
        QMap<QString, QList<qint64>> years;
        // The span 2021 to 2025 takes in every generated date, and returns reach into 2025. A year
        // gets a row only if something was filed, lent, returned or destroyed in it; overdue loans
        // alone add no row.
        for (int year = 2021; year <= 2025; ++year) {
            const QList<qint64> n = figures(QDate(year, 1, 1), QDate(year + 1, 1, 1));
            if (n[0] + n[1] + n[2] + n[4] > 0)
                years[QStringLiteral("%1年").arg(year)] = n;
        }
        QCOMPARE(Table(Statistics::Table::Yearly, 0), years);

        // The year's report.
        for (int year : {2022, 2023, 2024}) {
            const QDateTime end(QDate(year + 1, 1, 1), QTime());
            const QDateTime start(QDate(year, 1, 1), QTime());
            qint64 holdings = 0;
            // Holdings at year end are archives with no filing date or one before the end, not
            // destroyed before the end. Example: an archive in batch 2 still counts at the end of
            // 2023 but not at the end of 2024.
            for (const Arc &arc : m_arcs) {
                const QDateTime gone = !arc.destroyed             ? QDateTime()
                                       : *arc.destroyed == Batch1 ? QDateTime(Batch1, QTime())
                                                                  : Batch2;
                holdings += (!arc.arcdate || QDateTime(*arc.arcdate, QTime()) < end) &&
                            (!gone.isValid() || gone >= end);
            }
            QSet<QString> persons;
            QSet<int> lentArchives;
            // lentArchives counts each archive once however often it was lent. persons counts
            // distinct non-empty borrowers.
            for (const Loan &loan : m_loans) {
                if (loan.lendate >= start && loan.lendate < end) {
                    lentArchives.insert(loan.arcId);
                    if (!loan.borrower.isEmpty())
                        persons.insert(loan.borrower);
                }
            }
            const QList<qint64> n = figures(QDate(year, 1, 1), QDate(year + 1, 1, 1));
            // Each report row holds a single number, the same figures as the yearly counts plus
            // the holdings and the two distinct counts.
            const QMap<QString, QList<qint64>> report = {
                {QStringLiteral("年末馆藏(件)"), {holdings}},
                {QStringLiteral("本年新增(件)"), {n[0]}},
                {QStringLiteral("本年销毁(件)"), {n[4]}},
                {QStringLiteral("借阅(次)"), {n[1]}},
                {QStringLiteral("借阅档案(件)"), {lentArchives.size()}},
                {QStringLiteral("归还(次)"), {n[2]}},
                {QStringLiteral("年末逾期未还(次)"), {n[3]}},
                {QStringLiteral("利用人数(人)"), {persons.size()}}};
            QCOMPARE(Table(Statistics::Table::YearReport, year), report);
        }
    }

    // The titles name the table and its year.
    void titles()
    {
        // Tables by year put the year in the title; the holdings tables take year 0 and have none.
        QCOMPARE(Statistics::Title(Statistics::Table::Monthly, 2024),
                 QStringLiteral("2024年各月档案工作统计"));
        QCOMPARE(Statistics::Title(Statistics::Table::YearReport, 2023),
                 QStringLiteral("2023年度档案工作统计"));
        QCOMPARE(Statistics::Title(Statistics::Table::ByRetention, 0),
                 QStringLiteral("馆藏档案按保管期限统计"));
    }
};

PZ_TEST(TStatisticsTest)
#include "tst_statistics.moc"
