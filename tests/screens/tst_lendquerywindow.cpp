// The lending query window on a real SQLite database: how it opens, each search condition,
// "重置", printing with its right, the grid layout it keeps, and several windows at once.

#include "Controls.h"
#include "DataGrids.h"
#include "LendQueryWindow.h"
#include "LendTest.h"
#include "ModulesFixture.h"
#include "ReportChooser.h"
#include "ReportStore.h"
#include "ReportWindows.h"
#include "Settings.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <optional>

using namespace LendTest;

namespace {

// The lendings every query test searches. Lending 2 was lent at a time of day; lending 4
// belongs to an archive that no longer exists.
void StoreFixture()
{
    // Each archive is stored under a code and name, and the returned ids link the lendings below
    // to them, which gives the query its ArcCode and ArcName columns.
    const int first = StoreArchive(QStringLiteral("A-1"), QStringLiteral("档案一"), 5);
    const int second = StoreArchive(QStringLiteral("A-2"), QStringLiteral("档案二"), 5);
    // Lending 1 has a plain date, borrower 张三 and department 财务部. It is therefore found by the
    // "borrower" row (1, 3) and the "department, whole name" row (1, 5).
    TestRows::Lend(1)
        .ArcId(first)
        .Lendate(QDate(2013, 3, 1))
        .Borrower("张三")
        .Bordept("财务部")
        .Checkman("")
        .Notes("")
        .Insert();
    // Lending 2 falls on the same day as lending 1 but at 09:30. The "one day" row searches
    // 2013-03-01 to 2013-03-01 and expects only lending 1, so the time of day puts this lending
    // past the until-bound.
    TestRows::Lend(2)
        .ArcId(second)
        .Lendate(QDateTime(QDate(2013, 3, 1), QTime(9, 30)))
        .Borrower("李四")
        .Bordept("人事部")
        .Checkman("")
        .Notes("")
        .Insert();
    // Lending 3 is the only one dated 2013-03-02, so it proves the until-day is included. It is
    // also the only 张三 lending in 人事部 between 03-01 and 03-05, which makes it the single result of
    // "every condition".
    TestRows::Lend(3)
        .ArcId(first)
        .Lendate(QDate(2013, 3, 2))
        .Borrower("张三")
        .Bordept("人事部")
        .Checkman("")
        .Returndate(QDate(2013, 3, 4))
        .Notes("")
        .Insert();
    // Lending 4 points at archive id 99, which is never stored, so archiveColumns expects its code
    // to be empty. Its department 财务 is only part of 财务部, and a search for 财 still finds nothing.
    TestRows::Lend(4)
        .ArcId(99)
        .Lendate(QDate(2013, 2, 27))
        .Borrower(QString())
        .Bordept("财务")
        .Checkman("")
        .Notes("")
        .Insert();
    // Lending 5 is the latest, 2013-03-05. It is found by "from 2013-03-02" together with lending
    // 3, and by 财务部 together with lending 1.
    TestRows::Lend(5)
        .ArcId(second)
        .Lendate(QDate(2013, 3, 5))
        .Borrower("王五")
        .Bordept("财务部")
        .Checkman("")
        .Notes("")
        .Insert();
}

// A null date leaves the picker unchecked, so that condition stays out of the query. Otherwise the
// box is checked before the date is set, which makes the date count.
void SetDate(Uis::TDateTimePicker *picker, const QDate &date)
{
    if (date.isNull())
        return;
    picker->CheckBox()->setChecked(true);
    picker->Editor()->setDate(date);
}

// Reads the display text at a row index of the window's result set. FieldByName is dereferenced
// directly, so the field name must exist in the query.
QString Cell(TLendQryFrm &window, int row, const QString &field)
{
    TDataSet *rows = window.LendList()->DataSet();
    return rows->DisplayTextAt(row, rows->FieldByName(field)->Index());
}

// Windows freed with deleteLater only go away when deferred deletes are delivered. The QPointer
// checks for null need this step first.
void FlushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Each slot runs on the database rebuilt by init, with the five fixture lendings and the super
// user as operator.
class TLendQueryTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:
    void initTestCase() { InstallReportWindows(); }
    void init()
    {
        // Reopens the lendqry database before every slot, so layoutKept's single syscols row and
        // print's clerk do not carry over into other slots.
        QVERIFY(OpenFresh("lendqry"));
        StoreFixture();
        // Most slots need no particular right. print() replaces this operator with its own clerk.
        CurrentOperator->LoadByLoginId(SuperUserId);
    }

