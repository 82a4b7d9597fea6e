// The category window in its four modes, driven as the operator would on a real SQLite
// database: the settings tool buttons with their questions and status line, the adjustment
// tree with its refused drops and the renumbering on OK, the edit mode and the picker.

#include "ArchiveGateway.h"
#include "CategoryWindow.h"
#include "Controls.h"
#include "Database.h"
#include "LayoutCheck.h"
#include "ModulesFixture.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolBar>

#include <optional>

using LayoutCheck::Clipped;
using LayoutCheck::EnlargeFont;

namespace {

// One row written straight into the catas table, with no window involved: Id is the row key, SlfId
// the category's own ordering number, PrtId the SlfId (not the Id) of its parent, and Code the
// dotted chain of SlfIds from the top down.
struct StoredCata
{
    int Id;
    // For C under B under A this is "1.2.3.". Rows added through the window carry a provisional
    // form with an extra dot, such as "1..5." (see settingsAdd).
    const char *Code;
    const char *Name;
    int SlfId;
    // Zero means the category sits at the top level; B's 1 points at A's SlfId 1, not at A's Id
    // 11.
    int PrtId;
};

// Writes exactly the given rows. An empty list leaves the table empty, which the "empty" status
// case relies on.
void StoreCatas(std::initializer_list<StoredCata> catas)
{
    // Clears the table first, so rows from init or from an earlier test never mix with the given
    // ones.
    Database->ExecSql(QStringLiteral("delete from catas"));
    // Each row gets an empty note, so the window shows no remark for rows stored here.
    for (const StoredCata &cata : catas)
        TestRows::Cata(cata.Id)
            .Code(QString::fromUtf8(cata.Code))
            .Name(QString::fromUtf8(cata.Name))
            .Note("")
            .SlfId(cata.SlfId)
            .PrtId(cata.PrtId)
            .Insert();
}

// A(B(C)), D in the canonical numbering.
void StoreSample()
{
    // Ids 11–14 differ from SlfIds 1–4, so an expected row such as "12 B 2 1 1.2." shows both
    // numbers apart, and any renumbering that touches only SlfId and Code is visible.
    StoreCatas(
        {{11, "1.", "A", 1, 0}, {12, "1.2.", "B", 2, 1}, {13, "1.2.3.", "C", 3, 2}, {14, "4.", "D", 4, 0}});
}

// "Id Name SlfId PrtId Code" of every stored category in SlfId order.
QStringList Stored()
{
    // One string per row. A blank name leaves two spaces in a row, as in "2  2 1 1.2." in
    // adjustBlankNameKeepsWindowOpen.
    QStringList rows;
    TCataSet catas;
    catas.LoadAll();
    // Walks the loaded data set from First until Eof, reading one category per step.
    for (catas.DataSet()->First(); !catas.DataSet()->Eof(); catas.DataSet()->Next()) {
        const RCata cata = catas.ReadCata();
        rows << QStringLiteral("%1 %2 %3 %4 %5")
                    .arg(cata.Id)
                    .arg(cata.Name)
                    .arg(cata.SlfId)
                    .arg(cata.PrtId)
                    .arg(cata.Code);
    }
    return rows;
}

// Returns the first node whose column-0 text matches, or nullptr if none does. The checks for "E"
// and "全部" depend on that nullptr, and the sample keeps names unique so the first match is the
// only one.
QTreeWidgetItem *NodeNamed(Uis::TTreeView *tree, const QString &name)
{
    for (QTreeWidgetItem *node : tree->Nodes())
        if (node->text(0) == name)
            return node;
    return nullptr;
}

// Each entry is "name<parent", and a top-level node has nothing after '<'. Taking the list before
// and after an action detects any move, reparenting or reordering, e.g. "C<B" turning into "C<D".
QStringList Shape(Uis::TTreeView *tree)
{
    QStringList shape;
    for (QTreeWidgetItem *node : tree->Nodes())
        shape << node->text(0) + QLatin1Char('<') + (node->parent() ? node->parent()->text(0) : QString());
    return shape;
}

// Dialogs handed to OnDialog arrive as plain QDialog. This throws std::runtime_error instead of
// returning null, so no Control lookup runs on a dialog of another type.
TCataRelEditFrm &Frm(QDialog &dialog)
{
    auto *frm = qobject_cast<TCataRelEditFrm *>(&dialog);
    if (!frm)
        throw std::runtime_error("not a category window");
    return *frm;
}

// Clicks a button of a shown window and answers how the window ended (Rejected while open).
int Click(QDialog &dialog, QPushButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton);
    // A button that leaves the window open reports Rejected here. Tests that must tell "still
    // open" apart from "cancelled" therefore check isVisible themselves and return 99.
    return dialog.isVisible() ? int(QDialog::Rejected) : dialog.result();
}

// Queues an edit window that types the name and note and presses OK.
void QueueEdit(ScriptedPrompter &prompts, const QString &name, const QString &note,
               QString *caption = nullptr)
{
    // Captures by value because the handler runs later, while the window is modal inside
    // trigger(), after this function has returned. Only the caption pointer is shared, so its
    // target must outlive that dialog.
    prompts.OnDialog([=](QDialog &dialog) {
        TCataRelEditFrm &edit = Frm(dialog);
        if (caption)
            *caption = edit.windowTitle();
        Control<Uis::TEdit>(edit, "edtName1")->setText(name);
        Control<Uis::TMemo>(edit, "edtMemo1")->SetText(note);
        return Click(dialog, Control<QPushButton>(edit, "btnEditOk1"));
    });
}

} // namespace

