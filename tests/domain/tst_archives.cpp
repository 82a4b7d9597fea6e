// Archives on real engines: the search statement and what it finds, the fresh read with the
// open-lending count, the writes, and condition values that carry quotes.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "DomainTestDb.h"
#include "ModulesFixture.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QMap>
#include <QSqlError>
#include <QSqlQuery>

#include <optional>

using namespace DomainTest;

namespace {

// The head of every list statement. search() compares set.SqlText() with this text joined to the
// where clause and SelectTail, so its exact spacing, including the double blanks, must match what
// TArchiveSet builds. The left join keeps archives that have no category, or whose category was
// deleted; their CataName reads empty.
const QString SelectHead =
    QStringLiteral("select a.*, t.Name as CataName  from (archives a left join catas t on a.CataId=t.Id)  ");
// Ordering by Id makes the listed ids comparable with the expected lists, which are all ascending.
const QString SelectTail = QStringLiteral(" order by a.Id");

// Builds an unsaved archive. Its Id keeps the default 0, and SaveArchive then inserts it and
// writes the new Id back. Copys is always 1 here, so tests that need another count set it
// afterwards. A null QVariant for cataId or date is stored as null.
RArchive MakeArchive(const QVariant &cataId, const QString &code, const QString &name, const QString &dept,
                     const QString &man, const QVariant &date, const QString &security,
                     const QString &layplace, const QString &filepath)
{
    RArchive archive;
    archive.CataId = cataId;
    archive.Code = code;
    archive.Name = name;
    archive.Arcdept = dept;
    archive.Arcman = man;
    archive.Arcdate = date;
    archive.Security = security;
    archive.Copys = 1;
    archive.Layplace = layplace;
    archive.Filepath = filepath;
    return archive;
}

// Puts a NUL character between two texts, for the rows checking that a pasted NUL is dropped.
// WithNul("a", "b") is three characters long, yet the expected clause holds 'ab'.
QString WithNul(const char *before, const char *after)
{
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

// Categories A(B(C)), D and E, whose code 11. must not count as below 1.; archives with values
// that exercise every match kind, quotes among them.
void Populate()
{
    // Category codes are dotted paths and PrtId names the parent: A is 1., B is 1.2. under A, and
    // C is 1.2.3. under B. E's code 11. begins with the same digit as 1. but not with the text 1.,
    // so a like '1.%' match leaves it out.
    TestRows::Cata(1).Code("1.").Name("A").Note("").SlfId(1).PrtId(0).Insert();
    TestRows::Cata(2).Code("1.2.").Name("B").Note("").SlfId(2).PrtId(1).Insert();
    TestRows::Cata(3).Code("1.2.3.").Name("C").Note("").SlfId(3).PrtId(2).Insert();
    TestRows::Cata(4).Code("4.").Name("D").Note("").SlfId(4).PrtId(0).Insert();
    TestRows::Cata(5).Code("11.").Name("E").Note("").SlfId(5).PrtId(0).Insert();
    // A null QVariant, stored as a null category or a null date.
    const QVariant none;
    // The expected id lists assume these archives get Ids 1 to 7 in this order. Archives 1 to 5
    // fall under categories A to E, 6 has none, and 7 falls under 99. Quotes appear in 2, 4 and 6,
    // blanks in the names of 2, 4 and 5, and null dates in 5 and 7.
    RArchive rows[] = {
        MakeArchive(1, "A-001", "年度报告", "财务部", "张三", Day(2013, 3, 1), "机密", "一号柜",
                    "/docs/report.pdf"),
        MakeArchive(2, "B-002", "O'Brien 合同", "总财务", "O'Brien", Day(2013, 3, 1, 10, 30), "秘密",
                    "二号柜", "C:\\scans\\b.pdf"),
        MakeArchive(3, "C-003", "abc", "人事部", "张", Day(2013, 3, 2), "机密", "一号柜", ""),
        MakeArchive(4, "D-004", "x' or '1'='1", "人事部", "李四", Day(2012, 12, 31), "", "x' or '1'='1", ""),
        MakeArchive(5, "E-005", "a c", "财务", "王五", none, "公开", "三号柜", ""),
        MakeArchive(none, "N-006", "a_c", "档案室", "赵六", Day(2013, 2, 28), "'1'='1", "", ""),
        MakeArchive(99, "Z-007", "orphan", "档案室", "孙七", none, "公开", "", ""),
    };
    // The last archive's category is deleted after it was filed (the gateway files no archive
    // under a category that is gone).
    TestRows::Cata(99).Code("99.").Name("Z").Note("").SlfId(99).PrtId(0).Insert();
    // Each element is passed by reference, so the save can write its new Id back.
    for (RArchive &archive : rows)
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
    // Once category 99 is deleted, archive 7 keeps CataId 99 with no matching category. The
    // sys-nulled row relies on this, and so do the empty category names in listColumns.
    QVERIFY(CategoryGateway(*Database).DeleteCatas({RCata{99, {}, {}, {}, {}, 99, 0}}));
}

// The search fixture is read only: one database per engine for the whole run.
bool OpenFixture(const QString &engine)
{
    // Maps engine name to the connection string of its populated fixture. The map is static, so
    // later data rows and other test functions reopen the same database instead of filling a new
    // one.
    static QMap<QString, QString> connections;
    // On false the callers return at once, without a failure of their own.
    if (!TestDb::RequireEngine(engine))
        return false;
    ScriptedPrompter prompts;
    // Reopen the populated database. The search tests only read it, so earlier rows cannot change
    // what later rows find.
    if (connections.contains(engine))
        return Database->Open(connections[engine]);
    // The fixed name makes every user of OpenFixture share one database per engine.
    const QString connection = TestDb::FreshConnectionString(engine, QStringLiteral("dom_search_fixture"));
    if (!Database->Open(connection))
        return false;
    // The connection is remembered only after Populate. A failed open is therefore tried again on
    // the next row.
    Populate();
    connections[engine] = connection;
    return true;
}

// Rows for the keyword index: the same words in other letter cases and scripts, wildcard
// characters and quotes as text, and keywords that hit only the person or security columns.
void PopulateKeywords()
{
    const QVariant none;
    // Case variants of the same words, accented capitals, and a character beyond the basic plane
    // that takes two UTF-16 units. Also % and _ as text, single and double quotes, a double blank,
    // and Chinese characters split by a blank or a letter. On a fresh database these get Ids 1 to
    // 12.
    RArchive rows[] = {
        MakeArchive(none, "PZ-001", "Annual Report", "财务部", "张三丰", Day(2013, 3, 1), "公开", "", ""),
        MakeArchive(none, "PZ-002", "annual report 年度报告", "人事部", "Zhang", none, "", "档案室", ""),
        MakeArchive(none, "PZ-003", "REPORT", "Report部", "O'Brien", none, "", "", "C:\\scans\\x.pdf"),
        MakeArchive(none, "PZ-004", "Résumé RÉSUMÉ", "", "o'brien", none, "'1'='1", "", ""),
        MakeArchive(none, "PZ-005", "ärger ÄRGER", "", "", none, "", "", ""),
        MakeArchive(none, "PZ-006", "50% off", "", "", none, "", "", "50%off"),
        MakeArchive(none, "PZ-007", "a_c abc a%c", "", "", none, "", "", ""),
        MakeArchive(none, "PZ-008", "say \"quoted\"", "", "x' or '1'='1", none, "", "", ""),
        MakeArchive(none, "PZ-009", "𠀀𠀁𠀂", "", "", none, "公开资料", "", ""),
        MakeArchive(none, "PZ-010", "two  blanks", "", "张三丰", none, "", "", ""),
        MakeArchive(none, "PZ-011", "2013年审计报告", "审计处", "", none, "", "一号柜", ""),
        MakeArchive(none, "PZ-012", "审 计 分开", "", "", none, "", "审a计", ""),
    };
    // The last archive's category is deleted after it was filed (the gateway files no archive
    // under a category that is gone).
    TestRows::Cata(99).Code("99.").Name("Z").Note("").SlfId(99).PrtId(0).Insert();
    for (RArchive &archive : rows)
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
    QVERIFY(CategoryGateway(*Database).DeleteCatas({RCata{99, {}, {}, {}, {}, 99, 0}}));
}

// Walks the whole cursor from First and leaves it at Eof. The ids come in statement order, which
// is ascending Id.
QList<int> ListedIds(TArchiveSet &set)
{
    QList<int> ids;
    for (set.DataSet()->First(); !set.DataSet()->Eof(); set.DataSet()->Next())
        ids << set.IdFld()->AsInteger();
    return ids;
}

// The rows of the keyword search as the main window runs it (through the keyword index when
// it serves) and of the plain scanning statement, with the statement the search ran.
struct KeywordResult
{
    // Ids from TArchiveSet::Query, which may add the index narrowing.
    QList<int> Indexed;
    // Ids from the same conditions run through WhereText alone, the plain scanning clause.
    QList<int> Scanned;
    // The text Query ran, searched below for the index table or function name.
    QString Statement;
};
// Both sets carry only the keyword, and the scanned one runs WhereText with no narrowing. Equal id
// lists therefore show that the narrowing dropped no row the scan finds.
KeywordResult SearchBothWays(const QString &keyword)
{
    TArchiveSet indexed;
    // Assigning an empty RArchiveWhere clears any conditions held before the keyword is set.
    indexed.Where() = {};
    indexed.Where().Keyword = keyword;
    indexed.Query();
    TArchiveSet scanned;
    // indexed.Where() is read after Query, so the scan uses exactly the conditions Query saw.
    scanned.Open(SelectHead + ArchiveGateway::WhereText(indexed.Where(), Database->Dialect()) + SelectTail);
    return {ListedIds(indexed), ListedIds(scanned), indexed.SqlText()};
}

} // namespace

// Archive searches, reads and writes. The data-only modules fixture lives as long as the test
// object. Engine rows come from AllEngines or TestDb::AddEngineRows, and each helper returns early
// when its engine cannot be opened.
class TArchivesTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};
private slots:

    // Expected where texts per engine; both engines expect the same text in every row. Cond builds
    // a QVariantMap, which iterates by key whatever order the pairs were given in. The fixed
    // clause order below therefore comes from WhereText itself.
    void statement_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QVariantMap>("conditions");
        QTest::addColumn<QString>("whereText");
        for (const char *engine : AllEngines) {
            // Names the row "engine: name" and puts the engine in the first column; the caller
            // streams the rest.
            auto row = [engine](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", engine, name) << engine;
            };
            // No condition gives an empty text, with no bare " where".
            row("nothing set") << QVariantMap() << QString();
            // Category 1.2. becomes a prefix match on the category code, covering the whole
            // subtree. Arcdate1 at midnight becomes a date-only >= bound. Security is an exact
            // match and comes after the date, whatever order Cond used.
            row("worked example")
                << Cond({{"CataCode", "1.2."}, {"Security", "机密"}, {"Arcdate1", Day(2013, 3, 1)}})
                << " where t.Code like '1.2.%' and a.Arcdate>='2013-03-01' and a.Security='机密'";
            // sys-all adds no category clause, so only the name's contains match remains.
            row("sys-all with name") << Cond({{"CataCode", "sys-all"}, {"Name", "abc"}})
                                     << " where a.Name like '%abc%'";
            // sys-nulled selects archives without a category.
            row("sys-nulled") << Cond({{"CataCode", "sys-nulled"}}) << " where a.CataId is null";
            // One keyword searches seven columns in a parenthesised or group. Code, name,
            // department, place and path use contains (department contains here, unlike its
            // begins-with field), while person and security use equality. The double blanks are
            // part of the expected text.
            row("keyword")
                << Cond({{"Keyword", "k"}})
                << " where (a.Code like '%k%' or a.Name like '%k%'  or a.Arcdept like '%k%' or "
                   "a.Arcman='k'  or a.Security='k' or a.Layplace like '%k%'  or a.Filepath like '%k%')";
            // Match kind per field: Code and Name contain, Arcdept begins with, Arcman equals,
            // dates give >= and <= on the date alone, Security equals, Layplace and Filepath
            // contain. Arcdate2 at 18:00 on 31 March still reads '2013-03-31'.
            row("every condition, fixed order")
                << Cond({{"Keyword", "k"},
                         {"Layplace", "l"},
                         {"Filepath", "f"},
                         {"Security", "s"},
                         {"Arcdate2", Day(2013, 3, 31, 18)},
                         {"Arcdate1", Day(2013, 3, 1)},
                         {"Arcman", "m"},
                         {"Arcdept", "d"},
                         {"Name", "n"},
                         {"Code", "c"},
                         {"CataCode", "1."},
                         {"Id", 5}})
                << " where a.Id=5 and t.Code like '1.%' and a.Code like '%c%' and a.Name like '%n%' and "
                   "a.Arcdept "
                   "like 'd%' and a.Arcman='m' and a.Arcdate>='2013-03-01' and a.Arcdate<='2013-03-31' and "
                   "a.Security='s' and a.Layplace like '%l%' and a.Filepath like '%f%' and (a.Code like "
                   "'%k%' or "
                   "a.Name like '%k%'  or a.Arcdept like '%k%' or a.Arcman='k'  or a.Security='k' or "
                   "a.Layplace "
                   "like '%k%'  or a.Filepath like '%k%')";
            // A single quote is doubled, so O'Brien becomes 'O''Brien' and each value stays one
            // literal.
            row("quote doubled") << Cond({{"Arcman", "O'Brien"}, {"Name", "x' or '1'='1"}})
                                 << " where a.Name like '%x'' or ''1''=''1%' and a.Arcman='O''Brien'";
            // " and " inside a value stays inside its literal, and the clause count is unchanged.
            row("and inside a value") << Cond({{"Name", " and "}, {"Security", "s"}})
                                      << " where a.Name like '% and %' and a.Security='s'";
            // Percent signs and letters after them pass through untouched, wrapped in the contains
            // wildcards: '%' + %s%d%% + '%'.
            row("placeholders inside a value")
                << Cond({{"Name", "%s%d%%"}}) << " where a.Name like '%%s%d%%%'";
            // NUL characters are removed: a, NUL, b becomes 'ab'.
            row("NUL dropped") << Cond({{"Name", WithNul("a", "b")}, {"Arcman", WithNul("c", "d")}})
                               << " where a.Name like '%ab%' and a.Arcman='cd'";
        }
    }
    // Builds the where text with only the dialect's engine set and compares it exactly. No
    // connection is involved.
    void statement()
    {
        QFETCH(QString, engine);
        QFETCH(QVariantMap, conditions);
        QFETCH(QString, whereText);
        // Statement texts need no database: the dialect is given.
        SqlDialect dialect;
        // Any engine name other than postgresql maps to SQLite.
        dialect.engine = engine == QLatin1String("postgresql") ? SqlEngine::PostgreSQL : SqlEngine::SQLite;
        RArchiveWhere where;
        SetConditions(where, conditions);
        QCOMPARE(ArchiveGateway::WhereText(where, dialect), whereText);
    }

    // Expected ids against the Populate fixture, whose archives hold Ids 1 to 7 in insertion
    // order.
    void search_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<QVariantMap>("conditions");
        QTest::addColumn<QList<int>>("ids");
        for (const char *engine : AllEngines) {
            auto row = [engine](const char *name) -> QTestData & {
                return QTest::addRow("%s: %s", engine, name) << engine;
            };
            // All seven are listed, including 7, whose category was deleted.
            row("nothing set") << QVariantMap() << QList<int>{1, 2, 3, 4, 5, 6, 7};
            row("sys-all") << Cond({{"CataCode", "sys-all"}}) << QList<int>{1, 2, 3, 4, 5, 6, 7};
            row("sys-all with name") << Cond({{"CataCode", "sys-all"}, {"Name", "abc"}}) << QList<int>{3};
            // Archive 7's CataId is 99, not null, although category 99 is gone, so only 6 is
            // found.
            row("sys-nulled, not the deleted category")
                << Cond({{"CataCode", "sys-nulled"}}) << QList<int>{6};
            // The code prefix 1.2. takes B's archive 2 and its child C's archive 3.
            row("subtree 1.2.") << Cond({{"CataCode", "1.2."}}) << QList<int>{2, 3};
            // 11. does not begin with 1., so E's archive 5 is left out.
            row("subtree 1. without 11.") << Cond({{"CataCode", "1."}}) << QList<int>{1, 2, 3};
            row("id") << Cond({{"Id", 3}}) << QList<int>{3};
            // Id -1 matches no row and gives an empty list.
            row("importer's empty list") << Cond({{"Id", -1}}) << QList<int>{};
            // c-00 finds C-003, so code matching ignores letter case on both engines.
            row("code contains, any case") << Cond({{"Code", "c-00"}}) << QList<int>{3};
            row("name contains") << Cond({{"Name", "报告"}}) << QList<int>{1};
            // Archives 1 (财务部) and 5 (财务) begin with 财务. Archive 2's 总财务 contains it but does not
            // begin with it.
            row("department begins with") << Cond({{"Arcdept", "财务"}}) << QList<int>{1, 5};
            // Equality: 张 finds 3, but not archive 1's 张三.
            row("person equals") << Cond({{"Arcman", "张"}}) << QList<int>{3};
            // Archive 1 at midnight is found. Archive 2 at 10:30 that day is not, because the
            // upper bound carries no time of day and 10:30 lies above it.
            row("same day, no time of day")
                << Cond({{"Arcdate1", Day(2013, 3, 1)}, {"Arcdate2", Day(2013, 3, 1)}}) << QList<int>{1};
            // 28 Feb to 2 March takes 6, then 1 and 2, then 3. Archive 4 (2012) and the null dates
            // of 5 and 7 stay out.
            row("date range") << Cond({{"Arcdate1", Day(2013, 2, 28)}, {"Arcdate2", Day(2013, 3, 2)}})
                              << QList<int>{1, 2, 3, 6};
            row("security equals") << Cond({{"Security", "机密"}}) << QList<int>{1, 3};
            // 号柜 is found in the places of 1, 2, 3 and 5. Archive 4's place holds quote text, and
            // 6 and 7 have empty places.
            row("storage place contains") << Cond({{"Layplace", "号柜"}}) << QList<int>{1, 2, 3, 5};
            // Backslashes are literal: only archive 2's path holds \scans\.
            row("path with backslashes") << Cond({{"Filepath", "\\scans\\"}}) << QList<int>{2};
            // The names of 2, 4 and 5 contain a blank.
            row("blank is searched literally") << Cond({{"Name", " "}}) << QList<int>{2, 4, 5};
            // % acts as the like wildcard: a%c matches abc, a c and a_c.
            row("percent is a wildcard") << Cond({{"Name", "a%c"}}) << QList<int>{3, 5, 6};
            // _ matches any one character, so the same three archives are found.
            row("underscore is a wildcard") << Cond({{"Name", "a_c"}}) << QList<int>{3, 5, 6};
            // The keyword reaches the place column by contains: 一号柜 in 1 and 3.
            row("keyword, storage place") << Cond({{"Keyword", "一号"}}) << QList<int>{1, 3};
            // The keyword compares the person by equality, so 张 finds 3 but not archive 1's 张三. No
            // contains column holds 张.
            row("keyword, person equals") << Cond({{"Keyword", "张"}}) << QList<int>{3};
            // The keyword compares security by equality: 机密 in 1 and 3.
            row("keyword, security equals") << Cond({{"Keyword", "机密"}}) << QList<int>{1, 3};
            // Only 3 is in the 1.2. subtree, marked 机密 and dated on or after 1 March. Archive 1 is
            // 机密 but in category A.
            row("worked example") << Cond({{"CataCode", "1.2."},
                                           {"Security", "机密"},
                                           {"Arcdate1", Day(2013, 3, 1)}})
                                  << QList<int>{3};
            // Quotes typed by the user are text to find, never part of the statement.
            row("name O'Brien") << Cond({{"Name", "O'Brien"}}) << QList<int>{2};
            // Equality with the stored person O'Brien of archive 2.
            row("person O'Brien") << Cond({{"Arcman", "O'Brien"}}) << QList<int>{2};
            row("keyword O'Brien") << Cond({{"Keyword", "O'Brien"}}) << QList<int>{2};
            row("name x' or '1'='1") << Cond({{"Name", "x' or '1'='1"}}) << QList<int>{4};
            row("storage place x' or '1'='1") << Cond({{"Layplace", "x' or '1'='1"}}) << QList<int>{4};
            row("keyword x' or '1'='1") << Cond({{"Keyword", "x' or '1'='1"}}) << QList<int>{4};
            row("security '1'='1") << Cond({{"Security", "'1'='1"}}) << QList<int>{6};
            // No category code begins with this text, so the list is empty, not every row.
            row("category 1.' or '1'='1") << Cond({{"CataCode", "1.' or '1'='1"}}) << QList<int>{};
            // No department begins with this text, so the list is empty.
            row("department ' or 'a'<>'") << Cond({{"Arcdept", "' or 'a'<>'"}}) << QList<int>{};
            // No code holds a quote. The statement still runs, with no exception and no prompt.
            row("lone quote") << Cond({{"Code", "'"}}) << QList<int>{};
            // A NUL pasted with the text is no part of what is searched for.
            row("name with NUL") << Cond({{"Name", WithNul("报", "告")}}) << QList<int>{1};
            // With the NUL removed, 张三 equals archive 1's person.
            row("person with NUL") << Cond({{"Arcman", WithNul("张", "三")}}) << QList<int>{1};
            // With the NUL removed, 一号 is found in the places of 1 and 3.
            row("keyword with NUL") << Cond({{"Keyword", WithNul("一", "号")}}) << QList<int>{1, 3};
        }
    }
    // Runs each row through TArchiveSet::Query on the shared fixture. An Exception fails the row
    // with its message and the prompt texts, and any prompt text at all also fails it.
    void search()
    {
        QFETCH(QString, engine);
        QFETCH(QVariantMap, conditions);
        QFETCH(QList<int>, ids);
        if (!OpenFixture(engine))
            return;
        // Collects whatever the query would show the user; the checks below require it to stay
        // empty.
        ScriptedPrompter prompts;
        TArchiveSet set;
        SetConditions(set.Where(), conditions);
        try {
            set.Query();
        } catch (const Exception &e) {
            QFAIL(qPrintable(e.Message() + QLatin1Char('\n') + prompts.Texts().join(QLatin1Char('\n'))));
        }
        QVERIFY2(prompts.Texts().isEmpty(), qPrintable(prompts.Texts().join(QLatin1Char('\n'))));
        QCOMPARE(ListedIds(set), ids);
        // The list runs the search statement with the clauses of the connection's dialect,
        // narrowed by the keyword index where it is ready.
        const QString narrowing =
            Database->KeywordIndexReady()
                ? ArchiveGateway::KeywordNarrowing(set.Where().Keyword, Database->Engine(),
                                                   Database->CommonKeywordCharacters())
                : QString();
        // The list runs ListWhereText, not WhereText. The narrowing is appended only while the
        // connection reports the index ready, built from the keyword, the engine and the common
        // characters.
        QCOMPARE(set.SqlText(), SelectHead + ArchiveGateway::ListWhereText(set.Where(), Database->Dialect()) +
                                    narrowing + SelectTail);
    }

    // The keyword index only ever narrows: a keyword search finds exactly the rows of the
    // scanning statement, whatever the letter case, script, wildcards and quotes.
    void keywordIndexFindsTheScannedRows_data() { TestDb::AddEngineRows(); }
    // A fresh database per engine row, since rows are added.
    void keywordIndexFindsTheScannedRows()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("dom")))
            return;
        // A newly created database must report the index ready before any row is written.
        QVERIFY(Database->KeywordIndexReady());
        PopulateKeywords();
        // Case variants, accents, wildcards, quotes, blanks, planes beyond the basic one, and
        // keywords with no match. Short and mixed Chinese keywords cover the cases where the index
        // may or may not narrow.
        const QStringList keywords = {
            "report",
            "REPORT",
            "RéSumé",
            "résumé",
            "Ärger",
            "ärger",
            "年度报",
            "度报告",
            "档案室",
            "C:\\scans",
            "50%",
            "50%off",
            "a%c",
            "a_c",
            "_c_",
            "%%%",
            "O'Brien",
            "o'brien",
            "\"quoted\"",
            "'1'='1",
            "张三丰",
            "Zhang",
            "PZ-0",
            "财务部",
            "x' or '1",
            "ab",
            "报",
            "  ",
            "公开资料",
            "𠀀𠀁𠀂",
            "nothing here",
            // Letters and Chinese characters in one keyword: the index narrows by the Chinese part.
            "report 年度",
            "Report部",
            "nual report 年度报告",
            "ärger ÄR",
            "é RÉSUMÉ",
            "PZ-0 年",
            // One and two Chinese characters, alone and beside letters and digits.
            "审计",
            "审",
            "计",
            "审 计",
            "计报",
            "告",
            "号柜",
            "𠀀",
            "a计",
            "审a",
            "3年审",
            "审%告",
            "_计",
        };
        // For each keyword the two id lists must be equal. The statement must also name the SQLite
        // full-text table or the server's character function exactly when KeywordNarrowing yields
        // a clause. Keywords it cannot narrow then run the plain scan.
        for (const QString &keyword : keywords) {
            const KeywordResult result = SearchBothWays(keyword);
            QVERIFY2(result.Indexed == result.Scanned, qPrintable(keyword));
            const bool narrowed = result.Statement.contains(QLatin1String("archives_fts")) ||
                                  result.Statement.contains(QLatin1String("pzarc_keyword_chars"));
            QVERIFY2(narrowed == !ArchiveGateway::KeywordNarrowing(keyword, Database->Engine(),
                                                                   Database->CommonKeywordCharacters())
                                      .isEmpty(),
                     qPrintable(keyword));
        }
        // On the server the planner reads the index of characters for a keyword of two.
        if (engine == QLatin1String("postgresql")) {
            // Sequential scans are turned off so the planner picks an index wherever one applies.
            // TranslateSql turns the program's statement into PostgreSQL text before explain, and
            // the plan must name ix_archives_chars.
            QSqlQuery plan(Database->Connection());
            QVERIFY(plan.exec(QStringLiteral("set enable_seqscan = off")));
            QVERIFY(plan.exec(
                QStringLiteral("explain ") +
                TranslateSql(SearchBothWays(QStringLiteral("审计")).Statement, SqlEngine::PostgreSQL).text));
            QString text;
            while (plan.next())
                text += plan.value(0).toString() + QLatin1Char('\n');
            // Restored so later statements on this connection plan normally.
            QVERIFY(plan.exec(QStringLiteral("reset enable_seqscan")));
            QVERIFY2(text.contains(QLatin1String("ix_archives_chars")), qPrintable(text));
        }
        // Some keywords find rows, so the comparison above is not between empty lists.
        TArchiveSet set;
        set.Where() = {};
        set.Where().Keyword = QStringLiteral("REPORT");
        set.Query();
        // REPORT matches Annual Report (1), annual report (2) and REPORT (3) regardless of case.
        QCOMPARE(ListedIds(set), (QList<int>{1, 2, 3}));
    }

    // Tokens for the SQLite clause of the one-argument KeywordNarrowing, in order. A trailing *
    // marks a token matched as a prefix, and an empty list means no clause.
    void keywordNarrowing_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("tokens");
        QTest::newRow("three characters") << "abc" << QStringList{"abc"};
        // Two letters give no token, so no narrowing.
        QTest::newRow("two are too few") << "ab" << QStringList();
        QTest::newRow("two ideographs are one pair") << "审计" << QStringList{"审计"};
        // Three ideographs give two pairs; the second overlaps the first so the last character is
        // covered.
        QTest::newRow("three ideographs, the last pair overlapping")
            << "年度报" << QStringList{"年度", "度报"};
        // Four ideographs give two disjoint pairs.
        QTest::newRow("four ideographs, two pairs") << "档案管理" << QStringList{"档案", "管理"};
        QTest::newRow("two characters beyond the basic plane") << "𠀀𠀁" << QStringList{"𠀀𠀁"};
        // A lone ideograph is asked for as the prefix of a token.
        QTest::newRow("one ideograph, the start of the tokens holding it") << "审" << QStringList{"审*"};
        QTest::newRow("one beyond the basic plane") << "𠀀" << QStringList{"𠀀*"};
        // % and _ split the keyword into runs. ab and gh are too short, and cdef gives its two
        // three-character tokens.
        QTest::newRow("every run between wildcards") << "ab%cdef_gh" << QStringList{"cde", "def"};
        // Every run here has two characters, so there is no clause.
        QTest::newRow("runs too short") << "ab%cd_ef" << QStringList();
        // One run of letters, digits and ideographs gives its three-character windows up to 3年度,
        // followed by the pair 年度.
        QTest::newRow("letters beside ideographs")
            << "PZ2013年度x" << QStringList{"PZ2", "Z20", "201", "013", "13年", "3年度", "年度"};
        // a审b gives its one three-character token and 审 as a prefix.
        QTest::newRow("an ideograph alone between letters") << "a审b" << QStringList{"a审b", "审*"};
        // The pair 审计 found twice appears once.
        QTest::newRow("repeats once") << "审计审计" << QStringList{"审计"};
        // The windows a"b, "b' and b'c: a double quote is doubled inside the quoted token, and a
        // single quote is doubled for the SQL literal.
        QTest::newRow("quotes") << "a\"b'c" << QStringList{"a\"\"b", "\"\"b''", "b''c"};
    }
    // Wraps each expected token in double quotes, with a * token becoming "token"*, then joins
    // them with AND inside the archives_fts match literal.
    void keywordNarrowing()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, tokens);
        const QString clause = ArchiveGateway::KeywordNarrowing(keyword);
        if (tokens.isEmpty()) {
            QVERIFY(clause.isEmpty());
            return;
        }
        // A token marked * is asked for as a prefix.
        for (QString &token : tokens)
            token = token.endsWith(QLatin1Char('*'))
                        ? QLatin1Char('"') + token.chopped(1) + QStringLiteral("\"*")
                        : QLatin1Char('"') + token + QLatin1Char('"');
        QCOMPARE(clause,
                 QStringLiteral(" and a.Id in (select rowid from archives_fts where archives_fts match '%1')")
                     .arg(tokens.join(QStringLiteral(" AND "))));
    }

    // On the server the index of characters narrows by the Chinese characters of the keyword,
    // less those the statistics find in most archives; none left, no narrowing.
    void serverNarrowingLeavesCommonCharactersOut()
    {
        // The row's seven keyword columns must hold all of the keyword's Chinese characters; %1 is
        // their comma-separated list.
        const QString clause =
            QStringLiteral(" and pzarc_keyword_chars(a.Code, a.Name, a.Arcdept, a.Arcman, "
                           "a.Security, a.Layplace, a.Filepath) @> string_to_array('%1', ',')");
        // With no common characters given, all four characters are kept.
        QCOMPARE(ArchiveGateway::KeywordNarrowing(QStringLiteral("审计号柜"), SqlEngine::PostgreSQL),
                 clause.arg(QStringLiteral("审,计,号,柜")));
        // 号 and 柜 are dropped as common, and the digit is no Chinese character, so 审,计 remain.
        QCOMPARE(ArchiveGateway::KeywordNarrowing(QStringLiteral("审计2号柜"), SqlEngine::PostgreSQL,
                                                  {QStringLiteral("号"), QStringLiteral("柜")}),
                 clause.arg(QStringLiteral("审,计")));
        // Only common characters and a digit remain, so there is no clause.
        QCOMPARE(ArchiveGateway::KeywordNarrowing(QStringLiteral("2号柜"), SqlEngine::PostgreSQL,
                                                  {QStringLiteral("号"), QStringLiteral("柜")}),
                 QString());
        // No Chinese character, so no character clause.
        QCOMPARE(ArchiveGateway::KeywordNarrowing(QStringLiteral("Résumé ab"), SqlEngine::PostgreSQL),
                 QString());
        // A word of three ASCII letters or digits is the trigram index's to narrow by.
        QCOMPARE(ArchiveGateway::KeywordNarrowing(QStringLiteral("C:\\docs\\审计"), SqlEngine::PostgreSQL),
                 QString());
        // 12 is only two digits and not a trigram word, so the clause narrows by 审 and 计.
        QCOMPARE(ArchiveGateway::KeywordNarrowing(QStringLiteral("12审计"), SqlEngine::PostgreSQL),
                 clause.arg(QStringLiteral("审,计")));
    }

    // A database laid down without the index gets it when it is first opened: SQLite builds it
    // while the event loop is idle, searching by the scan meanwhile, and the triggers keep rows
    // written during the build; PostgreSQL adds its trigram index at once.
    void indexMadeOnFirstOpen_data() { TestDb::AddEngineRows(); }
    // Drops the index from a populated database, then reopens it. On SQLite the build runs in the
    // background while edits are made and must end with every edit indexed; on PostgreSQL the
    // index is ready at once.
    void indexMadeOnFirstOpen()
    {
        QFETCH(QString, engine);
        if (!TestDb::RequireEngine(engine))
            return;
        const QString connection = TestDb::FreshConnectionString(engine, RowDbName("dom"));
        QVERIFY(Database->Open(connection));
        const bool sqlite = engine == QLatin1String("sqlite");
        PopulateKeywords();
        // 3000 bulk rows, Ids 100 to 3099, give the SQLite build enough rows that it is still
        // running when the edits below are made.
        for (int id = 100; id < 3100; ++id)
            TestRows::Archive(id).Code(QStringLiteral("BULK-%1").arg(id)).Name("bulk").Insert();
        // Statements of the program are prepared, which PostgreSQL refuses for a drop.
        QSqlQuery drop(Database->Connection());
        // SQLite loses its three triggers, the full-text table and archives_fts_built, and
        // user_version is set back to 0. PostgreSQL loses three indexes and the character
        // function.
        const QStringList drops =
            sqlite ? QStringList{"drop trigger archives_fts_ai",  "drop trigger archives_fts_ad",
                                 "drop trigger archives_fts_au",  "drop table archives_fts",
                                 "drop table archives_fts_built", "pragma user_version = 0"}
                   : QStringList{"drop index ix_archives_keyword", "drop index ix_archives_chars",
                                 "drop index ix_doctext_chars", "drop function pzarc_keyword_chars"};
        for (const QString &statement : drops)
            QVERIFY2(drop.exec(statement), qPrintable(drop.lastError().text()));
        // Releases the query before the database is reopened.
        drop.finish();
        // Reopening the same connection string is the first open of a database without the index.
        QVERIFY(Database->Open(connection));
        // True only for equal, non-empty lists, so a keyword that finds nothing both ways does not
        // pass.
        const auto findsScannedRows = [](const QString &keyword) {
            const KeywordResult result = SearchBothWays(keyword);
            return result.Indexed == result.Scanned && !result.Indexed.isEmpty();
        };
        if (!sqlite) {
            // The server needs no background build: the index reads Ready straight after the open.
            QCOMPARE(Schema::KeywordIndexState(Database->Connection(), Schema::Engine::PostgreSQL),
                     Schema::KeywordIndex::Ready);
            QVERIFY(findsScannedRows(QStringLiteral("REPORT")));
            QVERIFY(findsScannedRows(QStringLiteral("张三丰")));
            return;
        }
        // On SQLite the build is under way and not ready, yet the search already finds the scanned
        // rows.
        QVERIFY(Database->BuildingKeywordIndex());
        QVERIFY(!Database->KeywordIndexReady());
        QVERIFY(findsScannedRows(QStringLiteral("REPORT")));
        QList<int> progress;
        // Records every KeywordIndexProgress percent until the disconnect below.
        const QMetaObject::Connection told = QObject::connect(Database, &TDatabase::KeywordIndexProgress,
                                                              [&](int percent) { progress << percent; });
        // Rows changed before the build reaches them, and one added after its last row.
        RArchive added = MakeArchive(QVariant(), "NEW-1", "new report", "", "", QVariant(), "", "", "");
        // Added after the bulk rows while the build runs; archive 3099 is renamed, 1 renamed to
        // gone, and 2 deleted.
        QVERIFY(ArchiveGateway(*Database).SaveArchive(added));
        Database->ExecSql(QStringLiteral("update archives set Name='moved report' where Id=3099"));
        Database->ExecSql(QStringLiteral("update archives set Name='gone' where Id=1"));
        Database->ExecSql(QStringLiteral("delete from archives where Id=2"));
        // Waits up to 20 seconds with the event loop running, which is when the build proceeds.
        QTRY_VERIFY_WITH_TIMEOUT(!Database->BuildingKeywordIndex(), 20000);
        QObject::disconnect(told);
        QVERIFY(Database->KeywordIndexReady());
        // The last progress value, -1, marks the end of the build.
        QCOMPARE(progress.last(), -1);
        // report now covers the added and renamed rows. bulk and BULK-30 cover the bulk rows, and
        // gone covers the renamed archive 1.
        for (const char *keyword : {"report", "BULK-30", "bulk", "gone", "张三丰"})
            QVERIFY2(findsScannedRows(QString::fromUtf8(keyword)), keyword);
        // Reopening after a finished build starts no new one.
        QVERIFY(Database->Open(connection));
        QVERIFY(Database->KeywordIndexReady());
        QVERIFY(!Database->BuildingKeywordIndex());
    }

    void listColumns_data() { TestDb::AddEngineRows(); }
    // Checks the shown labels in order, a width of 75 for every field, hidden ones included, the
    // category name through the join, and Filename derived from Filepath.
    void listColumns()
    {
        QFETCH(QString, engine);
        if (!OpenFixture(engine))
            return;
        ScriptedPrompter prompts;
        TArchiveSet set;
        set.Where() = {};
        set.Query();
        QStringList shown;
        TDataSet &rows = *set.DataSet();
        // Width is checked for every field, but only visible fields add a label.
        for (int f = 0; f < rows.FieldCount(); ++f) {
            if (rows.Field(f)->Visible())
                shown << rows.Field(f)->DisplayLabel();
            QCOMPARE(rows.Field(f)->DisplayWidth(), 75);
        }
        QCOMPARE(shown, (QStringList{"分类", "档案编号", "档案名称", "归档部门", "归档人", "归档日期",
                                     "保密级别", "档案份数", "存放地点", "电子文档", "备注", "保管期限"}));
        // The category name through the join; empty without a category or with a deleted one.
        QStringList names;
        QStringList files;
        for (rows.First(); !rows.Eof(); rows.Next()) {
            names << set.CataNameFld()->AsString();
            files << rows.FieldByName(QStringLiteral("Filename"))->AsString();
        }
        // Archives 6 (no category) and 7 (deleted category) read an empty name.
        QCOMPARE(names, (QStringList{"A", "B", "C", "D", "E", "", ""}));
        // /docs/report.pdf gives report.pdf and C:\scans\b.pdf gives b.pdf; empty paths give empty
        // names.
        QCOMPARE(files, (QStringList{"report.pdf", "b.pdf", "", "", "", "", ""}));
    }

    // The name after the last backslash, slash or drive colon. A path ending in a separator, or an
    // empty one, gives an empty name.
    void filename_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::newRow("windows path") << "C:\\docs\\2013\\a.pdf"
                                      << "a.pdf";
        QTest::newRow("drive only") << "D:x.doc"
                                    << "x.doc";
        QTest::newRow("unix path") << "/home/u/b.txt"
                                   << "b.txt";
        QTest::newRow("bare name") << "plain.txt"
                                   << "plain.txt";
        QTest::newRow("directory") << "C:\\docs\\"
                                   << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void filename()
    {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QCOMPARE(ArchiveFilename(path), name);
    }

    void saveLoadDelete_data() { TestDb::AddEngineRows(); }
    // Save, load with the lending count, update with nulls, delete, Id reuse, an update of a
    // missing row, and lendings kept after a delete.
    void saveLoadDelete()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("dom")))
            return;
        // Category 1 is inserted directly so the archive's CataId refers to an existing category.
        TestRows::Cata(1).Code("1.").Name("类一").Note("").SlfId(1).PrtId(0).Insert();

        RArchive archive =
            MakeArchive(1, "A-1", "名称", "部门", "人", Day(2013, 3, 1, 9, 15), "机密", "柜", "C:\\d\\a.pdf");
        archive.Copys = 3;
        archive.Filebyte = 123456;
        archive.Notes = QStringLiteral("长备注 O'Brien");
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        // The first save into an empty table gives Id 1.
        QCOMPARE(archive.Id, 1);

        // Three copies, two lendings of which one came back: one open lending.
        TestRows::Lend(1)
            .ArcId(1)
            .Lendate(Day(2013, 3, 2))
            .Borrower("甲")
            .Bordept(QString())
            .Checkman("")
            .Notes("")
            .Insert();
        // Returned on 9 March, so this lending is no longer open.
        TestRows::Lend(2)
            .ArcId(1)
            .Lendate(Day(2013, 3, 3))
            .Borrower("乙")
            .Bordept(QString())
            .Checkman("")
            .Returndate(Day(2013, 3, 9))
            .Notes("")
            .Insert();
        // This lending belongs to archive 2 and is not counted for archive 1.
        TestRows::Lend(3)
            .ArcId(2)
            .Lendate(Day(2013, 3, 3))
            .Borrower("丙")
            .Bordept(QString())
            .Checkman("")
            .Notes("")
            .Insert();
        // Of archive 1's two lendings only the first lacks a return date, so Lends reads 1.
        RArchive loaded;
        ArchiveGateway(*Database).LoadArchive(1, loaded);
        QCOMPARE(loaded.Id, 1);
        QCOMPARE(loaded.CataId.toInt(), 1);
        QCOMPARE(loaded.CataName, QStringLiteral("类一"));
        QCOMPARE(loaded.Code, archive.Code);
        QCOMPARE(loaded.Name, archive.Name);
        QCOMPARE(loaded.Arcdept, archive.Arcdept);
        QCOMPARE(loaded.Arcman, archive.Arcman);
        QCOMPARE(loaded.Arcdate.toDateTime(), Day(2013, 3, 1, 9, 15));
        QCOMPARE(loaded.Security, archive.Security);
        QCOMPARE(loaded.Copys, 3);
        QCOMPARE(loaded.Lends, 1);
        QCOMPARE(loaded.Layplace, archive.Layplace);
        QCOMPARE(loaded.Filepath, archive.Filepath);
        QCOMPARE(loaded.Filebyte.toInt(), 123456);
        QCOMPARE(loaded.Notes, archive.Notes);

        // Update, with the nullable values cleared.
        loaded.CataId = QVariant();
        loaded.Arcdate = QVariant();
        loaded.Filebyte = QVariant();
        loaded.Name = QStringLiteral("新名称");
        // Id 1 is already set, so this save updates the row.
        QVERIFY(ArchiveGateway(*Database).SaveArchive(loaded));
        RArchive reread;
        ArchiveGateway(*Database).LoadArchive(1, reread);
        QCOMPARE(reread.Id, 1);
        QVERIFY(reread.CataId.isNull());
        // A null CataId reads back with an empty name through the join.
        QVERIFY(reread.CataName.isEmpty());
        QVERIFY(reread.Arcdate.isNull());
        QVERIFY(reread.Filebyte.isNull());
        QCOMPARE(reread.Name, QStringLiteral("新名称"));

        // A second archive, then the highest one deleted: its Id is used again.
        RArchive second = MakeArchive(QVariant(), "A-2", "二", "", "", QVariant(), "", "", "");
        // Archive 2 is added next to archive 1.
        QVERIFY(ArchiveGateway(*Database).SaveArchive(second));
        QCOMPARE(second.Id, 2);
        // Deleting the same Id again finds no row and returns false.
        QVERIFY(ArchiveGateway(*Database).DeleteArchive(2));
        QVERIFY(!ArchiveGateway(*Database).DeleteArchive(2));
        RArchive third = MakeArchive(QVariant(), "A-3", "三", "", "", QVariant(), "", "", "");
        QVERIFY(ArchiveGateway(*Database).SaveArchive(third));
        // With 2 gone, the highest remaining Id is 1 and the new archive gets 2 again.
        QCOMPARE(third.Id, 2);

        // Gone meanwhile: the update reports it and the record stays unfilled by a load.
        RArchive gone = third;
        gone.Id = 77;
        // Updating an Id with no row returns false and leaves the record's Id at 77.
        QVERIFY(!ArchiveGateway(*Database).SaveArchive(gone));
        QCOMPARE(gone.Id, 77);
        RArchive missing;
        // Loading a missing Id leaves the record as default-constructed: Id 0 and an empty code.
        ArchiveGateway(*Database).LoadArchive(77, missing);
        QCOMPARE(missing.Id, 0);
        QVERIFY(missing.Code.isEmpty());

        // The lendings of a deleted archive stay.
        QVERIFY(ArchiveGateway(*Database).DeleteArchive(1));
        // Column gives the count as text: both lendings of archive 1 remain.
        QCOMPARE(Column(QStringLiteral("select count(*) from lends where ArcId=1")), QStringList{"2"});
    }

    void asData_data() { TestDb::AddEngineRows(); }
    // AsData reads the current row afresh from the database, while SetAsData writes only into the
    // set's cached rows.
    void asData()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("dom")))
            return;
        ScriptedPrompter prompts;
        TArchiveSet set;
        set.Where() = {};
        set.Query();
        // An empty list gives a record with Id 0.
        QCOMPARE(set.AsData().Id, 0);

        RArchive archive = MakeArchive(QVariant(), "A-1", "一", "", "", QVariant(), "", "", "");
        archive.Copys = 2;
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        // Re-queried after the save, the list caches archive 1 with the name 一.
        set.Query();
        // Read afresh: changes made after the list was read show, and so do open lendings.
        TestRows::Lend(1)
            .ArcId(archive.Id)
            .Lendate(Day(2013, 3, 2))
            .Borrower("甲")
            .Bordept(QString())
            .Checkman("")
            .Notes("")
            .Insert();
        Database->ExecSql(QStringLiteral("update archives set Name='改' where Id=1"));
        // The fresh read shows the new name 改 and the one open lending, while the cached name
        // field below still reads 一.
        const RArchive current = set.AsData();
        QCOMPARE(current.Id, 1);
        QCOMPARE(current.Name, QStringLiteral("改"));
        QCOMPARE(current.Lends, 1);
        QCOMPARE(set.NameFld()->AsString(), QStringLiteral("一"));

        // Writing goes into the cached row only.
        RArchive added =
            MakeArchive(7, "N-9", "新", "部", "人", Day(2013, 5, 6), "秘密", "柜", "C:\\x\\doc.txt");
        added.Id = 9;
        added.CataName = QStringLiteral("类");
        added.Filebyte = 10;
        added.Notes = QStringLiteral("注");
        // Append, SetAsData and Post add the record to the cache. The table still holds only
        // archive 1, as the Column check shows.
        set.DataSet()->Append();
        set.SetAsData(added);
        set.DataSet()->Post();
        QCOMPARE(set.DataSet()->RecordCount(), 2);
        QCOMPARE(set.IdFld()->AsInteger(), 9);
        QCOMPARE(set.CataIdFld()->AsInteger(), 7);
        QCOMPARE(set.CataNameFld()->AsString(), QStringLiteral("类"));
        QCOMPARE(set.CodeFld()->AsString(), QStringLiteral("N-9"));
        QCOMPARE(set.ArcdateFld()->AsDateTime(), Day(2013, 5, 6));
        QCOMPARE(set.SecurityFld()->AsString(), QStringLiteral("秘密"));
        QCOMPARE(set.LayplaceFld()->AsString(), QStringLiteral("柜"));
        QCOMPARE(set.NotesFld()->AsString(), QStringLiteral("注"));
        // Copys is 1 because MakeArchive sets it, and Filename is derived from the path
        // C:\x\doc.txt.
        QCOMPARE(set.DataSet()->FieldByName(QStringLiteral("Copys"))->AsInteger(), 1);
        QCOMPARE(set.DataSet()->FieldByName(QStringLiteral("Filebyte"))->AsInteger(), 10);
        QCOMPARE(set.DataSet()->FieldByName(QStringLiteral("Filename"))->AsString(),
                 QStringLiteral("doc.txt"));
        QCOMPARE(Column(QStringLiteral("select Id from archives")), QStringList{"1"});
        QVERIFY(prompts.Texts().isEmpty());
    }

    void distinctLists_data() { TestDb::AddEngineRows(); }
    // GetSecuritys and GetLayplaces fill a list with distinct values and return its count. A null
    // value reads as empty text.
    void distinctLists()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("dom")))
            return;
        // The stale entry is cleared: an empty table gives 0 and an empty list.
        RSecuritys securitys{QStringLiteral("stale")};
        QCOMPARE(ArchiveGateway(*Database).GetSecuritys(securitys), 0);
        QVERIFY(securitys.isEmpty());

        // Archives 1 to 4 get 机密, 秘密, 机密 and an empty security, then archive 4's security and
        // place are set to null.
        for (const char *security : {"机密", "秘密", "机密", ""}) {
            RArchive archive = MakeArchive(QVariant(), "", "", "", "", QVariant(), security, "柜", "");
            QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        }
        Database->ExecSql(QStringLiteral("update archives set Security=null, Layplace=null where Id=4"));
        // The values are 机密, 秘密 and the null of archive 4 read as empty text, so the count is 3.
        QCOMPARE(ArchiveGateway(*Database).GetSecuritys(securitys), 3);
        securitys.sort();
        QCOMPARE(securitys, (QStringList{"", "机密", "秘密"}));

        RLayplaces layplaces;
        // Places 柜 for archives 1 to 3 and archive 4's null read as empty text, so the count is 2.
        QCOMPARE(ArchiveGateway(*Database).GetLayplaces(layplaces), 2);
        layplaces.sort();
        QCOMPARE(layplaces, (QStringList{"", "柜"}));
    }
};

PZ_TEST(TArchivesTest)
#include "tst_archives.moc"
