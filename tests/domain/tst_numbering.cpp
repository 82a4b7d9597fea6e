// Archive numbers by rule: reading and filling a rule, the next item number among the stored
// codes, and two clerks who want the same number at once.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "ArchiveNumbering.h"
#include "DomainTestDb.h"
#include "ModulesFixture.h"
#include "OtherClerk.h"
#include "TestMain.h"

#include <QTest>

using namespace DomainTest;

namespace {

// Builds a code from the fonds number, the literal WS·, the year, the retention code, BGS and an
// item number padded to 4 digits. With 0012, 2024, Y and number 7 it gives
// "0012-WS·2024-Y-BGS-0007".
const QString Rule = QStringLiteral("{全宗号}-WS·{年度}-{保管期限}-BGS-{件号:4}");

// A category with the rule and the fonds number 0012 on the company record.
int CategoryWithRule()
{
    // Returns 0 when adding the category or setting its rule fails, so callers check for a
    // positive id. The update sets FondsNo on every Company row.
    RCata cata;
    cata.Name = QStringLiteral("文书");
    CategoryGateway categories(*Database);
    if (!categories.AddCata(cata) || !categories.SetNumberingRule(cata.Id, Rule))
        return 0;
    Database->ExecSql(QStringLiteral("update Company set FondsNo='0012'"));
    return cata.Id;
}

// QVERIFY here returns only from this helper. A failed save is recorded as a failure, but the
// calling test goes on.
void StoreCode(int cataId, const QString &code)
{
    RArchive archive;
    archive.CataId = cataId;
    archive.Code = code;
    archive.Name = QStringLiteral("已有");
    archive.Copys = 1;
    QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
}

} // namespace

class TNumberingTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};

