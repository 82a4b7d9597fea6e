// The client-side data set: cursor, editing of the cache, sort and filter texts, conversions,
// suspended views, and the table model that grids put over it.

#include "DataSet.h"
#include "DataSetModel.h"
#include "Exceptions.h"
#include "TestMain.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <optional>

using DataSetAction = std::function<void(TDataSet &)>;
// Registering the std::function type lets the data-driven tests below carry an action per row
// through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(DataSetAction)

namespace {

// Rows 0, 1, 2, ... (Copys holds the row number); with `failAt`, the portion that reaches that
// row fails as a lost disk would.
class CountingRows : public TRowSource
{
public:
    // A failAt of -1 never equals m_next, which starts at 0 and only counts up, so the default
    // source never throws.
    explicit CountingRows(int rows, int failAt = -1) : m_rows(rows), m_failAt(failAt) {}
    // The total the source reports up front; rowsArriveInPortions checks that ExpectedCount()
    // returns it.
    qint64 Expected() const override { return m_rows; }
    // Adds up to `rows` rows per call and returns whether any remain. With 1000 rows in portions
    // of 10, the first call leaves m_next at 10 and returns true, and the hundredth reaches 1000
    // and returns false. With 5 rows and a portion of 10, the first call already returns false,
    // which rowsArriveWhileTheEventLoopRuns relies on to finish loading at once.
    bool Fetch(TDataSet &dataSet, int rows) override
    {
        for (int n = 0; n < rows && m_next < m_rows; ++n, ++m_next) {
            // The throw comes before NewRow and before m_next advances. With failAt 50 and
            // portions of 10, rows 0 to 49 are stored and the sixth portion fails.
            if (m_next == m_failAt)
                throw EDatabaseError(QStringLiteral("disk gone"));
            const quint32 row = dataSet.NewRow();
            // Column 0 is Code and column 2 is Copys in the Declare layout; the other columns of a
            // fetched row stay null.
            dataSet.SetCellText(row, 0, QString::number(m_next));
            dataSet.SetCellInt(row, 2, m_next);
        }
        return m_next < m_rows;
    }

private:
    int m_rows;
    int m_failAt;
    // Persists between Fetch calls, so each portion carries on from where the last one stopped.
    int m_next = 0;
};

// The message that each action in closedSetRefuses is expected to raise once the set is closed.
const QString Closed = QStringLiteral("数据集已关闭,不能执行此操作");

// Tests address fields by position in this order: Code 0, Name 1, Copys 2, Price 3, Made 4, Done
// 5, Note 6, Secret 7. Code holds at most 10 characters; Name takes the default size, which cuts
// texts to 20 characters (see editPostAndCancel).
void Declare(TDataSet &ds)
{
    ds.AddField(FieldKind::String, "Code", 10);
    // FieldByName finds this field as "name" too, and DisplayLabel returns the label set here
    // instead of the field name.
    ds.AddField(FieldKind::WideString, "Name")->SetDisplayLabel(QStringLiteral("名称"));
    ds.AddField(FieldKind::Integer, "Copys");
    ds.AddField(FieldKind::Float, "Price");
    ds.AddField(FieldKind::DateTime, "Made");
    ds.AddField(FieldKind::Boolean, "Done");
    ds.AddField(FieldKind::Memo, "Note");
    // Hidden, yet TDataSetModel still gives it a column (modelFollowsTheDataSet expects 8
    // columns).
    ds.AddField(FieldKind::String, "Secret")->SetVisible(false);
}

// Values arrive as a database driver hands them over: dates as ISO texts, numbers as any type.
void LoadSample(TDataSet &ds)
{
    // A default QVariant is null; it marks a cell with no value, as opposed to the empty text in
    // A4's Note.
    const QVariant null;
    // Each row holds one value per field in Declare order, in deliberately mixed types: Copys as
    // int, qlonglong, text and whole double; Price as double and as text; Made as date-only text,
    // date-time text, QDate, QDateTime and T-form text; Done as bool, int and text in two letter
    // cases.
    const std::vector<std::vector<QVariant>> rows = {
        {"A1", "合同管理办法", 3, 12.5, "2020-01-05", true, "notes one", "k1"},
        {"A2", "O'Brien letters", 1, 3.25, "2021-06-30 14:30:00", false, null, "k2"},
        {"A3", "alpha report", qlonglong(2), null, QDate(2019, 12, 31), 1, "关于合同", "k3"},
        {"A4", null, null, "7", null, null, "", null},
        {"A5", "Alpha Report", "1", 100, QDateTime(QDate(2020, 1, 5), QTime(0, 0)), "false", "x", "k5"},
        {"A6", "借阅合同", 5.0, 0.5, "2022-02-02T00:00:00", "TRUE", "*star", "k6"},
    };
    // Rows go in between BeginLoad and EndLoad; LoadRow reads one value per declared field from
    // the pointer and converts each to its field's kind.
    ds.BeginLoad();
    for (const std::vector<QVariant> &row : rows)
        ds.LoadRow(row.data());
    ds.EndLoad();
}

// Reads the display texts in the current visible order, since DisplayTextAt takes a visible row
// index, so the result follows both sort and filter. An unknown field name throws from
// FieldByName.
QStringList Texts(const TDataSet &ds, const QString &field)
{
    QStringList texts;
    const int index = ds.FieldByName(field)->Index();
    for (int row = 0; row < ds.RecordCount(); ++row)
        texts << ds.DisplayTextAt(row, index);
    return texts;
}

QStringList Codes(const TDataSet &ds)
{
    return Texts(ds, "Code");
}

// Returns the message of any Exception the action throws, or a marker text when nothing throws, so
// that a QCOMPARE against an expected message also fails visibly when no error came.
template <typename Action> QString ErrorOf(Action action)
{
    try {
        action();
    } catch (const Exception &error) {
        return error.Message();
    }
    return QStringLiteral("(no error)");
}

// Builds a local date-time; the defaulted time parts give midnight, which is what date-only inputs
// turn into.
QDateTime At(int y, int m, int d, int hh = 0, int mm = 0, int ss = 0)
{
    return QDateTime(QDate(y, m, d), QTime(hh, mm, ss));
}

} // namespace

class TDataSetTest : public QObject
{
    Q_OBJECT
private slots:
    // Checks how the mixed-type sample values were converted on load and then shown as text.
    void loadedRowsAndTheirValues()
    {
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        QCOMPARE(ds.RecordCount(), 6);
        QCOMPARE(ds.RecNo(), 0);
        QCOMPARE(Codes(ds), (QStringList{"A1", "A2", "A3", "A4", "A5", "A6"}));
        // qlonglong(2) in an Integer field comes back as a plain int 2.
        QCOMPARE(ds.ValueAt(2, 2), QVariant(2));
        // The text "1" given for A5 is stored with the Int type, not as text.
        QCOMPARE(ds.ValueAt(4, 2).typeId(), int(QMetaType::Int));
        // The text "7" given for A4's Price becomes the double 7.0.
        QCOMPARE(ds.ValueAt(3, 3), QVariant(7.0));
        QCOMPARE(ds.ValueAt(1, 4), QVariant(At(2021, 6, 30, 14, 30)));
        QCOMPARE(ds.ValueAt(2, 4), QVariant(At(2019, 12, 31)));
        QCOMPARE(ds.ValueAt(5, 5), QVariant(true));
        QCOMPARE(ds.ValueAt(4, 5), QVariant(false));
        QVERIFY(ds.ValueAt(3, 1).isNull());
        QVERIFY(ds.ValueAt(1, 6).isNull());
        // A4's Note was loaded as an empty text; it stays empty text and is not turned into null.
        QCOMPARE(ds.ValueAt(3, 6), QVariant(QString()));
        QVERIFY(!ds.ValueAt(3, 6).isNull());
        // Midnight values show only the date, others show date and time; A5's QDateTime at
        // midnight shows the same as A1's date text.
        QCOMPARE(Texts(ds, "Made"), (QStringList{"2020-01-05", "2021-06-30 14:30:00", "2019-12-31", "",
                                                 "2020-01-05", "2022-02-02"}));
        QCOMPARE(Texts(ds, "Price"), (QStringList{"12.5", "3.25", "", "7", "100", "0.5"}));
        // Booleans show as "True"/"False" whatever form they were loaded from; the null in A4
        // shows as empty text.
        QCOMPARE(Texts(ds, "Done"), (QStringList{"True", "False", "True", "", "False", "True"}));
        QCOMPARE(ds.FieldByName("name")->DisplayLabel(), QStringLiteral("名称"));
        // With no label set, DisplayLabel falls back to the field name as declared, not as it was
        // looked up.
        QCOMPARE(ds.FieldByName("copys")->DisplayLabel(), QStringLiteral("Copys"));
        // FieldByName throws on an unknown name while FindField returns nullptr, so code that
        // probes for a field should use FindField.
        QCOMPARE(ErrorOf([&] { ds.FieldByName("Nope"); }), QStringLiteral("找不到字段 'Nope'"));
        QCOMPARE(ds.FindField("Nope"), nullptr);
    }

