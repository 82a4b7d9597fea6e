/*
 * Builds one modal category window with four panels (settings list, relation adjustment,
 * single-category edit and picker). The constructor creates and stacks all four, and each static
 * Create function then chooses the visible panel, sizes the window and loads that panel's tree.
 * Settings opens edit windows for add and modify with SaveCata as their save callback, and opens
 * an adjustment window for moving. After an accepted adjustment it reloads its own tree. OK in any
 * mode passes through CanClose, which stores or hands over the result and keeps the window open
 * when that fails. The picker can open a settings window and reloads its tree when that window
 * reports a change.
 */
#include "CategoryWindow.h"

#include "ArchiveGateway.h"
#include "StaleRows.h"

#include "FormBuilder.h"
#include "Prompter.h"
#include "Prompts.h"
#include "Retention.h"

#include <QAction>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The size each mode's window was designed at; it opens at least that large.
constexpr QSize SettingsSize(380, 460);
constexpr QSize AdjustSize(280, 400);
constexpr QSize EditSize(420, 300);
constexpr QSize PickSize(302, 419);

} // namespace

// Every mode gets all four panels; the stacked layout would show the first one added, the list,
// until BringToFront switches to the mode's panel.
TCataRelEditFrm::TCataRelEditFrm(QWidget *owner, Mode mode) : TaFrm(owner), m_mode(mode)
{
    setObjectName(QStringLiteral("CataRelEditFrm"));
    auto *pages = new QStackedLayout(this);
    pages->setContentsMargins(0, 0, 0, 0);
    BuildList();
    BuildRelEdit();
    BuildEdit();
    BuildPick();
    for (QWidget *panel : {pnlList1, pnlRelEdit1, pnlEdit1, pnlPick1})
        pages->addWidget(panel);
}

void TCataRelEditFrm::BringToFront(QWidget *panel, QSize designed)
{
    // The constructor installed a QStackedLayout as the window's layout, which is what makes this
    // cast hold.
    auto *pages = static_cast<QStackedLayout *>(layout());
    // A stacked layout asks every page for its size; only the page of this window's mode
    // may decide how small the window can get.
    for (int i = 0; i < pages->count(); ++i) {
        QWidget *page = pages->widget(i);
        const auto policy = page == panel ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        page->setSizePolicy(policy, policy);
    }
    pages->setCurrentWidget(panel);
    Form::SetInitialSize(this, designed.width(), designed.height());
}

