/*
 * Builds the statistics tables: holdings counted by category, filing year, retention period or
 * security level, work counts per month or per year, and one year's report of figures. Fill first
 * lays out the output data set's columns with Shape, then gets its rows from Holdings, Periods or
 * YearFigures and loads them with Put. Those three read aggregate statements through Read or
 * ReadRows into Rows, each an item text with up to NumberColumns counts. Holdings leave out every
 * archive that carries a DestroyId. Dates are grouped through DatePrefix so that each engine
 * yields the same year or year-month text, and the period code compares those texts as strings.
 */
#include "Statistics.h"

#include "DataSet.h"
#include "Database.h"
#include "StatementText.h"

#include <QDate>
#include <QMap>

#include <array>
#include <vector>

using namespace StatementText;

namespace Statistics {

namespace {

using Row = std::pair<QString, std::array<qint64, NumberColumns>>;

// The first `width` characters of a date column as text: the year (4) or the month (7).
QString DatePrefix(TDatabase &db, const QString &column, int width)
{
    // The SQLite branch reads the column's leading characters as they are stored. PostgreSQL
    // formats the date with the matching to_char pattern.
    switch (db.Engine()) {
    case SqlEngine::SQLite:
        return QStringLiteral("substr(%1, 1, %2)").arg(column).arg(width);
    case SqlEngine::PostgreSQL:
        return QStringLiteral("to_char(%1, '%2')")
            .arg(column, width == 4 ? QStringLiteral("YYYY") : QStringLiteral("YYYY-MM"));
    case SqlEngine::SqlServer:
        break;
    }
    // SQL Server, and any engine not named above, uses style 120, which begins "yyyy-mm-dd".
    // Cutting it to varchar(width) keeps "yyyy" at width 4 and "yyyy-mm" at width 7.
    return QStringLiteral("convert(varchar(%2), %1, 120)").arg(column).arg(width);
}

// Reads a statement whose first column is a text and the others counts.
std::vector<Row> Read(TDatabase &db, const QString &statement)
{
    // A column that is null, such as the sum over a group whose copies are all null, reads as 0.
    // Counts the statement does not return stay 0.
    TDataSet rows;
    ReadRows(db, statement, {}, rows);
    std::vector<Row> result;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        Row row;
        row.first = rows.Field(0)->AsString();
        row.second.fill(0);
        // Column 0 is the item text, so counts start at 1. Columns beyond NumberColumns are
        // dropped.
        for (int i = 1; i < rows.FieldCount() && i <= NumberColumns; ++i)
            row.second[size_t(i - 1)] = rows.Field(i)->IsNull() ? 0 : rows.Field(i)->AsLargeInt();
        result.push_back(row);
    }
    return result;
}

// Rebuilds every field of `out`: the item column plus NumberColumns number columns N1, N2 and so
// on. A column shows only when it has a caption, so a table given two captions hides N3 onward.
// Put reads this visibility, so Shape must run first.
void Shape(TDataSet &out, const QString &itemCaption, const QStringList &captions)
{
    out.Close();
    out.ClearFields();
    TField *item = out.AddField(FieldKind::WideString, QStringLiteral("Item"), 0);
    item->SetDisplayLabel(itemCaption);
    item->SetDisplayWidth(110);
    for (int i = 0; i < NumberColumns; ++i) {
        TField *number = out.AddField(FieldKind::LargeInt, QStringLiteral("N%1").arg(i + 1));
        number->SetDisplayLabel(captions.value(i));
        number->SetVisible(i < captions.size());
        number->SetDisplayWidth(48);
    }
}

// Appends one row per Row between BeginLoad and EndLoad. The rows keep the order of the vector
// they come from.
void Put(TDataSet &out, const std::vector<Row> &rows)
{
    out.BeginLoad();
    for (const Row &row : rows) {
        const quint32 at = out.NewRow();
        out.SetCellText(at, 0, row.first);
        // The columns a table does not use stay empty, so that a printed table leaves them blank.
        for (int i = 0; i < NumberColumns; ++i) {
            if (out.Field(i + 1)->Visible())
                out.SetCellInt(at, i + 1, row.second[size_t(i)]);
        }
    }
    out.EndLoad();
}

// Adds the rows of `more` into `rows` by item, summing the numbers, in the item order of `rows`
// followed by items new to it.
void Merge(std::vector<Row> &rows, const std::vector<Row> &more)
{
    // Each row of `more` is found in `rows` by a linear scan. When `rows` starts empty, Merge only
    // folds together items that share a name.
    for (const Row &row : more) {
        auto it = std::find_if(rows.begin(), rows.end(), [&](const Row &r) { return r.first == row.first; });
        if (it == rows.end()) {
            rows.push_back(row);
            continue;
        }
        for (int i = 0; i < NumberColumns; ++i)
            it->second[size_t(i)] += row.second[size_t(i)];
    }
}

// The holdings condition keeps only archives with no DestroyId, which are the ones no confirmed
// batch has destroyed.
const QString Holding = QStringLiteral("a.DestroyId is null");

std::vector<Row> Holdings(TDatabase &db, Table table)
{
    switch (table) {
    case Table::ByCategory: {
        // Grouped by the key as an expression: reading the table once is much quicker than
        // walking the category index to a million scattered rows.
        std::vector<Row> rows = Read(
            db, QStringLiteral("select t.Name, g.n, g.c from (select a.CataId+0 as CataId, count(*) as n, "
                               "sum(a.Copys) as c from archives a where %1 group by a.CataId+0) g left join "
                               "catas t on g.CataId=t.Id order by t.SlfId, g.CataId")
                    .arg(Holding));
        // The archives without a category (or whose category is gone) come last, as one row.
        std::vector<Row> named;
        // The left join yields a null name both for archives with no category and for those whose
        // category row is gone, and both read as empty. Renaming each to the same text lets Merge
        // sum them into a single last row. For example, groups of 3 and 5 give one "未分类" row of 8.
        std::vector<Row> unfiled;
        for (Row &row : rows) {
            if (row.first.isEmpty()) {
                row.first = QStringLiteral("未分类");
                unfiled.push_back(row);
            } else {
                named.push_back(row);
            }
        }
        Merge(named, unfiled);
        return named;
    }
    case Table::ByYear: {
        const QString year = DatePrefix(db, QStringLiteral("a.Arcdate"), 4);
        std::vector<Row> rows =
            Read(db, QStringLiteral(
                         "select %1, count(*), sum(a.Copys) from archives a where %2 group by %1 order by %1")
                         .arg(year, Holding));
        // The archives without a filing date come last.
        std::vector<Row> sorted;
        // A null Arcdate gives a null prefix, which reads as empty and is moved behind the dated
        // years.
        std::vector<Row> undated;
        for (Row &row : rows) {
            if (row.first.isEmpty()) {
                row.first = QStringLiteral("无归档日期");
                undated.push_back(row);
            } else {
                sorted.push_back(row);
            }
        }
        Merge(sorted, undated);
        return sorted;
    }
    case Table::ByRetention: {
        // All four rows are present, in this order, with zero counts, so a period with no archives
        // still appears. The groups read below are then added in by name.
        std::vector<Row> named;
        for (const char *name : {"永久", "定期30年", "定期10年", "未定"})
            named.push_back({QString::fromUtf8(name), {}});
        // On SQLite the period's index would walk to a million scattered rows; as an expression
        // (+, which changes no value) the key is grouped over one read of the table.
        const QString key =
            db.Engine() == SqlEngine::SQLite ? QStringLiteral("+a.Retention") : QStringLiteral("a.Retention");
        std::vector<Row> rows =
            Read(db, QStringLiteral("select %1, count(*), sum(a.Copys) from archives a where %2 group by %1")
                         .arg(key, Holding));
        // RetentionName trims and uppercases each code, so groups such as "d30 " and "D30" both
        // become "定期30年" and are summed. Unknown or empty codes land in "未定".
        for (Row &row : rows)
            row.first = RetentionName(row.first);
        Merge(named, rows);
        return named;
    }
    case Table::BySecurity: {
        std::vector<Row> rows =
            Read(db, QStringLiteral("select a.Security, count(*), sum(a.Copys) from archives a "
                                    "where %1 group by a.Security order by a.Security")
                         .arg(Holding));
        // A null security reads as empty, and blank text is treated like empty. Both become "未填".
        for (Row &row : rows) {
            if (row.first.trimmed().isEmpty())
                row.first = QStringLiteral("未填");
        }
        std::vector<Row> merged;
        // Merging into an empty vector joins the separate null and blank groups under "未填". The
        // joined row sits where the first of them sorted.
        Merge(merged, rows);
        return merged;
    }
    default:
        break;
    }
    return {};
}

// Counts per period (month or year text) of a date column: (period, count).
QMap<QString, qint64> PerPeriod(TDatabase &db, const QString &from, const QString &dateColumn, int width,
                                const QString &condition)
{
    // `condition` is either empty or begins with " and ", because it is pasted straight after the
    // not-null test. Rows with a null date are never counted.
    const QString period = DatePrefix(db, dateColumn, width);
    QMap<QString, qint64> counts;
    for (const Row &row :
         Read(db, QStringLiteral("select %1, count(*) from %2 where %3 is not null%4 group by %1")
                      .arg(period, from, dateColumn, condition)))
        counts[row.first] += row.second[0];
    return counts;
}

const QString DestroyedFrom = QStringLiteral("archives a join destroybatch b on a.DestroyId=b.Id");

// The lendings out and overdue at the end of each period (periods as DatePrefix gives them, of
// `width`). A lending is overdue at the end of period p when it was lent and due before the
// period ended and not returned by then: the later of its lending and due dates falls in p or
// before, its return date (if any) after p. The lendings are counted once, grouped by those two
// periods; each period then sums the groups that span it.
std::vector<qint64> OverdueAt(TDatabase &db, const QStringList &periods, int width)
{
    // Period texts are fixed width and zero-padded, so comparing them as strings orders them in
    // time.
    std::vector<qint64> result(size_t(periods.size()), 0);
    if (periods.isEmpty())
        return result;
    // The later of the lending and due dates decides when a lending can first be overdue.
    const QString later = db.Engine() == SqlEngine::SQLite ? QStringLiteral("max(Lendate, Headline)")
                                                           : QStringLiteral("greatest(Lendate, Headline)");
    const QString due = DatePrefix(db, later, width);
    const QString back = DatePrefix(db, QStringLiteral("Returndate"), width);
    // A lending returned by its due date is never overdue.
    TDataSet rows;
    // A lending returned on or before its due date is filtered out here, so it never reaches the
    // counting below.
    ReadRows(db,
             QStringLiteral("select %1 as duein, %2 as backin, count(*) as n from lends where Headline is "
                            "not null and Lendate is not null "
                            "and (Returndate is null or Returndate>Headline) group by %1, %2")
                 .arg(due, back),
             {}, rows);
    // For example, with monthly periods, a group due in month 03 and returned in month 05 counts
    // at the end of months 03 and 04 but not 05. A lending not yet returned has an empty back
    // text, so it counts for every period from its due month on.
    for (rows.First(); !rows.Eof(); rows.Next()) {
        const QString from = rows.Field(0)->AsString();
        const QString to = rows.Field(1)->AsString();
        const qint64 count = rows.Field(2)->AsLargeInt();
        for (int i = 0; i < periods.size(); ++i) {
            if (from <= periods[i] && (to.isEmpty() || to > periods[i]))
                result[size_t(i)] += count;
        }
    }
    return result;
}

std::vector<Row> Periods(TDatabase &db, Table table, int year)
{
    // Monthly tables group by "yyyy-mm" (7 characters); the yearly table groups by "yyyy" (4).
    const bool monthly = table == Table::Monthly;
    const int width = monthly ? 7 : 4;
    // A month's table reads the year's rows only.
    const auto bounded = [&](const QString &column) {
        // Only the monthly table restricts to the chosen year. The yearly table reads every year,
        // so `year` is unused there.
        return monthly ? QStringLiteral(" and %1>=%2 and %1<%3")
                             .arg(column, db.DateLiteral(QDate(year, 1, 1)),
                                  db.DateLiteral(QDate(year + 1, 1, 1)))
                       : QString();
    };
    const QMap<QString, qint64> added =
        PerPeriod(db, QStringLiteral("archives a"), QStringLiteral("a.Arcdate"), width,
                  bounded(QStringLiteral("a.Arcdate")));
    const QMap<QString, qint64> lent = PerPeriod(db, QStringLiteral("lends"), QStringLiteral("Lendate"),
                                                 width, bounded(QStringLiteral("Lendate")));
    const QMap<QString, qint64> returned =
        PerPeriod(db, QStringLiteral("lends"), QStringLiteral("Returndate"), width,
                  bounded(QStringLiteral("Returndate")));
    const QMap<QString, qint64> destroyed = PerPeriod(db, DestroyedFrom, QStringLiteral("b.Confirmed"), width,
                                                      bounded(QStringLiteral("b.Confirmed")));

    QStringList periods;
    // A monthly table always has twelve rows, even months with no activity.
    if (monthly) {
        for (int month = 1; month <= 12; ++month)
            periods << QStringLiteral("%1-%2").arg(year).arg(month, 2, 10, QLatin1Char('0'));
    } else {
        // A yearly table lists each year that appears in any of the four counts, in ascending text
        // order. Only keys that read as a whole number are kept.
        QMap<QString, bool> years;
        for (const auto *counts : {&added, &lent, &returned, &destroyed}) {
            for (auto it = counts->cbegin(); it != counts->cend(); ++it)
                years.insert(it.key(), true);
        }
        for (auto it = years.cbegin(); it != years.cend(); ++it) {
            bool ok = false;
            it.key().toInt(&ok);
            if (ok)
                periods << it.key();
        }
    }
    const std::vector<qint64> overdue = OverdueAt(db, periods, width);
    std::vector<Row> rows;
    for (int i = 0; i < periods.size(); ++i) {
        const QString &p = periods[i];
        // For a monthly period, p.mid(5) takes the month part of "yyyy-mm", so "03" is shown as
        // 3月.
        rows.push_back(
            {monthly ? QStringLiteral("%1月").arg(p.mid(5).toInt()) : QStringLiteral("%1年").arg(p),
             {added.value(p), lent.value(p), returned.value(p), overdue[size_t(i)], destroyed.value(p)}});
    }
    return rows;
}

// Answers 0 when the statement returns no row or a null first column.
qint64 Count(TDatabase &db, const QString &statement)
{
    TDataSet rows;
    ReadRows(db, statement, {}, rows);
    rows.First();
    return rows.Eof() || rows.Field(0)->IsNull() ? 0 : rows.Field(0)->AsLargeInt();
}

// The year's figures cover the span from the start of the year up to, but not including, the start
// of the next.
std::vector<Row> YearFigures(TDatabase &db, int year)
{
    const QString start = db.DateLiteral(QDate(year, 1, 1));
    const QString end = db.DateLiteral(QDate(year + 1, 1, 1));
    const auto in = [&](const QString &column) {
        return QStringLiteral("%1>=%2 and %1<%3").arg(column, start, end);
    };
    // One read of the archives and one of the lendings, each counting several figures.
    TDataSet archives;
    // An archive counts as held at year end when it was filed before the next year or has no
    // filing date, and it is either not destroyed or destroyed by a batch confirmed at or after
    // that end. An archive whose batch row is missing leaves b.Confirmed null, so it does not
    // count.
    ReadRows(
        db,
        QStringLiteral(
            "select sum(case when (a.Arcdate is null or a.Arcdate<%1) and (a.DestroyId is null or "
            "b.Confirmed>=%1) then 1 else 0 end) as held, sum(case when %2 then 1 else 0 end) as added from "
            "archives a left join destroybatch b on a.DestroyId=b.Id")
            .arg(end, in(QStringLiteral("a.Arcdate"))),
        {}, archives);
    archives.First();
    const qint64 holdings = archives.Field(0)->IsNull() ? 0 : archives.Field(0)->AsLargeInt();
    const qint64 added = archives.Field(1)->IsNull() ? 0 : archives.Field(1)->AsLargeInt();
    const qint64 destroyed = Count(db, QStringLiteral("select count(*) from %1 where %2")
                                           .arg(DestroyedFrom, in(QStringLiteral("b.Confirmed"))));
    TDataSet lends;
    // Only lendings lent or returned within the year are read. Archives lent counts distinct ArcId
    // values, and persons counts distinct non-empty borrowers, both among those lent in the year.
    ReadRows(db,
             QStringLiteral(
                 "select sum(case when %1 then 1 else 0 end) as lent, sum(case when %2 then 1 else 0 "
                 "end) as returned, count(distinct case when %1 then ArcId end) as archives, "
                 "count(distinct case when %1 and Borrower<>'' then Borrower end) as persons from lends "
                 "where %1 or %2")
                 .arg(in(QStringLiteral("Lendate")), in(QStringLiteral("Returndate"))),
             {}, lends);
    lends.First();
    const auto figure = [&lends](int column) {
        return lends.Field(column)->IsNull() ? qint64(0) : lends.Field(column)->AsLargeInt();
    };
    const qint64 lent = figure(0);
    const qint64 returned = figure(1);
    const qint64 archivesLent = figure(2);
    const qint64 persons = figure(3);
    // Overdue at year end is the yearly OverdueAt evaluated for this single year.
    const qint64 overdue = OverdueAt(db, {QString::number(year)}, 4).front();
    // Only the first number of each Row is set; the other slots of the array are zero.
    const auto row = [](const char *name, qint64 value) { return Row{QString::fromUtf8(name), {value}}; };
    return {row("年末馆藏(件)", holdings),     row("本年新增(件)", added),
            row("本年销毁(件)", destroyed),    row("借阅(次)", lent),
            row("借阅档案(件)", archivesLent), row("归还(次)", returned),
            row("年末逾期未还(次)", overdue),  row("利用人数(人)", persons)};
}

} // namespace

