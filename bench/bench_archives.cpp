// A register of a million archives, timed as a user meets it: the "全部" list read into the
// data set, the main window's first rows after the log-in, the keyword search, a sort and a
// filter of the loaded rows, and the start-up to the log-in. Each goal is printed with the
// program's time, the yardstick's time and their ratio, and the peak memory.
//
// Usage: bench_archives [--rows N] [--dir DIR] [--engine sqlite|postgresql] [--pg CONNECTION]
//                       [--only list|keyword|sort|appraisal|statistics|startup|older|import]
//
// The SQLite database DIR/archives-N.db (default DIR: the system's temporary directory) is
// made on the first run and reused after. PostgreSQL takes the server of CONNECTION (default:
// $PZARC_TEST_PG) and a database pzarc_bench_N on it, made on the first run.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "ArchiveImporter.h"
#include "ArchiveList.h"
#include "DataGrids.h"
#include "Database.h"
#include "Login.h"
#include "MainFrm.h"
#include "Paths.h"
#include "ProcessSetup.h"
#include "Retention.h"
#include "Schema.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "SheetImport.h"
#include "SqlDialect.h"
#include "Startup.h"
#include "Statistics.h"
#include "WorkbookReader.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTimer>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include <functional>
#include <malloc.h>
#include <unistd.h>