    void cursorWalksTheVisibleRows()
    {
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        QStringList walked;
        TField *code = ds.FieldByName("Code");
        // Eof turns true only when Next cannot move further, so this loop visits the last row
        // before it stops.
        for (ds.First(); !ds.Eof(); ds.Next())
            walked << code->AsString();
        QCOMPARE(walked, Codes(ds));
        QCOMPARE(ds.RecNo(), 5); // Next past the last row stays on it

        ds.First();
        // First sets Bof; a Next that moves clears it again.
        QVERIFY(ds.Bof());
        QVERIFY(!ds.Eof());
        ds.Next();
        QVERIFY(!ds.Bof());
        QCOMPARE(code->AsString(), QStringLiteral("A2"));
        ds.Prior();
        ds.Prior();
        // Moving back from row 1 twice ends at row 0 with Bof set instead of going below 0.
        QVERIFY(ds.Bof());
        QCOMPARE(ds.RecNo(), 0);
        ds.Last();
        // Last sets Eof straight away, unlike arriving at the last row through Next.
        QVERIFY(ds.Eof());
        QCOMPARE(code->AsString(), QStringLiteral("A6"));
        // From row 5, MoveBy(-3) lands on row 2, and a move that succeeds clears both Eof and Bof.
        ds.MoveBy(-3);
        QCOMPARE(ds.RecNo(), 2);
        QVERIFY(!ds.Eof() && !ds.Bof());
        // MoveBy clamps at the last row and sets Eof, the same as a Next past the end.
        ds.MoveBy(100);
        QVERIFY(ds.Eof());
        QCOMPARE(ds.RecNo(), 5);
        ds.SetRecNo(3);
        QCOMPARE(code->AsString(), QStringLiteral("A4"));
        QVERIFY(ds.FieldByName("Name")->IsNull());

        // Locate moves to the first matching row in visible order and returns true.
        QVERIFY(ds.Locate("Name", "借阅合同"));
        QCOMPARE(ds.RecNo(), 5);
        // Field names are found in any letter case, and the value text "1" matches the integer 1;
        // A2 comes before A5, so the cursor lands on row 1.
        QVERIFY(ds.Locate("copys", "1"));
        QCOMPARE(ds.RecNo(), 1);
        // A failed Locate returns false and leaves the cursor where it was.
        QVERIFY(!ds.Locate("Name", "alpha REPORT")); // exact match only
        QCOMPARE(ds.RecNo(), 1);
        const int bookmark = ds.Bookmark();
        ds.SetSort("Name");
        ds.Last();
        QVERIFY(ds.GotoBookmark(bookmark));
        QCOMPARE(code->AsString(), QStringLiteral("A2"));
        QCOMPARE(ds.PhysicalRow(ds.RecNo()), bookmark);
    }

    // A set opened with CreateDataSet and no rows: active but empty, with the cursor at -1 and Eof
    // and Bof both set.
    void emptySet()
    {
        TDataSet ds;
        Declare(ds);
        ds.CreateDataSet();
        QVERIFY(ds.Active());
        QVERIFY(ds.IsEmpty());
        ds.First();
        QVERIFY(ds.Eof() && ds.Bof());
        ds.Next();
        QVERIFY(ds.Eof() && ds.Bof());
        QCOMPARE(ds.RecNo(), -1);
        // With no current row, a field reads as null instead of throwing.
        QVERIFY(ds.FieldByName("Code")->IsNull());
        // Edit and Delete need a current row and refuse with the same empty-set message.
        QCOMPARE(ErrorOf([&] { ds.Edit(); }), QStringLiteral("数据集为空,不能执行此操作"));
        QCOMPARE(ErrorOf([&] { ds.Delete(); }), QStringLiteral("数据集为空,不能执行此操作"));
        // Writing a field in Browse state is refused before any value is converted.
        QCOMPARE(ErrorOf([&] { ds.FieldByName("Code")->SetValue("x"); }),
                 QStringLiteral("数据集不在编辑或插入状态"));
    }

    // Each row names one action that a closed set has to refuse with the Closed message; reads
    // such as RecordCount are refused as well as edits.
    void closedSetRefuses_data()
    {
        QTest::addColumn<DataSetAction>("action");
        QTest::newRow("RecordCount") << DataSetAction([](TDataSet &ds) { ds.RecordCount(); });
        QTest::newRow("First") << DataSetAction([](TDataSet &ds) { ds.First(); });
        QTest::newRow("Next") << DataSetAction([](TDataSet &ds) { ds.Next(); });
        QTest::newRow("Last") << DataSetAction([](TDataSet &ds) { ds.Last(); });
        QTest::newRow("MoveBy") << DataSetAction([](TDataSet &ds) { ds.MoveBy(2); });
        QTest::newRow("SetRecNo") << DataSetAction([](TDataSet &ds) { ds.SetRecNo(0); });
        QTest::newRow("Locate") << DataSetAction([](TDataSet &ds) { ds.Locate("Code", "A1"); });
        QTest::newRow("Append") << DataSetAction([](TDataSet &ds) { ds.Append(); });
        QTest::newRow("Insert") << DataSetAction([](TDataSet &ds) { ds.Insert(); });
        QTest::newRow("Edit") << DataSetAction([](TDataSet &ds) { ds.Edit(); });
        QTest::newRow("Post") << DataSetAction([](TDataSet &ds) { ds.Post(); });
        QTest::newRow("Delete") << DataSetAction([](TDataSet &ds) { ds.Delete(); });
        QTest::newRow("SetValue") << DataSetAction([](TDataSet &ds) { ds.Field(0)->SetValue("x"); });
        QTest::newRow("SetValueAt") << DataSetAction([](TDataSet &ds) { ds.SetValueAt(0, 0, "x"); });
    }

    void closedSetRefuses()
    {
        QFETCH(DataSetAction, action);
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        // Close drops the rows but keeps the field definitions, so the same set can be loaded
        // again.
        ds.Close();
        QVERIFY(!ds.Active());
        QCOMPARE(ErrorOf([&] { action(ds); }), Closed);
    }

    void closeDropsRowsSortAndFilter()
    {
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        ds.SetSort("Name");
        ds.SetFilter("Copys = 1");
        ds.SetFiltered(true);
        // Close also clears the sort and filter texts, so a later load comes back in natural,
        // unfiltered order.
        ds.Close();
        QCOMPARE(ds.Sort(), QString());
        QCOMPARE(ds.Filter(), QString());
        QCOMPARE(ds.FieldCount(), 8);
        // Field names are unique regardless of letter case: "CODE" clashes with "Code".
        QCOMPARE(ErrorOf([&] { ds.AddField(FieldKind::Integer, "CODE"); }),
                 QStringLiteral("字段名 'CODE' 重复"));
        LoadSample(ds);
        QCOMPARE(Codes(ds), (QStringList{"A1", "A2", "A3", "A4", "A5", "A6"}));
        // Fields can only be added while the set is closed.
        QCOMPARE(ErrorOf([&] { ds.AddField(FieldKind::Integer, "Extra"); }),
                 QStringLiteral("数据集已打开,不能执行此操作"));
    }

    void appendInsertPostCancel()
    {
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        TField *code = ds.FieldByName("Code");
        TField *copys = ds.FieldByName("Copys");

        // Append adds at the end whatever the current row is, which is why RecNo is 6 after Post.
        ds.SetRecNo(2);
        ds.Append();
        QCOMPARE(ds.State(), DataSetState::Insert);
        for (int i = 0; i < ds.FieldCount(); ++i)
            QVERIFY(ds.Field(i)->IsNull()); // a fresh buffer, not the current row
        code->SetValue("B1");
        // SetAsString converts the text to the field's kind at once, so Value already holds the
        // int 9 before Post.
        copys->SetAsString("9");
        QCOMPARE(copys->Value(), QVariant(9));
        QCOMPARE(ds.RecordCount(), 6); // not visible before Post
        ds.Post();
        QCOMPARE(ds.State(), DataSetState::Browse);
        QCOMPARE(ds.RecNo(), 6);
        QCOMPARE(code->AsString(), QStringLiteral("B1"));
        QCOMPARE(copys->AsInteger(), 9);

        ds.SetRecNo(1);
        // Insert places the new row before the current one and keeps the cursor on it: row 1
        // becomes B2 and A2 moves down to row 2.
        ds.Insert();
        code->SetValue("B2");
        ds.Post();
        QCOMPARE(ds.RecNo(), 1);
        QCOMPARE(Codes(ds), (QStringList{"A1", "B2", "A2", "A3", "A4", "A5", "A6", "B1"}));

        ds.Append();
        code->SetValue("B3");
        // Cancel throws away the new buffer and returns to the row that was current before Append
        // (B2 at row 1), adding nothing.
        ds.Cancel();
        QCOMPARE(ds.State(), DataSetState::Browse);
        QCOMPARE(ds.RecordCount(), 8);
        QCOMPARE(code->AsString(), QStringLiteral("B2"));

        // Moving while inserting posts the record first.
        ds.Append();
        code->SetValue("B4");
        ds.First();
        QCOMPARE(ds.State(), DataSetState::Browse);
        QCOMPARE(Codes(ds).last(), QStringLiteral("B4"));
        // After the implicit post there is nothing pending, so an explicit Post is refused.
        QCOMPARE(ErrorOf([&] { ds.Post(); }), QStringLiteral("数据集不在编辑或插入状态"));
    }

