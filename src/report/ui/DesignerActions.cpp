// The designer's commands, its tool bar and the menus of the tool bar's buttons, each built
// from a table: what the designer offers reads as a list, in the order the user sees it.

#include "Designer.h"

#include "DesignerPanel.h"
#include "DesignerScene.h"
#include "Prompter.h"
#include "ReportEngine.h"
#include "ReportModel.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>

using namespace Report;

// A command: its action's object name, caption and shortcut, what it does, and the member that
// keeps the action when its enabled state follows the designer's state.
struct TDesignerFrm::Command
{
    // The object name that ToolBarLayout lists and FillToolBar looks the action up by with
    // findChild, so it must match the layout's strings exactly.
    const char *name;
    QString caption;
    QKeySequence shortcut;
    // A plain function pointer: each captureless lambda in Commands converts to it, and
    // BuildActions wraps it in Guarded when it connects the action.
    void (*run)(TDesignerFrm &designer);
    // Pointer to a designer member. When set, BuildActions stores the created action there so
    // UpdateActions can enable or disable it. Commands that leave it null stay enabled.
    QAction *TDesignerFrm::*member = nullptr;
};

namespace {

// The add-band button's menu order. BuildBandActions makes one action per entry in this order, and
// NamesOf passes their names on to ToolBarLayout.
const BandKind BandKindsInMenu[] = {BandKind::ReportTitle,  BandKind::PageHeader,    BandKind::ColumnHeader,
                                    BandKind::GroupHeader,  BandKind::MasterData,    BandKind::GroupFooter,
                                    BandKind::ColumnFooter, BandKind::ReportSummary, BandKind::PageFooter};

// Each tool kind with its action's object name. BuildToolActions makes them checkable in one
// group, and they appear on the tool bar in this order.
const std::pair<ObjectKind, const char *> ToolKinds[] = {{ObjectKind::Text, "actText"},
                                                         {ObjectKind::Line, "actLine"},
                                                         {ObjectKind::Rect, "actRect"},
                                                         {ObjectKind::Picture, "actPicture"},
                                                         {ObjectKind::Barcode, "actBarcode"}};

// One place on the tool bar: actions (by object name) shown as they are, or, when the place
// names a button, the button with these actions in its menu. A place without actions is a
// separator, and so is an empty name in a menu.
struct ToolBarPlace
{
    // Object name of the QToolButton to create. When empty, the actions go straight onto the tool
    // bar.
    QString button;
    QString caption;
    QStringList actions;
};

// The tool and band action names are made at run time, so the layout takes them as arguments. Each
// bare {} entry has no actions and so becomes a tool bar separator.
std::vector<ToolBarPlace> ToolBarLayout(const QStringList &tools, const QStringList &bands)
{
    // One empty string serves both as "no button" in a place and as a separator entry inside a
    // menu's action list.
    const QString none;
    return {
        {none, none, {"actNew", "actOpen", "actSave", "actSaveAs"}},
        {},
        {none, none, {"actUndo", "actRedo"}},
        {},
        {none, none, tools},
        {QStringLiteral("btnAddBand"), QStringLiteral("添加数据带"), bands},
        {none, none, {"actDelete"}},
        {QStringLiteral("btnEdit"),
         QStringLiteral("编辑"),
         {"actCut", "actCopy", "actPaste", "actDuplicate"}},
        {QStringLiteral("btnArrange"),
         QStringLiteral("对齐"),
         {"actAlignLeft", "actAlignCentreH", "actAlignRight", none, "actAlignTop", "actAlignCentreV",
          "actAlignBottom", none, "actSameWidth", "actSameHeight", "actSameSize"}},
        {QStringLiteral("btnPages"), QStringLiteral("页"), {"actAddPage", "actDeletePage"}},
        {},
        {none, none, {"actPreview"}},
        {},
    };
}

// Gathers the object names of a container of (kind, action) pairs, in the container's order, e.g.
// actText, actLine and so on for m_toolActions.
template <class Actions> QStringList NamesOf(const Actions &actions)
{
    QStringList names;
    for (const auto &[kind, action] : actions)
        names << action->objectName();
    return names;
}

} // namespace