private slots:

    // Each row: the rule, the fonds number, year and retention code, the item number, and the
    // code it makes, or a part of the message that refuses the rule.
    void ruleFormatting_data()
    {
        // Bad rows always use the full values, number 1 and an empty code. Good rows leave the
        // refusal empty, and ruleFormatting branches on that.
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("refusal");
        const QStringList all = {QStringLiteral("0012"), QStringLiteral("2024"), QStringLiteral("Y")};
        const auto good = [&](const char *tag, const QString &rule, const QStringList &values, int number,
                              const QString &code) {
            QTest::newRow(tag) << rule << values << number << code << QString();
        };
        const auto bad = [&](const char *tag, const QString &rule, const QString &refusal) {
            QTest::newRow(tag) << rule << all << 1 << QString() << refusal;
        };
        good("every part", Rule, all, 7, QStringLiteral("0012-WS·2024-Y-BGS-0007"));
        // Without a width, the number is written with no padding.
        good("number alone, no width", QStringLiteral("{件号}"), all, 12, QStringLiteral("12"));
        good("no separators", QStringLiteral("WS{年度}{件号:3}"), all, 5, QStringLiteral("WS2024005"));
        // The width is a minimum, not a limit: 12345 with width 4 stays whole.
        good("number wider than its width", QStringLiteral("{年度}-{件号:4}"), all, 12345,
             QStringLiteral("2024-12345"));
        good("width 1", QStringLiteral("{件号:1}"), all, 3, QStringLiteral("3"));
        good("width 9", QStringLiteral("{件号:9}"), all, 3, QStringLiteral("000000003"));
        good("number first", QStringLiteral("{件号:2}/{年度}"), all, 4, QStringLiteral("04/2024"));
        // Blanks around the part name and around the width inside the braces are ignored.
        good("blanks inside the braces", QStringLiteral("{ 全宗号 }-{ 件号 : 2 }"), all, 1,
             QStringLiteral("0012-01"));
        // Missing values are written as nothing, so their separators end up next to each other, as
        // in "--BGS".
        good("missing fonds and retention", Rule, {QString(), QStringLiteral("2024"), QString()}, 1,
             QStringLiteral("-WS·2024--BGS-0001"));
        good("missing year", Rule, {QStringLiteral("0012"), QString(), QStringLiteral("D30")}, 1,
             QStringLiteral("0012-WS·-D30-BGS-0001"));
        // A rule of blanks only formats every number as an empty code, and ruleFormatting skips
        // NumberOf for it.
        good("empty rule", QStringLiteral("   "), all, 1, QString());
        bad("no number", QStringLiteral("{全宗号}-WS"), QStringLiteral("编号规则中没有 {件号}"));
        bad("two numbers", QStringLiteral("{件号}-{件号:2}"), QStringLiteral("只能有一个 {件号}"));
        bad("unknown part", QStringLiteral("{卷号}-{件号}"), QStringLiteral("“{卷号}”不是可用的部分"));
        bad("width 0", QStringLiteral("{件号:0}"), QStringLiteral("位数应是 1 到 9 的整数"));
        bad("width 10", QStringLiteral("{件号:10}"), QStringLiteral("位数应是 1 到 9 的整数"));
        bad("width not a number", QStringLiteral("{件号:四}"), QStringLiteral("位数应是 1 到 9 的整数"));
        bad("width of the year", QStringLiteral("{年度:2}{件号}"),
            QStringLiteral("只有 {件号} 可以指定位数"));
        // The position counts from 1, so in "WS{年度-{件号}" the brace that is never closed is the
        // third character.
        bad("open brace", QStringLiteral("WS{年度-{件号}"),
            QStringLiteral("第 3 个字符“{”后面没有配对的“}”"));
        bad("brace never closed", QStringLiteral("{件号"), QStringLiteral("没有配对的“}”"));
        // The same counting applies here: the unmatched "}" follows W and S, so it is the third
        // character.
        bad("close brace alone", QStringLiteral("WS}{件号}"),
            QStringLiteral("第 3 个字符“}”前面没有配对的“{”"));
    }
    // Problem and Parse must agree: Problem is empty exactly when the row has no refusal, and
    // Parse throws EBadRule with a message containing the refusal. A good rule must round-trip, so
    // NumberOf on the formatted code gives back the number.
    void ruleFormatting()
    {
        QFETCH(QString, rule);
        QFETCH(QStringList, values);
        QFETCH(int, number);
        QFETCH(QString, code);
        QFETCH(QString, refusal);
        QCOMPARE(CodeRule::Rule::Problem(rule).isEmpty(), refusal.isEmpty());
        if (!refusal.isEmpty()) {
            try {
                CodeRule::Rule::Parse(rule);
                QFAIL("the rule was read");
            } catch (const CodeRule::EBadRule &e) {
                QVERIFY2(e.Message().contains(refusal), qPrintable(e.Message()));
            }
            return;
        }
        const CodeRule::Rule parsed = CodeRule::Rule::Parse(rule);
        // value(i) gives an empty string for a missing entry, so the fewer-values rows still fill
        // all three parts.
        const CodeRule::Values filled{values.value(0), values.value(1), values.value(2)};
        QCOMPARE(parsed.Format(filled, number), code);
        if (!parsed.IsEmpty())
            QCOMPARE(parsed.NumberOf(filled, code), number);
    }

    // Which codes count as the rule's codes for the values, and the number they carry.
    void numberOfACode_data()
    {
        // -1 means the code is not one of the rule's codes for the values 0012, 2024 and Y.
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("number");
        QTest::newRow("padded") << QStringLiteral("0012-WS·2024-Y-BGS-0007") << 7;
        // More digits than the width are still accepted, matching what Format writes for large
        // numbers.
        QTest::newRow("wider") << QStringLiteral("0012-WS·2024-Y-BGS-12345") << 12345;
        QTest::newRow("no number") << QStringLiteral("0012-WS·2024-Y-BGS-") << -1;
        QTest::newRow("letters in the number") << QStringLiteral("0012-WS·2024-Y-BGS-00a7") << -1;
        QTest::newRow("another year") << QStringLiteral("0012-WS·2023-Y-BGS-0007") << -1;
        QTest::newRow("another retention") << QStringLiteral("0012-WS·2024-D10-BGS-0007") << -1;
        // Anything after the number makes the code a non-match, not a number read from its prefix.
        QTest::newRow("text behind") << QStringLiteral("0012-WS·2024-Y-BGS-0007-x") << -1;
    }
    void numberOfACode()
    {
        QFETCH(QString, code);
        QFETCH(int, number);
        const CodeRule::Values values{QStringLiteral("0012"), QStringLiteral("2024"), QStringLiteral("Y")};
        QCOMPARE(CodeRule::Rule::Parse(Rule).NumberOf(values, code), number);
    }

    // The category keeps its rule; a rule that does not read is refused with nothing stored,
    // and a change of the rule is logged.
    void categoryRule_data()
    {
        QTest::addColumn<QString>("engine");
        for (const char *engine : AllEngines)
            QTest::newRow(engine) << engine;
    }
    // Setting a rule that Parse refuses throws and leaves the stored rule as it was. The oplog
    // join must hold exactly one 修改 entry, from the first setting, so the refused attempt logs
    // nothing.
    void categoryRule()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("numbering")))
            return;
        ScriptedPrompter prompts;
        const int cataId = CategoryWithRule();
        QVERIFY(cataId > 0);
        CategoryGateway categories(*Database);
        QCOMPARE(categories.NumberingRule(cataId), Rule);
        QVERIFY_THROWS_EXCEPTION(CodeRule::EBadRule,
                                 categories.SetNumberingRule(cataId, QStringLiteral("{全宗号}-WS")));
        QCOMPARE(categories.NumberingRule(cataId), Rule);
        QCOMPARE(Column(QStringLiteral("select NewValues from oplog where TableName='catas' and "
                                       "Action='修改' order by Id"))
                     .join(QLatin1Char('|')),
                 QStringLiteral("{\"CodeRule\":\"%1\"}").arg(Rule));
        // An empty rule is accepted and clears the numbering, after which ProposeCode gives an
        // empty code.
        QVERIFY(categories.SetNumberingRule(cataId, QString()));
        QCOMPARE(categories.NumberingRule(cataId), QString());
        QCOMPARE(ArchiveGateway(*Database).ProposeCode(cataId, Day(2024, 3, 1), QStringLiteral("Y")),
                 QString());
    }

    // The next number is one above the highest among the codes of the same prefix; codes of
    // another year, of another form, and those that only look alike to LIKE do not count.
    void nextNumber_data() { categoryRule_data(); }
    void nextNumber()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, RowDbName("numbering")))
            return;
        ScriptedPrompter prompts;
        const int cataId = CategoryWithRule();
        QVERIFY(cataId > 0);
        ArchiveGateway archives(*Database);
        // With no stored codes for this prefix, the first proposal is number 1.
        QCOMPARE(archives.ProposeCode(cataId, Day(2024, 3, 1), QStringLiteral("Y")),
                 QStringLiteral("0012-WS·2024-Y-BGS-0001"));
        // Only 0003 and 0011 match the 2024 form. 0050 belongs to 2023, 00x9 has a letter, and
        // 0090-补 has trailing text. The underscore code would match a LIKE pattern where "_"
        // stands for any character, and the lower-case one would match where LIKE ignores case.
        // The X-prefixed code matches a pattern that lacks its anchor.
        for (const char *code :
             {"0012-WS·2024-Y-BGS-0003", "0012-WS·2024-Y-BGS-0011", "0012-WS·2023-Y-BGS-0050",
              "0012-WS·2024-Y-BGS-00x9", "0012-WS·2024-Y-BGS-0090-补", "0012_WS·2024-Y-BGS-0099",
              "0012-ws·2024-y-bgs-0098", "X0012-WS·2024-Y-BGS-0097"})
            StoreCode(cataId, QString::fromUtf8(code));
        // The highest matching number for 2024 is 11, so the next is 0012.
        QCOMPARE(archives.ProposeCode(cataId, Day(2024, 3, 1), QStringLiteral("Y")),
                 QStringLiteral("0012-WS·2024-Y-BGS-0012"));
        // For 2023, only 0050 matches, so the next is 0051.
        QCOMPARE(archives.ProposeCode(cataId, Day(2023, 12, 31), QStringLiteral("Y")),
                 QStringLiteral("0012-WS·2023-Y-BGS-0051"));
        // With no date the year part is empty, and no stored code has retention D10, so the count
        // starts at 0001.
        QCOMPARE(archives.ProposeCode(cataId, QVariant(), QStringLiteral("D10")),
                 QStringLiteral("0012-WS·-D10-BGS-0001"));
        // A code that is stored is reported as used; 0012, only proposed and never stored, is not.
        QVERIFY(archives.CodeUsedBy(QStringLiteral("0012-WS·2024-Y-BGS-0011"), 0).has_value());
        QVERIFY(!archives.CodeUsedBy(QStringLiteral("0012-WS·2024-Y-BGS-0012"), 0).has_value());
    }

    // This clerk's form proposed a code; another clerk stores the same code first, holding the
    // key lock (on SQLite the file's write lock) with its transaction open, or having
    // committed already. This clerk's save waits for the lock, sees the code taken and stores
    // the next free number; the record tells the code it was stored with.
    void twoClerksOneNumber_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("held");
        for (const char *engine : AllEngines) {
            QTest::addRow("%s: other clerk holds the lock", engine) << engine << true;
            QTest::addRow("%s: other clerk committed", engine) << engine << false;
        }
    }
    // 0006 is stored first, so this clerk is proposed 0007. Proposal records the rule and
    // retention code the proposal was made with.
    void twoClerksOneNumber()
    {
        QFETCH(QString, engine);
        QFETCH(bool, held);
        if (!OpenFresh(engine, RowDbName("numbering")))
            return;
        ScriptedPrompter prompts;
        const int cataId = CategoryWithRule();
        QVERIFY(cataId > 0);
        StoreCode(cataId, QStringLiteral("0012-WS·2024-Y-BGS-0006"));

        RArchive mine;
        mine.CataId = cataId;
        mine.Name = QStringLiteral("本人的档案");
        mine.Arcdate = Day(2024, 5, 6);
        mine.Copys = 1;
        mine.Code = ArchiveGateway(*Database).ProposeCode(cataId, mine.Arcdate, QStringLiteral("Y"));
        QCOMPARE(mine.Code, QStringLiteral("0012-WS·2024-Y-BGS-0007"));
        mine.Proposal = {Rule, QStringLiteral("Y")};

        QStringList statements;
        // On PostgreSQL the other clerk first takes a transaction-scoped advisory lock, which
        // PostgreSQL holds until that transaction ends.
        if (engine == QLatin1String("postgresql"))
            statements << QStringLiteral("select pg_advisory_xact_lock(%1, 1)").arg(0x707a6172);
        statements << QStringLiteral("insert into archives(Id, CataId, Code, Name, Copys) values(50, %1, "
                                     "'0012-WS·2024-Y-BGS-0007', '他人的档案', 1)")
                          .arg(cataId);
        // The other clerk inserts Id 50 with the same code 0007. The held rows pass 400 so it
        // keeps its transaction open for a while, and the committed rows pass 0.
        OtherClerk other(Database->ConnectionString(), statements, held ? 400 : 0);
        QVERIFY2(other.Hold(), qPrintable(other.Error()));
        // In the committed case, the other clerk finishes before this save starts, so the code is
        // already taken when the save looks.
        if (!held)
            other.wait();
        QVERIFY(ArchiveGateway(*Database).SaveArchive(mine));
        // Waits in both cases, so the other clerk is done before the table is read.
        other.wait();
        QCOMPARE(mine.Code, QStringLiteral("0012-WS·2024-Y-BGS-0008"));
        // The saved code moves to 0008, and the Id is one above the other clerk's row 50.
        QCOMPARE(mine.Id, 51);
        QCOMPARE(
            Column(QStringLiteral("select Code from archives order by Id")),
            QStringList({QStringLiteral("0012-WS·2024-Y-BGS-0006"), QStringLiteral("0012-WS·2024-Y-BGS-0007"),
                         QStringLiteral("0012-WS·2024-Y-BGS-0008")}));

        // A code the clerk typed (no proposal) is stored as typed, even when it is taken.
        RArchive typed = mine;
        // Id 0 makes the save insert a new row. Clearing Proposal makes the typed code stand even
        // though 0008 is now taken.
        typed.Id = 0;
        typed.Proposal = {};
        QVERIFY(ArchiveGateway(*Database).SaveArchive(typed));
        QCOMPARE(typed.Code, QStringLiteral("0012-WS·2024-Y-BGS-0008"));
    }
};

PZ_TEST(TNumberingTest)
#include "tst_numbering.moc"
