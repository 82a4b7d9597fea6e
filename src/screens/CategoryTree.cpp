/*
 * A QTreeWidget of categories in which each category node carries its RCata record. Fill builds
 * the fixed "全部" node, loads the stored categories beneath it, and appends the fixed "未分类" node
 * last; Refresh rebuilds and reselects by code. Flatten numbers the tree depth-first into SlfId,
 * PrtId and Code and writes those values back into the nodes. For drag and drop, the view carries
 * only a marker MIME type and leaves every decision to two host handlers. A drop handler can move
 * nodes with MoveNode, which applies CataDropAccepted's rule.
 */
#include "CategoryTree.h"

#include "Prompter.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QTreeWidgetItemIterator>

#include <memory>

namespace Uis {

namespace {

// The payload is empty; the drop side checks the event's source widget rather than this type.
const QString CataMimeType = QStringLiteral("application/x-pzarc-cata-node");

// The pictures of the shared image list that the tree uses, taken from the desktop's theme.
QIcon TreeImage(int index)
{
    // Any index other than imgAll and imgCataSelected gets the closed folder, and each theme name
    // falls back on the style's standard icon.
    QStyle *style = QApplication::style();
    switch (index) {
    case imgAll:
        return QIcon::fromTheme(QStringLiteral("folder-documents"),
                                style->standardIcon(QStyle::SP_DirHomeIcon));
    case imgCataSelected:
        return QIcon::fromTheme(QStringLiteral("folder-open"), style->standardIcon(QStyle::SP_DirOpenIcon));
    default:
        return QIcon::fromTheme(QStringLiteral("folder"), style->standardIcon(QStyle::SP_DirClosedIcon));
    }
}

// One icon showing `image` normally and `selectedImage` while the node is selected.
QIcon NodeIcon(int image, int selectedImage)
{
    QIcon icon;
    // Both sizes are added for both modes, so the icon has 16 and 32 pixel pictures for the normal
    // and the selected state.
    for (const QSize size : {QSize(16, 16), QSize(32, 32)}) {
        icon.addPixmap(TreeImage(image).pixmap(size), QIcon::Normal);
        icon.addPixmap(TreeImage(selectedImage).pixmap(size), QIcon::Selected);
    }
    return icon;
}

bool IsBelow(const QTreeWidgetItem *node, const QTreeWidgetItem *ancestor)
{
    // The walk starts at the node's parent, so a node is never below itself; a null node gives
    // false.
    for (const QTreeWidgetItem *up = node ? node->parent() : nullptr; up; up = up->parent())
        if (up == ancestor)
            return true;
    return false;
}

void CollectDepthFirst(QTreeWidgetItem *node, int parent, QList<QTreeWidgetItem *> &nodes,
                       QList<int> &parents)
{
    // Each node's own index is the parent index of its children, so parents always precede
    // children: A with child B and grandchild C gives nodes [A,B,C] and parents [-1,0,1].
    const int self = int(nodes.size());
    nodes << node;
    parents << parent;
    for (int i = 0; i < node->childCount(); ++i)
        CollectDepthFirst(node->child(i), self, nodes, parents);
}

int DepthOf(const QTreeWidgetItem *node)
{
    // A top-level node has depth 0.
    int depth = 0;
    for (const QTreeWidgetItem *up = node->parent(); up; up = up->parent())
        ++depth;
    return depth;
}

} // namespace

RCata FixedCataAll()
{
    RCata cata;
    // Id -1 marks a node that is no stored category; the tree's collapse handler keeps such nodes
    // open.
    cata.Id = -1;
    cata.Code = CataCodeAll;
    cata.Name = QStringLiteral("全部");
    cata.Path = cata.Name;
    cata.SlfId = -1;
    cata.PrtId = 0;
    return cata;
}

RCata FixedCataNulled()
{
    RCata cata;
    cata.Id = -1;
    cata.Code = CataCodeNulled;
    cata.Name = QStringLiteral("未分类");
    cata.Path = cata.Name;
    cata.SlfId = -1;
    cata.PrtId = 0;
    return cata;
}

int FlattenCatas(const QList<TFlatCata> &nodes, RCatas &list)
{
    // Entry n gets SlfId n+1 and a Code made of its parent's Code plus its own SlfId and a dot:
    // for A, B, C with parents -1, 0, 1 the codes are "1.", "1.2." and "1.2.3.". The function
    // returns the index of the first entry with a blank name, which is itself numbered while later
    // entries stay default, or -1 when every name is filled.
    list = RCatas(nodes.size());
    for (int n = 0; n < int(nodes.size()); ++n) {
        RCata &entry = list[n];
        entry = nodes[n].Cata;
        entry.SlfId = n + 1;
        entry.PrtId = 0;
        entry.Code = QStringLiteral("%1.").arg(entry.SlfId);
        // Parents precede their children, so the parent's entry already carries its new values.
        if (const int parent = nodes[n].Parent; parent >= 0 && parent < n) {
            entry.PrtId = list[parent].SlfId;
            entry.Code = QStringLiteral("%1%2.").arg(list[parent].Code).arg(entry.SlfId);
        }
        if (entry.Name.trimmed().isEmpty())
            return n;
    }
    return -1;
}

bool CataDropAccepted(const QTreeWidgetItem *dragged, const QTreeWidgetItem *target)
{
    // A null target (empty space) accepts only a node that is not already top level. A node target
    // refuses the dragged node itself, its current parent (nothing would change) and any of its
    // descendants (that would make a cycle).
    if (!dragged)
        return false;
    if (!target)
        return dragged->parent() != nullptr;
    return target != dragged && target != dragged->parent() && !IsBelow(target, dragged);
}

TCataNode::TCataNode(const RCata &cata) : QTreeWidgetItem(NodeType), Cata(cata)
{
    setText(0, cata.Name);
}

TTreeView::TTreeView(QWidget *parent) : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The selection stays highlighted while another control has the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);

    // The fixed nodes stay open: a collapse of a node that is no stored category is undone.
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *node) {
        const RCata *cata = NodeData(node);
        if (!cata || cata->Id <= 0)
            expandItem(node);
    });
    // Only category nodes emit CataSelected; items of other types change the current item
    // silently.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        if (const RCata *cata = NodeData(current))
            emit CataSelected(*cata);
    });
}

