// Clearing data on real engines: the two scopes, all or nothing when a table is missing, and
// the window's flow up to the restart of the program.

#include "AdminTest.h"
#include "ClearData.h"
#include "ClearDataWindow.h"
#include "Controls.h"
#include "LayoutCheck.h"
#include "ModulesFixture.h"
#include "QuerySets.h"
#include "ScriptedPrompter.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QCoreApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>

#include <optional>

using AdminTest::Count;

namespace {

// One row in a detail table, in an employee table and in the register itself.
void FillTables()
{
    Database->ExecSql(QStringLiteral("insert into gz_accountemp(Id, EmpId, Account) values(1, 1, 'x')"));
    Database->ExecSql(QStringLiteral("insert into vacation(Id, EmpId) values(1, 1)"));
    Database->ExecSql(
        QStringLiteral("insert into employee(Id, DeptId, Code, Name) values(1, 1, '1', '张三')"));
    Database->ExecSql(
        QStringLiteral("insert into department(Id, PrtId, Code, Name) values(1, 0, '1', '办公室')"));
    TestRows::Archive(1).Name("档案").Insert();
}

// A change of the tables themselves, which PostgreSQL does not prepare.
bool Ddl(const QString &statement)
{
    QSqlQuery query(Database->Connection());
    return query.exec(statement);
}

// Clicks OK of the window while it is shown and answers how it ended (-1: still open).
int ClickOk(TClearDataFrm &window)
{
    QTest::mouseClick(Control<QPushButton>(window, "OkBtn1"), Qt::LeftButton);
    return window.isVisible() ? -1 : window.result();
}

} // namespace

class TClearDataTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules{ModulesFixture::With::DataOnly};

    bool OpenFresh(const QString &engine)
    {
        const QString name = QStringLiteral("clear_") + QString::fromLatin1(QTest::currentTestFunction()) +
                             QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())));
        return TestDb::OpenFresh(engine, name);
    }