namespace {

// Set once in main from --rows; it is used only to turn a keyword search's hit count into a
// percentage of the register.
size_t g_rows = 0; // archives in the register

// The timer must have been started; nanoseconds are divided down so each goal reports fractional
// seconds.
double Seconds(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Reads Linux's /proc/self/status and takes the first number after the key, which the kernel gives
// in kB, so "VmHWM:   123456 kB" yields 123456 × 1024 bytes. The key carries its colon so "VmRSS:"
// cannot match a longer name. If the file cannot be opened or the key is absent, 0 is returned,
// and every memory figure and ratio built on it then prints as 0.
qint64 StatusBytes(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Trimming first drops the tab and padding after the key, so the first space-separated piece
    // is the number itself.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

double MiB(qint64 bytes)
{
    return double(bytes) / 1048576.0;
}

// Prints one fixed-width line per measurement. The ratio is program ÷ yardstick: below 1 the
// program beats the yardstick, and when the yardstick is a "limit" it is the share of the allowed
// time used. A yardstick of 0 prints a ratio of 0 instead of dividing. The flush makes each line
// appear at once even when stdout is a pipe and later goals run for minutes.
void Report(const char *goal, const char *what, double program, double yardstick, const char *yardstickName)
{
    std::printf("%-3s %-44s program %8.3f s   %-18s %8.3f s   ratio %7.2f\n", goal, what, program,
                yardstickName, yardstick, yardstick > 0 ? program / yardstick : 0.0);
    std::fflush(stdout);
}

// Deterministic rows that look like an office's register.
class ArchiveMaker
{
public:
    // One archive's columns, in the order the archives inserts bind them; cataId is a QVariant so
    // a row with no category can carry a null.
    struct Row
    {
        int id;
        QVariant cataId;
        QString code, name, arcdept, arcman, arcdate, security;
        int copys;
        QString layplace, filepath;
        qint64 filebyte;
        QString notes;
        QString retention;
    };

    // Every column is drawn from m_random in a fixed order, so a row depends on how many rows were
    // made before it, not on its id alone. Two makers called for ids 1, 2, 3… in turn therefore
    // yield the same rows, which is why the SQLite register, the PostgreSQL one and the import's
    // first 100,000 rows match. Adding or reordering a draw changes all later columns and rows,
    // while an existing register file is reused unchanged.
    Row Make(int id)
    {
        static const QStringList words = {"合同", "档案", "管理", "借阅",     "文件",   "报告",   "会议",
                                          "纪要", "通知", "办法", "project",  "budget", "Annual", "report",
                                          "Plan", "北京", "上海", "contract", "Notice", "审计"};
        static const QStringList names = {"张三", "李四", "王五", "赵六", "Smith", "Brown", "陈晓明", "刘洋"};
        static const QStringList depts = {"办公室", "财务部", "人事部", "技术部", "Sales", "市场部"};
        static const QStringList levels = {"秘密", "机密", "绝密", "公开", ""};
        // bounded(n) returns 0…n-1, so each entry of the list is equally likely.
        const auto pick = [&](const QStringList &list) {
            return list[int(m_random.bounded(quint32(list.size())))];
        };
        Row row;
        row.id = id;
        // The periods in turn, outside the random sequence, so the other columns stay as before.
        row.retention =
            QStringList{QStringLiteral("Y"), QStringLiteral("D30"), QStringLiteral("D10")}[id % 3];
        // About one row in twenty gets no category; the others get 1…300, the ids of the 300 catas
        // rows, so the left join finds a name for them.
        row.cataId = m_random.bounded(20u) == 0 ? QVariant() : QVariant(int(1 + m_random.bounded(300u)));
        // For example id 1234 with a drawn 7 gives "PZ07-0001234"; the seven-digit id keeps codes
        // distinct up to 9,999,999 rows.
        row.code = QStringLiteral("PZ%1-%2")
                       .arg(m_random.bounded(100u), 2, 10, QLatin1Char('0'))
                       .arg(id, 7, 10, QLatin1Char('0'));
        // Two to four words, then one rare word and a number from 0 to 9999, so names repeat words
        // often but the full text seldom.
        const int words3 = 2 + int(m_random.bounded(3u));
        for (int i = 0; i < words3; ++i)
            row.name += pick(words);
        // A word of a long list, each in about 3% of the names: a rarer Chinese search.
        static const QStringList rare = {"审批", "验收", "招标", "采购", "预算", "决算", "工资", "考勤",
                                         "培训", "安全", "消防", "保密", "基建", "设备", "车辆", "后勤",
                                         "宣传", "统战", "纪检", "信访", "法务", "税务", "审查", "评估",
                                         "监督", "稽核", "外事", "教育", "卫生", "环保"};
        row.name += pick(rare);
        row.name += QString::number(m_random.bounded(10000u));
        row.arcdept = pick(depts);
        row.arcman = pick(names);
        // Days 0…7299 from 2000-01-01 spread the dates over about twenty years; one row in five
        // gets a " 10:MM:00" time, so the column mixes date and date-time texts.
        const QDate day = QDate(2000, 1, 1).addDays(m_random.bounded(7300u));
        row.arcdate = day.toString(QStringLiteral("yyyy-MM-dd"));
        if (m_random.bounded(5u) == 0)
            row.arcdate += QStringLiteral(" 10:%1:00").arg(m_random.bounded(60u), 2, 10, QLatin1Char('0'));
        row.security = pick(levels);
        row.copys = 1 + int(m_random.bounded(5u));
        row.layplace = QStringLiteral("档案室%1号柜").arg(1 + m_random.bounded(50u));
        // Two rows in five get a path built from the name with backslashes, which the keyword
        // "C:\docs\审计" searches for.
        row.filepath =
            m_random.bounded(5u) < 2 ? QStringLiteral("C:\\docs\\%1.pdf").arg(row.name) : QString();
        // Sizes run from 1000 to 10,000,999 bytes.
        row.filebyte = 1000 + m_random.bounded(10000000u);
        // Zero to three repeats, so about a quarter of the rows have empty notes.
        row.notes = QStringLiteral("备注").repeated(int(m_random.bounded(4u)));
        return row;
    }

private:
    // A fixed seed, so every run and every maker draws the same sequence.
    QRandomGenerator m_random{20130110};
};

// ---- SQLite: the database and the C-API yardsticks ----

void Check(int rc, sqlite3 *db, const char *what)
{
    // OK, DONE and ROW are the results a successful open, exec or step returns; any other code
    // prints the connection's message and ends the whole process with status 1.
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
        std::exit(1);
    }
}

// SQLITE_TRANSIENT makes SQLite copy the UTF-8 bytes during the call, which is needed because the
// QByteArray is destroyed when this function returns.
void BindText(sqlite3_stmt *stmt, int at, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    sqlite3_bind_text(stmt, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

// Builds the register once: the delivered schema, then 300 categories, the archives and loans for
// three tenths of them. All inserts share one transaction, so SQLite writes the file once at the
// commit rather than after every row.
void MakeSqliteDatabase(const QString &path, int rows)
{
    std::printf("making %s with %d archives (once)...\n", qPrintable(path), rows);
    std::fflush(stdout);
    Schema::CreateDeliveredDatabase(path);
    sqlite3 *db = nullptr;
    Check(sqlite3_open(QFile::encodeName(path).constData(), &db), db, "open");
    Check(sqlite3_exec(db, "begin", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt *cata = nullptr;
    Check(sqlite3_prepare_v2(
              db, "insert into catas (Id, Code, Name, Note, SlfId, PrtId) values (?, ?, ?, '', ?, 0)", -1,
              &cata, nullptr),
          db, "catas");
    for (int i = 1; i <= 300; ++i) {
        sqlite3_bind_int(cata, 1, i);
        BindText(cata, 2, QStringLiteral("%1.").arg(i));
        BindText(cata, 3, QStringLiteral("分类%1").arg(i));
        sqlite3_bind_int(cata, 4, i);
        Check(sqlite3_step(cata), db, "cata");
        sqlite3_reset(cata);
    }
    sqlite3_finalize(cata);
    sqlite3_stmt *insert = nullptr;
    Check(sqlite3_prepare_v2(
              db,
              "insert into archives (Id, CataId, Code, Name, Arcdept, Arcman, Arcdate, Security, Copys, "
              "Layplace, Filepath, Filebyte, Notes, Retention) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
              "?, ?, ?)",
              -1, &insert, nullptr),
          db, "archives");
    ArchiveMaker maker;
    // Ids run 1…rows in order, the same order MakePgDatabase uses, so both engines hold identical
    // archives.
    for (int id = 1; id <= rows; ++id) {
        const ArchiveMaker::Row row = maker.Make(id);
        sqlite3_bind_int(insert, 1, id);
        if (row.cataId.isNull())
            sqlite3_bind_null(insert, 2);
        else
            sqlite3_bind_int(insert, 2, row.cataId.toInt());
        BindText(insert, 3, row.code);
        BindText(insert, 4, row.name);
        BindText(insert, 5, row.arcdept);
        BindText(insert, 6, row.arcman);
        BindText(insert, 7, row.arcdate);
        BindText(insert, 8, row.security);
        sqlite3_bind_int(insert, 9, row.copys);
        BindText(insert, 10, row.layplace);
        BindText(insert, 11, row.filepath);
        sqlite3_bind_int64(insert, 12, row.filebyte);
        BindText(insert, 13, row.notes);
        BindText(insert, 14, row.retention);
        Check(sqlite3_step(insert), db, "archive");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_stmt *lend = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "insert into lends values (?, ?, '2013-01-10', '借阅人', '借阅部门', '批准人', "
                             "'2013-02-10', null, '')",
                             -1, &lend, nullptr),
          db, "lends");
    // The loan count is rows × 3 / 10, and each loan's archive is 1 + (id × 7919) mod rows; with
    // 1000 rows, loan 1 goes to archive 920. Two loans may land on the same archive.
    for (int id = 1; id <= rows * 3 / 10; ++id) {
        sqlite3_bind_int(lend, 1, id);
        sqlite3_bind_int(lend, 2, 1 + (id * 7919) % rows);
        Check(sqlite3_step(lend), db, "lend");
        sqlite3_reset(lend);
    }
    sqlite3_finalize(lend);
    Check(sqlite3_exec(db, "commit", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

// Steps the statement with SQLite's own interface and touches every column: what the
// database itself costs.
double SqliteStep(sqlite3 *db, const QString &statement, std::vector<int> *ids = nullptr)
{
    // The timer covers prepare, every step and finalize, so the yardstick pays for planning as the
    // program does. When ids is given it receives column 0 of each row, which for ArchiveStatement
    // is a.Id.
    QElapsedTimer timer;
    timer.start();
    const QByteArray text = statement.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    Check(sqlite3_prepare_v2(db, text.constData(), -1, &stmt, nullptr), db, "prepare");
    qint64 touched = 0;
    int rc;
    // Steps until the result is no longer ROW; Check then accepts DONE and exits on any error.
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        const int columns = sqlite3_column_count(stmt);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_INTEGER:
                touched += sqlite3_column_int64(stmt, c);
                break;
            case SQLITE_FLOAT:
                touched += qint64(sqlite3_column_double(stmt, c));
                break;
            case SQLITE_NULL:
                break;
            default:
                // Text and blob values: asking for the text and its length makes SQLite produce
                // the value; an empty text contributes its terminating zero.
                touched += *sqlite3_column_text(stmt, c) + sqlite3_column_bytes(stmt, c);
                break;
            }
        }
        if (ids)
            ids->push_back(sqlite3_column_int(stmt, 0));
    }
    Check(rc, db, "step");
    sqlite3_finalize(stmt);
    const double seconds = Seconds(timer);
    // The sum is used in a branch that can print, so the column reads that build it remain part of
    // the program's observable work.
    if (touched == 42)
        std::printf(" ");
    return seconds;
}

// Keeps the fastest of the runs, the one least disturbed by other load; with zero runs it returns
// 1e9.
template <class F> double Best(int runs, F step)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i)
        best = std::min(best, step());
    return best;
}

// Ids in the data set's own row order; the keyword check compares them with the scan's ids ordered
// by a.Id, so both lists must come out in the same order to be equal.
std::vector<int> ListIds(TDataSet &dataSet)
{
    std::vector<int> ids;
    const int id = dataSet.FieldByName(QStringLiteral("Id"))->Index();
    for (int row = 0; row < dataSet.RecordCount(); ++row)
        ids.push_back(dataSet.ValueAt(row, id).toInt());
    return ids;
}

// The where text is pasted in as it stands, so it must be empty or begin with "where". The left
// join keeps archives with a null CataId, giving them a null CataName, and the order by a.Id lets
// id lists be compared element by element.
QString ArchiveStatement(const QString &where)
{
    return QStringLiteral("select a.*, t.Name as CataName  from (archives a left join catas t on "
                          "a.CataId=t.Id)  %1 order by a.Id")
        .arg(where);
}

// ---- the goals ----

void ListGoal(const std::function<double(const QString &)> &yardstick, const char *yardstickName,
              qint64 tableBytes)
{
    // The set reads in portions, but FinishLoading is inside the timed part, so the program's time
    // covers every row, not only the first portion.
    TArchiveSet set;
    set.SetReadInPortions(true);
    double program = 1e9;
    int rows = 0;
    // Two runs, keeping the faster; closing the data set first makes the second run read the rows
    // again.
    for (int run = 0; run < 2; ++run) {
        set.DataSet()->Close();
        QElapsedTimer timer;
        timer.start();
        set.Where() = {};
        set.Where().CataCode = CataCodeAll;
        set.Query();
        set.DataSet()->FinishLoading();
        program = std::min(program, Seconds(timer));
        rows = set.DataSet()->RecordCount();
    }
    // SqlText is the statement the set itself ran, so the yardstick reads exactly the same rows.
    const double base = Best(2, [&] { return yardstick(set.SqlText()); });
    std::printf("    rows read: %d\n", rows);
    Report("1", "open the \"全部\" list into the data set", program, base, yardstickName);
    // VmHWM is the high-water mark of the whole process so far, so it also counts whatever ran
    // earlier in this process.
    const qint64 peak = StatusBytes("VmHWM:");
    std::printf("1   peak memory %.1f MiB   archive table on disk %.1f MiB   ratio %.2f\n", MiB(peak),
                MiB(tableBytes), tableBytes > 0 ? double(peak) / double(tableBytes) : 0.0);
}

// Every statistics table, counted by the database as the statistics window shows it.
void StatisticsGoal()
{
    // Seven tables, each filled for the year 2013 and reported against a one-second limit, so the
    // ratio is the share of that second used.
    const Statistics::Table tables[] = {Statistics::Table::ByCategory,  Statistics::Table::ByYear,
                                        Statistics::Table::ByRetention, Statistics::Table::BySecurity,
                                        Statistics::Table::Monthly,     Statistics::Table::Yearly,
                                        Statistics::Table::YearReport};
    for (const Statistics::Table table : tables) {
        TDataSet rows;
        const double program = Best(2, [&] {
            QElapsedTimer timer;
            timer.start();
            Statistics::Fill(*Database, table, 2013, rows);
            return Seconds(timer);
        });
        Report("7", qPrintable(Statistics::Title(table, 2013)), program, 1.0, "limit");
    }
}

// The appraisal of one year: the archives whose ten years ran out in 2010 (those filed in
// 2000), read into the window's list, against the database's own time for the statement.
void AppraisalGoal(const std::function<double(const QString &)> &yardstick, const char *yardstickName)
{
    // Appraises as of the end of 2010; two runs, the faster kept, each after closing the data set
    // so it is read again.
    TAppraisalSet set;
    const QDate date(2010, 12, 31);
    double program = 1e9;
    for (int run = 0; run < 2; ++run) {
        set.DataSet()->Close();
        QElapsedTimer timer;
        timer.start();
        set.Query(date);
        program = std::min(program, Seconds(timer));
    }
    const double base = Best(2, [&] { return yardstick(set.SqlText()); });
    std::printf("    rows due: %d\n", set.DataSet()->RecordCount());
    Report("8", "the appraisal list of a year (goal: under 1 s)", program, base, yardstickName);
}

void SortFilterGoal()
{
    // The whole list is loaded, then shown in an offscreen grid; the processEvents before timing
    // lets the grid lay out and paint once, so that first paint is not counted in any step.
    TArchiveSet set;
    set.Where() = {};
    set.Query();
    TDataSet &ds = *set.DataSet();
    TpzDBGrid grid;
    grid.SetDataSet(&ds);
    grid.resize(1000, 600);
    grid.show();
    QCoreApplication::processEvents();
    const int title = ds.FieldByName(QStringLiteral("Name"))->Index();
    // Each timed step also drains events and forces a repaint, so the time includes redrawing the
    // visible rows, not only reordering the data.
    const auto timed = [&](const std::function<void()> &step) {
        QElapsedTimer timer;
        timer.start();
        step();
        QCoreApplication::processEvents();
        grid.viewport()->repaint();
        return Seconds(timer);
    };
    Report("4", "sort by a title click (档案名称)", timed([&] { grid.TitleClick(title); }), 0.5, "limit");
    Report("4", "sort descending by a second click", timed([&] { grid.TitleClick(title); }), 0.5, "limit");
    // A third, untimed click before the filter is measured; each timed step is held to half a
    // second.
    grid.TitleClick(title);
    Report("4", "filter Name like '%合同%'", timed([&] {
               ds.SetFilter(QStringLiteral("Name like '%合同%'"));
               ds.SetFiltered(true);
           }),
           0.5, "limit");
    // The filter is switched off again once timed.
    ds.SetFiltered(false);
}

// The rest of a list read in portions while the event loop runs, as the window reads it: how
// long it takes and the longest the loop went without turning.
struct Background
{
    // Seconds until the data set stopped loading.
    double seconds;
    // The longest gap in milliseconds between two beats of the 5 ms timer.
    qint64 longestPause;
};

// A 5 ms timer measures the time since its previous beat; a portion that blocks the loop for 120
// ms makes the next beat see about 120, while a loop that never stalls shows about 5. Events are
// processed for up to 50 ms at a time until Loading() turns false; a stall after the last beat is
// not counted.
Background ReadTheRest(TDataSet &rows)
{
    QElapsedTimer pause;
    pause.start();
    qint64 longest = 0;
    QTimer beat;
    beat.setInterval(5);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        longest = std::max(longest, pause.elapsed());
        pause.restart();
    });
    beat.start();
    QElapsedTimer rest;
    rest.start();
    while (rows.Loading())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return {Seconds(rest), longest};
}

// For each keyword the program's search through TArchiveSet is timed, then its where text is run
// as a plain LIKE scan and again with the engine's keyword narrowing added. The scan runs once and
// the indexed form best of three; the ids of all three must match for "yes".
void KeywordGoal(const std::function<double(const QString &, std::vector<int> *)> &database, bool sqlite)
{
    // Codes, Chinese runs of three and more, of two (the commonest Chinese search) and of one,
    // Latin words, and letters beside Chinese characters.
    const QStringList keywords = {QStringLiteral("PZ12-0001234"),
                                  QStringLiteral("合同档案管理"),
                                  QStringLiteral("C:\\docs\\审计"),
                                  QStringLiteral("Annual report"),
                                  QStringLiteral("审计"),
                                  QStringLiteral("稽核"),
                                  QStringLiteral("稽"),
                                  QStringLiteral("2号柜")};
    const SqlEngine engine = sqlite ? SqlEngine::SQLite : SqlEngine::PostgreSQL;
    for (const QString &keyword : keywords) {
        TArchiveSet set;
        set.Where() = {};
        set.Where().Keyword = keyword;
        QElapsedTimer timer;
        timer.start();
        set.Query();
        set.DataSet()->FinishLoading();
        const double program = Seconds(timer);
        const std::vector<int> listed = ListIds(*set.DataSet());
        const QString where = ArchiveGateway::ListWhereText(set.Where(), Database->Dialect());
        const QString scan = ArchiveStatement(where);
        const QString indexed = ArchiveStatement(
            where + ArchiveGateway::KeywordNarrowing(keyword, engine, Database->CommonKeywordCharacters()));
        // found is cleared inside each run, so after Best it holds one run's ids rather than three
        // copies.
        std::vector<int> scanned, found;
        const double scanTime = database(scan, &scanned);
        const double indexTime = Best(3, [&] {
            found.clear();
            return database(indexed, &found);
        });
        // The share is of the whole register, e.g. 30,000 rows of 1,000,000 prints 3.0%; max with
        // 1 keeps an empty register from dividing by zero.
        std::printf("    keyword '%s': %zu rows (%.1f%%); same rows as the LIKE scan: %s\n",
                    qPrintable(keyword), found.size(),
                    100.0 * double(found.size()) / double(std::max<size_t>(1, g_rows)),
                    found == scanned && listed == scanned ? "yes" : "NO");
        Report("3", "keyword search, database time (indexed)", indexTime, scanTime, "LIKE scan");
        // The index's own part: the keys of the rows holding the keyword's tokens, before a row
        // is read (on SQLite; the server's index answers inside its plan).
        if (sqlite) {
            // Here the narrowing is asked for without the common characters. An empty narrowing
            // means the keyword has no index part, and the lookup is skipped.
            const QString narrowing = ArchiveGateway::KeywordNarrowing(keyword, engine, {});
            if (!narrowing.isEmpty()) {
                // Takes the text after "match " (six characters) up to the narrowing's last
                // character, which is dropped, and runs it against archives_fts alone.
                const QString match =
                    narrowing.mid(narrowing.indexOf(QLatin1String("match ")) + 6).chopped(1);
                std::vector<int> ids;
                const double idTime = Best(3, [&] {
                    ids.clear();
                    return database(
                        QStringLiteral("select rowid from archives_fts where archives_fts match %1")
                            .arg(match),
                        &ids);
                });
                std::printf("    index lookup: %zu row keys for %zu rows found\n", ids.size(), found.size());
                Report("3", "keyword search, index lookup", idTime, scanTime, "LIKE scan");
            }
        }
        // The full search through the set is held to 0.3 s.
        Report("3", "keyword search through TArchiveSet", program, 0.3, "limit");
        // As the main window searches: the first rows at once, the rest while it answers.
        TArchiveSet shown;
        // A second set reads in portions as the window does: Query's return marks the first rows,
        // and ReadTheRest times the remainder with the event loop running.
        shown.SetReadInPortions(true);
        shown.Where() = {};
        shown.Where().Keyword = keyword;
        timer.restart();
        shown.Query();
        const double firstRows = Seconds(timer);
        const Background rest = ReadTheRest(*shown.DataSet());
        Report("3", "keyword search to the window's first rows", firstRows, 0.3, "limit");
        std::printf("    then the rest (%d rows) in %.3f s, longest pause of the window %lld ms\n",
                    shown.DataSet()->RecordCount(), rest.seconds, rest.longestPause);
    }
}

// Goal 6: importing 100,000 rows from a .csv file as the wizard does (read, map by titles,
// review, save), against inserting the same rows into an empty register in one transaction
// with SQLite's own interface and filling the keyword index for them in one statement.
void ImportGoal(const QString &dir, int count)
{
    // The working directory and everything in it are removed when work goes out of scope at the
    // end of the function.
    QTemporaryDir work(QDir(dir).filePath(QStringLiteral("import-XXXXXX")));
    const QString csv = work.filePath(QStringLiteral("archives.csv"));
    // A fresh maker from id 1 repeats the register's first rows, so the file holds known,
    // realistic data.
    ArchiveMaker maker;
    std::vector<ArchiveMaker::Row> rows;
    for (int id = 1; id <= count; ++id)
        rows.push_back(maker.Make(id));
    {
        QFile file(csv);
        file.open(QIODevice::WriteOnly);
        // Ten columns under Chinese titles; Id, CataId, Filebyte and Retention are not written.
        QByteArray text =
            "档案编号,档案名称,归档部门,归档人,归档日期,保密级别,档案份数,存放地点,电子文档,备注\n";
        // Each text is quoted with inner quotes doubled, e.g. a"b becomes "a""b"; the copy count
        // is written bare as a number.
        const auto cell = [](const QString &value) {
            return QLatin1Char('"') + QString(value).replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                   QLatin1Char('"');
        };
        for (const ArchiveMaker::Row &r : rows)
            text +=
                QStringList{cell(r.code),     cell(r.name),     cell(r.arcdept),          cell(r.arcman),
                            cell(r.arcdate),  cell(r.security), QString::number(r.copys), cell(r.layplace),
                            cell(r.filepath), cell(r.notes)}
                    .join(QLatin1Char(','))
                    .toUtf8() +
                '\n';
        file.write(text);
    }

    // The floor.
    const QString floorPath = work.filePath(QStringLiteral("floor.db"));
    Schema::CreateDeliveredDatabase(floorPath);
    sqlite3 *db = nullptr;
    Check(sqlite3_open(QFile::encodeName(floorPath).constData(), &db), db, "open");
    QElapsedTimer timer;
    timer.start();
    // "begin immediate" takes the write lock at once. archives_fts_built.Upto is set to 0 here and
    // to the largest 64-bit integer after the index is filled, both inside the one transaction, so
    // the floor does the index bookkeeping as well as the inserts.
    Check(sqlite3_exec(db, "begin immediate; update archives_fts_built set Upto = 0", nullptr, nullptr,
                       nullptr),
          db, "begin");
    sqlite3_stmt *insert = nullptr;
    Check(
        sqlite3_prepare_v2(db,
                           "insert into archives(Id, Code, Name, Arcdept, Arcman, Arcdate, Security, Copys, "
                           "Layplace, Filepath, Notes) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr),
        db, "prepare");
    // Binds the same eleven values the file carries, with Id, in one prepared statement reused for
    // every row.
    for (const ArchiveMaker::Row &r : rows) {
        sqlite3_bind_int(insert, 1, r.id);
        BindText(insert, 2, r.code);
        BindText(insert, 3, r.name);
        BindText(insert, 4, r.arcdept);
        BindText(insert, 5, r.arcman);
        BindText(insert, 6, r.arcdate);
        BindText(insert, 7, r.security);
        sqlite3_bind_int(insert, 8, r.copys);
        BindText(insert, 9, r.layplace);
        BindText(insert, 10, r.filepath);
        BindText(insert, 11, r.notes);
        Check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    // One statement fills the keyword index for all rows at once, then the commit ends the
    // transaction; the timer stops only after the commit.
    Check(sqlite3_exec(
              db,
              "insert into archives_fts(rowid, Code, Name, Arcdept, Arcman, Security, Layplace, Filepath) "
              "select Id, Code, Name, Arcdept, Arcman, Security, Layplace, Filepath from archives; "
              "update archives_fts_built set Upto = 9223372036854775807; commit",
              nullptr, nullptr, nullptr),
          db, "index");
    const double floor = Seconds(timer);
    sqlite3_close(db);

    // The program.
    const QString programPath = work.filePath(QStringLiteral("program.db"));
    Schema::CreateDeliveredDatabase(programPath);
    // The program imports into its own new, empty register; a failed open ends the process.
    if (!Database->Open(QStringLiteral("Provider=SQLite;Data Source=%1").arg(programPath)))
        std::exit(1);
    // The peak is counted from here: the high-water mark starts again at what is resident.
    malloc_trim(0);
    if (QFile marks(QStringLiteral("/proc/self/clear_refs")); marks.open(QIODevice::WriteOnly))
        marks.write("5");
    // The baseline still includes the rows vector, which lives until the function returns.
    const qint64 before = StatusBytes("VmRSS:");
    timer.restart();
    TArchiveImporter importer;
    int appended = 0;
    double read = 0;
    qint64 sheetBytes = 0;
    {
        // The sheet lives only inside this block, so it is destroyed before reviewed is read, and
        // its release counts in the review time.
        TSheet sheet = TWorkbookReader(csv).ReadSheet(0);
        read = Seconds(timer);
        sheetBytes = sheet.StoredBytes();
        std::printf("    after reading: resident +%.1f MiB, peak +%.1f MiB\n",
                    MiB(StatusBytes("VmRSS:") - before), MiB(StatusBytes("VmHWM:") - before));
        QList<TField *> targets;
        const Exchange::TImportHooks hooks = importer.Hooks();
        hooks.GetFields(targets);
        // Columns are matched to the review list's fields by the sheet's titles, and each row is
        // appended through the importer's SetValue hook.
        appended = Exchange::AppendSheetRowsReleasing(sheet, Exchange::PresetMapping(targets, sheet.Titles),
                                                      *importer.ReviewList()->DataSet(), hooks.SetValue);
    }
    // reviewed includes reading; the printed review is reviewed − read and the save is program −
    // reviewed.
    const double reviewed = Seconds(timer);
    // The high-water mark still records the moment the sheet and the review's records were both
    // alive.
    const qint64 peak = StatusBytes("VmHWM:") - before;
    // What the review's records hold, once the sheet they came from is gone and the freed
    // memory has gone back to the system.
    malloc_trim(0);
    // Resident memory after the trim is what the review list's records keep once the sheet is
    // gone.
    const qint64 held = StatusBytes("VmRSS:") - before;
    const bool saved = importer.SaveRows();
    const double program = Seconds(timer);
    std::printf("    import: %d rows, saved %s; read %.2f s, review %.2f s, save %.2f s; sheet %.1f MiB\n",
                appended, saved ? "yes" : "NO", read, reviewed - read, program - reviewed, MiB(sheetBytes));
    // For example a peak of 300 MiB with 150 MiB held gives 2.00, just meeting the goal.
    std::printf(
        "6m  import memory: peak while reading and reviewing %.1f MiB   review records held %.1f MiB   "
        "ratio %.2f (goal <= 2)\n",
        MiB(peak), MiB(held), held > 0 ? double(peak) / double(held) : 0.0);
    Report("6", "import 100,000 rows (.csv)", program, floor, "bulk insert");
    // The register is disconnected so the goals after this one open their own.
    Database->SetConnected(false);
}

// Goal 7: the first start of a register from before the keyword index: the index is built
// with progress before the rows show. A copy of the register without its index stands for it.
void OlderRegisterGoal(const QString &dir, const QString &path)
{
    // Any older copy is removed first because QFile::copy does not overwrite; if the copy still
    // fails the goal is skipped without a report.
    const QString older = QDir(dir).filePath(QStringLiteral("older.db"));
    QFile::remove(older);
    if (!QFile::copy(path, older))
        return;
    sqlite3 *db = nullptr;
    Check(sqlite3_open(QFile::encodeName(older).constData(), &db), db, "open");
    QByteArray strip;
    // Only the drop statements of the SQLite index script are kept, joined with ';', and the
    // user_version is set to 0, so the copy keeps its archives but has no keyword index.
    for (const QString &statement : Schema::KeywordIndexStatements(Schema::Engine::SQLite, true))
        if (statement.startsWith(QLatin1String("drop")))
            strip += statement.toUtf8() + ';';
    Check(sqlite3_exec(db, (strip + "pragma user_version = 0").constData(), nullptr, nullptr, nullptr), db,
          "strip the index");
    sqlite3_close(db);
    // An office's register is on the disk when the program starts, not a copy the system is
    // still writing out: the copy's writing does not count against the build.
    ::sync();

    QElapsedTimer timer;
    timer.start();
    int reports = 0;
    // The lambda captures a local by reference, so the connection is kept and removed after the
    // build; a later progress signal would otherwise write to a dead variable.
    const QMetaObject::Connection told =
        QObject::connect(Database, &TDatabase::KeywordIndexProgress, [&reports](int) { ++reports; });
    if (!Database->Open(QStringLiteral("Provider=SQLite;Data Source=%1").arg(older)))
        std::exit(1);
    // Read right after opening: whether the open left the index build to be done; opened is the
    // part of the total spent inside the connection.
    const bool building = Database->BuildingKeywordIndex();
    const double opened = Seconds(timer);
    Database->FinishKeywordIndex();
    const double program = Seconds(timer);
    QObject::disconnect(told);
    std::printf("    index rebuilt: %s, %d progress reports; the connection took %.3f s of it\n",
                building ? "yes" : "NO", reports, opened);
    // The whole first start, connection plus finished index, is held to 3 s.
    Report("7", "first start of an older register (index)", program, 3.0, "limit");
    Database->SetConnected(false);
    QFile::remove(older);
}

// The program's own start-up, with a data directory that points at the database.
void StartupGoals(const QString &home, const QString &databasePath)
{
    // A link in the data directory points at the register, so the start-up finds it without a
    // copy; cfg.ini gets the delivered configuration.
    QFile::link(databasePath, QDir(home).filePath(QStringLiteral("pzarc.db")));
    QFile config(QDir(home).filePath(QStringLiteral("cfg.ini")));
    config.open(QIODevice::WriteOnly);
    config.write(Schema::DeliveredConfig());
    config.close();

    // Goal 5: to the login dialog, which is cancelled.
    {
        // The first dialog the start-up shows records the time since the timer started and returns
        // 0; the timer is captured by reference, so it reads the time at that moment.
        ScriptedPrompter prompts;
        double toLogin = 0;
        QElapsedTimer timer;
        prompts.OnDialog([&](QDialog &) {
            toLogin = Seconds(timer);
            return 0;
        });
        timer.start();
        RunStartup({});
        Report("5", "start-up to the login", toLogin, 1.0, "limit");
    }
    // Goal 2: logged in from the command line; the first rows, then the rest while the window
    // answers. The very first start of a register also lays down its settings rows, a write
    // that lets the list finish reading first; it is shown apart, and the goal is measured on
    // the start of a register that has been used before, as an office's is.
    for (const bool firstStart : {true, false}) {
        // Two start-ups: first labelled apart as the register's first start, then the same start
        // on a register that has been opened before, which is the one reported as goal 2.
        ScriptedPrompter prompts;
        QElapsedTimer timer;
        timer.start();
        TStartupHooks hooks;
        // The hook runs in place of the event loop; repaint paints at once, so firstRows includes
        // the first paint of the rows.
        hooks.InsteadOfEventLoop = [&](TmainFrm &window) {
            window.repaint();
            const double firstRows = Seconds(timer);
            TDataSet &rows = *window.ArchiveList()->DataSet();
            std::printf("    rows at the first paint: %d\n", rows.LoadedCount());
            Report(firstStart ? "" : "2",
                   firstStart ? "first start of the register, to the rows"
                              : "start-up to the main window with rows",
                   firstRows, 0.5, "limit");
            const Background rest = ReadTheRest(rows);
            std::printf(
                "2   rest of the list in the background: %.3f s, %d rows, longest pause of the window %lld "
                "ms\n",
                rest.seconds, rows.RecordCount(), rest.longestPause);
        };
        RunStartup({QStringLiteral("sa"), QString(), QStringLiteral("x")}, hooks);
    }
}

// Sums the page sizes of the archives table alone through the dbstat table; its indexes have other
// names. If dbstat is not available the prepare fails and 0 is returned, so the ratios built on it
// print 0.
qint64 SqliteTableBytes(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    qint64 bytes = 0;
    if (sqlite3_prepare_v2(db, "select sum(pgsize) from dbstat where name = 'archives'", -1, &stmt,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW)
        bytes = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return bytes;
}

// ---- PostgreSQL ----

QString PgValue(const QVariant &value)
{
    // Null becomes SQL null, and strings are quoted with single quotes doubled, e.g. O'Brien
    // becomes 'O''Brien'; numbers are written as their text.
    if (value.isNull())
        return QStringLiteral("null");
    if (value.typeId() == QMetaType::QString)
        return QLatin1Char('\'') + value.toString().replace(QLatin1Char('\''), QLatin1String("''")) +
               QLatin1Char('\'');
    return value.toString();
}

bool MakePgDatabase(const QString &connection, int rows)
{
    // Works on the connection already open. If the archives count already equals rows, the
    // database is reused; otherwise every schema table is dropped and made again.
    QSqlDatabase db = Database->Connection();
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("select count(*) from archives")) && query.next() &&
        query.value(0).toInt() == rows)
        return true;
    std::printf("filling the PostgreSQL database with %d archives (once)...\n", rows);
    std::fflush(stdout);
    Q_UNUSED(connection);
    for (const QString &table : Schema::TableNames())
        query.exec(QStringLiteral("drop table if exists %1").arg(table));
    Schema::RunScript(db, Schema::Engine::PostgreSQL);
    // The keyword indexes are built once over the filled table, not a row at a time.
    query.exec(QStringLiteral("drop index ix_archives_keyword"));
    query.exec(QStringLiteral("drop index ix_archives_chars"));
    QStringList catas;
    for (int i = 1; i <= 300; ++i)
        catas << QStringLiteral("(%1, '%1.', '分类%1', '', %1, 0)").arg(i);
    query.exec(QStringLiteral("insert into catas (Id, Code, Name, Note, SlfId, PrtId) values ") +
               catas.join(QLatin1Char(',')));
    ArchiveMaker maker;
    // Rows go in statements of 1000, e.g. 1,000,000 rows in 1000 statements; the last batch stops
    // at rows.
    for (int first = 1; first <= rows; first += 1000) {
        QStringList values;
        for (int id = first; id < first + 1000 && id <= rows; ++id) {
            const ArchiveMaker::Row r = maker.Make(id);
            // Each arg call fills the lowest remaining placeholders: id takes %1, the seven
            // strings %2–%8, copys %9, layplace and filepath %10 and %11, filebyte %12, notes and
            // retention %13 and %14.
            values << QStringLiteral("(%1, %2, %3, %4, %5, %6, %7, %8, %9, %10, %11, %12, %13, %14)")
                          .arg(id)
                          .arg(PgValue(r.cataId), PgValue(r.code), PgValue(r.name), PgValue(r.arcdept),
                               PgValue(r.arcman), PgValue(r.arcdate), PgValue(r.security))
                          .arg(r.copys)
                          .arg(PgValue(r.layplace), PgValue(r.filepath))
                          .arg(r.filebyte)
                          .arg(PgValue(r.notes), PgValue(r.retention));
        }
        if (!query.exec(
                QStringLiteral("insert into archives (Id, CataId, Code, Name, Arcdept, Arcman, Arcdate, "
                               "Security, Copys, Layplace, Filepath, Filebyte, Notes, Retention) values ") +
                values.join(QLatin1Char(',')))) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            return false;
        }
    }
    QElapsedTimer timer;
    timer.start();
    // Errors in building the indexes are printed but do not stop the run.
    for (const QString &statement : Schema::KeywordIndexStatements(Schema::Engine::PostgreSQL, false))
        if (!query.exec(statement))
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
    std::printf("    keyword indexes built in %.1f s\n", Seconds(timer));
    // analyze refreshes the server's planner statistics for the newly filled tables.
    query.exec(QStringLiteral("analyze"));
    return true;
}

// The server's own floor: the same select as COPY ... TO STDOUT read through libpq, every
// byte of its text received.
double PgCopy(const QString &statement)
{
    QElapsedTimer timer;
    timer.start();
    // The QPSQL driver's handle wraps the connection's PGconn pointer, which is taken out so libpq
    // is used directly.
    const QVariant handle = Database->Connection().driver()->handle();
    PGconn *connection = *static_cast<PGconn *const *>(handle.constData());
    // The statement is translated to the PostgreSQL dialect and wrapped in COPY, so the server
    // sends plain text rows with no per-value work in Qt.
    const QByteArray copy = QStringLiteral("copy (%1) to stdout")
                                .arg(TranslateSql(statement, SqlEngine::PostgreSQL).text)
                                .toUtf8();
    PGresult *result = PQexec(connection, copy.constData());
    // Any status other than COPY_OUT means the statement failed, and the process ends.
    if (PQresultStatus(result) != PGRES_COPY_OUT) {
        std::fprintf(stderr, "copy: %s\n", PQerrorMessage(connection));
        std::exit(1);
    }
    PQclear(result);
    qint64 bytes = 0;
    char *buffer = nullptr;
    int length;
    // With async 0 each call blocks until a row arrives and returns its length, and a non-positive
    // value ends the loop; only the byte count is kept.
    while ((length = PQgetCopyData(connection, &buffer, 0)) > 0) {
        bytes += length;
        PQfreemem(buffer);
    }
    // Draining every result finishes the COPY command so the connection is ready for the next
    // query.
    while ((result = PQgetResult(connection)))
        PQclear(result);
    if (bytes == 42)
        std::printf(" ");
    return Seconds(timer);
}

// The keyword yardstick for PostgreSQL: the translated statement is read through Qt with every
// column turned into text, and column 0 gives the ids.
double QtStep(const QString &statement, std::vector<int> *ids)
{
    QElapsedTimer timer;
    timer.start();
    QSqlQuery query(Database->Connection());
    // Forward-only lets the driver drop each row once it is read instead of keeping the result for
    // moving back.
    query.setForwardOnly(true);
    query.exec(TranslateSql(statement, SqlEngine::PostgreSQL).text);
    qint64 touched = 0;
    while (query.next()) {
        const int columns = query.record().count();
        for (int c = 0; c < columns; ++c)
            touched += query.value(c).toString().size();
        if (ids)
            ids->push_back(query.value(0).toInt());
    }
    if (touched == 42)
        std::printf(" ");
    return Seconds(timer);
}

} // namespace

