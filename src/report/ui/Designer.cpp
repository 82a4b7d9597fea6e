/*
 * Builds the designer window around the engine's template and handles its window-level work: the
 * layout, page tabs, the open, save and new commands answered through the engine's callbacks, the
 * title, closing and zoom. The constructor's order matters: BuildLayout creates the undo stack,
 * scene, view, tree and panel that the actions, tool bar, data tree and canvas hooks then use.
 * Canvas edits become DocumentChange values pushed onto the undo stack. The saved state is the
 * stack's clean point together with m_replaced, which marks a template replaced by a file or a new
 * one and not yet saved.
 */
#include "Designer.h"

#include "DesignerPanel.h"
#include "DesignerScene.h"
#include "DesignerSupport.h"
#include "Prompter.h"
#include "ReportEngine.h"
#include "ReportModel.h"
#include "ReportWindows.h"
#include "WindowSizes.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTime>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>

using namespace Report;

// New objects are named in the designer's language, after their kind: "文本1", "条码2".
QString Report::NamePrefix(ObjectKind kind)
{
    return ObjectKindTitle(kind);
}

void Report::DesignerWarning(const QString &text)
{
    // The text is padded with a leading newline and a trailing tab, like the designer's other
    // message boxes.
    Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"), QStringLiteral("\n%1\t").arg(text),
                          {QStringLiteral("确定")});
}

void RunDesigner(TReportEngine &engine, QWidget *parent)
{
    // The dialog lives on the stack, so it is destroyed as soon as ExecDialog returns.
    TDesignerFrm designer(engine, parent);
    Prompter().ExecDialog(designer);
}