void TCataRelEditFrm::BuildList()
{
    pnlList1 = Form::Named(new QWidget(this), QStringLiteral("pnlList1"));
    auto *column = new QVBoxLayout(pnlList1);
    column->setContentsMargins(4, 4, 4, 4);

    ToolBar1 = Form::Named(new QToolBar(pnlList1), QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Adds a named tool action whose trigger calls the given member through Guarded; the caller
    // keeps the returned action in its field.
    const auto action = [this](const QString &caption, const QString &name,
                               void (TCataRelEditFrm::*handler)()) {
        QAction *item = Form::Named(ToolBar1->addAction(caption), name);
        connect(item, &QAction::triggered, this, Guarded([this, handler](bool) { (this->*handler)(); }));
        return item;
    };
    actAdd1 = action(QStringLiteral("添加"), QStringLiteral("actAdd1"), &TCataRelEditFrm::AddClick);
    actModify1 = action(QStringLiteral("修改"), QStringLiteral("actModify1"), &TCataRelEditFrm::ModifyClick);
    ToolBar1->addSeparator();
    actDelete1 = action(QStringLiteral("删除"), QStringLiteral("actDelete1"), &TCataRelEditFrm::DeleteClick);
    ToolBar1->addSeparator();
    actMove1 = action(QStringLiteral("移动"), QStringLiteral("actMove1"), &TCataRelEditFrm::MoveClick);
    ToolBar1->addSeparator();
    actExit1 = Form::Named(ToolBar1->addAction(QStringLiteral("  退出  ")), QStringLiteral("actExit1"));
    // Exit rejects, so CanClose closes without storing anything; Changed() still reports the
    // tools' work, because each tool writes to the database as it runs.
    connect(actExit1, &QAction::triggered, this, &QDialog::reject);
    column->addWidget(ToolBar1);

    TreeView2 = Form::Named(new Uis::TTreeView(pnlList1), QStringLiteral("TreeView2"));
    column->addWidget(TreeView2, 1);

    lblListStatus1 = Form::Named(new Uis::TLabel(pnlList1), QStringLiteral("lblListStatus1"));
    column->addWidget(lblListStatus1);
}

void TCataRelEditFrm::BuildRelEdit()
{
    pnlRelEdit1 = Form::Named(new QWidget(this), QStringLiteral("pnlRelEdit1"));
    auto *column = new QVBoxLayout(pnlRelEdit1);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(Form::Caption(QStringLiteral("  您可以拖动项目来调整分类的上下级关系")));

    TreeView1 = Form::Named(new Uis::TTreeView(pnlRelEdit1), QStringLiteral("TreeView1"));
    column->addWidget(TreeView1, 1);

    btnRelOk1 = Form::Button(QStringLiteral("确定"), QStringLiteral("btnRelOk1"));
    btnRelCancel1 = Form::Button(QStringLiteral("取消"), QStringLiteral("btnRelCancel1"));
    column->addLayout(Form::ButtonRow({}, {btnRelOk1, btnRelCancel1}));
    connect(btnRelOk1, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnRelCancel1, &QPushButton::clicked, this, &QDialog::reject);
}

void TCataRelEditFrm::BuildEdit()
{
    pnlEdit1 = Form::Named(new QWidget(this), QStringLiteral("pnlEdit1"));
    edtName1 = Form::Named(new Uis::TEdit, QStringLiteral("edtName1"));
    Uis::HoldToColumn(edtName1, QStringLiteral("catas"), QStringLiteral("Name"));
    // Made inside the panel so that its smallest height is measured in the window's font.
    edtMemo1 = Form::Named(new Uis::TMemo(pnlEdit1), QStringLiteral("edtMemo1"));
    // The remark takes the height the name leaves rather than its own preference, so the window
    // opens at its designed size; it never gets lower than its scroll bars need.
    edtMemo1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    edtMemo1->setMinimumHeight(edtMemo1->minimumSizeHint().height());
    edtCodeRule1 = Form::Named(new Uis::TEdit, QStringLiteral("edtCodeRule1"));
    Uis::HoldToColumn(edtCodeRule1, QStringLiteral("catas"), QStringLiteral("CodeRule"));
    edtCodeRule1->setPlaceholderText(QStringLiteral("例如 {全宗号}-WS·{年度}-{保管期限}-BGS-{件号:4}"));
    lblCodePreview1 = Form::Named(new Uis::TLabel, QStringLiteral("lblCodePreview1"));
    lblCodePreview1->setWordWrap(true);
    // The example follows every keystroke; the call below fills the label once before any typing,
    // and CreateEdit's setText of a stored rule refreshes it again.
    connect(edtCodeRule1, &QLineEdit::textChanged, this, [this] { ShowCodePreview(); });
    ShowCodePreview();
    btnEditOk1 = Form::Button(QStringLiteral("确定"), QStringLiteral("btnEditOk1"));
    btnEditCancel1 = Form::Button(QStringLiteral("取消"), QStringLiteral("btnEditCancel1"));
    connect(btnEditOk1, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnEditCancel1, &QPushButton::clicked, this, &QDialog::reject);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(10);
    grid->addWidget(Form::Caption(QStringLiteral("分类名称"), edtName1), 0, 0);
    grid->addWidget(edtName1, 0, 1);
    grid->addWidget(Form::Caption(QStringLiteral("备注"), edtMemo1), 1, 0, Qt::AlignTop);
    grid->addWidget(edtMemo1, 1, 1);
    grid->addWidget(Form::Caption(QStringLiteral("编号规则"), edtCodeRule1), 2, 0);
    grid->addWidget(edtCodeRule1, 2, 1);
    grid->addWidget(lblCodePreview1, 3, 1);
    edtRetention1 = Form::Named(new QComboBox(pnlEdit1), QStringLiteral("edtRetention1"));
    // A blank first entry with empty data stands for no default period; CreateEdit falls back to
    // it when the stored value matches no code.
    edtRetention1->addItem(QString(), QString());
    for (const QString &code : Retention::Codes())
        edtRetention1->addItem(Retention::Text(code), code);
    edtRetention1->setToolTip(QStringLiteral("在该分类下新建的档案默认采用的保管期限"));
    grid->addWidget(Form::Caption(QStringLiteral("保管期限"), edtRetention1), 4, 0);
    grid->addWidget(edtRetention1, 4, 1, Qt::AlignLeft);
    // Row 1 holds the remark, so it alone takes the spare height of the form.
    grid->setRowStretch(1, 1);

    auto *column = new QVBoxLayout(pnlEdit1);
    column->setContentsMargins(16, 16, 20, 16);
    column->setSpacing(14);
    column->addLayout(grid, 1);
    column->addLayout(Form::ButtonRow({}, {btnEditOk1, btnEditCancel1}));
    // The remark was made before the other controls; Tab still goes down the form.
    QWidget *order[] = {edtName1, edtMemo1, edtCodeRule1, edtRetention1, btnEditOk1, btnEditCancel1};
    // Links each control to the one before it: i = 1 sends Tab from the name to the remark, and i
    // = 5 from OK to Cancel.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void TCataRelEditFrm::BuildPick()
{
    pnlPick1 = Form::Named(new QWidget(this), QStringLiteral("pnlPick1"));
    // Made without a parent; adding it to the panel's layout reparents it to the panel.
    TreeView3 = Form::Named(new Uis::TTreeView, QStringLiteral("TreeView3"));
    btnPickSettings1 = Form::Button(QStringLiteral("设置"), QStringLiteral("btnPickSettings1"));
    btnPickOk1 = Form::Button(QStringLiteral("确定"), QStringLiteral("btnPickOk1"));
    btnPickCancel1 = Form::Button(QStringLiteral("取消"), QStringLiteral("btnPickCancel1"));
    connect(btnPickOk1, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnPickCancel1, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnPickSettings1, &QPushButton::clicked, this, Guarded([this](bool) { PickSettingsClick(); }));

    auto *column = new QVBoxLayout(pnlPick1);
    column->setContentsMargins(12, 10, 30, 16);
    column->addWidget(Form::Caption(QStringLiteral("请选择档案类别"), TreeView3));
    column->addWidget(TreeView3, 1);
    column->addSpacing(6);
    column->addLayout(Form::ButtonRow({btnPickSettings1}, {btnPickOk1, btnPickCancel1}));
}

// ---- the four constructors ----

std::unique_ptr<TCataRelEditFrm> TCataRelEditFrm::CreateSettings(QWidget *owner)
{
    std::unique_ptr<TCataRelEditFrm> frm(new TCataRelEditFrm(owner, Mode::Settings));
    frm->setWindowTitle(QStringLiteral("档案分类设置"));
    frm->BringToFront(frm->pnlList1, SettingsSize);
    frm->TreeView2->LoadCatas(nullptr);
    frm->UpdateListStatus();
    // Changed() reports only what is done after the window opens.
    frm->m_changed = false;
    return frm;
}

std::unique_ptr<TCataRelEditFrm> TCataRelEditFrm::CreateAdjust(QWidget *owner)
{
    std::unique_ptr<TCataRelEditFrm> frm(new TCataRelEditFrm(owner, Mode::Adjust));
    frm->setWindowTitle(QStringLiteral("档案分类调整"));
    frm->BringToFront(frm->pnlRelEdit1, AdjustSize);
    // The drag handlers hold a plain pointer to the window; they are stored in TreeView1, which
    // lies below the window and is destroyed with it.
    TCataRelEditFrm *self = frm.get();
    frm->TreeView1->SetDragHandlers(
        [self](QObject *source, QTreeWidgetItem *target) { return self->TreeView1DragOver(source, target); },
        [self](QObject *source, QTreeWidgetItem *target) { self->TreeView1DragDrop(source, target); });
    frm->TreeView1->LoadCatas(nullptr);
    // Only a drop that MoveNode carries out sets this; CanClose writes the renumbering only when
    // it is set.
    frm->m_moved = false;
    return frm;
}

std::unique_ptr<TCataRelEditFrm> TCataRelEditFrm::CreateEdit(QWidget *owner, const RCata &cata,
                                                             TSaveCata save)
{
    std::unique_ptr<TCataRelEditFrm> frm(new TCataRelEditFrm(owner, Mode::Edit));
    // An Id above 0 is a stored category (修改); anything else is a new one (添加), such as the Id 0
    // that AddClick passes.
    frm->setWindowTitle(cata.Id > 0 ? QStringLiteral("修改分类") : QStringLiteral("添加分类"));
    frm->BringToFront(frm->pnlEdit1, EditSize);
    frm->m_cata = cata;
    frm->m_save = std::move(save);
    frm->edtName1->setText(cata.Name);
    frm->edtMemo1->SetText(cata.Note);
    // A new category has no stored rule or period, so its rule field starts empty and its period
    // starts at the blank entry.
    if (cata.Id > 0)
        frm->edtCodeRule1->setText(CategoryGateway(*Database).NumberingRule(cata.Id));
    const QString retention =
        cata.Id > 0 ? CategoryGateway(*Database).DefaultRetention(cata.Id, false) : QString();
    // findData answers -1 when no entry carries the stored code, and qMax turns that into 0, the
    // blank entry.
    frm->edtRetention1->setCurrentIndex(qMax(0, frm->edtRetention1->findData(retention)));
    frm->edtName1->setFocus();
    return frm;
}

std::unique_ptr<TCataRelEditFrm> TCataRelEditFrm::CreatePick(QWidget *owner, TPickCata pick)
{
    std::unique_ptr<TCataRelEditFrm> frm(new TCataRelEditFrm(owner, Mode::Pick));
    frm->setWindowTitle(QStringLiteral("选择"));
    frm->BringToFront(frm->pnlPick1, PickSize);
    frm->m_pick = std::move(pick);
    frm->TreeView3->LoadCatas(nullptr);
    return frm;
}

// ---- settings ----

void TCataRelEditFrm::UpdateListStatus()
{
    // Nodes counts every node and DeepestLevel the depth below the top; a tree A > B > C plus a
    // top-level D reads 4 categories and 2 levels.
    lblListStatus1->setText(QStringLiteral("总共 %1 个类别, 分 %2 层子类")
                                .arg(TreeView2->Nodes().size())
                                .arg(TreeView2->DeepestLevel()));
}

void TCataRelEditFrm::AddClick()
{
    // Id 0 makes CreateEdit title the window 添加 and makes SaveCata take the add path. The parent
    // is the selected category's SlfId, or 0, the top level, when nothing is selected.
    RCata cata;
    cata.Id = 0;
    cata.SlfId = 0;
    const RCata *selected = TreeView2->SelectedData();
    cata.PrtId = selected ? selected->SlfId : 0;
    // The modal edit window is released when this returns; its OK reaches SaveCata through the
    // callback.
    const auto edit = CreateEdit(this, cata, [this](RCata &edited) { return SaveCata(edited); });
    edit->ShowModal();
}

void TCataRelEditFrm::ModifyClick()
{
    const RCata *selected = TreeView2->SelectedData();
    if (!selected) {
        ShowInfo(QStringLiteral("请选择一个类别再修改"));
        return;
    }
    // The callback keeps a copy of the record as it was when editing began, and SaveCata hands it
    // to UpdateCata so that a category deleted, changed or moved since then is refused with the
    // matching message.
    const auto edit = CreateEdit(this, *selected,
                                 [this, read = *selected](RCata &edited) { return SaveCata(edited, &read); });
    edit->ShowModal();
}

void TCataRelEditFrm::DeleteClick()
{
    QTreeWidgetItem *node = TreeView2->Selected();
    if (!node)
        return;
    // The question names the node and, when it has children, warns that everything below it goes
    // too.
    const QString question = node->childCount() > 0
                                 ? QStringLiteral("\r\n确定要删除 %1 及其以下所有子项吗?\t")
                                 : QStringLiteral("\r\n确定要删除 %1 吗?\t");
    // MessageBox answers the index of the pressed button; only 0, 确定, goes on.
    if (Prompter().MessageBox(MsgIcon::Question, QStringLiteral("确认"), question.arg(node->text(0)),
                              {QStringLiteral("确定"), QStringLiteral("取消")}) != 0)
        return;

    RCatas doomed;
    // Collects the node and every descendant depth-first; a node without a category record adds
    // nothing, but its children are still visited.
    const std::function<void(QTreeWidgetItem *)> collect = [&](QTreeWidgetItem *item) {
        if (const RCata *cata = Uis::TTreeView::NodeData(item))
            doomed << *cata;
        for (int i = 0; i < item->childCount(); ++i)
            collect(item->child(i));
    };
    collect(node);
    // When the database refuses, every node stays, so the tree still matches what is stored.
    if (!CategoryGateway(*Database).DeleteCatas(doomed))
        return;
    // The node's destructor takes the whole subtree and its records with it.
    std::unique_ptr<QTreeWidgetItem> gone(node);
    gone.reset();
    UpdateListStatus();
    m_changed = true;
}

void TCataRelEditFrm::MoveClick()
{
    // The adjustment window stores the renumbering in its own CanClose on OK, so afterwards the
    // settings tree is reloaded to show the new numbers and codes; cancelling leaves the tree as
    // it was.
    const auto adjust = CreateAdjust(this);
    if (adjust->ShowModal() != QDialog::Accepted)
        return;
    TreeView2->ClearNodes(nullptr);
    TreeView2->LoadCatas(nullptr);
    UpdateListStatus();
    m_changed = true;
}

bool TCataRelEditFrm::SaveCata(RCata &cata, const RCata *read)
{
    bool saved = false;
    CategoryGateway categories(*Database);
    // A failed update returns before the tree is touched, and the edit window that called this
    // stays open.
    if (cata.Id > 0) {
        saved = TellSaveResult(
            categories.UpdateCata(cata, read),
            {QStringLiteral("分类没有保存: 数据库中已经没有这个分类, 它可能已被其他操作员删除."),
             QStringLiteral("分类没有保存: 打开这个分类之后, 其他操作员修改或移动了它.\r\n"
                            "请关闭窗口, 重新打开后再修改."),
             {}});
        if (!saved)
            return false;
        // The edit windows are modal, so the selected node is still the one being edited; its
        // caption and record take the saved values.
        if (QTreeWidgetItem *node = TreeView2->Selected()) {
            node->setText(0, cata.Name);
            if (RCata *record = Uis::TTreeView::NodeData(node))
                *record = cata;
        }
    } else {
        // AddCataNode files the node under the node whose SlfId equals the new PrtId, which is the
        // selection when AddClick took the parent from it; expanding the selection shows the new
        // child.
        saved = categories.AddCata(cata);
        Uis::TTreeView::SetNodeImages(TreeView2->AddCataNode(cata), Uis::imgCata, Uis::imgCataSelected);
        if (QTreeWidgetItem *selected = TreeView2->Selected())
            TreeView2->expandItem(selected);
    }
    UpdateListStatus();
    m_changed = true;
    return saved;
}

void TCataRelEditFrm::ShowCodePreview()
{
    const QString text = edtCodeRule1->text();
    // A blank rule is allowed and means codes are typed by hand; only a non-blank rule is parsed.
    if (text.trimmed().isEmpty()) {
        lblCodePreview1->setText(QStringLiteral("没有编号规则: 档案编号由录入人填写."));
        return;
    }
    try {
        // Parse throws EBadRule for a rule it cannot read; the rule's message takes the example's
        // place, so typing never raises a message box.
        lblCodePreview1->setText(QStringLiteral("示例: %1").arg(CodeRule::Rule::Parse(text).Preview()));
    } catch (const CodeRule::EBadRule &bad) {
        lblCodePreview1->setText(bad.Message());
    }
}

// ---- adjustment ----

bool TCataRelEditFrm::TreeView1DragOver(QObject *source, QTreeWidgetItem *target)
{
    // Only drags that start in a category tree are considered, and the dragged node is taken to be
    // the adjustment tree's selection.
    if (!qobject_cast<Uis::TTreeView *>(source))
        return false;
    return Uis::CataDropAccepted(TreeView1->Selected(), target);
}

void TCataRelEditFrm::TreeView1DragDrop(QObject *source, QTreeWidgetItem *target)
{
    if (!qobject_cast<Uis::TTreeView *>(source))
        return;
    // MoveNode applies the same refusal rules again, so no drop can make a node its own ancestor.
    if (TreeView1->MoveNode(TreeView1->Selected(), target))
        m_moved = true;
}

// ---- picker ----

void TCataRelEditFrm::PickSettingsClick()
{
    const auto settings = CreateSettings(this);
    settings->ShowModal();
    // An unchanged settings session leaves the picker's tree and selection as they were.
    if (!settings->Changed())
        return;
    // The code is read before ClearNodes frees the records; SelectByCode then finds the same
    // category in the reloaded tree by that code.
    const RCata *selected = TreeView3->SelectedData();
    const QString code = selected ? selected->Code : QString();
    TreeView3->ClearNodes(nullptr);
    TreeView3->LoadCatas(nullptr);
    TreeView3->SelectByCode(code);
}

// ---- closing ----

bool TCataRelEditFrm::CanClose(int modalResult)
{
    // The base class decides first; any result but OK then closes without storing anything.
    if (!TaFrm::CanClose(modalResult))
        return false;
    if (modalResult != QDialog::Accepted)
        return true;
    switch (m_mode) {
    case Mode::Settings:
        // Settings stores each change as it is made, so OK has nothing left to store.
        return true;
    case Mode::Edit: {
        const QString rule = edtCodeRule1->text().trimmed();
        // The rule is checked before anything is stored, so a bad rule keeps the window open with
        // the focus on it and the category unsaved.
        if (const QString problem = CodeRule::Rule::Problem(rule); !problem.isEmpty()) {
            ShowInfo(problem);
            edtCodeRule1->setFocus();
            return false;
        }
        m_cata.Name = edtName1->text();
        m_cata.Note = edtMemo1->Text();
        // With no callback, or when it refuses, the window stays open; m_cata already holds the
        // typed name and remark that EditedCata reports.
        if (!m_save || !m_save(m_cata))
            return false;
        // The default period is the category's own setting beside its stored columns.
        if (m_cata.Id > 0)
            CategoryGateway(*Database).SetDefaultRetention(m_cata.Id,
                                                           edtRetention1->currentData().toString());
        // The category is stored by now; a rule the database refuses leaves the window open
        // with what was typed, and OK stores it again.
        return CategoryGateway(*Database).SetNumberingRule(m_cata.Id, rule);
    }
    case Mode::Adjust: {
        RCatas list;
        // Flatten fails on a blank name after selecting that node and showing the warning, so the
        // window stays open for it to be filled.
        if (!TreeView1->Flatten(list))
            return false;
        // Without a drop the tree is unchanged and OK closes without writing; after a drop, the
        // result of RenumberCatas decides.
        return !m_moved || CategoryGateway(*Database).RenumberCatas(list);
    }
    case Mode::Pick: {
        const RCata *selected = TreeView3->SelectedData();
        // Closes only when a category is selected and the caller's callback accepts it.
        return selected && m_pick && m_pick(*selected);
    }
    }
    // Reached only for a Mode value outside the four cases.
    return false;
}
