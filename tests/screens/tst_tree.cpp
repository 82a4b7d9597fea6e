// The category tree view on a real SQLite database: the main window's tree with its two fixed
// nodes, lookup and reselection by code, the renumbering computation after moves, and the
// drop rule that keeps the tree a tree.

#include "ArchiveControls.h"
#include "ArchiveGateway.h"
#include "CategoryTree.h"
#include "Database.h"
#include "ModulesFixture.h"
#include "ScriptedPrompter.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestMain.h"
#include "TestRows.h"

#include <QApplication>
#include <QTest>

#include <optional>

namespace {

// One row to store in the catas table: Id is the row key and Code the dotted path. SlfId and PrtId
// link a category to its parent through the parent's SlfId, and PrtId 0 puts it at the top level,
// as A and D show.
struct StoredCata
{
    int Id;
    const char *Code;
    const char *Name;
    int SlfId;
    int PrtId;
};

// A(B(C)), D in the canonical numbering.
const StoredCata Sample[] = {
    {11, "1.", "A", 1, 0},
    {12, "1.2.", "B", 2, 1},
    {13, "1.2.3.", "C", 3, 2},
    {14, "4.", "D", 4, 0},
};

// Replaces the whole catas table with exactly the given rows, each with an empty note, so a test
// sees only the categories it lists.
void StoreCatas(std::initializer_list<StoredCata> catas)
{
    // Without this delete, rows stored by init or by an earlier StoreCatas call would stay and
    // show up as extra nodes.
    Database->ExecSql(QStringLiteral("delete from catas"));
    for (const StoredCata &cata : catas)
        TestRows::Cata(cata.Id)
            .Code(QString::fromUtf8(cata.Code))
            .Name(QString::fromUtf8(cata.Name))
            .Note("")
            .SlfId(cata.SlfId)
            .PrtId(cata.PrtId)
            .Insert();
}

// Stores the four Sample rows in order; init calls this before every test function and data row,
// so each starts from A(B(C)), D.
void StoreSample()
{
    StoreCatas({Sample[0], Sample[1], Sample[2], Sample[3]});
}

QString Caption(QTreeWidgetItem *node)
{
    return node ? node->text(0) : QStringLiteral("<none>");
}

// Collects the direct children's captions in order; grandchildren are not included, so A's list is
// just "B".
QStringList Captions(QTreeWidgetItem *parent)
{
    QStringList captions;
    for (int i = 0; i < parent->childCount(); ++i)
        captions << parent->child(i)->text(0);
    return captions;
}

// Walks Nodes() and returns the first node whose caption matches, or nullptr. The dropRule rows
// use "" to get nullptr, because no loaded category has an empty caption.
QTreeWidgetItem *NodeNamed(Uis::TTreeView &tree, const QString &name)
{
    for (QTreeWidgetItem *node : tree.Nodes())
        if (node->text(0) == name)
            return node;
    return nullptr;
}

// "Name<Parent" of every node in tree order.
QStringList Shape(Uis::TTreeView &tree)
{
    QStringList shape;
    // A top-level node has no parent item and comes out as "A<", while B under A comes out as
    // "B<A". A moved subtree therefore shows up as a changed entry.
    for (QTreeWidgetItem *node : tree.Nodes())
        shape << node->text(0) + QLatin1Char('<') + (node->parent() ? node->parent()->text(0) : QString());
    return shape;
}

// "Name SlfId PrtId Code" of every entry, for compact comparison.
QStringList Numbers(const RCatas &list)
{
    QStringList out;
    // For C in the sample this gives "C 3 2 1.2.3.". A blank name leaves leading spaces, as in the
    // flattenComputation rows.
    for (const RCata &cata : list)
        out << QStringLiteral("%1 %2 %3 %4").arg(cata.Name).arg(cata.SlfId).arg(cata.PrtId).arg(cata.Code);
    return out;
}

} // namespace

// Every test uses one SQLite database opened once in initTestCase, and init resets its category
// rows before each run.
class TTreeTest : public QObject
{
    Q_OBJECT

    ModulesFixture m_modules;
private slots:
    // The database is opened once for the whole class; if it fails, every test after it would run
    // without a usable database.
    void initTestCase() { QVERIFY(TestDb::OpenFresh(QStringLiteral("sqlite"), QStringLiteral("tree"))); }
    // Runs again before every data row too, so moves, renumbering and StoreCatas calls in one test
    // never carry over into the next.
    void init() { StoreSample(); }