// BuildActions makes one QAction per row, in row order. Undo, redo, tool and band actions are not
// rows here: they are built by the three Build functions that BuildActions calls afterwards.
std::vector<TDesignerFrm::Command> TDesignerFrm::Commands()
{
    using D = TDesignerFrm;
    return {
        {"actNew", QStringLiteral("新建"), QKeySequence::New, [](D &d) { d.NewReport(); }, &D::m_actNew},
        {"actOpen", QStringLiteral("打开"), QKeySequence::Open, [](D &d) { d.OpenReport(); }, &D::m_actOpen},
        {"actSave", QStringLiteral("保存"), QKeySequence::Save, [](D &d) { d.SaveReport(false); },
         &D::m_actSave},
        {"actSaveAs", QStringLiteral("另存为"), {}, [](D &d) { d.SaveReport(true); }, &D::m_actSaveAs},
        {"actDelete", QStringLiteral("删除"), {}, [](D &d) { d.DeleteSelection(); }, &D::m_actDelete},
        {"actCut", QStringLiteral("剪切"), QKeySequence::Cut,
         [](D &d) {
             // Copy must come first: DeleteSelection removes the selected objects, so copying
             // afterwards would find nothing selected.
             d.CopySelection();
             d.DeleteSelection();
         }},
        {"actCopy", QStringLiteral("复制"), QKeySequence::Copy, [](D &d) { d.CopySelection(); }},
        {"actPaste", QStringLiteral("粘贴"), QKeySequence::Paste, [](D &d) { d.Paste(); }},
        {"actDuplicate", QStringLiteral("创建副本"), Qt::CTRL | Qt::Key_D, [](D &d) { d.Duplicate(); }},
        {"actAlignLeft", QStringLiteral("左对齐"), {}, [](D &d) { d.ArrangeSelection(Arrange::Left); }},
        {"actAlignRight", QStringLiteral("右对齐"), {}, [](D &d) { d.ArrangeSelection(Arrange::Right); }},
        {"actAlignTop", QStringLiteral("顶端对齐"), {}, [](D &d) { d.ArrangeSelection(Arrange::Top); }},
        {"actAlignBottom", QStringLiteral("底端对齐"), {}, [](D &d) { d.ArrangeSelection(Arrange::Bottom); }},
        {"actAlignCentreH",
         QStringLiteral("水平居中对齐"),
         {},
         [](D &d) { d.ArrangeSelection(Arrange::CentreH); }},
        {"actAlignCentreV",
         QStringLiteral("垂直居中对齐"),
         {},
         [](D &d) { d.ArrangeSelection(Arrange::CentreV); }},
        {"actSameWidth",
         QStringLiteral("相同宽度"),
         {},
         [](D &d) { d.ArrangeSelection(Arrange::SameWidth); }},
        {"actSameHeight",
         QStringLiteral("相同高度"),
         {},
         [](D &d) { d.ArrangeSelection(Arrange::SameHeight); }},
        {"actSameSize", QStringLiteral("相同大小"), {}, [](D &d) { d.ArrangeSelection(Arrange::SameSize); }},
        {"actAddPage", QStringLiteral("添加页"), {}, [](D &d) { d.AddPage(); }},
        {"actDeletePage", QStringLiteral("删除当前页"), {}, [](D &d) { d.DeletePage(); }},
        {"actPreview", QStringLiteral("预览"), Qt::CTRL | Qt::Key_P, [](D &d) { d.Preview(); },
         &D::m_actPreview},
    };
}

void TDesignerFrm::BuildActions()
{
    for (const Command &command : Commands()) {
        // Parented to the designer, which deletes it along with itself. This also lets findChild
        // find it by name.
        auto *action = new QAction(command.caption, this);
        action->setObjectName(QLatin1String(command.name));
        if (!command.shortcut.isEmpty())
            action->setShortcut(command.shortcut);
        // The run pointer is captured by value because the Commands table is a temporary that is
        // gone once the loop ends. The triggered flag is ignored.
        connect(action, &QAction::triggered, this, Guarded([this, run = command.run](bool) { run(*this); }));
        // Adding the action to the designer widget keeps its shortcut working even when the action
        // sits only inside a tool button's menu.
        addAction(action);
        // Only rows that name a member keep their action in a field. The rest are reached by
        // object name.
        if (command.member != nullptr)
            this->*command.member = action;
    }
    // These add the remaining named actions that FillToolBar finds with findChild, so BuildActions
    // must run before FillToolBar.
    BuildHistoryActions();
    BuildToolActions();
    BuildBandActions();
}

void TDesignerFrm::BuildHistoryActions()
{
    // QUndoStack makes these actions itself. It enables them and sets their text from the stack,
    // with the given word as the prefix of the step's name.
    QAction *undo = m_undo->createUndoAction(this, QStringLiteral("撤销"));
    undo->setObjectName(QStringLiteral("actUndo"));
    undo->setShortcut(QKeySequence::Undo);
    // The tool bar shows the plain word, so that its buttons stay where they are whatever
    // the step is called; the menu and the tip name the step.
    undo->setIconText(QStringLiteral("撤销"));
    // Added to the designer like the table's actions, so that the shortcuts work and findChild
    // finds them by name.
    addAction(undo);
    QAction *redo = m_undo->createRedoAction(this, QStringLiteral("重做"));
    redo->setObjectName(QStringLiteral("actRedo"));
    redo->setShortcut(QKeySequence::Redo);
    redo->setIconText(QStringLiteral("重做"));
    addAction(redo);
}