int main(int argc, char **argv)
{
    SetUpProcess();
    // Without a display setting the offscreen platform is used, so the grids and windows run with
    // no screen; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's data directory, for the start-up goals: set before anything reads it.
    QTemporaryDir home;
    qputenv("PZARC_HOME", QFile::encodeName(home.path()));
    // PZARC_HOME is set before the application exists, so anything reading it at start sees the
    // temporary directory.
    QApplication app(argc, argv);
    int rows = 1000000;
    QString dir = QDir::tempPath();
    QString engine = QStringLiteral("sqlite");
    QString pg = qEnvironmentVariable("PZARC_TEST_PG");
    QString only;
    const QStringList args = app.arguments();
    // Options are read as pairs; an unknown option prints usage and ends with status 2.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--only"))
            only = args[i + 1];
        else if (args[i] == QLatin1String("--rows"))
            rows = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--dir"))
            dir = args[i + 1];
        else if (args[i] == QLatin1String("--engine"))
            engine = args[i + 1];
        else if (args[i] == QLatin1String("--pg"))
            pg = args[i + 1];
        else {
            std::fprintf(stderr,
                         "usage: bench_archives [--rows N] [--dir DIR] [--engine sqlite|postgresql] [--pg "
                         "CONNECTION] [--only GOAL]\n");
            return 2;
        }
    }
    // The program name counts as an argument, so a well-formed command line has an odd count:
    // "bench_archives --rows" gives two and fails here. A --rows value that is not a number reads
    // as 0 and is refused too.
    if (rows <= 0 || (args.size() % 2) == 0) {
        std::fprintf(stderr,
                     "usage: bench_archives [--rows N] [--dir DIR] [--engine sqlite|postgresql] [--pg "
                     "CONNECTION]\n");
        return 2;
    }
    g_rows = size_t(rows);
    InitDataModule();
    StartServices();
    ScriptedPrompter quiet;
    std::printf("archives: %d, engine: %s\n", rows, qPrintable(engine));

    // With no --only every goal runs; otherwise only the named one, and "startup" also runs the
    // older-register goal.
    const auto wanted = [&only](const char *goal) { return only.isEmpty() || only == QLatin1String(goal); };
    if (engine == QLatin1String("postgresql")) {
        if (pg.isEmpty()) {
            std::fprintf(stderr, "no PostgreSQL connection: --pg or PZARC_TEST_PG\n");
            return 2;
        }
        // The database is created on the server CONNECTION names; the result is not checked, so an
        // existing database just stays. Only the Initial Catalog part of the connection text is
        // replaced; text without one is left as it is.
        const QString name = QStringLiteral("pzarc_bench_%1").arg(rows);
        if (!Database->Open(pg))
            return 1;
        QSqlQuery(Database->Connection()).exec(QStringLiteral("create database ") + name);
        QString target = pg;
        target.replace(QRegularExpression(QStringLiteral("Initial Catalog=[^;]*")),
                       QStringLiteral("Initial Catalog=") + name);
        if (!Database->Open(target) || !MakePgDatabase(target, rows))
            return 1;
        Database->Open(target);
        if (wanted("list"))
            ListGoal([](const QString &statement) { return PgCopy(statement); }, "COPY TO STDOUT", 0);
        if (wanted("keyword"))
            KeywordGoal(
                [](const QString &statement, std::vector<int> *ids) { return QtStep(statement, ids); },
                false);
        if (wanted("sort"))
            SortFilterGoal();
        if (wanted("statistics"))
            StatisticsGoal();
        if (wanted("appraisal"))
            AppraisalGoal([](const QString &statement) { return PgCopy(statement); }, "COPY TO STDOUT");
        // The PostgreSQL run stops here; the start-up, older-register and import goals are run
        // only on SQLite.
        Database->SetConnected(false);
        StopServices();
        DoneDataModule();
        return 0;
    }

    // The register is made only when its file is missing; an existing file is used as it is.
    const QString path = QDir(dir).filePath(QStringLiteral("archives-%1.db").arg(rows));
    if (!QFileInfo::exists(path))
        MakeSqliteDatabase(path, rows);
    sqlite3 *raw = nullptr;
    // A second, read-only connection for the yardsticks, apart from the program's own.
    Check(sqlite3_open_v2(QFile::encodeName(path).constData(), &raw, SQLITE_OPEN_READONLY, nullptr), raw,
          "open");
    const qint64 tableBytes = SqliteTableBytes(raw);
    const qint64 fileBytes = QFileInfo(path).size();
    std::printf("    register file %.1f MiB   archive table %.1f MiB   ratio %.2f\n", MiB(fileBytes),
                MiB(tableBytes), tableBytes > 0 ? double(fileBytes) / double(tableBytes) : 0.0);

    if (!Database->Open(QStringLiteral("Provider=SQLite;Data Source=%1").arg(path)))
        return 1;
    // A register whose keyword index is still to be built is finished here, outside any goal's
    // time, so the goals measure a complete index.
    if (Database->BuildingKeywordIndex()) {
        QElapsedTimer timer;
        timer.start();
        Database->FinishKeywordIndex();
        std::printf("    keyword index built in %.1f s\n", Seconds(timer));
    }
    // Statements are translated to the SQLite dialect before SqliteStep runs them on the read-only
    // connection.
    const auto step = [raw](const QString &statement, std::vector<int> *ids) {
        return SqliteStep(raw, TranslateSql(statement, SqlEngine::SQLite).text, ids);
    };
    if (wanted("list"))
        ListGoal([&](const QString &statement) { return step(statement, nullptr); }, "SQLite C API",
                 tableBytes);
    if (wanted("keyword"))
        KeywordGoal(step, true);
    if (wanted("sort"))
        SortFilterGoal();
    if (wanted("statistics"))
        StatisticsGoal();
    if (wanted("appraisal"))
        AppraisalGoal([&](const QString &statement) { return step(statement, nullptr); }, "SQLite C API");
    // Both connections are closed before the start-up goals, which open the register themselves
    // through the linked file.
    Database->SetConnected(false);
    sqlite3_close(raw);
    if (wanted("startup"))
        StartupGoals(home.path(), path);
    if (wanted("startup") || wanted("older"))
        OlderRegisterGoal(dir, path);
    if (wanted("import"))
        ImportGoal(dir, 100000);
    StopServices();
    DoneDataModule();
    return 0;
}
