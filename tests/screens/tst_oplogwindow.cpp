// The windows that read the operation log, on real databases: the log window lists what real
// changes wrote with their before and after, its conditions narrow the list, it offers no way
// to change or delete an entry, it prints through its own report group with the delivered
// template; the archive form's change history shows that archive's entries only.

#include "ArchiveEdit.h"
#include "Controls.h"
#include "DataGrids.h"
#include "LendTest.h"
#include "ModulesFixture.h"
#include "OperationLog.h"
#include "OperationLogWindow.h"
#include "Operators.h"
#include "Paths.h"
#include "ReportChooser.h"
#include "ReportEngine.h"
#include "ReportModel.h"
#include "ReportStore.h"
#include "ReportWindows.h"
#include "TestMain.h"

#include <QAction>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFile>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QToolBar>

using namespace LendTest;

namespace {

// Sends every queued DeferredDelete event at once, so objects scheduled with deleteLater are
// destroyed now rather than at a later turn of the event loop. cleanup calls it after each test
// function, so nothing left from one test outlives it.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Loads the archive, changes only its name and saves it through the gateway. The test expects this
// save to appear as the "修改 A-1" entry, with 旧名 before and 新名 after. A failed save throws, so
// Prepare cannot quietly go on without the rename.
void Rename(int id, const QString &name)
{
    RArchive archive = LoadedArchive(id);
    archive.Name = name;
    if (!ArchiveGateway(*Database).SaveArchive(archive))
        throw std::runtime_error("archive not saved");
}

// The list's entries as "action code", in the list's order.
QStringList Listed(TOpLogSet &list)
{
    QStringList entries;
    TDataSet &rows = *list.DataSet();
    // An inactive data set gives an empty list instead of reading rows.
    if (!rows.Active())
        return entries;
    // Each row joins two display texts with one space, the action then the archive code, for
    // example "修改 A-1".
    for (int row = 0; row < rows.RecordCount(); ++row)
        entries << rows.DisplayTextAt(row, list.ActionFld()->Index()) + QLatin1Char(' ') +
                       rows.DisplayTextAt(row, list.ArcCodeFld()->Index());
    return entries;
}

// Each row of the changes table becomes its cells joined by '|', as caption|before|after, for
// example "档案名称|旧名|新名". An empty cell stays empty, so a value with no before reads "借阅人||张三".
QStringList ChangeRows(const TOpLogChanges &changes)
{
    QStringList rows;
    for (int row = 0; row < changes.rowCount(); ++row)
        rows << changes.RowTexts(row).join(QLatin1Char('|'));
    return rows;
}

void SetDate(Uis::TDateTimePicker *picker, const QDate &date)
{
    // A null date unchecks the picker's box and leaves its editor alone; the "no start" condition
    // row relies on this. A valid date checks the box and then sets the date.
    picker->CheckBox()->setChecked(!date.isNull());
    if (!date.isNull())
        picker->Editor()->setDate(date);
}

} // namespace