// Each slot opens windows in one of the four modes through the Create factories and drives them
// directly. ScriptedPrompter handlers stand in for the operator on every nested modal window, and
// Stored() reads the table back after each step.
class TCataEditTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:
    // One fresh SQLite database serves the whole run; init() below resets its rows before each
    // slot.
    void initTestCase() { QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("cataedit"))); }
    // Restores A(B(C)), D before every slot, so slots that delete, add or renumber rows leave
    // nothing behind for the next.
    void init() { StoreSample(); }

    void settingsStatusLine_data()
    {
        // Selects which rows settingsStatusLine stores. Shape 1 stores nothing itself and keeps
        // the sample from init.
        QTest::addColumn<int>("shape");
        QTest::addColumn<QString>("status");
        // Worked example: A(B), C has 3 categories, and the deepest sub-level is 1 (B under A). In
        // the sample, C under B gives 2.
        QTest::newRow("A(B), C") << 0 << "总共 3 个类别, 分 1 层子类";
        QTest::newRow("A(B(C)), D") << 1 << "总共 4 个类别, 分 2 层子类";
        QTest::newRow("no sub-categories") << 2 << "总共 2 个类别, 分 0 层子类";
        QTest::newRow("empty") << 3 << "总共 0 个类别, 分 0 层子类";
    }
    void settingsStatusLine()
    {
        QFETCH(int, shape);
        QFETCH(QString, status);
        // Case 1 falls through to default, so it runs on the four sample rows.
        switch (shape) {
        case 0:
            StoreCatas({{1, "1.", "A", 1, 0}, {2, "1.2.", "B", 2, 1}, {3, "3.", "C", 3, 0}});
            break;
        case 2:
            StoreCatas({{1, "1.", "A", 1, 0}, {3, "3.", "C", 3, 0}});
            break;
        case 3:
            StoreCatas({});
            break;
        default:
            break;
        }
        const auto frm = TCataRelEditFrm::CreateSettings(nullptr);
        QCOMPARE(frm->windowTitle(), QStringLiteral("档案分类设置"));
        QCOMPARE(Control<Uis::TLabel>(frm, "lblListStatus1")->text(), status);
        // Opening the window and filling the tree does not count as a change.
        QVERIFY(!frm->Changed());
        // Collects the toolbar as one list, with "-" for each separator, so the order of buttons
        // and separators is compared in one step.
        const QStringList tools = [&] {
            QStringList list;
            for (QAction *action : Control<QToolBar>(frm, "ToolBar1")->actions())
                list << (action->isSeparator() ? QStringLiteral("-") : action->text());
            return list;
        }();
        QCOMPARE(tools, QStringList({"添加", "修改", "-", "删除", "-", "移动", "-", "  退出  "}));
    }

    void settingsAdd()
    {
        // Records every message text and dialog while the window runs, and feeds the queued
        // handlers to nested modal windows in order.
        ScriptedPrompter prompts;
        const auto frm = TCataRelEditFrm::CreateSettings(nullptr);
        // Under the selected category.
        Control<Uis::TTreeView>(frm, "TreeView2")
            ->SetSelected(NodeNamed(Control<Uis::TTreeView>(frm, "TreeView2"), QStringLiteral("A")));
        QString caption;
        // Queued before trigger() because the edit window opens modally inside it.
        QueueEdit(prompts, QStringLiteral("E"), QStringLiteral("新的"), &caption);
        Control<QAction>(frm, "actAdd1")->trigger();
        QCOMPARE(caption, QStringLiteral("添加分类"));
        // Worked example: the next Id is 15 and the next SlfId 5, the parent is A (SlfId 1), and
        // the provisional code is the parent's "1." followed by ".5.", giving "1..5.".
        QVERIFY(Stored().contains(QStringLiteral("15 E 5 1 1..5.")));
        QTreeWidgetItem *e = NodeNamed(Control<Uis::TTreeView>(frm, "TreeView2"), QStringLiteral("E"));
        QVERIFY(e);
        QCOMPARE(e->parent()->text(0), QStringLiteral("A"));
        QCOMPARE(Uis::TTreeView::NodeData(e)->Note, QStringLiteral("新的"));
        // 5 categories now, and the deepest level stays 2 because E sits at the same depth as B.
        QCOMPARE(Control<Uis::TLabel>(frm, "lblListStatus1")->text(),
                 QStringLiteral("总共 5 个类别, 分 2 层子类"));
        QVERIFY(frm->Changed());

        // With nothing selected the new category goes to the top.
        Control<Uis::TTreeView>(frm, "TreeView2")->SetSelected(nullptr);
        QueueEdit(prompts, QStringLiteral("F"), QString());
        Control<QAction>(frm, "actAdd1")->trigger();
        // Top level: Id 16, SlfId 6, PrtId 0, and the code is just ".6." since there is no parent
        // code in front.
        QVERIFY(Stored().contains(QStringLiteral("16 F 6 0 .6.")));
        QCOMPARE(NodeNamed(Control<Uis::TTreeView>(frm, "TreeView2"), QStringLiteral("F"))->parent(),
                 nullptr);

        // Cancelling the edit window stores nothing.
        prompts.OnDialog([](QDialog &dialog) {
            return Click(dialog, Control<QPushButton>(Frm(dialog), "btnEditCancel1"));
        });
        Control<QAction>(frm, "actAdd1")->trigger();
        // Still the six rows from the two adds above.
        QCOMPARE(Stored().size(), 6);
        // Cancelling raises no message box either.
        QVERIFY(prompts.Texts().isEmpty());
    }

    void settingsModify()
    {
        ScriptedPrompter prompts;
        const auto frm = TCataRelEditFrm::CreateSettings(nullptr);
        // With no selection, Modify shows only an information message and opens no edit window.
        Control<Uis::TTreeView>(frm, "TreeView2")->SetSelected(nullptr);
        Control<QAction>(frm, "actModify1")->trigger();
        QCOMPARE(prompts.Texts(), QStringList({"\r\n请选择一个类别再修改\t"}));
        QCOMPARE(prompts.History().first().icon, MsgIcon::Information);
        QVERIFY(prompts.Dialogs().isEmpty());

        Control<Uis::TTreeView>(frm, "TreeView2")
            ->SetSelected(NodeNamed(Control<Uis::TTreeView>(frm, "TreeView2"), QStringLiteral("B")));
        QString caption;
        QString shownName;
        prompts.OnDialog([&](QDialog &dialog) {
            TCataRelEditFrm &edit = Frm(dialog);
            caption = edit.windowTitle();
            shownName = Control<Uis::TEdit>(edit, "edtName1")->text();
            Control<Uis::TEdit>(edit, "edtName1")->setText(QStringLiteral("乙"));
            Control<Uis::TMemo>(edit, "edtMemo1")->SetText(QStringLiteral("改过"));
            return Click(dialog, Control<QPushButton>(edit, "btnEditOk1"));
        });
        // The handler reads the name the window shows before replacing it, proving that B's data
        // was loaded into it.
        Control<QAction>(frm, "actModify1")->trigger();
        QCOMPARE(caption, QStringLiteral("修改分类"));
        QCOMPARE(shownName, QStringLiteral("B"));
        // Id, SlfId, PrtId and Code of B stay as they were; only the name (and note) change.
        QVERIFY(Stored().contains(QStringLiteral("12 乙 2 1 1.2.")));
        // The node is renamed in place and stays selected.
        QCOMPARE(Control<Uis::TTreeView>(frm, "TreeView2")->Selected()->text(0), QStringLiteral("乙"));
        QCOMPARE(Control<Uis::TTreeView>(frm, "TreeView2")->SelectedData()->Note, QStringLiteral("改过"));
        QVERIFY(frm->Changed());
    }

    // The default retention period of a category is set in its edit window, shown there again
    // and logged as a change of the category.
    void settingsRetentionPeriod()
    {
        ScriptedPrompter prompts;
        const auto frm = TCataRelEditFrm::CreateSettings(nullptr);
        Control<Uis::TTreeView>(frm, "TreeView2")
            ->SetSelected(NodeNamed(Control<Uis::TTreeView>(frm, "TreeView2"), QStringLiteral("B")));
        // B's stored Id (12), taken from the node's data, so the retention lookups below query the
        // same row the window edits.
        const int id = Control<Uis::TTreeView>(frm, "TreeView2")->SelectedData()->Id;
        // Queues a handler that records the period currently shown in the edit window (when
        // asked), picks the given text and presses OK. It then triggers Modify on the selected B.
        const auto choose = [&](const QString &text, QString *shown) {
            prompts.OnDialog([=](QDialog &dialog) {
                auto *period = dialog.findChild<QComboBox *>(QStringLiteral("edtRetention1"));
                if (shown)
                    *shown = period->currentText();
                period->setCurrentIndex(period->findText(text));
                return Click(dialog, Control<QPushButton>(Frm(dialog), "btnEditOk1"));
            });
            Control<QAction>(frm, "actModify1")->trigger();
        };
        // "?" is a sentinel: the first check proves the handler really wrote an empty text over
        // it.
        QString shown = QStringLiteral("?");
        choose(QStringLiteral("定期30年"), &shown);
        QCOMPARE(shown, QString());
        // The first choice is stored as "D30". The second pass then shows that period again before
        // switching it to "Y".
        QCOMPARE(CategoryGateway(*Database).DefaultRetention(id, false), QStringLiteral("D30"));
        choose(QStringLiteral("永久"), &shown);
        QCOMPARE(shown, QStringLiteral("定期30年"));
        QCOMPARE(CategoryGateway(*Database).DefaultRetention(id, false), QStringLiteral("Y"));
        // The newest oplog row for catas holds only the changed field as JSON, not the whole
        // category.
        SharedRecordSet->Open(
            QStringLiteral("select NewValues from oplog where TableName='catas' order by Id desc"));
        QCOMPARE(SharedRecordSet->DataSet()->Field(0)->AsString(), QStringLiteral("{\"Retention\":\"Y\"}"));
    }

    // The settings tree takes the focus as the window opens, which makes its first node
    // current without highlighting it. Nothing is selected then: deleting offers nothing,
    // adding files the new category at the top, changing asks for a category first.
    void settingsWithoutSelection_data()
    {
        QTest::addColumn<QString>("command");
        // The message texts expected while the command runs; empty means no message box at all.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("stored");
        const QStringList sample{"11 A 1 0 1.", "12 B 2 1 1.2.", "13 C 3 2 1.2.3.", "14 D 4 0 4."};
        QTest::newRow("删除") << "delete" << QStringList() << sample;
        // The add row expects E at the top as Id 15, SlfId 5, PrtId 0 and code ".5.".
        QTest::newRow("添加") << "add" << QStringList() << (QStringList(sample) << "15 E 5 0 .5.");
        QTest::newRow("修改") << "modify" << QStringList{"\r\n请选择一个类别再修改\t"} << sample;
    }
    void settingsWithoutSelection()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, stored);
        ScriptedPrompter prompts;
        const auto frm = TCataRelEditFrm::CreateSettings(nullptr);
        bool active = false;
        QString current;
        bool highlighted = true;
        // This first handler serves the settings window itself, opened by ShowModal below. It
        // records focus and highlight state, then runs the command from inside the open window.
        prompts.OnDialog([&](QDialog &dialog) {
            active = QTest::qWaitForWindowActive(&dialog);
            Uis::TTreeView *tree = Control<Uis::TTreeView>(frm, "TreeView2");
            // Records the current node only when the tree really holds the focus.
            current = tree->hasFocus() && tree->currentItem() ? tree->currentItem()->text(0) : QString();
            highlighted = tree->currentItem() && tree->currentItem()->isSelected();
            QAction *action = command == QLatin1String("delete") ? Control<QAction>(frm, "actDelete1")
                              : command == QLatin1String("add")  ? Control<QAction>(frm, "actAdd1")
                                                                 : Control<QAction>(frm, "actModify1");
            action->trigger();
            // Closes the settings window so ShowModal returns; the returned result is then not
            // checked.
            dialog.reject();
            return dialog.result();
        });
        // Second in the queue: it serves the edit window that only the add command opens. For
        // delete and modify it stays unused.
        QueueEdit(prompts, QStringLiteral("E"), QString());
        frm->ShowModal();
        QVERIFY(active);
        QCOMPARE(current, QStringLiteral("A"));
        QVERIFY(!highlighted);
        QCOMPARE(prompts.Texts(), texts);
        QCOMPARE(Stored(), stored);
        if (command == QLatin1String("add"))
            QCOMPARE(NodeNamed(Control<Uis::TTreeView>(frm, "TreeView2"), QStringLiteral("E"))->parent(),
                     nullptr);
    }

    // The name box has the focus as the edit window opens, in the focus colour; Tab gives it
    // its own colour back.
    void editNameGivesBackFocusColour()
    {
        ScriptedPrompter prompts;
        const auto frm = TCataRelEditFrm::CreateEdit(nullptr, RCata(), {});
        // Taken before showing, i.e. the box's own colour without focus.
        const QColor before = Control<Uis::TEdit>(frm, "edtName1")->palette().color(QPalette::Base);
        bool active = false;
        QColor focused;
        QColor left;
        prompts.OnDialog([&](QDialog &dialog) {
            // The handler's result becomes what ShowModal answers, as the 99 in
            // editWindowStaysOpenWhenNotStored shows. This one returns Rejected without pressing
            // any button.
            active = QTest::qWaitForWindowActive(&dialog);
            focused = Control<Uis::TEdit>(frm, "edtName1")->hasFocus()
                          ? Control<Uis::TEdit>(frm, "edtName1")->palette().color(QPalette::Base)
                          : QColor();
            // Tab moves the focus on to the memo, the next stop in the tab order checked by
            // editTabOrder.
            QTest::keyClick(Control<Uis::TEdit>(frm, "edtName1"), Qt::Key_Tab);
            left = Control<Uis::TEdit>(frm, "edtName1")->hasFocus()
                       ? QColor()
                       : Control<Uis::TEdit>(frm, "edtName1")->palette().color(QPalette::Base);
            return int(QDialog::Rejected);
        });
        frm->ShowModal();
        QVERIFY(active);
        QCOMPARE(focused, Control<Uis::TEdit>(frm, "edtName1")->ColorOnEnter());
        QCOMPARE(left, before);
    }

    // Tab goes down the edit window, through the remark without typing into it, to the
    // buttons and round to the name again.
    void editTabOrder()
    {
        const auto frm = TCataRelEditFrm::CreateEdit(nullptr, RCata(), {});
        frm->show();
        // Seven Tab steps from the name box: six controls and back to the name, which proves the
        // order wraps round.
        QCOMPARE(LayoutCheck::TabWalk(Control<Uis::TEdit>(frm, "edtName1"), 7),
                 QStringList({"edtName1", "edtMemo1", "edtCodeRule1", "edtRetention1", "btnEditOk1",
                              "btnEditCancel1", "edtName1"}));
        // Tab moved through the memo without inserting a tab character.
        QCOMPARE(Control<Uis::TMemo>(frm, "edtMemo1")->toPlainText(), QString());
    }

    void editWindowStaysOpenWhenNotStored()
    {
        ScriptedPrompter prompts;
        RCata cata;
        cata.Id = 12;
        cata.Name = QStringLiteral("B");
        int calls = 0;
        RCata handed;
        // Returning false tells the window the category was not stored, so OK must leave it open.
        const auto frm = TCataRelEditFrm::CreateEdit(nullptr, cata, [&](RCata &edited) {
            ++calls;
            handed = edited;
            return false;
        });
        QCOMPARE(Control<Uis::TEdit>(frm, "edtName1")->text(), QStringLiteral("B"));
        prompts.OnDialog([&](QDialog &dialog) {
            // A blank name is not the edit window's business.
            Control<Uis::TEdit>(frm, "edtName1")->setText(QStringLiteral("  "));
            const int result = Click(dialog, Control<QPushButton>(frm, "btnEditOk1"));
            // 99 is distinct from Rejected (0) and Accepted (1), so only a window left open
            // produces it.
            return dialog.isVisible() ? 99 : result;
        });
        QCOMPARE(frm->ShowModal(), 99);
        QCOMPARE(calls, 1);
        QCOMPARE(handed.Name, QStringLiteral("  "));
        QCOMPARE(handed.Id, 12);
    }

    void settingsDelete_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("question");
        // The index of the button pressed on the question: 0 is the first button, 1 the second,
        // matching the button list checked in settingsDelete.
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("leaf") << "D"
                              << "\r\n确定要删除 D 吗?\t" << 0
                              << QStringList{"11 A 1 0 1.", "12 B 2 1 1.2.", "13 C 3 2 1.2.3."};
        // Deleting A takes B and C with it, leaving only D; a node with children gets the longer
        // question.
        QTest::newRow("with children")
            << "A"
            << "\r\n确定要删除 A 及其以下所有子项吗?\t" << 0 << QStringList{"14 D 4 0 4."};
        // Answering with the second button deletes nothing, even for a node with children.
        QTest::newRow("cancelled") << "B"
                                   << "\r\n确定要删除 B 及其以下所有子项吗?\t" << 1
                                   << QStringList{"11 A 1 0 1.", "12 B 2 1 1.2.", "13 C 3 2 1.2.3.",
                                                  "14 D 4 0 4."};
    }
    void settingsDelete()
    {
        QFETCH(QString, name);
        QFETCH(QString, question);
        QFETCH(int, answer);
        QFETCH(QStringList, left);
        ScriptedPrompter prompts;
        const auto frm = TCataRelEditFrm::CreateSettings(nullptr);
        Control<Uis::TTreeView>(frm, "TreeView2")
            ->SetSelected(NodeNamed(Control<Uis::TTreeView>(frm, "TreeView2"), name));
        // Queued before trigger() because the question is asked inside it.
        prompts.Answer(answer);
        Control<QAction>(frm, "actDelete1")->trigger();
        QCOMPARE(prompts.Texts(), QStringList({question}));
        QCOMPARE(prompts.History().first().buttons, QStringList({"确定", "取消"}));
        QCOMPARE(Stored(), left);
        // The tree drops exactly the nodes whose rows were deleted.
        QCOMPARE(Control<Uis::TTreeView>(frm, "TreeView2")->Nodes().size(), left.size());
        QCOMPARE(frm->Changed(), answer == 0);
        // The status line is recomputed after the delete, from the row count and the tree's
        // deepest level.
        QCOMPARE(Control<Uis::TLabel>(frm, "lblListStatus1")->text(),
                 QStringLiteral("总共 %1 个类别, 分 %2 层子类")
                     .arg(left.size())
                     .arg(Control<Uis::TTreeView>(frm, "TreeView2")->DeepestLevel()));
    }

    void deleteIsAllOrNothing()
    {
        ScriptedPrompter prompts;
        const auto frm = TCataRelEditFrm::CreateSettings(nullptr);
        // C vanishes behind the window's back: deleting A with everything below it must then
        // delete nothing at all.
        Database->ExecSql(QStringLiteral("delete from catas where Id=13"));
        Control<Uis::TTreeView>(frm, "TreeView2")
            ->SetSelected(NodeNamed(Control<Uis::TTreeView>(frm, "TreeView2"), QStringLiteral("A")));
        const QStringList shape = Shape(Control<Uis::TTreeView>(frm, "TreeView2"));
        prompts.Answer(0);
        Control<QAction>(frm, "actDelete1")->trigger();
        // A and B survive, although their own rows still existed, so the delete ran all or
        // nothing.
        QCOMPARE(Stored(), QStringList({"11 A 1 0 1.", "12 B 2 1 1.2.", "14 D 4 0 4."}));
        QCOMPARE(Shape(Control<Uis::TTreeView>(frm, "TreeView2")), shape);
        QVERIFY(!frm->Changed());
        // Only the question: the failed delete adds no second message.
        QCOMPARE(prompts.Texts().size(), 1);
    }

    void adjustRefusedDrops()
    {
        const auto frm = TCataRelEditFrm::CreateAdjust(nullptr);
        QCOMPARE(frm->windowTitle(), QStringLiteral("档案分类调整"));
        Uis::TTreeView *tree = Control<Uis::TTreeView>(frm, "TreeView1");
        const QStringList shape = Shape(tree);
        struct Case
        {
            const char *dragged;
            const char *target;
            bool accepted;
        };
        // Worked cases: A cannot go onto B or C, its own descendants. B cannot go onto A, its
        // present parent, or onto itself. A cannot go onto empty space because it is already at
        // the top. B onto empty space (to the top) and C onto D are accepted.
        const Case cases[] = {
            {"A", "B", false},     {"A", "C", false},    {"B", "A", false}, {"B", "B", false},
            {"A", nullptr, false}, {"B", nullptr, true}, {"C", "D", true},
        };
        for (const Case &c : cases) {
            tree->SetSelected(NodeNamed(tree, QString::fromUtf8(c.dragged)));
            QTreeWidgetItem *target = c.target ? NodeNamed(tree, QString::fromUtf8(c.target)) : nullptr;
            QVERIFY2(frm->TreeView1DragOver(tree, target) == c.accepted, c.dragged);
        }
        // Something that is not a category tree is never taken.
        tree->SetSelected(NodeNamed(tree, QStringLiteral("C")));
        // A source other than the category tree is refused, even for a drop that would otherwise
        // be accepted (C onto D).
        QVERIFY(!frm->TreeView1DragOver(frm.get(), NodeNamed(tree, QStringLiteral("D"))));
        // Dropping from that wrong source is sent anyway; the shape check below shows it moved
        // nothing.
        frm->TreeView1DragDrop(frm.get(), NodeNamed(tree, QStringLiteral("D")));
        // A refused drop changes nothing, even when it arrives.
        tree->SetSelected(NodeNamed(tree, QStringLiteral("A")));
        // A onto its own descendant C, delivered as a drop without asking DragOver first.
        frm->TreeView1DragDrop(tree, NodeNamed(tree, QStringLiteral("C")));
        QCOMPARE(Shape(tree), shape);
        QVERIFY(!frm->Moved());
    }

    void adjustMovesAndRenumbers()
    {
        ScriptedPrompter prompts;
        const auto settings = TCataRelEditFrm::CreateSettings(nullptr);
        // Serves the adjustment window opened by actMove1. It drops B onto empty space (to the
        // top) and returns -1 if the drop did not register, so a failed move is not mistaken for a
        // pressed OK.
        prompts.OnDialog([](QDialog &dialog) {
            TCataRelEditFrm &adjust = Frm(dialog);
            Uis::TTreeView *tree = Control<Uis::TTreeView>(adjust, "TreeView1");
            tree->SetSelected(NodeNamed(tree, QStringLiteral("B")));
            adjust.TreeView1DragDrop(tree, nullptr);
            if (!adjust.Moved())
                return -1;
            return Click(dialog, Control<QPushButton>(adjust, "btnRelOk1"));
        });
        Control<QAction>(settings, "actMove1")->trigger();
        QCOMPARE(prompts.Dialogs(), QStringList({"TCataRelEditFrm"}));
        // Worked renumbering in tree order: A keeps SlfId 1, D moves from 4 to 2, B becomes 3 at
        // the top, and C under B becomes 4 with code "3.4.". Every Id stays the same.
        QCOMPARE(Stored(), QStringList({"11 A 1 0 1.", "14 D 2 0 2.", "12 B 3 0 3.", "13 C 4 3 3.4."}));
        // The settings tree shows the stored result.
        QCOMPARE(Shape(Control<Uis::TTreeView>(settings, "TreeView2")),
                 QStringList({"A<", "D<", "B<", "C<B"}));
        QVERIFY(settings->Changed());
        QVERIFY(prompts.Texts().isEmpty());
    }

    void adjustWithoutMovesWritesNothing()
    {
        // Provisional codes of newly added categories stay as they are when nothing moved.
        StoreCatas({{1, ".1.", "A", 1, 0}, {2, ".1..2.", "B", 2, 1}});
        ScriptedPrompter prompts;
        const auto frm = TCataRelEditFrm::CreateAdjust(nullptr);
        prompts.OnDialog(
            [&](QDialog &dialog) { return Click(dialog, Control<QPushButton>(frm, "btnRelOk1")); });
        QCOMPARE(frm->ShowModal(), int(QDialog::Accepted));
        QCOMPARE(Stored(), QStringList({"1 A 1 0 .1.", "2 B 2 1 .1..2."}));
    }

    void adjustBlankNameKeepsWindowOpen()
    {
        // B's name is blank. Moving C then makes OK check every name, and it stops at B.
        StoreCatas({{1, "1.", "A", 1, 0}, {2, "1.2.", "", 2, 1}, {3, "3.", "C", 3, 0}});
        ScriptedPrompter prompts;
        const auto frm = TCataRelEditFrm::CreateAdjust(nullptr);
        prompts.OnDialog([&](QDialog &dialog) {
            Uis::TTreeView *tree = Control<Uis::TTreeView>(frm, "TreeView1");
            tree->SetSelected(NodeNamed(tree, QStringLiteral("C")));
            frm->TreeView1DragDrop(tree, NodeNamed(tree, QStringLiteral("A")));
            Click(dialog, Control<QPushButton>(frm, "btnRelOk1"));
            return dialog.isVisible() ? 99 : dialog.result();
        });
        QCOMPARE(frm->ShowModal(), 99);
        QCOMPARE(prompts.Texts(), QStringList({"\r\n分类名称不能是空白,必须填写.\t"}));
        // Nothing was written, not even C's move under A (C is still "3 C 3 0 3.").
        QCOMPARE(Stored(), QStringList({"1 A 1 0 1.", "2  2 1 1.2.", "3 C 3 0 3."}));
    }

    void adjustRenumberRefusedKeepsWindowOpen()
    {
        ScriptedPrompter prompts;
        const auto frm = TCataRelEditFrm::CreateAdjust(nullptr);
        prompts.OnDialog([&](QDialog &dialog) {
            Uis::TTreeView *tree = Control<Uis::TTreeView>(frm, "TreeView1");
            tree->SetSelected(NodeNamed(tree, QStringLiteral("D")));
            frm->TreeView1DragDrop(tree, NodeNamed(tree, QStringLiteral("A")));
            // D is deleted elsewhere: the renumbering pass cannot write it and writes nothing.
            Database->ExecSql(QStringLiteral("delete from catas where Id=14"));
            Click(dialog, Control<QPushButton>(frm, "btnRelOk1"));
            return dialog.isVisible() ? 99 : dialog.result();
        });
        QCOMPARE(frm->ShowModal(), 99);
        // A, B and C keep their old numbers although only D's write could fail; the window stays
        // open (99).
        QCOMPARE(Stored(), QStringList({"11 A 1 0 1.", "12 B 2 1 1.2.", "13 C 3 2 1.2.3."}));
    }

    void pickerOkNeedsSelection()
    {
        ScriptedPrompter prompts;
        QList<RCata> picked;
        bool answer = false;
        // The callback decides whether OK closes the picker; answer starts false, so the first
        // real pick is refused.
        const auto frm = TCataRelEditFrm::CreatePick(nullptr, [&](const RCata &cata) {
            picked << cata;
            return answer;
        });
        QCOMPARE(frm->windowTitle(), QStringLiteral("选择"));
        prompts.OnDialog([&](QDialog &dialog) {
            Control<Uis::TTreeView>(frm, "TreeView3")->SetSelected(nullptr);
            // With nothing selected, OK must neither close the window nor call the callback. -1
            // and -2 tell which step failed.
            if (Click(dialog, Control<QPushButton>(frm, "btnPickOk1")) != QDialog::Rejected ||
                !picked.isEmpty())
                return -1;
            Control<Uis::TTreeView>(frm, "TreeView3")
                ->SetSelected(NodeNamed(Control<Uis::TTreeView>(frm, "TreeView3"), QStringLiteral("C")));
            // The callback refuses: still open.
            if (Click(dialog, Control<QPushButton>(frm, "btnPickOk1")) != QDialog::Rejected)
                return -2;
            answer = true;
            // Third click: C is picked again and accepted, so picked holds C twice.
            return Click(dialog, Control<QPushButton>(frm, "btnPickOk1"));
        });
        QCOMPARE(frm->ShowModal(), int(QDialog::Accepted));
        QCOMPARE(picked.size(), 2);
        QCOMPARE(picked.last().Id, 13);
        // The pick carries the stored code, not only the name.
        QCOMPARE(picked.last().Code, QStringLiteral("1.2.3."));
    }

    // The picker's tree takes the focus as it opens; the node that makes current is not
    // highlighted, so OK has nothing to pick.
    void pickerOkIgnoresFocusAlone()
    {
        ScriptedPrompter prompts;
        QList<RCata> picked;
        const auto frm = TCataRelEditFrm::CreatePick(nullptr, [&](const RCata &cata) {
            picked << cata;
            return true;
        });
        bool active = false;
        QString current;
        int afterOk = -1;
        prompts.OnDialog([&](QDialog &dialog) {
            active = QTest::qWaitForWindowActive(&dialog);
            Uis::TTreeView *tree = Control<Uis::TTreeView>(frm, "TreeView3");
            // Records the node only when the tree has the focus and that node is current but not
            // selected.
            current = tree->hasFocus() && tree->currentItem() && !tree->currentItem()->isSelected()
                          ? tree->currentItem()->text(0)
                          : QString();
            // Rejected here means the window stayed open, since Click reports an open window as
            // Rejected.
            afterOk = Click(dialog, Control<QPushButton>(frm, "btnPickOk1"));
            // Cancel really closes it, which gives ShowModal its Rejected.
            return Click(dialog, Control<QPushButton>(frm, "btnPickCancel1"));
        });
        QCOMPARE(frm->ShowModal(), int(QDialog::Rejected));
        QVERIFY(active);
        QCOMPARE(current, QStringLiteral("A"));
        QCOMPARE(afterOk, int(QDialog::Rejected));
        QVERIFY(picked.isEmpty());
    }

    void pickerSettingsRebuildsTree()
    {
        ScriptedPrompter prompts;
        const auto frm = TCataRelEditFrm::CreatePick(nullptr, [](const RCata &) { return true; });
        // Shown, as the picker always is when its buttons are pressed: its layout places them.
        frm->show();
        QVERIFY(QTest::qWaitForWindowExposed(frm.get()));
        Control<Uis::TTreeView>(frm, "TreeView3")
            ->SetSelected(NodeNamed(Control<Uis::TTreeView>(frm, "TreeView3"), QStringLiteral("B")));
        // The settings window adds E under A; then its own edit window is shown.
        prompts.OnDialog([](QDialog &dialog) {
            TCataRelEditFrm &settings = Frm(dialog);
            Control<Uis::TTreeView>(settings, "TreeView2")
                ->SetSelected(NodeNamed(Control<Uis::TTreeView>(settings, "TreeView2"), QStringLiteral("A")));
            Control<QAction>(settings, "actAdd1")->trigger();
            Control<QAction>(settings, "actExit1")->trigger();
            // -1 if Exit left the settings window open.
            return dialog.isVisible() ? -1 : dialog.result();
        });
        QueueEdit(prompts, QStringLiteral("E"), QString());
        QTest::mouseClick(Control<QPushButton>(frm, "btnPickSettings1"), Qt::LeftButton);
        // Exactly two modal windows, settings then edit, both of this class.
        QCOMPARE(prompts.Dialogs(), QStringList({"TCataRelEditFrm", "TCataRelEditFrm"}));
        QTreeWidgetItem *e = NodeNamed(Control<Uis::TTreeView>(frm, "TreeView3"), QStringLiteral("E"));
        QVERIFY(e);
        QCOMPARE(e->parent()->text(0), QStringLiteral("A"));
        // The rebuilt tree keeps B selected.
        QCOMPARE(Control<Uis::TTreeView>(frm, "TreeView3")->Selected()->text(0), QStringLiteral("B"));
        // Only real categories: no fixed nodes in the picker.
        QVERIFY(!NodeNamed(Control<Uis::TTreeView>(frm, "TreeView3"), QStringLiteral("全部")));

        // Settings closed without changes: the tree is left alone (the selection stays).
        Control<Uis::TTreeView>(frm, "TreeView3")
            ->SetSelected(NodeNamed(Control<Uis::TTreeView>(frm, "TreeView3"), QStringLiteral("C")));
        // A settings window closed at once, with nothing changed.
        prompts.OnDialog([](QDialog &) { return int(QDialog::Rejected); });
        QTest::mouseClick(Control<QPushButton>(frm, "btnPickSettings1"), Qt::LeftButton);
        QCOMPARE(Control<Uis::TTreeView>(frm, "TreeView3")->Selected()->text(0), QStringLiteral("C"));
    }

    void editBoxPicksThroughPicker()
    {
        ScriptedPrompter prompts;
        // A standalone edit box; PickCata opens a picker and writes the chosen category into the
        // box.
        Uis::TEdit box;
        prompts.OnDialog([](QDialog &dialog) {
            TCataRelEditFrm &picker = Frm(dialog);
            // -1 if some other mode opened, which makes the checks below fail.
            if (picker.WindowMode() != TCataRelEditFrm::Mode::Pick)
                return -1;
            Control<Uis::TTreeView>(picker, "TreeView3")
                ->SetSelected(NodeNamed(Control<Uis::TTreeView>(picker, "TreeView3"), QStringLiteral("D")));
            return Click(dialog, Control<QPushButton>(picker, "btnPickOk1"));
        });
        box.PickCata();
        QCOMPARE(box.text(), QStringLiteral("D"));
        // The box shows the name and holds the category's Id (D's 14) separately.
        QCOMPARE(box.HeldId(), QVariant(14));

        // A cancelled picker leaves the box as it was.
        prompts.OnDialog([](QDialog &dialog) {
            return Click(dialog, Control<QPushButton>(Frm(dialog), "btnPickCancel1"));
        });
        box.PickCata();
        QCOMPARE(box.HeldId(), QVariant(14));
    }

    void modesClipNothing_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QSize>("designed");
        // The expected opening size of each mode, compared exactly after show().
        QTest::newRow("settings") << int(TCataRelEditFrm::Mode::Settings) << QSize(380, 460);
        QTest::newRow("adjustment") << int(TCataRelEditFrm::Mode::Adjust) << QSize(280, 400);
        QTest::newRow("edit") << int(TCataRelEditFrm::Mode::Edit) << QSize(420, 300);
        QTest::newRow("picker") << int(TCataRelEditFrm::Mode::Pick) << QSize(302, 419);
    }
    // Each mode opens at the size it was designed at with every caption and button whole,
    // and keeps them whole with a font half as large again; its list or memo takes the room
    // the window has to spare.
    void modesClipNothing()
    {
        QFETCH(int, mode);
        QFETCH(QSize, designed);
        std::unique_ptr<TCataRelEditFrm> frm;
        // The widget expected to take all spare height: the tree, or the memo in edit mode.
        QWidget *stretching = nullptr;
        switch (TCataRelEditFrm::Mode(mode)) {
        case TCataRelEditFrm::Mode::Settings:
            frm = TCataRelEditFrm::CreateSettings(nullptr);
            stretching = Control<Uis::TTreeView>(frm, "TreeView2");
            break;
        case TCataRelEditFrm::Mode::Adjust:
            frm = TCataRelEditFrm::CreateAdjust(nullptr);
            stretching = Control<Uis::TTreeView>(frm, "TreeView1");
            break;
        case TCataRelEditFrm::Mode::Edit:
            frm = TCataRelEditFrm::CreateEdit(nullptr, RCata(), {});
            stretching = Control<Uis::TMemo>(frm, "edtMemo1");
            break;
        case TCataRelEditFrm::Mode::Pick:
            frm = TCataRelEditFrm::CreatePick(nullptr, {});
            stretching = Control<Uis::TTreeView>(frm, "TreeView3");
            break;
        }
        frm->show();
        QVERIFY(QTest::qWaitForWindowExposed(frm.get()));
        QCOMPARE(frm->size(), designed);
        // Clipped lists every clipped caption or button, so a failure names them.
        QVERIFY2(Clipped(frm.get()).isEmpty(), qPrintable(Clipped(frm.get()).join('\n')));

        // Taken before the font grows, so the move down can be observed.
        const int stretchingTop = stretching->y();
        EnlargeFont(*frm);
        // The larger font has reached the layout once the list or memo moves down.
        QTRY_VERIFY(stretching->y() > stretchingTop);
        QVERIFY2(Clipped(frm.get()).isEmpty(), qPrintable(Clipped(frm.get()).join('\n')));
        const int height = stretching->height();
        // All 100 extra pixels must go to the stretching widget; QTRY_COMPARE waits for the layout
        // to catch up.
        frm->resize(frm->width(), frm->height() + 100);
        QTRY_COMPARE(stretching->height(), height + 100);
    }
};

PZ_TEST(TCataEditTest)
#include "tst_categorywindow.moc"
