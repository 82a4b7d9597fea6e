// The application facade on a real SQLite database: the start-up prompts by right, company
// name and setting; the right tests of the administrative commands with their refusal and
// silent end; the feedback prompt; the category editor; and lending query windows.

#include "BaseWindow.h"
#include "CompanyDialog.h"
#include "Controls.h"
#include "DestroyWindow.h"
#include "Facade.h"
#include "LendQueryWindow.h"
#include "ModulesFixture.h"
#include "OperationLogWindow.h"
#include "ReportWindows.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "StatisticsWindow.h"
#include "TestDb.h"
#include "TestMain.h"

#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <optional>

namespace {

// Records when the facade asks for the windows that are not part of the program yet.
class TWatchedMall : public Tmall
{
public:
    // Records the overridden openers in call order; welcome also appends the dialogs the prompter
    // sees, so one list shows the whole start-up order.
    QStringList Calls;

protected:
    void OpenDailyTip() override { Calls << QStringLiteral("tip"); }
    void OpenFeedback() override { Calls << QStringLiteral("feedback"); }
};

// Keeps only the 'sa' operator, adds loginId with the given rights unless it is the superuser,
// then makes it the current operator; every test calls it first so that rights from earlier rows
// do not carry over.
void LogIn(const QString &loginId, const QString &rights)
{
    Database->ExecSql(QStringLiteral("delete from operator where LoginId<>'sa'"));
    if (loginId != SuperUserId) {
        TOperatorSet operators;
        operators.AddOperator(loginId, QString(), rights, {}, {}, QStringLiteral("职员"));
    }
    CurrentOperator->LoadByLoginId(loginId);
}

// Writes the name to every Company row and reloads Company so the facade sees the new name at
// once.
void StoreCompanyName(const QString &name)
{
    Database->ExecSql(QStringLiteral("update Company set CompanyName=:Name"),
                      {DBParam(QStringLiteral("Name"), name)});
    Company->LoadCompany();
}

// The whole refusal text for a right number, including the leading line break and the trailing
// tab, compared exactly with the prompter's texts.
QString Refusal(int right)
{
    return QStringLiteral("\r\n对不起,您没有该功能的操作权限,请与管理员联系(%1).\t").arg(right);
}

// Maps a command name from the data rows to its facade call; an unknown name fails the test.
void Run(Tmall &mall, const QString &command)
{
    if (command == QLatin1String("ManageOperators"))
        mall.ManageOperators();
    else if (command == QLatin1String("ClearData"))
        mall.ClearData();
    else if (command == QLatin1String("ShowBackup"))
        mall.ShowBackup();
    else if (command == QLatin1String("CopyRegister"))
        mall.CopyRegister();
    else if (command == QLatin1String("EditCompany"))
        mall.EditCompany();
    else
        QFAIL("unknown command");
}

// Delivers the pending deferred deletes, so a window closed just before is destroyed before its
// QPointer is checked.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TFacadeTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:
    // A scripted prompter is active while the fresh SQLite database is made, so any prompt during
    // setup goes to it.
    void initTestCase()
    {
        InstallReportWindows();
        ScriptedPrompter prompts;
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("facade")));
    }

    void welcome_data()
    {
        QTest::addColumn<QString>("loginId");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<QString>("companyName");
        QTest::addColumn<bool>("dailyTip");
        QTest::addColumn<QStringList>("shown");
        // The rows count the name's length as their labels do, two per Chinese character and one
        // per ASCII letter: "青岫abc" is 2×2+3 = 7 and still opens the editor, while "青岫档案" at 8
        // does not.
        const QString companyRight = RightItem(RightCompanyInfo);
        const QString otherRights = RightItem(RightClearData) + RightItem(RightManageOperators);
        QTest::newRow("sa, empty name, tip set") << "sa"
                                                 << ""
                                                 << "" << true << QStringList{"company", "tip"};
        QTest::newRow("sa, 6-byte name") << "sa"
                                         << ""
                                         << "青岫档" << false << QStringList{"company"};
        QTest::newRow("sa, 7-byte name") << "sa"
                                         << ""
                                         << "青岫abc" << false << QStringList{"company"};
        QTest::newRow("sa, 8-byte name, tip set") << "sa"
                                                  << ""
                                                  << "青岫档案" << true << QStringList{"tip"};
        QTest::newRow("sa, 8-byte name") << "sa"
                                         << ""
                                         << "青岫档案" << false << QStringList{};
        QTest::newRow("right 10000, 6-byte name")
            << "clerk" << companyRight << "青岫档" << true << QStringList{"company", "tip"};
        QTest::newRow("right 10000, 8-byte name")
            << "clerk" << companyRight << "青岫档案" << false << QStringList{};
        // Without the company right the editor is skipped even for an empty name, and only the tip
        // opens.
        QTest::newRow("without 10000, empty name, tip set")
            << "clerk" << otherRights << "" << true << QStringList{"tip"};
        QTest::newRow("without any right, 6-byte name") << "clerk"
                                                        << ""
                                                        << "青岫档" << false << QStringList{};
    }
    // The company editor comes first, and only for an operator allowed to change the
    // company while its name is short; no refusal is ever shown at start-up.
    void welcome()
    {
        QFETCH(QString, loginId);
        QFETCH(QString, rights);
        QFETCH(QString, companyName);
        QFETCH(bool, dailyTip);
        QFETCH(QStringList, shown);
        // Operator, company name and tip setting are all set before Welcome, which reads all
        // three.
        LogIn(loginId, rights);
        StoreCompanyName(companyName);
        SettingsStore->SetDailyTipPrompt(dailyTip);

        TWatchedMall mall;
        ScriptedPrompter prompts;
        // Every dialog is rejected at once and logged in the same list as the tip and feedback
        // calls, so the comparison with shown also checks that the company editor comes before the
        // tip.
        prompts.OnDialog([&](QDialog &dialog) {
            mall.Calls << (qobject_cast<TCompanyInfoFrm *>(&dialog)
                               ? QStringLiteral("company")
                               : QString::fromLatin1(dialog.metaObject()->className()));
            return int(QDialog::Rejected);
        });
        // Guard returns true when the call ran to its end, which Welcome must always do.
        QVERIFY(Guard([&] { mall.Welcome(); }));
        QCOMPARE(mall.Calls, shown);
        QCOMPARE(prompts.Texts(), QStringList());
    }

    // Once the company name is saved long enough, the next start asks no more.
    void welcomeUntilFilledIn()
    {
        LogIn(SuperUserId, {});
        StoreCompanyName(QStringLiteral("青岫"));
        SettingsStore->SetDailyTipPrompt(false);
        TWatchedMall mall;
        ScriptedPrompter prompts;
        prompts.OnDialog([](QDialog &dialog) {
            auto &company = dynamic_cast<TCompanyInfoFrm &>(dialog);
            Control<QLineEdit>(company, "EdtCompany1")->setText(QStringLiteral("青岫档案"));
            // Clicking OkBtn1 makes the dialog save the longer name.
            QTest::mouseClick(company.OkBtn1, Qt::LeftButton);
            return company.result();
        });
        mall.Welcome();
        QCOMPARE(Company->CompanyName, QStringLiteral("青岫档案"));
        // The second Welcome sees an 8-byte name, so only one company dialog is recorded in all.
        mall.Welcome();
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TCompanyInfoFrm")});
    }

    void rightRefusals_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("right");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("allowed");
        const struct
        {
            const char *command;
            int right;
        } commands[] = {{"ManageOperators", RightManageOperators},
                        {"ClearData", RightClearData},
                        {"ShowBackup", RightBackupSettings},
                        {"CopyRegister", RightBackupSettings},
                        {"EditCompany", RightCompanyInfo}};
        // Two rows per command: its own right alone must allow it, and all other rights together
        // must not; ShowBackup and CopyRegister share one right.
        for (const auto &c : commands) {
            QTest::addRow("%s with its right", c.command)
                << c.command << c.right << RightItem(c.right) << true;
            // An immediately invoked lambda builds the rights string with AppendRight, adding
            // every listed right except the command's own.
            QTest::addRow("%s with every other right", c.command) << c.command << c.right << [&] {
                QString all;
                for (const RightCaption &item : RightCaptions())
                    if (item.Number != c.right)
                        all = AppendRight(all, item.Number);
                return all;
            }() << false;
        }
    }
    // A refused right shows its message with the number and ends the command silently: the
    // guard sees the silent end, no error box follows and no window opens.
    void rightRefusals()
    {
        QFETCH(QString, command);
        QFETCH(int, right);
        QFETCH(QString, rights);
        QFETCH(bool, allowed);
        LogIn(QStringLiteral("clerk"), rights);
        Tmall mall;
        ScriptedPrompter prompts;
        // Guard returns false when the refusal ends the command silently.
        const bool ranToEnd = Guard([&] { Run(mall, command); });
        QCOMPARE(ranToEnd, allowed);
        QCOMPARE(prompts.Texts(), allowed ? QStringList() : QStringList{Refusal(right)});
        // Each allowed command opens its window (cancelled at once by the scripted prompter).
        const QHash<QString, QString> windows = {
            {QStringLiteral("EditCompany"), QStringLiteral("TCompanyInfoFrm")},
            {QStringLiteral("ManageOperators"), QStringLiteral("TOperatorsFrm")},
            {QStringLiteral("ClearData"), QStringLiteral("TClearDataFrm")},
            {QStringLiteral("ShowBackup"), QStringLiteral("TFrmBackup")},
            {QStringLiteral("CopyRegister"), QStringLiteral("TRegisterCopyFrm")}};
        QCOMPARE(prompts.Dialogs(), allowed ? QStringList{windows.value(command)} : QStringList());
    }

    void askFeedback_data()
    {
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("setting");
        QTest::addColumn<bool>("asked");
        QTest::newRow("setting off") << false << false << false;
        QTest::newRow("setting on") << false << true << true;
        QTest::newRow("forced") << true << false << true;
    }
    void askFeedback()
    {
        QFETCH(bool, force);
        QFETCH(bool, setting);
        QFETCH(bool, asked);
        SettingsStore->SetFeedbackPrompt(setting);
        TWatchedMall mall;
        // The feedback window is asked for when forced or when the setting is on.
        mall.AskFeedback(force);
        QCOMPARE(mall.Calls, asked ? QStringList{QStringLiteral("feedback")} : QStringList());
    }

    // "分类设置" opens the category settings window modally over the main window, for any
    // operator.
    void editCategories()
    {
        LogIn(QStringLiteral("clerk"), {});
        Tmall mall;
        ScriptedPrompter prompts;
        QWidget main;
        // Registers main as the main window so the dialog's parent can be checked.
        TaFrm::SetMainWindow(&main);
        QString caption;
        QWidget *owner = nullptr;
        prompts.OnDialog([&](QDialog &dialog) {
            caption = dialog.windowTitle();
            owner = dialog.parentWidget();
            return int(QDialog::Rejected);
        });
        const bool ranToEnd = Guard([&] { mall.EditCategories(); });
        // Reset before the checks, because a failing check returns early and would otherwise leave
        // the main-window pointer aimed at this local widget.
        TaFrm::SetMainWindow(nullptr);
        QVERIFY(ranToEnd);
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TCataRelEditFrm")});
        QCOMPARE(caption, QStringLiteral("档案分类设置"));
        QCOMPARE(owner, &main);
        QVERIFY(prompts.History().isEmpty());
    }

    // Each "借阅查询" opens another window at once, without a right test; each lives until
    // it is closed, and at the latest as long as its owner.
    void lendQueryWindows()
    {
        LogIn(QStringLiteral("clerk"), {});
        Tmall mall;
        ScriptedPrompter prompts;
        // Two calls give two different windows, both shown and not modal, with no dialog or
        // message on the way.
        QPointer<TLendQryFrm> first = mall.ShowLendQuery();
        QPointer<TLendQryFrm> second = mall.ShowLendQuery();
        QVERIFY(first && second && first != second);
        QVERIFY(first->isVisible() && second->isVisible());
        QVERIFY(!first->isModal());
        QVERIFY(prompts.Dialogs().isEmpty());
        QVERIFY(prompts.History().isEmpty());
        // close() followed by FlushDeletes destroys the first window and nulls its QPointer, while
        // the second stays open.
        first->close();
        FlushDeletes();
        QVERIFY(first.isNull());
        QVERIFY(second && second->isVisible());
        second->close();
        FlushDeletes();
        QVERIFY(second.isNull());

        QPointer<TLendQryFrm> owned;
        {
            QWidget owner;
            // Owned by a local widget: leaving the block destroys the owner, and the window with
            // it.
            owned = mall.ShowLendQuery(&owner);
            QVERIFY(owned && owned->isVisible());
        }
        QVERIFY(owned.isNull());
    }

    // "统计" opens a window of its own at once, not modal and without a right test; it lives
    // until it is closed, and at the latest as long as its owner.
    void statisticsWindow()
    {
        LogIn(QStringLiteral("clerk"), {});
        Tmall mall;
        ScriptedPrompter prompts;
        // Opened by any operator: the clerk logged in with no rights still gets the window.
        QPointer<TStatisticsFrm> window = mall.ShowStatistics();
        QVERIFY(window && window->isVisible() && !window->isModal());
        QCOMPARE(window->windowTitle(), QStringLiteral("统计"));
        QVERIFY(prompts.History().isEmpty());
        window->close();
        FlushDeletes();
        QVERIFY(window.isNull());

        QPointer<TStatisticsFrm> owned;
        {
            QWidget owner;
            owned = mall.ShowStatistics(&owner);
            QVERIFY(owned && owned->isVisible());
        }
        QVERIFY(owned.isNull());
    }

    // The operation log opens a window of its own, not modal, for an operator with the log's
    // right only: the others get the refusal with its number and no window.
    void operationLog_data()
    {
        QTest::addColumn<QString>("loginId");
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("with its right") << "clerk" << RightItem(RightOperationLog) << true;
        QTest::newRow("superuser") << "sa" << QString() << true;
        QString others;
        for (const RightCaption &item : RightCaptions())
            if (item.Number != RightOperationLog)
                others = AppendRight(others, item.Number);
        QTest::newRow("every other right") << "clerk" << others << false;
    }
    void operationLog()
    {
        QFETCH(QString, loginId);
        QFETCH(QString, rights);
        QFETCH(bool, allowed);
        LogIn(loginId, rights);
        Tmall mall;
        ScriptedPrompter prompts;
        QPointer<TOpLogFrm> window;
        // Guard returns false for the silent refusal, and window then stays null.
        const bool ranToEnd = Guard([&] { window = mall.ShowOperationLog(); });
        QCOMPARE(ranToEnd, allowed);
        QCOMPARE(!window.isNull(), allowed);
        QCOMPARE(prompts.Texts(), allowed ? QStringList() : QStringList{Refusal(RightOperationLog)});
        QVERIFY(prompts.Dialogs().isEmpty());
        // Refused rows end here, since there is no window to close.
        if (!window)
            return;
        QVERIFY(window->isVisible() && !window->isModal());
        QCOMPARE(window->windowTitle(), QStringLiteral("操作日志"));
        window->close();
        FlushDeletes();
        QVERIFY(window.isNull());
    }

    // Appraisal and destruction opens a window of its own, not modal, which frees itself.
    void destruction()
    {
        // Logged in with no rights at all, so no right test stands in the way of this window.
        LogIn(QStringLiteral("clerk"), QString());
        Tmall mall;
        ScriptedPrompter prompts;
        QPointer<TDestroyFrm> window;
        QVERIFY(Guard([&] { window = mall.ShowDestruction(); }));
        QVERIFY(window && window->isVisible() && !window->isModal());
        QCOMPARE(window->windowTitle(), QStringLiteral("鉴定与销毁"));
        QVERIFY(prompts.Texts().isEmpty());
        window->close();
        FlushDeletes();
        QVERIFY(window.isNull());
    }
};

PZ_TEST(TFacadeTest)
#include "tst_facade.moc"