TDesignerFrm::TDesignerFrm(TReportEngine &engine, QWidget *parent) : QDialog(parent), m_engine(engine)
{
    setObjectName(QStringLiteral("DesignerFrm"));
    setWindowTitle(QStringLiteral("报表设计"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setWindowFlag(Qt::WindowMinimizeButtonHint, true);
    setSizeGripEnabled(true);
    ResizeWithinScreen(this, QSize(1000, 700));

    QToolBar *toolBar = BuildLayout();
    BuildActions();
    FillToolBar(toolBar);
    // The title follows the clean state, so undoing back to the saved point drops the " *" mark
    // again.
    connect(m_undo, &QUndoStack::cleanChanged, this, [this] { UpdateTitle(); });
    BuildDataTree();
    ConnectCanvas();
    ConnectPanel();
    // m_zoom starts null, so ApplyZoom does nothing until the zoom box is set; showEvent applies
    // the zoom again once the viewport has its real width.
    ApplyZoom();
    UpdateTitle();
    WindowSizes::Keep(this);
}

QToolBar *TDesignerFrm::BuildLayout()
{
    m_undo = new QUndoStack(this);
    m_scene = new DesignScene(this);
    m_view = new DesignView(m_scene);
    m_view->setObjectName(QStringLiteral("viewPage"));
    m_pageTabs = new QTabBar;
    m_pageTabs->setObjectName(QStringLiteral("tabPages"));
    m_tree = NewFieldTree();
    m_tree->setObjectName(QStringLiteral("treeData"));
    m_panel = new PropertyPanel;
    m_panel->setObjectName(QStringLiteral("pnlProperties"));
    m_status = new QLabel;
    m_status->setObjectName(QStringLiteral("lblStatus"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *toolBar = new QToolBar;
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(toolBar);

    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(m_tree);
    auto *centre = new QWidget;
    auto *centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    centreLayout->setSpacing(0);
    centreLayout->addWidget(m_pageTabs);
    centreLayout->addWidget(m_view);
    splitter->addWidget(centre);
    auto *scroll = new QScrollArea;
    scroll->setWidget(m_panel);
    scroll->setWidgetResizable(true);
    splitter->addWidget(scroll);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setStretchFactor(2, 0);
    // The panel as wide as its widest page needs, so that no row is cut at the right; it
    // scrolls only downwards.
    const int panelWidth = std::max(260, m_panel->minimumSizeHint().width() +
                                             scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent) +
                                             2 * scroll->frameWidth());
    scroll->setMinimumWidth(panelWidth);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    splitter->setSizes({180, 560, panelWidth});
    layout->addWidget(splitter, 1);
    layout->addWidget(m_status);
    return toolBar;
}

void TDesignerFrm::ConnectCanvas()
{
    m_view->onPlace = [this](const QPointF &pos) { return PlaceAt(pos); };
    m_view->onKey = [this](QKeyEvent *event) { return HandleKey(event); };
    m_view->onField = [this](const QString &expression, const QPointF &pos, bool drop) {
        return HandleField(expression, pos, drop);
    };
    connect(m_scene, &QGraphicsScene::selectionChanged, this, [this] { SelectionChanged(); });
    connect(m_scene, &DesignScene::ObjectsDragged, this, Guarded([this] { ObjectsDragged(); }));
    connect(m_scene, &DesignScene::ObjectResized, this, Guarded([this](Object *object, const QRectF &rect) {
                DocumentChange change;
                // A copy of the object with only its rect replaced goes through the undoable
                // change; the model object itself is not edited here.
                Object value = *object;
                value.rect = rect;
                change.ChangeObject(Doc(), object, value);
                Push(QStringLiteral("调整大小"), std::move(change));
            }));
    connect(m_scene, &DesignScene::BandResized, this, Guarded([this](Band *band, qreal height) {
                DocumentChange change;
                // Likewise for bands: the band's current setup with only the height changed.
                BandSetup setup = SetupOf(*band);
                setup.height = height;
                change.ChangeBand(Doc(), band, setup);
                Push(QStringLiteral("调整数据带高度"), std::move(change));
            }));
    connect(m_pageTabs, &QTabBar::currentChanged, this, [this](int index) {
        // Tab signals fired while the tabs are rebuilt, or with index -1 when the bar empties,
        // must not move the shown page.
        if (m_rebuilding || index < 0)
            return;
        m_page = index;
        // Switching page rebuilds the canvas with an empty selection.
        Rebuild({});
    });
}

TDesignerFrm::~TDesignerFrm()
{
    // The undo commands and the scene, which dies among the children, call back into this
    // window; neither may reach it once its members are gone.
    m_undo->clear();
    disconnect(m_scene, nullptr, this, nullptr);
    // These lists only point at items the scene holds. The scene, a child of this window, is
    // destroyed after this body has run.
    m_objectItems.clear();
    m_bandItems.clear();
}

Document &TDesignerFrm::Doc()
{
    return m_engine.Document();
}

// ---- commands answered by the caller ----

void TDesignerFrm::AfterDocumentReplaced()
{
    // The history speaks of places in the template that is gone.
    m_undo->clear();
    // The new template may have fewer pages, so the first one is shown.
    m_page = 0;
    // A tool chosen before this is unchecked, so the next click does not place an object into the
    // new template.
    DropTool();
    Rebuild({});
}

void TDesignerFrm::OpenReport()
{
    CommitPendingEdit();
    // Any answer but the first button (continue) leaves the design as it is; index 1, cancel, is
    // passed as the default.
    if (IsModified() && Prompter().MessageBox(
                            MsgIcon::Question, QStringLiteral("报表设计"),
                            QStringLiteral("\n当前的修改还没有保存，打开文件将替换当前的设计。是否继续？\t"),
                            {QStringLiteral("继续"), QStringLiteral("取消")}, 1) != 0)
        return;
    // Only a true return from the caller's callback means the template was replaced; a cancelled
    // or failed open keeps the undo history.
    if (m_engine.OnDesignerOpen && m_engine.OnDesignerOpen(m_engine)) {
        AfterDocumentReplaced();
        // The file's design is not in the template's row until it is saved.
        m_replaced = true;
        UpdateTitle();
    }
}

void TDesignerFrm::SaveReport(bool saveAs)
{
    CommitPendingEdit();
    if (!m_engine.OnDesignerSave)
        return;
    if (!m_engine.OnDesignerSave(m_engine, saveAs))
        return;
    // Save As writes a copy elsewhere; the clean point and m_replaced stay as they were, so the
    // title still shows unsaved changes.
    if (saveAs) {
        m_status->setText(QStringLiteral("已另存为文件。"));
        return;
    }
    m_replaced = false;
    m_undo->setClean();
    UpdateTitle();
    m_status->setText(
        QStringLiteral("已保存 %1").arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
}

void TDesignerFrm::NewReport()
{
    if (!m_engine.DesignerNewEnabled)
        return;
    // The engine's document is emptied in place, so the history that pointed into it must go with
    // it.
    m_engine.Clear();
    AfterDocumentReplaced();
    m_replaced = true;
    UpdateTitle();
}

void TDesignerFrm::Preview()
{
    // A value still being typed in the panel goes into the model first, so the preview shows it.
    CommitPendingEdit();
    m_engine.ShowPreview(this);
}

// ---- closing, saved state, zoom ----

bool TDesignerFrm::IsModified() const
{
    // m_replaced counts even on a clean stack, for example right after a file has been opened.
    return m_replaced || !m_undo->isClean();
}

void TDesignerFrm::UpdateTitle()
{
    setWindowTitle(QStringLiteral("报表设计 - %1%2")
                       .arg(m_engine.Title(), IsModified() ? QStringLiteral(" *") : QString()));
}

bool TDesignerFrm::ConfirmClose()
{
    CommitPendingEdit();
    if (!IsModified())
        return true;
    // Without a save callback nothing can be saved, so the only choice is close or cancel; only
    // the first button closes.
    if (!m_engine.OnDesignerSave)
        return Prompter().MessageBox(
                   MsgIcon::Question, QStringLiteral("报表设计"),
                   QStringLiteral("\n报表“%1”的修改将会丢失。确定要关闭吗？\t").arg(m_engine.Title()),
                   {QStringLiteral("关闭"), QStringLiteral("取消")}, 1) == 0;
    const int answer =
        Prompter().MessageBox(MsgIcon::Question, QStringLiteral("报表设计"),
                              QStringLiteral("\n报表“%1”已经修改，是否保存修改？\t").arg(m_engine.Title()),
                              {QStringLiteral("保存"), QStringLiteral("不保存"), QStringLiteral("取消")}, 0);
    if (answer == 0) {
        SaveReport(false);
        // A save that failed has said why; the work stays open.
        return !IsModified();
    }
    // "Don't save" (1) closes; cancel (2) keeps the window open.
    return answer == 1;
}

void TDesignerFrm::reject()
{
    // QDialog routes Escape and the title bar's close button through reject, so all of them ask
    // first.
    if (ConfirmClose())
        QDialog::reject();
}

void TDesignerFrm::ApplyZoom()
{
    if (m_zoom == nullptr)
        return;
    // The item data is the percentage; 0 means fit to the window's width.
    const int percent = m_zoom->currentData().toInt();
    // Pixels per millimetre: percent / 100 × dots per inch / 25.4. For example, 100% at 96 dpi
    // gives about 3.78.
    qreal pixels = percent / 100.0 * logicalDpiX() / 25.4;
    if (percent == 0) {
        const Page &page = *Doc().pages[size_t(std::clamp(m_page, 0, int(Doc().pages.size()) - 1))];
        // The paper and the little room the scene keeps around it.
        const qreal width = page.PrintedSize().width() + 16;
        const int scrollBar = m_view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_view);
        // For example, an 800 px viewport with a 16 px scroll bar and a 210 mm page (226 with the
        // margin) gives (800 − 16 − 4) / 226 ≈ 3.45. The 0.5 floor keeps a tiny viewport from
        // shrinking the page to nothing.
        pixels = std::max<qreal>(0.5, (m_view->viewport()->width() - scrollBar - 4) / width);
    }
    // The rebuild is skipped when the horizontal scale is already right, except before the first
    // build, when no page item exists yet.
    if (m_pageItem != nullptr && qFuzzyCompare(m_view->transform().m11(), pixels))
        return;
    // The scene is told the new scale and the items are rebuilt for it, with the selection kept.
    m_scene->SetPixelsPerMM(pixels);
    m_view->setTransform(QTransform::fromScale(pixels, pixels));
    RebuildKeepingSelection();
}

void TDesignerFrm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Fit-to-width needs the viewport's final width, which is known only once the window is shown.
    ApplyZoom();
}

bool TDesignerFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (m_zoom != nullptr && watched == m_view->viewport() && event->type() == QEvent::Resize &&
        m_zoom->currentData().toInt() == 0)
        QTimer::singleShot(0, this, [this] { ApplyZoom(); });
    // The event always passes on; the filter never swallows it.
    return QDialog::eventFilter(watched, event);
}