    // Cleared conditions, no query yet, maximized, the grid on its layout key.
    void opensCleared()
    {
        // The prompter records every message and dialog. An empty history at the end means opening
        // and leaving the window raised nothing.
        ScriptedPrompter prompts;
        QPointer<TLendQryFrm> window = new TLendQryFrm;
        window->show();
        QCOMPARE(window->windowTitle(), QStringLiteral("借阅查询"));
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        QVERIFY(!window->isModal());
        QVERIFY(!Control<Uis::TDateTimePicker>(window, "edtLendate1")->Checked());
        QVERIFY(!Control<Uis::TDateTimePicker>(window, "edtLendate2")->Checked());
        // The from-picker is unchecked but still shows today, so checking it alone would search
        // from today.
        QCOMPARE(Control<Uis::TDateTimePicker>(window, "edtLendate1")->DateTime().date(),
                 QDate::currentDate());
        QVERIFY(Control<Uis::TComboBox>(window, "edtLendept1")->Text().isEmpty());
        QVERIFY(Control<Uis::TComboBox>(window, "edtBorrower1")->Text().isEmpty());
        // Only Button1 activates the result set; opening the window runs no query.
        QVERIFY(!window->LendList()->DataSet()->Active());
        // The grid's tag is the key its column layout is stored under. layoutKept finds this same
        // number in syscols.F02.
        QCOMPARE(Control<TpzDBGrid>(window, "DBGrid1")->Tag(), LendQueryLayoutKey);
        QCOMPARE(Control<QAction>(window, "tbPrint1")->text(), QStringLiteral("打印"));
        QCOMPARE(Control<QAction>(window, "tbExit1")->text(), QStringLiteral(" 退出 "));
        // Exit must free the window itself: once deferred deletes are flushed, the QPointer is
        // null.
        Control<QAction>(window, "tbExit1")->trigger();
        FlushDeletes();
        QVERIFY(window.isNull());
        QVERIFY(prompts.History().isEmpty());
    }

