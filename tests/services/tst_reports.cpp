// The report store and runner on real engines: the template rows, the variables and look-ups
// the engine asks for, the designer's open and save commands, the chooser window driven as
// an operator would, and the delivered templates rendered over real archive and lending lists.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "Controls.h"
#include "LayoutCheck.h"
#include "ModulesFixture.h"
#include "Paths.h"
#include "ReportChooser.h"
#include "ReportEngine.h"
#include "ReportModel.h"
#include "ReportStore.h"
#include "ReportWindows.h"
#include "Retention.h"
#include "ServicesTest.h"
#include "Settings.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <QToolBar>
#include <tuple>

#include <optional>

using ServicesTest::OpenFresh;
using ServicesTest::Scalar;

using LayoutCheck::EnlargeFont;

namespace {

// Shown as a plain message box whenever a command that acts on one template runs with nothing
// selected in the chooser's list; the chooser test expects it once for each of four such commands.
const QString NoSelectionText = QStringLiteral("请先从左框列表中选中您要操作的项目.");
// The exact refusal text, with its leading line break and trailing tab, that the rights test
// expects when an operator without code 10002 asks for the chooser and ShowReporter aborts instead
// of opening it.
const QString RefusedPrintText = QStringLiteral("\r\n对不起,您没有该功能的操作权限,请与管理员联系(10002).\t");

// A template whose only page header prints the given text.
QByteArray TemplateShowing(const QString &text, const QString &documentName = {})
{
    Report::Document document;
    document.name = documentName;
    // A default document already has one page, so the band goes on the front page; one text object
    // is enough for tests to read the object's text back through PageTexts after Prepare, with any
    // bracketed expressions replaced.
    Report::Band *header =
        document.pages.front()->AddBand(Report::BandKind::PageHeader, QStringLiteral("Header"));
    Report::Object *object = header->AddObject(Report::ObjectKind::Text, QStringLiteral("Text1"));
    // Placed at the top left of the band.
    object->rect = QRectF(0, 0, 190, 8);
    object->text = text;
    // Tests compare stored bytes with a second call on the same text (renameAndDelete,
    // chooserPreview, designerFromTheChooser), so they rely on equal input giving equal XML.
    return document.SaveToXml();
}

// Writes a template row with a chosen id, group and title straight into the table, so tests can
// fix ids instead of going through AddReport's numbering; without bytes the design column stays
// null, as for a template newly added in the chooser.
void InsertTemplate(int id, int group, const QString &title, const QByteArray &bytes = {})
{
    Database->ExecSql(QStringLiteral("insert into report(Id,GrpId,Title)values(:Id,:GroupId,:Title)"),
                      {DBParam(QStringLiteral("Id"), id), DBParam(QStringLiteral("GroupId"), group),
                       DBParam(QStringLiteral("Title"), title)});
    if (bytes.isEmpty())
        return;
    // QBuffer needs a non-const QByteArray, so the const argument is copied; the buffer must be
    // open for reading when ExecSql consumes it as the stream parameter.
    QByteArray copy = bytes;
    QBuffer stream(&copy);
    stream.open(QIODevice::ReadOnly);
    // The design is written by a second statement, bound as a stream parameter rather than through
    // DBParam.
    Database->ExecSql(QStringLiteral("update report set Fr3File=:Fr3File where Id=:Id"),
                      {DBParam(QStringLiteral("Id"), id)},
                      {TxDBParameter{QStringLiteral("Fr3File"), &stream}});
}

// The stored design of one template, compared byte for byte with generated templates, with the
// designer's saved bytes and with the shipped files.
QByteArray StoredBytes(int id)
{
    return Scalar(QStringLiteral("select Fr3File from report where Id=:Id"),
                  {DBParam(QStringLiteral("Id"), id)})
        .toByteArray();
}

// The texts in row order, which is how the tests check the order the chooser lists its templates
// in.
QStringList Titles(const QListWidget &list)
{
    QStringList titles;
    for (int i = 0; i < list.count(); ++i)
        titles << list.item(i)->text();
    return titles;
}

// Every text drawn on every prepared page, in page order.
QStringList AllPageTexts(const TReportEngine &report)
{
    // Pages are read in order, so the result lists each page's texts after those of the page
    // before; tests use this to check that rows spread over several pages appear once and in list
    // order.
    QStringList texts;
    for (int page = 0; page < report.PageCount(); ++page)
        texts += report.PageTexts(page);
    return texts;
}

// A substring match, where QStringList::contains used elsewhere in the tests matches whole texts
// only.
bool AnyContains(const QStringList &texts, const QString &part)
{
    for (const QString &text : texts)
        if (text.contains(part))
            return true;
    return false;
}

void SetCompany(const QString &name, const QString &tel)
{
    // Cleared first so no field set by an earlier test survives; only name and telephone vary,
    // while fax, address and zip are fixed and are expected among the runner's variable values.
    Company->Clear();
    Company->CompanyName = name;
    Company->Tel = tel;
    Company->Fax = QStringLiteral("0532-7654321");
    Company->Address = QStringLiteral("青岛市崂山区");
    Company->Zip = QStringLiteral("266100");
}

void SetOperator(const QString &loginId, const QString &rights)
{
    // Cleared first for the same reason as SetCompany; rights are comma-wrapped codes such as
    // ",10002," or ",10002,,10003,", and an empty string grants no code, though login "sa" is
    // expected to pass every rights check.
    CurrentOperator->Clear();
    CurrentOperator->LoginId = loginId;
    CurrentOperator->Rights = rights;
}

} // namespace

