// The two grids on real data sets and a real SQLite database: stored layouts, title-click
// sorting, the data-set guard, the popup commands with their dialogs and right tests, the
// keyboard, and the look of the main window's grid.

#include "BatchUpdate.h"
#include "ColumnChooser.h"
#include "Controls.h"
#include "DataGrids.h"
#include "DataSetModel.h"
#include "DragRowTable.h"
#include "FilterDialog.h"
#include "LayoutCheck.h"
#include "ModulesFixture.h"
#include "QuerySets.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "SortDialog.h"
#include "TestDb.h"
#include "TestMain.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <memory>
#include <optional>

using LayoutCheck::EnlargeFont;

namespace {

// Types text as key presses, one character each (QTest's own typing knows only ASCII).
void TypeText(QWidget *widget, const QString &text)
{
    // Each character becomes one press and one release sent straight to the widget, with the
    // character as the event text, so a line edit inserts it whatever the key code is.
    for (const QChar ch : text) {
        // ASCII characters get the Qt key code of their upper-case form, because Qt's letter keys
        // equal the upper-case ASCII values: 'a' (0x61) becomes 0x41, which is Qt::Key_A. Any
        // other character, such as a Chinese one, gets key code 0 and reaches the widget only
        // through its text.
        QKeyEvent press(QEvent::KeyPress, ch.unicode() < 128 ? QChar(ch).toUpper().unicode() : 0,
                        Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &press);
        // The release reuses the press's key so that the pair matches.
        QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(ch));
        QApplication::sendEvent(widget, &release);
    }
}
// The expected refusal for a missing right, framed like Info's messages. %1 takes the right's
// number, so for right 10006 the text ends with "(10006)." before the tab.
const QString RefusalText = QStringLiteral("\r\n对不起,您没有该功能的操作权限,请与管理员联系(%1).\t");

QString Info(const QString &message)
{
    // Information texts that the tests expect from the prompter start with CR LF and end with a
    // tab. Building every expected message here keeps that framing the same in each comparison.
    return QStringLiteral("\r\n") + message + QStringLiteral("\t");
}

// An archive-like list: a hidden key, four visible columns of three kinds and a memo.
struct Sample
{
    // Each test builds its own Sample, so sorts, filters and edits never carry over into the next
    // test.
    TDataSet ds;
    Sample()
    {
        // Id is field 0 and hidden, so model column 0 of every grid is the hidden key. The tests
        // then use Code 1, Name 2, Arcdept 3, Copys 4 and Notes 5 as model columns.
        ds.AddField(FieldKind::Integer, QStringLiteral("Id"))->SetVisible(false);
        // The width becomes the column's default width in the grids, as the described layouts show
        // (Code:75). The last argument is passed to AddField as the size; the integer and the memo
        // pass -1.
        Declare(FieldKind::String, "Code", "档案编号", 75, 20);
        Declare(FieldKind::WideString, "Name", "档案名称", 100, 60);
        Declare(FieldKind::WideString, "Arcdept", "归档部门", 80, 30);
        Declare(FieldKind::Integer, "Copys", "份数", 40, -1);
        Declare(FieldKind::Memo, "Notes", "备注", 75, -1);
        // Rows are loaded between BeginLoad and EndLoad. This load order is what "as they came"
        // means in the sort tests, and it decides which records are cream.
        ds.BeginLoad();
        // Code A1 appears twice (Id 2 and Id 4), so any sort on Code has a tie that a second key
        // must settle. The name of Id 2 carries an apostrophe for the filter's quoting.
        Row(1, "B2", "合同甲", "办公室", 1);
        Row(2, "A1", "O'Neil文件", "财务", 2);
        Row(3, "C3", "会议纪要", "办公室", 3);
        Row(4, "A1", "借阅合同", "技术", 4);
        ds.EndLoad();
    }
    void Declare(FieldKind kind, const char *name, const char *label, int width, int size)
    {
        TField *field = ds.AddField(kind, QString::fromUtf8(name), size);
        field->SetDisplayLabel(QString::fromUtf8(label));
        field->SetDisplayWidth(width);
    }
    void Row(int id, const char *code, const char *name, const char *dept, int copys)
    {
        // There is one value per field in declaration order: the key, the four visible columns and
        // an empty memo. The array must match the six fields.
        const QVariant values[] = {
            id, QString::fromUtf8(code), QString::fromUtf8(name), QString::fromUtf8(dept), copys, QString()};
        ds.LoadRow(values);
    }
    // The values of one field in the visible order.
    QStringList Column(const QString &name)
    {
        QStringList values;
        const int field = ds.FieldByName(name)->Index();
        // Rows are walked by position through DisplayTextAt, so the list follows the current sort
        // and filter rather than the load order. Under a filter, RecordCount counts only the rows
        // let through.
        for (int row = 0; row < ds.RecordCount(); ++row)
            values << ds.DisplayTextAt(row, field);
        return values;
    }
};

// "Code:75 Name:-100 ..." with "-" marking a hidden column.
QString Describe(const TGridColumns &columns)
{
    // The hidden mark goes before the width: a hidden Name at width 100 gives "Name:-100", a shown
    // Copys at 40 gives "Copys:40".
    QStringList parts;
    for (const TGridColumn &c : columns)
        parts << QStringLiteral("%1:%2%3")
                     .arg(c.FieldName, c.Visible ? QString() : QStringLiteral("-"))
                     .arg(c.Width);
    return parts.join(QLatin1Char(' '));
}

int StoredRows(int key)
{
    // The result of Open is used as the number of stored rows for the key: 1 after a save, 0 when
    // nothing was stored.
    TRecordSet rows;
    return rows.Open(QStringLiteral("select F06 from syscols where F02=:K"),
                     {DBParam(QStringLiteral("K"), key)});
}

QString StoredLayout(int key)
{
    TRecordSet rows;
    // Anything but exactly one row gives "(none)", whether no row or duplicates, so a comparison
    // of the layout also catches a second row under the same key.
    if (rows.Open(QStringLiteral("select F06 from syscols where F02=:K"),
                  {DBParam(QStringLiteral("K"), key)}) != 1)
        return QStringLiteral("(none)");
    // F06 is the only selected column and holds the stored layout text.
    return rows.DataSet()->Field(0)->AsString();
}

void ClickTitle(TpzGridBase &grid, int modelColumn)
{
    QHeaderView *header = grid.horizontalHeader();
    // sectionViewportPosition takes the logical index, which is the model column, so the click
    // finds the title wherever its section has been moved on screen. The 5 px offset keeps it off
    // the boundary with the previous section.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(modelColumn) + 5, header->height() / 2));
}

void ClickCell(QTableWidget *table, int row, int column)
{
    // The centre of the cell's visual rect is in viewport coordinates, which is what a click on
    // the viewport needs.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(row, column)).center());
}