// Each test function calls Prepare first, so every test reads the same four log entries from a
// freshly opened database.
class TOpLogWindowTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
    // These are the ids of A-1 and B-2, set by Prepare. archiveHistory loads each archive into the
    // form by these ids.
    int m_first = 0;
    int m_second = 0;

    // Two archives by two operators: A-1 added and renamed by "wang", B-2 added by "li" and
    // lent; the entries of A-1 lie in the past.
    bool Prepare(const QString &engine)
    {
        ScriptedPrompter prompts;
        // The database name is the test function's name, plus a hash of the data tag for
        // data-driven rows. Each row of listsWhatChangesWrote therefore opens a database of its
        // own.
        QString name = QStringLiteral("oplogwin_") + QString::fromLatin1(QTest::currentTestFunction());
        if (QTest::currentDataTag())
            name += QLatin1Char('_') + QString::number(qHash(QString::fromUtf8(QTest::currentDataTag())));
        // When the engine cannot be opened, Prepare returns false, and each caller returns before
        // its checks run.
        if (!TestDb::OpenFresh(engine, name))
            return false;
        CurrentOperator->LoadByLoginId(SuperUserId);
        // Entries written from here until the next SetOperator carry "wang". The "operator"
        // condition row depends on this: it lists only A-1's add and rename.
        OperationLog::SetOperator(QStringLiteral("wang"));
        m_first = StoreArchive(QStringLiteral("A-1"), QStringLiteral("旧名"), 2);
        Rename(m_first, QStringLiteral("新名"));
        // "li" is the operator for B-2's add and its lending, which is what the "no start" row
        // filters on.
        OperationLog::SetOperator(QStringLiteral("li"));
        m_second = StoreArchive(QStringLiteral("B-2"), QStringLiteral("乙"), 2);
        RLend lend;
        lend.ArcId = m_second;
        lend.Borrower = QStringLiteral("张三");
        // The lend date is today at midnight, so the lend entry always falls inside the window's
        // default range.
        lend.Lendate = QDateTime(QDate::currentDate(), QTime());
        if (!LendGateway(*Database).SaveLend(lend))
            return false;
        // The log's operator name is emptied once the four entries are written.
        OperationLog::SetOperator(QString());
        // Both A-1 entries move to 10:00 three days ago. They stay inside the default one-month
        // range, drop out of the "today only" row, and sort after B-2's entries when the list is
        // newest first.
        Database->ExecSql(
            QStringLiteral("update oplog set Optime='%1' where ArcCode='A-1'")
                .arg(QDate::currentDate().addDays(-3).toString(QStringLiteral("yyyy-MM-dd 10:00:00"))));
        return true;
    }

