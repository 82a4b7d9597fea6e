#pragma once
// The figures an archive office reports: holdings by category, year, retention period and
// security level; archives added, lent, returned, overdue and destroyed per month of a year and
// per year; and one year's report. Every table is counted by the database (grouped aggregates),
// so it stays quick on a large register.
//
// What counts:
//   holdings   archives not destroyed (archives.DestroyId is null); at a year's end, those filed
//              by then (or without a filing date) and not destroyed by a batch confirmed by then;
//   added      archives by their filing date (Arcdate): the day an archive enters the holdings.
//              Archives without a filing date count in the holdings but in no period. (The
//              operation log is no measure: an import logs one entry for all its archives.);
//   destroyed  archives of a destruction batch, by the day the batch was confirmed;
//   lent       lendings by their lending date; returned: by their return date;
//   overdue    lendings out at the period's end (lent before it, not returned before it) whose
//              due date lies before it;
//   persons served  distinct borrowers of the lendings of the year.

#include <QString>
#include <QStringList>

class TDataSet;
class TDatabase;

namespace Statistics {

enum class Table {
    ByCategory,  // 分类: 件数, 份数
    ByYear,      // 年度 of the filing date: 件数, 份数
    ByRetention, // 保管期限: 件数, 份数
    BySecurity,  // 保密级别: 件数, 份数
    Monthly,     // the months of a year: 新增, 借出, 归还, 逾期, 销毁
    Yearly,      // every year with figures: the same columns
    YearReport,  // one year: 项目, 数量
};

// The title of the table, e.g. "按分类统计馆藏", "2024年各月统计".
QString Title(Table table, int year);

// The uniform shape of every table: a text column Item and the number columns N1 to N5 (the
// ones a table does not use are hidden), captions as the table names them. A report template
// and the grid read them all alike.
inline constexpr int NumberColumns = 5;

// Fills `out` with the table; `year` is the year of Monthly and YearReport.
void Fill(TDatabase &db, Table table, int year, TDataSet &out);

// The Chinese name of a retention code: Y 永久, D30 定期30年, D10 定期10年, anything else 未定.
QString RetentionName(const QString &code);

} // namespace Statistics