private slots:
    void cleanup() { Database->SetConnected(false); }

    // The statements of the scopes, in their order.
    void statements()
    {
        const QStringList detail = ClearData::Statements(ClearData::Scope::Detail);
        const QStringList all = ClearData::Statements(ClearData::Scope::All);
        QCOMPARE(detail.size(), 13);
        QCOMPARE(detail.first(), QStringLiteral("delete from gz_accountemp"));
        QCOMPARE(detail.last(), QStringLiteral("delete from emptrials"));
        QCOMPARE(all.mid(0, 13), detail);
        QCOMPARE(all.mid(13),
                 (QStringList{QStringLiteral("delete from empback"), QStringLiteral("delete from empjout"),
                              QStringLiteral("delete from empjoin"), QStringLiteral("delete from photo"),
                              QStringLiteral("delete from empimages"), QStringLiteral("delete from employee"),
                              QStringLiteral("delete from department")}));
    }

    void scopes_data()
    {
        QTest::addColumn<QString>("engine");
        QTest::addColumn<bool>("all");
        for (const QString &engine : TestDb::Engines()) {
            QTest::addRow("%s detail", qPrintable(engine)) << engine << false;
            QTest::addRow("%s all", qPrintable(engine)) << engine << true;
        }
    }
    // Detail empties the detail tables only; all empties the employees and departments too;
    // the register's own tables keep their rows either way.
    void scopes()
    {
        QFETCH(QString, engine);
        QFETCH(bool, all);
        if (!OpenFresh(engine))
            return;
        FillTables();
        ClearData::Run(all ? ClearData::Scope::All : ClearData::Scope::Detail);
        QCOMPARE(Count(QStringLiteral("gz_accountemp")), 0);
        QCOMPARE(Count(QStringLiteral("vacation")), 0);
        QCOMPARE(Count(QStringLiteral("employee")), all ? 0 : 1);
        QCOMPARE(Count(QStringLiteral("department")), all ? 0 : 1);
        QCOMPARE(Count(QStringLiteral("archives")), 1);
        QCOMPARE(Count(QStringLiteral("operator")), 1);
        QVERIFY(!Database->InTransaction());
    }

    void missingTable_data() { TestDb::AddEngineRows(); }
    // A missing table fails its statement; the deletions before it are rolled back.
    void missingTable()
    {
        QFETCH(QString, engine);
        if (!OpenFresh(engine))
            return;
        FillTables();
        QVERIFY(Ddl(QStringLiteral("drop table vacation")));
        bool failed = false;
        try {
            ClearData::Run(ClearData::Scope::All);
        } catch (const Exception &error) {
            failed = true;
            QVERIFY2(error.Message().endsWith(QStringLiteral("delete from vacation")),
                     qPrintable(error.Message()));
        }
        QVERIFY(failed);
        QVERIFY(!Database->InTransaction());
        QCOMPARE(Count(QStringLiteral("gz_accountemp")), 1);
        QCOMPARE(Count(QStringLiteral("employee")), 1);
    }

    // The window: no scope chosen, the confirmation cancelled, a failure, and success with
    // the restart.
    void windowFlow()
    {
        QVERIFY(OpenFresh(QStringLiteral("sqlite")));
        FillTables();
        QWidget main;
        main.show();
        WindowBehaviour::SetMainWindow(&main);
        auto forget = qScopeGuard([] { WindowBehaviour::SetMainWindow(nullptr); });

        ScriptedPrompter prompts;
        TClearDataFrm window;
        QVERIFY(!Control<QRadioButton>(window, "RadioButton1")->isChecked() &&
                !Control<QRadioButton>(window, "RadioButton2")->isChecked());
        window.show();

        QCOMPARE(ClickOk(window), -1);
        QCOMPARE(prompts.LastText(), QStringLiteral("\r\n必须选择要清除的数据范围!\t"));

        Control<QRadioButton>(window, "RadioButton1")->setChecked(true);
        prompts.Answer(1); // the confirmation: Cancel
        QCOMPARE(ClickOk(window), -1);
        QVERIFY(prompts.LastText().contains(QStringLiteral("所选中的数据")));
        QVERIFY(Control<QRadioButton>(window, "RadioButton1")->isChecked());
        QCOMPARE(Count(QStringLiteral("gz_accountemp")), 1);

        // A failing statement: the error box, the window open, nothing changed, no restart.
        QVERIFY(Ddl(QStringLiteral("drop table emptrials")));
        prompts.Clear();
        prompts.Answer(0);
        QCOMPARE(ClickOk(window), -1);
        QCOMPARE(prompts.History().last().icon, MsgIcon::Error);
        QCOMPARE(Count(QStringLiteral("gz_accountemp")), 1);
        QVERIFY(main.isVisible());
        QVERIFY(Ddl(QStringLiteral("create table emptrials (Id INT NOT NULL PRIMARY KEY)")));

        prompts.Clear();
        prompts.Answer(0);
        QCOMPARE(ClickOk(window), int(QDialog::Accepted));
        QCOMPARE(Count(QStringLiteral("gz_accountemp")), 0);
        QCOMPARE(Count(QStringLiteral("employee")), 1);
        QVERIFY(prompts.Texts().contains(QStringLiteral("\r\n操作已完成,软件将需要重新启动!\t")));
        QVERIFY(!main.isVisible());
        const ScriptedPrompter::Shown started = prompts.History().last();
        QCOMPARE(started.kind, QStringLiteral("program"));
        QCOMPARE(started.text, QCoreApplication::applicationFilePath());
    }

    void restartArguments_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("restarted");
        QTest::newRow("none") << QStringList() << QStringList();
        QTest::newRow("a command-line login") << QStringList{"sa", "secret", "x"} << QStringList();
        QTest::newRow("other arguments")
            << QStringList{"-platform", "xcb"} << QStringList{"-platform", "xcb"};
    }
    void restartArguments()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, restarted);
        QCOMPARE(RestartArguments(given), restarted);
    }

    // The tab order and nothing clipped, at the normal and a larger font.
    void layout()
    {
        TClearDataFrm window;
        window.show();
        Control<QRadioButton>(window, "RadioButton1")->setChecked(true);
        QCOMPARE(LayoutCheck::TabWalk(Control<QPushButton>(window, "OkBtn1"), 4),
                 QStringList({"OkBtn1", "CancelBtn1", "RadioButton2", "RadioButton1"}));
        QCOMPARE(LayoutCheck::ClippedAtBothSizes(window), QString());
    }
};

PZ_TEST(TClearDataTest)
#include "tst_cleardata.moc"