void SelectRow(TpzGridBase &grid, int row)
{
    // Select adds to the existing selection and Rows widens it to the whole row, so calls for rows
    // 1 and 3 leave both selected. Column 1 is used because column 0 is the hidden key.
    grid.selectionModel()->select(grid.model()->index(row, 1),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// The captions of a menu's items, "-" for each separator.
QStringList Captions(const QMenu &menu)
{
    QStringList captions;
    for (QAction *item : menu.actions())
        captions << (item->isSeparator() ? QStringLiteral("-") : item->text());
    return captions;
}

} // namespace

// All tests share one SQLite database opened once, so rows written to syscols stay from test to
// test unless deleted. For that reason each test uses layout keys of its own.
class TGridsTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:
    // Without a fresh database every test is meaningless, so a failure here stops the run.
    void initTestCase() { QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("grids"))); }
    void init()
    {
        // This runs before every test and every data row. The operator is an ordinary login
        // holding all three rights the popup checks, which undoes what rightRefusals changes.
        CurrentOperator->LoginId = QStringLiteral("clerk");
        CurrentOperator->Rights = QStringLiteral(",10008,,10006,,10004,");
    }

    void popupItems()
    {
        // The sample is built but never attached: the popup exists without any data set.
        Sample s;
        TpzDBGrid db;
        TpzGridcx cx;
        // The seven, then the export wizard, the filter and the batch update.
        const QStringList expected = {
            "排序", "-",       "列选择",  "保存表格样式", "-", "导出到Excel文档", "导出到Html网页文件",
            "-",    "导出...", "过滤...", "批量修改..."};
        QCOMPARE(Captions(*db.PopupMenuPz()), expected);
        QCOMPARE(Captions(*cx.PopupMenuPz()), expected);
        // The batch update shows only where a host stores what it changes.
        emit cx.PopupMenuPz()->aboutToShow();
        QVERIFY(!cx.ItemBatchUpdate()->isVisible());
        cx.SetBatchProc([] {});
        emit cx.PopupMenuPz()->aboutToShow();
        QVERIFY(cx.ItemBatchUpdate()->isVisible());
        QVERIFY(db.PopupMenuPz()->actions()[1]->isSeparator());
        // Every grid exports, from its first moment.
        QVERIFY(db.PopupMenuPz()->ItemByCaption(QStringLiteral("导出到Excel文档"))->isEnabled());
        QVERIFY(cx.ActionExport()->isEnabled());
        QCOMPARE(cx.ActionColVisible()->text(), QStringLiteral("列选择"));
        QCOMPARE(cx.ActionTableStyleSave()->text(), QStringLiteral("保存表格样式"));
        QCOMPARE(db.ActionExport2Html()->text(), QStringLiteral("导出到Html网页文件"));
    }

    void noStoredLayout()
    {
        Sample s;
        TpzDBGrid db;
        db.SetDataSet(&s.ds);
        // Key 1901 has no stored row in the fresh database, so the columns keep the data set's
        // defaults: each visible field at its display width and caption. Id is left out of Columns
        // but is still there as hidden header section 0.
        db.SetLayoutId(1901);
        QCOMPARE(Describe(db.Columns()), QStringLiteral("Code:75 Name:100 Arcdept:80 Copys:40 Notes:75"));
        QCOMPARE(db.Columns()[1].Caption, QStringLiteral("档案名称"));
        QVERIFY(db.horizontalHeader()->isSectionHidden(0));
        TpzGridcx cx;
        cx.SetDataSet(&s.ds);
        // LoadLayout reports false when no row exists and leaves the columns as they were.
        QVERIFY(!cx.LoadLayout(1901));
        QCOMPARE(Describe(cx.Columns()), QStringLiteral("Code:75 Name:100 Arcdept:80 Copys:40 Notes:75"));
    }

    void storedLayoutRoundTrip()
    {
        Sample s;
        {
            TpzDBGrid db;
            db.SetDataSet(&s.ds);
            // Columns() gives a copy to edit; the grid changes only when SetColumns is called.
            TGridColumns columns = db.Columns();
            columns[1].Visible = false; // Name
            columns[0].Width = 120;     // Code
            // After the move the order is Arcdept, Code, Name, Copys, Notes, so columns[0] now
            // stands for Arcdept.
            columns.move(2, 0);         // Arcdept first
            db.SetColumns(columns);
            QVERIFY(db.SaveLayout(1902));
            QCOMPARE(StoredRows(1902), 1);
            // The stored text has one "Field=FlagWidth" line per column in column order, each
            // ended by CR LF, with True or False spelled out and nothing between the flag and the
            // width. The hidden Id field gets no line.
            QCOMPARE(
                StoredLayout(1902),
                QStringLiteral(
                    "Arcdept=True80\r\nCode=True120\r\nName=False100\r\nCopys=True40\r\nNotes=True75\r\n"));
            // Saving again updates the one row.
            columns[0].Width = 90;
            db.SetColumns(columns);
            QVERIFY(db.SaveLayout(1902));
            // A second save under the same key updates the row in place, so the count stays 1.
            QCOMPARE(StoredRows(1902), 1);
            QVERIFY(StoredLayout(1902).startsWith(QStringLiteral("Arcdept=True90\r\n")));
        }
        // Opened again, both grid kinds show the stored layout.
        TpzDBGrid db;
        db.SetDataSet(&s.ds);
        // Setting the layout id once the data set is attached loads the stored row at once.
        db.SetLayoutId(1902);
        QCOMPARE(Describe(db.Columns()), QStringLiteral("Arcdept:90 Code:120 Name:-100 Copys:40 Notes:75"));
        QVERIFY(db.horizontalHeader()->isSectionHidden(2));
        // Header indexes are model columns: Arcdept is 3 and Code is 1, so Arcdept stands
        // immediately left of Code on screen. Name (2) is hidden.
        QCOMPARE(db.horizontalHeader()->visualIndex(3), db.horizontalHeader()->visualIndex(1) - 1);
        QCOMPARE(db.horizontalHeader()->sectionSize(1), 120);
        // The second constructor argument becomes the tag, and the cx grid loads its stored layout
        // from the tag, here row 1902.
        TpzGridcx cx(nullptr, 1902, &s.ds, nullptr);
        QCOMPARE(cx.Tag(), 1902);
        QCOMPARE(Describe(cx.Columns()), QStringLiteral("Arcdept:90 Code:120 Name:-100 Copys:40 Notes:75"));
    }

    void fieldAddedAfterStoring()
    {
        Sample s;
        // The row is written straight to syscols so that its text names only Name and Code, as if
        // the other fields were added to the data set after the layout was saved.
        Database->ExecSql(QStringLiteral("insert into syscols (F02,F06) values (1903, :S)"),
                          {DBParam(QStringLiteral("S"), QStringLiteral("Name=True50\r\nCode=True60\r\n"))});
        // Arcdept, Copys and Notes have no line: shown in the one grid, hidden in the other.
        TpzDBGrid db;
        db.SetDataSet(&s.ds);
        db.SetLayoutId(1903);
        // Stored lines come first in their stored order. The fields without a line follow in
        // data-set order at their default widths, shown in TpzDBGrid.
        QCOMPARE(Describe(db.Columns()), QStringLiteral("Name:50 Code:60 Arcdept:80 Copys:40 Notes:75"));
        TpzGridcx cx;
        cx.SetDataSet(&s.ds);
        QVERIFY(cx.LoadLayout(1903));
        // The cx grid keeps the same order and widths but hides every field that has no stored
        // line.
        QCOMPARE(Describe(cx.Columns()), QStringLiteral("Name:50 Code:60 Arcdept:-80 Copys:-40 Notes:-75"));
    }

    void malformedStoredLayout()
    {
        Sample s;
        // "TrueX" has no number after the flag.
        Database->ExecSql(QStringLiteral("insert into syscols (F02,F06) values (1904, :S)"),
                          {DBParam(QStringLiteral("S"),
                                   QStringLiteral("Code=True10\r\nName=TrueX\r\nArcdept=False30\r\n"))});
        ScriptedPrompter prompts;
        TpzDBGrid db;
        db.SetDataSet(&s.ds);
        db.SetLayoutId(1904);
        // Applied up to the bad entry, silently.
        QCOMPARE(Describe(db.Columns()), QStringLiteral("Code:10 Name:100 Arcdept:80 Copys:40 Notes:75"));
        QVERIFY(prompts.History().isEmpty());
    }

    void saveLayoutCommand_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<int>("layoutId");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("key");
        // This is the key a saved layout is stored under. TpzDBGrid uses its layout id when that
        // is positive and its tag otherwise, so an id of 0 or -3 falls back to the tag. With both
        // 0 the row goes under key 0. The cx row uses its tag.
        QTest::newRow("db: layout id") << "db" << 1911 << 5 << 1911;
        QTest::newRow("db: tag when id is 0") << "db" << 0 << 1912 << 1912;
        QTest::newRow("db: tag when id is negative") << "db" << -3 << 1913 << 1913;
        QTest::newRow("db: key 0") << "db" << 0 << 0 << 0;
        QTest::newRow("cx: tag") << "cx" << 0 << 1914 << 1914;
    }
    void saveLayoutCommand()
    {
        QFETCH(QString, grid);
        QFETCH(int, layoutId);
        QFETCH(int, tag);
        QFETCH(int, key);
        Sample s;
        ScriptedPrompter prompts;
        std::unique_ptr<TpzGridBase> g;
        if (grid == QLatin1String("db")) {
            auto db = std::make_unique<TpzDBGrid>();
            db->SetDataSet(&s.ds);
            db->SetLayoutId(layoutId);
            g = std::move(db);
        } else {
            g = std::make_unique<TpzGridcx>();
            g->SetDataSet(&s.ds);
        }
        g->SetTag(tag);
        // The command is reached through its popup caption, as a user would, and confirms with
        // exactly one information message.
        g->PopupMenuPz()->ItemByCaption(QStringLiteral("保存表格样式"))->trigger();
        QCOMPARE(prompts.Texts(), QStringList{Info(QStringLiteral("列样式保存成功."))});
        QCOMPARE(StoredRows(key), 1);
        // The stored row holds exactly the grid's current Layout() text.
        QCOMPARE(StoredLayout(key), g->Layout());
        // The database outlives each data row, so the row is removed to keep key 0 and the others
        // free for later runs.
        Database->ExecSql(QStringLiteral("delete from syscols where F02=:K"),
                          {DBParam(QStringLiteral("K"), key)});
    }

    void titleClicks()
    {
        Sample s;
        TpzDBGrid db;
        db.SetDataSet(&s.ds);
        // The grid must be sized and shown so that the header has real section positions to click.
        db.resize(700, 300);
        db.show();
        // These are model columns: 0 is the hidden Id.
        const int code = 1;
        const int name = 2;
        ClickTitle(db, code);
        // The first click sorts ascending, and the sort text is the bare field name.
        QCOMPARE(s.ds.Sort(), QStringLiteral("Code"));
        QCOMPARE(s.Column(QStringLiteral("Code")), (QStringList{"A1", "A1", "B2", "C3"}));
        ClickTitle(db, code);
        // The second click on the same title turns the key descending, written with a trailing
        // space. The third click removes it, leaving empty sort text and the rows in load order.
        QCOMPARE(s.ds.Sort(), QStringLiteral("Code DESC "));
        QCOMPARE(s.Column(QStringLiteral("Code")).first(), QStringLiteral("C3"));
        ClickTitle(db, code);
        QCOMPARE(s.ds.Sort(), QString());
        QCOMPARE(s.Column(QStringLiteral("Id")), (QStringList{"1", "2", "3", "4"}));

        // The column marked first stays the first key, wherever it stands on screen.
        db.horizontalHeader()->moveSection(db.horizontalHeader()->visualIndex(name), 0);
        // Code goes ascending, then Name ascending, then Name again to descending. The two A1 rows
        // (Id 2 and Id 4) are therefore ordered by Name descending.
        ClickTitle(db, code);
        ClickTitle(db, name);
        ClickTitle(db, name);
        QCOMPARE(s.ds.Sort(), QStringLiteral("Code, Name DESC "));
        QCOMPARE(s.Column(QStringLiteral("Name")).mid(0, 2), (QStringList{"借阅合同", "O'Neil文件"}));
        // There is one mark per sorting column.
        QCOMPARE(db.SortMarks().size(), 2);
        // Clearing the first mark leaves the second as the only key.
        ClickTitle(db, code);
        ClickTitle(db, code);
        QCOMPARE(s.ds.Sort(), QStringLiteral("Name DESC "));
    }

    void titleClickOnClosedSet()
    {
        Sample s;
        TpzDBGrid db;
        db.SetDataSet(&s.ds);
        db.resize(700, 300);
        db.show();
        // The set is closed after the grid is attached and shown.
        s.ds.Close();
        // A title click on a closed set neither sorts nor leaves a mark.
        ClickTitle(db, 1);
        QVERIFY(db.SortMarks().isEmpty());
        QCOMPARE(s.ds.Sort(), QString());
    }

    void checkDataSet_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("message");
        // TpzDBGrid tells a missing data source apart from a data source without a data set. Its
        // "noset" message shows that a fresh grid already has a data source. The cx rows have no
        // data-source case.
        QTest::newRow("db: no data source") << "db"
                                            << "nosource"
                                            << "系统错误: 没有为DBGrid指定DataSource对象,请与作者联系!";
        QTest::newRow("db: no data set") << "db"
                                         << "noset"
                                         << "系统错误: 没有为DBGrid.DataSource指定DataSet对象,请与作者联系!";
        QTest::newRow("db: closed") << "db"
                                    << "closed"
                                    << "系统提示: 请先打开数据再操作!";
        QTest::newRow("db: open") << "db"
                                  << "open"
                                  << "";
        QTest::newRow("cx: no data set")
            << "cx"
            << "noset"
            << "系统错误: 没有为TpzGridcx.DataSource指定DataSet对象,请与作者联系!";
        QTest::newRow("cx: closed") << "cx"
                                    << "closed"
                                    << "系统提示: 请先打开数据再操作!";
        QTest::newRow("cx: open") << "cx"
                                  << "open"
                                  << "";
    }
    void checkDataSet()
    {
        QFETCH(QString, grid);
        QFETCH(QString, state);
        QFETCH(QString, message);
        Sample s;
        ScriptedPrompter prompts;
        std::unique_ptr<TpzGridBase> g;
        if (grid == QLatin1String("db"))
            g = std::make_unique<TpzDBGrid>();
        else
            g = std::make_unique<TpzGridcx>();
        // "noset" attaches nothing, and "nosource" also clears the data source. Every other state
        // attaches the sample, which "closed" then closes.
        if (state == QLatin1String("nosource"))
            g->SetDataSource(nullptr);
        else if (state != QLatin1String("noset"))
            g->SetDataSet(&s.ds);
        if (state == QLatin1String("closed"))
            s.ds.Close();
        // CheckDataSet returns true only when it stays silent. On failure it shows exactly one
        // framed message.
        QCOMPARE(g->CheckDataSet(), message.isEmpty());
        QCOMPARE(prompts.Texts(), message.isEmpty() ? QStringList() : QStringList{Info(message)});
        // The sort command stops at the guard without showing its dialog.
        prompts.Clear();
        // The sort command runs the same guard before anything else.
        g->ActionSort()->trigger();
        QCOMPARE(prompts.Texts(), message.isEmpty() ? QStringList() : QStringList{Info(message)});
        // When the guard passes, the sort dialog is shown and recorded. When it fails, no dialog
        // is recorded.
        QCOMPARE(prompts.Dialogs().isEmpty(), !message.isEmpty() ? true : false);
    }

    void columnChoice_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("shown"); // visible columns afterwards, in column order
        QTest::newRow("untick every row") << "untick all"
                                          << "";
        QTest::newRow("drag A below B, tick only A") << "drag"
                                                     << "Code";
        QTest::newRow("cancel changes nothing") << "cancel"
                                                << "Code,Name,Arcdept,Copys,Notes";
    }
    void columnChoice()
    {
        QFETCH(QString, action);
        QFETCH(QString, shown);
        Sample s;
        ScriptedPrompter prompts;
        TpzGridcx cx;
        cx.SetDataSet(&s.ds);
        QList<RColItem> offered;
        // The handler's int return is taken as the dialog's result, and returning frm.result()
        // passes on whatever the clicked button set.
        prompts.OnDialog([&](QDialog &dialog) {
            auto &frm = dynamic_cast<TxVisibleFrm &>(dialog);
            TDragRowTable *table = Control<TDragRowTable>(frm, "ColumnGrid");
            // Each row is recorded as offered, before any change: its position, its caption and
            // whether it is ticked.
            for (int row = 0; row < table->rowCount(); ++row)
                offered.append({row, table->Caption(row), table->Value(row) == TxVisibleFrm::Tick});
            if (action == QLatin1String("cancel")) {
                // A tick is toggled and then cancelled; every column must stay shown.
                ClickCell(table, 0, 1);
                QTest::mouseClick(Control<QPushButton>(frm, "btnCancel1"), Qt::LeftButton);
                return frm.result();
            }
            if (action == QLatin1String("untick all")) {
                for (int row = 0; row < table->rowCount(); ++row)
                    ClickCell(table, row, 1);
            } else {
                // Row of Code (A) dragged below the row of Name (B) by its caption cell.
                const QPoint from = table->visualRect(table->model()->index(0, 0)).center();
                const QPoint to = table->visualRect(table->model()->index(1, 0)).center();
                QTest::mousePress(table->viewport(), Qt::LeftButton, {}, from);
                QTest::mouseRelease(table->viewport(), Qt::LeftButton, {}, to);
                if (table->Caption(1) != QStringLiteral("档案编号"))
                    return int(QDialog::Rejected);
                // Untick everything but the dragged row, now the second.
                for (int row = 0; row < table->rowCount(); ++row)
                    if (row != 1)
                        ClickCell(table, row, 1);
            }
            QTest::mouseClick(Control<QPushButton>(frm, "btnOk1"), Qt::LeftButton);
            return frm.result();
        });
        cx.ActionColVisible()->trigger();
        QCOMPARE(prompts.Dialogs(), QStringList{"TxVisibleFrm"});
        // Five rows are offered: the hidden Id is not among them.
        QCOMPARE(offered.size(), 5);
        QCOMPARE(offered[0].Caption, QStringLiteral("档案编号"));
        QVERIFY(offered[0].Visible);
        QStringList visible;
        for (const TGridColumn &c : cx.Columns())
            if (c.Visible)
                visible << c.FieldName;
        QCOMPARE(visible.join(QLatin1Char(',')), shown);
        // Order and widths never change.
        QCOMPARE(cx.Columns()[0].FieldName, QStringLiteral("Code"));
        QCOMPARE(cx.Columns()[1].Width, 100);
    }

    void sortDialog()
    {
        Sample s;
        ScriptedPrompter prompts;
        TpzDBGrid db;
        db.SetDataSet(&s.ds);
        // The sort is set before the command so that the dialog opens with two keys.
        s.ds.SetSort(QStringLiteral("Code, Name DESC "));
        QStringList labels;
        QStringList directions;
        prompts.OnDialog([&](QDialog &dialog) {
            auto &frm = dynamic_cast<TSortFrm &>(dialog);
            // Captions and direction texts are read before anything changes.
            for (int row = 0; row < Control<TDragRowTable>(frm, "FieldGrid")->rowCount(); ++row) {
                labels << Control<TDragRowTable>(frm, "FieldGrid")->Caption(row);
                directions << Control<TDragRowTable>(frm, "FieldGrid")->Value(row);
            }
            // Arcdept (third row) gets an ascending mark and moves to the top.
            const QRect cell =
                Control<TDragRowTable>(frm, "FieldGrid")
                    ->visualRect(Control<TDragRowTable>(frm, "FieldGrid")->model()->index(2, 1));
            QTest::mouseClick(Control<TDragRowTable>(frm, "FieldGrid")->viewport(), Qt::LeftButton, {},
                              cell.center());
            QTest::mouseDClick(Control<TDragRowTable>(frm, "FieldGrid")->viewport(), Qt::LeftButton, {},
                               cell.center());
            // Two Up clicks bring row 2 to the top; the third is surplus and must do nothing. At
            // the top, Up must be disabled and Down enabled, or the handler rejects.
            for (int i = 0; i < 3; ++i)
                QTest::mouseClick(Control<QPushButton>(frm, "btnUp1"), Qt::LeftButton);
            if (Control<QPushButton>(frm, "btnUp1")->isEnabled() ||
                !Control<QPushButton>(frm, "btnDown1")->isEnabled())
                return int(QDialog::Rejected);
            QTest::mouseClick(Control<QPushButton>(frm, "btnOk1"), Qt::LeftButton);
            return frm.result();
        });
        db.ActionSort()->trigger();
        // Every data field but the memo and the hidden key without a caption; the sort keys on
        // top.
        QCOMPARE(labels, (QStringList{"档案编号", "档案名称", "归档部门", "份数"}));
        QCOMPARE(directions, (QStringList{"升序", "降序", "", ""}));
        // The dialog's sort text writes ASC explicitly and joins keys with a comma and no space,
        // unlike a title click's text.
        QCOMPARE(s.ds.Sort(), QStringLiteral("Arcdept ASC,Code ASC,Name DESC"));
        QCOMPARE(s.Column(QStringLiteral("Arcdept")).first(), QStringLiteral("办公室"));
    }

    // A hidden field is offered when it has a caption of its own, or while the order uses it.
    void sortDialogHiddenFields_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("unnamed, not in the order")
            << ""
            << "Code" << QStringList{"档案编号", "档案名称", "归档部门", "份数"};
        QTest::newRow("unnamed, in the order")
            << ""
            << "Id DESC" << QStringList{"Id", "档案编号", "档案名称", "归档部门", "份数"};
        QTest::newRow("named") << "登记顺序"
                               << "" << QStringList{"登记顺序", "档案编号", "档案名称", "归档部门", "份数"};
    }
    void sortDialogHiddenFields()
    {
        QFETCH(QString, label);
        QFETCH(QString, sort);
        QFETCH(QStringList, labels);
        Sample s;
        // An empty label leaves Id without a caption of its own.
        s.ds.FieldByName(QStringLiteral("Id"))->SetDisplayLabel(label);
        s.ds.SetSort(sort);
        TSortFrm frm;
        frm.LoadFields(s.ds, true);
        QStringList shown;
        for (int row = 0; row < Control<TDragRowTable>(frm, "FieldGrid")->rowCount(); ++row)
            shown << Control<TDragRowTable>(frm, "FieldGrid")->Caption(row);
        // When in the order, the unnamed Id appears under its field name as a leading key. When
        // named, it appears first anyway, since Id is the first field in data-set order.
        QCOMPARE(shown, labels);
    }

    // A click on a column title of the query windows' grid orders the rows by it, ascending,
    // then descending, then as they came; a memo's title orders nothing. The sort dialog's
    // order takes over from a title's.
    void cxTitleClickSorts()
    {
        Sample s;
        ScriptedPrompter prompts;
        TpzGridcx cx;
        cx.SetDataSet(&s.ds);
        cx.resize(600, 300);
        cx.show();
        // Waiting for exposure gives the header its geometry before any click.
        QVERIFY(QTest::qWaitForWindowExposed(&cx));
        QHeaderView *header = cx.horizontalHeader();
        const auto clickTitle = [&](const char *name) {
            // A field's index is its model column, so Code is section 1. The click lands in the
            // middle of the section, away from both edges.
            const int section = s.ds.FieldByName(QString::fromLatin1(name))->Index();
            const QPoint at(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                            header->height() / 2);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        };
        clickTitle("Code");
        // The cx grid writes an explicit "ASC", unlike TpzDBGrid's bare name, and shows its state
        // with the header's own sort indicator.
        QCOMPARE(s.ds.Sort(), QStringLiteral("Code ASC"));
        QCOMPARE(s.Column(QStringLiteral("Code")), (QStringList{"A1", "A1", "B2", "C3"}));
        QVERIFY(header->isSortIndicatorShown());
        clickTitle("Code");
        QCOMPARE(s.Column(QStringLiteral("Code")), (QStringList{"C3", "B2", "A1", "A1"}));
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        // The third click clears the order: rows go back to load order and the indicator is
        // hidden.
        clickTitle("Code");
        QCOMPARE(s.ds.Sort(), QString());
        QCOMPARE(s.Column(QStringLiteral("Id")), (QStringList{"1", "2", "3", "4"}));
        QVERIFY(!header->isSortIndicatorShown());
        clickTitle("Copys");
        QCOMPARE(s.ds.Sort(), QStringLiteral("Copys ASC"));
        // Notes is a memo, so its title click leaves the Copys order in place.
        clickTitle("Notes");
        QCOMPARE(s.ds.Sort(), QStringLiteral("Copys ASC"));

        // The handler accepts without touching anything, yet the title's indicator still goes
        // away.
        prompts.OnDialog([](QDialog &) { return int(QDialog::Accepted); });
        cx.ActionSort()->trigger();
        QVERIFY(!header->isSortIndicatorShown());
    }

    void sortDialogWithoutDirections()
    {
        Sample s;
        ScriptedPrompter prompts;
        TpzGridcx cx;
        cx.SetDataSet(&s.ds);
        s.ds.SetSort(QStringLiteral("Code"));
        prompts.OnDialog([&](QDialog &dialog) {
            auto &frm = dynamic_cast<TSortFrm &>(dialog);
            frm.CycleRow(0); // ASC -> DESC
            frm.CycleRow(0); // DESC -> none
            return int(QDialog::Accepted);
        });
        // With the only key left without a direction, accepting clears the sort text entirely and
        // rows return to load order.
        cx.ActionSort()->trigger();
        QCOMPARE(s.ds.Sort(), QString());
        QCOMPARE(s.Column(QStringLiteral("Id")), (QStringList{"1", "2", "3", "4"}));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("ids");
        // The keyword matches anywhere in the value: "合同" appears in the names of Id 1 and Id 4.
        // The apostrophe in "O'Neil" must match literally. "_1" acts as a one-character wildcard
        // and catches both A1 codes. An empty keyword still sets the filter but lets all four rows
        // through.
        QTest::newRow("keyword anywhere") << "档案名称"
                                          << "合同" << QStringList{"1", "4"};
        QTest::newRow("keyword with a quote") << "档案名称"
                                              << "O'Neil" << QStringList{"2"};
        QTest::newRow("wildcard") << "档案编号"
                                  << "_1" << QStringList{"2", "4"};
        QTest::newRow("empty keyword lets all through") << "归档部门"
                                                        << "" << QStringList{"1", "2", "3", "4"};
    }
    void filter()
    {
        QFETCH(QString, field);
        QFETCH(QString, keyword);
        QFETCH(QStringList, ids);
        Sample s;
        ScriptedPrompter prompts;
        TpzDBGrid db;
        db.SetDataSet(&s.ds);
        QStringList listed;
        prompts.OnDialog([&](QDialog &dialog) {
            auto &frm = dynamic_cast<TFltrDlgFrm &>(dialog);
            // The captions of the offered fields are collected before anything is chosen.
            for (int i = 0; i < Control<QListWidget>(frm, "FieldList")->count(); ++i)
                listed << Control<QListWidget>(frm, "FieldList")->item(i)->text();
            // Next with nothing chosen must stay on page 0. A return of -1 is neither Accepted nor
            // Rejected, which marks the broken step.
            QTest::mouseClick(Control<QPushButton>(frm, "btnNext1"), Qt::LeftButton);
            if (Control<QStackedWidget>(frm, "Pages")->currentIndex() !=
                0) // nothing chosen yet: no next page
                return -1;
            // The field is picked by its caption.
            Control<QListWidget>(frm, "FieldList")
                ->setCurrentItem(
                    Control<QListWidget>(frm, "FieldList")->findItems(field, Qt::MatchExactly).value(0));
            QTest::mouseClick(Control<QPushButton>(frm, "btnNext1"), Qt::LeftButton);
            if (Control<QStackedWidget>(frm, "Pages")->currentIndex() != 1)
                return -1;
            // The keyword is typed key by key because most keywords are not ASCII. Return then
            // acts as OK.
            TypeText(Control<QLineEdit>(frm, "edtKeyword1"), keyword);
            QTest::keyClick(Control<QLineEdit>(frm, "edtKeyword1"), Qt::Key_Return);
            return frm.result();
        });
        // FilterClick is called directly rather than through the popup.
        db.FilterClick();
        // Only the visible short-text fields are offered.
        QCOMPARE(listed, (QStringList{"档案编号", "档案名称", "归档部门"}));
        QVERIFY(s.ds.Filtered());
        QCOMPARE(s.Column(QStringLiteral("Id")), ids);
        // A successful filter shows no message.
        QVERIFY(prompts.Texts().isEmpty());
    }

    // The filter and the batch update from the popup of the main window's grid class: the
    // filter narrows its data set, the batch update offers only the fields the host allows.
    void popupFilterAndBatchOnGridcx()
    {
        Sample s;
        ScriptedPrompter prompts;
        TpzGridcx cx;
        cx.SetDataSet(&s.ds);
        prompts.OnDialog([&](QDialog &dialog) {
            auto &frm = dynamic_cast<TFltrDlgFrm &>(dialog);
            Control<QListWidget>(frm, "FieldList")
                ->setCurrentItem(Control<QListWidget>(frm, "FieldList")
                                     ->findItems(QStringLiteral("归档部门"), Qt::MatchExactly)
                                     .value(0));
            // NextClick and OkClick run the button handlers directly, without mouse clicks.
            frm.NextClick();
            Control<QLineEdit>(frm, "edtKeyword1")->setText(QStringLiteral("办公"));
            frm.OkClick();
            return frm.result();
        });
        cx.ItemFilter()->trigger();
        QVERIFY(s.ds.Filtered());
        // Only Id 1 and Id 3 have "办公" in their department, and RecordCount counts the filtered
        // view.
        QCOMPARE(s.ds.RecordCount(), 2);

        int calls = 0;
        cx.SetBatchProc([&] { ++calls; });
        // The host names the fields. "name" in lower case still matches Name, and only these two
        // are offered, in this order.
        cx.SetBatchFields({QStringLiteral("name"), QStringLiteral("Notes")});
        // Row 0 of the filtered view, Id 1, becomes current and selected.
        cx.selectionModel()->setCurrentIndex(cx.model()->index(0, 1), QItemSelectionModel::ClearAndSelect);
        QStringList offered;
        prompts.OnDialog([&](QDialog &dialog) {
            auto &frm = dynamic_cast<TBatchUpdateFrm &>(dialog);
            for (int i = 0; i < frm.ItemCount(); ++i)
                offered << frm.ItemLabel(i);
            // Index 1 is Notes in the offered list.
            frm.SetItemIndex(1);
            frm.SetValue(QStringLiteral("改过"));
            QTest::mouseClick(Control<QPushButton>(frm, "btnOk1"), Qt::LeftButton);
            return frm.result();
        });
        cx.ItemBatchUpdate()->trigger();
        QCOMPARE(offered, (QStringList{"档案名称", "备注"}));
        QCOMPARE(calls, 1);
        // ValueAt reads row 0 of the filtered view, the record that was updated.
        QCOMPARE(s.ds.ValueAt(0, s.ds.FieldByName(QStringLiteral("Notes"))->Index()).toString(),
                 QStringLiteral("改过"));
    }

    void filterRefusedStaysOpen()
    {
        Sample s;
        ScriptedPrompter prompts;
        TFltrDlgFrm frm;
        frm.SetDataSet(&s.ds);
        // Row 0 is the first offered field, and NextClick moves on to the keyword page.
        Control<QListWidget>(frm, "FieldList")->setCurrentRow(0);
        frm.NextClick();
        // A filter text the data set refuses (a field name it cannot parse) shows the error
        // and keeps the dialog open, the filter unchanged.
        Control<QListWidget>(frm, "FieldList")
            ->currentItem()
            ->setData(Qt::UserRole, QStringLiteral("Code Name"));
        Control<QLineEdit>(frm, "edtKeyword1")->setText(QStringLiteral("x"));
        // The dialog is shown so that its staying open after OK can be checked.
        frm.show();
        QTest::mouseClick(Control<QPushButton>(frm, "btnOk1"), Qt::LeftButton);
        // Exactly one message appears: the data set's error.
        QCOMPARE(prompts.Texts().size(), 1);
        QVERIFY(frm.isVisible());
        QVERIFY(!s.ds.Filtered());
    }

    void batchUpdateDbGrid_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("depts");
        // Rows 1 and 3 are Id 2 and Id 4; both get the new value while rows 0 and 2 keep theirs.
        // With nothing selected, no record changes even though a current record exists.
        QTest::newRow("two selected") << QList<int>{1, 3} << "办公室,档案室,办公室,档案室";
        QTest::newRow("none selected") << QList<int>{} << "办公室,财务,办公室,技术";
    }
    void batchUpdateDbGrid()
    {
        QFETCH(QList<int>, selected);
        QFETCH(QString, depts);
        Sample s;
        ScriptedPrompter prompts;
        TpzDBGrid db;
        db.SetDataSet(&s.ds);
        int calls = 0;
        db.SetBatchProc([&] { ++calls; });
        // Any selection the grid made by itself is cleared, so only the data row's rows end up
        // selected.
        db.clearSelection();
        for (int row : selected)
            SelectRow(db, row);
        // The current record is moved to row 2 so that the check below can show the command
        // returns to it.
        s.ds.SetRecNo(2);
        QStringList offered;
        prompts.OnDialog([&](QDialog &dialog) {
            auto &frm = dynamic_cast<TBatchUpdateFrm &>(dialog);
            for (int i = 0; i < frm.ItemCount(); ++i)
                offered << frm.ItemLabel(i);
            // OK waits for a chosen field.
            QTest::mouseClick(Control<QPushButton>(frm, "btnOk1"), Qt::LeftButton);
            if (!frm.isVisible())
                return -1;
            // Index 2 is Arcdept.
            frm.SetItemIndex(2);
            frm.SetValue(QStringLiteral("档案室"));
            QTest::mouseClick(Control<QPushButton>(frm, "btnOk1"), Qt::LeftButton);
            return frm.result();
        });
        db.BatchUpdateClick();
        // Without SetBatchFields, all five visible fields are offered, the number and the memo
        // included; the hidden Id is not.
        QCOMPARE(offered, (QStringList{"档案编号", "档案名称", "归档部门", "份数", "备注"}));
        QCOMPARE(s.Column(QStringLiteral("Arcdept")).join(QLatin1Char(',')), depts);
        // The host's procedure runs once per changed record: twice for two rows, never for none.
        QCOMPARE(calls, int(selected.size()));
        // Afterwards the record is the one that was current before, and the data set's controls
        // are enabled.
        QCOMPARE(s.ds.RecNo(), 2);
        QVERIFY(!s.ds.ControlsDisabled());
    }

    void batchUpdateRefusals_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<bool>("withSet");
        QTest::addColumn<QString>("message");
        // Each grid kind has its own messages. The cx grid without a data set stops at the
        // data-set guard before the procedure check.
        QTest::newRow("db: no data set") << "db" << false << "没有指定数据集DataSet, 操作被取消.";
        QTest::newRow("db: no procedure") << "db" << true << "没有指定更新过程BatchProc, 操作被取消.";
        QTest::newRow("cx: no data set")
            << "cx" << false << "系统错误: 没有为TpzGridcx.DataSource指定DataSet对象,请与作者联系!";
        QTest::newRow("cx: no procedure") << "cx" << true << "没有指定BatchUpdate更新过程, 操作被取消.";
    }
    void batchUpdateRefusals()
    {
        QFETCH(QString, grid);
        QFETCH(bool, withSet);
        QFETCH(QString, message);
        Sample s;
        ScriptedPrompter prompts;
        std::unique_ptr<TpzGridBase> g;
        if (grid == QLatin1String("db"))
            g = std::make_unique<TpzDBGrid>();
        else
            g = std::make_unique<TpzGridcx>();
        if (withSet)
            g->SetDataSet(&s.ds);
        // The command is called with no dialog handler set, so each refusal must come before any
        // dialog.
        g->BatchUpdateClick();
        QCOMPARE(prompts.Texts(), QStringList{Info(message)});
        QVERIFY(prompts.Dialogs().isEmpty());
    }

    void batchUpdateGridcx()
    {
        Sample s;
        ScriptedPrompter prompts;
        TpzGridcx cx;
        cx.SetDataSet(&s.ds);
        int calls = 0;
        cx.SetBatchProc([&] { ++calls; });
        // Setting the current index with ClearAndSelect makes row 3 (Id 4) the one selected row.
        cx.selectionModel()->setCurrentIndex(cx.model()->index(3, 1), QItemSelectionModel::ClearAndSelect);
        QCOMPARE(cx.SelectedCount(), 1);
        prompts.OnDialog([&](QDialog &dialog) {
            auto &frm = dynamic_cast<TBatchUpdateFrm &>(dialog);
            frm.SetItemIndex(3); // 份数
            frm.SetValue(QStringLiteral("9"));
            QTest::mouseClick(Control<QPushButton>(frm, "btnOk1"), Qt::LeftButton);
            return frm.result();
        });
        cx.BatchUpdateClick();
        // Only row 3 changes, to 9.
        QCOMPARE(s.Column(QStringLiteral("Copys")), (QStringList{"1", "2", "3", "9"}));
        QCOMPARE(calls, 1);
        // The record ends on the row where it started.
        QCOMPARE(s.ds.RecNo(), 3);

        // Letters for a number: the field's error ends the command; nothing is changed.
        prompts.OnDialog([&](QDialog &dialog) {
            auto &frm = dynamic_cast<TBatchUpdateFrm &>(dialog);
            frm.SetItemIndex(3);
            frm.SetValue(QStringLiteral("abc"));
            QTest::mouseClick(Control<QPushButton>(frm, "btnOk1"), Qt::LeftButton);
            return frm.result();
        });
        // With letters for a number, the command ends on the field's error. The prompter gets the
        // field's own text without Info's framing, the procedure is not called again, no value
        // changes, and the data set is back in browse state rather than left editing.
        Guard([&] { cx.BatchUpdateClick(); });
        QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("\"abc\" 不是有效的份数.")});
        QCOMPARE(s.Column(QStringLiteral("Copys")), (QStringList{"1", "2", "3", "9"}));
        QCOMPARE(calls, 1);
        QCOMPARE(s.ds.State(), DataSetState::Browse);
    }

    // Each dialog of the grids, on each of its pages, clips no caption or control at its own
    // font and, once shown, when its font grows by half: the window grows with its layout.
    void dialogsClipNothing_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<int>("page");
        QTest::newRow("filter, field page") << "filter" << 0;
        QTest::newRow("filter, keyword page") << "filter" << 1;
        QTest::newRow("batch update") << "batch update" << 0;
        QTest::newRow("sort") << "sort" << 0;
        QTest::newRow("column choice") << "column choice" << 0;
    }
    void dialogsClipNothing()
    {
        QFETCH(QString, dialog);
        QFETCH(int, page);
        Sample s;
        // Two entries, one ticked, fill the column-choice dialog.
        RColItems items{{0, QStringLiteral("档案编号"), true}, {1, QStringLiteral("档案名称"), false}};
        std::unique_ptr<QDialog> w;
        if (dialog == QLatin1String("filter")) {
            auto filter = std::make_unique<TFltrDlgFrm>();
            filter->SetDataSet(&s.ds);
            // Each of the filter's pages is checked on its own by setting the page stack directly.
            Control<QStackedWidget>(filter, "Pages")->setCurrentIndex(page);
            w = std::move(filter);
        } else if (dialog == QLatin1String("batch update")) {
            auto batch = std::make_unique<TBatchUpdateFrm>();
            // One item is enough to fill the batch dialog's field list.
            batch->AddItem(QStringLiteral("档案名称"), QStringLiteral("Name"));
            w = std::move(batch);
        } else if (dialog == QLatin1String("sort")) {
            auto sort = std::make_unique<TSortFrm>();
            sort->LoadFields(s.ds, true);
            w = std::move(sort);
        } else {
            w = std::make_unique<TxVisibleFrm>(items);
        }
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // The first check runs at the dialog's own font.
        QStringList clipped = LayoutCheck::Clipped(w.get());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        // The size is kept from before the font grows, so the check can show the window grows
        // instead of clipping.
        const QSize before = w->size();
        EnlargeFont(*w);
        // Pending events are processed so the layout can respond to the larger font before the
        // second check.
        QCoreApplication::processEvents();
        clipped = LayoutCheck::Clipped(w.get());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(QStringLiteral("; "))));
        QVERIFY(w->width() >= before.width() && w->height() >= before.height());
    }

    void rightRefusals_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("right");
        // Each item is paired with the right it needs: column choice 10008, save layout 10006, and
        // every export item, wizard included, 10004.
        QTest::newRow("db: column choice") << "db"
                                           << "列选择" << 10008;
        QTest::newRow("db: save layout") << "db"
                                         << "保存表格样式" << 10006;
        QTest::newRow("db: excel") << "db"
                                   << "导出到Excel文档" << 10004;
        QTest::newRow("cx: column choice") << "cx"
                                           << "列选择" << 10008;
        QTest::newRow("cx: save layout") << "cx"
                                         << "保存表格样式" << 10006;
        QTest::newRow("cx: html") << "cx"
                                  << "导出到Html网页文件" << 10004;
        QTest::newRow("db: export wizard") << "db"
                                           << "导出..." << 10004;
        QTest::newRow("cx: export wizard") << "cx"
                                           << "导出..." << 10004;
    }
    void rightRefusals()
    {
        QFETCH(QString, grid);
        QFETCH(QString, item);
        QFETCH(int, right);
        Sample s;
        ScriptedPrompter prompts;
        // Every right but the one tested.
        CurrentOperator->Rights =
            QStringLiteral(",10008,,10006,,10004,").remove(QStringLiteral(",%1,").arg(right));
        // An export asks for its file, the wizard shows its window; both are cancelled.
        const auto exports = [&prompts] {
            int count = int(prompts.Dialogs().count(QStringLiteral("TDataExporterFrm")));
            for (const ScriptedPrompter::Shown &shown : prompts.History())
                count += shown.kind == QLatin1String("save") ? 1 : 0;
            return count;
        };
        std::unique_ptr<TpzGridBase> g;
        if (grid == QLatin1String("db"))
            g = std::make_unique<TpzDBGrid>();
        else
            g = std::make_unique<TpzGridcx>();
        g->SetDataSet(&s.ds);
        // The tag is the key for the save-layout item, and no row may appear under 1920 while the
        // right is missing.
        g->SetTag(1920);
        // The item stays enabled without the right; the refusal comes only when it is triggered.
        QVERIFY(g->PopupMenuPz()->ItemByCaption(item)->isEnabled());
        g->PopupMenuPz()->ItemByCaption(item)->trigger();
        QCOMPARE(prompts.Texts(), QStringList{RefusalText.arg(right)});
        QVERIFY(prompts.Dialogs().isEmpty());
        QCOMPARE(exports(), 0);
        QCOMPARE(StoredRows(1920), 0);
        // The superuser passes the same test.
        prompts.Clear();
        // The login "sa" with no rights at all passes the same check.
        CurrentOperator->LoginId = QStringLiteral("sa");
        CurrentOperator->Rights.clear();
        g->PopupMenuPz()->ItemByCaption(item)->trigger();
        QVERIFY(!prompts.Texts().contains(RefusalText.arg(right)));
        // As superuser, an export item reaches exactly one file prompt or wizard window, while
        // column choice and save layout reach none. Save layout writes row 1920, which is removed
        // below so the next data row starts clean.
        QCOMPARE(exports(), right == 10004 ? 1 : 0);
        Database->ExecSql(QStringLiteral("delete from syscols where F02=1920"));
    }

    void keyboard()
    {
        Sample s;
        TpzDBGrid db;
        db.SetDataSet(&s.ds);
        TGridColumns columns = db.Columns();
        columns[1].Visible = false; // Name hidden between Code and Arcdept
        db.SetColumns(columns);
        db.resize(700, 300);
        db.show();
        QList<int> keys;
        // OnKeyDown fires for every key, including keys that do not move anything.
        connect(&db, &TpzDBGrid::OnKeyDown, &db, [&](int key) { keys << key; });
        db.setCurrentIndex(db.model()->index(0, 3)); // Arcdept
        QTest::keyClick(&db, Qt::Key_Left);
        // Left from Arcdept (3) skips the hidden Name (2) and lands on Code (1).
        QCOMPARE(db.currentIndex().column(), 1); // Code, over the hidden Name
        // A second Left stays put, since only the hidden Id lies further left.
        QTest::keyClick(&db, Qt::Key_Left);
        QCOMPARE(db.currentIndex().column(), 1);
        db.setCurrentIndex(db.model()->index(0, 5)); // Notes, the last column
        // Right at the last column stays put.
        QTest::keyClick(&db, Qt::Key_Right);
        QCOMPARE(db.currentIndex().column(), 5);
        // Down moves the data set's record as well as the grid's current row.
        QTest::keyClick(&db, Qt::Key_Down);
        QTest::keyClick(&db, Qt::Key_Down);
        QCOMPARE(s.ds.RecNo(), 2);
        QCOMPARE(db.currentIndex().row(), 2);
        QTest::keyClick(&db, Qt::Key_Up);
        QCOMPARE(s.ds.RecNo(), 1);
        // PageDown leaves the record at 1 here.
        QTest::keyClick(&db, Qt::Key_PageDown);
        QCOMPARE(s.ds.RecNo(), 1);
        QCOMPARE(keys, (QList<int>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Down, Qt::Key_Down,
                                   Qt::Key_Up, Qt::Key_PageDown}));
    }

    void gridcxLook()
    {
        Sample s;
        QWidget host;
        host.resize(600, 300);
        // The last constructor argument is the parent, and the grid must fill the host's whole
        // rect.
        TpzGridcx cx(nullptr, 1930, &s.ds, &host);
        cx.SetIndicatorVisible(true);
        cx.SetRowSelect(true);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(cx.geometry(), host.rect());
        // The row indicator numbers rows from 1.
        QCOMPARE(cx.model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
        QVERIFY(cx.verticalHeader()->width() >= 30);
        QCOMPARE(cx.RowCount(), 4);
        // Row 0 is current and selected; row 2 is even and cream; row 1 keeps the base colour.
        const QImage image = cx.viewport()->grab().toImage();
        // Samples are taken 3 px inside the right edge of column 1 (Code) and 2 px below each
        // row's top.
        const int x = cx.columnViewportPosition(1) + cx.columnWidth(1) - 3;
        const auto pixelOf = [&](int row) { return QColor(image.pixel(x, cx.rowViewportPosition(row) + 2)); };
        // Row 2, the third loaded, is cream. Row 1 keeps the base colour, and row 0 is current and
        // selected, so neither is cream.
        QCOMPARE(pixelOf(2), GridCream);
        QVERIFY(pixelOf(1) != GridCream);
        QVERIFY(pixelOf(0) != GridCream);
    }

    // After a sort each record keeps the colour it had: every other record in the order they
    // were loaded is cream, wherever the sort puts it.
    void gridcxCreamFollowsRecords()
    {
        Sample s;
        QWidget host;
        host.resize(600, 300);
        TpzGridcx cx(nullptr, 1931, &s.ds, &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // The sort is applied after showing, so the rows reorder under the grid.
        s.ds.SetSort(QStringLiteral("Code"));
        // Loaded B2, A1, C3, A1 (Id 4); sorted A1, A1 (Id 4), B2, C3.
        QCOMPARE(s.Column(QStringLiteral("Code")), (QStringList{"A1", "A1", "B2", "C3"}));
        // Record 0 is made current. QTRY_COMPARE retries until the grid's current row follows, and
        // only then is the viewport grabbed.
        s.ds.SetRecNo(0);
        QTRY_COMPARE(cx.currentIndex().row(), 0);
        const QImage image = cx.viewport()->grab().toImage();
        const int x = cx.columnViewportPosition(1) + cx.columnWidth(1) - 3;
        const auto creamAt = [&](int row) {
            return QColor(image.pixel(x, cx.rowViewportPosition(row) + 2)) == GridCream;
        };
        // Row 0 is current and is not checked.
        QVERIFY(!creamAt(1)); // an A1: loaded second or fourth
        QVERIFY(creamAt(2));  // loaded first
        QVERIFY(creamAt(3));  // loaded third
    }

    void deleteMakesNextCurrent_data()
    {
        QTest::addColumn<bool>("several"); // TpzDBGrid, where several rows may be selected
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("current");
        // Each case runs once for each grid kind.
        for (const bool several : {false, true}) {
            const char *grid = several ? "TpzDBGrid" : "TpzGridcx";
            // R1..R5 sit at rows 0-4. Deleting row 2 (R3) leaves R4 current, and deleting row 0
            // (R1) leaves R2. Deleting the last row 4 (R5) falls back to R4, the record before it.
            QTest::addRow("%s, third row", grid) << several << 2 << "R4";
            QTest::addRow("%s, first row", grid) << several << 0 << "R2";
            QTest::addRow("%s, last row", grid) << several << 4 << "R4";
        }
    }
    // Deleting the focused record makes the record after it current (the one before it when
    // it was the last), in the data set and in the grid alike.
    void deleteMakesNextCurrent()
    {
        QFETCH(bool, several);
        QFETCH(int, row);
        QFETCH(QString, current);
        TDataSet ds;
        ds.AddField(FieldKind::String, QStringLiteral("Code"), 10);
        ds.BeginLoad();
        for (int i = 1; i <= 5; ++i) {
            // There is one field, so one value per row.
            const QVariant values[] = {QStringLiteral("R%1").arg(i)};
            ds.LoadRow(values);
        }
        ds.EndLoad();
        std::unique_ptr<TpzGridBase> grid;
        if (several)
            grid = std::make_unique<TpzDBGrid>();
        else
            grid = std::make_unique<TpzGridcx>();
        grid->SetDataSet(&ds);
        grid->resize(400, 300);
        grid->show();
        QVERIFY(QTest::qWaitForWindowExposed(grid.get()));
        // The cell is clicked rather than RecNo set, which checks that the grid itself moves the
        // record.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualRect(grid->model()->index(row, 0)).center());
        QCOMPARE(ds.RecNo(), row);
        ds.Delete();
        QCOMPARE(ds.FieldByName(QStringLiteral("Code"))->AsString(), current);
        // After the delete the grid's current row equals the new record number; in the last-row
        // case that is R4 at row 3.
        QCOMPARE(grid->currentIndex().row(), ds.RecNo());
    }

    void gridcxEvents()
    {
        Sample s;
        TpzGridcx cx;
        cx.SetDataSet(&s.ds);
        cx.resize(600, 300);
        cx.show();
        QList<bool> selects;
        QList<TField *> clicked;
        QStringList order;
        connect(&cx, &TpzGridcx::OnSelectChanged, &cx, [&](bool selected) { selects << selected; });
        connect(&cx, &TpzGridcx::OnCellClick, &cx, [&](TField *field) { clicked << field; });
        connect(&cx, &TpzGridcx::OnDblClick, &cx, [&] { order << QStringLiteral("dbl"); });
        connect(&cx, &TpzGridcx::OnCellDblClick, &cx, [&](TField *field) { order << field->FieldName(); });
        // Moving the record from code moves the grid's current row and emits the selection signal
        // once, with true.
        s.ds.SetRecNo(2);
        QCOMPARE(cx.currentIndex().row(), 2);
        QCOMPARE(selects, QList<bool>{true});
        // Model column 2 is Name, and row 1 is Id 2.
        const QRect cell = cx.visualRect(cx.model()->index(1, 2));
        QTest::mouseClick(cx.viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(s.ds.RecNo(), 1);
        // One click signal arrives, carrying the clicked cell's field.
        QCOMPARE(clicked, QList<TField *>{s.ds.FieldByName(QStringLiteral("Name"))});
        QTest::mouseDClick(cx.viewport(), Qt::LeftButton, {}, cell.center());
        // The double-click raises the plain double-click signal first, then the cell signal with
        // its field.
        QCOMPARE(order, (QStringList{"dbl", "Name"}));
    }
};

PZ_TEST(TGridsTest)
#include "tst_grids.moc"
