// The main window's help and tools commands and the facade's start and exit prompts, with
// the real windows they open: each command is usable and does what its menu item says.

#include "AboutBox.h"
#include "AboutTest.h"
#include "Controls.h"
#include "Facade.h"
#include "Feedback.h"
#include "Globals.h"
#include "MainFrm.h"
#include "ModulesFixture.h"
#include "Paths.h"
#include "ScriptedPrompter.h"
#include "SharedImages.h"
#include "TestDb.h"
#include "TestMain.h"
#include "Tips.h"

#include <QAction>
#include <QLabel>
#include <QTest>
#include <QUrlQuery>

#include <optional>

// Each test function runs against a fresh database with the operator "sa" loaded; the global Mall
// is swapped for one owned by this object for the whole case, and the previous pointer is put back
// at the end.
class TAboutCommandsTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
    std::unique_ptr<TPubFrm> m_images;
    Tmall *m_previousMall = nullptr;

private slots:
    void initTestCase()
    {
        SetProductGlobals();
        SetProgramCaption(ProductName);
        // The shared images form is built once for the whole case and freed before the caption is
        // cleared.
        m_images = std::make_unique<TPubFrm>();
        m_previousMall = Mall;
        Mall = new Tmall(this);
    }
    void cleanupTestCase()
    {
        // Only the pointer is restored; the Mall made in initTestCase is a child of this object
        // and goes with it.
        Mall = m_previousMall;
        m_images.reset();
        SetProgramCaption({});
    }
    void init()
    {
        // The database is rebuilt for every row, so one row's settings and company name never
        // reach the next.
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("about_commands")));
        CurrentOperator->LoadByLoginId(QStringLiteral("sa"));
    }

    // Every item is usable; triggering it opens its window or hands the desktop what it
    // should open.
    void menuItems_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expected");
        // The readme and what's-new rows expect file URLs under the installed share directory.
        const QString share = Paths::ShareDir();
        QTest::newRow("每日一贴") << "TipsItem1"
                                  << "dialog"
                                  << "TTipsFrm";
        QTest::newRow("在线反馈") << "FeedbackItem1"
                                  << "dialog"
                                  << "TFeedbackFrm";
        QTest::newRow("关于...") << "AboutItem1"
                                 << "dialog"
                                 << "TaboutFrm";
        QTest::newRow("自述文件") << "ReadmeItem1"
                                  << "url" << QUrl::fromLocalFile(share + "/readme.txt").toString();
        QTest::newRow("最新功能") << "WhatsNewItem1"
                                  << "url" << QUrl::fromLocalFile(share + "/whatsnew.txt").toString();
        QTest::newRow("青岫官方网站") << "WebSiteItem1"
                                      << "url" << DefaultMakerLinks().WebSite;
        QTest::newRow("给青岫发电子邮件...") << "MailItem1"
                                             << "url"
                                             << "mailto:" + DefaultMakerLinks().SalesMail;
        // Program rows expect the bare file name of a program that is looked up on the search
        // path.
        QTest::newRow("记事本") << "NotepadItem1"
                                << "program"
                                << "mousepad";
        QTest::newRow("计算器") << "CalculatorItem1"
                                << "program"
                                << "galculator";
    }
    void menuItems()
    {
        QFETCH(QString, item);
        QFETCH(QString, kind);
        QFETCH(QString, expected);
        // Declared first so that it outlives the window and records every dialog and desktop
        // request the window makes.
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        // This machine's editors and calculators stay out of it: these two are all there is.
        AboutTest::TSearchPath path;
        // Install returns full paths; a program command must hand over one of exactly these.
        const QStringList installed{path.Install(QStringLiteral("mousepad")),
                                    path.Install(QStringLiteral("galculator"))};
        QAction *action = nullptr;
        const QMap<QString, QAction *> items{
            {"TipsItem1", Control<QAction>(window, "TipsItem1")},
            {"FeedbackItem1", Control<QAction>(window, "FeedbackItem1")},
            {"AboutItem1", Control<QAction>(window, "AboutItem1")},
            {"ReadmeItem1", Control<QAction>(window, "ReadmeItem1")},
            {"WhatsNewItem1", Control<QAction>(window, "WhatsNewItem1")},
            {"WebSiteItem1", Control<QAction>(window, "WebSiteItem1")},
            {"MailItem1", Control<QAction>(window, "MailItem1")},
            {"NotepadItem1", Control<QAction>(window, "NotepadItem1")},
            {"CalculatorItem1", Control<QAction>(window, "CalculatorItem1")}};
        action = items.value(item);
        // A row naming an item missing from the map gets a null action here rather than a crash
        // below.
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        QString aboutProduct;
        // Every dialog is rejected at once so that trigger() returns; the about box's product and
        // version labels are read first, while it is still open.
        prompts.OnDialog([&](QDialog &dialog) {
            if (auto *about = qobject_cast<TaboutFrm *>(&dialog))
                aboutProduct = Control<QLabel>(about, "LblProductName1")->text() + ' ' +
                               Control<QLabel>(about, "LblVersion1")->text();
            return int(QDialog::Rejected);
        });
        action->trigger();
        if (kind == QLatin1String("dialog")) {
            QCOMPARE(prompts.Dialogs(), QStringList{expected});
            if (expected == QLatin1String("TaboutFrm"))
                QCOMPARE(aboutProduct, QStringLiteral("%1 %2 %3").arg(ProductName, EditionText, BuildText));
            return;
        }
        // Each item that is not a dialog must make exactly one request.
        QCOMPARE(prompts.History().size(), 1);
        const ScriptedPrompter::Shown &shown = prompts.History().first();
        QCOMPARE(shown.kind, kind);
        if (kind == QLatin1String("program")) {
            QCOMPARE(QFileInfo(shown.text).fileName(), expected);
            QVERIFY(installed.contains(shown.text));
            return;
        }
        // Only a prefix is compared, since the mail link carries a query after the address.
        QVERIFY2(shown.text.startsWith(expected), qPrintable(shown.text));
        if (item == QLatin1String("MailItem1"))
            QCOMPARE(
                QUrlQuery(QUrl(shown.text)).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                ProductName + QStringLiteral(" 购买咨询"));
    }

    // After the main window appears, the daily tip window follows when the setting asks; on
    // exit the feedback form does. Neither comes when its setting is off.
    void startAndExitPrompts_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("settings on") << true;
        QTest::newRow("settings off") << false;
    }
    void startAndExitPrompts()
    {
        QFETCH(bool, on);
        // A company name long enough that "sa" is not asked for it first.
        Database->ExecSql(QStringLiteral("update Company set CompanyName='青岫档案馆' where Id=1"));
        Company->LoadCompany();
        SettingsStore->DataSet()->Close();
        SettingsStore->SetDailyTipPrompt(on);
        SettingsStore->SetFeedbackPrompt(on);
        ScriptedPrompter prompts;
        Mall->Welcome();
        Mall->AskFeedback(false);
        // Order matters: the tip window is expected before the feedback form.
        const QStringList expected = on ? QStringList{"TTipsFrm", "TFeedbackFrm"} : QStringList();
        QCOMPARE(prompts.Dialogs(), expected);
        prompts.OnDialog([](QDialog &) { return int(QDialog::Rejected); });
        // Called with true, the feedback form appears in both rows, even with its setting off.
        Mall->AskFeedback(true);
        QCOMPARE(prompts.Dialogs().last(), QStringLiteral("TFeedbackFrm"));
    }
};

PZ_TEST(TAboutCommandsTest)
#include "tst_commands.moc"
