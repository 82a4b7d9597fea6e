// The archive list and the archive form on a real SQLite database: new and opened archives,
// the form's load and collect round trip, the category picker, the electronic document, the
// lending button, bad input that keeps the form open, and the size text of documents.

#include "ArchiveEdit.h"
#include "ArchiveGateway.h"
#include "ArchiveList.h"
#include "CategoryWindow.h"
#include "Controls.h"
#include "Database.h"
#include "LayoutCheck.h"
#include "ModulesFixture.h"
#include "Operators.h"
#include "ReportChooser.h"
#include "ReportEngine.h"
#include "ReportStore.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using LayoutCheck::Clipped;
using LayoutCheck::EnlargeFont;

namespace {

// Casts a dialog the prompter hands over to the archive form. It throws when another window is
// shown, which fails the running test.
TArchiveEditFrm &Form(QDialog &dialog)
{
    auto *form = qobject_cast<TArchiveEditFrm *>(&dialog);
    if (!form)
        throw std::runtime_error("not the archive form");
    return *form;
}

// Clicks a button of a shown window and answers how the window ended (99 while still open).
int Click(QDialog &dialog, QPushButton *button)
{
    // The click is synchronous. A form that rejects the input stays visible, and the sentinel 99
    // marks that state because no dialog result takes that value here.
    QTest::mouseClick(button, Qt::LeftButton);
    return dialog.isVisible() ? 99 : dialog.result();
}

// Searches the tree's nodes for the first one whose first-column text equals the name, or returns
// null.
QTreeWidgetItem *NodeNamed(Uis::TTreeView *tree, const QString &name)
{
    for (QTreeWidgetItem *node : tree->Nodes())
        if (node->text(0) == name)
            return node;
    return nullptr;
}

// Inserts a full archive row directly. Its code is "PZ-" plus the id, its document size is 2048
// bytes, and a null cataId leaves it without a category.
void StoreArchive(int id, const QVariant &cataId, const QString &name, int copys)
{
    TestRows::Archive(id)
        .CataId(cataId)
        .Code(QStringLiteral("PZ-%1").arg(id))
        .Name(name)
        .Arcdate("2013-03-01")
        .Security("秘密")
        .Copys(copys)
        .Layplace("一号柜")
        .Filepath("/srv/docs/a.pdf")
        .Filebyte(2048)
        .Notes("备注")
        .Insert();
}

// Inserts one lending of the archive to the same borrower. A returned lending gets a return date,
// and an open one gets a null date.
void StoreLend(int id, int archiveId, bool returned)
{
    TestRows::Lend(id)
        .ArcId(archiveId)
        .Borrower("张三")
        .Lendate("2013-03-02")
        .Returndate(returned ? QVariant(QDate(2013, 3, 9)) : QVariant())
        .Insert();
}

int StoredCount()
{
    // Counts rows in the database itself, not in a list's cache, so the result shows what was
    // really written.
    SharedRecordSet->Open(QStringLiteral("select count(*) from archives"));
    return SharedRecordSet->DataSet()->Field(0)->AsInteger();
}

// Loads through the gateway, so the result carries the category name and the open-lending count as
// a screen would see them.
RArchive Stored(int id)
{
    RArchive archive;
    ArchiveGateway(*Database).LoadArchive(id, archive);
    return archive;
}

// The list's rows as "Id CataName Name".
QStringList Rows(TArchiveList &list)
{
    // An archive without a category gives an empty CataName, so its row reads with two spaces, as
    // in "2  会议纪要".
    QStringList rows;
    TDataSet *set = list.DataSet();
    for (int row = 0; row < set->RecordCount(); ++row)
        rows << QStringLiteral("%1 %2 %3")
                    .arg(set->ValueAt(row, list.Rows()->IdFld()->Index()).toInt())
                    .arg(set->ValueAt(row, list.Rows()->CataNameFld()->Index()).toString(),
                         set->ValueAt(row, list.Rows()->NameFld()->Index()).toString());
    return rows;
}

// A double click as the window system delivers it: press, release, press, double click, release.
void DoubleClick(QWidget *widget)
{
    // Both the first click and the second press are sent before the double-click event, so a
    // handler that reacts to clicks sees the whole sequence.
    const QPoint at = widget->rect().center();
    QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    QTest::mousePress(widget, Qt::LeftButton, {}, at);
    QMouseEvent twice(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &twice);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, at);
}

// Resets every filter and sets the category code to all, so the list holds every stored archive.
void QueryAll(TArchiveList &list)
{
    list.Where() = {};
    list.Where().CataCode = CataCodeAll;
    list.Query();
}

} // namespace

class TArchiveEditTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:
    // One database serves every slot. The temporary folder for documents must also exist, because
    // several slots write files into it.
    void initTestCase()
    {
        QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("archiveedit")));
        QVERIFY(m_files.isValid());
    }
    void init()
    {
        // Lendings are deleted before archives, and archives before categories, so every slot
        // starts from two categories and the two archives with ids 1 and 2.
        Database->ExecSql(QStringLiteral("delete from lends"));
        Database->ExecSql(QStringLiteral("delete from archives"));
        Database->ExecSql(QStringLiteral("delete from catas"));
        TestRows::Cata(11).Code("1.").Name("合同类").SlfId(1).PrtId(0).Insert();
        // Category 12 has PrtId 1, the SlfId of category 11, so it is the child of category 11 in
        // the tree and in the retention lookup.
        TestRows::Cata(12).Code("1.2.").Name("采购合同").SlfId(2).PrtId(1).Insert();
        StoreArchive(1, 11, QStringLiteral("年度报告"), 3);
        StoreArchive(2, QVariant(), QStringLiteral("会议纪要"), 1);
    }

    // The megabyte figure is bytes divided by 1048576 with at most two decimals: 1572864 gives
    // 1.5, 123456789 gives 117.74, and 5368709120 gives 5120. The byte count is grouped by
    // thousands.
    void formatFileSize_data()
    {
        QTest::addColumn<QVariant>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("1536") << QVariant(1536) << "0 MB (1,536 字节)";
        // An integer zero and a null value both leave the digits empty inside the brackets.
        QTest::newRow("zero") << QVariant(0) << "0 MB ( 字节)";
        QTest::newRow("null") << QVariant() << "0 MB ( 字节)";
        QTest::newRow("one megabyte") << QVariant(1048576) << "1 MB (1,048,576 字节)";
        QTest::newRow("one and a half") << QVariant(1572864) << "1.5 MB (1,572,864 字节)";
        QTest::newRow("two decimals") << QVariant(qlonglong(123456789)) << "117.74 MB (123,456,789 字节)";
        QTest::newRow("under a thousand") << QVariant(999) << "0 MB (999 字节)";
        QTest::newRow("exactly a thousand") << QVariant(1000) << "0 MB (1,000 字节)";
        // Text that holds a number is read as that number.
        QTest::newRow("number text") << QVariant(QStringLiteral("2048")) << "0 MB (2,048 字节)";
        QTest::newRow("gigabytes") << QVariant(qlonglong(5368709120)) << "5120 MB (5,368,709,120 字节)";
    }
    void formatFileSize()
    {
        QFETCH(QVariant, bytes);
        QFETCH(QString, text);
        QCOMPARE(FormatFileSize(bytes), text);
    }

    // The form's size line: empty without a document, a zero for an empty one.
    void documentSizeText_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QVariant>("bytes");
        QTest::addColumn<QString>("text");
        // With no path the line stays empty, even when a size of 0 is left over.
        QTest::newRow("no document") << "" << QVariant() << "";
        QTest::newRow("no document, stale size") << "" << QVariant(0) << "";
        // Unlike FormatFileSize of an int 0, a qlonglong 0 with a path shows the digit 0.
        QTest::newRow("empty document") << "/srv/空.txt" << QVariant(qlonglong(0)) << "0 MB (0 字节)";
        QTest::newRow("size not known") << "/srv/a.pdf" << QVariant() << "0 MB ( 字节)";
        QTest::newRow("document") << "/srv/a.pdf" << QVariant(1536) << "0 MB (1,536 字节)";
    }
    void documentSizeText()
    {
        QFETCH(QString, path);
        QFETCH(QVariant, bytes);
        QFETCH(QString, text);
        QCOMPARE(DocumentSizeText(path, bytes), text);
    }

    void loadCollectRoundTrip_data()
    {
        QTest::addColumn<QVariant>("cataId");
        QTest::addColumn<QVariant>("arcdate");
        QTest::addColumn<int>("copys");
        QTest::addColumn<QVariant>("filebyte");
        QTest::addColumn<QString>("copysText");
        QTest::newRow("full") << QVariant(12) << QVariant(QDate(2013, 1, 10)) << 3
                              << QVariant(qlonglong(1536)) << "3";
        QTest::newRow("null date, no copies, no size") << QVariant(12) << QVariant() << 0 << QVariant() << "";
        QTest::newRow("no category") << QVariant() << QVariant(QDate(2000, 2, 29)) << 12
                                     << QVariant(qlonglong(0)) << "12";
    }
    // Loads a record into the form and collects it back, checking each field survives and how
    // empty values are shown in the boxes.
    void loadCollectRoundTrip()
    {
        QFETCH(QVariant, cataId);
        QFETCH(QVariant, arcdate);
        QFETCH(int, copys);
        QFETCH(QVariant, filebyte);
        QFETCH(QString, copysText);
        RArchive in;
        in.Id = 7;
        in.CataId = cataId;
        in.CataName = cataId.isNull() ? QString() : QStringLiteral("采购合同");
        in.Code = QStringLiteral("PZ-7");
        in.Name = QStringLiteral("供货合同");
        in.Arcdept = QStringLiteral("办公室");
        in.Arcman = QStringLiteral("李四");
        in.Arcdate = arcdate;
        in.Security = QStringLiteral("机密");
        in.Copys = copys;
        in.Lends = 0;
        in.Layplace = QStringLiteral("二号柜");
        in.Filepath = QStringLiteral("/srv/docs/合同.pdf");
        in.Filebyte = filebyte;
        in.Notes = QStringLiteral("第一行\n第二行");

        TArchiveEditFrm form;
        // Loading a record with a non-zero Id titles the form "修改" and puts the Id in its Tag.
        form.LoadRecord(in);
        QCOMPARE(form.windowTitle(), QStringLiteral("修改"));
        QCOMPARE(form.Tag(), 7);
        // Zero copies shows an empty box, and any other count shows its digits.
        QCOMPARE(Control<Uis::TEdit>(form, "edtCopys1")->text(), copysText);
        QCOMPARE(Control<Uis::TEdit>(form, "edtLends1")->text(), QString()); // 0 shows an empty box
        // A null filing date leaves the date check box cleared.
        QCOMPARE(Control<Uis::TDateTimePicker>(form, "edtArcdate1")->CheckBox()->isChecked(),
                 !arcdate.isNull());
        // The name box shows only the file name of the path, while the path label keeps the full
        // path.
        QCOMPARE(Control<Uis::TEdit>(form, "edtFilename1")->text(), QStringLiteral("合同.pdf"));
        QCOMPARE(Control<Uis::TLabel>(form, "txtFilepath1")->text(), in.Filepath);
        QCOMPARE(Control<Uis::TLabel>(form, "txtFileByte1")->text(),
                 filebyte.isNull() ? QString() : filebyte.toString());
        QCOMPARE(Control<Uis::TLabel>(form, "txtFileSize1")->text(), DocumentSizeText(in.Filepath, filebyte));
        QCOMPARE(Control<Uis::TEdit>(form, "edtCata1")->text(), in.CataName);

        const RArchive out = form.CollectRecord();
        QCOMPARE(out.Id, 7);
        // The category id comes back as an int whatever type it was loaded with, and it stays null
        // without a category.
        QCOMPARE(out.CataId, cataId.isNull() ? QVariant() : QVariant(cataId.toInt()));
        QCOMPARE(out.CataName, in.CataName);
        QCOMPARE(out.Code, in.Code);
        QCOMPARE(out.Name, in.Name);
        QCOMPARE(out.Arcdept, in.Arcdept);
        QCOMPARE(out.Arcman, in.Arcman);
        QCOMPARE(out.Arcdate, arcdate);
        QCOMPARE(out.Security, in.Security);
        QCOMPARE(out.Copys, copys);
        QCOMPARE(out.Lends, 0);
        QCOMPARE(out.Layplace, in.Layplace);
        QCOMPARE(out.Filepath, in.Filepath);
        // Only nullness and the number are compared, because the size may come back as a different
        // integer type.
        QCOMPARE(out.Filebyte.isNull(), filebyte.isNull());
        if (!filebyte.isNull())
            QCOMPARE(out.Filebyte.toLongLong(), filebyte.toLongLong());
        QCOMPARE(out.Notes, in.Notes);
    }

    void newArchiveAppendsRow()
    {
        ScriptedPrompter prompts;
        TArchiveList list;
        QueryAll(list);
        QCOMPARE(list.DataSet()->RecordCount(), 2);

        QString caption;
        bool dateChecked = false;
        QDate shownDate;
        QString copys;
        QString lends = QStringLiteral("?");
        bool lendVisible = true;
        // Handlers are used in the order the dialogs appear. This one serves the archive form;
        // clicking btnCata1 inside it opens the picker, which the next handler serves.
        prompts.OnDialog([&](QDialog &dialog) {
            TArchiveEditFrm &form = Form(dialog);
            caption = form.windowTitle();
            dateChecked = Control<Uis::TDateTimePicker>(form, "edtArcdate1")->CheckBox()->isChecked();
            shownDate = Control<Uis::TDateTimePicker>(form, "edtArcdate1")->AsDate().toDate();
            copys = Control<Uis::TEdit>(form, "edtCopys1")->text();
            lends = Control<Uis::TEdit>(form, "edtLends1")->text();
            // A new archive has no lendings yet, so the lending button is hidden.
            lendVisible = Control<QPushButton>(form, "btnLend1")->isVisible();
            QTest::mouseClick(Control<QPushButton>(form, "btnCata1"), Qt::LeftButton);
            Control<Uis::TEdit>(form, "edtCode1")->setText(QStringLiteral("PZ-3"));
            Control<Uis::TEdit>(form, "edtName1")->setText(QStringLiteral("采购单"));
            // Button1 saves, and the form closes once the save succeeds.
            return Click(dialog, Control<QPushButton>(form, "Button1"));
        });
        prompts.OnDialog([](QDialog &dialog) {
            auto &picker = static_cast<TCataRelEditFrm &>(dialog);
            Control<Uis::TTreeView>(picker, "TreeView3")
                ->SetSelected(
                    NodeNamed(Control<Uis::TTreeView>(picker, "TreeView3"), QStringLiteral("采购合同")));
            QTest::mouseClick(Control<QPushButton>(picker, "btnPickOk1"), Qt::LeftButton);
            return dialog.result();
        });
        // The new archive gets Id 3. It is appended as the last cached row, with the category name
        // the picker set.
        QVERIFY(list.NewArchive());
        QCOMPARE(caption, QStringLiteral("新建"));
        QVERIFY(dateChecked);
        QCOMPARE(shownDate, QDate::currentDate());
        QCOMPARE(copys, QStringLiteral("1"));
        QCOMPARE(lends, QString());
        QVERIFY(!lendVisible);
        QCOMPARE(prompts.Dialogs(), QStringList({"TArchiveEditFrm", "TCataRelEditFrm"}));

        // A new archive defaults to today's date and one copy, and it has no document size.
        QCOMPARE(Rows(list), QStringList({"1 合同类 年度报告", "2  会议纪要", "3 采购合同 采购单"}));
        const RArchive stored = Stored(3);
        QCOMPARE(stored.CataId.toInt(), 12);
        QCOMPARE(stored.CataName, QStringLiteral("采购合同"));
        QCOMPARE(stored.Copys, 1);
        QCOMPARE(stored.Arcdate.toDate(), QDate::currentDate());
        QVERIFY(stored.Filebyte.isNull());
        QVERIFY(prompts.Texts().isEmpty());
    }

    void openArchiveShowsOpenLendings()
    {
        // Archive 1 has three lendings, one of them returned, so two lendings are open.
        StoreLend(1, 1, false);
        StoreLend(2, 1, false);
        StoreLend(3, 1, true);
        ScriptedPrompter prompts;
        TArchiveList list;
        QueryAll(list);
        list.DataSet()->First();

        QList<RArchive> lent;
        QString shownLends;
        prompts.OnDialog([&](QDialog &dialog) {
            TArchiveEditFrm &form = Form(dialog);
            // Returning -1 ends the form at once when it is not in the expected state, so the
            // failure shows in the later checks.
            if (form.windowTitle() != QStringLiteral("修改") ||
                !Control<QPushButton>(form, "btnLend1")->isVisible())
                return -1;
            shownLends = Control<Uis::TEdit>(form, "edtLends1")->text();
            // The name is changed before lending, to prove the lending gets the archive as opened
            // and not the form's unsaved edits.
            Control<Uis::TEdit>(form, "edtName1")->setText(QStringLiteral("尚未保存的名称"));
            QTest::mouseClick(Control<QPushButton>(form, "btnLend1"), Qt::LeftButton);
            // Button2 cancels, so OpenArchive reports false.
            return Click(dialog, Control<QPushButton>(form, "Button2"));
        });
        QVERIFY(!list.OpenArchive([&](const RArchive &archive) { lent << archive; }));
        QCOMPARE(shownLends, QStringLiteral("2"));
        // The lending starts from the archive as it was opened, with its open lendings.
        QCOMPARE(lent.size(), 1);
        QCOMPARE(lent.first().Id, 1);
        QCOMPARE(lent.first().Lends, 2);
        QCOMPARE(lent.first().Copys, 3);
        QCOMPARE(lent.first().Name, QStringLiteral("年度报告"));
        // Cancelled: nothing changed anywhere.
        QCOMPARE(Stored(1).Name, QStringLiteral("年度报告"));
        QCOMPARE(Rows(list).first(), QStringLiteral("1 合同类 年度报告"));
    }

    // Reopens the last row, archive 2, and checks the save updates that row in place.
    void changedArchiveUpdatesItsRow()
    {
        ScriptedPrompter prompts;
        TArchiveList list;
        QueryAll(list);
        list.DataSet()->Last();
        prompts.OnDialog([](QDialog &dialog) {
            TArchiveEditFrm &form = Form(dialog);
            Control<Uis::TEdit>(form, "edtName1")->setText(QStringLiteral("会议纪要(二)"));
            // No filing date.
            Control<Uis::TDateTimePicker>(form, "edtArcdate1")->CheckBox()->setChecked(false);
            return Click(dialog, Control<QPushButton>(form, "Button1"));
        });
        QVERIFY(list.OpenArchive());
        QCOMPARE(Rows(list), QStringList({"1 合同类 年度报告", "2  会议纪要(二)"}));
        const RArchive stored = Stored(2);
        QCOMPARE(stored.Name, QStringLiteral("会议纪要(二)"));
        // Clearing the date's check box saves a null date. The document size, which is not
        // touched, keeps its 2048.
        QVERIFY(stored.Arcdate.isNull());
        QVERIFY(stored.CataId.isNull());
        QCOMPARE(stored.Filebyte.toInt(), 2048);
        // The save updated a row instead of adding one.
        QCOMPARE(StoredCount(), 2);
    }

    void badCopiesKeepsFormOpen()
    {
        ScriptedPrompter prompts;
        TArchiveList list;
        QueryAll(list);
        list.DataSet()->First();
        int firstTry = 0;
        prompts.OnDialog([&](QDialog &dialog) {
            TArchiveEditFrm &form = Form(dialog);
            Control<Uis::TEdit>(form, "edtName1")->setText(QStringLiteral("改过的"));
            // The copies text "3份" is not an integer, so the save must stop with an error and
            // leave the form open.
            Control<Uis::TEdit>(form, "edtCopys1")->setText(QStringLiteral("3份"));
            firstTry = Click(dialog, Control<QPushButton>(form, "Button1"));
            // What was typed is still there to be corrected.
            if (Control<Uis::TEdit>(form, "edtName1")->text() != QStringLiteral("改过的"))
                return -1;
            Control<Uis::TEdit>(form, "edtCopys1")->setText(QStringLiteral("4"));
            return Click(dialog, Control<QPushButton>(form, "Button1"));
        });
        QVERIFY(list.OpenArchive());
        // 99 means the first click left the form visible. Only one message was shown, and the
        // second try with "4" saved both edits.
        QCOMPARE(firstTry, 99);
        QCOMPARE(prompts.Texts(), QStringList({"\"3份\" 不是有效的整数."}));
        QCOMPARE(prompts.History().first().icon, MsgIcon::Error);
        QCOMPARE(Stored(1).Copys, 4);
        QCOMPARE(Stored(1).Name, QStringLiteral("改过的"));
    }

    // Another clerk deleted or changed the archive while the form was open: nothing is
    // written, the operator is told, the form stays open.
    void vanishedArchiveKeepsFormOpen_data()
    {
        QTest::addColumn<QString>("otherClerk");
        QTest::addColumn<QString>("message");
        QTest::newRow("deleted") << QStringLiteral("delete from archives where Id=1")
                                 << QStringLiteral(
                                        "档案没有保存: 数据库中已经没有这份档案, 它可能已被其他操作员删除.");
        QTest::newRow("changed") << QStringLiteral("update archives set Notes='别人改的' where Id=1")
                                 << QStringLiteral("档案没有保存: 打开这份档案之后, 其他操作员修改了它.\r\n"
                                                   "请取消, 刷新列表后再修改.");
    }
    // The other clerk's statement runs inside the handler, after the form has loaded the archive,
    // so it hits between load and save.
    void vanishedArchiveKeepsFormOpen()
    {
        QFETCH(QString, otherClerk);
        QFETCH(QString, message);
        ScriptedPrompter prompts;
        TArchiveList list;
        QueryAll(list);
        list.DataSet()->First();
        bool stayedOpen = false;
        prompts.OnDialog([&](QDialog &dialog) {
            TArchiveEditFrm &form = Form(dialog);
            Database->ExecSql(otherClerk);
            Control<Uis::TEdit>(form, "edtName1")->setText(QStringLiteral("无处保存"));
            // The form must still be visible after the save attempt. The handler then returns -1
            // itself, so OpenArchive reports false.
            stayedOpen = Click(dialog, Control<QPushButton>(form, "Button1")) == 99;
            return -1;
        });
        QVERIFY(!list.OpenArchive());
        QVERIFY(stayedOpen);
        // Messages are recorded with a leading "\r\n" and a trailing tab around the text.
        QCOMPARE(prompts.Texts(), QStringList{QStringLiteral("\r\n") + message + QLatin1Char('\t')});
        QCOMPARE(Rows(list).first(), QStringLiteral("1 合同类 年度报告"));
        QVERIFY(Stored(1).Name != QStringLiteral("无处保存"));
    }

    void deleteCurrent()
    {
        ScriptedPrompter prompts;
        TArchiveList list;
        QueryAll(list);
        // The lending is added after the query, so the list's cached rows are unaffected.
        StoreLend(1, 2, false);
        list.DataSet()->Last();

        // The confirmation is answered with 1, which does not delete; 0 does.
        prompts.Answer(1);
        QVERIFY(!list.DeleteCurrent());
        QCOMPARE(prompts.Texts(), QStringList({"\r\n确定要删除记录吗?\t"}));
        QCOMPARE(prompts.History().first().icon, MsgIcon::Warning);
        QCOMPARE(StoredCount(), 2);

        prompts.Answer(0);
        QVERIFY(list.DeleteCurrent());
        QCOMPARE(Rows(list), QStringList({"1 合同类 年度报告"}));
        QCOMPARE(StoredCount(), 1);
        // Its lendings stay.
        SharedRecordSet->Open(QStringLiteral("select count(*) from lends where ArcId=2"));
        QCOMPARE(SharedRecordSet->DataSet()->Field(0)->AsInteger(), 1);

        // Deleted meanwhile by someone else: nothing goes and nothing more is said.
        Database->ExecSql(QStringLiteral("delete from archives where Id=1"));
        prompts.Clear();
        prompts.Answer(0);
        QVERIFY(!list.DeleteCurrent());
        QCOMPARE(Rows(list), QStringList({"1 合同类 年度报告"}));
        QCOMPARE(prompts.Texts().size(), 1);

        // An empty list asks nothing.
        list.DataSet()->Delete();
        prompts.Clear();
        QVERIFY(!list.DeleteCurrent());
        QVERIFY(prompts.History().isEmpty());
    }

    void refreshRereads()
    {
        TArchiveList list;
        QueryAll(list);
        // Changes made behind the list's back are not seen in its cached rows until Refresh
        // queries again.
        StoreArchive(5, 12, QStringLiteral("后来的"), 1);
        Database->ExecSql(QStringLiteral("update archives set Name='改名了' where Id=1"));
        QCOMPARE(Rows(list).size(), 2);
        list.Refresh();
        QCOMPARE(Rows(list), QStringList({"1 合同类 改名了", "2  会议纪要", "5 采购合同 后来的"}));
    }

    void chooseDocument()
    {
        // A real 1536-byte file is written so the form can read its size.
        const QString path = m_files.filePath(QStringLiteral("扫描件.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1536, 'x'));
        file.close();

        ScriptedPrompter prompts;
        TArchiveEditFrm form;
        form.LoadRecord(Stored(1));
        // The scripted answer stands in the file dialog's choice, and Button3 opens that dialog.
        prompts.Answer(path);
        QTest::mouseClick(Control<QPushButton>(form, "Button3"), Qt::LeftButton);
        QCOMPARE(Control<Uis::TEdit>(form, "edtFilename1")->text(), QStringLiteral("扫描件.pdf"));
        QCOMPARE(Control<Uis::TLabel>(form, "txtFilepath1")->text(), path);
        QCOMPARE(Control<Uis::TLabel>(form, "txtFileByte1")->text(), QStringLiteral("1536"));
        QCOMPARE(Control<Uis::TLabel>(form, "txtFileSize1")->text(), QStringLiteral("0 MB (1,536 字节)"));
        const RArchive collected = form.CollectRecord();
        QCOMPARE(collected.Filepath, path);
        QCOMPARE(collected.Filebyte.toLongLong(), 1536);

        // Cancelling the file dialog changes nothing.
        prompts.Answer(QVariant());
        QTest::mouseClick(Control<QPushButton>(form, "Button3"), Qt::LeftButton);
        QCOMPARE(Control<Uis::TLabel>(form, "txtFilepath1")->text(), path);

        // A file that cannot be read: the error is shown and only the name box has moved on.
        const QString gone = m_files.filePath(QStringLiteral("已删除.doc"));
        prompts.Answer(gone);
        QTest::mouseClick(Control<QPushButton>(form, "Button3"), Qt::LeftButton);
        QCOMPARE(prompts.Texts().size(), 1);
        QVERIFY(prompts.LastText().contains(QStringLiteral("已删除.doc")));
        QVERIFY2(prompts.LastText().contains(QStringLiteral("无法打开文件")) &&
                     prompts.LastText().contains(QStringLiteral("文件不存在")),
                 qPrintable(prompts.LastText()));
        QCOMPARE(Control<Uis::TEdit>(form, "edtFilename1")->text(), QStringLiteral("已删除.doc"));
        QCOMPARE(Control<Uis::TLabel>(form, "txtFilepath1")->text(), path);
        QCOMPARE(Control<Uis::TLabel>(form, "txtFileByte1")->text(), QStringLiteral("1536"));
    }

    // "打印卡片" of a stored archive prints it as stored, with its lendings, through the card's
    // group; a new archive has no card yet.
    void cardPrintsTheStoredArchive()
    {
        // One returned lending, with its return date, and one open lending, so the card shows both
        // states and the total of two.
        StoreLend(1, 1, true);
        StoreLend(2, 1, false);
        // Loads the super user as the current operator.
        CurrentOperator->LoadByLoginId(SuperUserId); // printing needs its right
        ScriptedPrompter prompts;
        int group = 0;
        QStringList texts;
        QString error;
        // The handler takes the chooser's group, loads the group's only template (OpenGroup
        // returning 1), prepares it and gathers the text of every page. It then rejects the
        // chooser.
        prompts.OnDialog([&](QDialog &shown) {
            auto &chooser = dynamic_cast<TReporterFrm &>(shown);
            group = chooser.GroupId();
            TRepSet templates;
            if (templates.OpenGroup(ArchiveCardReportGroup) == 1) {
                chooser.Reper()->LoadReport(templates.IdField()->AsInteger());
                if (chooser.Reper()->Report().Prepare(&error))
                    for (int p = 0; p < chooser.Reper()->Report().PageCount(); ++p)
                        texts << chooser.Reper()->Report().PageTexts(p);
            }
            return int(QDialog::Rejected);
        });
        TArchiveEditFrm form;
        form.LoadRecord(Stored(1));
        auto *card = form.findChild<QPushButton *>(QStringLiteral("btnCard1"));
        QVERIFY(card && card->isVisibleTo(&form));
        // An unsaved name is typed before printing. Its absence from the card shows the card reads
        // the stored archive.
        Control<Uis::TEdit>(form, "edtName1")->setText(QStringLiteral("未保存的名称"));
        QTest::mouseClick(card, Qt::LeftButton);
        QCOMPARE(group, ArchiveCardReportGroup);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QString &expected :
             {QStringLiteral("档案卡片"), QStringLiteral("PZ-1"), QStringLiteral("年度报告"),
              QStringLiteral("合同类"), QStringLiteral("一号柜"), QStringLiteral("未还"),
              QStringLiteral("2013-03-09"), QStringLiteral("共 2 次借阅")})
            QVERIFY2(texts.contains(expected),
                     qPrintable(expected + QLatin1Char('|') + texts.join(QLatin1Char('|'))));
        QVERIFY(!texts.contains(QStringLiteral("未保存的名称")));
        // The borrower appears once for each of the two lendings.
        QCOMPARE(texts.count(QStringLiteral("张三")), 2);

        TArchiveEditFrm fresh;
        // A default record has no stored archive, so the card button stays hidden.
        fresh.LoadRecord(RArchive());
        QVERIFY(!fresh.findChild<QPushButton *>(QStringLiteral("btnCard1"))->isVisibleTo(&fresh));
    }

    void openDocumentAndFolder()
    {
        const QString path = m_files.filePath(QStringLiteral("目录.txt"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        ScriptedPrompter prompts;
        TArchiveEditFrm form;
        RArchive archive = Stored(1);
        archive.Filepath = path;
        form.LoadRecord(archive);
        // Collects the texts of the history entries of kind "url", which are the addresses the
        // form asked the desktop to open.
        const auto urls = [&] {
            QStringList list;
            for (const ScriptedPrompter::Shown &shown : prompts.History())
                if (shown.kind == QLatin1String("url"))
                    list << shown.text;
            return list;
        };
        // A single click on the file name box opens the document.
        QTest::mouseClick(Control<Uis::TEdit>(form, "edtFilename1"), Qt::LeftButton);
        QCOMPARE(urls(), QStringList({QUrl::fromLocalFile(path).toString()}));
        // A double click opens the document once.
        prompts.Clear();
        // A double click sends a click and then a double click, yet it must open the document only
        // once.
        DoubleClick(Control<Uis::TEdit>(form, "edtFilename1"));
        QCOMPARE(urls().size(), 1);

        prompts.Clear();
        // Button4 opens the folder that holds the document.
        QTest::mouseClick(Control<QPushButton>(form, "Button4"), Qt::LeftButton);
        QCOMPARE(urls(), QStringList({QUrl::fromLocalFile(m_files.path()).toString()}));

        // The document has gone since it was recorded.
        QVERIFY(QFile::remove(path));
        prompts.Clear();
        QTest::mouseClick(Control<Uis::TEdit>(form, "edtFilename1"), Qt::LeftButton);
        // A document that no longer exists gives a warning and opens no address.
        QVERIFY(urls().isEmpty());
        QCOMPARE(prompts.Texts(), QStringList({QStringLiteral("\r\n%1 不存在!").arg(path)}));
        QCOMPARE(prompts.History().first().icon, MsgIcon::Warning);

        // No document at all: a click does nothing.
        archive.Filepath = QStringLiteral("   ");
        // A path of spaces counts as no document, so a click shows nothing.
        form.LoadRecord(archive);
        prompts.Clear();
        QTest::mouseClick(Control<Uis::TEdit>(form, "edtFilename1"), Qt::LeftButton);
        QVERIFY(prompts.History().isEmpty());
    }

    // Without a program on the desktop that opens it, the document and its folder each give
    // a warning naming what could not be opened.
    void openFailureSaysSo()
    {
        const QString path = m_files.filePath(QStringLiteral("无程序打开.xyz"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ScriptedPrompter prompts;
        // The prompter reports that no program is installed to open files, so both opens fail and
        // each gives a warning.
        prompts.SetOpenerInstalled(false);
        TArchiveEditFrm form;
        RArchive archive = Stored(1);
        archive.Filepath = path;
        form.LoadRecord(archive);
        QTest::mouseClick(Control<Uis::TEdit>(form, "edtFilename1"), Qt::LeftButton);
        QCOMPARE(prompts.Texts().size(), 1);
        QVERIFY2(prompts.LastText().contains(QStringLiteral("无法打开 ") + path),
                 qPrintable(prompts.LastText()));
        QTest::mouseClick(Control<QPushButton>(form, "Button4"), Qt::LeftButton);
        QCOMPARE(prompts.Texts().size(), 2);
        QVERIFY2(prompts.LastText().contains(QStringLiteral("无法打开文件夹 ") + m_files.path()),
                 qPrintable(prompts.LastText()));
        QCOMPARE(prompts.History().last().icon, MsgIcon::Warning);
    }

    // One file dragged onto the form, onto a text box too, becomes the document, as if chosen
    // with "..."; a folder or several files are not taken, and the box keeps its text.
    void dropAttachesDocument_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("dropped"); // "file", "folder" or "two files"
        QTest::newRow("file on the form") << "form"
                                          << "file";
        QTest::newRow("file on the name box") << "edtName1"
                                              << "file";
        QTest::newRow("file on the notes") << "edtNotes1"
                                           << "file";
        QTest::newRow("folder") << "edtName1"
                                << "folder";
        QTest::newRow("two files") << "form"
                                   << "two files";
    }
    void dropAttachesDocument()
    {
        QFETCH(QString, target);
        QFETCH(QString, dropped);
        const QString path = m_files.filePath(QStringLiteral("拖入的 文件.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1536, 'x'));
        file.close();
        ScriptedPrompter prompts;
        TArchiveEditFrm form;
        RArchive archive = Stored(1);
        archive.Filepath.clear();
        archive.Filebyte = QVariant();
        form.LoadRecord(archive);
        const QString name = Control<Uis::TEdit>(form, "edtName1")->text();
        // The target is either the form itself or a named child box.
        QWidget *on = target == QLatin1String("form") ? static_cast<QWidget *>(&form)
                                                      : form.findChild<QWidget *>(target);
        QVERIFY(on);
        // A plain-text edit takes drag and drop events on its viewport, so the events go there.
        if (auto *notes = qobject_cast<QPlainTextEdit *>(on))
            on = notes->viewport();
        QMimeData data;
        // One file, the folder, or the same file twice, depending on the row.
        QList<QUrl> urls{QUrl::fromLocalFile(dropped == QLatin1String("folder") ? m_files.path() : path)};
        if (dropped == QLatin1String("two files"))
            urls << QUrl::fromLocalFile(path);
        data.setUrls(urls);
        const QPoint at(2, 2);
        // The enter event is sent first because a drop counts only after its enter event was
        // accepted. The enter event's acceptance is what the test checks.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &enter);
        QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &drop);
        // Only a single file is taken. Then the path, the name and the size are set as if chosen
        // with "...", and nothing is asked or shown.
        const bool taken = dropped == QLatin1String("file");
        QCOMPARE(enter.isAccepted(), taken);
        QCOMPARE(Control<Uis::TLabel>(form, "txtFilepath1")->text(), taken ? path : QString());
        QCOMPARE(Control<Uis::TEdit>(form, "edtFilename1")->text(),
                 taken ? QStringLiteral("拖入的 文件.pdf") : QString());
        QCOMPARE(Control<Uis::TLabel>(form, "txtFileSize1")->text(),
                 taken ? QStringLiteral("0 MB (1,536 字节)") : QString());
        // The box under the drop keeps its text, so the dropped address is not typed into it.
        QCOMPARE(Control<Uis::TEdit>(form, "edtName1")->text(), name);
        QVERIFY(prompts.History().isEmpty());
        if (taken)
            QCOMPARE(form.CollectRecord().Filepath, path);
    }

    void combosOfferStoredValues()
    {
        // Archive 3 adds a second security value and a second place to the two archives from init.
        StoreArchive(3, 11, QStringLiteral("第三份"), 1);
        Database->ExecSql(
            QStringLiteral("update archives set Security='绝密', Layplace='三号柜' where Id=3"));
        TArchiveEditFrm form;
        QStringList securities;
        for (int i = 0; i < Control<Uis::TComboBox>(form, "edtSecurity1")->count(); ++i)
            securities << Control<Uis::TComboBox>(form, "edtSecurity1")->itemText(i);
        securities.sort();
        QCOMPARE(securities, QStringList({"秘密", "绝密"}));
        QCOMPARE(Control<Uis::TComboBox>(form, "edtLayplace1")->count(), 2);
        // No archive has a department or a person set, so those combos stay empty; null values add
        // no item.
        QCOMPARE(Control<Uis::TComboBox>(form, "edtArcdept1")->count(), 0);
        QCOMPARE(Control<Uis::TComboBox>(form, "edtArcman1")->count(), 0);
    }

    // Every caption and control is whole, at the designed size and with a font half as large
    // again; the form grows to fit rather than cutting them.
    void nothingClipped()
    {
        TArchiveEditFrm form;
        RArchive archive = Stored(1);
        // A size of 123456789 gives the longer size text, "117.74 MB (123,456,789 字节)", so width
        // is tested against it.
        archive.Filebyte = qlonglong(123456789);
        form.LoadRecord(archive);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The designed 452 x 470, a little wider for the card button of a stored archive.
        QCOMPARE(form.height(), 470);
        QVERIFY(form.width() >= 452 && form.width() <= 520);
        QVERIFY2(Clipped(&form).isEmpty(), qPrintable(Clipped(&form).join('\n')));

        const int buttonHeight = Control<QPushButton>(form, "Button1")->height();
        EnlargeFont(form);
        // Layout follows the font change later, so the check waits until the button has grown.
        QTRY_VERIFY(Control<QPushButton>(form, "Button1")->height() > buttonHeight);
        QVERIFY2(Clipped(&form).isEmpty(), qPrintable(Clipped(&form).join('\n')));
        // The memo takes what the window has to spare.
        const int memoHeight = Control<Uis::TMemo>(form, "edtNotes1")->height();
        // All 100 extra pixels of height must go to the memo.
        form.resize(form.width(), form.height() + 100);
        QTRY_COMPARE(Control<Uis::TMemo>(form, "edtNotes1")->height(), memoHeight + 100);
    }

    // The code box has the focus as the form opens, in the focus colour; Tab gives it its
    // own colour back.
    void firstBoxGivesBackFocusColour()
    {
        ScriptedPrompter prompts;
        TArchiveEditFrm form;
        form.LoadRecord(Stored(1));
        const QColor before = Control<Uis::TEdit>(form, "edtCode1")->palette().color(QPalette::Base);
        bool active = false;
        QColor focused;
        QColor left;
        // The form itself is the dialog, so focus and colours are checked inside the handler while
        // it runs modally.
        prompts.OnDialog([&](QDialog &dialog) {
            active = QTest::qWaitForWindowActive(&dialog);
            focused = Control<Uis::TEdit>(form, "edtCode1")->hasFocus()
                          ? Control<Uis::TEdit>(form, "edtCode1")->palette().color(QPalette::Base)
                          : QColor();
            // Tab from the code box must move the focus to the name box and restore the code box's
            // own colour.
            QTest::keyClick(Control<Uis::TEdit>(form, "edtCode1"), Qt::Key_Tab);
            left = Control<Uis::TEdit>(form, "edtName1")->hasFocus()
                       ? Control<Uis::TEdit>(form, "edtCode1")->palette().color(QPalette::Base)
                       : QColor();
            return int(QDialog::Rejected);
        });
        form.ShowModal();
        QVERIFY(active);
        QCOMPARE(focused, Control<Uis::TEdit>(form, "edtCode1")->ColorOnEnter());
        QCOMPARE(left, before);
    }

    // Tab walks the boxes from the code down to the buttons, passing the read-only ones by and
    // going on from the notes without typing into them.
    void tabOrder()
    {
        TArchiveEditFrm form;
        form.LoadRecord(Stored(1));
        form.show();
        QApplication::setActiveWindow(&form);
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // The controls Tab reaches from `start` until `last`; a date box, which Tab also walks
        // through section by section, counts once.
        const auto walk = [](QWidget *start, const QString &last) {
            start->setFocus();
            QStringList visited;
            for (int i = 0; i < 60 && visited.value(visited.size() - 1) != last; ++i) {
                QWidget *focus = QApplication::focusWidget();
                // Date and combo boxes hold the focus in an unnamed part.
                while (focus && focus->objectName().isEmpty())
                    focus = focus->parentWidget();
                const QString name = focus ? focus->objectName() : QString();
                if (visited.value(visited.size() - 1) != name)
                    visited << name;
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            return visited;
        };
        const QString notes = Control<Uis::TMemo>(form, "edtNotes1")->toPlainText();
        QCOMPARE(walk(Control<Uis::TEdit>(form, "edtCode1"), QStringLiteral("btnCata1")),
                 QStringList({"edtCode1", "edtName1", "edtArcdate1", "edtCopys1", "edtSecurity1",
                              "edtLayplace1", "Button3", "Button4", "edtArcdept1", "edtArcman1", "edtNotes1",
                              "btnLend1", "Button1", "Button2", "btnCata1"}));
        // The notes are unchanged, so Tab left the memo instead of typing a tab into it.
        QCOMPARE(Control<Uis::TMemo>(form, "edtNotes1")->toPlainText(), notes);
        // The retention period came after the history.
        QCOMPARE(walk(Control<QPushButton>(form, "btnCata1"), QStringLiteral("edtRetention1")),
                 QStringList({"btnCata1", "btnHistory1", "edtRetention1"}));

        // The filing date's check box is reached going forward, before its date; a cleared
        // box passes the date by.
        for (const bool dated : {true, false}) {
            // The check is made with the date both checked and cleared: a checked box goes on to
            // the date editor, a cleared one on to the copies box.
            Control<Uis::TDateTimePicker>(form, "edtArcdate1")->SetChecked(dated);
            Control<Uis::TEdit>(form, "edtName1")->setFocus();
            QTest::keyClick(Control<Uis::TEdit>(form, "edtName1"), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(),
                     Control<Uis::TDateTimePicker>(form, "edtArcdate1")->CheckBox());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(
                QApplication::focusWidget(),
                dated ? static_cast<QWidget *>(Control<Uis::TDateTimePicker>(form, "edtArcdate1")->Editor())
                      : Control<Uis::TEdit>(form, "edtCopys1"));
        }
    }

    // A new archive takes the period of its category, or of the nearest parent that has one,
    // until another is chosen; a stored archive shows its own; the chosen period is saved.
    void retentionPeriod()
    {
        // The period is set on category 11. Category 12 inherits it through its parent, but asking
        // with false returns only its own period, which is empty.
        QVERIFY(CategoryGateway(*Database).SetDefaultRetention(11, QStringLiteral("D30")));
        QCOMPARE(CategoryGateway(*Database).DefaultRetention(12), QStringLiteral("D30"));
        QCOMPARE(CategoryGateway(*Database).DefaultRetention(12, false), QString());
        TArchiveEditFrm form;
        auto *period = form.findChild<QComboBox *>(QStringLiteral("edtRetention1"));
        QVERIFY(period);
        // The period combo offers four choices. Code "D30" shows as "定期30年", and choosing "永久"
        // collects code "Y".
        QCOMPARE(period->count(), 4);
        RArchive fresh;
        fresh.CataId = 12;
        // A new record with category 12 takes the inherited period.
        form.LoadRecord(fresh);
        QCOMPARE(period->currentText(), QStringLiteral("定期30年"));
        period->setCurrentIndex(period->findText(QStringLiteral("永久")));
        QCOMPARE(form.CollectRecord().Retention, QStringLiteral("Y"));

        // A stored archive keeps its own period: none at first, then "D10" after a save.
        RArchive stored = Stored(2);
        QCOMPARE(stored.Retention, QString());
        stored.Retention = QStringLiteral("D10");
        QVERIFY(ArchiveGateway(*Database).SaveArchive(stored));
        form.LoadRecord(Stored(2));
        QCOMPARE(period->currentText(), QStringLiteral("定期10年"));
        QCOMPARE(form.CollectRecord().Retention, QStringLiteral("D10"));
        // The list shows the period as text.
        TArchiveList list;
        QueryAll(list);
        TDataSet &rows = *list.DataSet();
        // The second row, archive 2, shows the saved period as text under its display label.
        QCOMPARE(rows.DisplayTextAt(1, rows.FieldByName(QStringLiteral("RetentionText"))->Index()),
                 QStringLiteral("定期10年"));
        QCOMPARE(rows.FieldByName(QStringLiteral("RetentionText"))->DisplayLabel(),
                 QStringLiteral("保管期限"));
    }

private:
    // One temporary folder serves every slot for the files they write.
    QTemporaryDir m_files;
};

PZ_TEST(TArchiveEditTest)
#include "tst_archiveedit.moc"