void TTreeView::mousePressEvent(QMouseEvent *event)
{
    // The node the focus made current without highlighting it does not change the current
    // node when clicked; the click still chooses it.
    QTreeWidgetItem *node = itemAt(event->position().toPoint());
    const bool choosesCurrent = node && node == currentItem() && !node->isSelected();
    QTreeWidget::mousePressEvent(event);
    // The test comes after the base handler, and the signal fires only when the press really
    // selected that same node; currentItemChanged stays silent because the current item did not
    // change.
    if (choosesCurrent && node == currentItem() && node->isSelected())
        if (const RCata *cata = NodeData(node))
            emit CataSelected(*cata);
}

TTreeView::~TTreeView()
{
    // The records go with their nodes; clearing first keeps selection signals from reaching a
    // half-destroyed host.
    blockSignals(true);
    // ClearNodes(nullptr) also forgets m_root.
    ClearNodes(nullptr);
}

RCata *TTreeView::NodeData(QTreeWidgetItem *node)
{
    // The type test guards the static_cast, since only items built as TCataNode carry a record.
    if (!node || node->type() != TCataNode::NodeType)
        return nullptr;
    return &static_cast<TCataNode *>(node)->Cata;
}

void TTreeView::SetNodeImages(QTreeWidgetItem *node, int image, int selectedImage)
{
    // Any other item gets only the icon; a category node also remembers both indices.
    if (node->type() == TCataNode::NodeType) {
        auto *cataNode = static_cast<TCataNode *>(node);
        cataNode->ImageIndex = image;
        cataNode->SelectedIndex = selectedImage;
    }
    node->setIcon(0, NodeIcon(image, selectedImage));
}

void TTreeView::LoadCatas(QTreeWidgetItem *root)
{
    // m_root is where AddCataNode puts categories whose parent it cannot find.
    m_root = root;
    {
        TCataSet catas;
        catas.LoadAll();
        TDataSet *rows = catas.DataSet();
        // Rows are added in the data set's order, and AddCataNode searches only nodes already in
        // the tree, so a category whose parent comes later lands under m_root.
        for (rows->First(); !rows->Eof(); rows->Next())
            SetNodeImages(AddCataNode(catas.ReadCata()), imgCata, imgCataSelected);
    }
    // Without a root the categories are top level and show branch decorations; under the fixed
    // root they are hidden. Either way the first node below the root is expanded.
    setRootIsDecorated(root == nullptr);
    if (!root) {
        if (topLevelItemCount() > 0)
            expandItem(topLevelItem(0));
    } else if (root->childCount() > 0) {
        expandItem(root->child(0));
    }
}