// The three codes are the same ones that Retention stores. Anything else, including empty text,
// reads as "未定".
QString RetentionName(const QString &code)
{
    const QString c = code.trimmed().toUpper();
    if (c == QLatin1String("Y"))
        return QStringLiteral("永久");
    if (c == QLatin1String("D30"))
        return QStringLiteral("定期30年");
    if (c == QLatin1String("D10"))
        return QStringLiteral("定期10年");
    return QStringLiteral("未定");
}

// Only the Monthly and YearReport titles include the year.
QString Title(Table table, int year)
{
    switch (table) {
    case Table::ByCategory:
        return QStringLiteral("馆藏档案按分类统计");
    case Table::ByYear:
        return QStringLiteral("馆藏档案按年度统计");
    case Table::ByRetention:
        return QStringLiteral("馆藏档案按保管期限统计");
    case Table::BySecurity:
        return QStringLiteral("馆藏档案按保密级别统计");
    case Table::Monthly:
        return QStringLiteral("%1年各月档案工作统计").arg(year);
    case Table::Yearly:
        return QStringLiteral("历年档案工作统计");
    case Table::YearReport:
        return QStringLiteral("%1年度档案工作统计").arg(year);
    }
    return {};
}

// Each case calls Shape before Put. The caption list decides how many number columns show: two for
// holdings, five for work, and one for the year report. Tables not tied to a year ignore `year`.
void Fill(TDatabase &db, Table table, int year, TDataSet &out)
{
    const QStringList holdings = {QStringLiteral("件数"), QStringLiteral("份数")};
    const QStringList work = {QStringLiteral("新增"), QStringLiteral("借出"), QStringLiteral("归还"),
                              QStringLiteral("逾期"), QStringLiteral("销毁")};
    switch (table) {
    case Table::ByCategory:
        Shape(out, QStringLiteral("分类"), holdings);
        Put(out, Holdings(db, table));
        return;
    case Table::ByYear:
        Shape(out, QStringLiteral("年度"), holdings);
        Put(out, Holdings(db, table));
        return;
    case Table::ByRetention:
        Shape(out, QStringLiteral("保管期限"), holdings);
        Put(out, Holdings(db, table));
        return;
    case Table::BySecurity:
        Shape(out, QStringLiteral("保密级别"), holdings);
        Put(out, Holdings(db, table));
        return;
    case Table::Monthly:
        Shape(out, QStringLiteral("月份"), work);
        Put(out, Periods(db, table, year));
        return;
    case Table::Yearly:
        Shape(out, QStringLiteral("年度"), work);
        Put(out, Periods(db, table, year));
        return;
    case Table::YearReport:
        Shape(out, QStringLiteral("项目"), {QStringLiteral("数量")});
        Put(out, YearFigures(db, year));
        return;
    }
}

} // namespace Statistics
