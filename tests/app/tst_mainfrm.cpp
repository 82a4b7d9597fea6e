// The main window on a real SQLite database: the start-up that leads to it, the searches of
// the tree and the keyword box, the archive and lending commands with their forms driven as a
// user would, the category toggle, and the closing steps, which run once however it closes.

#include "AppTest.h"
#include "ArchiveControls.h"
#include "ArchiveEdit.h"
#include "ArchiveGateway.h"
#include "ArchiveList.h"
#include "BatchUpdate.h"
#include "CategoryTree.h"
#include "Controls.h"
#include "DataExporter.h"
#include "DataGrids.h"
#include "Database.h"
#include "DocIndexWindow.h"
#include "DocText.h"
#include "Facade.h"
#include "Finder.h"
#include "Globals.h"
#include "HelpWindow.h"
#include "LayoutCheck.h"
#include "LendEdit.h"
#include "LendList.h"
#include "Login.h"
#include "MainFrm.h"
#include "ModulesFixture.h"
#include "Paths.h"
#include "ReportChooser.h"
#include "ReportWindows.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "SharedImages.h"
#include "Startup.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <optional>

namespace {
// The facade as the program has it, noting when the closing steps ask for feedback and
// whether the database was still connected then.
class TRecordingMall : public Tmall
{
public:
    using Tmall::Tmall;
    void AskFeedback(bool force) override
    {
        FeedbackAsked << QStringLiteral("%1 %2").arg(force ? "force" : "setting",
                                                     Database->Connected() ? "connected" : "disconnected");
        Tmall::AskFeedback(force);
    }
    QStringList FeedbackAsked;
};

int AddArchive(const QVariant &cataId, const QString &code, const QString &name, int copys = 1)
{
    RArchive archive;
    archive.CataId = cataId;
    archive.Code = code;
    archive.Name = name;
    archive.Copys = copys;
    archive.Arcdate = QDateTime(QDate(2012, 5, 1), QTime());
    if (!ArchiveGateway(*Database).SaveArchive(archive))
        throw std::runtime_error("archive not saved");
    return archive.Id;
}

void AddLend(int archiveId, const QString &borrower)
{
    RLend lend;
    lend.ArcId = archiveId;
    lend.Lendate = QDateTime(QDate(2012, 6, 1), QTime());
    lend.Borrower = borrower;
    if (!LendGateway(*Database).SaveLend(lend))
        throw std::runtime_error("lending not saved");
}

// The values of one field in every row a list shows, in order.
QStringList ColumnOf(TQuerySet &list, const QString &fieldName)
{
    QStringList values;
    TDataSet &rows = *list.DataSet();
    if (!rows.Active())
        return values;
    const int field = rows.FieldByName(fieldName)->Index();
    for (int row = 0; row < rows.RecordCount(); ++row)
        values << rows.ValueAt(row, field).toString();
    return values;
}

// Focuses the grid row that shows the archive of the code, as a click on it would.
bool FocusArchive(TmainFrm &window, const QString &code)
{
    const int row = ColumnOf(*window.ArchiveList()->Rows(), QStringLiteral("Code")).indexOf(code);
    if (row < 0)
        return false;
    QTableView *grid = Control<TpzGridcx>(window, "ArchiveGrid1");
    const QRect cell =
        grid->visualRect(grid->model()->index(row, grid->horizontalHeader()->logicalIndexAt(0)));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    return window.ArchiveList()->Rows()->CodeFld()->AsString() == code;
}

// Closes a modal form through its OK button and answers its result, or -1 while it refuses.
int PressOk(QDialog &form, QPushButton *ok)
{
    QTest::mouseClick(ok, Qt::LeftButton);
    return form.isVisible() ? -1 : form.result();
}
} // namespace

class TMainFrmTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:
    void initTestCase()
    {
        // The window keeps its layout in the data directory: a folder of the test's own.
        QVERIFY(m_home.isValid());
        qputenv("PZARC_HOME", QFile::encodeName(m_home.path()));
        InstallReportWindows();
        SetProductGlobals();
        m_previousMall = Mall;
        m_mall = new TRecordingMall(this);
        Mall = m_mall;
        m_images = std::make_unique<TPubFrm>();
    }
    void cleanupTestCase()
    {
        m_images.reset();
        Mall = m_previousMall;
        qunsetenv("PZARC_HOME");
    }
    void init()
    {
        QFile::remove(Paths::DataFile(QStringLiteral("windows.ini")));
        m_mall->FeedbackAsked.clear();
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("mainfrm")));
        CurrentOperator->LoadByLoginId(QStringLiteral("sa"));
        // "科技" holds "图纸" below it; two archives have no category at all.
        TestRows::Cata(1).Code("1.").Name("文书").Note("").SlfId(1).PrtId(0).Insert();
        TestRows::Cata(2).Code("2.").Name("科技").Note("").SlfId(2).PrtId(0).Insert();
        TestRows::Cata(3).Code("2.3.").Name("图纸").Note("").SlfId(3).PrtId(2).Insert();
        m_ids.clear();
        m_ids["WS-01"] = AddArchive(1, QStringLiteral("WS-01"), QStringLiteral("年度工作总结"));
        m_ids["KJ-01"] = AddArchive(2, QStringLiteral("KJ-01"), QStringLiteral("科研项目申报"));
        m_ids["TZ-01"] = AddArchive(3, QStringLiteral("TZ-01"), QStringLiteral("办公楼图纸"), 2);
        m_ids["NO-01"] = AddArchive(QVariant(), QStringLiteral("NO-01"), QStringLiteral("来往信函"));
        m_ids["NO-02"] = AddArchive(QVariant(), QStringLiteral("NO-02"), QStringLiteral("会议纪要"));
        AddLend(m_ids["TZ-01"], QStringLiteral("张三"));
        AddLend(m_ids["TZ-01"], QStringLiteral("李四"));
        AddLend(m_ids["WS-01"], QStringLiteral("王五"));
    }
    void cleanup() { Database->SetConnected(false); }

    // The whole start-up with a command-line login: the window is built hidden, shown before
    // the start-up prompts, and closed again at the end with its closing steps.
    void startupReachesMainWindow()
    {
        Database->SetConnected(false);
        AppTest::THome home;
        ScriptedPrompter prompts;
        bool shownBeforeWelcome = false;
        // The delivered database has no company name, so "sa" is asked for it first.
        prompts.OnDialog([&](QDialog &shown) {
            shownBeforeWelcome = TaFrm::MainWindow() && TaFrm::MainWindow()->isVisible();
            return int(shown.result() == QDialog::Accepted);
        });
        QPointer<TmainFrm> seen;
        QString selectedNode;
        QStringList listed{QStringLiteral("-")};
        TStartupHooks hooks;
        hooks.InsteadOfEventLoop = [&](TmainFrm &window) {
            seen = &window;
            selectedNode = Control<Uis::TTreeView>(window, "TreeView1")->currentItem()
                               ? Control<Uis::TTreeView>(window, "TreeView1")->currentItem()->text(0)
                               : QString();
            listed = ColumnOf(*window.ArchiveList()->Rows(), QStringLiteral("Code"));
            QVERIFY(window.isVisible());
            QVERIFY(Database->Connected());
        };
        QCOMPARE(RunStartup({QStringLiteral("sa"), QString(), QStringLiteral("x")}, hooks), 0);
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TCompanyInfoFrm")});
        QVERIFY(shownBeforeWelcome);
        QCOMPARE(selectedNode, QStringLiteral("全部"));
        // The delivered database holds no archives; the list is open and empty.
        QCOMPARE(listed, QStringList());
        QCOMPARE(m_mall->FeedbackAsked, QStringList{QStringLiteral("setting connected")});
        QVERIFY(!Database->Connected());
        QVERIFY(seen.isNull());
        QCOMPARE(TaFrm::MainWindow(), nullptr);
    }

    // Without hooks the start-up runs the event loop, which ends when the main window closes,
    // whatever other window is still open.
    void eventLoopEndsWithMainWindow()
    {
        Database->SetConnected(false);
        AppTest::THome home;
        ScriptedPrompter prompts;
        bool closedByUser = false;
        bool gaveUp = false;
        // The start-up processes events before the window exists and while it welcomes; the user
        // acts once it shows and the loop runs.
        QTimer user;
        connect(&user, &QTimer::timeout, this, [&] {
            if (TaFrm::MainWindow() && TaFrm::MainWindow()->isVisible() &&
                QThread::currentThread()->loopLevel() > 0) {
                closedByUser = true;
                user.stop();
                // A lending query window left open does not keep the program running.
                auto *window = static_cast<TmainFrm *>(TaFrm::MainWindow());
                Control<QAction>(window, "LendQueryItem1")->trigger();
                window->close();
            }
        });
        user.start(10);
        // Should the window's closing not end the loop, the test must not hang.
        QTimer::singleShot(20000, this, [&] {
            gaveUp = true;
            QCoreApplication::quit();
        });
        QCOMPARE(RunStartup({QStringLiteral("sa"), QString(), QStringLiteral("x")}), 0);
        QVERIFY(closedByUser);
        QVERIFY(!gaveUp);
        QCOMPARE(m_mall->FeedbackAsked, QStringList{QStringLiteral("setting connected")});
        QVERIFY(!Database->Connected());
    }

    // Cancelling the login at start-up still closes the never-shown window through its steps.
    void cancelledLoginRunsClosingSteps()
    {
        Database->SetConnected(false);
        AppTest::THome home;
        ScriptedPrompter prompts;
        bool reachedEventLoop = false;
        TStartupHooks hooks;
        hooks.InsteadOfEventLoop = [&](TmainFrm &) { reachedEventLoop = true; };
        QCOMPARE(RunStartup({}, hooks), 1);
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TLoginFrm")});
        QVERIFY(!reachedEventLoop);
        QCOMPARE(m_mall->FeedbackAsked, QStringList{QStringLiteral("setting connected")});
        QVERIFY(!Database->Connected());
    }

    // "重新登陆" always asks, even when the program was started with a login on its command
    // line; a cancelled login keeps the operator there was.
    void reloginAsks()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.SetCommandLine({QStringLiteral("sa"), QString(), QStringLiteral("x")});
        window.show();
        CurrentOperator->Clear();
        Control<QAction>(window, "ReloginItem1")->trigger();
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TLoginFrm")});
        QCOMPARE(CurrentOperator->LoginId, QString());
        QVERIFY(window.isVisible());
    }

    // Every picture of the shared list is its own 16 × 16 drawing.
    void sharedImages()
    {
        QCOMPARE(m_images->ImageList1().size(), 26);
        QSet<QByteArray> drawings;
        for (int i = 0; i < TPubFrm::ImageCount; ++i) {
            const QImage image = m_images->ImageAt(i).pixmap(16, 16).toImage();
            QCOMPARE(image.size(), QSize(16, 16));
            drawings.insert(
                QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()));
        }
        QCOMPARE(drawings.size(), TPubFrm::ImageCount);
        QVERIFY(m_images->ImageAt(26).isNull());
        QVERIFY(TPubFrm::DrawImage(-1, 16).isNull());
        QCOMPARE(TPubFrm::DrawImage(TPubFrm::imgFolder, 32).size(), QSize(32, 32));
    }

    void windowAsBuilt()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        QVERIFY(!window.isVisible());
        QCOMPARE(TaFrm::MainWindow(), &window);
        QCOMPARE(window.windowTitle(), QStringLiteral("青岫档案管理系统 - 单机版 2013.1.10.0712"));
        QVERIFY(window.windowState().testFlag(Qt::WindowMaximized));
        QCOMPARE(window.HelpTopic(), QStringLiteral("main"));
        // "打开" heads the grid's popup, "添加" and "删除" close it, around the grid's own commands.
        QStringList popup;
        for (QAction *item : Control<TpzGridcx>(window, "ArchiveGrid1")->PopupMenuPz()->actions())
            popup << (item->isSeparator() ? QStringLiteral("-") : item->text());
        QCOMPARE(popup.mid(0, 2), (QStringList{"打开", "-"}));
        QCOMPARE(popup.mid(popup.size() - 4), (QStringList{"-", "添加", "-", "删除"}));
        QVERIFY(popup.contains(QStringLiteral("排序")));
        QCOMPARE(Control<QTabBar>(window, "TabBar2")->count(), 1);
        QCOMPARE(Control<QTabBar>(window, "TabBar2")->tabText(0), QStringLiteral("借阅记录"));
        QVERIFY(prompts.History().isEmpty());
        QVERIFY(prompts.Dialogs().isEmpty());
    }

    // A 1024 × 768 screen at a scale of 150% holds the whole window: its least size is within
    // the 682 × 512 the screen has at that scale.
    void fitsASmallScreenAtLargeScale()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.setWindowState(Qt::WindowNoState);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
        QVERIFY2(least.width() <= 1024 * 2 / 3 && least.height() <= 768 * 2 / 3,
                 qPrintable(QStringLiteral("%1 × %2").arg(least.width()).arg(least.height())));
    }

    void searches_data()
    {
        QTest::addColumn<QString>("cataCode");
        QTest::addColumn<QString>("keyword"); // null: no keyword search
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("全部") << "sys-all" << QString()
                              << QStringList{"WS-01", "KJ-01", "TZ-01", "NO-01", "NO-02"};
        QTest::newRow("未分类") << "sys-nulled" << QString() << QStringList{"NO-01", "NO-02"};
        QTest::newRow("a category and below") << "2." << QString() << QStringList{"KJ-01", "TZ-01"};
        QTest::newRow("a leaf category") << "2.3." << QString() << QStringList{"TZ-01"};
        // The keyword search looks at every archive, whatever node is selected.
        QTest::newRow("keyword beside 未分类") << "sys-nulled"
                                               << "图纸" << QStringList{"TZ-01"};
        QTest::newRow("keyword beside a category")
            << "1."
            << "-01" << QStringList{"WS-01", "KJ-01", "TZ-01", "NO-01"};
        QTest::newRow("empty keyword lists all")
            << "2.3."
            << "" << QStringList{"WS-01", "KJ-01", "TZ-01", "NO-01", "NO-02"};
        QTest::newRow("keyword finding nothing") << "sys-all"
                                                 << "不存在" << QStringList();
    }
    void searches()
    {
        QFETCH(QString, cataCode);
        QFETCH(QString, keyword);
        QFETCH(QStringList, codes);
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        QVERIFY(Control<Uis::TTreeView>(window, "TreeView1")->SelectByCode(cataCode));
        if (!keyword.isNull()) {
            Control<Uis::TEdit>(window, "edtKeyword1")->setText(keyword);
            QTest::mouseClick(Control<QPushButton>(window, "btnSearch1"), Qt::LeftButton);
        }
        QCOMPARE(ColumnOf(*window.ArchiveList()->Rows(), QStringLiteral("Code")), codes);
        QCOMPARE(Control<TpzGridcx>(window, "ArchiveGrid1")->RowCount(), codes.size());
        QVERIFY(prompts.History().isEmpty());
    }

    // A destroyed archive stays out of the tree's and the keyword's searches until 含已销毁 is
    // ticked, which shows the same search again with it.
    void destroyedArchives()
    {
        ScriptedPrompter prompts;
        Database->ExecSql(QStringLiteral("update archives set DestroyId=1 where Code='WS-01'"));
        const auto restore = qScopeGuard([] {
            Database->ExecSql(QStringLiteral("update archives set DestroyId=null where Code='WS-01'"));
        });
        TmainFrm window;
        window.show();
        const auto listed = [&window] {
            return ColumnOf(*window.ArchiveList()->Rows(), QStringLiteral("Code"));
        };
        QVERIFY(!listed().contains(QStringLiteral("WS-01")));
        auto *box = window.findChild<QCheckBox *>(QStringLiteral("chkDestroyed1"));
        QVERIFY(box);
        box->setChecked(true);
        QVERIFY(listed().contains(QStringLiteral("WS-01")));
        Control<Uis::TEdit>(window, "edtKeyword1")->setText(QStringLiteral("-01"));
        QTest::mouseClick(Control<QPushButton>(window, "btnSearch1"), Qt::LeftButton);
        QVERIFY(listed().contains(QStringLiteral("WS-01")));
        box->setChecked(false);
        QVERIFY(!listed().contains(QStringLiteral("WS-01")));
        QVERIFY(listed().contains(QStringLiteral("KJ-01")));
        QVERIFY(prompts.History().isEmpty());
    }

    // With 同时搜索文档内容 the keyword finds the archive whose document holds it, and the list
    // shows the passage in a column of its own; the archive form shows the document's text.
    void documentSearch()
    {
        ScriptedPrompter prompts;
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("minutes.txt"));
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QStringLiteral("第三次办公会议决定:启用新库房。").toUtf8());
        }
        Database->ExecSql(QStringLiteral("update archives set Filepath=:Filepath where Code='NO-02'"),
                          {DBParam(QStringLiteral("Filepath"), file)});
        QCOMPARE(DocIndexer(*Database).Run().Read, 1);

        TmainFrm window;
        window.show();
        const auto listed = [&window] {
            return ColumnOf(*window.ArchiveList()->Rows(), QStringLiteral("Code"));
        };
        const auto excerptShown = [&window] {
            for (const TGridColumn &column : Control<TpzGridcx>(window, "ArchiveGrid1")->Columns())
                if (column.FieldName == QLatin1String("DocExcerpt") && column.Visible)
                    return column.Caption == QStringLiteral("文档摘录");
            return false;
        };
        const auto columnNames = [&window] {
            QStringList names;
            for (const TGridColumn &column : Control<TpzGridcx>(window, "ArchiveGrid1")->Columns())
                names << QStringLiteral("%1:%2:%3").arg(column.FieldName, column.Caption).arg(column.Visible);
            return names.join(QLatin1Char(' '));
        };
        auto *box = window.findChild<QCheckBox *>(QStringLiteral("chkDocuments1"));
        QVERIFY(box);
        QVERIFY(!box->isChecked());
        Control<Uis::TEdit>(window, "edtKeyword1")->setText(QStringLiteral("库房"));
        QTest::mouseClick(Control<QPushButton>(window, "btnSearch1"), Qt::LeftButton);
        QCOMPARE(listed(), QStringList());
        QVERIFY(!excerptShown());
        box->setChecked(true);
        QCOMPARE(listed(), QStringList{QStringLiteral("NO-02")});
        QVERIFY2(excerptShown(), qPrintable(columnNames()));
        TArchiveSet &rows = *window.ArchiveList()->Rows();
        QVERIFY(rows.DocExcerptFld()->AsString().contains(QStringLiteral("启用新库房")));
        // A search of the tree takes the column away again.
        QVERIFY(Control<Uis::TTreeView>(window, "TreeView1")->SelectByCode(QStringLiteral("sys-nulled")));
        QVERIFY(!excerptShown());
        QVERIFY(prompts.History().isEmpty());

        // A document attached through the list's form is read at once, not at the next start.
        const QString later = dir.filePath(QStringLiteral("plan.txt"));
        {
            QFile out(later);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QStringLiteral("明年扩建新库房的计划。").toUtf8());
        }
        RArchive first;
        ArchiveGateway(*Database).LoadArchive(m_ids["NO-01"], first);
        const RArchive read = first;
        first.Filepath = later;
        QVERIFY(window.ArchiveList()->SaveToList(first, &read));
        QTRY_VERIFY_WITH_TIMEOUT(!window.findChild<DocIndexRunner *>()->Running(), 20000);
        QTest::mouseClick(Control<QPushButton>(window, "btnSearch1"), Qt::LeftButton);
        QTRY_COMPARE(listed(), (QStringList{QStringLiteral("NO-01"), QStringLiteral("NO-02")}));

        TArchiveEditFrm form;
        RArchive archive;
        ArchiveGateway(*Database).LoadArchive(m_ids["NO-02"], archive);
        form.LoadRecord(archive);
        auto *pages = form.findChild<QTabWidget *>(QStringLiteral("pgcArchive1"));
        auto *text = form.findChild<QPlainTextEdit *>(QStringLiteral("txtDocText1"));
        QVERIFY(pages && text);
        pages->setCurrentIndex(1);
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->toPlainText(), QStringLiteral("第三次办公会议决定:启用新库房。"));
    }

    // The finder's search replaces the tree's and the keyword's: only its own conditions apply.
    void finderSearchesEverything()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        QVERIFY(Control<Uis::TTreeView>(window, "TreeView1")->SelectByCode(QStringLiteral("sys-nulled")));
        Control<Uis::TEdit>(window, "edtKeyword1")->setText(QStringLiteral("会议"));
        prompts.OnDialog([](QDialog &shown) {
            auto &finder = static_cast<TFinderFrm &>(shown);
            Control<Uis::TEdit>(finder, "edtName1")->setText(QStringLiteral("图"));
            return PressOk(finder, Control<QPushButton>(finder, "btnOk1"));
        });
        QTest::mouseClick(Control<QToolButton>(window, "tbFind1"), Qt::LeftButton);
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TFinderFrm")});
        QCOMPARE(ColumnOf(*window.ArchiveList()->Rows(), QStringLiteral("Code")),
                 QStringList{QStringLiteral("TZ-01")});
    }

    void archiveCommands()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();

        // Adding: the new archive joins the list.
        prompts.OnDialog([](QDialog &shown) {
            auto &form = static_cast<TArchiveEditFrm &>(shown);
            Control<Uis::TEdit>(form, "edtCode1")->setText(QStringLiteral("NEW-01"));
            Control<Uis::TEdit>(form, "edtName1")->setText(QStringLiteral("新增档案"));
            return PressOk(form, Control<QPushButton>(form, "Button1"));
        });
        QTest::mouseClick(Control<QToolButton>(window, "tbAdd1"), Qt::LeftButton);
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TArchiveEditFrm")});
        QVERIFY(ColumnOf(*window.ArchiveList()->Rows(), QStringLiteral("Code"))
                    .contains(QStringLiteral("NEW-01")));
        RArchive stored;
        ArchiveGateway(*Database).LoadArchive(m_ids.value("NO-02") + 1, stored);
        QCOMPARE(stored.Name, QStringLiteral("新增档案"));

        // Opening by a double click on the row: the form shows that archive; a changed name is
        // mirrored in the list.
        QVERIFY(FocusArchive(window, QStringLiteral("KJ-01")));
        QString shownName;
        prompts.OnDialog([&](QDialog &shown) {
            auto &form = static_cast<TArchiveEditFrm &>(shown);
            shownName = Control<Uis::TEdit>(form, "edtName1")->text();
            Control<Uis::TEdit>(form, "edtName1")->setText(QStringLiteral("科研项目结题"));
            return PressOk(form, Control<QPushButton>(form, "Button1"));
        });
        QTableView *grid = Control<TpzGridcx>(window, "ArchiveGrid1");
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {},
                           grid->visualRect(grid->currentIndex()).center());
        QCOMPARE(shownName, QStringLiteral("科研项目申报"));
        QVERIFY(ColumnOf(*window.ArchiveList()->Rows(), QStringLiteral("Name"))
                    .contains(QStringLiteral("科研项目结题")));

        // Deleting after the confirmation; refusing it keeps the archive.
        QVERIFY(FocusArchive(window, QStringLiteral("NO-01")));
        prompts.Answer(1);
        Control<QAction>(window, "DeleteAction1")->trigger();
        QVERIFY(ColumnOf(*window.ArchiveList()->Rows(), QStringLiteral("Code"))
                    .contains(QStringLiteral("NO-01")));
        prompts.Answer(0);
        Control<QAction>(window, "DeleteAction1")->trigger();
        QVERIFY(!ColumnOf(*window.ArchiveList()->Rows(), QStringLiteral("Code"))
                     .contains(QStringLiteral("NO-01")));
        RArchive gone;
        ArchiveGateway(*Database).LoadArchive(m_ids.value("NO-01"), gone);
        QCOMPARE(gone.Id, 0);
        QCOMPARE(prompts.Texts(), (QStringList{"\r\n确定要删除记录吗?\t", "\r\n确定要删除记录吗?\t"}));
    }

    // Deleting an archive makes the one after it current (the one before it when it was the
    // last), and the lending grid shows that archive's lendings.
    void deleteMovesToNextArchive()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(FocusArchive(window, QStringLiteral("KJ-01")));
        prompts.Answer(0);
        Control<QAction>(window, "DeleteAction1")->trigger();
        QCOMPARE(ColumnOf(*window.ArchiveList()->Rows(), QStringLiteral("Code")),
                 (QStringList{"WS-01", "TZ-01", "NO-01", "NO-02"}));
        QCOMPARE(window.ArchiveList()->Rows()->CodeFld()->AsString(), QStringLiteral("TZ-01"));
        QCOMPARE(Control<TpzGridcx>(window, "ArchiveGrid1")->currentIndex().row(), 1);
        QStringList borrowers = ColumnOf(*window.LendList(), QStringLiteral("Borrower"));
        borrowers.sort();
        QStringList expected{QStringLiteral("张三"), QStringLiteral("李四")};
        expected.sort();
        QCOMPARE(borrowers, expected);

        QVERIFY(FocusArchive(window, QStringLiteral("NO-02")));
        prompts.Answer(0);
        Control<QAction>(window, "DeleteAction1")->trigger();
        QCOMPARE(window.ArchiveList()->Rows()->CodeFld()->AsString(), QStringLiteral("NO-01"));
        QCOMPARE(Control<TpzGridcx>(window, "ArchiveGrid1")->currentIndex().row(), 2);
        QCOMPARE(ColumnOf(*window.LendList(), QStringLiteral("Borrower")), QStringList());
    }

    // The archive form's lending button lends through the main window's lending list.
    void lendingFromArchiveForm()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        QVERIFY(FocusArchive(window, QStringLiteral("NO-02")));
        QCOMPARE(ColumnOf(*window.LendList(), QStringLiteral("Borrower")), QStringList());
        prompts.OnDialog([&](QDialog &shown) {
            auto &form = static_cast<TArchiveEditFrm &>(shown);
            QTest::mouseClick(Control<QPushButton>(form, "btnLend1"), Qt::LeftButton);
            return int(QDialog::Rejected);
        });
        prompts.OnDialog([](QDialog &shown) {
            auto &form = static_cast<TLendEditFrm &>(shown);
            Control<Uis::TComboBox>(form, "edtBorrower1")->setEditText(QStringLiteral("赵六"));
            return PressOk(form, Control<QPushButton>(form, "Button1"));
        });
        Control<QAction>(window, "OpenAction1")->trigger();
        QCOMPARE(prompts.Dialogs(), (QStringList{"TArchiveEditFrm", "TLendEditFrm"}));
        QCOMPARE(ColumnOf(*window.LendList(), QStringLiteral("Borrower")),
                 QStringList{QStringLiteral("赵六")});
    }

    void lendingAdd_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("dialogs");
        QTest::newRow("an archive selected") << "来往" << QStringList{"TLendEditFrm"};
        // Nothing to lend from: no form, no message.
        QTest::newRow("empty archive list") << "不存在" << QStringList();
    }
    void lendingAdd()
    {
        QFETCH(QString, keyword);
        QFETCH(QStringList, dialogs);
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        Control<Uis::TEdit>(window, "edtKeyword1")->setText(keyword);
        QTest::mouseClick(Control<QPushButton>(window, "btnSearch1"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(window, "btnLendAdd1"), Qt::LeftButton);
        QCOMPARE(prompts.Dialogs(), dialogs);
        QVERIFY(prompts.History().isEmpty());
    }

    // Each archive focused in the grid brings its own lendings into the lending grid.
    void lendingGridFollowsArchive()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        const QList<QPair<QString, QStringList>> steps{
            {"TZ-01", {"张三", "李四"}}, {"KJ-01", {}}, {"WS-01", {"王五"}}, {"TZ-01", {"张三", "李四"}}};
        for (const auto &[code, borrowers] : steps) {
            QVERIFY2(FocusArchive(window, code), qPrintable(code));
            QStringList shown = ColumnOf(*window.LendList(), QStringLiteral("Borrower"));
            shown.sort();
            QStringList expected = borrowers;
            expected.sort();
            QCOMPARE(shown, expected);
            QCOMPARE(Control<TpzGridcx>(window, "LendGrid1")->RowCount(), borrowers.size());
        }
        // A search lands on a new first archive, and its lendings follow.
        Control<Uis::TEdit>(window, "edtKeyword1")->setText(QStringLiteral("年度"));
        QTest::mouseClick(Control<QPushButton>(window, "btnSearch1"), Qt::LeftButton);
        QCOMPARE(ColumnOf(*window.LendList(), QStringLiteral("Borrower")),
                 QStringList{QStringLiteral("王五")});
        QVERIFY(prompts.History().isEmpty());
    }

    // The lower tab shows its caption above the lending panel, which starts under it.
    void lowerTabShown()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.setWindowState(Qt::WindowNoState);
        window.resize(879, 556);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTabBar *tabs = Control<QTabBar>(window, "TabBar2");
        QVERIFY(tabs->isVisible());
        const QRect tab = tabs->tabRect(0);
        QVERIFY2(tab.height() >= 20, qPrintable(QString::number(tab.height())));
        QVERIFY(tabs->height() >= tab.height());
        QVERIFY(tab.width() >= tabs->fontMetrics().horizontalAdvance(tabs->tabText(0)));
        const QPoint tabBottom = tabs->mapTo(&window, QPoint(0, tabs->height()));
        const QPoint gridTop = Control<TpzGridcx>(window, "LendGrid1")->mapTo(&window, QPoint(0, 0));
        QVERIFY2(gridTop.y() >= tabBottom.y(),
                 qPrintable(QStringLiteral("%1 < %2").arg(gridTop.y()).arg(tabBottom.y())));
    }

    void categoryToggle()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        QVERIFY(Control<QToolButton>(window, "tbTree1")->isChecked());
        QVERIFY(Control<QWidget>(window, "TabControl1")->isVisible());
        QTest::mouseClick(Control<QToolButton>(window, "tbTree1"), Qt::LeftButton);
        QVERIFY(!Control<QToolButton>(window, "tbTree1")->isChecked());
        QVERIFY(!Control<QWidget>(window, "TabControl1")->isVisible());
        QTest::mouseClick(Control<QToolButton>(window, "tbTree1"), Qt::LeftButton);
        QVERIFY(Control<QToolButton>(window, "tbTree1")->isChecked());
        QVERIFY(Control<QWidget>(window, "TabControl1")->isVisible());
    }

    // A main window with its bars; its panels clip nothing, at the normal font and larger.
    void windowFrame()
    {
        ScriptedPrompter prompts;
        for (int scale : {2, 3}) {
            TmainFrm window;
            QCOMPARE(window.menuBar(), Control<QMenuBar>(window, "MainMenu1"));
            QCOMPARE(window.statusBar(), Control<QStatusBar>(window, "StatusBar1"));
            QCOMPARE(window.toolBarArea(Control<QToolBar>(window, "ToolBar1")), Qt::TopToolBarArea);
            QFont font = window.font();
            font.setPixelSize(12 * scale / 2);
            window.setFont(font);
            window.setWindowState(Qt::WindowNoState);
            window.resize(879, 556);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            for (QWidget *panel :
                 {Control<QWidget>(window, "pnlSearch1"), Control<QWidget>(window, "pnlLendButtons1")}) {
                const QStringList clipped = LayoutCheck::Clipped(panel);
                QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QLatin1Char('\n'))));
            }
        }
    }

    void commandsWithoutWindows()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        // Present but doing nothing.
        Control<QAction>(window, "OptionsItem1")->trigger();
        Control<QAction>(window, "FaqItem1")->trigger();
        QVERIFY(prompts.History().isEmpty());
        QVERIFY(prompts.Dialogs().isEmpty());
        QVERIFY(window.isVisible());
        // "帮助文件" opens the window's own page.
        Control<QAction>(window, "HelpFileItem1")->trigger();
        THelpWindow *help = THelpWindow::Of(&window);
        QVERIFY(help);
        QCOMPARE(help->Topic(), QStringLiteral("main"));
        QVERIFY(prompts.History().isEmpty());
    }

    // The archive grid's export wizard, filter and batch update are on the 编辑 menu (and the
    // grid's popup); a batch change is stored in the register archive by archive, and only
    // the archive's own columns are offered for it.
    void gridCommandsOnTheEditMenu()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        QMenu *edit = nullptr;
        for (QAction *item : Control<QMenuBar>(window, "MainMenu1")->actions())
            if (item->text() == QStringLiteral("编辑(&E)"))
                edit = item->menu();
        QVERIFY(edit);
        QHash<QString, QAction *> items;
        for (QAction *item : edit->actions())
            items.insert(item->text(), item);
        for (const char *caption : {"导出...", "过滤...", "批量修改..."}) {
            QVERIFY2(items.contains(QString::fromUtf8(caption)), caption);
            QVERIFY(Control<TpzGridcx>(window, "ArchiveGrid1")
                        ->PopupMenuPz()
                        ->ItemByCaption(QString::fromUtf8(caption)));
        }

        items.value(QStringLiteral("导出..."))->trigger();
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TDataExporterFrm")});

        QVERIFY(FocusArchive(window, QStringLiteral("KJ-01")));
        QStringList offered;
        prompts.OnDialog([&](QDialog &shown) {
            auto &frm = static_cast<TBatchUpdateFrm &>(shown);
            for (int i = 0; i < frm.ItemCount(); ++i)
                offered << frm.ItemLabel(i);
            frm.SetItemIndex(int(offered.indexOf(QStringLiteral("存放地点"))));
            frm.SetValue(QStringLiteral("三号柜"));
            return PressOk(frm, Control<QPushButton>(frm, "btnOk1"));
        });
        // Another clerk changes the note after the list was read: the batch sets its one
        // field and keeps that note.
        Database->ExecSql(QStringLiteral("update archives set Notes='另一位操作员的备注' where Id=%1")
                              .arg(m_ids.value("KJ-01")));
        items.value(QStringLiteral("批量修改..."))->trigger();
        QVERIFY(!offered.contains(QStringLiteral("分类")) && !offered.contains(QStringLiteral("电子文档")));
        RArchive stored;
        ArchiveGateway(*Database).LoadArchive(m_ids.value("KJ-01"), stored);
        QCOMPARE(stored.Layplace, QStringLiteral("三号柜"));
        QCOMPARE(stored.Notes, QStringLiteral("另一位操作员的备注"));
        QCOMPARE(window.ArchiveList()->DataSet()->FieldByName(QStringLiteral("Layplace"))->AsString(),
                 QStringLiteral("三号柜"));
    }

    // "从Excel导入..." opens the import wizard over the main window; a cancelled import
    // leaves the list as it was.
    void importCommandOpensTheWizard()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        QVERIFY(Control<QAction>(window, "ImportAction1")->isEnabled());
        const int before = window.ArchiveList()->DataSet()->RecordCount();
        QWidget *parent = nullptr;
        prompts.OnDialog([&](QDialog &shown) {
            parent = shown.parentWidget();
            return int(QDialog::Rejected);
        });
        Control<QAction>(window, "ImportAction1")->trigger();
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TDataImportFrm")});
        QCOMPARE(parent, static_cast<QWidget *>(&window));
        QCOMPARE(window.ArchiveList()->DataSet()->RecordCount(), before);
    }

    // The administration commands are usable and open their windows over the main window.
    void administrationCommands()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        CurrentOperator->LoadByLoginId(QStringLiteral("sa"));
        const QList<QPair<QAction *, QString>> commands = {
            {Control<QAction>(window, "OperatorsItem1"), QStringLiteral("TOperatorsFrm")},
            {Control<QAction>(window, "ClearDataItem1"), QStringLiteral("TClearDataFrm")},
            {Control<QAction>(window, "BackupItem1"), QStringLiteral("TFrmBackup")},
            {Control<QAction>(window, "RegisterCopyItem1"), QStringLiteral("TRegisterCopyFrm")},
            {Control<QAction>(window, "ChangePasswdItem1"), QStringLiteral("TPasswordChangerFrm")}};
        QStringList expected;
        for (const auto &[item, windowClass] : commands) {
            QVERIFY2(item->isEnabled(), qPrintable(item->text()));
            item->trigger();
            expected << windowClass;
        }
        QCOMPARE(prompts.Dialogs(), expected);
        QCOMPARE(prompts.Texts(), QStringList());
    }

    // "打印..." prints the archive list through the archive report group.
    void printHandsArchiveList()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        int group = 0;
        prompts.OnDialog([&](QDialog &shown) {
            group = static_cast<TReporterFrm &>(shown).GroupId();
            return int(QDialog::Rejected);
        });
        Control<QAction>(window, "PrintItem1")->trigger();
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TReporterFrm")});
        QCOMPARE(group, 1002);
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close box") << "close box";
        QTest::newRow("退出系统") << "menu";
        QTest::newRow(" 退出系统 ") << "tool button";
        QTest::newRow("never shown") << "hidden";
    }
    void closing()
    {
        QFETCH(QString, how);
        ScriptedPrompter prompts;
        TmainFrm window;
        if (how != "hidden")
            window.show();
        // Escape closes dialogs, but not this window.
        QTest::keyClick(Control<Uis::TEdit>(window, "edtKeyword1"), Qt::Key_Escape);
        QVERIFY(m_mall->FeedbackAsked.isEmpty());
        QCOMPARE(window.isVisible(), how != "hidden");

        if (how == "close box" || how == "hidden")
            window.close();
        else if (how == "menu")
            Control<QAction>(window, "ExitItem1")->trigger();
        else
            QTest::mouseClick(Control<QToolButton>(window, "tbExit1"), Qt::LeftButton);
        QVERIFY(!window.isVisible());
        QVERIFY(window.ClosingStepsDone());
        // Feedback is asked while the connection is still open; afterwards it is closed.
        QCOMPARE(m_mall->FeedbackAsked, QStringList{QStringLiteral("setting connected")});
        QVERIFY(!Database->Connected());

        // Closing again does not repeat the steps.
        window.close();
        Control<QAction>(window, "ExitItem1")->trigger();
        QCOMPARE(m_mall->FeedbackAsked.size(), 1);
        QVERIFY(prompts.History().isEmpty());
    }

    // The status bar counts the archives found: each search, an archive added or deleted.
    void statusCountsArchives()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        auto *status =
            Control<QStatusBar>(window, "StatusBar1")->findChild<QLabel *>(QStringLiteral("lblStatus1"));
        QVERIFY(status);
        QTRY_COMPARE(status->text(), QStringLiteral("共找到 5 条档案"));
        QVERIFY(Control<Uis::TTreeView>(window, "TreeView1")->SelectByCode(QStringLiteral("2.")));
        QTRY_COMPARE(status->text(), QStringLiteral("共找到 2 条档案"));
        Control<Uis::TEdit>(window, "edtKeyword1")->setText(QStringLiteral("不存在的关键字"));
        QTest::mouseClick(Control<QPushButton>(window, "btnSearch1"), Qt::LeftButton);
        QTRY_COMPARE(status->text(), QStringLiteral("共找到 0 条档案"));
        QVERIFY(Control<Uis::TTreeView>(window, "TreeView1")->SelectByCode(QStringLiteral("sys-all")));
        QTRY_COMPARE(status->text(), QStringLiteral("共找到 5 条档案"));
        QVERIFY(FocusArchive(window, QStringLiteral("NO-01")));
        prompts.Answer(0);
        Control<QAction>(window, "DeleteAction1")->trigger();
        QTRY_COMPARE(status->text(), QStringLiteral("共找到 4 条档案"));
        // A menu's hint passing through the status bar leaves the count.
        Control<QStatusBar>(window, "StatusBar1")->showMessage(QStringLiteral("提示"));
        Control<QStatusBar>(window, "StatusBar1")->clearMessage();
        QVERIFY(status->isVisible());
    }

    // The keys besides the menus: Ctrl+N adds, Enter on the list opens, Delete on the list
    // deletes, Ctrl+F goes to the keyword box, F5 refreshes the tree, Ctrl+P prints; Enter and
    // Delete in the keyword box stay the box's own.
    void shortcuts()
    {
        ScriptedPrompter prompts;
        TmainFrm window;
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        prompts.OnDialog([](QDialog &) { return int(QDialog::Rejected); });
        QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TArchiveEditFrm")});
        // The window is the active one again once a dialog has gone, as on a desktop.
        const auto activate = [&window] {
            QApplication::setActiveWindow(&window);
            return QTest::qWaitForWindowActive(&window);
        };
        QVERIFY(activate());

        QVERIFY(FocusArchive(window, QStringLiteral("KJ-01")));
        Control<TpzGridcx>(window, "ArchiveGrid1")->setFocus();
        QString opened;
        prompts.OnDialog([&](QDialog &shown) {
            opened = Control<Uis::TEdit>(shown, "edtCode1")->text();
            return int(QDialog::Rejected);
        });
        QTest::keyClick(Control<TpzGridcx>(window, "ArchiveGrid1"), Qt::Key_Return);
        QCOMPARE(opened, QStringLiteral("KJ-01"));

        prompts.Answer(1); // the confirmation refused
        QTest::keyClick(Control<TpzGridcx>(window, "ArchiveGrid1"), Qt::Key_Delete);
        QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("\r\n确定要删除记录吗?\t")});
        QVERIFY(activate());

        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(Control<Uis::TEdit>(window, "edtKeyword1")->hasFocus());
        Control<Uis::TEdit>(window, "edtKeyword1")->setText(QStringLiteral("图纸"));
        QTest::keyClick(Control<Uis::TEdit>(window, "edtKeyword1"), Qt::Key_Delete);
        QTest::keyClick(Control<Uis::TEdit>(window, "edtKeyword1"), Qt::Key_Return);
        QCOMPARE(prompts.Texts().size(), 1);
        QCOMPARE(prompts.Dialogs().size(), 2);

        QTest::keyClick(&window, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(prompts.Dialogs().size(), 3);
        QVERIFY(prompts.Dialogs().last() != QLatin1String("TArchiveEditFrm"));
        QVERIFY(activate());

        TestRows::Cata(4).Code("4.").Name("会计").Note("").SlfId(4).PrtId(0).Insert();
        QTest::keyClick(&window, Qt::Key_F5);
        QTRY_VERIFY(Control<Uis::TTreeView>(window, "TreeView1")->SelectByCode(QStringLiteral("4.")));
    }

    // The window opens as it was left: place, size and the lines between the panels.
    void layoutRemembered()
    {
        ScriptedPrompter prompts;
        QList<int> sizes;
        {
            TmainFrm window;
            window.setWindowState(Qt::WindowNoState);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            window.resize(900, 560);
            Control<QSplitter>(window, "Splitter1")->setSizes({300, 600});
            QTRY_COMPARE(window.size(), QSize(900, 560));
            sizes = Control<QSplitter>(window, "Splitter1")->sizes();
            window.close();
        }
        QVERIFY(QFile::exists(Paths::DataFile(QStringLiteral("windows.ini"))));
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("mainfrm")));
        TmainFrm again;
        QVERIFY(!again.windowState().testFlag(Qt::WindowMaximized));
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_COMPARE(again.size(), QSize(900, 560));
        QCOMPARE(Control<QSplitter>(again, "Splitter1")->sizes(), sizes);
    }

private:
    QTemporaryDir m_home;
    Tmall *m_previousMall = nullptr;
    TRecordingMall *m_mall = nullptr;
    std::unique_ptr<TPubFrm> m_images;
    QHash<QString, int> m_ids;
};

PZ_TEST(TMainFrmTest)
#include "tst_mainfrm.moc"