QTreeWidgetItem *TTreeView::AddCataNode(const RCata &cata)
{
    QTreeWidgetItem *parent = m_root;
    // The first node in pre-order whose SlfId equals the category's PrtId becomes the parent; with
    // no match the node goes under m_root, or to the top level when there is none.
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const RCata *candidate = NodeData(*it);
        if (candidate && candidate->SlfId == cata.PrtId) {
            parent = *it;
            break;
        }
    }
    // The unique_ptr owns the node until release hands it to its parent or the tree; `added` keeps
    // the pointer for the caller.
    auto node = std::make_unique<TCataNode>(cata);
    TCataNode *added = node.get();
    if (parent)
        parent->addChild(node.release());
    else
        addTopLevelItem(node.release());
    return added;
}

QTreeWidgetItem *TTreeView::AddFixedNode(const RCata &cata, QTreeWidgetItem *parent, int image,
                                         int selectedImage)
{
    auto node = std::make_unique<TCataNode>(cata);
    TCataNode *added = node.get();
    if (parent)
        parent->addChild(node.release());
    else
        addTopLevelItem(node.release());
    SetNodeImages(added, image, selectedImage);
    return added;
}

void TTreeView::Fill()
{
    ClearNodes(nullptr);
    // "全部" is made current before the categories load, so CataSelected is emitted for it first.
    // "未分类" is then appended as its last child, after every category.
    QTreeWidgetItem *all = AddFixedNode(FixedCataAll(), nullptr, imgAll, imgAll);
    SetSelected(all);
    LoadCatas(all);
    AddFixedNode(FixedCataNulled(), topLevelItem(0), imgCata, imgCataSelected);
    expandItem(topLevelItem(0));
}

void TTreeView::Refresh()
{
    // The code is copied out because ClearNodes destroys the node holding the record. If no node
    // has that code, Fill's selection of "全部" stays.
    const RCata *selected = SelectedData();
    const QString code = selected ? selected->Code : QString();
    ClearNodes(nullptr);
    Fill();
    SelectByCode(code);
}

bool TTreeView::SelectByCode(const QString &code)
{
    // The first match in pre-order wins.
    for (QTreeWidgetItemIterator it(this); *it; ++it) {
        const RCata *cata = NodeData(*it);
        if (cata && cata->Code == code) {
            SetSelected(*it);
            return true;
        }
    }
    return false;
}

QTreeWidgetItem *TTreeView::Selected() const
{
    // A current item that is not highlighted counts as no selection.
    QTreeWidgetItem *node = currentItem();
    return node && node->isSelected() ? node : nullptr;
}

void TTreeView::SetSelected(QTreeWidgetItem *node)
{
    // A null node clears both the current item and the selection.
    setCurrentItem(node);
    if (node)
        scrollToItem(node);
    else
        clearSelection();
}

void TTreeView::ClearNodes(QTreeWidgetItem *node)
{
    if (!node) {
        m_root = nullptr;
        clear();
        return;
    }
    // If m_root lies inside the subtree about to go, it is forgotten. The children are deleted
    // from the last one, so the remaining indices stay valid, and the node itself is kept.
    if (IsBelow(m_root, node))
        m_root = nullptr;
    while (node->childCount() > 0)
        std::unique_ptr<QTreeWidgetItem> gone(node->takeChild(node->childCount() - 1));
}

void TTreeView::SelectedCata(RCata &cata) const
{
    // Without a selection only Id is set to -1; the other fields of `cata` keep what they held.
    if (const RCata *selected = SelectedData())
        cata = *selected;
    else
        cata.Id = -1;
}

RCata *TTreeView::SelectedData() const
{
    return NodeData(Selected());
}

QList<QTreeWidgetItem *> TTreeView::Nodes() const
{
    QList<QTreeWidgetItem *> nodes;
    // The iterator needs a non-const tree; nothing is changed through it.
    for (QTreeWidgetItemIterator it(const_cast<TTreeView *>(this)); *it; ++it)
        nodes << *it;
    return nodes;
}