    void editPostAndCancel()
    {
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        TField *name = ds.FieldByName("Name");
        ds.SetRecNo(2);
        // Edit copies the current row into a buffer; field reads show the buffer, while
        // DisplayTextAt still reads the stored row.
        ds.Edit();
        QCOMPARE(name->AsString(), QStringLiteral("alpha report"));
        name->SetValue("changed");
        QCOMPARE(name->AsString(), QStringLiteral("changed"));
        QCOMPARE(ds.DisplayTextAt(2, 1), QStringLiteral("alpha report")); // stored row untouched
        ds.Cancel();
        QCOMPARE(name->AsString(), QStringLiteral("alpha report"));

        ds.Edit();
        name->SetValue("a much longer name than before");
        // Moving the cursor while editing posts the buffer first; the stored name is then cut to
        // the Name field's 20 characters.
        ds.Next(); // posts
        QCOMPARE(ds.RecNo(), 3);
        QCOMPARE(ds.DisplayTextAt(2, 1), QStringLiteral("a much longer name t"));
        ds.Prior();
        ds.Edit();
        name->SetValue("short");
        // Clear after SetValue leaves the field null, so the later value wins within one edit.
        name->Clear();
        ds.FieldByName("Copys")->SetValue(42);
        ds.Post();
        QVERIFY(ds.ValueAt(2, 1).isNull());
        QCOMPARE(ds.ValueAt(2, 2), QVariant(42));
        QCOMPARE(ds.ValueAt(2, 0), QVariant("A3")); // fields not set keep their values
    }

    // Rows with the same short text share it; an edit of one row, shorter or longer, leaves
    // the others as they were, also once a column has stopped looking for repeats.
    void repeatedTextsStayApartWhenEdited()
    {
        // Ten thousand rows whose Place cycles through three texts and whose Name differs on each
        // row.
        TDataSet ds;
        ds.AddField(FieldKind::WideString, "Place");
        ds.AddField(FieldKind::WideString, "Name");
        ds.BeginLoad();
        for (int i = 0; i < 10000; ++i) {
            const QVariant row[] = {QStringLiteral("档案室%1号柜").arg(i % 3),
                                    QStringLiteral("名称%1").arg(i)};
            ds.LoadRow(row);
        }
        ds.EndLoad();
        // Rows 1 and 9998 are each edited twice, first to a text shorter than the original and
        // then to a longer one, in both columns.
        for (const int row : {1, 9998}) {
            for (const char *edit : {"柜", "一个比原来长得多的存放地点"}) {
                ds.SetRecNo(row);
                ds.Edit();
                ds.FieldByName("Place")->SetValue(QString::fromUtf8(edit));
                ds.FieldByName("Name")->SetValue(QString::fromUtf8(edit));
                ds.Post();
                QCOMPARE(ds.DisplayTextAt(row, 0), QString::fromUtf8(edit));
                QCOMPARE(ds.DisplayTextAt(row, 1), QString::fromUtf8(edit));
            }
        }
        // Rows 4 and 9997 had the same Place text as row 1, and row 2 the same as row 9998; each
        // of them has to keep its own text and name after the edits.
        for (const int row : {0, 2, 3, 4, 9996, 9997, 9999}) {
            QCOMPARE(ds.DisplayTextAt(row, 0), QStringLiteral("档案室%1号柜").arg(row % 3));
            QCOMPARE(ds.DisplayTextAt(row, 1), QStringLiteral("名称%1").arg(row));
        }
    }

    // Post emits UpdateRecordRequested before storing, so a connected slot can write pending input
    // into the edit buffer and that value is what gets posted.
    void postAsksBoundControlsFirst()
    {
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        TField *name = ds.FieldByName("Name");
        QObject control;
        // The QObject serves only as the connection's context; the lambda runs while Post is in
        // progress.
        connect(&ds, &TDataSet::UpdateRecordRequested, &control, [&] { name->SetValue("typed"); });
        ds.Edit();
        ds.Post();
        QCOMPARE(ds.DisplayTextAt(0, 1), QStringLiteral("typed"));
    }