    void fillBuildsFixedNodes()
    {
        Uis::TTreeView tree;
        // Fill, unlike LoadCatas(nullptr), wraps the stored categories in the two fixed nodes:
        // "全部" around everything and "未分类" as its last child.
        tree.Fill();
        // "全部" is the only top-level node, selected, holding the categories and then "未分类".
        QCOMPARE(tree.topLevelItemCount(), 1);
        QTreeWidgetItem *all = tree.topLevelItem(0);
        QCOMPARE(all->text(0), QStringLiteral("全部"));
        QCOMPARE(tree.Selected(), all);
        QCOMPARE(Captions(all), QStringList({"A", "D", "未分类"}));
        QCOMPARE(Captions(all->child(0)), QStringList({"B"}));
        QCOMPARE(Captions(all->child(0)->child(0)), QStringList({"C"}));
        QVERIFY(all->isExpanded());
        QVERIFY(all->child(0)->isExpanded()); // the first child of the root, one level
        QVERIFY(!all->child(0)->child(0)->isExpanded());
        // With "全部" as the only top-level node, the root decoration is off; loadAtTopLevel shows
        // it on when categories sit at the top.
        QVERIFY(!tree.rootIsDecorated());

        // The fixed nodes carry records that are not stored: Id -1 and the codes "sys-all" and
        // "sys-nulled". selectByCode finds them by these codes.
        const RCata *allData = Uis::TTreeView::NodeData(all);
        QCOMPARE(allData->Id, -1);
        QCOMPARE(allData->Code, QStringLiteral("sys-all"));
        QCOMPARE(allData->SlfId, -1);
        const RCata *nulled = Uis::TTreeView::NodeData(all->child(2));
        QCOMPARE(nulled->Code, QStringLiteral("sys-nulled"));
        QCOMPARE(nulled->Path, QStringLiteral("未分类"));
        QCOMPARE(nulled->Id, -1);

        const auto images = [](QTreeWidgetItem *node) {
            // The cast relies on the nodes Fill creates being TCataNode items, which hold the two
            // image indices next to the caption.
            const auto *cataNode = static_cast<Uis::TCataNode *>(node);
            return qMakePair(cataNode->ImageIndex, cataNode->SelectedIndex);
        };
        // Pairs are (ImageIndex, SelectedIndex). "未分类" gets the same pair as the stored leaf C,
        // while "全部" uses one index for both.
        QCOMPARE(images(all), qMakePair(5, 5));
        QCOMPARE(images(all->child(2)), qMakePair(23, 24));
        QCOMPARE(images(all->child(0)->child(0)), qMakePair(23, 24));

        // Every node owns the record read from the database.
        const RCata *c = Uis::TTreeView::NodeData(all->child(0)->child(0)->child(0));
        // C's record matches Sample[2]. Its Path here is just "C", without the names of A and B
        // before it.
        QCOMPARE(c->Id, 13);
        QCOMPARE(c->Code, QStringLiteral("1.2.3."));
        QCOMPARE(c->Path, QStringLiteral("C"));
    }

    void loadAtTopLevel()
    {
        Uis::TTreeView tree;
        // A null parent puts the categories straight at the top level, with no fixed nodes around
        // them.
        tree.LoadCatas(nullptr);
        QCOMPARE(tree.topLevelItemCount(), 2);
        QCOMPARE(Caption(tree.topLevelItem(0)), QStringLiteral("A"));
        QCOMPARE(Caption(tree.topLevelItem(1)), QStringLiteral("D"));
        QVERIFY(tree.rootIsDecorated());
        // Only the first level opens: A is expanded and B inside it stays closed.
        QVERIFY(tree.topLevelItem(0)->isExpanded());
        QVERIFY(!tree.topLevelItem(0)->child(0)->isExpanded());
        // The three levels A, B and C give 2, so the top level counts as 0.
        QCOMPARE(tree.DeepestLevel(), 2);

        // A category whose parent is unknown hangs at the top rather than getting lost.
        RCata orphan;
        orphan.Name = QStringLiteral("孤儿");
        orphan.SlfId = 9;
        // PrtId 77 matches no SlfId, and AddCataNode still returns a node, placed at the top.
        orphan.PrtId = 77;
        QCOMPARE(tree.AddCataNode(orphan)->parent(), nullptr);
        RCata child;
        child.Name = QStringLiteral("D的子类");
        child.SlfId = 10;
        // PrtId 4 is D's SlfId, not its Id (14). A parent is therefore looked up by SlfId.
        child.PrtId = 4;
        QCOMPARE(Caption(tree.AddCataNode(child)->parent()), QStringLiteral("D"));
    }