private slots:
    // This runs once before any test function.
    void initTestCase() { InstallReportWindows(); }
    void cleanup() { FlushDeletes(); }

    // The window opens on the last month, newest first; the selected entry's fields show
    // side by side with the captions of the program.
    void listsWhatChangesWrote_data() { TestDb::AddEngineRows(); }
    void listsWhatChangesWrote()
    {
        QFETCH(QString, engine);
        if (!Prepare(engine))
            return;
        ScriptedPrompter prompts;
        // The window is held through a QPointer, so the guard below closes it only if it still
        // exists. The guard also runs when a failed check returns early.
        QPointer<TOpLogFrm> window = new TOpLogFrm;
        const auto closeAtEnd = qScopeGuard([&window] {
            if (window)
                window->close();
        });
        window->show();
        QCOMPARE(window->windowTitle(), QStringLiteral("操作日志"));
        QVERIFY(Control<Uis::TDateTimePicker>(window, "edtOptime1")->Checked());
        // The default range runs from one month ago to today, with the start box checked.
        QCOMPARE(Control<Uis::TDateTimePicker>(window, "edtOptime1")->AsDate().toDate(),
                 QDate::currentDate().addMonths(-1));
        QCOMPARE(Control<Uis::TDateTimePicker>(window, "edtOptime2")->AsDate().toDate(),
                 QDate::currentDate());
        // B-2's lend and add come from today, newest first; A-1's rename and add are three days
        // older.
        QCOMPARE(Listed(*window->List()), (QStringList{"借出 B-2", "新增 B-2", "修改 A-1", "新增 A-1"}));

        QStringList titles;
        // Only visible columns are collected, so hidden data columns do not affect the expected
        // captions.
        for (const TGridColumn &column : Control<TpzDBGrid>(window, "DBGrid1")->Columns())
            if (column.Visible)
                titles << column.Caption;
        QCOMPARE(titles, (QStringList{"时间", "操作员", "计算机", "操作", "数据表", "主键", "档案编号",
                                      "修改前", "修改后"}));
        // Row 0 is the lend, and its table caption is shown as "借阅".
        QCOMPARE(window->List()->DataSet()->DisplayTextAt(
                     0, window->List()->DataSet()->FieldByName(QStringLiteral("TableCaption"))->Index()),
                 QStringLiteral("借阅"));

        // Selecting the rename in the grid shows what it changed.
        Control<TpzDBGrid>(window, "DBGrid1")->selectRow(2);
        // Row 2 is "修改 A-1" in the order checked above. Selecting it refills the changes grid with
        // the one renamed field.
        QCOMPARE(ChangeRows(*Control<TOpLogChanges>(window, "grdChanges1")),
                 QStringList{"档案名称|旧名|新名"});
        // Column 1 of the changes grid holds the before values.
        QCOMPARE(Control<TOpLogChanges>(window, "grdChanges1")->horizontalHeaderItem(1)->text(),
                 QStringLiteral("修改前"));
        Control<TpzDBGrid>(window, "DBGrid1")->selectRow(0);
        // Row 0 is the lend. A new record has no before value, so the middle cell is empty.
        QVERIFY(ChangeRows(*Control<TOpLogChanges>(window, "grdChanges1"))
                    .contains(QStringLiteral("借阅人||张三")));
        // No message box or dialog was raised at any point.
        QVERIFY(prompts.History().isEmpty());
    }

    // Each condition of the window narrows the list; the choices name who and what the log
    // holds.
    void conditions_data()
    {
        QTest::addColumn<QString>("operatorName");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("fromDaysAgo"); // -1: unchecked
        QTest::addColumn<QStringList>("listed");
        // Only wang's two entries, both for A-1, are left.
        QTest::newRow("operator") << "wang"
                                  << ""
                                  << "" << 30 << QStringList{"修改 A-1", "新增 A-1"};
        // Only the two adds match; the rename and the lend are excluded.
        QTest::newRow("action") << ""
                                << "新增"
                                << "" << 30 << QStringList{"新增 B-2", "新增 A-1"};
        // The lowercase partial code "b-" still finds B-2's two entries.
        QTest::newRow("code") << ""
                              << ""
                              << "b-" << 30 << QStringList{"借出 B-2", "新增 B-2"};
        // A start of today leaves out A-1's entries, which Prepare dated three days back.
        QTest::newRow("today only") << ""
                                    << ""
                                    << "" << 0 << QStringList{"借出 B-2", "新增 B-2"};
        // With the start unchecked, li plus 借出 leaves the single lend entry.
        QTest::newRow("no start") << "li"
                                  << "借出"
                                  << "" << -1 << QStringList{"借出 B-2"};
    }
    void conditions()
    {
        QFETCH(QString, operatorName);
        QFETCH(QString, action);
        QFETCH(QString, code);
        QFETCH(int, fromDaysAgo);
        QFETCH(QStringList, listed);
        if (!Prepare(QStringLiteral("sqlite")))
            return;
        ScriptedPrompter prompts;
        QPointer<TOpLogFrm> window = new TOpLogFrm;
        const auto closeAtEnd = qScopeGuard([&window] {
            if (window)
                window->close();
        });
        // The operator box holds 3 items: one empty item first, then the two operators found in
        // the log, wang and li.
        QCOMPARE(Control<Uis::TComboBox>(window, "edtOperator1")->count(), 3);
        QCOMPARE(Control<Uis::TComboBox>(window, "edtOperator1")->itemText(0), QString());
        // The result must be above 0 because index 0 is not an action.
        QVERIFY(Control<Uis::TComboBox>(window, "edtAction1")->findText(QStringLiteral("借出")) > 0);
        // For rows that leave the operator open, findText("") selects the empty item at index 0.
        Control<Uis::TComboBox>(window, "edtOperator1")
            ->setCurrentIndex(Control<Uis::TComboBox>(window, "edtOperator1")->findText(operatorName));
        Control<Uis::TComboBox>(window, "edtAction1")
            ->setCurrentIndex(Control<Uis::TComboBox>(window, "edtAction1")->findText(action));
        // When the row's code is empty, nothing is typed.
        QTest::keyClicks(Control<Uis::TEdit>(window, "edtArcCode1"), code);
        // A value of -1 becomes a null date, which unchecks the start box.
        SetDate(Control<Uis::TDateTimePicker>(window, "edtOptime1"),
                fromDaysAgo < 0 ? QDate() : QDate::currentDate().addDays(-fromDaysAgo));
        QTest::mouseClick(Control<QPushButton>(window, "btnFind1"), Qt::LeftButton);
        QCOMPARE(Listed(*window->List()), listed);
        // "重置" brings every entry of the last month back at the next search.
        QTest::mouseClick(Control<QPushButton>(window, "btnReset1"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(window, "btnFind1"), Qt::LeftButton);
        // After the reset, all four entries from Prepare fall in the last month again.
        QCOMPARE(window->List()->DataSet()->RecordCount(), 4);
        QVERIFY(prompts.History().isEmpty());
    }

    // A start after the end is refused in Chinese; the list stays as it was.
    void reversedDates()
    {
        if (!Prepare(QStringLiteral("sqlite")))
            return;
        ScriptedPrompter prompts;
        QPointer<TOpLogFrm> window = new TOpLogFrm;
        const auto closeAtEnd = qScopeGuard([&window] {
            if (window)
                window->close();
        });
        // The start is set to today and the end to yesterday, so the start is after the end.
        SetDate(Control<Uis::TDateTimePicker>(window, "edtOptime1"), QDate::currentDate());
        SetDate(Control<Uis::TDateTimePicker>(window, "edtOptime2"), QDate::currentDate().addDays(-1));
        QTest::mouseClick(Control<QPushButton>(window, "btnFind1"), Qt::LeftButton);
        // Exactly one message is shown, and no search runs.
        QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("\r\n开始日期不能晚于结束日期.\t")});
        // The four entries come from the list the window loaded when it opened.
        QCOMPARE(window->List()->DataSet()->RecordCount(), 4);
    }

    // Nothing in the window changes or deletes an entry: the grid takes no typing, Delete
    // does nothing, and no command of the grid's menu deletes or changes rows.
    void readOnly()
    {
        if (!Prepare(QStringLiteral("sqlite")))
            return;
        ScriptedPrompter prompts;
        QPointer<TOpLogFrm> window = new TOpLogFrm;
        const auto closeAtEnd = qScopeGuard([&window] {
            if (window)
                window->close();
        });
        window->show();
        // The test waits until the window is exposed so the key events below reach a shown,
        // focused grid.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        TpzDBGrid *grid = Control<TpzDBGrid>(window, "DBGrid1");
        QVERIFY(!grid->Editable());
        grid->selectRow(1);
        grid->setFocus();
        // Delete, F2, typing and Return are each tried on the selected row.
        QTest::keyClick(grid, Qt::Key_Delete);
        QTest::keyClick(grid, Qt::Key_F2);
        QTest::keyClicks(grid, QStringLiteral("x"));
        QTest::keyClick(grid, Qt::Key_Return);
        // Both the window's data set and the oplog table still hold four rows.
        QCOMPARE(window->List()->DataSet()->RecordCount(), 4);
        QCOMPARE(Column(QStringLiteral("select count(*) from oplog")), QStringList{"4"});
        QVERIFY(!(grid->Model()->flags(grid->Model()->index(1, 1)) & Qt::ItemIsEditable));
        QCOMPARE(Control<TOpLogChanges>(window, "grdChanges1")->editTriggers(),
                 QAbstractItemView::NoEditTriggers);
        // Only visible menu commands are checked; hidden ones are skipped.
        for (QAction *item : grid->PopupMenuPz()->actions()) {
            if (!item->isVisible())
                continue;
            QVERIFY2(!item->text().contains(QStringLiteral("删除")), qPrintable(item->text()));
            QVERIFY2(!item->text().contains(QStringLiteral("修改")), qPrintable(item->text()));
        }
        for (QAction *item : Control<QToolBar>(window, "ToolBar1")->actions())
            QVERIFY2(!item->text().contains(QStringLiteral("删除")), qPrintable(item->text()));
        // Exactly two push buttons exist, find and reset, so there is no button that could edit.
        QVERIFY(window->findChildren<QPushButton *>().size() == 2);
        QVERIFY(prompts.History().isEmpty());
    }

    // "打印" hands the list to the report chooser under the log's own group, after the print
    // right; the delivered template prints every listed entry with its before and after.
    void print_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("allowed");
        // The rights string is the operation-log right item with the print right appended. The
        // other row has the item alone.
        QTest::newRow("with the print right")
            << AppendRight(RightItem(RightOperationLog), RightPrint) << true;
        QTest::newRow("without it") << RightItem(RightOperationLog) << false;
    }
    void print()
    {
        QFETCH(QString, rights);
        QFETCH(bool, allowed);
        if (!Prepare(QStringLiteral("sqlite")))
            return;
        TOperatorSet operators;
        // Adding the operator is an entry of its own, the fifth.
        operators.AddOperator(QStringLiteral("clerk"), QString(), rights, {}, {}, QStringLiteral("职员"));
        // Logging in as the clerk makes this row's rights the ones the print command checks.
        CurrentOperator->LoadByLoginId(QStringLiteral("clerk"));

        ScriptedPrompter prompts;
        QPointer<TOpLogFrm> window = new TOpLogFrm;
        const auto closeAtEnd = qScopeGuard([&window] {
            if (window)
                window->close();
        });
        QList<TDataSet *> handed;
        int group = 0;
        QStringList titles;
        // The dialog handler records the data sets handed over, the group id and the listed report
        // titles. It then rejects, so nothing is printed.
        prompts.OnDialog([&](QDialog &shown) {
            auto &chooser = dynamic_cast<TReporterFrm &>(shown);
            handed = chooser.Reper()->DataSets();
            group = chooser.GroupId();
            for (int i = 0; i < Control<QListWidget>(chooser, "ListBox1")->count(); ++i)
                titles << Control<QListWidget>(chooser, "ListBox1")->item(i)->text();
            return int(QDialog::Rejected);
        });
        Control<QAction>(window, "tbPrint1")->trigger();
        // Without the right, no dialog opens; the only prompt is the refusal carrying code 10002.
        if (!allowed) {
            QVERIFY(prompts.Dialogs().isEmpty());
            QCOMPARE(prompts.Texts(), QStringList{QStringLiteral(
                                          "\r\n对不起,您没有该功能的操作权限,请与管理员联系(10002).\t")});
            return;
        }
        QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TReporterFrm")});
        // Exactly one data set is handed over, and it is the window's own list.
        QCOMPARE(handed, QList<TDataSet *>{window->List()->DataSet()});
        QCOMPARE(group, OpLogReportGroup);
        QCOMPARE(titles, QStringList{QStringLiteral("操作日志")});

        TReportEngine engine;
        QString error;
        // The template is the delivered one from the shared reports folder, not one built by the
        // test.
        QVERIFY2(engine.LoadFromFile(Paths::ShareDir() + QStringLiteral("/reports/oplog.pzr"), &error),
                 qPrintable(error));
        engine.AddDataSet(QStringLiteral("d0"), window->List()->DataSet());
        // Variables whose names start with "u_", in any case, are answered with a fixed unit name.
        // All other names are left unhandled for the engine.
        engine.OnGetValue = [](const QString &name, bool &handled) {
            handled = name.startsWith(QLatin1String("u_"), Qt::CaseInsensitive);
            return QVariant(QStringLiteral("青岫档案室"));
        };
        QVERIFY2(engine.Prepare(&error), qPrintable(error));
        const QStringList texts = engine.PageTexts(0);
        // "共 5 条" counts the four entries from Prepare plus the clerk's addition.
        for (const QString &expected :
             {QStringLiteral("操作日志"), QStringLiteral("修改前"), QStringLiteral("档案名称: 旧名"),
              QStringLiteral("档案名称: 新名"), QStringLiteral("借阅"), QStringLiteral("共 5 条操作记录")})
            QVERIFY2(texts.contains(expected),
                     qPrintable(expected + QStringLiteral(" / ") + texts.join('|')));
    }

    // The archive form's "修改记录" lists that archive's entries only, with their changes;
    // a new archive has no history to show.
    void archiveHistory()
    {
        if (!Prepare(QStringLiteral("sqlite")))
            return;
        ScriptedPrompter prompts;
        TArchiveEditFrm form;
        // A-1 is loaded, so the history button is shown for an archive that exists.
        form.LoadRecord(LoadedArchive(m_first));
        QVERIFY(!Control<QPushButton>(form, "btnHistory1")->isHidden());
        QCOMPARE(Control<QPushButton>(form, "btnHistory1")->text(), QStringLiteral("修改记录"));
        QStringList listed;
        QStringList changes;
        QString caption;
        bool editable = true;
        // The handler records the dialog's caption, its list and the changes of its first row,
        // then checks whether its grid is editable, and finally rejects.
        const auto look = [&](QDialog &shown) {
            auto &history = dynamic_cast<TArcHistoryFrm &>(shown);
            caption = history.windowTitle();
            listed = Listed(*history.List());
            Control<TpzDBGrid>(history, "DBGrid1")->selectRow(0);
            changes = ChangeRows(*Control<TOpLogChanges>(history, "grdChanges1"));
            editable = Control<TpzDBGrid>(history, "DBGrid1")->Editable();
            return int(QDialog::Rejected);
        };
        // One handler is registered for each of the two history dialogs opened below.
        prompts.OnDialog(look);
        prompts.OnDialog(look);
        QTest::mouseClick(Control<QPushButton>(form, "btnHistory1"), Qt::LeftButton);
        // The caption carries the code of the archive whose history is shown.
        QCOMPARE(caption, QStringLiteral("修改记录 - A-1"));
        QCOMPARE(listed, (QStringList{"修改 A-1", "新增 A-1"}));
        // The newest entry, the rename, is row 0, so its single change is shown.
        QCOMPARE(changes, QStringList{"档案名称|旧名|新名"});
        QVERIFY(!editable);

        // The lending of the other archive is part of its own history.
        form.LoadRecord(LoadedArchive(m_second));
        // The second dialog overwrites listed with B-2's entries, the lend included.
        Control<QPushButton>(form, "btnHistory1")->click();
        QCOMPARE(listed, (QStringList{"借出 B-2", "新增 B-2"}));

        RArchive fresh;
        // A default RArchive stands for a new archive, and the button is hidden for it.
        form.LoadRecord(fresh);
        QVERIFY(Control<QPushButton>(form, "btnHistory1")->isHidden());
        // Only two dialogs opened, so the new archive opened none.
        QCOMPARE(prompts.Dialogs(), (QStringList{"TArcHistoryFrm", "TArcHistoryFrm"}));
    }

    // Nothing is clipped, at the normal font and at a larger one.
    void nothingClipped()
    {
        if (!Prepare(QStringLiteral("sqlite")))
            return;
        ScriptedPrompter prompts;
        QPointer<TOpLogFrm> window = new TOpLogFrm;
        const auto closeAtEnd = qScopeGuard([&window] {
            if (window)
                window->close();
        });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Clipped returns a description of each clipped widget; on failure they are printed one
        // per line.
        QVERIFY2(Clipped(window).isEmpty(), qPrintable(Clipped(window).join('\n')));
        EnlargeFont(*window);
        // A short wait lets the layout respond to the larger font before the second check.
        QTest::qWait(50);
        QVERIFY2(Clipped(window).isEmpty(), qPrintable(Clipped(window).join('\n')));
    }
};

PZ_TEST(TOpLogWindowTest)
#include "tst_oplogwindow.moc"