    // Each row gives the visible index to delete, the RecNo expected afterwards and the Code then
    // current. The cursor keeps its index and the following row moves up into it, except that
    // deleting the last of 6 rows at index 5 leaves the cursor on the new last row, index 4,
    // showing A5.
    void deleteKeepsThePosition_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<int>("recNo");
        QTest::addColumn<QString>("current");
        QTest::newRow("first") << 0 << 0 << "A2";
        QTest::newRow("middle") << 3 << 3 << "A5";
        QTest::newRow("last") << 5 << 4 << "A5";
    }

    void deleteKeepsThePosition()
    {
        QFETCH(int, at);
        QFETCH(int, recNo);
        QFETCH(QString, current);
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        QStringList expected = Codes(ds);
        expected.removeAt(at);
        ds.SetRecNo(at);
        ds.Delete();
        QCOMPARE(Codes(ds), expected);
        QCOMPARE(ds.RecNo(), recNo);
        QCOMPARE(ds.FieldByName("Code")->AsString(), current);
        // A deleted row stays gone when the order is rebuilt.
        ds.SetSort("Code DESC");
        // Rows are named A1 to A6 in load order, so the deleted one is A{at+1}.
        QVERIFY(!Codes(ds).contains(QStringLiteral("A%1").arg(at + 1)));
    }

    // Deleting from row 2 takes A3 to A6 from the middle; then the cursor falls back to the new
    // last row, and the loop goes on until no rows remain.
    void deleteEveryRow()
    {
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        ds.SetRecNo(2);
        while (ds.RecordCount() > 0)
            ds.Delete();
        QVERIFY(ds.IsEmpty());
        QVERIFY(ds.Eof() && ds.Bof());
        // With no rows left the cursor returns to -1 with both Eof and Bof set, as for a set that
        // was created empty.
        QCOMPARE(ds.RecNo(), -1);
    }

    // Deleting all at once takes exactly the visible rows, as deleting them one by one would.
    void deleteAllTakesTheVisibleRows()
    {
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        // The filter keeps only A1 and A6, the two names that contain the searched text.
        ds.SetFilter(QStringLiteral("Name like '%合同%'"));
        ds.SetFiltered(true);
        QCOMPARE(ds.RecordCount(), 2);
        ds.DeleteAll();
        QVERIFY(ds.IsEmpty());
        // With the filter off, the rows that were hidden remain, in their natural order.
        ds.SetFiltered(false);
        QCOMPARE(Texts(ds, "Code"), (QStringList{"A2", "A3", "A4", "A5"}));
    }

    // Each row pairs a sort text with the Code order it has to produce from the sample data.
    void sortTexts_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QStringList>("codes");
        // Names: A1 合同管理办法, A2 O'Brien letters, A3 alpha report, A4 null, A5 Alpha Report, A6 借阅合同.
        QTest::newRow("empty: natural") << "" << QStringList{"A1", "A2", "A3", "A4", "A5", "A6"};
        // Nulls come first; texts are then compared ignoring letter case and, on a tie, with it,
        // so "Alpha Report" (A5) comes before "alpha report" (A3) because capital A orders before
        // small a. The two Chinese names follow the Latin ones.
        QTest::newRow("text, case first then ordinal")
            << "Name" << QStringList{"A4", "A5", "A3", "A2", "A6", "A1"};
        // DESC reverses the whole order, so the null name moves to the end.
        QTest::newRow("text DESC") << "Name DESC" << QStringList{"A1", "A6", "A2", "A3", "A5", "A4"};
        QTest::newRow("bracketed") << "[Name]" << QStringList{"A4", "A5", "A3", "A2", "A6", "A1"};
        // Nulls first, then 1, 2, 3 and 5. A2 and A5 both hold 1 and stay in load order.
        QTest::newRow("integer, ties stable") << "Copys" << QStringList{"A4", "A2", "A5", "A3", "A1", "A6"};
        // Descending still keeps tied rows in load order (A2 before A5), so ties are not reversed
        // along with the values.
        QTest::newRow("integer DESC, ties stable")
            << "Copys DESC" << QStringList{"A6", "A1", "A3", "A2", "A5", "A4"};
        // The tie between A2 and A5 on Copys is broken by Name DESC: "O'Brien letters" comes
        // before "Alpha Report".
        QTest::newRow("two keys") << "Copys, Name DESC" << QStringList{"A4", "A2", "A5", "A3", "A1", "A6"};
        QTest::newRow("dialog form") << "Copys ASC,Name DESC"
                                     << QStringList{"A4", "A2", "A5", "A3", "A1", "A6"};
        // Here Name ascends, so A5 "Alpha Report" comes before A2 "O'Brien letters"; the spaces
        // around the comma and the trailing comma are ignored.
        QTest::newRow("title-click form, trailing comma")
            << "Copys DESC , Name, " << QStringList{"A6", "A1", "A3", "A5", "A2", "A4"};
        // Keywords and field names are accepted in any letter case, and empty items between commas
        // are skipped.
        QTest::newRow("letter case and empty items")
            << " , copys asc ,, name desc ," << QStringList{"A4", "A2", "A5", "A3", "A1", "A6"};
        // Price: null A3, then 0.5, 3.25, 7 (loaded from the text "7"), 12.5 and 100.
        QTest::newRow("float, null first") << "Price" << QStringList{"A3", "A6", "A2", "A4", "A1", "A5"};
        // A1 and A5 both hold midnight on the same day, so Code DESC puts A5 before A1.
        QTest::newRow("date then code")
            << "Made, Code DESC" << QStringList{"A4", "A3", "A5", "A1", "A2", "A6"};
        // Null first, then false before true, with Code ascending inside each group.
        QTest::newRow("boolean") << "Done, Code" << QStringList{"A4", "A2", "A5", "A1", "A3", "A6"};
        // A2's null note comes first, then A4's empty text, then "*star", since '*' orders before
        // letters; the Chinese note comes last.
        QTest::newRow("memo") << "Note" << QStringList{"A2", "A4", "A6", "A1", "A5", "A3"};
    }

    void sortTexts()
    {
        QFETCH(QString, sort);
        QFETCH(QStringList, codes);
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        // A different order is set first, so that each case has to rebuild it, and the empty sort
        // has to bring back natural order.
        ds.SetSort("Code DESC");
        ds.SetSort(sort);
        // Sort returns the text exactly as it was given, spaces and commas included.
        QCOMPARE(ds.Sort(), sort);
        QCOMPARE(Codes(ds), codes);
    }

    void badSortKeepsTheOldOrder_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<QString>("error");
        // The valid first key is not applied on its own: a bad key anywhere rejects the whole
        // text.
        QTest::newRow("unknown field") << "Copys, Nope DESC"
                                       << "找不到字段 'Nope'";
        QTest::newRow("unknown direction") << "Copys UP"
                                           << "排序条件 'Copys UP' 有误";
    }

    void badSortKeepsTheOldOrder()
    {
        QFETCH(QString, sort);
        QFETCH(QString, error);
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        ds.SetSort("Name DESC");
        const QStringList before = Codes(ds);
        // A rejected sort text throws and leaves both the stored text and the current order
        // unchanged.
        QCOMPARE(ErrorOf([&] { ds.SetSort(sort); }), error);
        QCOMPARE(ds.Sort(), QStringLiteral("Name DESC"));
        QCOMPARE(Codes(ds), before);
    }

    void sortKeepsTheCurrentRecordAndNewRowsJoinWithoutResorting()
    {
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        ds.Locate("Code", "A2");
        // Sorting keeps the current record: A2 moves from row 1 to row 3 (after A4, A5, A3), and
        // the cursor follows it.
        ds.SetSort("Name");
        QCOMPARE(ds.FieldByName("Code")->AsString(), QStringLiteral("A2"));
        QCOMPARE(ds.RecNo(), 3);
        ds.Append();
        ds.FieldByName("Code")->SetValue("B1");
        ds.FieldByName("Name")->SetValue("aaa");
        // Rows posted under a sort are not put into sorted place: B1 goes to the end and B2 to the
        // top, as the next check shows.
        ds.Post();
        ds.First();
        ds.Insert();
        ds.FieldByName("Code")->SetValue("B2");
        ds.FieldByName("Name")->SetValue("zzz");
        ds.Post();
        QCOMPARE(Codes(ds), (QStringList{"B2", "A4", "A5", "A3", "A2", "A6", "A1", "B1"}));
        // Setting the same sort text again re-sorts: "aaa" lands right after the null name, and
        // "zzz" after the Latin names but before the Chinese ones.
        ds.SetSort("Name");
        QCOMPARE(Codes(ds), (QStringList{"A4", "B1", "A5", "A3", "A2", "B2", "A6", "A1"}));
    }

    void sortAgreesWithAnIndependentComparison_data()
    {
        QTest::addColumn<QString>("sort");
        QTest::addColumn<int>("rows");
        // Each row gives a sort text over the random table below and the number of rows to
        // generate.
        QTest::newRow("text") << "Text" << 4000;
        QTest::newRow("text DESC") << "Text DESC" << 4000;
        QTest::newRow("integer DESC then text") << "Grp DESC, Text" << 4000;
        QTest::newRow("float, text DESC, integer") << "Amount, Text DESC, Grp" << 4000;
        // Long lists are sorted on two cores.
        QTest::newRow("text, long list") << "Text" << 60000;
        QTest::newRow("integer DESC then text, long list") << "Grp DESC, Text" << 60000;
    }

    // Thousands of random rows whose texts share long prefixes and differ in letter case, with
    // nulls everywhere, checked pair by pair against Qt's own text comparison.
    void sortAgreesWithAnIndependentComparison()
    {
        QFETCH(QString, sort);
        QFETCH(int, rows);
        TDataSet ds;
        ds.AddField(FieldKind::Memo, "Text");
        ds.AddField(FieldKind::Integer, "Grp");
        ds.AddField(FieldKind::Float, "Amount");
        ds.AddField(FieldKind::Integer, "Seq");
        // A fixed seed makes each run produce the same rows, so a failure can be repeated.
        QRandomGenerator random(20130110);
        // Lower- and upper-case pairs give texts that tie when case is ignored, and the accented
        // pair adds case folding beyond plain ASCII.
        const QString alphabet = QStringLiteral("aAbB合同é\u00C9");
        // About one value in fifteen comes out null.
        const auto maybeNull = [&](QVariant value) { return random.bounded(15) == 0 ? QVariant() : value; };
        ds.BeginLoad();
        for (int i = 0; i < rows; ++i) {
            QString text;
            // Lengths run from 0 to 8; a length of 0 gives an empty text, which is not null.
            const int length = random.bounded(9);
            for (int j = 0; j < length; ++j)
                text += alphabet[random.bounded(alphabet.size())];
            // Grp ranges over -2..2 and Amount over -1, -0.5, 0 and 0.5, so ties are frequent; Seq
            // is the load index and is used to check stability.
            const QVariant values[] = {maybeNull(text), maybeNull(random.bounded(-2, 3)),
                                       maybeNull(random.bounded(4) * 0.5 - 1), i};
            ds.LoadRow(values);
        }
        ds.EndLoad();
        ds.SetSort(sort);

        // Returns negative when `row` should come first. Nulls go first: a null against a value
        // gives 0 - 1 = -1, and two nulls give 0. Columns other than the text compare as numbers;
        // the text compares ignoring case first and then with it.
        const auto compareField = [&](int row, int other, int field) {
            const QVariant a = ds.ValueAt(row, field);
            const QVariant b = ds.ValueAt(other, field);
            if (a.isNull() || b.isNull())
                return int(b.isNull()) - int(a.isNull());
            if (field != 0)
                return a.toDouble() < b.toDouble() ? -1 : (a.toDouble() > b.toDouble() ? 1 : 0);
            const int folded = a.toString().compare(b.toString(), Qt::CaseInsensitive);
            return folded != 0 ? folded : a.toString().compare(b.toString(), Qt::CaseSensitive);
        };
        for (int row = 1; row < ds.RecordCount(); ++row) {
            int c = 0;
            // Parses the sort text independently; this relies on the keys in the data rows being
            // single field names followed, where wanted, by an upper-case " DESC".
            for (QString key : sort.split(QLatin1Char(','))) {
                key = key.trimmed();
                const bool descending = key.endsWith(QLatin1String(" DESC"));
                c = compareField(row - 1, row, ds.FieldByName(key.section(QLatin1Char(' '), 0, 0))->Index());
                if (descending)
                    c = -c;
                if (c != 0)
                    break;
            }
            // Neighbours have to be strictly in order, or equal on every key with the earlier load
            // index first, which shows that the sort keeps ties in load order.
            QVERIFY2(c < 0 || (c == 0 && ds.ValueAt(row - 1, 3).toInt() < ds.ValueAt(row, 3).toInt()),
                     qPrintable(QStringLiteral("rows %1 and %2 out of order").arg(row - 1).arg(row)));
        }
    }

    void filterTexts_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("codes");
        // Each row pairs a filter text with the Codes it has to leave visible in natural order.
        QTest::newRow("like contains, Chinese") << "Name like '%合同%'" << QStringList{"A1", "A6"};
        QTest::newRow("like begins") << "Name like '合同%'" << QStringList{"A1"};
        // like ignores letter case: '%REPORT' matches both "alpha report" and "Alpha Report".
        QTest::newRow("like ends, letter case") << "Name like '%REPORT'" << QStringList{"A3", "A5"};
        QTest::newRow("keywords and fields in any case") << "nAME LIKE '%Report%'" << QStringList{"A3", "A5"};
        // '*' works as a wildcard the same way '%' does.
        QTest::newRow("star wildcard") << "Name like '*合同*'" << QStringList{"A1", "A6"};
        // '_' stands for exactly one character, here the space.
        QTest::newRow("one character") << "Name like 'alpha_report'" << QStringList{"A3", "A5"};
        QTest::newRow("inner wildcard") << "Name like 'a%t'" << QStringList{"A3", "A5"};
        // A doubled quote inside a quoted text stands for one quote character.
        QTest::newRow("doubled quote") << "Name like '%O''Brien%'" << QStringList{"A2"};
        QTest::newRow("bracketed field") << "[Name] like '%合同'" << QStringList{"A6"};
        QTest::newRow("memo") << "Note like '%合同%'" << QStringList{"A3"};
        // The null name in A4 does not match the like, and the not lets it through.
        QTest::newRow("not like (null passes)")
            << "not Name like '%合同%'" << QStringList{"A2", "A3", "A4", "A5"};
        QTest::newRow("text equals, letter case") << "Name = 'ALPHA report'" << QStringList{"A3", "A5"};
        // A <> comparison with a null value fails, so A4 is left out here.
        QTest::newRow("text differs (null fails)")
            << "Name <> 'alpha report'" << QStringList{"A1", "A2", "A6"};
        // Text comparisons ignore letter case, so the lower bound 'a3' includes A3.
        QTest::newRow("text range") << "Code >= 'a3' and Code < 'A6'" << QStringList{"A3", "A4", "A5"};
        QTest::newRow("integer equals") << "Copys = 1" << QStringList{"A2", "A5"};
        QTest::newRow("integer at least") << "Copys >= 2" << QStringList{"A1", "A3", "A6"};
        // An Integer field is compared numerically with a fraction: 2, 3 and 5 are greater than
        // 1.5.
        QTest::newRow("integer against a fraction") << "Copys > 1.5" << QStringList{"A1", "A3", "A6"};
        // A quoted '1' against an Integer field is converted to the number 1.
        QTest::newRow("integer as quoted text") << "Copys <= '1'" << QStringList{"A2", "A5"};
        QTest::newRow("float") << "Price < 5" << QStringList{"A2", "A6"};
        // -1.5e1 is -15. The null price of A3 fails both comparisons and 100 fails the second,
        // leaving the prices 12.5, 3.25, 7 and 0.5.
        QTest::newRow("negative number")
            << "Price > -1.5e1 and Price <> 100" << QStringList{"A1", "A2", "A4", "A6"};
        // A date between # marks means midnight, which matches A1's date text and A5's midnight
        // QDateTime.
        QTest::newRow("date equals") << "Made = #2020-01-05#" << QStringList{"A1", "A5"};
        // Both midnight rows are excluded, since only values strictly later pass.
        QTest::newRow("date after") << "Made > #2020-01-05#" << QStringList{"A2", "A6"};
        QTest::newRow("date and time as text") << "Made >= '2021-06-30 14:30:00'" << QStringList{"A2", "A6"};
        // Only A2 at 14:30:00 lies after midnight on that day and before 14:30:01.
        QTest::newRow("date-time window")
            << "Made > #2021-06-30# and Made < #2021-06-30 14:30:01#" << QStringList{"A2"};
        QTest::newRow("boolean") << "Done = true" << QStringList{"A1", "A3", "A6"};
        QTest::newRow("or") << "Copys = 1 or Copys = 5" << QStringList{"A2", "A5", "A6"};
        QTest::newRow("and") << "Copys = 1 and Name like 'o%'" << QStringList{"A2"};
        // and binds tighter: the result is Copys = 1 (A2, A5) or (Copys = 2 and report) (A3).
        QTest::newRow("and binds before or")
            << "Copys = 1 or Copys = 2 and Name like '%report%'" << QStringList{"A2", "A3", "A5"};
        QTest::newRow("parentheses") << "(Copys = 1 or Copys = 2) and Name like '%report%'"
                                     << QStringList{"A3", "A5"};
        // Leaves out A2 and A5 (Copys 1) and A4 (null Copys).
        QTest::newRow("nested not") << "not (Copys = 1 or Copys is null)" << QStringList{"A1", "A3", "A6"};
        // = null matches only the row whose Name is null.
        QTest::newRow("equals null") << "Name = null" << QStringList{"A4"};
        // <> NULL leaves out only A3, whose Price is null.
        QTest::newRow("differs from null") << "Price <> NULL" << QStringList{"A1", "A2", "A4", "A5", "A6"};
        QTest::newRow("is not null") << "Note is not null" << QStringList{"A1", "A3", "A4", "A5", "A6"};
        // A4's empty note equals '' while A2's null note does not.
        QTest::newRow("empty text is not null") << "Note = ''" << QStringList{"A4"};
        // A filter of only blanks keeps every row.
        QTest::newRow("blank filter") << "   " << QStringList{"A1", "A2", "A3", "A4", "A5", "A6"};
    }

    void filterTexts()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, codes);
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        ds.SetFilter(filter);
        QCOMPARE(ds.RecordCount(), 6); // not filtered until switched on
        // The filter takes effect only once Filtered is switched on, and switching it off shows
        // all rows again.
        ds.SetFiltered(true);
        QCOMPARE(Codes(ds), codes);
        ds.SetFiltered(false);
        QCOMPARE(ds.RecordCount(), 6);
    }

    void badFilterKeepsTheOldOne_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("error");
        // Positions count characters from 1. The quote at 14 closes '%O', "Brien" is read at 15 to
        // 19, and the '%' at 20 is rejected.
        QTest::newRow("quote in a keyword")
            << "Name like '%O'Brien%'"
            << "过滤条件 \"Name like '%O'Brien%'\" 有误:第 20 个字符处不应出现字符 '%'";
        // The position is that of the opening quote, 8.
        QTest::newRow("unclosed quote")
            << "Name = 'abc"
            << "过滤条件 \"Name = 'abc\" 有误:从第 8 个字符开始的引号文本没有结束";
        QTest::newRow("unknown field") << "Nope = 1"
                                       << "找不到字段 'Nope'";
        // A quoted text that cannot become an integer is refused while the filter is set, naming
        // the field.
        QTest::newRow("text into a number") << "Copys = 'abc'"
                                            << "字段 'Copys' 的类型不匹配,应为整数,实为文本";
        QTest::newRow("number into a date") << "Made = 5"
                                            << "字段 'Made' 的类型不匹配,应为日期时间,实为整数";
        QTest::newRow("bad date")
            << "Made = #2020-13-45#"
            << "过滤条件 \"Made = #2020-13-45#\" 有误:第 8 个字符处的 '2020-13-45' 不是有效的日期";
        // "Copys =" has 7 characters; position 8 is just past the end, where a value was expected.
        QTest::newRow("missing value") << "Copys ="
                                       << "过滤条件 \"Copys =\" 有误:第 8 个字符处应为一个值";
        // Position 11 is just past the end of the 10-character text, where ')' was expected.
        QTest::newRow("missing parenthesis") << "(Copys = 1"
                                             << "过滤条件 \"(Copys = 1\" 有误:第 11 个字符处应为 ')'";
        // "Name" at position 11 follows a complete comparison without and/or between them.
        QTest::newRow("missing and/or")
            << "Copys = 1 Name = 'x'"
            << "过滤条件 \"Copys = 1 Name = 'x'\" 有误:第 11 个字符处不应出现 'Name'";
        // null can only be compared with = or <>; an ordering operator against it is refused.
        QTest::newRow("ordering with null") << "Copys > null"
                                            << "过滤条件 \"Copys > null\" 有误:null 只能用 = 或 <> 比较";
    }

    void badFilterKeepsTheOldOne()
    {
        QFETCH(QString, filter);
        QFETCH(QString, error);
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        ds.SetFilter("Copys = 1");
        ds.SetFiltered(true);
        // A rejected filter throws and leaves the earlier filter text in place and still applied:
        // A2 and A5.
        QCOMPARE(ErrorOf([&] { ds.SetFilter(filter); }), error);
        QCOMPARE(ds.Filter(), QStringLiteral("Copys = 1"));
        QCOMPARE(Codes(ds), (QStringList{"A2", "A5"}));
    }

    void filterAndSortTogether()
    {
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        ds.SetSort("Name DESC");
        // With Filtered already on, setting the filter text applies it at once and keeps the Name
        // DESC order.
        ds.SetFiltered(true);
        ds.SetFilter("Copys >= 1");
        QCOMPARE(Codes(ds), (QStringList{"A1", "A6", "A2", "A3", "A5"}));
        // Clearing the text with Filtered still on shows all rows again, sorted, with the null
        // name last.
        ds.SetFilter(QString());
        QCOMPARE(Codes(ds), (QStringList{"A1", "A6", "A2", "A3", "A5", "A4"}));
    }

    void calculatedFields()
    {
        TDataSet ds;
        Declare(ds);
        // The calculation reads physical rows through PhysicalValue, using the Declare indexes 2
        // (Copys) and 3 (Price), and gives null when either is null. It is declared before
        // loading, like a stored field.
        TField *total = ds.AddCalcField(FieldKind::Float, "Total", [](const TDataSet &set, int row) {
            const QVariant copys = set.PhysicalValue(row, 2);
            const QVariant price = set.PhysicalValue(row, 3);
            return copys.isNull() || price.isNull() ? QVariant() : QVariant(copys.toInt() * price.toDouble());
        });
        LoadSample(ds);
        QVERIFY(total->Calculated());
        // 3 × 12.5 = 37.5, 1 × 3.25, A3 has no price, A4 has no copies, 1 × 100, and 5 × 0.5 =
        // 2.5.
        QCOMPARE(Texts(ds, "Total"), (QStringList{"37.5", "3.25", "", "", "100", "2.5"}));
        ds.SetSort("Total DESC");
        // Descending totals 100, 37.5, 3.25, 2.5, then the null totals of A3 and A4 in load order.
        QCOMPARE(Codes(ds), (QStringList{"A5", "A1", "A2", "A6", "A3", "A4"}));
        ds.SetFilter("Total > 3 and Total < 50");
        ds.SetFiltered(true);
        // Only 37.5 and 3.25 lie between 3 and 50; they keep the sorted order.
        QCOMPARE(Codes(ds), (QStringList{"A1", "A2"}));
        ds.Edit();
        // A calculated field cannot be written, even in Edit state.
        QCOMPARE(ErrorOf([&] { total->SetValue(1); }), QStringLiteral("字段 'Total' 不能修改"));
    }

    void sizesCutTexts()
    {
        TDataSet ds;
        TField *code = ds.AddField(FieldKind::String, "Code", 3);
        TField *name = ds.AddField(FieldKind::WideString, "Name");
        TField *note = ds.AddField(FieldKind::Memo, "Note");
        // Name gets DefaultStringSize when no size is given, while a Memo reports 0 and keeps
        // texts of any length.
        QCOMPARE(name->Size(), DefaultStringSize);
        QCOMPARE(note->Size(), 0);
        // Sixty characters, longer than both sizes above, so the cut is visible.
        const QString longText = QStringLiteral("合同").repeated(30);
        ds.BeginLoad();
        const QVariant row[] = {"ABCDEF", longText, longText};
        ds.LoadRow(row);
        ds.EndLoad();
        // "ABCDEF" loaded into a 3-character field is stored as "ABC".
        QCOMPARE(code->AsString(), QStringLiteral("ABC"));
        QCOMPARE(name->AsString(), longText.left(20));
        QCOMPARE(note->AsString(), longText);

        ds.Edit();
        // The number is converted to text and cut to 3 characters already in the edit buffer,
        // before Post.
        code->SetValue(123456);
        QCOMPARE(code->Value(), QVariant("123"));
        ds.Post();
        QCOMPARE(ds.DisplayTextAt(0, 0), QStringLiteral("123"));

        // Changing the size on an open set also cuts the values already stored, so the filter
        // below finds the shortened text.
        name->SetSize(4);
        QCOMPARE(ds.ValueAt(0, 1), QVariant(longText.left(4)));
        ds.SetFilter("Name = '合同合同'");
        ds.SetFiltered(true);
        QCOMPARE(ds.RecordCount(), 1);
    }

    // A memo of more than 65,535 units keeps every unit, through edits that shorten it below
    // that and lengthen it past it again, beside short texts of other rows.
    void longMemosKeepTheirLength()
    {
        TDataSet ds;
        TField *note = ds.AddField(FieldKind::Memo, "Note");
        // 40,000 two-character repeats plus one character gives 80,001 units; the third row holds
        // exactly 65,535.
        const QString huge = QStringLiteral("档案").repeated(40000) + QLatin1Char('!');
        ds.BeginLoad();
        for (const QString &text : {huge, QStringLiteral("短"), huge.left(65535)}) {
            const QVariant row[] = {text};
            ds.LoadRow(row);
        }
        ds.EndLoad();
        QCOMPARE(ds.ValueAt(0, 0).toString(), huge);
        QCOMPARE(ds.ValueAt(1, 0).toString(), QStringLiteral("短"));
        QCOMPARE(ds.ValueAt(2, 0).toString().size(), 65535);
        ds.First();
        // The first row is cut to 2 units and then grown to 160,002, while the short second row
        // has to stay untouched.
        for (const QString &text : {QStringLiteral("改短"), huge + huge}) {
            ds.Edit();
            note->SetValue(text);
            ds.Post();
            QCOMPARE(ds.ValueAt(0, 0).toString(), text);
        }
        QCOMPARE(ds.ValueAt(1, 0).toString(), QStringLiteral("短"));
    }

    // Each row gives a target kind, an input value, the expected converted value, and, where
    // conversion has to fail, the expected message naming field "F".
    void coercion_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("error");
        const auto kind = [](FieldKind k) { return int(k); };
        // Spaces around an integer text are trimmed.
        QTest::newRow("int from text") << kind(FieldKind::Integer) << QVariant(" 42 ") << QVariant(42) << "";
        QTest::newRow("int from whole float")
            << kind(FieldKind::Integer) << QVariant(3.0) << QVariant(3) << "";
        QTest::newRow("int from bool") << kind(FieldKind::Integer) << QVariant(true) << QVariant(1) << "";
        // An empty text becomes null instead of 0.
        QTest::newRow("int from empty text") << kind(FieldKind::Integer) << QVariant("") << QVariant() << "";
        QTest::newRow("int from word") << kind(FieldKind::Integer) << QVariant("abc") << QVariant()
                                       << "字段 'F' 的类型不匹配,应为整数,实为文本";
        QTest::newRow("int from date") << kind(FieldKind::Integer) << QVariant(QDate(2020, 1, 1))
                                       << QVariant() << "字段 'F' 的类型不匹配,应为整数,实为日期";
        // 2^40 = 1099511627776 fits no Integer field; the message reports a range error, not a
        // type mismatch.
        QTest::newRow("int too large") << kind(FieldKind::Integer) << QVariant(qlonglong(1) << 40)
                                       << QVariant() << "值 1099511627776 超出字段 'F' 的范围";
        QTest::newRow("float from text") << kind(FieldKind::Float) << QVariant("2.5") << QVariant(2.5) << "";
        QTest::newRow("float from int") << kind(FieldKind::Float) << QVariant(3) << QVariant(3.0) << "";
        QTest::newRow("float from word") << kind(FieldKind::Float) << QVariant("x") << QVariant()
                                         << "字段 'F' 的类型不匹配,应为浮点数,实为文本";
        QTest::newRow("bool from text")
            << kind(FieldKind::Boolean) << QVariant("True") << QVariant(true) << "";
        QTest::newRow("bool from FALSE")
            << kind(FieldKind::Boolean) << QVariant("FALSE") << QVariant(false) << "";
        // The numbers 0 and 1 and the texts "1", "True" and "FALSE" convert to booleans, while
        // "yes" is refused.
        QTest::newRow("bool from 0") << kind(FieldKind::Boolean) << QVariant(0) << QVariant(false) << "";
        QTest::newRow("bool from '1'") << kind(FieldKind::Boolean) << QVariant("1") << QVariant(true) << "";
        QTest::newRow("bool from yes") << kind(FieldKind::Boolean) << QVariant("yes") << QVariant()
                                       << "字段 'F' 的类型不匹配,应为布尔值,实为文本";
        QTest::newRow("date from text")
            << kind(FieldKind::DateTime) << QVariant("2020-01-05") << QVariant(At(2020, 1, 5)) << "";
        QTest::newRow("date-time from text") << kind(FieldKind::DateTime) << QVariant("2020-01-05 13:14:15")
                                             << QVariant(At(2020, 1, 5, 13, 14, 15)) << "";
        // Milliseconds in an ISO text are kept.
        QTest::newRow("date-time from ISO")
            << kind(FieldKind::DateTime) << QVariant("2020-01-05T13:14:15.250Z")
            << QVariant(QDateTime(QDate(2020, 1, 5), QTime(13, 14, 15, 250))) << "";
        QTest::newRow("date from QDate")
            << kind(FieldKind::DateTime) << QVariant(QDate(2020, 1, 5)) << QVariant(At(2020, 1, 5)) << "";
        // A well-formed date text naming an impossible day is refused as a type mismatch.
        QTest::newRow("date from impossible day")
            << kind(FieldKind::DateTime) << QVariant("2020-02-30") << QVariant()
            << "字段 'F' 的类型不匹配,应为日期时间,实为文本";
        QTest::newRow("date from number") << kind(FieldKind::DateTime) << QVariant(5) << QVariant()
                                          << "字段 'F' 的类型不匹配,应为日期时间,实为整数";
        QTest::newRow("text from number")
            << kind(FieldKind::WideString) << QVariant(2.5) << QVariant("2.5") << "";
        QTest::newRow("text from date")
            << kind(FieldKind::String) << QVariant(QDate(2020, 1, 5)) << QVariant("2020-01-05") << "";
        QTest::newRow("blob from text")
            << kind(FieldKind::Blob) << QVariant("ab") << QVariant(QByteArray("ab")) << "";
        QTest::newRow("variant keeps its type")
            << kind(FieldKind::Variant) << QVariant(QDate(2020, 1, 5)) << QVariant(QDate(2020, 1, 5)) << "";
        QTest::newRow("null stays null") << kind(FieldKind::Integer) << QVariant() << QVariant() << "";
        QTest::newRow("large from text") << kind(FieldKind::LargeInt) << QVariant("5497558138880")
                                         << QVariant(qlonglong(5497558138880)) << "";
        QTest::newRow("large from int")
            << kind(FieldKind::LargeInt) << QVariant(3) << QVariant(qlonglong(3)) << "";
        // 2^63 is one past the largest 64-bit value; for LargeInt this is reported as a type
        // mismatch, unlike the range message for Integer.
        QTest::newRow("large past 64 bits") << kind(FieldKind::LargeInt) << QVariant("9223372036854775808")
                                            << QVariant() << "字段 'F' 的类型不匹配,应为长整数,实为文本";
    }

    void coercion()
    {
        QFETCH(int, kind);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        QFETCH(QString, error);
        if (!error.isEmpty()) {
            QCOMPARE(ErrorOf([&] { CoerceToKind(value, FieldKind(kind), 0, "F"); }), error);
            return;
        }
        const QVariant result = CoerceToKind(value, FieldKind(kind), 0, "F");
        QCOMPARE(result, expected);
        // The type is compared as well, so that for instance an int 3 cannot pass for the double
        // 3.0.
        QCOMPARE(result.typeId(), expected.typeId());
    }

    void fieldSetterRaisesNamingTheField()
    {
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        ds.Edit();
        // Conversion errors raised through a field setter name the field.
        QCOMPARE(ErrorOf([&] { ds.FieldByName("Copys")->SetAsString("many"); }),
                 QStringLiteral("字段 'Copys' 的类型不匹配,应为整数,实为文本"));
        // An empty text sets a numeric field to null.
        ds.FieldByName("Copys")->SetAsString("");
        QVERIFY(ds.FieldByName("Copys")->IsNull());
        // Reading a text field as an integer reports the text that failed.
        QCOMPARE(ErrorOf([&] { ds.FieldByName("Name")->AsInteger(); }),
                 QStringLiteral("'合同管理办法' 不是有效的整数"));
        // A null reads as 0 from AsInteger and as false from AsBoolean.
        QCOMPARE(ds.FieldByName("Copys")->AsInteger(), 0);
        QVERIFY(!ds.FieldByName("Copys")->AsBoolean());
        QCOMPARE(ds.FieldByName("Made")->AsDateTime(), At(2020, 1, 5));
        QCOMPARE(ds.FieldByName("Made")->AsFloat(), 43835.0); // days since 1899-12-30
        ds.FieldByName("Made")->Clear();
        // After Clear, AsDateTime returns an invalid QDateTime instead of throwing.
        QVERIFY(!ds.FieldByName("Made")->AsDateTime().isValid());
        QCOMPARE(ds.FieldByName("Price")->AsFloat(), 12.5);
        QCOMPARE(ErrorOf([&] { ds.FieldByName("Code")->AsFloat(); }),
                 QStringLiteral("'A1' 不是有效的浮点数"));
        QVERIFY(ds.FieldByName("Done")->AsBoolean());
    }

    void displayText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("midnight") << int(FieldKind::DateTime) << QVariant(At(2020, 1, 5)) << "2020-01-05";
        // A date-time with a time of day shows it in hh:mm:ss form, with zero padding.
        QTest::newRow("time of day") << int(FieldKind::DateTime) << QVariant(At(2020, 1, 5, 9, 8, 7))
                                     << "2020-01-05 09:08:07";
        // 0.1 + 0.2 is not exactly 0.3 as a double, yet it shows as "0.3".
        QTest::newRow("float shortest") << int(FieldKind::Float) << QVariant(0.1 + 0.2) << "0.3";
        QTest::newRow("float whole") << int(FieldKind::Float) << QVariant(100.0) << "100";
        // Large values switch to exponent form, as in "1e+20".
        QTest::newRow("float large") << int(FieldKind::Float) << QVariant(1e20) << "1e+20";
        QTest::newRow("true") << int(FieldKind::Boolean) << QVariant(true) << "True";
        QTest::newRow("false") << int(FieldKind::Boolean) << QVariant(false) << "False";
        QTest::newRow("integer") << int(FieldKind::Integer) << QVariant(-42) << "-42";
        QTest::newRow("null") << int(FieldKind::Integer) << QVariant() << "";
        // A Variant field shows its value according to the value's own type: a date as a date, a
        // double without trailing zeros.
        QTest::newRow("variant date")
            << int(FieldKind::Variant) << QVariant(QDate(2020, 1, 5)) << "2020-01-05";
        QTest::newRow("variant float") << int(FieldKind::Variant) << QVariant(2.50) << "2.5";
    }

    void displayText()
    {
        QFETCH(int, kind);
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(DisplayTextOf(value, FieldKind(kind)), text);
    }

    void signalsOfEditsAndMoves()
    {
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        QSignalSpy inserted(&ds, &TDataSet::RowInserted);
        QSignalSpy removed(&ds, &TDataSet::RowRemoved);
        QSignalSpy changed(&ds, &TDataSet::RowChanged);
        QSignalSpy current(&ds, &TDataSet::CurrentChanged);
        QSignalSpy reset(&ds, &TDataSet::DataReset);

        ds.SetRecNo(2);
        // Signals carry visible row indexes; SetRecNo(2) emits CurrentChanged with 2.
        QCOMPARE(current.takeFirst().at(0).toInt(), 2);
        ds.Insert();
        ds.Field(0)->SetValue("B1");
        ds.Post();
        // Insert at row 2 followed by Post emits RowInserted for row 2.
        QCOMPARE(inserted.takeFirst().at(0).toInt(), 2);
        ds.Edit();
        ds.Field(0)->SetValue("B2");
        ds.Post();
        QCOMPARE(changed.takeFirst().at(0).toInt(), 2);
        // SetValueAt writes a stored cell directly, without Edit and Post, and emits RowChanged
        // for that row.
        ds.SetValueAt(4, 1, "x");
        QCOMPARE(changed.takeFirst().at(0).toInt(), 4);
        ds.Last();
        ds.Delete();
        // With the inserted row there are 7 rows, so the last one is index 6; afterwards the
        // cursor moves to the new last row, 5.
        QCOMPARE(removed.takeFirst().at(0).toInt(), 6);
        QCOMPARE(ds.RecNo(), 5);
        QVERIFY(reset.isEmpty());
        // A sort emits a single DataReset instead of per-row signals.
        ds.SetSort("Name");
        QCOMPARE(reset.size(), 1);
        QVERIFY(inserted.isEmpty() && removed.isEmpty() && changed.isEmpty());
    }

    void disabledControlsHearOneResetAtTheEnd()
    {
        TDataSet ds;
        Declare(ds);
        LoadSample(ds);
        std::vector<std::unique_ptr<QSignalSpy>> spies;
        spies.push_back(std::make_unique<QSignalSpy>(&ds, &TDataSet::RowInserted));
        spies.push_back(std::make_unique<QSignalSpy>(&ds, &TDataSet::RowRemoved));
        spies.push_back(std::make_unique<QSignalSpy>(&ds, &TDataSet::RowChanged));
        spies.push_back(std::make_unique<QSignalSpy>(&ds, &TDataSet::CurrentChanged));
        spies.push_back(std::make_unique<QSignalSpy>(&ds, &TDataSet::StateChanged));
        spies.push_back(std::make_unique<QSignalSpy>(&ds, &TDataSet::FieldChanged));
        QSignalSpy reset(&ds, &TDataSet::DataReset);

        // DisableControls counts nesting: after two calls, the first EnableControls leaves
        // controls disabled.
        ds.DisableControls();
        ds.DisableControls();
        QVERIFY(ds.ControlsDisabled());
        ds.Append();
        ds.Field(0)->SetValue("B1");
        ds.Post();
        ds.First();
        ds.Edit();
        ds.Field(1)->SetValue("x");
        ds.Post();
        ds.Next();
        ds.Delete();
        ds.SetSort("Name");
        ds.EnableControls();
        QVERIFY(ds.ControlsDisabled());
        QCOMPARE(reset.size(), 0);
        ds.EnableControls();
        QVERIFY(!ds.ControlsDisabled());
        QCOMPARE(reset.size(), 1);
        // While disabled, no row, current, state or field signal reaches listeners; they get only
        // one DataReset when the count returns to zero.
        for (const auto &spy : spies)
            QCOMPARE(spy->size(), 0);

        ds.DisableControls();
        ds.EnableControls();
        // A disable/enable pair with no change in between emits no reset.
        QCOMPARE(reset.size(), 1); // nothing happened in between
    }

    // Document sizes pass 2 GiB: a 64-bit field holds, shows, orders, filters and finds them.
    void largeIntegersKeepTheirValue()
    {
        TDataSet ds;
        ds.AddField(FieldKind::String, "Code");
        TField *size = ds.AddField(FieldKind::LargeInt, "Size");
        // The model is created before loading, so it has to follow the load through the data set's
        // signals.
        TDataSetModel model(&ds);
        const QVariant null;
        // Sizes arrive as qlonglong, text, int, null and a whole double; each is stored as a
        // 64-bit integer.
        const std::vector<std::vector<QVariant>> rows = {
            {"3G", qlonglong(3221225472)}, {"5T", "5497558138880"}, {"1K", 1024}, {"none", null},
            {"2G", 2147483648.0},
        };
        ds.BeginLoad();
        for (const std::vector<QVariant> &row : rows)
            ds.LoadRow(row.data());
        ds.EndLoad();

        QCOMPARE(Texts(ds, "Size"), (QStringList{"3221225472", "5497558138880", "1024", "", "2147483648"}));
        QCOMPARE(ds.ValueAt(1, 1), QVariant(qlonglong(5497558138880)));
        QCOMPARE(ds.ValueAt(2, 1).typeId(), int(QMetaType::LongLong));
        QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("3221225472"));
        QCOMPARE(model.index(0, 1).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));

        ds.SetSort("Size DESC");
        QCOMPARE(Codes(ds), (QStringList{"5T", "3G", "2G", "1K", "none"}));
        // 5e12 is below 5497558138880, so 5T fails the upper bound; 3G and 2G pass the lower one.
        ds.SetFilter("Size > 2147483647 and Size < 5e12");
        ds.SetFiltered(true);
        QCOMPARE(Codes(ds), (QStringList{"3G", "2G"}));
        ds.SetFiltered(false);

        // Locate converts the text value to the field's 64-bit kind to find 5T.
        QVERIFY(ds.Locate("Size", "5497558138880"));
        QCOMPARE(size->AsLargeInt(), qint64(5497558138880));
        // AsInteger refuses a value beyond 32 bits, reporting it as text.
        QCOMPARE(ErrorOf([&] { size->AsInteger(); }), QStringLiteral("'5497558138880' 不是有效的整数"));
        ds.Edit();
        size->SetAsLargeInt(qint64(1) << 50);
        ds.Post();
        // 1 << 50 = 1125899906842624, shown in full without exponent form.
        QCOMPARE(size->DisplayText(), QStringLiteral("1125899906842624"));
    }

    void modelFollowsTheDataSet()
    {
        TDataSet ds;
        Declare(ds);
        TDataSetModel model(&ds);
        // The tester checks each change the model reports against its row and column counts, so
        // wrong or missing begin/end notifications fail the test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.rowCount(), 0);
        LoadSample(ds);
        QCOMPARE(model.rowCount(), 6);
        // Columns map one to one onto fields by index, hidden fields included.
        QCOMPARE(model.columnCount(), 8); // the hidden field too
        QCOMPARE(model.DataSet(), &ds);
        QCOMPARE(model.FieldAt(7)->FieldName(), QStringLiteral("Secret"));
        // Headers use the field's display label, falling back to its name.
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("名称"));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Copys"));
        // DisplayRole gives the formatted text and EditRole the stored value.
        QCOMPARE(model.index(1, 4).data().toString(), QStringLiteral("2021-06-30 14:30:00"));
        QCOMPARE(model.index(1, 4).data(Qt::EditRole), QVariant(At(2021, 6, 30, 14, 30)));
        // Integer and Float columns align right; text columns give no alignment at all.
        QCOMPARE(model.index(0, 2).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(model.index(0, 3).data(Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        QVERIFY(!model.index(0, 1).data(Qt::TextAlignmentRole).isValid());

        ds.SetRecNo(1);
        ds.Insert();
        ds.Field(0)->SetValue("B1");
        ds.Post();
        // An inserted row appears in the model at the cursor's position, pushing A2 down one row.
        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("B1"));
        QCOMPARE(model.index(2, 0).data().toString(), QStringLiteral("A2"));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        ds.Edit();
        ds.Field(1)->SetValue("renamed");
        ds.Post();
        // An Edit followed by Post emits a single dataChanged for the edited row.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("renamed"));

        ds.First();
        ds.Delete();
        QCOMPARE(model.rowCount(), 6);
        // Deleting A1 at row 0 moves B1 up to the first model row.
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("B1"));

        ds.SetFilter("Copys = 1");
        ds.SetFiltered(true);
        // Filtering and sorting change the model's rows as well.
        QCOMPARE(model.rowCount(), 2);
        ds.SetSort("Code DESC");
        QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("A5"));

        ds.Close();
        // Closing the set leaves the model with no rows.
        QCOMPARE(model.rowCount(), 0);
    }

    // Cells written one by one hold what LoadRow makes of the same values, refusals included.
    void cellsAsLoadRowWouldStoreThem_data()
    {
        QTest::addColumn<QString>("text");
        // Date texts in several forms, valid and not, plus a plain word; both paths have to agree
        // on each.
        QTest::newRow("date") << "2013-01-10";
        QTest::newRow("date and time") << "2013-01-10 07:12:59";
        QTest::newRow("leap day") << "2012-02-29";
        QTest::newRow("end of day") << "1999-12-31 23:59:59";
        QTest::newRow("not a day") << "2013-02-30";
        QTest::newRow("other form") << "2013-1-10";
        QTest::newRow("T form") << "2013-01-10T07:12:59";
        QTest::newRow("hour 24") << "2013-01-10 24:00:00";
        QTest::newRow("text") << "soon";
    }
    void cellsAsLoadRowWouldStoreThem()
    {
        QFETCH(QString, text);
        // One set is loaded through LoadRow and the other filled cell by cell with the same
        // values.
        TDataSet loaded, filled;
        Declare(loaded);
        Declare(filled);
        loaded.BeginLoad();
        filled.BeginLoad();
        // SetCellIsoDateTime takes a byte pointer and length; the texts here are plain ASCII, so
        // Latin-1 bytes match them.
        const QByteArray ascii = text.toLatin1();
        // The values follow Declare order. Made takes the text under test, and Done takes
        // qlonglong(2).
        const QVariant values[] = {QStringLiteral("PZ"),   QVariant(), qlonglong(3), 1.5, text, qlonglong(2),
                                   QStringLiteral("备注"), QVariant()};
        std::optional<QString> loadError, fillError;
        try {
            loaded.LoadRow(values);
        } catch (const EDatabaseError &e) {
            loadError = e.Message();
        }
        try {
            const quint32 row = filled.NewRow();
            filled.SetCellText(row, 0, u"PZ");
            filled.SetCellInt(row, 2, 3);
            filled.SetCellFloat(row, 3, 1.5);
            // When the text is not in a form the ISO setter takes, it returns false, and the cell
            // is written as text instead; that path has to give the same value or the same error
            // as LoadRow.
            if (!filled.SetCellIsoDateTime(row, 4, ascii.constData(), ascii.size()))
                filled.SetCellText(row, 4, text);
            filled.SetCellInt(row, 5, 2);
            filled.SetCellText(row, 6, u"备注");
        } catch (const EDatabaseError &e) {
            fillError = e.Message();
        }
        // Either both paths raise the same message or neither raises.
        QCOMPARE(fillError, loadError);
        if (loadError)
            return;
        loaded.EndLoad();
        filled.EndLoad();
        for (int f = 0; f < loaded.FieldCount(); ++f) {
            QCOMPARE(filled.ValueAt(0, f), loaded.ValueAt(0, f));
            // Each cell has to match in both stored value and display text.
            QCOMPARE(filled.DisplayTextAt(0, f), loaded.DisplayTextAt(0, f));
        }
        // A 10-character date or 19-character date-time text that was accepted has to show back
        // unchanged.
        if ((text.size() == 10 || text.size() == 19) && !text.contains(QLatin1Char('T')))
            QCOMPARE(filled.DisplayTextAt(0, 4), text);
    }

    void cellsOutOfRangeAreRefusedAsByLoadRow()
    {
        TDataSet ds;
        Declare(ds);
        ds.BeginLoad();
        const quint32 row = ds.NewRow();
        // 2^40 does not fit the Integer field Copys, and "three" is not a number; both cell
        // setters throw EDatabaseError as LoadRow would.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetCellInt(row, 2, qlonglong(1) << 40));
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.SetCellText(row, 2, u"three"));
    }

    // Rows that arrive in portions: the first at once, the rest while the event loop runs, and
    // all of them as soon as something needs every row.
    void rowsArriveInPortions_data()
    {
        QTest::addColumn<DataSetAction>("needsAll");
        // Each row gives an action that needs the whole source and the RecNo expected afterwards.
        // RecordCount keeps row 0; Last lands on 999; MoveBy(500) goes past the first 10 rows;
        // Locate finds 998, since Copys equals the row number; the descending sort carries row 0
        // (Copys 0) to the end, 999; the filter leaves 100 rows with the cursor at 0; Append posts
        // a 1001st row at 1000.
        QTest::addColumn<int>("current");
        QTest::newRow("record count") << DataSetAction([](TDataSet &ds) { ds.RecordCount(); }) << 0;
        QTest::newRow("last") << DataSetAction([](TDataSet &ds) { ds.Last(); }) << 999;
        QTest::newRow("move past the rows at hand")
            << DataSetAction([](TDataSet &ds) { ds.MoveBy(500); }) << 500;
        QTest::newRow("locate") << DataSetAction([](TDataSet &ds) { ds.Locate("Copys", 998); }) << 998;
        QTest::newRow("sort") << DataSetAction([](TDataSet &ds) { ds.SetSort("Copys DESC"); }) << 999;
        QTest::newRow("filter") << DataSetAction([](TDataSet &ds) {
            ds.SetFilter("Copys >= 900");
            ds.SetFiltered(true);
        }) << 0;
        QTest::newRow("append") << DataSetAction([](TDataSet &ds) {
            ds.Append();
            ds.Post();
        }) << 1000;
    }
    void rowsArriveInPortions()
    {
        QFETCH(DataSetAction, needsAll);
        QFETCH(int, current);
        TDataSet ds;
        Declare(ds);
        TDataSetModel model(&ds);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The set takes ownership of the source and fetches the first portion of 10 before
        // returning, so rows can be shown at once.
        ds.LoadInPortions(std::make_unique<CountingRows>(1000), 10);
        QVERIFY(ds.Loading());
        QCOMPARE(ds.LoadedCount(), 10);
        QCOMPARE(model.rowCount(), 10);
        QCOMPARE(ds.RecNo(), 0);
        // ExpectedCount reports the source's total while only 10 rows are loaded.
        QCOMPARE(ds.ExpectedCount(), 1000);
        needsAll(ds);
        QVERIFY(!ds.Loading());
        QCOMPARE(ds.RecNo(), current);
        QCOMPARE(model.rowCount(), ds.RecordCount());
        // The filter leaves Copys 900 to 999, which is 100 rows; an append adds one row to the
        // 1000.
        QCOMPARE(ds.RecordCount(), ds.Filtered() ? 100 : current == 1000 ? 1001 : 1000);
    }

    void rowsArriveWhileTheEventLoopRuns()
    {
        TDataSet ds;
        Declare(ds);
        TDataSetModel model(&ds);
        QSignalSpy loading(&ds, &TDataSet::LoadingChanged);
        // 200,000 rows in portions of 100 are loaded by the event loop, which
        // QTRY_VERIFY_WITH_TIMEOUT keeps running for up to 20 seconds.
        ds.LoadInPortions(std::make_unique<CountingRows>(200000), 100);
        QTRY_VERIFY_WITH_TIMEOUT(!ds.Loading(), 20000);
        QCOMPARE(model.rowCount(), 200000);
        QCOMPARE(ds.ValueAt(199999, 2).toInt(), 199999);
        // LoadingChanged fires once when portions begin and once when they end.
        QCOMPARE(loading.size(), 2);
        // Everything comes in one go when there is not more than the first portion.
        ds.LoadInPortions(std::make_unique<CountingRows>(5), 10);
        QVERIFY(!ds.Loading());
        // Loading again replaces the earlier 200,000 rows with the new 5.
        QCOMPARE(ds.RecordCount(), 5);
    }

    void failingPortionClosesTheSet()
    {
        TDataSet ds;
        Declare(ds);
        QSignalSpy failed(&ds, &TDataSet::LoadFailed);
        // Portions of 10 from a source that fails at row 50: the first portion loads normally.
        ds.LoadInPortions(std::make_unique<CountingRows>(1000, 50), 10);
        QVERIFY(ds.Loading());
        // RecordCount pulls the remaining portions; the failure reaches the caller as
        // EDatabaseError, closes the set, and emits LoadFailed once with the source's message.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, ds.RecordCount());
        QVERIFY(!ds.Active());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("disk gone"));
        // Failing in the first portion, the error goes to the caller.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError,
                                 ds.LoadInPortions(std::make_unique<CountingRows>(1000, 5), 10));
        // After a failure in the first portion the set stays closed.
        QVERIFY(!ds.Active());
    }
};

PZ_TEST(TDataSetTest)

#include "tst_dataset.moc"