    // Columns: the code to look up, whether SelectByCode reports a match, and the caption selected
    // afterwards. Rows without a match expect "D", the selection made before the lookup.
    void selectByCode_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("selected");
        QTest::newRow("category") << "1.2." << true << "B";
        QTest::newRow("deepest") << "1.2.3." << true << "C";
        QTest::newRow("without category") << "sys-nulled" << true << "未分类";
        QTest::newRow("all") << "sys-all" << true << "全部";
        // "1" is the start of "1." and of every code under A, yet it matches nothing: a code must
        // match as a whole.
        QTest::newRow("prefix only") << "1" << false << "D";
        QTest::newRow("unknown") << "9." << false << "D";
        QTest::newRow("empty") << "" << false << "D";
    }
    void selectByCode()
    {
        QFETCH(QString, code);
        QFETCH(bool, found);
        QFETCH(QString, selected);
        Uis::TTreeView tree;
        tree.Fill();
        // D is selected first so a failed lookup can be seen to leave the selection where it was.
        tree.SetSelected(NodeNamed(tree, QStringLiteral("D")));
        QCOMPARE(tree.SelectByCode(code), found);
        QCOMPARE(Caption(tree.Selected()), selected);
        RCata cata;
        // SelectedCata copies the selected node's record; for the fixed nodes its Name equals the
        // caption, so the check covers them as well.
        tree.SelectedCata(cata);
        QCOMPARE(cata.Name, selected);
        // SelectedData hands out the same pointer NodeData gives for the selected node, not a
        // separate copy.
        QCOMPARE(tree.SelectedData(), Uis::TTreeView::NodeData(tree.Selected()));
    }

    void nothingSelected()
    {
        Uis::TTreeView tree;
        tree.LoadCatas(nullptr);
        // Clearing the selection outright is the case where no node's record can be copied.
        tree.SetSelected(nullptr);
        RCata cata;
        cata.Name = QStringLiteral("留着");
        cata.Id = 5;
        // With nothing selected, SelectedCata sets only Id to -1 and leaves the other fields as
        // the caller had them. Callers must test Id, not Name.
        tree.SelectedCata(cata);
        QCOMPARE(cata.Id, -1);
        QCOMPARE(cata.Name, QStringLiteral("留着"));
        QCOMPARE(tree.SelectedData(), nullptr);
    }

    // Taking the focus makes the first node current without highlighting it: that node is
    // not selected. A click then selects the node clicked.
    void focusSelectsNothing()
    {
        Uis::TTreeView tree;
        tree.LoadCatas(nullptr);
        tree.show();
        // The window must be active for the focus change and the later click to reach the tree as
        // real input.
        QApplication::setActiveWindow(&tree);
        QVERIFY(QTest::qWaitForWindowActive(&tree));
        // Focus arriving by Tab makes the first node current, and the checks below prove it is not
        // selected.
        tree.setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(tree.hasFocus());
        QVERIFY(tree.currentItem());
        QVERIFY(!tree.currentItem()->isSelected());
        QCOMPARE(tree.Selected(), nullptr);
        QCOMPARE(tree.SelectedData(), nullptr);
        RCata cata;
        cata.Id = 5;
        // A current but unselected node counts as nothing selected: Id becomes -1 as in
        // nothingSelected.
        tree.SelectedCata(cata);
        QCOMPARE(cata.Id, -1);

        QTreeWidgetItem *d = NodeNamed(tree, QStringLiteral("D"));
        // Clicks at the centre of D's row rectangle, in viewport coordinates, which is what
        // visualItemRect returns.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(d).center());
        QCOMPARE(Caption(tree.Selected()), QStringLiteral("D"));
        tree.SelectedCata(cata);
        QCOMPARE(cata.Id, 14);
    }

    // A click on the node that is current without being highlighted chooses it as a click on
    // any other node does (the main window searches it); a click on the chosen node again
    // chooses nothing new.
    void clickOnCurrentChoosesIt()
    {
        Uis::TTreeView tree;
        tree.LoadCatas(nullptr);
        tree.show();
        QApplication::setActiveWindow(&tree);
        QVERIFY(QTest::qWaitForWindowActive(&tree));
        QList<int> chosen;
        // Records the Id of every CataSelected emission, to count how many times a click chooses a
        // node.
        QObject::connect(&tree, &Uis::TTreeView::CataSelected, &tree,
                         [&chosen](const RCata &cata) { chosen << cata.Id; });
        QTreeWidgetItem *d = NodeNamed(tree, QStringLiteral("D"));
        tree.SetSelected(d);
        // SetSelected then clearSelection leaves D current but not highlighted, the state
        // focusSelectsNothing produces for the first node.
        tree.clearSelection();
        QCOMPARE(tree.currentItem(), d);
        // Drops the emission SetSelected may have caused, so only the clicks are counted.
        chosen.clear();

        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(d).center());
        QCOMPARE(chosen, QList<int>({14}));
        QVERIFY(d->isSelected());
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(d).center());
        // The second click on the now selected D must not emit again: chosen still holds one 14.
        QCOMPARE(chosen, QList<int>({14}));
    }

    // Columns: the caption selected before Refresh and the one expected after it.
    void refreshReselects_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("without category") << "未分类"
                                          << "未分类";
        QTest::newRow("unchanged code") << "B"
                                        << "B";
        QTest::newRow("all") << "全部"
                             << "全部";
        // C is renumbered meanwhile: its old code is gone, "全部" stays selected.
        QTest::newRow("code changed") << "C"
                                      << "全部";
    }
    void refreshReselects()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        Uis::TTreeView tree;
        tree.Fill();
        tree.SetSelected(NodeNamed(tree, before));
        // The new rows keep C's Id 13 and name but change its code to "1.2.9.", and add E. The
        // "code changed" row then shows that reselection follows the code, not the Id or name.
        StoreCatas({Sample[0], Sample[1], {13, "1.2.9.", "C", 3, 2}, Sample[3], {15, "5.", "E", 5, 0}});

        QStringList selections;
        // Connected after the selection is made, so only the emissions caused by Refresh are
        // recorded.
        connect(&tree, &Uis::TTreeView::CataSelected, this,
                [&](const RCata &cata) { selections << cata.Code; });
        tree.Refresh();
        QCOMPARE(Caption(tree.Selected()), after);
        // The new category is there, and the last selection the main window hears of is the
        // reselected node.
        QVERIFY(NodeNamed(tree, QStringLiteral("E")));
        // At least one emission is required, and the last one must carry the code of the node left
        // selected.
        QVERIFY(!selections.isEmpty());
        QCOMPARE(selections.last(), tree.SelectedData()->Code);
    }

    void fixedNodesStayOpen()
    {
        Uis::TTreeView tree;
        tree.Fill();
        QTreeWidgetItem *all = tree.topLevelItem(0);
        QTreeWidgetItem *a = NodeNamed(tree, QStringLiteral("A"));
        QTreeWidgetItem *nulled = NodeNamed(tree, QStringLiteral("未分类"));
        // Asked to collapse, "全部" stays expanded.
        tree.collapseItem(all);
        QVERIFY(all->isExpanded());
        // The keyboard's collapse as well.
        tree.SetSelected(all);
        // The Left key normally collapses a selected, expanded item in a QTreeWidget; here "全部"
        // stays open anyway.
        QTest::keyClick(&tree, Qt::Key_Left);
        QVERIFY(all->isExpanded());
        // "未分类" has nothing to show, but it too stays open when asked to close.
        tree.expandItem(nulled);
        // Expanded first so the collapse has something to undo, even though "未分类" has no children.
        tree.collapseItem(nulled);
        QVERIFY(nulled->isExpanded());
        // Stored categories do collapse.
        QVERIFY(a->isExpanded());
        // A, a stored category, does close on the same key, so the refusal covers only the fixed
        // nodes.
        tree.SetSelected(a);
        QTest::keyClick(&tree, Qt::Key_Left);
        QVERIFY(!a->isExpanded());
    }

    void clearNodes()
    {
        Uis::TTreeView tree;
        tree.Fill();
        // Nodes() counts nodes at every depth, fixed ones included: "全部", A, B, C, D and "未分类"
        // make 6.
        QCOMPARE(tree.Nodes().size(), 6);
        // A node keeps itself and loses everything below it.
        QTreeWidgetItem *a = NodeNamed(tree, QStringLiteral("A"));
        // Clearing A removes B and C below it but keeps A, which leaves 4 nodes.
        tree.ClearNodes(a);
        QCOMPARE(a->childCount(), 0);
        QCOMPARE(tree.Nodes().size(), 4);
        QVERIFY(!NodeNamed(tree, QStringLiteral("C")));
        // A null node clears everything, the root "全部" included.
        tree.ClearNodes(nullptr);
        QCOMPARE(tree.topLevelItemCount(), 0);
        // Loading again after a full clear puts categories at the true top level, not under a
        // root that is gone.
        tree.LoadCatas(nullptr);
        // 2 means A and D sit at the top again, with no fixed nodes.
        QCOMPARE(tree.topLevelItemCount(), 2);
    }

    // names lists the nodes in tree order and parents gives each one's parent as an index into
    // that list, -1 for the top. blank is FlattenCatas' return and expected the Numbers of its
    // output.
    void flattenComputation_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QList<int>>("parents");
        QTest::addColumn<int>("blank");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("A(B(C)), D") << QStringList{"A", "B", "C", "D"} << QList<int>{-1, 0, 1, -1} << -1
                                    << QStringList{"A 1 0 1.", "B 2 1 1.2.", "C 3 2 1.2.3.", "D 4 0 4."};
        // Numbering follows list order: SlfId counts 1, 2, 3, 4 and PrtId is the parent's new
        // SlfId. Code is the parent's code plus the own SlfId and a dot, so C under B (3, "3.")
        // becomes 4, 3, "3.4.".
        QTest::newRow("B moved to the top")
            << QStringList{"A", "D", "B", "C"} << QList<int>{-1, -1, -1, 2} << -1
            << QStringList{"A 1 0 1.", "D 2 0 2.", "B 3 0 3.", "C 4 3 3.4."};
        QTest::newRow("siblings under one parent")
            << QStringList{"A", "B", "C", "D"} << QList<int>{-1, 0, 0, 2} << -1
            << QStringList{"A 1 0 1.", "B 2 1 1.2.", "C 3 1 1.3.", "D 4 3 1.3.4."};
        // A name of spaces only counts as blank, and its index 1 is returned. That entry is still
        // numbered "2 1 1.2." and keeps its name, while C after it stays empty with zeros and no
        // code.
        QTest::newRow("blank name stops") << QStringList{"A", "  ", "C"} << QList<int>{-1, 0, 1} << 1
                                          << QStringList{"A 1 0 1.", "   2 1 1.2.", " 0 0 "};
        // An empty tree returns -1 and an empty list.
        QTest::newRow("empty tree") << QStringList{} << QList<int>{} << -1 << QStringList{};
    }
    // Inputs get Ids 100 and up, Code ".old.", SlfId 50 down and PrtId 7. None of these may
    // survive except the Id, so any field that is not overwritten shows in the output.
    void flattenComputation()
    {
        QFETCH(QStringList, names);
        QFETCH(QList<int>, parents);
        QFETCH(int, blank);
        QFETCH(QStringList, expected);
        QList<Uis::TFlatCata> nodes;
        for (int i = 0; i < int(names.size()); ++i) {
            RCata cata;
            cata.Id = 100 + i;
            cata.Name = names[i];
            cata.Code = QStringLiteral(".old.");
            cata.SlfId = 50 - i;
            cata.PrtId = 7;
            nodes.append({cata, parents[i]});
        }
        RCatas list;
        QCOMPARE(Uis::FlattenCatas(nodes, list), blank);
        QCOMPARE(Numbers(list), expected);
        // Ids go through unchanged: they are what the renumbering pass writes by.
        const int filled = blank < 0 ? int(names.size()) : blank + 1;
        for (int i = 0; i < filled; ++i)
            QCOMPARE(list[i].Id, 100 + i);
    }

    void flattenTreeAndRenumber()
    {
        // Moving B (with C) to the top of the tree and storing the result.
        Uis::TTreeView tree;
        tree.LoadCatas(nullptr);
        // A null target moves B, with C under it, to the end of the top level, which gives the
        // order A, D, B.
        QVERIFY(tree.MoveNode(NodeNamed(tree, QStringLiteral("B")), nullptr));
        RCatas list;
        // Flatten returns true when no name is blank, and it writes the new numbers into the nodes
        // as well as into the list.
        QVERIFY(tree.Flatten(list));
        QCOMPARE(Numbers(list), QStringList({"A 1 0 1.", "D 2 0 2.", "B 3 0 3.", "C 4 3 3.4."}));
        // The nodes carry their new numbers too.
        QCOMPARE(Uis::TTreeView::NodeData(NodeNamed(tree, QStringLiteral("C")))->Code,
                 QStringLiteral("3.4."));
        // The gateway writes the list back by Id, so the tree read again below must come out in
        // the new order.
        QVERIFY(CategoryGateway(*Database).RenumberCatas(list));

        Uis::TTreeView reread;
        reread.LoadCatas(nullptr);
        // The invisible root's children are the top-level nodes, so this reads the top level in
        // order.
        QCOMPARE(Captions(reread.invisibleRootItem()), QStringList({"A", "D", "B"}));
        QCOMPARE(Captions(reread.topLevelItem(2)), QStringList({"C"}));
        QCOMPARE(Uis::TTreeView::NodeData(reread.topLevelItem(2)->child(0))->Code, QStringLiteral("3.4."));
        // Id 13 is unchanged: the stored row was renumbered in place, not replaced.
        QCOMPARE(Uis::TTreeView::NodeData(reread.topLevelItem(2)->child(0))->Id, 13);
    }

    void flattenRefusesBlankName()
    {
        // B is stored with a one-space name, the case Flatten must refuse.
        StoreCatas({Sample[0], {12, "1.2.", " ", 2, 1}, Sample[2], Sample[3]});
        // prompts records the warning Flatten raises, so its text and icon can be checked.
        ScriptedPrompter prompts;
        Uis::TTreeView tree;
        tree.LoadCatas(nullptr);
        tree.SetSelected(NodeNamed(tree, QStringLiteral("D")));
        RCatas list;
        QVERIFY(!tree.Flatten(list));
        QCOMPARE(prompts.Texts(), QStringList({"\r\n分类名称不能是空白,必须填写.\t"}));
        QCOMPARE(prompts.History().first().icon, MsgIcon::Warning);
        // The selection moves from D to the blank node, the one the message is about.
        QCOMPARE(Caption(tree.Selected()), QStringLiteral(" "));
        // The list still has 4 entries, and D's entry after the blank one is left empty, as in the
        // "blank name stops" computation row.
        QCOMPARE(list.size(), 4);
        QCOMPARE(list[3].Name, QString());
        // The nodes after the blank one keep what they had.
        QCOMPARE(Uis::TTreeView::NodeData(NodeNamed(tree, QStringLiteral("D")))->Code, QStringLiteral("4."));
    }

    // Refused: a drop onto the node itself, onto a node below it, onto its current parent, and of
    // a top-level node onto empty space. Empty space means the top, so a child may go there. A
    // null drag is refused too.
    void dropRule_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("onto own child") << "A"
                                        << "B" << false;
        QTest::newRow("onto own grandchild") << "A"
                                             << "C" << false;
        QTest::newRow("onto itself") << "B"
                                     << "B" << false;
        QTest::newRow("onto own parent") << "B"
                                         << "A" << false;
        QTest::newRow("onto grandparent") << "C"
                                          << "A" << true;
        QTest::newRow("onto another branch") << "B"
                                             << "D" << true;
        QTest::newRow("top-level onto a sibling") << "D"
                                                  << "A" << true;
        QTest::newRow("top-level onto empty space") << "A"
                                                    << "" << false;
        QTest::newRow("child onto empty space") << "B"
                                                << "" << true;
        QTest::newRow("nothing dragged") << ""
                                         << "A" << false;
    }
    void dropRule()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        Uis::TTreeView tree;
        tree.LoadCatas(nullptr);
        QTreeWidgetItem *from = NodeNamed(tree, dragged);
        QTreeWidgetItem *to = NodeNamed(tree, target);
        // The free rule is checked on its own, then MoveNode must give the same answer.
        QCOMPARE(Uis::CataDropAccepted(from, to), accepted);
        // A refused move leaves the tree as it was; an accepted one puts the node last under
        // the target, or last at the top.
        const QStringList before = Shape(tree);
        // MoveNode returns whether it moved, and a refusal must leave every node and parent link
        // as Shape saw it.
        QCOMPARE(tree.MoveNode(from, to), accepted);
        if (!accepted) {
            QCOMPARE(Shape(tree), before);
            return;
        }
        // For a drop onto empty space the node ends up under the invisible root. Its parent() is
        // then nullptr, which is what to holds.
        QTreeWidgetItem *parent = to ? to : tree.invisibleRootItem();
        QCOMPARE(from->parent(), to);
        // Last under the target means after any children it already had, as B lands after D's none
        // or A after B.
        QCOMPARE(parent->child(parent->childCount() - 1), from);
        // Still 4 nodes: the move takes the dragged node's children with it and neither copies nor
        // drops a node.
        QCOMPARE(tree.Nodes().size(), 4);
    }
};

PZ_TEST(TTreeTest)
#include "tst_tree.moc"
