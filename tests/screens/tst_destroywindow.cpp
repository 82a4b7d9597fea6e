// The appraisal and destruction window on a real SQLite register, driven through its controls:
// the list of archives due, keeping one, a batch with its details, a refused archive that is
// out, the confirmation and the printed register of the batch.

#include "Archive.h"
#include "ArchiveGateway.h"
#include "Controls.h"
#include "DataSet.h"
#include "Database.h"
#include "DestroyWindow.h"
#include "ModulesFixture.h"
#include "Operators.h"
#include "ReportChooser.h"
#include "ReportStore.h"
#include "ReportWindows.h"
#include "Retention.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace {

// Collects the named field from every record as strings, in record order, reading each row by
// number through ValueAt with the field's index looked up once; the test uses it to compare the
// due list, the batch items and the data sets handed to the printer.
QStringList Column(const TDataSet &rows, const char *name)
{
    QStringList values;
    const int index = rows.FieldByName(QLatin1String(name))->Index();
    for (int row = 0; row < rows.RecordCount(); ++row)
        values << rows.ValueAt(row, index).toString();
    return values;
}

// Looks the action up by object name and fires it, as a click on that toolbar button would.
void Trigger(QWidget *window, const char *name)
{
    Control<QAction>(window, name)->trigger();
}

// The texts of the message boxes shown, without the line break and tab around them.
QStringList Said(const ScriptedPrompter &prompts)
{
    QStringList texts;
    for (const QString &text : prompts.Texts())
        texts << text.trimmed();
    return texts;
}

// Moves the due list to the archive with the code.
void GoTo(TDestroyFrm &window, const QString &code)
{
    // Stepping the window's own due data set is what selects the archive: returning inside the
    // loop leaves the cursor on the match, and the keep and add actions work on the current
    // record.
    TDataSet &rows = *window.DueSet()->DataSet();
    for (rows.First(); !rows.Eof(); rows.Next())
        if (window.DueSet()->CodeFld()->AsString() == code)
            return;
    QFAIL(qPrintable(QStringLiteral("%1 not in the list").arg(code)));
}

} // namespace

// Drives one destruction window from the first query to the reprint, each check depending on the
// state the previous steps left in the fresh database.
class TDestroyWindowTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;