int TTreeView::DeepestLevel() const
{
    // An empty tree, or one with only top-level nodes, gives 0.
    int deepest = 0;
    for (QTreeWidgetItem *node : Nodes())
        deepest = qMax(deepest, DepthOf(node));
    return deepest;
}

bool TTreeView::Flatten(RCatas &list)
{
    QList<QTreeWidgetItem *> nodes;
    QList<int> parents;
    // Every top-level item is walked, the fixed nodes included, and an item that is not a category
    // contributes a default RCata.
    for (int i = 0; i < topLevelItemCount(); ++i)
        CollectDepthFirst(topLevelItem(i), -1, nodes, parents);

    QList<TFlatCata> flat;
    flat.reserve(nodes.size());
    for (int n = 0; n < int(nodes.size()); ++n) {
        const RCata *cata = NodeData(nodes[n]);
        flat.append({cata ? *cata : RCata(), parents[n]});
    }
    const int blank = FlattenCatas(flat, list);
    // Values are written back to all nodes when no name is blank, otherwise to the nodes up to and
    // including the blank one: a blank at 2 updates nodes 0 to 2 and leaves later nodes as they
    // were.
    const int written = blank < 0 ? int(nodes.size()) : blank + 1;
    for (int n = 0; n < written; ++n)
        if (RCata *cata = NodeData(nodes[n]))
            *cata = list[n];
    if (blank < 0)
        return true;
    // The blank node is selected so the user sees which one must be named.
    SetSelected(nodes[blank]);
    Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                          QStringLiteral("\r\n分类名称不能是空白,必须填写.\t"), {QStringLiteral("确定")});
    return false;
}

void TTreeView::SetDragHandlers(TDragOver over, TDragDrop drop)
{
    m_dragOver = std::move(over);
    m_dragDrop = std::move(drop);
    // Drag and drop is on only when both handlers are set; with either one missing it is switched
    // off entirely, and the drop indicator is never shown.
    const bool on = bool(m_dragOver) && bool(m_dragDrop);
    setDragEnabled(on);
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDropIndicatorShown(false);
}

bool TTreeView::MoveNode(QTreeWidgetItem *node, QTreeWidgetItem *target)
{
    // Nodes of another tree are refused. The node is then taken from its parent or the top level
    // and added as the last child of the target, or at the top level. It is made current again if
    // it was current before.
    if (!CataDropAccepted(node, target) || node->treeWidget() != this)
        return false;
    const bool wasCurrent = currentItem() == node;
    QTreeWidgetItem *taken = node->parent() ? node->parent()->takeChild(node->parent()->indexOfChild(node))
                                            : takeTopLevelItem(indexOfTopLevelItem(node));
    if (target)
        target->addChild(taken);
    else
        addTopLevelItem(taken);
    if (wasCurrent)
        SetSelected(taken);
    return true;
}

void TTreeView::startDrag(Qt::DropActions)
{
    // The drop handler moves the node itself; the drag only carries the word that a node of
    // this tree is travelling, so the view never removes or copies rows on its own.
    if (!currentItem())
        return;
    // The mime data passes to the drag, which is parented to the view; exec blocks until the drop
    // ends.
    auto *mime = new QMimeData;
    mime->setData(CataMimeType, QByteArray());
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

void TTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    // Only a drag from a TTreeView, with an over-handler set, is let in; whether the current
    // position is a valid target is decided in dragMoveEvent.
    if (m_dragOver && qobject_cast<TTreeView *>(event->source()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    // The base class scrolls near the edges; the decision is the host's.
    QTreeWidget::dragMoveEvent(event);
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    bool accepted = false;
    // `accepted` stays false unless the host handler, run inside Guard, returns true.
    Guard([&] { accepted = m_dragOver && m_dragOver(event->source(), target); });
    if (accepted) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TTreeView::dropEvent(QDropEvent *event)
{
    // The drop is accepted as a move whatever the handler did, and the base class's drop handling
    // is not called, so QTreeWidget never moves rows on its own; stopAutoScroll ends any scrolling
    // begun during the drag.
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    if (m_dragDrop)
        Guard([&] { m_dragDrop(event->source(), target); });
    event->setDropAction(Qt::MoveAction);
    event->accept();
    stopAutoScroll();
}

} // namespace Uis
