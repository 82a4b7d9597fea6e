// The lending list and the lending form on a real SQLite database: the availability rule
// when a lending starts, the form as it opens and what it saves, editing and deleting the
// current lending, and a lending that vanished while its form was open.

#include "ArchiveControls.h"
#include "Controls.h"
#include "LendEdit.h"
#include "LendList.h"
#include "LendTest.h"
#include "ModulesFixture.h"
#include "Settings.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPushButton>
#include <QTest>

#include <optional>

using namespace LendTest;

namespace {

// Messages are compared exactly, including the leading line break and the trailing tab.
const QString NoCopyWarning = QStringLiteral("\r\n没有可以出借的档案份数.\t");
const QString DeleteQuestion = QStringLiteral("\r\n确定要删除记录吗?\t");

// Clicks "确定" and answers what a modal loop would: -1 while the form is still open.
int ClickOk(TLendEditFrm &form)
{
    QTest::mouseClick(Control<QPushButton>(form, "Button1"), Qt::LeftButton);
    return form.isVisible() ? -1 : form.result();
}

void QueryArchive(TLendList &list, int archiveId)
{
    // Resets the conditions first so that only the archive Id limits the list, then runs the
    // query.
    list.Where()->Reset();
    list.Where()->ArcIdFld()->SetValue(archiveId);
    list.Query();
}

void Tick(Uis::TDateTimePicker *picker, const QDate &date)
{
    // Clicking the check box toggles it, so this ticks only a picker that starts unticked; every
    // caller uses it on one.
    picker->CheckBox()->click();
    picker->Editor()->setDate(date);
}

} // namespace

class TLendListTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:
    // Each test gets a fresh database, so lending Ids depend only on the rows that test inserts.
    void init() { QVERIFY(OpenFresh("lend")); }

    void availability_data()
    {
        QTest::addColumn<int>("copys");
        QTest::addColumn<int>("openLends");
        QTest::addColumn<bool>("formOpens");
        // The form opens only while kept copies exceed open lendings: 0 minus 0 and 2 minus 2
        // leave none free, while 1 minus 0 and 2 minus 1 leave one.
        QTest::newRow("no copies kept") << 0 << 0 << false;
        QTest::newRow("the only copy is free") << 1 << 0 << true;
        QTest::newRow("every copy is out") << 2 << 2 << false;
        QTest::newRow("one of two is out") << 2 << 1 << true;
    }
    // A returned lending holds no copy; only open ones count against the copies kept.
    void availability()
    {
        QFETCH(int, copys);
        QFETCH(int, openLends);
        QFETCH(bool, formOpens);
        const int archive = StoreArchive(QStringLiteral("A-1"), QStringLiteral("档案一"), copys);
        // A returned lending is always present; it must not count against the copies, or the "the
        // only copy is free" row would be refused.
        TestRows::Lend(1)
            .ArcId(archive)
            .Lendate(QDate(2013, 1, 5))
            .Borrower("赵六")
            .Bordept(QString())
            .Checkman("")
            .Returndate(QDate(2013, 1, 9))
            .Notes("")
            .Insert();
        // Open lendings have no return date and take Ids from 10 up, clear of the returned
        // lending's Id 1.
        for (int i = 0; i < openLends; ++i)
            TestRows::Lend(10 + i)
                .ArcId(archive)
                .Lendate(QDate(2013, 2, 1))
                .Borrower("张三")
                .Bordept(QString())
                .Checkman("")
                .Notes("")
                .Insert();

        // No handler is given, so the form, if it opens, is cancelled, and Dialogs() records its
        // class name.
        ScriptedPrompter prompts;
        TLendList list;
        list.NewLend(LoadedArchive(archive));
        if (formOpens) {
            QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TLendEditFrm")});
            QVERIFY(prompts.History().isEmpty());
        } else {
            QVERIFY(prompts.Dialogs().isEmpty());
            // A refused lending shows exactly one warning, with only a "确定" button.
            QCOMPARE(prompts.History().size(), 1);
            const ScriptedPrompter::Shown &warning = prompts.History().first();
            QCOMPARE(warning.text, NoCopyWarning);
            QCOMPARE(warning.icon, MsgIcon::Warning);
            QCOMPARE(warning.buttons, QStringList{QStringLiteral("确定")});
        }
        // The form was cancelled: nothing was written either way.
        QCOMPARE(Column(QStringLiteral("select count(*) from lends")).value(0),
                 QString::number(1 + openLends));
    }

    // A new lending opens on today's date and the archive's name with both later dates
    // unticked; "确定" stores it under the next Id and appends it to the list on screen.
    void newLendFormAndSave()
    {
        const int archive = StoreArchive(QStringLiteral("A-7"), QStringLiteral("年度报告"), 3);
        // Lendings 4 and 5 belong to archive 99, not to the tested archive: they set the next Id
        // to 6 and supply the borrower names offered in the form.
        TestRows::Lend(4)
            .ArcId(99)
            .Lendate(QDate(2012, 12, 1))
            .Borrower("李四")
            .Bordept(QString())
            .Checkman("")
            .Notes("")
            .Insert();
        TestRows::Lend(5)
            .ArcId(99)
            .Lendate(QDate(2012, 12, 2))
            .Borrower("张三")
            .Bordept(QString())
            .Checkman("")
            .Notes("")
            .Insert();
        TLendList list;
        // The list is limited to the new archive and so starts empty.
        QueryArchive(list, archive);
        QCOMPARE(list.DataSet()->RecordCount(), 0);

        ScriptedPrompter prompts;
        prompts.OnDialog([&](QDialog &shown) {
            auto &form = static_cast<TLendEditFrm &>(shown);
            // QCOMPARE and QVERIFY end in a plain return, which an int-returning handler cannot
            // use, so the checks run in a void lambda called at once; the handler then goes on to
            // fill the form and return a result.
            [&] {
                QCOMPARE(form.windowTitle(), QStringLiteral("添加"));
                QCOMPARE(Control<Uis::TDateTimePicker>(form, "edtLendate1")->AsDate(),
                         QVariant(QDate::currentDate()));
                QCOMPARE(Control<Uis::TEdit>(form, "edtArcName1")->text(), QStringLiteral("年度报告"));
                // The archive is fixed by NewLend: its name cannot be edited and its picker button
                // is disabled.
                QVERIFY(Control<Uis::TEdit>(form, "edtArcName1")->isReadOnly());
                QVERIFY(!Control<QPushButton>(form, "btnArchive1")->isEnabled());
                QVERIFY(!Control<Uis::TDateTimePicker>(form, "edtHeadline1")->Checked());
                QVERIFY(!Control<Uis::TDateTimePicker>(form, "edtReturndate1")->Checked());
                QStringList borrowers;
                for (int i = 0; i < Control<Uis::TComboBox>(form, "edtBorrower1")->count(); ++i)
                    borrowers << Control<Uis::TComboBox>(form, "edtBorrower1")->itemText(i);
                // Sorted because the order of the borrower entries is not what is being checked.
                borrowers.sort();
                QCOMPARE(borrowers, (QStringList{QStringLiteral("张三"), QStringLiteral("李四")}));
            }();
            Control<Uis::TComboBox>(form, "edtBordept1")->SetText(QStringLiteral("财务部"));
            Control<Uis::TComboBox>(form, "edtBorrower1")->SetText(QStringLiteral("王五"));
            Control<Uis::TComboBox>(form, "edtCheckman1")->SetText(QStringLiteral("刘主任"));
            Control<Uis::TEdit>(form, "edtNotes1")->setText(QStringLiteral("复印件"));
            Tick(Control<Uis::TDateTimePicker>(form, "edtHeadline1"), QDate(2013, 4, 30));
            return ClickOk(form);
        });
        list.NewLend(LoadedArchive(archive));

        // The only lending of this archive has Id 6, one above the largest existing Id, 5.
        QCOMPARE(Column(QStringLiteral("select Id from lends where ArcId=") + QString::number(archive)),
                 QStringList{QStringLiteral("6")});
        QCOMPARE(Column(QStringLiteral("select Lendate from lends where Id=6")),
                 QStringList{QDate::currentDate().toString(Qt::ISODate)});
        // All columns are joined into one string so a single comparison covers every saved value;
        // the deadline is stored as an ISO date.
        QCOMPARE(Column(QStringLiteral("select Borrower||'|'||Bordept||'|'||Checkman||'|'||Notes||'|'||"
                                       "Headline from lends where Id=6")),
                 QStringList{QStringLiteral("王五|财务部|刘主任|复印件|2013-04-30")});
        // The return date was never ticked, so it is stored as null.
        QCOMPARE(Column(QStringLiteral("select count(*) from lends where Id=6 and Returndate is null")),
                 QStringList{QStringLiteral("1")});

        // The new row is appended to the cached rows without a new query.
        QCOMPARE(CachedIds(*list.DataSet()), QList<int>{6});
        // AsData reads the current row, which also carries the archive's code and name.
        const RLend cached = list.AsData();
        QCOMPARE(cached.ArcCode, QStringLiteral("A-7"));
        QCOMPARE(cached.ArcName, QStringLiteral("年度报告"));
        QCOMPARE(cached.Borrower, QStringLiteral("王五"));
        QVERIFY(cached.Returndate.isNull());
    }

    // One copy: lent once, refused while out, lendable again once the lending is returned
    // and the archive read afresh. A record read before the first lending still carries the
    // old count, and the rule goes by the record handed in.
    void returnFreesTheCopy()
    {
        const int archive = StoreArchive(QStringLiteral("A-1"), QStringLiteral("档案一"), 1);
        TLendList list;
        QueryArchive(list, archive);
        // Read before any lending, this record still counts no open lendings.
        const RArchive before = LoadedArchive(archive);

        ScriptedPrompter prompts;
        prompts.OnDialog([](QDialog &shown) {
            auto &form = static_cast<TLendEditFrm &>(shown);
            Control<Uis::TComboBox>(form, "edtBorrower1")->SetText(QStringLiteral("张三"));
            return ClickOk(form);
        });
        list.NewLend(before);
        QCOMPARE(CachedIds(*list.DataSet()).size(), 1);
        // A record loaded afresh counts one open lending against the one copy.
        QCOMPARE(LoadedArchive(archive).Lends, 1);

        // The fresh record leaves no copy free, so a warning is shown and no further form opens.
        list.NewLend(LoadedArchive(archive));
        QCOMPARE(prompts.LastText(), NoCopyWarning);
        QCOMPARE(prompts.Dialogs().size(), 1);

        // The stale record still counts no lendings, so the rule lets the form open again, which
        // makes two forms shown.
        list.NewLend(before);
        QCOMPARE(prompts.Dialogs().size(), 2);

        prompts.OnDialog([](QDialog &shown) {
            auto &form = static_cast<TLendEditFrm &>(shown);
            Tick(Control<Uis::TDateTimePicker>(form, "edtReturndate1"), QDate::currentDate());
            return ClickOk(form);
        });
        // Ticking today's return date on the current lending returns it, and a fresh record then
        // counts no open lendings.
        list.EditCurrent();
        QCOMPARE(LoadedArchive(archive).Lends, 0);
        QVERIFY(!list.AsData().Returndate.isNull());

        // Clear empties the message history but not the count of forms: two new forms, one edit
        // form and this last one make 4.
        prompts.Clear();
        list.NewLend(LoadedArchive(archive));
        QCOMPARE(prompts.Dialogs().size(), 4);
        QVERIFY(prompts.History().isEmpty());
    }

    void editCurrent_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    // The form opens on the current row's own values; a confirmed change rewrites that one
    // lending in the database and in its cached row, a cancelled one touches neither.
    void editCurrent()
    {
        QFETCH(bool, confirm);
        // Five copies keep the availability rule out of the way.
        const int archive = StoreArchive(QStringLiteral("A-1"), QStringLiteral("档案一"), 5);
        TestRows::Lend(1)
            .ArcId(archive)
            .Lendate(QDate(2013, 3, 1))
            .Borrower("张三")
            .Bordept("财务部")
            .Checkman("")
            .Notes("")
            .Insert();
        TestRows::Lend(2)
            .ArcId(archive)
            .Lendate(QDate(2013, 3, 2))
            .Borrower("李四")
            .Bordept("人事部")
            .Checkman("")
            .Returndate(QDate(2013, 3, 9))
            .Notes("")
            .Insert();
        TLendList list;
        QueryArchive(list, archive);
        // Record number 1 is the second row, lending 2, which the form's Tag confirms.
        list.DataSet()->SetRecNo(1);

        ScriptedPrompter prompts;
        prompts.OnDialog([&](QDialog &shown) {
            auto &form = static_cast<TLendEditFrm &>(shown);
            [&] {
                QCOMPARE(form.windowTitle(), QStringLiteral("修改"));
                // The form's Tag holds the Id of the lending being edited.
                QCOMPARE(form.Tag(), 2);
                QCOMPARE(Control<Uis::TComboBox>(form, "edtBorrower1")->Text(), QStringLiteral("李四"));
                QCOMPARE(Control<Uis::TComboBox>(form, "edtBordept1")->Text(), QStringLiteral("人事部"));
                QCOMPARE(Control<Uis::TDateTimePicker>(form, "edtLendate1")->AsDate(),
                         QVariant(QDate(2013, 3, 2)));
                QCOMPARE(Control<Uis::TDateTimePicker>(form, "edtReturndate1")->AsDate(),
                         QVariant(QDate(2013, 3, 9)));
                QVERIFY(!Control<Uis::TDateTimePicker>(form, "edtHeadline1")->Checked());
                QCOMPARE(Control<Uis::TEdit>(form, "edtArcName1")->text(), QStringLiteral("档案一"));
            }();
            Control<Uis::TComboBox>(form, "edtBorrower1")->SetText(QStringLiteral("王五"));
            // Clearing the return date opens the lending again; no availability test applies.
            Control<Uis::TDateTimePicker>(form, "edtReturndate1")->CheckBox()->click();
            if (confirm)
                return ClickOk(form);
            // Escape in the notes box cancels the form without saving.
            QTest::keyClick(Control<Uis::TEdit>(form, "edtNotes1"), Qt::Key_Escape);
            return form.isVisible() ? -1 : form.result();
        });
        list.EditCurrent();

        // The second part is 1 when the return date is null, so a confirmed edit gives the new
        // borrower and an open lending.
        const QString expected = confirm ? QStringLiteral("王五|1") : QStringLiteral("李四|0");
        QCOMPARE(Column(QStringLiteral("select Borrower||'|'||(Returndate is null) from lends where Id=2")),
                 QStringList{expected});
        QCOMPARE(Column(QStringLiteral("select Borrower from lends where Id=1")),
                 QStringList{QStringLiteral("张三")});
        // The cached rows keep both lendings in the same order whether the edit was confirmed or
        // not.
        QCOMPARE(CachedIds(*list.DataSet()), (QList<int>{1, 2}));
        // Locate makes lending 2 current again before its cached values are read.
        QVERIFY(list.DataSet()->Locate(QStringLiteral("Id"), 2));
        QCOMPARE(list.AsData().Borrower, confirm ? QStringLiteral("王五") : QStringLiteral("李四"));
        QCOMPARE(list.AsData().Returndate.isNull(), confirm);
    }

    void deleteCurrent_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<int>>("left");
        // The answer is the index of the button pressed, with -1 for a box closed without one;
        // only the first button, "确定", removes lending 2.
        QTest::newRow("确定") << 0 << QList<int>{1, 3};
        QTest::newRow("取消") << 1 << QList<int>{1, 2, 3};
        QTest::newRow("box closed") << -1 << QList<int>{1, 2, 3};
    }
    void deleteCurrent()
    {
        QFETCH(int, answer);
        QFETCH(QList<int>, left);
        const int archive = StoreArchive(QStringLiteral("A-1"), QStringLiteral("档案一"), 5);
        for (int id = 1; id <= 3; ++id)
            TestRows::Lend(id)
                .ArcId(archive)
                .Lendate(QDate(2013, 3, id))
                .Borrower("张三")
                .Bordept(QString())
                .Checkman("")
                .Notes("")
                .Insert();
        TLendList list;
        QueryArchive(list, archive);
        // Lending 2 is the current row, the one the question is about.
        list.DataSet()->SetRecNo(1);

        ScriptedPrompter prompts;
        prompts.Answer(answer);
        list.DeleteCurrent();
        QCOMPARE(prompts.History().size(), 1);
        QCOMPARE(prompts.History().first().text, DeleteQuestion);
        QCOMPARE(prompts.History().first().icon, MsgIcon::Warning);
        QCOMPARE(prompts.History().first().buttons,
                 (QStringList{QStringLiteral("确定"), QStringLiteral("取消")}));
        QCOMPARE(CachedIds(*list.DataSet()), left);
        QStringList stored;
        for (int id : left)
            stored << QString::number(id);
        // The database keeps the same lendings as the cached rows.
        QCOMPARE(Column(QStringLiteral("select Id from lends order by Id")), stored);
    }

    // Without a current row there is nothing to open or to ask about.
    void nothingCurrent()
    {
        const int archive = StoreArchive(QStringLiteral("A-1"), QStringLiteral("档案一"), 1);
        ScriptedPrompter prompts;
        TLendList list;
        // A list that was never queried has no current row, and neither has one whose query found
        // nothing; both calls must stay silent.
        list.EditCurrent(); // never queried
        list.DeleteCurrent();
        QueryArchive(list, archive);
        list.EditCurrent(); // queried, empty
        list.DeleteCurrent();
        QVERIFY(prompts.Dialogs().isEmpty());
        QVERIFY(prompts.History().isEmpty());
    }

    // A lending deleted elsewhere after the list was read: its form says so and stays open
    // with what was typed, and deleting it removes nothing from the list.
    void vanishedLending()
    {
        const int archive = StoreArchive(QStringLiteral("A-1"), QStringLiteral("档案一"), 1);
        TestRows::Lend(1)
            .ArcId(archive)
            .Lendate(QDate(2013, 3, 1))
            .Borrower("张三")
            .Bordept(QString())
            .Checkman("")
            .Notes("")
            .Insert();
        TLendList list;
        QueryArchive(list, archive);
        // The lending is deleted behind the list's back, so the cached row no longer exists in the
        // database.
        Database->ExecSql(QStringLiteral("delete from lends"));

        ScriptedPrompter prompts;
        bool stayedOpen = false;
        QString kept;
        prompts.OnDialog([&](QDialog &shown) {
            auto &form = static_cast<TLendEditFrm &>(shown);
            Control<Uis::TComboBox>(form, "edtBorrower1")->SetText(QStringLiteral("王五"));
            // The refused save keeps the form open with the borrower as typed.
            stayedOpen = ClickOk(form) == -1;
            kept = Control<Uis::TComboBox>(form, "edtBorrower1")->Text();
            // Button2 then cancels the form.
            QTest::mouseClick(Control<QPushButton>(form, "Button2"), Qt::LeftButton);
            return form.result();
        });
        list.EditCurrent();
        QVERIFY(stayedOpen);
        QCOMPARE(kept, QStringLiteral("王五"));
        QCOMPARE(prompts.Texts().size(), 1);
        QVERIFY(prompts.LastText().contains(QStringLiteral("没有保存")));
        QCOMPARE(Column(QStringLiteral("select count(*) from lends")), QStringList{QStringLiteral("0")});
        // The cached row keeps its old borrower, since nothing was saved.
        QCOMPARE(list.AsData().Borrower, QStringLiteral("张三"));

        prompts.Answer(0);
        list.DeleteCurrent();
        QCOMPARE(CachedIds(*list.DataSet()), QList<int>{1});
    }

    // A lending another clerk changed after the list was read (returned it, here): this
    // clerk's older copy is not written over it.
    void lendingChangedElsewhere()
    {
        const int archive = StoreArchive(QStringLiteral("A-1"), QStringLiteral("档案一"), 1);
        TestRows::Lend(1)
            .ArcId(archive)
            .Lendate(QDate(2013, 3, 1))
            .Borrower("张三")
            .Bordept(QString())
            .Checkman("")
            .Notes("")
            .Insert();
        TLendList list;
        QueryArchive(list, archive);
        // Another operator returns the lending after the list was read, so the list's copy is out
        // of date.
        Database->ExecSql(QStringLiteral("update lends set Returndate='2013-03-05' where Id=1"));

        ScriptedPrompter prompts;
        bool stayedOpen = false;
        prompts.OnDialog([&](QDialog &shown) {
            auto &form = static_cast<TLendEditFrm &>(shown);
            Control<Uis::TComboBox>(form, "edtBorrower1")->SetText(QStringLiteral("王五"));
            stayedOpen = ClickOk(form) == -1;
            QTest::mouseClick(Control<QPushButton>(form, "Button2"), Qt::LeftButton);
            return form.result();
        });
        list.EditCurrent();
        QVERIFY(stayedOpen);
        QCOMPARE(prompts.Texts(),
                 QStringList{QStringLiteral("\r\n借阅记录没有保存: 打开这条记录之后, "
                                            "其他操作员修改了它.\r\n请取消, 刷新列表后再修改.\t")});
        // The returned lending keeps its original borrower; the edit typed in this form was never
        // written.
        QCOMPARE(Column(QStringLiteral("select Borrower from lends where Returndate is not null")),
                 QStringList{QStringLiteral("张三")});
    }

    // Every caption and box of the form is whole, at the designed size and with a font half
    // as large again; the form grows to fit rather than cutting them.
    void formClipsNothing()
    {
        // A lending that exists only in memory, with a long archive name to test the form's width.
        RLend lend;
        lend.Id = 3;
        lend.ArcName = QStringLiteral("二〇一三年度财务审计报告及附件");
        lend.Borrower = QStringLiteral("张三");
        TLendEditFrm form;
        form.LoadLend(lend);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The form first opens at its designed size of 430 by 262.
        QCOMPARE(form.size(), QSize(430, 262));
        QVERIFY2(Clipped(&form).isEmpty(), qPrintable(Clipped(&form).join('\n')));

        const int buttonHeight = Control<QPushButton>(form, "Button1")->height();
        EnlargeFont(form);
        QTRY_VERIFY(Control<QPushButton>(form, "Button1")->height() > buttonHeight);
        QVERIFY2(Clipped(&form).isEmpty(), qPrintable(Clipped(&form).join('\n')));
    }
};

PZ_TEST(TLendListTest)
#include "tst_lend.moc"