void TDesignerFrm::BuildToolActions()
{
    // ExclusiveOptional: checking one tool unchecks the others, and the checked tool can also be
    // unchecked so that no tool is active.
    auto *tools = new QActionGroup(this);
    tools->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (const auto &[kind, name] : ToolKinds) {
        auto *action = new QAction(ObjectKindTitle(kind), tools);
        action->setObjectName(QLatin1String(name));
        action->setCheckable(true);
        // toggled fires on both check and uncheck, including when checking another tool unchecks
        // this one. The kind test keeps an uncheck from clearing an object that another tool has
        // already started placing.
        connect(action, &QAction::toggled, this, Guarded([this, kind = kind](bool on) {
                    if (on)
                        StartPlacing(kind);
                    else if (m_placing && m_placing->kind == kind)
                        m_placing.reset();
                    // The cursor follows m_placing, not the check state: StartPlacing can return
                    // without setting it when the picture dialog is cancelled.
                    m_view->viewport()->setCursor(m_placing ? Qt::CrossCursor : Qt::ArrowCursor);
                }));
        // Kept in order as (kind, action) pairs. DropTool and StartPlacing's picture case walk
        // this list to uncheck tools.
        m_toolActions.emplace_back(kind, action);
    }
}

void TDesignerFrm::BuildBandActions()
{
    for (BandKind kind : BandKindsInMenu) {
        auto *action = new QAction(BandKindTitle(kind), this);
        // The object name is "actBand" followed by BandKindName. These names reach the band
        // button's menu through NamesOf.
        action->setObjectName(QStringLiteral("actBand%1").arg(BandKindName(kind)));
        // The band kind is captured by value, so each action adds its own kind of band.
        connect(action, &QAction::triggered, this, Guarded([this, kind](bool) { AddBand(kind); }));
        m_bandActions.emplace_back(kind, action);
    }
}

// Needs every named action to exist already (run BuildActions first) and m_view to be set, since
// BuildZoom installs a filter on its viewport.
void TDesignerFrm::FillToolBar(QToolBar *toolBar)
{
    // A generic lambda, because QToolBar and QMenu both have addAction and addSeparator. A name
    // that finds no action is skipped.
    const auto addActions = [this](auto *widget, const QStringList &names) {
        for (const QString &name : names) {
            if (name.isEmpty())
                widget->addSeparator();
            else if (auto *action = findChild<QAction *>(name))
                widget->addAction(action);
        }
    };
    // Places are filled in layout order, so the tool bar reads left to right as the list reads top
    // to bottom.
    for (const ToolBarPlace &place : ToolBarLayout(NamesOf(m_toolActions), NamesOf(m_bandActions))) {
        if (place.actions.isEmpty()) {
            toolBar->addSeparator();
        } else if (place.button.isEmpty()) {
            addActions(toolBar, place.actions);
        } else {
            // Created without a parent; the tool bar takes ownership when addWidget runs.
            auto *button = new QToolButton;
            button->setObjectName(place.button);
            button->setText(place.caption);
            // InstantPopup: a click opens the menu at once, since the button has no action of its
            // own.
            button->setPopupMode(QToolButton::InstantPopup);
            // Parented to the button, so it is deleted along with it.
            auto *menu = new QMenu(button);
            addActions(menu, place.actions);
            button->setMenu(menu);
            toolBar->addWidget(button);
        }
    }
    // The zoom box always ends the tool bar, after the last separator.
    toolBar->addWidget(BuildZoom());
}

QComboBox *TDesignerFrm::BuildZoom()
{
    // No parent here; the tool bar takes ownership in FillToolBar.
    m_zoom = new QComboBox;
    m_zoom->setObjectName(QStringLiteral("cbxZoom"));
    // 0: the page's width fits the window, which is how the designer opens.
    m_zoom->addItem(QStringLiteral("页宽"), 0);
    // Each item's data is its percentage, e.g. 150 for the "150%" item. The fit-to-width item
    // carries 0.
    for (int percent : {50, 75, 100, 150, 200})
        m_zoom->addItem(QStringLiteral("%1%").arg(percent), percent);
    // The index is set before the connect, so building the box does not call ApplyZoom.
    m_zoom->setCurrentIndex(0);
    connect(m_zoom, &QComboBox::currentIndexChanged, this, [this] { ApplyZoom(); });
    // The designer now receives the viewport's events through its own eventFilter.
    m_view->viewport()->installEventFilter(this);
    return m_zoom;
}

void TDesignerFrm::UpdateActions()
{
    // Open and Save are enabled only while the engine has the matching handler set. bool() tests
    // whether it is set.
    m_actNew->setEnabled(m_engine.DesignerNewEnabled);
    m_actOpen->setEnabled(bool(m_engine.OnDesignerOpen));
    m_actSave->setEnabled(bool(m_engine.OnDesignerSave));
    m_actSaveAs->setEnabled(bool(m_engine.OnDesignerSave));
    // Delete works on either selected objects or selected bands.
    m_actDelete->setEnabled(!SelectedObjects().empty() || !SelectedBands().empty());
    // m_page must be a valid page index. Rebuild clamps it before any selection change reaches
    // here.
    const Page &page = *Doc().pages[size_t(m_page)];
    // A kind that may appear only once is disabled while the page already has a band of that kind.
    // AddBand repeats this check.
    for (const auto &[kind, action] : m_bandActions)
        action->setEnabled(!BandKindIsSingle(kind) || page.FindBand(kind) == nullptr);
}

// m_placing is also reset directly, because setChecked(false) on an action that is already
// unchecked emits no toggled.
void TDesignerFrm::DropTool()
{
    for (const auto &[kind, action] : m_toolActions)
        action->setChecked(false);
    m_placing.reset();
}