private slots:
    // Installs the report windows once for the whole case, so that the print action later opens
    // the report chooser dialog.
    void initTestCase() { InstallReportWindows(); }
    void init()
    {
        // Every test starts on a newly created SQLite database, logged in as the super user.
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("destroywin")));
        CurrentOperator->LoadByLoginId(SuperUserId);
        // Three archives dated 1 to 3 January 2000 with retention D10 are all due by 2020-06-01,
        // as the first query expects.
        for (int id = 1; id <= 3; ++id)
            TestRows::Archive(id)
                .Code(QStringLiteral("WS-%1").arg(id))
                .Name(QStringLiteral("会议纪要%1").arg(id))
                .Arcdate(QDateTime(QDate(2000, 1, id), QTime(0, 0)))
                .Retention(QStringLiteral("D10"))
                .Security(QStringLiteral("秘密"))
                .Copys(1)
                .Insert();
        // WS-4 has the same date but retention Y, and the first query expects it not to be listed
        // as due.
        TestRows::Archive(4)
            .Code("WS-4")
            .Arcdate(QDateTime(QDate(2000, 1, 1), QTime(0, 0)))
            .Retention("Y")
            .Insert();
        // A loan of archive 3 with no return recorded, so WS-3 is refused when added to a batch.
        TestRows::Lend(1)
            .ArcId(3)
            .Lendate(QDateTime(QDate(2020, 1, 1), QTime(0, 0)))
            .Borrower("张三")
            .Insert();
    }

    void appraiseAndDestroy()
    {
        // Records the text of each message box and answers the boxes and dialogs in place of a
        // user.
        ScriptedPrompter prompts;
        QPointer<TDestroyFrm> window = new TDestroyFrm;
        window->show();
        QCOMPARE(window->windowTitle(), QStringLiteral("鉴定与销毁"));
        // Keeping is disabled until a query has filled the due list.
        QVERIFY(!Control<QAction>(window, "tbKeep1")->isEnabled());

        Control<QDateEdit>(window, "edtDate1")->setDate(QDate(2020, 6, 1));
        Trigger(window, "tbQuery1");
        QCOMPARE(Column(*window->DueSet()->DataSet(), "Code"), (QStringList{"WS-1", "WS-2", "WS-3"}));
        QCOMPARE(Control<QLabel>(window, "lblDue1")->text(),
                 QStringLiteral("到 2020-06-01 保管期限已满的档案: 3 件."));

        // WS-1 is kept for thirty more years.
        GoTo(*window, QStringLiteral("WS-1"));
        auto *keep = Control<QComboBox>(window, "edtKeep1");
        // findData selects the combo entry by its item data rather than its visible text.
        keep->setCurrentIndex(keep->findData(Retention::Years30));
        Trigger(window, "tbKeep1");
        // Keeping WS-1 takes it off the due list, leaving the other two.
        QCOMPARE(Column(*window->DueSet()->DataSet(), "Code"), (QStringList{"WS-2", "WS-3"}));

        // Without a batch nothing is added; a new one is chosen at once.
        QVERIFY(!Control<QAction>(window, "tbAddItem1")->isEnabled());
        Trigger(window, "tbNewBatch1");
        QVERIFY(window->CurrentBatch() > 0);
        QVERIFY(Control<QAction>(window, "tbAddItem1")->isEnabled());
        GoTo(*window, QStringLiteral("WS-3"));
        Trigger(window, "tbAddItem1");
        // The refusal is the first message shown, and WS-3 stays in the due list.
        QCOMPARE(Said(prompts).value(0), QStringLiteral("档案 WS-3 尚有未归还的借阅,不能加入销毁清册."));
        GoTo(*window, QStringLiteral("WS-2"));
        Control<QLineEdit>(window, "edtReason1")->setText(QStringLiteral("重复件"));
        Trigger(window, "tbAddItem1");
        // Still one message, so adding WS-2 with a reason raised no prompt.
        QCOMPARE(Said(prompts).size(), 1);
        QCOMPARE(Column(*window->DueSet()->DataSet(), "Code"), QStringList{"WS-3"});
        QCOMPARE(Column(*window->ItemSet()->DataSet(), "Code"), QStringList{"WS-2"});
        QCOMPARE(Column(*window->ItemSet()->DataSet(), "Reason"), QStringList{"重复件"});

        // The confirmation wants the approver and both witnesses; what is typed is kept.
        prompts.Answer(0);
        // With the approver and both witnesses empty, confirming only shows the message naming the
        // fields that must be filled.
        Trigger(window, "tbConfirm1");
        QCOMPARE(Said(prompts).last(), QStringLiteral("确认销毁前请填写批准人,两位监销人和销毁日期."));
        Control<QLineEdit>(window, "edtApprover1")->setText(QStringLiteral("王局长"));
        Control<QLineEdit>(window, "edtWitness1")->setText(QStringLiteral("李四"));
        Control<QLineEdit>(window, "edtWitness2")->setText(QStringLiteral("赵五"));
        Control<QLineEdit>(window, "edtMethod1")->setText(QStringLiteral("粉碎"));
        prompts.Answer(0); // "确定"
        Trigger(window, "tbConfirm1");
        // The last two messages are the question, with the item count 1, and the result after
        // answer 0.
        QCOMPARE(Said(prompts).mid(Said(prompts).size() - 2),
                 (QStringList{QStringLiteral("确认销毁该清册中的 1 件档案吗? 确认后不能撤销."),
                              QStringLiteral("已确认销毁 1 件档案.")}));
        RArchive destroyed;
        ArchiveGateway(*Database).LoadArchive(2, destroyed);
        // Confirming stamps the destroyed archive with the batch id and stores the approver on the
        // batch.
        QCOMPARE(destroyed.DestroyId.toInt(), window->CurrentBatch());
        QCOMPARE(DestructionGateway(*Database).LoadBatch(window->CurrentBatch()).Approver,
                 QStringLiteral("王局长"));
        // A confirmed batch cannot be confirmed again, and its fields become read-only.
        QVERIFY(!Control<QAction>(window, "tbConfirm1")->isEnabled());
        QVERIFY(Control<QLineEdit>(window, "edtApprover1")->isReadOnly());

        // The confirmed batch prints again through the register's group.
        QList<TDataSet *> handed;
        int group = 0;
        // Intercepts the chooser to capture the data sets and group it was given, then rejects it
        // so nothing is printed.
        prompts.OnDialog([&](QDialog &shown) {
            auto &chooser = dynamic_cast<TReporterFrm &>(shown);
            handed = chooser.Reper()->DataSets();
            group = chooser.GroupId();
            return int(QDialog::Rejected);
        });
        QVERIFY(Control<QAction>(window, "tbPrint1")->isEnabled());
        Trigger(window, "tbPrint1");
        QCOMPARE(group, DestroyReportGroup);
        // Two data sets: the batch items first, then the batch record holding the witnesses.
        QCOMPARE(handed.size(), 2);
        QCOMPARE(Column(*handed[0], "Code"), QStringList{"WS-2"});
        QCOMPARE(handed[1]->FieldByName(QStringLiteral("Witness2"))->AsString(), QStringLiteral("赵五"));
        TRepSet templates;
        // The report group holds exactly one template, and its title field is the destruction
        // register.
        QCOMPARE(templates.OpenGroup(DestroyReportGroup), 1);
        QCOMPARE(templates.TitleField()->AsString(), QStringLiteral("档案销毁清册"));
        window->close();
    }
};

PZ_TEST(TDestroyWindowTest)
#include "tst_destroywindow.moc"