    // Worked case: "from 2013-03-02" keeps lendings 3 (03-02) and 5 (03-05). "Until 2013-03-02"
    // keeps 1, 2, 3 and 4 but not 5.
    void conditions_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("until");
        QTest::addColumn<QString>("department");
        QTest::addColumn<QString>("borrower");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("nothing set: every lending") << QDate() << QDate() << ""
                                                    << "" << QList<int>{1, 2, 3, 4, 5};
        QTest::newRow("from a day on") << QDate(2013, 3, 2) << QDate() << ""
                                       << "" << QList<int>{3, 5};
        QTest::newRow("until a day, that day included") << QDate() << QDate(2013, 3, 2) << ""
                                                        << "" << QList<int>{1, 2, 3, 4};
        QTest::newRow("one day: only lendings without time of day")
            << QDate(2013, 3, 1) << QDate(2013, 3, 1) << ""
            << "" << QList<int>{1};
        QTest::newRow("department, whole name") << QDate() << QDate() << "财务部"
                                                << "" << QList<int>{1, 5};
        // 财 matches neither 财务部 nor lending 4's 财务, so the department is compared as a whole
        // value.
        QTest::newRow("department, part of a name") << QDate() << QDate() << "财"
                                                    << "" << QList<int>{};
        QTest::newRow("borrower") << QDate() << QDate() << ""
                                  << "张三" << QList<int>{1, 3};
        QTest::newRow("every condition") << QDate(2013, 3, 1) << QDate(2013, 3, 5) << "人事部"
                                         << "张三" << QList<int>{3};
        // A single quote in the borrower must neither raise a message (checked below) nor match
        // anything.
        QTest::newRow("a quote in the borrower") << QDate() << QDate() << ""
                                                 << "O'Brien" << QList<int>{};
    }
    void conditions()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, until);
        QFETCH(QString, department);
        QFETCH(QString, borrower);
        QFETCH(QList<int>, ids);
        ScriptedPrompter prompts;
        QPointer<TLendQryFrm> window = new TLendQryFrm;
        window->show();
        SetDate(Control<Uis::TDateTimePicker>(window, "edtLendate1"), from);
        SetDate(Control<Uis::TDateTimePicker>(window, "edtLendate2"), until);
        Control<Uis::TComboBox>(window, "edtLendept1")->SetText(department);
        Control<Uis::TComboBox>(window, "edtBorrower1")->SetText(borrower);
        // Button1 runs the query with whatever conditions are set; an empty condition is left out.
        QTest::mouseClick(Control<QPushButton>(window, "Button1"), Qt::LeftButton);
        // A failed query shows up as a prompt, and its text becomes the failure message.
        QVERIFY2(prompts.History().isEmpty(), qPrintable(prompts.LastText()));
        // CachedIds compares ids in order, so the rows must also come back in lending-id order.
        QCOMPARE(CachedIds(*window->LendList()->DataSet()), ids);
        // The grid must show every row the data set holds.
        QCOMPARE(Control<TpzDBGrid>(window, "DBGrid1")->model()->rowCount(), int(ids.size()));
        window->close();
    }

    // The window is no dialog: Escape, wherever the focus is, leaves it open.
    void escapeKeepsWindowOpen()
    {
        ScriptedPrompter prompts;
        QPointer<TLendQryFrm> window = new TLendQryFrm;
        // The guard closes and frees the window even when a QVERIFY leaves the slot early.
        const auto closeAtEnd = qScopeGuard([&window] {
            if (window)
                window->close();
            FlushDeletes();
        });
        window->show();
        // Key clicks only reach a window that is active, so the slot waits for activation before
        // sending Escape.
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The query runs first so the grid holds rows when it takes the focus.
        QTest::mouseClick(Control<QPushButton>(window, "Button1"), Qt::LeftButton);
        // Escape is tried on the date editor, the combo box's line edit, the button, the grid and
        // the bare window.
        const QList<QWidget *> controls = {Control<Uis::TDateTimePicker>(window, "edtLendate1")->Editor(),
                                           Control<Uis::TComboBox>(window, "edtBorrower1")->lineEdit(),
                                           Control<QPushButton>(window, "Button1"),
                                           Control<TpzDBGrid>(window, "DBGrid1"), window};
        for (QWidget *control : controls) {
            control->setFocus();
            QTest::keyClick(control, Qt::Key_Escape);
            FlushDeletes();
            // Escape must leave the window both alive and visible. The failing control's object
            // name is reported.
            QVERIFY2(window && window->isVisible(), qPrintable(control->objectName()));
        }
        QVERIFY(prompts.History().isEmpty());
    }

    // The conditions are whole at the window's own size and with a font half as large again;
    // the grid keeps the room the conditions do not need.
    void nothingClipped()
    {
        ScriptedPrompter prompts;
        QPointer<TLendQryFrm> window = new TLendQryFrm;
        const auto closeAtEnd = qScopeGuard([&window] {
            if (window)
                window->close();
            FlushDeletes();
        });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Clipped lists the controls that do not fit; the list is printed when it is not empty.
        QVERIFY2(Clipped(window).isEmpty(), qPrintable(Clipped(window).join('\n')));
        // The panel height is taken before the font change, so its growth can be checked
        // afterwards.
        const int panelHeight = Control<QWidget>(window, "Panel1")->height();

        EnlargeFont(*window);
        // The layout settles asynchronously after the font change, so QTRY_VERIFY polls until the
        // panel has grown.
        QTRY_VERIFY(Control<QWidget>(window, "Panel1")->height() > panelHeight);
        QVERIFY2(Clipped(window).isEmpty(), qPrintable(Clipped(window).join('\n')));
        // The grid must reach the window's bottom edge, taking all the room the taller panel
        // leaves.
        QCOMPARE(Control<TpzDBGrid>(window, "DBGrid1")->geometry().bottom(), window->rect().bottom());
    }

    // Lendings are shown with their archive's code and name, empty for a deleted archive.
    void archiveColumns()
    {
        ScriptedPrompter prompts;
        QPointer<TLendQryFrm> window = new TLendQryFrm;
        // The window is never shown; the query still fills its result set.
        QTest::mouseClick(Control<QPushButton>(window, "Button1"), Qt::LeftButton);
        // Row 0 is lending 1 in archive A-1, row 1 is lending 2 in 档案二, and row 3 is lending 4,
        // whose archive 99 is missing, so its code is empty.
        QCOMPARE(Cell(*window, 0, QStringLiteral("ArcCode")), QStringLiteral("A-1"));
        QCOMPARE(Cell(*window, 1, QStringLiteral("ArcName")), QStringLiteral("档案二"));
        QCOMPARE(Cell(*window, 3, QStringLiteral("ArcCode")), QString());
        window->close();
    }

    // A title clicked for sorting shows its mark clear of its caption, for each column and
    // with the numbers of a sort by two columns.
    void sortMarkClearOfCaption()
    {
        ScriptedPrompter prompts;
        QPointer<TLendQryFrm> window = new TLendQryFrm;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTest::mouseClick(Control<QPushButton>(window, "Button1"), Qt::LeftButton);
        TpzDBGrid *grid = Control<TpzDBGrid>(window, "DBGrid1");
        QHeaderView *header = grid->horizontalHeader();
        // Clicks 5 pixels from the title's left edge, at mid height, away from where the sort mark
        // is drawn.
        const auto click = [&](int logical) {
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                              QPoint(header->sectionViewportPosition(logical) + 5, header->height() / 2));
        };
        // The dark pixels in the room a mark takes at the right of a title that lie outside
        // the mark itself: an arrow 9 pixels wide and 7 high, 10 pixels from the right edge,
        // and before it the mark's number when several columns are marked.
        const auto strayInk = [&](int logical, bool numbered) {
            const QImage image = header->viewport()->grab().toImage();
            const int left = header->sectionViewportPosition(logical);
            const int right = left + header->sectionSize(logical) - 1;
            const int middle = (header->height() - 1) / 2;
            const QRect arrow(right - 14, middle - 3, 9, 7);
            const QRect number(right - 26, 0, 11, header->height());
            const int room = numbered ? 28 : 16;
            QStringList stray;
            // max(left, …) keeps the scan inside a section narrower than the room the mark takes.
            for (int x = std::max(left, right - room + 1); x <= right; ++x)
                for (int y = 0; y < image.height(); ++y)
                    if (qGray(image.pixel(x, y)) < 100 && !arrow.contains(x, y) &&
                        !(numbered && number.contains(x, y)))
                        stray << QStringLiteral("%1,%2").arg(x - left).arg(y);
            return stray;
        };
        QList<int> shown;
        // Only titles lying wholly inside the viewport are kept, since the grab can only check ink
        // that is drawn.
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical) && header->sectionViewportPosition(logical) >= 0 &&
                header->sectionViewportPosition(logical) + header->sectionSize(logical) <=
                    header->viewport()->width())
                shown << logical;
        }
        // At least two visible titles are needed for the two-column sort at the end.
        QVERIFY(shown.size() >= 2);
        for (const int logical : shown) {
            click(logical);
            // One click leaves exactly one sort mark, on this column.
            QCOMPARE(grid->SortMarks().size(), 1);
            const QStringList stray = strayInk(logical, false);
            QVERIFY2(stray.isEmpty(),
                     qPrintable(header->model()->headerData(logical, Qt::Horizontal).toString() +
                                QLatin1Char(' ') + stray.join(QLatin1Char(' '))));
            // Two more clicks on the same title must leave no mark, so each column starts the next
            // round unsorted.
            click(logical);
            click(logical);
            QVERIFY(grid->SortMarks().isEmpty());
        }
        // Two titles clicked in turn are both marked, so each must show its number before its
        // arrow.
        click(shown[0]);
        click(shown[1]);
        for (const int logical : {shown[0], shown[1]}) {
            const QStringList stray = strayInk(logical, true);
            QVERIFY2(stray.isEmpty(), qPrintable(stray.join(QLatin1Char(' '))));
        }
        window->close();
        FlushDeletes();
    }

    // "重置" clears the conditions and leaves the lendings found on screen.
    void reset()
    {
        ScriptedPrompter prompts;
        QPointer<TLendQryFrm> window = new TLendQryFrm;
        // Only the borrower is set before the query, which finds lendings 1 and 3. The dates and
        // department are set afterwards and are never searched.
        Control<Uis::TComboBox>(window, "edtBorrower1")->SetText(QStringLiteral("张三"));
        QTest::mouseClick(Control<QPushButton>(window, "Button1"), Qt::LeftButton);
        SetDate(Control<Uis::TDateTimePicker>(window, "edtLendate1"), QDate(2013, 1, 1));
        SetDate(Control<Uis::TDateTimePicker>(window, "edtLendate2"), QDate(2013, 12, 31));
        Control<Uis::TComboBox>(window, "edtLendept1")->SetText(QStringLiteral("财务部"));

        // Reset unchecks both pickers and empties both boxes but does not query again, so lendings
        // 1 and 3 stay on screen.
        QTest::mouseClick(Control<QPushButton>(window, "btnReset1"), Qt::LeftButton);
        QVERIFY(!Control<Uis::TDateTimePicker>(window, "edtLendate1")->Checked());
        QVERIFY(!Control<Uis::TDateTimePicker>(window, "edtLendate2")->Checked());
        // The until-picker goes back to today, just as the from-picker does when the window opens.
        QCOMPARE(Control<Uis::TDateTimePicker>(window, "edtLendate2")->DateTime().date(),
                 QDate::currentDate());
        QVERIFY(Control<Uis::TComboBox>(window, "edtLendept1")->Text().isEmpty());
        QVERIFY(Control<Uis::TComboBox>(window, "edtBorrower1")->Text().isEmpty());
        QCOMPARE(CachedIds(*window->LendList()->DataSet()), (QList<int>{1, 3}));

        // With every condition cleared, a new query finds all five lendings.
        QTest::mouseClick(Control<QPushButton>(window, "Button1"), Qt::LeftButton);
        QCOMPARE(CachedIds(*window->LendList()->DataSet()).size(), 5);
        window->close();
    }

    // Each window keeps its own conditions and lendings; closing one frees only it.
    void severalWindows()
    {
        ScriptedPrompter prompts;
        QPointer<TLendQryFrm> first = new TLendQryFrm;
        QPointer<TLendQryFrm> second = new TLendQryFrm;
        first->show();
        second->show();
        // Each window gets a different condition, so a shared condition would show up in the other
        // window's results.
        Control<Uis::TComboBox>(first, "edtBorrower1")->SetText(QStringLiteral("张三"));
        Control<Uis::TComboBox>(second, "edtLendept1")->SetText(QStringLiteral("财务部"));
        QTest::mouseClick(Control<QPushButton>(first, "Button1"), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(second, "Button1"), Qt::LeftButton);
        QCOMPARE(CachedIds(*first->LendList()->DataSet()), (QList<int>{1, 3}));
        QCOMPARE(CachedIds(*second->LendList()->DataSet()), (QList<int>{1, 5}));
        QVERIFY(first->isVisible() && second->isVisible());

        // Closing and flushing the first window must free it alone; the second window's rows stay
        // 1 and 5.
        first->close();
        FlushDeletes();
        QVERIFY(first.isNull());
        QVERIFY(!second.isNull());
        QCOMPARE(CachedIds(*second->LendList()->DataSet()), (QList<int>{1, 5}));
        // Querying again reuses the second window's own 财务部 condition.
        QTest::mouseClick(Control<QPushButton>(second, "Button1"), Qt::LeftButton);
        QCOMPARE(CachedIds(*second->LendList()->DataSet()), (QList<int>{1, 5}));
        second->close();
        FlushDeletes();
        QVERIFY(second.isNull());
    }

    // A column layout saved from one query window is the one the next window opens with.
    void layoutKept()
    {
        ScriptedPrompter prompts;
        QPointer<TLendQryFrm> first = new TLendQryFrm;
        // The columns are changed on a copy and handed back with SetColumns before saving.
        TGridColumns columns = Control<TpzDBGrid>(first, "DBGrid1")->Columns();
        QVERIFY(!columns.isEmpty());
        columns[0].Width = 211;
        Control<TpzDBGrid>(first, "DBGrid1")->SetColumns(columns);
        // Saving writes exactly one syscols row, keyed by the grid's layout key.
        Control<TpzDBGrid>(first, "DBGrid1")->SaveLayoutClick();
        QCOMPARE(Column(QStringLiteral("select F02 from syscols")),
                 QStringList{QString::number(LendQueryLayoutKey)});
        first->close();

        // A new window reads the saved layout when it is built, so its first column opens 211
        // wide.
        QPointer<TLendQryFrm> second = new TLendQryFrm;
        QCOMPARE(Control<TpzDBGrid>(second, "DBGrid1")->Columns().value(0).Width, 211);
        second->close();
        FlushDeletes();
    }

    // "打印" needs right 10002; the report chooser gets the lendings first, then the
    // conditions, for the lending query's report group.
    void print_data()
    {
        QTest::addColumn<QString>("rights");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("with the print right") << RightItem(RightPrint) << true;
        // RightPrintDesign grants another right than printing, so this clerk has rights but not
        // the print right.
        QTest::newRow("without it") << RightItem(RightPrintDesign) << false;
    }
    void print()
    {
        QFETCH(QString, rights);
        QFETCH(bool, allowed);
        // A clerk holding only the given rights is added and made the current operator, replacing
        // the super user.
        TOperatorSet operators;
        operators.AddOperator(QStringLiteral("clerk"), QString(), rights, {}, {}, QStringLiteral("职员"));
        CurrentOperator->LoadByLoginId(QStringLiteral("clerk"));

        ScriptedPrompter prompts;
        QPointer<TLendQryFrm> window = new TLendQryFrm;
        // The query runs first so there are lendings to hand to the report.
        QTest::mouseClick(Control<QPushButton>(window, "Button1"), Qt::LeftButton);
        QList<TDataSet *> handed;
        int group = 0;
        // The chooser's data sets and group are recorded, and Rejected is returned so no report is
        // produced.
        prompts.OnDialog([&](QDialog &shown) {
            auto &chooser = dynamic_cast<TReporterFrm &>(shown);
            handed = chooser.Reper()->DataSets();
            group = chooser.GroupId();
            return int(QDialog::Rejected);
        });
        Control<QAction>(window, "tbPrint1")->trigger();
        if (allowed) {
            QCOMPARE(prompts.Dialogs(), QStringList{QStringLiteral("TReporterFrm")});
            // The order matters: the lendings' data set first, then the data set behind the
            // conditions.
            QCOMPARE(handed, (QList<TDataSet *>{window->LendList()->DataSet(),
                                                window->LendList()->Where()->DataSet()}));
            QCOMPARE(group, LendQueryReportGroup);
            QVERIFY(prompts.History().isEmpty());
        } else {
            // Without the right, no dialog opens and exactly one message is shown, naming right
            // 10002.
            QVERIFY(prompts.Dialogs().isEmpty());
            QCOMPARE(prompts.Texts(), QStringList{QStringLiteral(
                                          "\r\n对不起,您没有该功能的操作权限,请与管理员联系(10002).\t")});
        }
        window->close();
        FlushDeletes();
    }
};

PZ_TEST(TLendQueryTest)
#include "tst_lendquerywindow.moc"