// Most tests take their engine from a data row, open a fresh database under a name made from the
// test and the engine, and simply return when OpenFresh declines; the rest work without a database
// or on SQLite only.
class TReportsTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:
    // Runs once before all tests, so what InstallReportWindows sets up is in place for every
    // chooser, preview and designer test below.
    void initTestCase() { InstallReportWindows(); }
    // Runs before every test function and every data row, giving each the same company (with a
    // telephone) and the operator "sa" with empty rights.
    void init()
    {
        SetCompany(QStringLiteral("青岫档案馆"), QStringLiteral("0532-1234567"));
        SetOperator(QStringLiteral("sa"), QString());
    }

    // ---- the store ----

    void addReportTakesTheHighestIdOfAnyGroup_data() { TestDb::AddEngineRows(); }
    // The steps run in order against one TRep: each add must return the expected id and leave a
    // row with its group, its title and a null design; deletes only prepare the next add.
    void addReportTakesTheHighestIdOfAnyGroup()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("rep_ids_") + engine))
            return;
        // Emptied so the first add meets an empty table and the numbering starts at 1 on every
        // engine.
        Database->ExecSql(QStringLiteral("delete from report"));
        TRep rep;
        struct Step
        {
            const char *action; // "add" or "delete"
            int id;             // the id added, or deleted
            int group;
            QString title;
        };
        // Traced: four adds give ids 1 to 4; deleting 2 leaves 1, 3, 4, so the next add takes 4 +
        // 1 = 5; deleting 5 makes 4 the highest again, so the last add also gets 5. The group
        // plays no part in the numbering.
        const Step steps[] = {
            {"add", 1, 1002, QStringLiteral("档案目录")}, // an empty table starts at 1
            {"add", 2, 1001, QStringLiteral("借阅登记表")},
            {"add", 3, 1002, QString()}, // an empty title is kept as empty text
            {"add", 4, 1002, QStringLiteral("档案目录")},
            {"delete", 2, 0, {}},
            {"add", 5, 1001, QStringLiteral("借阅")}, // a gap below the highest id is not reused
            {"delete", 5, 0, {}},
            {"add", 5, 1002, QStringLiteral("又一")}, // the highest id deleted is given again
        };
        for (const Step &step : steps) {
            if (QLatin1String(step.action) == QLatin1String("delete")) {
                rep.DeleteReport(step.id);
                continue;
            }
            QCOMPARE(rep.AddReport(step.title, step.group), step.id);
            TRecordSet row;
            QCOMPARE(row.Open(QStringLiteral("select GrpId,Title,Fr3File from report where Id=:Id"),
                              {DBParam(QStringLiteral("Id"), step.id)}),
                     1);
            QCOMPARE(row.DataSet()->Field(0)->AsInteger(), step.group);
            // The title column is checked for non-null separately, because AsString alone would
            // not tell an empty title from a null one.
            QVERIFY(!row.DataSet()->Field(1)->IsNull());
            QCOMPARE(row.DataSet()->Field(1)->AsString(), step.title);
            // A template added in the chooser has no design until the designer saves one.
            QVERIFY(row.DataSet()->Field(2)->IsNull());
        }
        // Six adds less two deletes leave four rows.
        QCOMPARE(Scalar(QStringLiteral("select count(*) from report")).toInt(), 4);
    }

    void renameAndDeleteTouchOnlyTheirRow_data() { TestDb::AddEngineRows(); }
    void renameAndDeleteTouchOnlyTheirRow()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("rep_rename_") + engine))
            return;
        Database->ExecSql(QStringLiteral("delete from report"));
        // Both rows carry a design, so the test can check that deleting one leaves the other's
        // bytes unchanged.
        InsertTemplate(7, 1002, QStringLiteral("甲"), TemplateShowing(QStringLiteral("seven")));
        InsertTemplate(8, 1002, QStringLiteral("乙"), TemplateShowing(QStringLiteral("eight")));
        TRep rep;
        rep.RenameReport(7, QStringLiteral("甲改"));
        QCOMPARE(Scalar(QStringLiteral("select Title from report where Id=7")).toString(),
                 QStringLiteral("甲改"));
        QCOMPARE(Scalar(QStringLiteral("select Title from report where Id=8")).toString(),
                 QStringLiteral("乙"));
        // Renaming to a null QString must still store empty text, not NULL, as the next two checks
        // require.
        rep.RenameReport(8, QString());
        QVERIFY(!Scalar(QStringLiteral("select Title from report where Id=8")).isNull());
        QCOMPARE(Scalar(QStringLiteral("select Title from report where Id=8")).toString(), QString());

        rep.DeleteReport(7);
        QCOMPARE(Scalar(QStringLiteral("select count(*) from report where Id=7")).toInt(), 0);
        // Row 8 keeps both its title and its design after row 7 is deleted.
        QCOMPARE(StoredBytes(8), TemplateShowing(QStringLiteral("eight")));
    }

    void openGroupListsOneGroupByTitle_data() { TestDb::AddEngineRows(); }
    void openGroupListsOneGroupByTitle()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("rep_group_") + engine))
            return;
        Database->ExecSql(QStringLiteral("delete from report"));
        // This register has been offered the later templates already (below).
        SettingsStore->SetByIndex(20, true);
        InsertTemplate(1, 1002, QStringLiteral("Gamma"));
        InsertTemplate(2, 1002, QStringLiteral("Alpha"));
        InsertTemplate(3, 1001, QStringLiteral("Beta"));
        InsertTemplate(4, 1002, QStringLiteral("Beta"));
        InsertTemplate(5, 1002, QStringLiteral("Alpha"));

        struct Case
        {
            int group;
            QStringList titles;
            QList<int> ids; // in list order; equal titles in either order
        };
        // Group 1002 holds four rows with two titles appearing twice; group 1001 one; group 1009
        // none, where OpenGroup must answer 0 and the loop reads nothing.
        const Case cases[] = {
            {1002, {"Alpha", "Alpha", "Beta", "Gamma"}, {2, 5, 4, 1}},
            {1001, {"Beta"}, {3}},
            {1009, {}, {}},
        };
        for (const Case &c : cases) {
            TRepSet set;
            // OpenGroup returns the number of rows it opened; the fields' display labels are part
            // of what the chooser shows.
            QCOMPARE(set.OpenGroup(c.group), int(c.titles.size()));
            QCOMPARE(set.IdField()->DisplayLabel(), QStringLiteral("Id"));
            QCOMPARE(set.TitleField()->DisplayLabel(), QStringLiteral("标题"));
            QStringList titles;
            QList<int> ids;
            for (set.DataSet()->First(); !set.DataSet()->Eof(); set.DataSet()->Next()) {
                titles << set.TitleField()->AsString();
                ids << set.IdField()->AsInteger();
            }
            QCOMPARE(titles, c.titles);
            // Rows with equal titles may come back in either order, so only the ids as a set are
            // compared, while titles are compared in order.
            std::sort(ids.begin(), ids.end());
            QList<int> expectedIds = c.ids;
            std::sort(expectedIds.begin(), expectedIds.end());
            QCOMPARE(ids, expectedIds);
        }
    }

    // ---- variables and look-ups ----

    void projectRunnerTakesCompanyAndOperatorAtCreation()
    {
        SetCompany(QStringLiteral("青岫档案馆"), QString());
        SetOperator(QStringLiteral("张三"), QStringLiteral(",10002,"));
        // The runner reads company and operator once, when constructed; the change to the company
        // name two statements on must not reach it.
        TProjRep rep;
        // A change after the runner exists shows in the next runner only.
        Company->CompanyName = QStringLiteral("后来的名字");
        // Six variables in fixed order; the empty telephone arrives as a single blank, the same
        // rule AddVariable applies to empty values.
        QCOMPARE(rep.VariableNames(),
                 (QStringList{"u_Company", "u_Tel", "u_Fax", "u_Address", "u_Zip", "u_Operator"}));
        QCOMPARE(rep.VariableValues(),
                 (QStringList{"青岫档案馆", " ", "0532-7654321", "青岛市崂山区", "266100", "张三"}));
        TProjRep later;
        // A runner made after the change sees the new name as its first value.
        QCOMPARE(later.VariableValues().first(), QStringLiteral("后来的名字"));
    }

    void addVariable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("added");
        QTest::addColumn<QString>("stored");
        // Each row gives a name, a value, whether a variable is added and the value it should
        // hold: empty and null values become one blank, other blanks are kept as they are, and an
        // empty name adds nothing.
        QTest::newRow("plain") << "v_Title"
                               << "档案" << true << "档案";
        QTest::newRow("empty value is a blank") << "v_Empty"
                                                << "" << true << " ";
        QTest::newRow("null value is a blank") << "v_Null" << QString() << true << " ";
        QTest::newRow("blank value stays") << "v_Blank"
                                           << "  " << true << "  ";
        QTest::newRow("empty name adds nothing") << ""
                                                 << "x" << false << "";
    }
    void addVariable()
    {
        QFETCH(QString, name);
        QFETCH(QString, value);
        QFETCH(bool, added);
        QFETCH(QString, stored);
        TRep rep;
        // A first variable is added so the count shows whether the second call added anything: 2
        // when added, 1 when not.
        rep.AddVariable(QStringLiteral("first"), QStringLiteral("1"));
        rep.AddVariable(name, value);
        QCOMPARE(rep.VariableNames().size(), added ? 2 : 1);
        if (!added)
            return;
        QCOMPARE(rep.VariableNames().last(), name);
        QCOMPARE(rep.VariableValues().last(), stored);
        bool handled = false;
        // Looking up the upper-cased name shows that VariableValue matches names regardless of
        // case, and that it reports the name as handled.
        QCOMPARE(rep.VariableValue(name.toUpper(), handled).toString(), stored);
        QVERIFY(handled);
    }

    void lookUps_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("value");
        // The lookup is case-insensitive and exact: "U_COMPANY" matches, "u_Comp" does not, and
        // the empty telephone comes back as one blank.
        QTest::newRow("exact") << "u_Company" << true << "青岫档案馆";
        QTest::newRow("other case") << "U_COMPANY" << true << "青岫档案馆";
        QTest::newRow("empty telephone") << "u_tel" << true << " ";
        QTest::newRow("operator") << "u_Operator" << true << "clerk";
        QTest::newRow("unknown") << "u_Nothing" << false << "";
        QTest::newRow("prefix of a known name") << "u_Comp" << false << "";
    }
    void lookUps()
    {
        QFETCH(QString, name);
        QFETCH(bool, known);
        QFETCH(QString, value);
        SetCompany(QStringLiteral("青岫档案馆"), QString());
        SetOperator(QStringLiteral("clerk"), QString());
        TProjRep rep;
        // handled starts opposite to the expected result, so the comparison passes only if
        // VariableValue sets it in both the known and the unknown case.
        bool handled = !known;
        const QVariant answer = rep.VariableValue(name, handled);
        QCOMPARE(handled, known);
        if (known)
            QCOMPARE(answer.toString(), value);
        // The user data set answers an unknown field with its own name.
        QCOMPARE(rep.UserValue(name).toString(), known ? value : name);
    }

    void show1_data()
    {
        QTest::addColumn<QStringList>("table");
        QTest::addColumn<QString>("fieldName");
        QTest::addColumn<int>("l1");
        QTest::addColumn<int>("expected");
        // Expected results trace as: an empty table or a key not present gives 1; the key is the
        // field name followed by the number, matched regardless of case, so "Code" with 3 finds
        // "Code3=7" and gives 7, "code" with 3 finds "CODE3=0" and gives 0, and "Code3" with 1
        // forms "Code31" and finds 5.
        QTest::newRow("empty table") << QStringList() << "Code" << 3 << 1;
        QTest::newRow("empty table, empty name") << QStringList() << "" << 0 << 1;
        QTest::newRow("empty table, negative") << QStringList() << "Name" << -2 << 1;
        QTest::newRow("entry for the key") << QStringList{"Code3=7"} << "Code" << 3 << 7;
        QTest::newRow("key in other case") << QStringList{"CODE3=0"} << "code" << 3 << 0;
        QTest::newRow("other number") << QStringList{"Code3=7"} << "Code" << 4 << 1;
        QTest::newRow("name and number run together") << QStringList{"Code31=5"} << "Code3" << 1 << 5;
    }
    void show1()
    {
        QFETCH(QStringList, table);
        QFETCH(QString, fieldName);
        QFETCH(int, l1);
        QFETCH(int, expected);
        TRep rep;
        // Show1Table is written through the returned reference, so the table the runner consults
        // is replaced for this call.
        rep.Show1Table() = table;
        QCOMPARE(rep.Show1(fieldName, l1), expected);
    }

    // An entry that is no number is an error of the call; inside a report it is shown and
    // the call answers 1, as without the entry.
    void show1EntryThatIsNoNumber()
    {
        TRep rep;
        rep.Show1Table() = {QStringLiteral("Code3=x")};
        // Called directly, an entry that is not a number raises EConvertError.
        QVERIFY_THROWS_EXCEPTION(EConvertError, rep.Show1(QStringLiteral("Code"), 3));
        // Inside a report the same call does not stop Prepare: the page shows the fallback 1, and
        // the conversion message is shown to the operator once, captured by the prompter.
        rep.Report().LoadFromBytes(TemplateShowing(QStringLiteral("S=[Show1('Code', 3)]")));
        ScriptedPrompter prompts;
        QString error;
        QVERIFY2(rep.Report().Prepare(&error), qPrintable(error));
        QCOMPARE(rep.Report().PageTexts(0), QStringList{QStringLiteral("S=1")});
        QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("\"x\" 不是有效的整数.")});
    }

    // The same answers reach a template through the engine: variables by name, the user
    // data set "u" and the script function Show1.
    void templateExpressionsSeeTheRunner_data() { TestDb::AddEngineRows(); }
    // Traced: C is the company name, T the blank of the empty telephone, O the operator read
    // through the user data set "u", X the unknown field answered with its own name, and both
    // Show1 calls find no table entry and give 1, whatever the case of the function name or the
    // sign of the number.
    void templateExpressionsSeeTheRunner()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("rep_expr_") + engine))
            return;
        SetCompany(QStringLiteral("青岫档案馆"), QString());
        SetOperator(QStringLiteral("clerk"), QString());
        InsertTemplate(
            50, 1002, QStringLiteral("expressions"),
            TemplateShowing(QStringLiteral("C=[u_Company];T=[u_Tel];O=[u.u_Operator];X=[u.Nothing];"
                                           "S=[Show1('Code', 3)];s=[show1('x', -1)]")));
        TProjRep rep;
        // The template is loaded by id, so the runner's variables are available when Prepare
        // evaluates the expressions.
        rep.LoadReport(50);
        QString error;
        QVERIFY2(rep.Report().Prepare(&error), qPrintable(error));
        QCOMPARE(rep.Report().PageTexts(0),
                 QStringList{QStringLiteral("C=青岫档案馆;T= ;O=clerk;X=Nothing;S=1;s=1")});
    }

    void setDataSetsNamesThemInOrder()
    {
        TPzClientDataSet first;
        TPzClientDataSet second;
        TPzClientDataSet third;
        TRep rep;
        // Data sets are named d0, d1 and so on, in the order given, and templates refer to them by
        // those names.
        rep.SetDataSets({first.DataSet(), second.DataSet()});
        QCOMPARE(rep.Report().DataSetNames(), (QStringList{"d0", "d1"}));
        QCOMPARE(rep.Report().DataSetByName(QStringLiteral("d1")), second.DataSet());
        // Clearing removes the names from the engine as well as the list from the runner.
        rep.ClearDataSets();
        QVERIFY(rep.Report().DataSetNames().isEmpty());
        QVERIFY(rep.DataSets().isEmpty());
        // Numbering starts again after clearing.
        rep.SetDataSets({third.DataSet()});
        QCOMPARE(rep.Report().DataSetNames(), QStringList{"d0"});
        QCOMPARE(rep.Report().DataSetByName(QStringLiteral("d0")), third.DataSet());
    }

    // ---- loading and the designer's commands ----

    void loadReportKeepsTheIdInTheTag_data() { TestDb::AddEngineRows(); }
    // Row 20 has a named design, row 21 none, row 22 broken XML, and id 999 no row at all.
    void loadReportKeepsTheIdInTheTag()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("rep_load_") + engine))
            return;
        InsertTemplate(20, 1002, QStringLiteral("有设计"),
                       TemplateShowing(QStringLiteral("designed"), QStringLiteral("D20")));
        InsertTemplate(21, 1002, QStringLiteral("无设计"));
        InsertTemplate(22, 1002, QStringLiteral("坏的"), QByteArray("<pzreport version=\"1\"><page>"));
        TRep rep;
        ScriptedPrompter prompts;
        struct Case
        {
            int id;
            QString documentName; // empty: the cleared report
            bool damaged;         // the operator is told why the report is empty
        };
        // Each load starts from a cleared report, so nothing of the one before survives.
        const Case cases[] = {{20, "D20", false}, {21, "", false},    {20, "D20", false},
                              {22, "", true},     {20, "D20", false}, {999, "", false}};
        // The sequence alternates good and bad loads so that a failed load after a good one proves
        // the earlier design was dropped.
        for (const Case &c : cases) {
            prompts.Clear();
            rep.LoadReport(c.id);
            // The tag holds the requested id in every case, even when the row is missing or
            // damaged, because DesignerSave later writes to the row the tag names.
            QCOMPARE(rep.Report().Tag().toInt(), c.id);
            QCOMPARE(rep.Report().Document().name, c.documentName);
            if (c.documentName.isEmpty())
                QCOMPARE(rep.Report().Document().SaveToXml(), Report::Document().SaveToXml());
            // Only the damaged design shows a message, as an error; a null design and a missing
            // row load silently.
            QCOMPARE(prompts.History().size(), c.damaged ? 1 : 0);
            if (c.damaged)
                QCOMPARE(prompts.History().first().icon, MsgIcon::Error);
        }
    }

    void designerSaveWritesTheTaggedRow_data() { TestDb::AddEngineRows(); }
    void designerSaveWritesTheTaggedRow()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("rep_save_") + engine))
            return;
        TRep rep;
        // The new row has a null design, so the report loaded next starts from a cleared document.
        const int id = rep.AddReport(QStringLiteral("新样式"), 1002);
        rep.LoadReport(id);
        rep.Report().Document().name = QStringLiteral("first design");
        // Passing false saves into the database row named by the report's tag, and the stored
        // bytes must equal SaveToBytes of the current report.
        QVERIFY(rep.DesignerSave(false));
        QCOMPARE(StoredBytes(id), rep.Report().SaveToBytes());

        // The row vanished while the designer was open: the save puts it back under its id,
        // without group or title.
        rep.DeleteReport(id);
        rep.Report().Document().name = QStringLiteral("second design");
        // Saving after the row was deleted re-creates it under the same id, with a null group, and
        // a fresh runner loads the second design from it.
        QVERIFY(rep.DesignerSave(false));
        QCOMPARE(Scalar(QStringLiteral("select count(*) from report where Id=:Id"),
                        {DBParam(QStringLiteral("Id"), id)})
                     .toInt(),
                 1);
        QVERIFY(Scalar(QStringLiteral("select GrpId from report where Id=:Id"),
                       {DBParam(QStringLiteral("Id"), id)})
                    .isNull());
        TRep reader;
        reader.LoadReport(id);
        QCOMPARE(reader.Report().Document().name, QStringLiteral("second design"));
    }

    void designerFileCommands_data() { TestDb::AddEngineRows(); }
    void designerFileCommands()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("rep_files_") + engine))
            return;
        // Three files: a target for saving, a valid template, and a text file that does not parse
        // as one.
        QTemporaryDir dir;
        const QString saved = dir.filePath(QStringLiteral("saved.pzr"));
        const QString other = dir.filePath(QStringLiteral("other.pzr"));
        const QString notTemplate = dir.filePath(QStringLiteral("notes.txt"));
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(TemplateShowing(QStringLiteral("from the file"), QStringLiteral("file design")));
        file.close();
        QFile text(notTemplate);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("plain words");
        text.close();

        InsertTemplate(30, 1002, QStringLiteral("样式"),
                       TemplateShowing(QStringLiteral("stored"), QStringLiteral("stored design")));
        const QByteArray storedBefore = StoredBytes(30);
        TRep rep;
        rep.LoadReport(30);
        ScriptedPrompter prompts;

        // Saving under a file name writes the file and never the database; cancelling the
        // dialog writes nothing and still counts as done.
        prompts.Answer(saved);
        // Passing true asks for a file name with the report file filter and writes the design
        // there, leaving the stored row unchanged.
        QVERIFY(rep.DesignerSave(true));
        QCOMPARE(prompts.History().last().kind, QStringLiteral("save"));
        QCOMPARE(prompts.History().last().text, ReportFileFilter);
        QVERIFY(QFile::exists(saved));
        TReportEngine check;
        QVERIFY(check.LoadFromFile(saved));
        QCOMPARE(check.Document().name, QStringLiteral("stored design"));
        // An empty answer stands for a cancelled dialog: the save still reports success and the
        // stored row keeps its earlier bytes.
        prompts.Answer(QVariant());
        QVERIFY(rep.DesignerSave(true));
        QCOMPARE(StoredBytes(30), storedBefore);

        struct OpenCase
        {
            const char *what;
            QVariant answer;
            bool opened;
            QString documentName; // after the command
            bool errorShown;
        };
        // Expected outcomes: cancelling leaves the design; a file that does not exist counts as
        // opened yet changes nothing and shows no error; a text file is refused with an error; a
        // real template replaces the design.
        const OpenCase cases[] = {
            {"cancelled", QVariant(), false, "stored design", false},
            {"missing file", dir.filePath(QStringLiteral("gone.pzr")), true, "stored design", false},
            {"not a template", notTemplate, false, "stored design", true},
            {"a template", other, true, "file design", false},
        };
        for (const OpenCase &c : cases) {
            prompts.Clear();
            prompts.Answer(c.answer);
            QVERIFY2(rep.DesignerOpen() == c.opened, c.what);
            QCOMPARE(prompts.History().first().kind, QStringLiteral("open"));
            QCOMPARE(prompts.History().first().text, ReportFileFilter);
            QVERIFY2(rep.Report().Document().name == c.documentName, c.what);
            // Whatever file is opened, the tag still names template 30, so a later database save
            // goes back to that row.
            QVERIFY2(rep.Report().Tag().toInt() == 30, c.what);
            bool errorShown = false;
            for (const auto &shown : prompts.History())
                errorShown = errorShown || shown.icon == MsgIcon::Error;
            QVERIFY2(errorShown == c.errorShown, c.what);
        }

        // The file's design is saved into the template being edited, under its own id.
        QVERIFY(rep.DesignerSave(false));
        TRep reader;
        reader.LoadReport(30);
        QCOMPARE(reader.Report().Document().name, QStringLiteral("file design"));
        QCOMPARE(Scalar(QStringLiteral("select Title from report where Id=30")).toString(),
                 QStringLiteral("样式"));
    }

    // ---- the chooser ----

    void showReporterTestsThePrintRights_data()
    {
        QTest::addColumn<QString>("loginId");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<bool>("canDesign");
        // A rights row lists the operator's codes: 10002 is needed to open the chooser at all,
        // 10003 in addition enables the template commands; "sa" gets both with no codes.
        QTest::newRow("no rights") << "clerk"
                                   << "" << false << false;
        QTest::newRow("design only") << "clerk"
                                     << ",10003," << false << false;
        QTest::newRow("print only") << "clerk"
                                    << ",10002," << true << false;
        QTest::newRow("print and design") << "clerk"
                                          << ",10002,,10003," << true << true;
        QTest::newRow("superuser") << "sa"
                                   << "" << true << true;
    }
    void showReporterTestsThePrintRights()
    {
        QFETCH(QString, loginId);
        QFETCH(QString, rights);
        QFETCH(bool, opens);
        QFETCH(bool, canDesign);
        if (!OpenFresh(QStringLiteral("sqlite"), QStringLiteral("rep_rights")))
            return;
        // Three templates, two in group 1002 and one in group 1001, so the list count shows that
        // only the requested group is listed.
        Database->ExecSql(QStringLiteral("delete from report"));
        InsertTemplate(1, 1002, QStringLiteral("乙"));
        InsertTemplate(2, 1002, QStringLiteral("甲"));
        InsertTemplate(3, 1001, QStringLiteral("丙"));
        SetOperator(loginId, rights);

        ScriptedPrompter prompts;
        bool seen = false;
        // The handler receives each dialog in place of an operator and returns its result code;
        // seen records whether the chooser itself was offered.
        prompts.OnDialog([&](QDialog &dialog) {
            auto *frm = qobject_cast<TReporterFrm *>(&dialog);
            seen = frm != nullptr;
            if (!frm)
                return int(QDialog::Rejected);
            // QCOMPARE and QVERIFY leave their function with a plain return on failure, which
            // cannot compile inside a handler that returns int, so the checks run in an
            // immediately invoked void lambda.
            [&] {
                QCOMPARE(frm->windowTitle(), QStringLiteral("打印"));
                // The same 326 by 324 size that the placement test uses.
                QCOMPARE(frm->size(), QSize(326, 324));
                const auto *caption = frm->findChild<QLabel *>(QStringLiteral("Label1"));
                QVERIFY(caption);
                QCOMPARE(caption->text(), QStringLiteral("请选择一种打印样式"));
                QStringList buttons;
                for (const QAction *action : Control<QToolBar>(frm, "ToolBar1")->actions())
                    buttons << (action->isSeparator() ? QStringLiteral("-") : action->text());
                QCOMPARE(buttons, (QStringList{"新建", "-", "删除", "重命名", "设计"}));
                QCOMPARE(Control<QPushButton>(frm, "Button4")->text(), QStringLiteral("预览"));
                // The group and the single data set passed to ShowReporter reach the window, and
                // the first row is selected when it opens.
                QCOMPARE(frm->GroupId(), 1002);
                QVERIFY(frm->Reper() != nullptr);
                QCOMPARE(frm->Reper()->DataSets().size(), 1);
                QCOMPARE(Control<QListWidget>(frm, "ListBox1")->count(), 2);
                QCOMPARE(Control<QListWidget>(frm, "ListBox1")->currentRow(), 0);
                // All four template commands follow the design right; preview stays enabled for
                // everyone allowed to open the chooser.
                for (QAction *action :
                     {Control<QAction>(frm, "tbNew1"), Control<QAction>(frm, "tbDelete1"),
                      Control<QAction>(frm, "tbRename1"), Control<QAction>(frm, "tbDesign1")})
                    QCOMPARE(action->isEnabled(), canDesign);
                QVERIFY(Control<QPushButton>(frm, "Button4")->isEnabled());
            }();
            return int(QDialog::Rejected);
        });
        TPzClientDataSet list;
        bool aborted = false;
        try {
            // A refusal is signalled by EAbort after the message, with no chooser dialog shown.
            ShowReporter({list.DataSet()}, 1002);
        } catch (const EAbort &) {
            aborted = true;
        }
        QCOMPARE(aborted, !opens);
        QCOMPARE(seen, opens);
        QCOMPARE(prompts.Texts(), opens ? QStringList() : QStringList{RefusedPrintText});
    }

    void chooserCommands_data() { TestDb::AddEngineRows(); }
    void chooserCommands()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("rep_chooser_") + engine))
            return;
        Database->ExecSql(QStringLiteral("delete from report"));
        InsertTemplate(1, 1002, QStringLiteral("Beta"));
        InsertTemplate(2, 1002, QStringLiteral("Alpha"));
        InsertTemplate(3, 1001, QStringLiteral("Other group"));

        ScriptedPrompter prompts;
        prompts.OnDialog([&](QDialog &dialog) {
            // Only the chooser reaches this handler, so the cast is not checked here.
            auto &frm = static_cast<TReporterFrm &>(dialog);
            [&] {
                // Titles are listed in title order, Alpha before Beta, and only those of group
                // 1002.
                QCOMPARE(Titles(*Control<QListWidget>(frm, "ListBox1")), (QStringList{"Alpha", "Beta"}));

                // New: the typed title joins the list of the window's group.
                prompts.Answer(QStringLiteral("Gamma"));
                Control<QAction>(frm, "tbNew1")->trigger();
                const ScriptedPrompter::Shown asked = prompts.History().last();
                QCOMPARE(asked.kind, QStringLiteral("input"));
                QCOMPARE(asked.caption, QStringLiteral("添加报表"));
                QCOMPARE(asked.text, QStringLiteral("请输入报表名称:\t\t"));
                QCOMPARE(asked.buttons, QStringList{QString()});
                QCOMPARE(Titles(*Control<QListWidget>(frm, "ListBox1")),
                         (QStringList{"Alpha", "Beta", "Gamma"}));
                QCOMPARE(Scalar(QStringLiteral("select GrpId from report where Id=4")).toInt(), 1002);
                // Cancelled, nothing is added; an empty title is accepted.
                prompts.Answer(QVariant());
                Control<QAction>(frm, "tbNew1")->trigger();
                prompts.Answer(QString());
                Control<QAction>(frm, "tbNew1")->trigger();
                QCOMPARE(Titles(*Control<QListWidget>(frm, "ListBox1")),
                         (QStringList{"", "Alpha", "Beta", "Gamma"}));

                // Rename offers the current title.
                Control<QListWidget>(frm, "ListBox1")->setCurrentRow(2);
                prompts.Answer(QStringLiteral("Delta"));
                Control<QAction>(frm, "tbRename1")->trigger();
                QCOMPARE(prompts.History().last().caption, QStringLiteral("修改报表标题"));
                QCOMPARE(prompts.History().last().text, QStringLiteral("请输入新的报表名称:\t\t"));
                QCOMPARE(prompts.History().last().buttons, QStringList{QStringLiteral("Beta")});
                QCOMPARE(Titles(*Control<QListWidget>(frm, "ListBox1")),
                         (QStringList{"", "Alpha", "Delta", "Gamma"}));
                QCOMPARE(Scalar(QStringLiteral("select Title from report where Id=1")).toString(),
                         QStringLiteral("Delta"));

                // Delete asks first; Cancel keeps the template.
                Control<QListWidget>(frm, "ListBox1")->setCurrentRow(1);
                // Answer 1 picks the second button, Cancel, so the warning is shown and all four
                // rows stay.
                prompts.Answer(1);
                Control<QAction>(frm, "tbDelete1")->trigger();
                QCOMPARE(prompts.History().last().icon, MsgIcon::Warning);
                QCOMPARE(prompts.History().last().text, QStringLiteral("确定要删除Alpha吗?"));
                QCOMPARE(prompts.History().last().buttons, (QStringList{"确定", "取消"}));
                QCOMPARE(Control<QListWidget>(frm, "ListBox1")->count(), 4);
                Control<QListWidget>(frm, "ListBox1")->setCurrentRow(1);
                // Answer 0 confirms, removing Alpha from the list and its row, id 2, from the
                // table, while the other group's row remains.
                prompts.Answer(0);
                Control<QAction>(frm, "tbDelete1")->trigger();
                QCOMPARE(Titles(*Control<QListWidget>(frm, "ListBox1")), (QStringList{"", "Delta", "Gamma"}));
                QCOMPARE(Scalar(QStringLiteral("select count(*) from report where Id=2")).toInt(), 0);
                QCOMPARE(Scalar(QStringLiteral("select count(*) from report where GrpId=1001")).toInt(), 1);

                // Without a selection every command on a template stops at the plain box.
                Control<QListWidget>(frm, "ListBox1")->setCurrentRow(-1);
                prompts.Clear();
                const int rows = Scalar(QStringLiteral("select count(*) from report")).toInt();
                Control<QAction>(frm, "tbDelete1")->trigger();
                Control<QAction>(frm, "tbRename1")->trigger();
                Control<QAction>(frm, "tbDesign1")->trigger();
                Control<QPushButton>(frm, "Button4")->click();
                QCOMPARE(prompts.Texts(), QStringList(4, NoSelectionText));
                QCOMPARE(prompts.History().first().icon, MsgIcon::None);
                QCOMPARE(prompts.History().first().buttons, QStringList{QStringLiteral("确定")});
                QCOMPARE(Scalar(QStringLiteral("select count(*) from report")).toInt(), rows);
                QVERIFY(prompts.Dialogs().size() == 1);
                QVERIFY(frm.isVisible());
            }();
            return int(QDialog::Rejected);
        });
        TPzClientDataSet list;
        ShowReporter({list.DataSet()}, 1002);
        // Only the chooser was shown during the whole run.
        QCOMPARE(prompts.Dialogs().size(), 1);
    }

    void chooserPreviewClosesAndDesignStays_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("staysOpen");
        // Preview, double click and Enter in the list all preview the selected template and close
        // the chooser; the design command opens the designer and leaves the chooser open.
        QTest::newRow("预览") << "preview" << false;
        QTest::newRow("double click") << "double click" << false;
        QTest::newRow("Enter in the list") << "enter" << false;
        QTest::newRow("设计") << "design" << true;
    }
    void chooserPreviewClosesAndDesignStays()
    {
        QFETCH(QString, command);
        QFETCH(bool, staysOpen);
        if (!OpenFresh(QStringLiteral("sqlite"), QStringLiteral("rep_preview")))
            return;
        Database->ExecSql(QStringLiteral("delete from report"));
        InsertTemplate(1, 1002, QStringLiteral("Alpha"), TemplateShowing(QStringLiteral("first")));
        InsertTemplate(2, 1002, QStringLiteral("Beta"),
                       TemplateShowing(QStringLiteral("second [u_Company]")));

        ScriptedPrompter prompts;
        QStringList shownTexts;
        int shownTag = 0;
        bool visibleAfter = false;
        prompts.OnDialog([&](QDialog &dialog) {
            auto &frm = static_cast<TReporterFrm &>(dialog);
            // Row 1 is Beta, id 2, whose text expression uses the company variable.
            Control<QListWidget>(frm, "ListBox1")->setCurrentRow(1);
            // The preview or the designer comes next, with the selected template loaded.
            prompts.OnDialog([&](QDialog &) {
                shownTag = frm.Reper()->Report().Tag().toInt();
                if (command != QLatin1String("design")) {
                    QString error;
                    // The preview case prepares the report to see the company name substituted,
                    // while the designer case takes the raw XML, where the expression stays
                    // unevaluated.
                    frm.Reper()->Report().Prepare(&error);
                    shownTexts = frm.Reper()->Report().PageTexts(0);
                } else {
                    shownTexts = {frm.Reper()->Report().Document().SaveToXml()};
                }
                return int(QDialog::Rejected);
            });
            if (command == QLatin1String("preview"))
                Control<QPushButton>(frm, "Button4")->click();
            else if (command == QLatin1String("double click"))
                emit Control<QListWidget>(frm, "ListBox1")
                    ->itemDoubleClicked(Control<QListWidget>(frm, "ListBox1")->item(1));
            else if (command == QLatin1String("enter"))
                QTest::keyClick(Control<QListWidget>(frm, "ListBox1"), Qt::Key_Return);
            else
                Control<QAction>(frm, "tbDesign1")->trigger();
            // Read after the command returns, to tell whether the chooser closed itself.
            visibleAfter = frm.isVisible();
            return int(QDialog::Rejected);
        });
        // No data sets are given; the templates used here need none.
        ShowReporter({}, 1002);
        QCOMPARE(prompts.Dialogs().size(), 2);
        QCOMPARE(shownTag, 2);
        if (command == QLatin1String("design"))
            QCOMPARE(shownTexts, QStringList{TemplateShowing(QStringLiteral("second [u_Company]"))});
        else
            QCOMPARE(shownTexts, QStringList{QStringLiteral("second 青岫档案馆")});
        QCOMPARE(visibleAfter, staysOpen);
        // No message box appears along any of these paths.
        QVERIFY(prompts.Texts().isEmpty());
    }

    // The chooser clips no caption or control at its own font and, once shown, when its font
    // grows by half: the window grows with its layout.
    void chooserClipsNothing()
    {
        // Checked once at the window's own font and again after EnlargeFont, once events have been
        // processed; the window must then be no smaller in either direction.
        TReporterFrm w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QStringList clipped = LayoutCheck::Clipped(&w);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        const QSize before = w.size();
        EnlargeFont(w);
        QCoreApplication::processEvents();
        clipped = LayoutCheck::Clipped(&w);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        QVERIFY(w.width() >= before.width() && w.height() >= before.height());
    }

    // The designer opened from the chooser: no new-report command; a file opened there and
    // saved goes into the template being edited; stay-on-top windows step back meanwhile.
    void designerFromTheChooser_data() { TestDb::AddEngineRows(); }
    void designerFromTheChooser()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("rep_designer_") + engine))
            return;
        Database->ExecSql(QStringLiteral("delete from report"));
        // Alpha has a design and Beta none; Beta is edited, so Alpha's bytes must come through
        // unchanged.
        InsertTemplate(1, 1002, QStringLiteral("Alpha"), TemplateShowing(QStringLiteral("old")));
        InsertTemplate(2, 1002, QStringLiteral("Beta"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("other.pzr"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(TemplateShowing(QStringLiteral("from the file"), QStringLiteral("file design")));
        file.close();

        // A separate stay-on-top window with a fixed geometry, to check that the designer's run
        // clears its flag and afterwards restores both flag and geometry.
        QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
        onTop.setGeometry(40, 50, 200, 100);
        onTop.show();
        const QRect placed = onTop.geometry();

        ScriptedPrompter prompts;
        bool onTopDuringDesign = true;
        bool chooserOpenAfter = false;
        prompts.OnDialog([&](QDialog &dialog) {
            auto &frm = static_cast<TReporterFrm &>(dialog);
            // Row 1 is Beta, id 2.
            Control<QListWidget>(frm, "ListBox1")->setCurrentRow(1);
            prompts.OnDialog([&](QDialog &designer) {
                // The flag is read while the designer is showing, when it must be off.
                onTopDuringDesign = onTop.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
                auto *actNew = designer.findChild<QAction *>(QStringLiteral("actNew"));
                auto *actOpen = designer.findChild<QAction *>(QStringLiteral("actOpen"));
                auto *actSave = designer.findChild<QAction *>(QStringLiteral("actSave"));
                if (!actNew || !actOpen || !actSave)
                    return int(QDialog::Rejected);
                // The designer opened from the chooser disables its New command.
                [&] { QVERIFY(!actNew->isEnabled()); }();
                // The file dialog is answered with the template file, then Save writes that design
                // into the edited template.
                prompts.Answer(path);
                actOpen->trigger();
                actSave->trigger();
                return int(QDialog::Rejected);
            });
            Control<QAction>(frm, "tbDesign1")->trigger();
            // Unlike preview, the design command leaves the chooser open after the designer
            // closes.
            chooserOpenAfter = frm.isVisible();
            return int(QDialog::Rejected);
        });
        ShowReporter({}, 1002);
        QCOMPARE(prompts.Dialogs().size(), 2);
        QVERIFY(chooserOpenAfter);
        QVERIFY(!onTopDuringDesign);
        QVERIFY(onTop.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(onTop.isVisible());
        QCOMPARE(onTop.geometry(), placed);

        TRep reader;
        // Template 2 now holds the file's design but keeps its title; template 1 is unchanged.
        reader.LoadReport(2);
        QCOMPARE(reader.Report().Document().name, QStringLiteral("file design"));
        QCOMPARE(Scalar(QStringLiteral("select Title from report where Id=2")).toString(),
                 QStringLiteral("Beta"));
        QCOMPARE(StoredBytes(1), TemplateShowing(QStringLiteral("old")));
    }

    // A failing statement reaches the top-level handler and the chooser stays open.
    void chooserShowsDatabaseErrors()
    {
        if (!OpenFresh(QStringLiteral("sqlite"), QStringLiteral("rep_errors")))
            return;
        ScriptedPrompter prompts;
        bool visibleAfter = false;
        prompts.OnDialog([&](QDialog &dialog) {
            auto &frm = static_cast<TReporterFrm &>(dialog);
            // With the table gone, the next command's statement fails; the error must reach the
            // shown messages while the chooser stays open.
            Database->ExecSql(QStringLiteral("drop table report"));
            prompts.Answer(QStringLiteral("Gamma"));
            Control<QAction>(frm, "tbNew1")->trigger();
            visibleAfter = frm.isVisible();
            return int(QDialog::Rejected);
        });
        ShowReporter({}, 1002);
        QVERIFY(visibleAfter);
        QVERIFY(!prompts.Texts().isEmpty());
        // The message includes the failing statement, the query AddReport uses to find the highest
        // id.
        QVERIFY(
            prompts.Texts().first().contains(QStringLiteral("select top 1 Id from report order by Id desc")));
    }

    // ---- the delivered templates ----

    // A register from before the check report, the log report and the statistics gets each, after its own
    // templates, the first time its group is opened empty; a group that has one is left alone.
    void laterTemplatesComeToOlderRegisters()
    {
        if (!OpenFresh(QStringLiteral("sqlite"), QStringLiteral("rep_later")))
            return;
        // The four later groups are emptied, so each opens empty below.
        Database->ExecSql(QStringLiteral("delete from report where GrpId in (1003, 1004, 1005, 1006)"));
        // This template takes id 11, after the ten delivered ones, so the templates added on
        // opening the empty groups get 12 to 15 in the order the groups are opened.
        TRep().AddReport(QStringLiteral("自定义"), 1002);
        // Each tuple gives group, title, shipped file and expected id, in opening order.
        for (const auto &[group, title, file, id] : {std::tuple{1004, "操作日志", "oplog.pzr", 12},
                                                     std::tuple{1003, "档案检测报告", "fixity.pzr", 13},
                                                     std::tuple{1005, "档案销毁清册", "destroy.pzr", 14},
                                                     std::tuple{1006, "档案统计", "statistics.pzr", 15}}) {
            TRepSet set;
            QCOMPARE(set.OpenGroup(group), 1);
            QCOMPARE(set.TitleField()->AsString(), QString::fromUtf8(title));
            QCOMPARE(set.IdField()->AsInteger(), id);
            QFile delivered(Paths::ShareDir() + QStringLiteral("/reports/") + QLatin1String(file));
            QVERIFY(delivered.open(QIODevice::ReadOnly));
            // The stored design is exactly the shipped file's bytes.
            QCOMPARE(StoredBytes(id), delivered.readAll());
            // Opening the group again adds nothing, since it now holds a template.
            QCOMPARE(TRepSet().OpenGroup(group), 1);
        }
    }

    // A register from before the box labels and the overdue notice gets both, once, when
    // either of their groups is first opened, beside the templates it has; one of the same
    // title is not doubled, and one deleted afterwards does not come back.
    void laterTemplatesOfUsedGroupsComeOnce_data() { TestDb::AddEngineRows(); }
    void laterTemplatesOfUsedGroupsComeOnce()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("rep_later_used_") + engine))
            return;
        // The register as an earlier version left it: no labels, no notice, nothing offered.
        Database->ExecSql(QStringLiteral("delete from report where Id in (8, 10)"));
        Database->ExecSql(QStringLiteral("delete from keyvalue where KeyId=20"));
        // Closing the settings data set makes the next read see the removed key.
        SettingsStore->DataSet()->Close();                    // read afresh from this register
        // An own template with the notice's title, so the delivered notice must not be added
        // beside it.
        TRep().AddReport(QStringLiteral("催还通知单"), 1001); // the office made its own
        const auto titles = [](int group) {
            TRepSet set;
            set.OpenGroup(group);
            QStringList found;
            for (set.DataSet()->First(); !set.DataSet()->Eof(); set.DataSet()->Next())
                found << set.TitleField()->AsString();
            return found;
        };
        // By title: 盒 (U+76D2) before 目 (U+76EE).
        QCOMPARE(titles(1002), (QStringList{QStringLiteral("档案盒标签"), QStringLiteral("档案目录")}));
        QCOMPARE(titles(1001).count(QStringLiteral("催还通知单")), 1);
        // The id of the added labels template, whose stored bytes must equal the shipped file.
        const int labels = Scalar(QStringLiteral("select Id from report where Title='档案盒标签'")).toInt();
        QFile delivered(Paths::ShareDir() + QStringLiteral("/reports/labels.pzr"));
        QVERIFY(delivered.open(QIODevice::ReadOnly));
        QCOMPARE(StoredBytes(labels), delivered.readAll());

        // Deleting the labels afterwards does not bring them back on the next opening, because the
        // mark is now set.
        TRep().DeleteReport(labels);
        QCOMPARE(titles(1002), QStringList{QStringLiteral("档案目录")});
    }

    void deliveredTemplatesAreTheShippedFiles_data() { TestDb::AddEngineRows(); }
    void deliveredTemplatesAreTheShippedFiles()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("rep_delivered_") + engine))
            return;
        struct Case
        {
            int group;
            QString title;
            QString file;
        };
        // Ten templates in the order of their ids 1 to 10, which is why the first template added
        // afterwards gets 11.
        const Case cases[] = {
            {1002, QStringLiteral("档案目录"), QStringLiteral("archives.pzr")},
            {1001, QStringLiteral("借阅登记表"), QStringLiteral("lends.pzr")},
            {1001, QStringLiteral("逾期未还清单"), QStringLiteral("overdue.pzr")},
            {1003, QStringLiteral("档案检测报告"), QStringLiteral("fixity.pzr")},
            {1004, QStringLiteral("操作日志"), QStringLiteral("oplog.pzr")},
            {1005, QStringLiteral("档案销毁清册"), QStringLiteral("destroy.pzr")},
            {1006, QStringLiteral("档案统计"), QStringLiteral("statistics.pzr")},
            {1002, QStringLiteral("档案盒标签"), QStringLiteral("labels.pzr")},
            {1007, QStringLiteral("档案卡片"), QStringLiteral("card.pzr")},
            {1001, QStringLiteral("催还通知单"), QStringLiteral("notice.pzr")},
        };
        for (const Case &c : cases) {
            TRepSet set;
            // Expected counts: group 1001 holds three delivered templates, group 1002 two, every
            // other group one.
            QCOMPARE(set.OpenGroup(c.group), c.group == 1001 ? 3 : c.group == 1002 ? 2 : 1);
            TDataSet *rows = set.DataSet();
            // Steps through the group until the title matches or the rows run out; on running out
            // the title check below fails.
            for (rows->First(); !rows->Eof() && set.TitleField()->AsString() != c.title;)
                rows->Next();
            QCOMPARE(set.TitleField()->AsString(), c.title);
            QFile file(Paths::ShareDir() + QStringLiteral("/reports/") + c.file);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
            // A stale script (the generator not run after a change) shows here.
            QCOMPARE(StoredBytes(set.IdField()->AsInteger()), file.readAll());
        }
        // Templates added later continue after the delivered ones.
        TRep rep;
        QCOMPARE(rep.AddReport(QStringLiteral("自定义"), 1002), 11);
    }

    void archiveListTemplate_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<int>("archives");
        // Each engine is run with no archives, a few, and enough to span more than one page.
        for (const QString &engine : TestDb::Engines())
            for (int archives : {0, 3, 75})
                QTest::addRow("%s, %d archives", qPrintable(engine), archives) << engine << archives;
    }
    void archiveListTemplate()
    {
        QFETCH(QString, engine);
        QFETCH(int, archives);
        if (!OpenFresh(engine, QStringLiteral("rep_archives_%1_%2").arg(engine).arg(archives)))
            return;
        // The only category, id 1; odd-numbered archives belong to it, even ones have none.
        TestRows::Cata(1).Code("1.").Name("文书").SlfId(1).PrtId(0).Insert();
        QStringList codes;
        for (int i = 1; i <= archives; ++i) {
            RArchive archive;
            archive.CataId = i % 2 ? QVariant(1) : QVariant();
            // Codes are padded to three digits, e.g. 1 gives A-001 and 75 gives A-075, so text
            // order and list order agree.
            archive.Code = QStringLiteral("A-%1").arg(i, 3, 10, QLatin1Char('0'));
            archive.Name = QStringLiteral("档案%1").arg(i);
            // Traced for i = 1: dated 2013-03-02, security from i % 3 = 1 is the first label, 1 %
            // 4 + 1 = 2 copies, place from 1 % 5 = 1; these are the values the first-row check
            // expects.
            archive.Arcdate = QDateTime(QDate(2013, 3, 1).addDays(i), QTime(0, 0));
            archive.Security = i % 3 ? QStringLiteral("秘密") : QStringLiteral("机密");
            archive.Copys = i % 4 + 1;
            archive.Layplace = QStringLiteral("%1号柜").arg(i % 5);
            QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
            codes << archive.Code;
        }
        SetCompany(QStringLiteral("青岫档案馆"), QString());
        SetOperator(QStringLiteral("clerk"), QStringLiteral(",10002,"));
        TArchiveSet list;
        // The list must hold every saved archive before being handed to the report as d0.
        list.Query();
        QCOMPARE(list.DataSet()->RecordCount(), archives);

        TProjRep rep;
        rep.SetDataSets({list.DataSet()});
        TRepSet templates;
        // Group 1002 holds the archive list and the box labels; Locate makes the archive list the
        // current row.
        QCOMPARE(templates.OpenGroup(1002), 2); // 档案目录 and 档案盒标签
        QVERIFY(templates.DataSet()->Locate(QStringLiteral("Title"), QStringLiteral("档案目录")));
        rep.LoadReport(templates.IdField()->AsInteger());
        QString error;
        QVERIFY2(rep.Report().Prepare(&error), qPrintable(error));

        const int pages = rep.Report().PageCount();
        // More than 40 archives must take more than one page, while 0 and 3 fit on one.
        QVERIFY(archives > 40 ? pages > 1 : pages == 1);
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        // Every page repeats the heading, the column labels, the operator, today's date and "page
        // n of total".
        for (int page = 0; page < pages; ++page) {
            const QStringList texts = rep.Report().PageTexts(page);
            for (const QString &expected :
                 {QStringLiteral("青岫档案馆"), QStringLiteral("档案目录"), QStringLiteral("档案编号"),
                  QStringLiteral("档案名称"), QStringLiteral("分类"), QStringLiteral("归档日期"),
                  QStringLiteral("保密级别"), QStringLiteral("档案份数"), QStringLiteral("存放地点"),
                  QStringLiteral("制表人: clerk"), QStringLiteral("打印日期: ") + today,
                  QStringLiteral("第 %1 页 共 %2 页").arg(page + 1).arg(pages)})
                QVERIFY2(texts.contains(expected),
                         qPrintable(QStringLiteral("page %1: %2").arg(page + 1).arg(expected)));
        }
        // Every archive once, in list order, across the pages.
        QStringList printedCodes;
        const QStringList all = AllPageTexts(rep.Report());
        // Codes are picked out by their "A-" prefix, in page order, and must equal the saved codes
        // exactly.
        for (const QString &text : all)
            if (text.startsWith(QLatin1String("A-")))
                printedCodes << text;
        QCOMPARE(printedCodes, codes);
        QVERIFY(all.contains(QStringLiteral("共 %1 件").arg(archives)));
        if (archives == 3) {
            // The first row, column by column; the second has no category.
            const int at = int(all.indexOf(QStringLiteral("A-001")));
            QCOMPARE(all.mid(at, 7),
                     (QStringList{"A-001", "档案1", "文书", "2013-03-02", "秘密", "2", "1号柜"}));
            QVERIFY(!AnyContains(all.mid(all.indexOf(QStringLiteral("A-002")), 7), QStringLiteral("文书")));
        }

        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("archives.pdf"));
        QVERIFY2(rep.Report().ExportPdf(pdf, &error), qPrintable(error));
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("%PDF"));
        // "/Type /Page" followed by a line break or a space counts page objects without counting
        // "/Type /Pages", so the count must equal the prepared pages.
        QCOMPARE(
            int(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page ")),
            pages);
    }

    // The destruction register of a confirmed batch: every archive with its year, period and
    // reason, and the approver, witnesses, date, method and place below them.
    void destructionRegisterTemplate_data() { TestDb::AddEngineRows(); }
    void destructionRegisterTemplate()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine, QStringLiteral("rep_destroy_") + engine))
            return;
        // Three archives dated 2002, 2003 and 2004; the third has retention D30 and is never put
        // in the batch.
        for (int id = 1; id <= 3; ++id)
            TestRows::Archive(id)
                .Code(QStringLiteral("D-%1").arg(id))
                .Name(QStringLiteral("会议记录%1").arg(id))
                .Arcdate(QDateTime(QDate(2001 + id, 3, 1), QTime(0, 0)))
                .Retention(id == 3 ? QStringLiteral("D30") : QStringLiteral("D10"))
                .Security(QStringLiteral("秘密"))
                .Copys(id)
                .Insert();
        DestructionGateway gateway(*Database);
        RDestroyBatch batch;
        batch.Title = QStringLiteral("2020年第一批");
        batch.Approver = QStringLiteral("王局长");
        batch.Witness1 = QStringLiteral("李四");
        batch.Witness2 = QStringLiteral("赵五");
        batch.DestroyDate = QDateTime(QDate(2020, 6, 1), QTime(0, 0));
        batch.Method = QStringLiteral("粉碎");
        batch.Place = QStringLiteral("档案室");
        QCOMPARE(gateway.SaveBatch(batch), QString());
        // Archive 2 is added before archive 1, so the register lists D-2 first.
        QCOMPARE(gateway.AddToBatch(batch.Id, 2, QStringLiteral("已过保管期限")), QString());
        QCOMPARE(gateway.AddToBatch(batch.Id, 1, QStringLiteral("重复件")), QString());
        // Each gateway call returns an empty string on success.
        QCOMPARE(gateway.Confirm(batch.Id), QString());
        SetCompany(QStringLiteral("青岫档案馆"), QString());

        TDestroyItemSet items;
        items.Query(batch.Id);
        TRecordSet header;
        header.Open(QStringLiteral("select * from destroybatch where Id=:Id"),
                    {DBParam(QStringLiteral("Id"), batch.Id)});
        TProjRep rep;
        // The items become d0 and the batch header d1, the order the template reads them in.
        rep.SetDataSets({items.DataSet(), header.DataSet()});
        TRepSet templates;
        QCOMPARE(templates.OpenGroup(1005), 1);
        rep.LoadReport(templates.IdField()->AsInteger());
        QString error;
        QVERIFY2(rep.Report().Prepare(&error), qPrintable(error));
        QCOMPARE(rep.Report().PageCount(), 1);
        const QStringList all = AllPageTexts(rep.Report());
        for (const QString &expected :
             {QStringLiteral("青岫档案馆"), QStringLiteral("档案销毁清册"),
              QStringLiteral("清册: 2020年第一批"), QStringLiteral("序号"), QStringLiteral("档号"),
              QStringLiteral("题名"), QStringLiteral("年度"), QStringLiteral("保管期限"),
              QStringLiteral("份数"), QStringLiteral("密级"), QStringLiteral("销毁原因"),
              QStringLiteral("共 2 件"), QStringLiteral("批准人: 王局长"), QStringLiteral("监销人: 李四"),
              QStringLiteral("监销人: 赵五"), QStringLiteral("销毁日期: 2020-06-01"),
              QStringLiteral("销毁方式: 粉碎"), QStringLiteral("销毁地点: 档案室")})
            QVERIFY2(all.contains(expected), qPrintable(expected));
        // The rows in the order they were put in, column by column.
        const int at = int(all.indexOf(QStringLiteral("D-2")));
        QVERIFY(at > 0);
        // Traced: the row before D-2 holds its serial number 1, then code, title, year 2003, the
        // period shown for D10, copies 2, security and the reason given when it was added.
        QCOMPARE(all.mid(at - 1, 8),
                 (QStringList{"1", "D-2", "会议记录2", "2003", "定期10年", "2", "秘密", "已过保管期限"}));
        QCOMPARE(all.mid(all.indexOf(QStringLiteral("D-1")) - 1, 8),
                 (QStringList{"2", "D-1", "会议记录1", "2002", "定期10年", "1", "秘密", "重复件"}));
        QVERIFY(!all.contains(QStringLiteral("D-3")));
    }

    void lendingTemplate_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("conditions");
        for (const QString &engine : TestDb::Engines()) {
            QTest::addRow("%s, every lending", qPrintable(engine)) << engine << false;
            QTest::addRow("%s, borrower and date from", qPrintable(engine)) << engine << true;
        }
    }
    void lendingTemplate()
    {
        QFETCH(QString, engine);
        QFETCH(bool, conditions);
        if (!OpenFresh(engine, QStringLiteral("rep_lends_%1_%2").arg(engine).arg(conditions)))
            return;
        RArchive archive;
        archive.Code = QStringLiteral("A-001");
        archive.Name = QStringLiteral("年度报告");
        archive.Copys = 3;
        QVERIFY(ArchiveGateway(*Database).SaveArchive(archive));
        struct Lending
        {
            QString borrower;
            QDate lent;
            QDate returned;
        };
        // Three lendings of one archive: one returned, two open, two of them to the same borrower.
        const Lending lendings[] = {
            {QStringLiteral("张三"), QDate(2013, 2, 1), QDate(2013, 2, 20)},
            {QStringLiteral("李四"), QDate(2013, 3, 5), QDate()},
            {QStringLiteral("张三"), QDate(2013, 3, 10), QDate()},
        };
        for (const Lending &l : lendings) {
            RLend lend;
            lend.ArcId = archive.Id;
            lend.Lendate = QDateTime(l.lent, QTime(0, 0));
            lend.Borrower = l.borrower;
            lend.Bordept = QStringLiteral("办公室");
            lend.Checkman = QStringLiteral("王五");
            if (l.returned.isValid())
                lend.Returndate = QDateTime(l.returned, QTime(0, 0));
            QVERIFY(LendGateway(*Database).SaveLend(lend));
        }
        TLendSet list;
        // Conditions are reset first; with conditions on, only the borrower and a start date are
        // set, leaving the department and the end date empty.
        list.Where()->Reset();
        if (conditions) {
            list.Where()->BorrowerFld()->SetValue(QStringLiteral("张三"));
            list.Where()->Lendate1Fld()->SetValue(QDateTime(QDate(2013, 3, 1), QTime(0, 0)));
        }
        list.Query();
        // The borrower with a start date from March 1 leaves only the lending of 2013-03-10.
        QCOMPARE(list.DataSet()->RecordCount(), conditions ? 1 : 3);

        SetCompany(QStringLiteral("青岫档案馆"), QString());
        TProjRep rep;
        // The condition record goes in as d1, so the template can print the search conditions.
        rep.SetDataSets({list.DataSet(), list.Where()->DataSet()});
        TRepSet templates;
        QCOMPARE(templates.OpenGroup(1001), 3);
        // Id 2 is the lending register among the delivered templates.
        rep.LoadReport(2); // 借阅登记表; the group also holds 逾期未还清单 and 催还通知单
        QString error;
        QVERIFY2(rep.Report().Prepare(&error), qPrintable(error));
        QCOMPARE(rep.Report().PageCount(), 1);
        const QStringList texts = rep.Report().PageTexts(0);
        QVERIFY(texts.contains(QStringLiteral("青岫档案馆")));
        QVERIFY(texts.contains(QStringLiteral("借阅登记表")));
        QVERIFY(texts.contains(QStringLiteral("第 1 页 共 1 页")));
        // The search conditions come from "d1", the condition record of the query.
        QVERIFY2(texts.contains(conditions ? QStringLiteral("借阅日期: 2013-03-01 至 不限")
                                           : QStringLiteral("借阅日期: 不限 至 不限")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        QVERIFY(texts.contains(conditions ? QStringLiteral("借阅人: 张三") : QStringLiteral("借阅人: 全部")));
        QVERIFY(texts.contains(QStringLiteral("借阅部门: 全部")));
        // The February lending and the other borrower appear only without conditions.
        QCOMPARE(texts.contains(QStringLiteral("2013-02-01")), !conditions);
        QCOMPARE(texts.contains(QStringLiteral("李四")), !conditions);
        QVERIFY(texts.contains(QStringLiteral("2013-03-10")));
        // The last occurrence is taken so the row found is the 2013-03-10 lending in both cases.
        const int at = int(texts.lastIndexOf(QStringLiteral("A-001")));
        QCOMPARE(texts.mid(at, 6),
                 (QStringList{"A-001", "年度报告", "张三", "办公室", "2013-03-10", "王五"}));
        QVERIFY(texts.contains(QStringLiteral("共 %1 条借阅记录").arg(conditions ? 1 : 3)));
        if (!conditions)
            QVERIFY(texts.contains(QStringLiteral("2013-02-20")));
    }

    void placement_data()
    {
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QPoint>("expected");
        const QSize screen(1024, 768);
        // The window is 326 x 324: a quarter of its height is 81, half its width 163.
        QTest::newRow("fits: a little above the cursor") << QPoint(500, 300) << screen << QPoint(337, 219);
        QTest::newRow("fits exactly at the bottom right") << QPoint(698, 444) << screen << QPoint(535, 363);
        // One pixel beyond, 445 + 324 = 769, the window is centred instead: (1024 - 326) / 2 = 349
        // and (768 - 324) / 2 = 222.
        QTest::newRow("too low: centred") << QPoint(500, 445) << screen << QPoint(349, 222);
        QTest::newRow("too far right: centred") << QPoint(699, 10) << screen << QPoint(349, 222);
        // Near the corner the offset goes negative, 50 - 163 and 50 - 81, and the position is kept
        // at least 10 from the top left.
        QTest::newRow("near the top left corner") << QPoint(50, 50) << screen << QPoint(10, 10);
        QTest::newRow("at the origin") << QPoint(0, 0) << screen << QPoint(10, 10);
        // On a 300 by 300 screen the centred position (300 - 326) / 2 = -13 is negative and is
        // raised to 10.
        QTest::newRow("small screen: centred, then kept on it")
            << QPoint(5, 5) << QSize(300, 300) << QPoint(10, 10);
        // On an odd screen the halves truncate: (801 - 326) / 2 = 237 and (601 - 324) / 2 = 138.
        QTest::newRow("odd screen size") << QPoint(1000, 1000) << QSize(801, 601) << QPoint(237, 138);
    }
    void placement()
    {
        QFETCH(QPoint, cursor);
        QFETCH(QSize, screen);
        QFETCH(QPoint, expected);
        QCOMPARE(ReporterPlacement(cursor, QSize(326, 324), screen), expected);
    }
};

PZ_TEST(TReportsTest)
#include "tst_reports.moc"
