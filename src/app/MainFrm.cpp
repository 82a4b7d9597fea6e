/*
 * Builds the main window and routes its commands. Its parts are the menus, the top tool bar, the
 * category tree, the archive grid under its search bar, and a lower tabbed panel holding the lend
 * records. Choosing a category, searching or applying the finder replaces or edits the archive
 * list's conditions, runs its query, and then shows or removes the excerpt column. Selecting an
 * archive row calls the current lower tab's handler with that archive; for the lend tab, this
 * queries the lends again. The document indexer is started by a timer and whenever an archive with
 * a file is saved. Closing saves the layout, then runs the closing steps once. The constructor's
 * order matters: actions come before the menus and buttons that show them, and the archive panel
 * creates m_archiveList before the status bar connects to it.
 */
#include "MainFrm.h"

#include "AboutBox.h"
#include "ArchiveControls.h"
#include "ArchiveList.h"
#include "CategoryTree.h"
#include "CompanyDialog.h"
#include "DataGrids.h"
#include "Database.h"
#include "DocIndexWindow.h"
#include "Facade.h"
#include "Feedback.h"
#include "Finder.h"
#include "FormBuilder.h"
#include "Globals.h"
#include "LendList.h"
#include "Links.h"
#include "ListCommands.h"
#include "Login.h"
#include "OperatorWindows.h"
#include "Paths.h"
#include "Prompter.h"
#include "ReportChooser.h"
#include "Settings.h"
#include "SharedImages.h"
#include "Tips.h"
#include "WindowSizes.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace {
// Layout keys of the two grids' stored column layouts.
constexpr int ArchiveGridKey = 1003;
constexpr int LendGridKey = 1004;
// The report group of the archive list's templates.
constexpr int ArchiveReportGroup = 1002;

// The pictures of the top tool bar and the actions, by their place in the 32 × 32 list:
// the desktop's icon where the theme has one, else the program's own drawing.
enum TPicture32 {
    // Each value is an index into the table in Picture32. Indexes 0 and 2 are in that table but
    // have no name here, and pic32Output picks entry 8, the print picture.
    pic32Delete = 1,
    pic32Tree = 3,
    pic32Exit = 4,
    pic32Open = 5,
    pic32Add = 6,
    pic32Find = 7,
    pic32Output = 8
};

// index must lie in 0 to 8, the table's range. For example, pic32Find (7) gives the theme's
// "edit-find" icon, or imgFind drawn at 32 pixels when the theme has no such icon.
QIcon Picture32(int index)
{
    struct Entry
    {
        const char *themeName;
        int drawn; // the shared image drawn at 32 pixels
    };
    // Built once, on the first call, and shared by every later call.
    static const Entry entries[] = {
        {"text-x-generic", TPubFrm::imgDocument}, {"edit-delete", TPubFrm::imgDelete},
        {"document-save", TPubFrm::imgSave},      {"view-list-tree", TPubFrm::imgTree},
        {"application-exit", TPubFrm::imgExit},   {"document-open", TPubFrm::imgFolderOpen},
        {"document-new", TPubFrm::imgAdd},        {"edit-find", TPubFrm::imgFind},
        {"document-print", TPubFrm::imgPrint},
    };
    const Entry &entry = entries[index];
    // QIcon::fromTheme returns the second argument when the current icon theme lacks the name, so
    // a picture is always produced.
    return QIcon::fromTheme(QString::fromLatin1(entry.themeName), QIcon(TPubFrm::DrawImage(entry.drawn, 32)));
}

// Unlike Picture32, index here is a TPubFrm image number. The shared image list is used once
// PubFrm exists; before that, the picture is drawn at 16 pixels.
QIcon Picture16(int index)
{
    return PubFrm ? PubFrm->ImageAt(index) : QIcon(TPubFrm::DrawImage(index, 16));
}

// A flat tool button of the top tool bar: picture above, caption under it.
QToolButton *BigButton(QToolBar *bar, const QString &caption, const QIcon &icon)
{
    auto *button = new QToolButton(bar);
    button->setText(caption);
    button->setIcon(icon);
    button->setIconSize(QSize(32, 32));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAutoRaise(true);
    // A fixed size keeps every top button the same, whatever the length of its caption.
    button->setFixedSize(67, 51);
    bar->addWidget(button);
    return button;
}

QToolButton *ActionButton(QToolBar *bar, QAction *action)
{
    QToolButton *button = BigButton(bar, action->text(), action->icon());
    // With a default action, the button's caption, icon, enabled state and click follow the action
    // from now on.
    button->setDefaultAction(action);
    return button;
}

// A button of a panel that runs an action: its caption and enabled state follow the action.
QPushButton *ActionPushButton(QAction *action, const QString &name)
{
    QPushButton *button = Form::Button(action->text(), name);
    // The changed signal only reports later changes, so the action's current state is copied once
    // here.
    button->setEnabled(action->isEnabled());
    QObject::connect(button, &QPushButton::clicked, action, &QAction::trigger);
    // The button is the connection's context, so the connection ends when the button is destroyed,
    // even if the action lives on.
    QObject::connect(action, &QAction::changed, button, [button, action] {
        button->setText(action->text());
        button->setEnabled(action->isEnabled());
    });
    return button;
}

// Enter opens and Delete deletes the current row of the list it watches.
class TListKeys : public QObject
{
public:
    // Installed with the grid as parent, the filter is destroyed together with the grid it
    // watches.
    TListKeys(QObject *parent, QAction *open, QAction *remove)
        : QObject(parent), m_open(open), m_remove(remove)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only key presses are looked at; every other event goes to the base filter.
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Any modifier other than the keypad one (Ctrl+Enter, Shift+Delete) leaves the key to the
        // grid. Keypad Enter carries KeypadModifier and still opens.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        QAction *action = nullptr;
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            action = m_open;
        else if (key->key() == Qt::Key_Delete)
            action = m_remove;
        // A key with no action, or whose action is disabled, passes on to the grid unhandled.
        if (!action || !action->isEnabled())
            return false;
        action->trigger();
        // Consuming the key stops the grid from also acting on it.
        return true;
    }

private:
    QAction *m_open;
    QAction *m_remove;
};

// The generic lambda drops the bool that triggered carries, so body takes no arguments. The
// context ends the connection when that object is destroyed, and the call runs through Guarded.
template <class F> void OnTriggered(QAction *action, QObject *context, F body)
{
    QObject::connect(action, &QAction::triggered, context, Guarded([body](auto &&...) { body(); }));
}
} // namespace

TmainFrm::TmainFrm(QWidget *owner) : QMainWindow(owner), WindowBehaviour(this)
{
    setObjectName(QStringLiteral("mainFrm"));
    resize(879, 556);
    // This is only the starting state: RestoreLayout, called below, replaces it with the stored
    // geometry when one exists.
    setWindowState(Qt::WindowMaximized);
    setWindowTitle(QStringLiteral("%1 - %2").arg(ProductName, EditionText));
    SetMainWindow(this);
    // The main window keeps its whole layout itself (RestoreLayout, SaveLayout).
    SetSizeRemembered(false);

    // The actions must exist before the menus, the tool bar and the archive grid's popup add them.
    CreateActions();

    MainMenu1 = Form::Named(new QMenuBar(this), QStringLiteral("MainMenu1"));
    setMenuBar(MainMenu1);
    CreateMenus();
    CreateToolBar();
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    Splitter1 = Form::Named(new QSplitter(Qt::Horizontal, this), QStringLiteral("Splitter1"));
    Splitter1->setChildrenCollapsible(false);
    setCentralWidget(Splitter1);
    Splitter1->addWidget(CreateTreePanel());
    // The archives above, the lower tabs under them; the operator may move the line between.
    auto *right = new QSplitter(Qt::Vertical, Splitter1);
    right->setChildrenCollapsible(false);
    right->addWidget(CreateArchivePanel());
    right->addWidget(CreateLendPanel());
    right->setStretchFactor(0, 1);
    // 327 pixels for the archives and 229 for the lower tabs, summing to the starting height of
    // 556. Stretch factor 1 on the archives gives them any extra height.
    right->setSizes({556 - 229, 229});
    Splitter1->addWidget(right);
    Splitter1->setStretchFactor(1, 1);
    // 233 pixels for the tree and 646 for the right side, summing to the starting width of 879.
    Splitter1->setSizes({233, 879 - 233});

    // After the panels, because the status bar connects to m_archiveList, which CreateArchivePanel
    // creates.
    CreateStatusBar();

    // Needs TabBar2, made in CreateLendPanel. The handler receives the archive row current when
    // the tab is chosen or a row is selected.
    AddTab(QStringLiteral("借阅记录"), [this](const RArchive &archive) { ShowLendsOf(archive); });

    AddShortcuts();
    // Runs after every splitter exists, since stored splitter states are matched to splitters by
    // their order in findChildren.
    RestoreLayout();

    // Filling selects "全部", whose selection lists every archive.
    TreeView1->Fill();
    // Runs after Fill, so the starting query is the category one with an empty keyword box.
    edtKeyword1->Clear();
}

// The count of archives found at the left, the document indexer's progress at the right.
void TmainFrm::CreateStatusBar()
{
    StatusBar1 = Form::Named(new QStatusBar(this), QStringLiteral("StatusBar1"));
    setStatusBar(StatusBar1);
    // The document indexer's progress stays at the right of the status bar while it runs.
    m_docIndex = new DocIndexRunner(this);
    // A permanent widget stays at the right and is not covered by temporary status messages.
    lblDocIndex1 = Form::Named(new QLabel, QStringLiteral("lblDocIndex1"));
    StatusBar1->addPermanentWidget(lblDocIndex1);
    connect(m_docIndex, &DocIndexRunner::Changed, this,
            [this] { lblDocIndex1->setText(m_docIndex->StatusText()); });
    // A document just attached is read at once, so that a search of the documents' text
    // finds it without waiting for the next start.
    connect(m_archiveList, &TArchiveList::ArchiveSaved, this, [this](const RArchive &archive) {
        // Indexing starts only for an archive with a file, when the indexer is not already running
        // and closing has not begun. RunClosingSteps sets that flag before stopping the indexer.
        if (!archive.Filepath.isEmpty() && !m_docIndex->Running() && !m_closingStepsDone)
            m_docIndex->Start(false);
    });
    // A label of its own: the menus' hints that pass through the status bar do not wipe it.
    auto *status = new QLabel(StatusBar1);
    status->setObjectName(QStringLiteral("lblStatus1"));
    // Stretch 1 lets this label take all the width left of the indexer's label.
    StatusBar1->addWidget(status, 1);
    connect(m_archiveList, &TArchiveList::StatusTextChanged, status, &QLabel::setText);
}

TmainFrm::~TmainFrm()
{
    // The main window is cleared only while it is still this one, so a window registered later
    // stays registered.
    if (MainWindow() == this)
        SetMainWindow(nullptr);
}

// ---- construction ----

void TmainFrm::CreateActions()
{
    // Parented to the window, each action lives exactly as long as the main window.
    auto makeAction = [this](const QString &caption, const QIcon &icon = {}) {
        return new QAction(icon, caption, this);
    };
    AddAction1 =
        Form::Named(makeAction(QStringLiteral("添加"), Picture32(pic32Add)), QStringLiteral("AddAction1"));
    OpenAction1 =
        Form::Named(makeAction(QStringLiteral("打开"), Picture32(pic32Open)), QStringLiteral("OpenAction1"));
    DeleteAction1 = Form::Named(makeAction(QStringLiteral("删除"), Picture32(pic32Delete)),
                                QStringLiteral("DeleteAction1"));
    ImportAction1 =
        Form::Named(makeAction(QStringLiteral("从Excel导入...")), QStringLiteral("ImportAction1"));
    LendAddAction1 = Form::Named(makeAction(QStringLiteral("添加")), QStringLiteral("LendAddAction1"));
    LendEditAction1 = Form::Named(makeAction(QStringLiteral("修改")), QStringLiteral("LendEditAction1"));
    LendDeleteAction1 = Form::Named(makeAction(QStringLiteral("删除")), QStringLiteral("LendDeleteAction1"));

    // Each action's handler runs through OnTriggered, so a menu item, tool button, popup entry or
    // key that triggers it takes the same path.
    OnTriggered(AddAction1, this, [this] { AddAction1Execute(); });
    OnTriggered(OpenAction1, this, [this] { OpenAction1Execute(); });
    OnTriggered(DeleteAction1, this, [this] { DeleteAction1Execute(); });
    OnTriggered(ImportAction1, this, [this] { ImportAction1Execute(); });
    OnTriggered(LendAddAction1, this, [this] { LendAddAction1Execute(); });
    OnTriggered(LendEditAction1, this, [this] { LendEditAction1Execute(); });
    OnTriggered(LendDeleteAction1, this, [this] { LendDeleteAction1Execute(); });
}

// An empty onClick gives an item with no handler at all, as OptionsItem1 and FaqItem1 have.
QAction *TmainFrm::MenuItem(QMenu *menu, const QString &caption, std::function<void()> onClick)
{
    QAction *item = menu->addAction(caption);
    if (onClick)
        OnTriggered(item, this, std::move(onClick));
    return item;
}

void TmainFrm::CreateMenus()
{
    QMenu *file = MainMenu1->addMenu(QStringLiteral("文件(&F)"));
    CompanyItem1 = Form::Named(MenuItem(file, QStringLiteral("公司信息"), [this] { CompanyItem1Click(); }),
                               QStringLiteral("CompanyItem1"));
    OperatorsItem1 =
        Form::Named(MenuItem(file, QStringLiteral("操作员及权限"), [this] { OperatorsItem1Click(); }),
                    QStringLiteral("OperatorsItem1"));
    file->addSeparator();
    // Kept for the operator's eye; there are no options to set.
    OptionsItem1 = Form::Named(MenuItem(file, QStringLiteral("选项设置")), QStringLiteral("OptionsItem1"));
    file->addSeparator();
    ClearDataItem1 =
        Form::Named(MenuItem(file, QStringLiteral("初始化数据..."), [this] { ClearDataItem1Click(); }),
                    QStringLiteral("ClearDataItem1"));
    BackupItem1 = Form::Named(MenuItem(file, QStringLiteral("备份与恢复"), [this] { BackupItem1Click(); }),
                              QStringLiteral("BackupItem1"));
    RegisterCopyItem1 =
        Form::Named(MenuItem(file, QStringLiteral("转移数据库..."), [] { Mall->CopyRegister(); }),
                    QStringLiteral("RegisterCopyItem1"));
    file->addSeparator();
    ChangePasswdItem1 =
        Form::Named(MenuItem(file, QStringLiteral("更改密码"), [this] { ChangePasswdItem1Click(); }),
                    QStringLiteral("ChangePasswdItem1"));
    // Inside the lambda this calls the member Login, which passes an empty argument list when
    // false is given. The dialog is therefore always shown, and a cancel keeps the current
    // operator.
    ReloginItem1 = Form::Named(MenuItem(file, QStringLiteral("重新登陆"), [this] { Login(false); }),
                               QStringLiteral("ReloginItem1"));
    file->addSeparator();
    // close() goes through closeEvent, so this item obeys the same close check and closing steps
    // as the window's own close button.
    ExitItem1 = Form::Named(MenuItem(file, QStringLiteral("退出系统"), [this] { close(); }),
                            QStringLiteral("ExitItem1"));

    QMenu *edit = MainMenu1->addMenu(QStringLiteral("编辑(&E)"));
    edit->addAction(AddAction1);
    edit->addAction(ImportAction1);
    edit->addSeparator();
    edit->addAction(OpenAction1);
    QMenu *lends = edit->addMenu(QStringLiteral("借阅记录"));
    // The submenu's own action, through which the whole lend submenu can be reached as one item.
    LendsItem1 = Form::Named(lends->menuAction(), QStringLiteral("LendsItem1"));
    lends->addAction(LendAddAction1);
    lends->addSeparator();
    lends->addAction(LendEditAction1);
    lends->addAction(LendDeleteAction1);
    edit->addSeparator();
    edit->addAction(DeleteAction1);
    edit->addSeparator();
    // The archive grid's own commands, as its popup menu offers them.
    MenuItem(edit, QStringLiteral("导出..."), [this] { ArchiveGrid1->ExportClick(); });
    MenuItem(edit, QStringLiteral("过滤..."), [this] { ArchiveGrid1->FilterClick(); });
    MenuItem(edit, QStringLiteral("批量修改..."), [this] { ArchiveGrid1->BatchUpdateClick(); });

    QMenu *view = MainMenu1->addMenu(QStringLiteral("视图(&V)"));
    LendQueryItem1 =
        Form::Named(MenuItem(view, QStringLiteral("借阅查询"), [this] { LendQueryItem1Click(); }),
                    QStringLiteral("LendQueryItem1"));

    QMenu *tools = MainMenu1->addMenu(QStringLiteral("工具(&T)"));
    NotepadItem1 = Form::Named(MenuItem(tools, QStringLiteral("记事本"), [] { RunNotepad(); }),
                               QStringLiteral("NotepadItem1"));
    CalculatorItem1 = Form::Named(MenuItem(tools, QStringLiteral("计算器"), [] { RunCalculator(); }),
                                  QStringLiteral("CalculatorItem1"));
    tools->addSeparator();
    FixityItem1 = Form::Named(MenuItem(tools, QStringLiteral("档案检测"), [this] { FixityItem1Click(); }),
                              QStringLiteral("FixityItem1"));
    OpLogItem1 =
        Form::Named(MenuItem(tools, QStringLiteral("操作日志"), [this] { Mall->ShowOperationLog(this); }),
                    QStringLiteral("OpLogItem1"));
    StatisticsItem1 =
        Form::Named(MenuItem(tools, QStringLiteral("统计"), [this] { Mall->ShowStatistics(this); }),
                    QStringLiteral("StatisticsItem1"));
    DocIndexItem1 =
        Form::Named(MenuItem(tools, QStringLiteral("文档内容索引"), [this] { DocIndexItem1Click(); }),
                    QStringLiteral("DocIndexItem1"));
    DestroyItem1 =
        Form::Named(MenuItem(tools, QStringLiteral("鉴定与销毁"), [this] { Mall->ShowDestruction(this); }),
                    QStringLiteral("DestroyItem1"));

    QMenu *help = MainMenu1->addMenu(QStringLiteral("帮助(&H)"));
    HelpFileItem1 = Form::Named(MenuItem(help, QStringLiteral("帮助文件"), [this] { ShowHelp(); }),
                                QStringLiteral("HelpFileItem1"));
    // There is no page of questions to open; the item does nothing.
    FaqItem1 = Form::Named(MenuItem(help, QStringLiteral("常见问题")), QStringLiteral("FaqItem1"));
    TipsItem1 = Form::Named(MenuItem(help, QStringLiteral("每日一贴"), [] { ShowTips(); }),
                            QStringLiteral("TipsItem1"));
    help->addSeparator();
    ReadmeItem1 = Form::Named(MenuItem(help, QStringLiteral("自述文件"), [] { OpenReadme(); }),
                              QStringLiteral("ReadmeItem1"));
    WhatsNewItem1 = Form::Named(MenuItem(help, QStringLiteral("最新功能"), [] { OpenWhatsNew(); }),
                                QStringLiteral("WhatsNewItem1"));
    help->addSeparator();
    WebSiteItem1 = Form::Named(MenuItem(help, QStringLiteral("青岫官方网站"), [] { OpenWebSite(); }),
                               QStringLiteral("WebSiteItem1"));
    MailItem1 = Form::Named(MenuItem(help, QStringLiteral("给青岫发电子邮件..."), [] { MailSales(); }),
                            QStringLiteral("MailItem1"));
    FeedbackItem1 = Form::Named(MenuItem(help, QStringLiteral("在线反馈"), [] { ShowFeedback(); }),
                                QStringLiteral("FeedbackItem1"));
    help->addSeparator();
    AboutItem1 = Form::Named(MenuItem(help, QStringLiteral("关于..."),
                                      [] {
                                          ShowAbout({ProductName, EditionText, BuildText, ProductCode});
                                      }),
                             QStringLiteral("AboutItem1"));
}

void TmainFrm::CreateToolBar()
{
    ToolBar1 = Form::Named(new QToolBar(this), QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(32, 32));

    tbTree1 = Form::Named(BigButton(ToolBar1, QStringLiteral("分类"), Picture32(pic32Tree)),
                          QStringLiteral("tbTree1"));
    tbTree1->setCheckable(true);
    // Checked at start, matching the tree panel, which starts visible.
    tbTree1->setChecked(true);
    connect(tbTree1, &QToolButton::clicked, this, Guarded([this](auto &&...) { tbTree1Click(); }));
    ToolBar1->addSeparator();
    tbAdd1 = Form::Named(ActionButton(ToolBar1, AddAction1), QStringLiteral("tbAdd1"));
    tbOpen1 = Form::Named(ActionButton(ToolBar1, OpenAction1), QStringLiteral("tbOpen1"));
    ToolBar1->addSeparator();
    tbFind1 = Form::Named(BigButton(ToolBar1, QStringLiteral("查找"), Picture32(pic32Find)),
                          QStringLiteral("tbFind1"));
    // The find button shares the advanced button's path, so both open a fresh finder. btnFindmore1
    // is only read when clicked, after construction.
    connect(tbFind1, &QToolButton::clicked, this, Guarded([this](auto &&...) { btnFindmore1->click(); }));
    ToolBar1->addSeparator();

    PopupMenu1 = Form::Named(new QMenu(this), QStringLiteral("PopupMenu1"));
    PrintItem1 = Form::Named(MenuItem(PopupMenu1, QStringLiteral("打印..."), [this] { PrintItem1Click(); }),
                             QStringLiteral("PrintItem1"));
    PopupMenu1->addSeparator();
    ExportExcelItem1 = Form::Named(
        MenuItem(PopupMenu1, QStringLiteral("导出到Excel..."), [this] { ArchiveGrid1->ExportToExcel(); }),
        QStringLiteral("ExportExcelItem1"));
    ExportHtmlItem1 = Form::Named(
        MenuItem(PopupMenu1, QStringLiteral("导出到网页Html..."), [this] { ArchiveGrid1->ExportToHtml(); }),
        QStringLiteral("ExportHtmlItem1"));
    // The exports are usable once the grid has an exporter for them, as in its own popup.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        ExportExcelItem1->setEnabled(ArchiveGrid1->ActionExport2Excel()->isEnabled());
        ExportHtmlItem1->setEnabled(ArchiveGrid1->ActionExport2Html()->isEnabled());
    });
    tbOutput1 = Form::Named(BigButton(ToolBar1, QStringLiteral("输出"), Picture32(pic32Output)),
                            QStringLiteral("tbOutput1"));
    // The popup belongs to the window and is merely shown from this button.
    tbOutput1->setMenu(PopupMenu1);
    // The whole button opens the menu, not only its arrow.
    tbOutput1->setPopupMode(QToolButton::InstantPopup);
    ToolBar1->addSeparator();
    tbExit1 = Form::Named(BigButton(ToolBar1, QStringLiteral(" 退出系统 "), Picture32(pic32Exit)),
                          QStringLiteral("tbExit1"));
    connect(tbExit1, &QToolButton::clicked, this, Guarded([this](auto &&...) { close(); }));
}

QWidget *TmainFrm::CreateTreePanel()
{
    TabControl1 = Form::Named(new QWidget(this), QStringLiteral("TabControl1"));
    auto *layout = new QVBoxLayout(TabControl1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar2 = Form::Named(new QToolBar(TabControl1), QStringLiteral("ToolBar2"));
    ToolBar2->setIconSize(QSize(16, 16));
    ToolBar2->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A fixed width of 75 lines up both tree buttons whatever their captions.
    auto smallButton = [this](const QString &caption, int picture) {
        auto *button = new QToolButton(ToolBar2);
        button->setText(caption);
        button->setIcon(Picture16(picture));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setFixedWidth(75);
        ToolBar2->addWidget(button);
        return button;
    };
    // The picture arguments are TPubFrm image numbers, as Picture16 expects.
    tbCataSettings1 = Form::Named(smallButton(QStringLiteral("分类设置"), TPubFrm::imgCataSettings),
                                  QStringLiteral("tbCataSettings1"));
    tbRefresh1 =
        Form::Named(smallButton(QStringLiteral("刷新"), TPubFrm::imgRefresh), QStringLiteral("tbRefresh1"));
    connect(tbCataSettings1, &QToolButton::clicked, this,
            Guarded([this](auto &&...) { CategorySettingsClick(); }));
    connect(tbRefresh1, &QToolButton::clicked, this, Guarded([this](auto &&...) { TreeRefreshClick(); }));
    layout->addWidget(ToolBar2);

    TreeView1 = Form::Named(new Uis::TTreeView(TabControl1), QStringLiteral("TreeView1"));
    TreeView1->setFrameShape(QFrame::NoFrame);
    layout->addWidget(TreeView1, 1);
    // Each category selection replaces the archive search; see TreeView1Change.
    connect(TreeView1, &Uis::TTreeView::CataSelected, this,
            Guarded([this](const RCata &selected) { TreeView1Change(selected); }));
    return TabControl1;
}

QWidget *TmainFrm::CreateArchivePanel()
{
    TabControl3 = Form::Named(new QWidget(this), QStringLiteral("TabControl3"));
    auto *layout = new QVBoxLayout(TabControl3);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlSearch1 = Form::Named(new QWidget(TabControl3), QStringLiteral("pnlSearch1"));
    edtKeyword1 = Form::Named(new Uis::TEdit, QStringLiteral("edtKeyword1"));
    // As wide as designed where there is room, narrower on a small screen at a large scale.
    edtKeyword1->setMinimumWidth(160);
    edtKeyword1->setMaximumWidth(249);
    // Enter in the keyword box searches rather than moving on to the next control.
    edtKeyword1->SetTabOnEnter(false);
    // Enter in the keyword box runs the same search as the search button.
    connect(edtKeyword1, &QLineEdit::returnPressed, this, Guarded([this](auto &&...) { btnSearch1Click(); }));
    btnSearch1 = Form::Button(QStringLiteral("搜索一下"), QStringLiteral("btnSearch1"));
    btnSearch1->setMinimumWidth(90);
    btnFindmore1 = Form::Button(QStringLiteral("高级 >>"), QStringLiteral("btnFindmore1"));
    chkDestroyed1 = Form::Named(new QCheckBox(QStringLiteral("含已销毁")), QStringLiteral("chkDestroyed1"));
    chkDocuments1 =
        Form::Named(new QCheckBox(QStringLiteral("同时搜索文档内容")), QStringLiteral("chkDocuments1"));
    // The keyword, its buttons, and under them the two switches, so that the bar fits a small
    // screen at a large scale.
    auto *searchRow = new QGridLayout(pnlSearch1);
    searchRow->setContentsMargins(24, 4, 8, 4);
    searchRow->setVerticalSpacing(2);
    searchRow->addWidget(Form::Caption(QStringLiteral("关键字"), edtKeyword1), 0, 0);
    searchRow->addWidget(edtKeyword1, 0, 1);
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(6, 0, 0, 0);
    buttons->setSpacing(6);
    buttons->addWidget(btnSearch1);
    buttons->addWidget(btnFindmore1);
    searchRow->addLayout(buttons, 0, 2);
    auto *switches = new QHBoxLayout;
    switches->setSpacing(12);
    switches->addWidget(chkDestroyed1);
    switches->addWidget(chkDocuments1);
    switches->addStretch(1);
    // Row 1, columns 1 to 2: the switches sit under the keyword box and its buttons.
    searchRow->addLayout(switches, 1, 1, 1, 2);
    // Column 3 is empty. Because the keyword box is capped at 249 pixels, any spare width goes
    // there, and the controls stay at the left.
    searchRow->setColumnStretch(1, 1);
    searchRow->setColumnStretch(3, 1);
    connect(btnSearch1, &QPushButton::clicked, this, Guarded([this](auto &&...) { btnSearch1Click(); }));
    connect(btnFindmore1, &QPushButton::clicked, this, Guarded([this](auto &&...) { btnFindmore1Click(); }));
    // The list shows the same search again, with or without the destroyed archives.
    connect(chkDestroyed1, &QCheckBox::toggled, this, Guarded([this](bool checked) {
                // Only this flag changes; the rest of the current conditions (category, keyword or
                // finder conditions) stay as they are and are searched again.
                m_archiveList->Where().WithDestroyed = checked;
                m_archiveList->Query();
                ShowExcerptColumn();
            }));
    // A keyword search shown is searched again with or without the documents' text.
    connect(chkDocuments1, &QCheckBox::toggled, this, Guarded([this](bool checked) {
                m_archiveList->Where().WithDocuments = checked;
                // Without a keyword there is no document text to search, so only the column check
                // below runs.
                if (!m_archiveList->Where().Keyword.isEmpty())
                    m_archiveList->Query();
                ShowExcerptColumn();
            }));
    layout->addWidget(pnlSearch1);

    // Created here, before CreateStatusBar connects to its signals.
    m_archiveList = new TArchiveList(this);
    m_archiveList->SetFormOwner(this);
    // The grid shows the list's data set; ArchiveGridKey selects which stored column layout it
    // uses.
    ArchiveGrid1 = Form::Named(new TpzGridcx(this, ArchiveGridKey, m_archiveList->DataSet(), TabControl3),
                               QStringLiteral("ArchiveGrid1"));
    ArchiveGrid1->SetIndicatorVisible(true);
    ArchiveGrid1->SetRowSelect(true);

    BindArchiveListCommands(*ArchiveGrid1, *m_archiveList);
    TpzPopupMenu *popup = ArchiveGrid1->PopupMenuPz();
    popup->AddSeparator(-1);
    popup->AddAction(AddAction1, -1);
    popup->AddSeparator(-1);
    popup->AddAction(DeleteAction1, -1);
    popup->AddSeparator(0);
    popup->AddAction(OpenAction1, 0);

    // A row becoming selected refreshes the lower tab; see ArchiveRowChanged.
    connect(ArchiveGrid1, &TpzGridcx::OnSelectChanged, this,
            Guarded([this](bool selected) { ArchiveRowChanged(selected); }));
    // The action is the context and does the work, so a double-click takes the same guarded path
    // as the Open command.
    connect(ArchiveGrid1, &TpzGridcx::OnDblClick, OpenAction1,
            [this](auto &&...) { OpenAction1->trigger(); });
    return TabControl3;
}

QWidget *TmainFrm::CreateLendPanel()
{
    TabControl2 = Form::Named(new QWidget(this), QStringLiteral("TabControl2"));
    auto *layout = new QVBoxLayout(TabControl2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Tab indexes match m_tabHandlers by position; the stacked pages are switched by the handlers,
    // not by the tab bar.
    TabBar2 = Form::Named(new QTabBar(TabControl2), QStringLiteral("TabBar2"));
    TabBar2->setExpanding(false);
    TabBar2->setStyleSheet(QStringLiteral("QTabBar::tab { height: 26px; }"));
    layout->addWidget(TabBar2);
    TabPages2 = Form::Named(new QStackedWidget(TabControl2), QStringLiteral("TabPages2"));
    layout->addWidget(TabPages2, 1);

    pnlLend1 = Form::Named(new QWidget(TabPages2), QStringLiteral("pnlLend1"));
    auto *lendLayout = new QHBoxLayout(pnlLend1);
    lendLayout->setContentsMargins(0, 0, 0, 0);
    lendLayout->setSpacing(0);
    TabPages2->addWidget(pnlLend1);

    m_lendList = new TLendList(this);
    m_lendList->SetFormOwner(this);
    LendGrid1 = Form::Named(new TpzGridcx(this, LendGridKey, m_lendList->DataSet(), pnlLend1),
                            QStringLiteral("LendGrid1"));
    LendGrid1->SetIndicatorVisible(true);
    LendGrid1->SetRowSelect(true);
    // A double-click edits the lend under the cursor by way of the edit action, with its enabled
    // state and handler.
    connect(LendGrid1, &TpzGridcx::OnDblClick, LendEditAction1,
            [this](auto &&...) { LendEditAction1->trigger(); });

    pnlLendButtons1 = Form::Named(new QWidget(pnlLend1), QStringLiteral("pnlLendButtons1"));
    btnLendAdd1 = ActionPushButton(LendAddAction1, QStringLiteral("btnLendAdd1"));
    btnLendEdit1 = ActionPushButton(LendEditAction1, QStringLiteral("btnLendEdit1"));
    btnLendDelete1 = ActionPushButton(LendDeleteAction1, QStringLiteral("btnLendDelete1"));
    auto *buttons = new QVBoxLayout(pnlLendButtons1);
    buttons->setContentsMargins(24, 16, 24, 8);
    buttons->addWidget(btnLendAdd1);
    buttons->addWidget(btnLendEdit1);
    buttons->addSpacing(8);
    buttons->addWidget(btnLendDelete1);
    buttons->addStretch(1);
    lendLayout->addWidget(pnlLendButtons1);

    // Changing tab runs that tab's handler for the current archive.
    connect(TabBar2, &QTabBar::currentChanged, this, Guarded([this](auto &&...) { TabControl2Change(); }));
    return TabControl2;
}

// ---- login ----

bool TmainFrm::Login(bool commandLineAllowed)
{
    // The stored command line is handed on only when allowed. Otherwise the empty list makes
    // ::Login go straight to the dialog.
    return ::Login(commandLineAllowed, commandLineAllowed ? m_commandLine : QStringList());
}

// ---- the lower tabs and the archive selected ----

void TmainFrm::AddTab(const QString &caption, TTabHandler handler)
{
    // The handler goes in first: adding the first tab makes it current at once.
    m_tabHandlers.append(std::move(handler));
    // While blocked, adding the first tab makes it current without running TabControl2Change. Its
    // handler first runs on a later row selection or tab change.
    const QSignalBlocker quiet(TabBar2);
    TabBar2->addTab(caption);
    // A hidden tab bar does not tell its layout that a tab made it higher; the layout would
    // keep the height it measured without tabs, none at all, until something else changed.
    TabBar2->updateGeometry();
}

void TmainFrm::TabControl2Change()
{
    const int index = TabBar2->currentIndex();
    // Covers no current tab (-1), a tab beyond the handler list and an empty handler.
    if (index < 0 || index >= m_tabHandlers.size() || !m_tabHandlers.at(index))
        return;
    // The handler receives the archive list's current row as data.
    m_tabHandlers.at(index)(m_archiveList->AsData());
}

void TmainFrm::ArchiveRowChanged(bool selected)
{
    // Only a row becoming selected refreshes the tab. Losing the selection leaves the previous
    // archive's records on show.
    if (selected)
        TabControl2Change();
}

void TmainFrm::ShowLendsOf(const RArchive &archive)
{
    // Reset drops the previous archive's condition, so the lends shown belong to this archive
    // alone.
    m_lendList->Where()->Reset();
    m_lendList->Where()->ArcIdFld()->SetValue(archive.Id);
    m_lendList->Query();
    TabPages2->setCurrentWidget(pnlLend1);
}

bool TmainFrm::LendFromArchive(const RArchive &archive)
{
    // Always returns true, whatever NewLend does.
    m_lendList->NewLend(archive);
    return true;
}

// ---- searches ----

void TmainFrm::TreeView1Change(const RCata &selected)
{
    // Clearing first drops any keyword and finder conditions, and WithDocuments, so only the
    // category (and the destroyed switch) applies.
    m_archiveList->Where() = {};
    m_archiveList->Where().CataCode = selected.Code;
    // The null test lets a selection that arrives before the search bar exists query without
    // destroyed archives.
    m_archiveList->Where().WithDestroyed = chkDestroyed1 && chkDestroyed1->isChecked();
    m_archiveList->Query();
    ShowExcerptColumn();
}

void TmainFrm::btnSearch1Click()
{
    // As with the tree, the search starts from empty conditions: a category chosen earlier no
    // longer restricts a keyword search.
    m_archiveList->Where() = {};
    m_archiveList->Where().Keyword = edtKeyword1->text();
    m_archiveList->Where().WithDestroyed = chkDestroyed1->isChecked();
    m_archiveList->Where().WithDocuments = chkDocuments1->isChecked();
    m_archiveList->Query();
    ShowExcerptColumn();
}

void TmainFrm::btnFindmore1Click()
{
    // A new finder each time, so it always opens empty.
    TFinderFrm::CreateFinder(this, [this](const RArchiveWhere &conditions) {
        return ApplyFinderWhere(conditions);
    })->ShowModal();
}

bool TmainFrm::ApplyFinderWhere(const RArchiveWhere &conditions)
{
    // The finder's conditions are the search's own: the tree and keyword conditions of an
    // earlier search do not stay behind.
    m_archiveList->Where() = conditions;
    {
        // With the switches' signals blocked, their toggled handlers do not run partial queries.
        // The block scope releases both blockers before the one Query below.
        const QSignalBlocker quiet(chkDestroyed1);
        chkDestroyed1->setChecked(conditions.WithDestroyed);
        const QSignalBlocker quietDocuments(chkDocuments1);
        chkDocuments1->setChecked(conditions.WithDocuments);
    }
    m_archiveList->Query();
    ShowExcerptColumn();
    return true;
}

// ---- commands ----

void TmainFrm::tbTree1Click()
{
    TabControl1->setVisible(tbTree1->isChecked());
    // The check is read back from the panel's own hidden state, so the button shows whether the
    // tree is actually shown.
    tbTree1->setChecked(!TabControl1->isHidden());
}

void TmainFrm::AddAction1Execute()
{
    m_archiveList->NewArchive();
}

void TmainFrm::OpenAction1Execute()
{
    // An archive opened from the list can start a lend, which goes to the lend list through
    // LendFromArchive.
    m_archiveList->OpenArchive([this](const RArchive &archive) { LendFromArchive(archive); });
}

void TmainFrm::DeleteAction1Execute()
{
    m_archiveList->DeleteCurrent();
}

void TmainFrm::ImportAction1Execute()
{
    m_archiveList->ImportArchives();
}

void TmainFrm::LendAddAction1Execute()
{
    TDataSet *archives = m_archiveList->DataSet();
    // Nothing happens unless the archive data set is open and has a current archive to lend.
    if (!archives->Active() || archives->IsEmpty())
        return;
    m_lendList->NewLend(m_archiveList->AsData());
}

void TmainFrm::LendEditAction1Execute()
{
    m_lendList->EditCurrent();
}

void TmainFrm::LendDeleteAction1Execute()
{
    m_lendList->DeleteCurrent();
}

void TmainFrm::PrintItem1Click()
{
    // The report is given the archive list's data set, with the templates of ArchiveReportGroup.
    ShowReporter({m_archiveList->DataSet()}, ArchiveReportGroup);
}

void TmainFrm::CompanyItem1Click()
{
    ShowCompanyInfo(*Company, false);
}

void TmainFrm::OperatorsItem1Click()
{
    Mall->ManageOperators();
}

void TmainFrm::ClearDataItem1Click()
{
    Mall->ClearData();
}

void TmainFrm::BackupItem1Click()
{
    Mall->ShowBackup();
}

void TmainFrm::ChangePasswdItem1Click()
{
    ChangePasswd(*CurrentOperator);
}

void TmainFrm::LendQueryItem1Click()
{
    Mall->ShowLendQuery(this);
}

void TmainFrm::FixityItem1Click()
{
    Mall->ShowFixityCheck(this);
}

void TmainFrm::CategorySettingsClick()
{
    Mall->EditCategories();
}

void TmainFrm::TreeRefreshClick()
{
    TreeView1->Refresh();
}

// ---- keys and layout ----

void TmainFrm::AddShortcuts()
{
    AddAction1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    AddAction1->setShortcutContext(Qt::WindowShortcut);
    // Added to the window, the shortcut works anywhere in it, not only while a menu or button
    // carrying the action is shown.
    addAction(AddAction1);
    // Enter and Delete act on the archive list only: elsewhere they belong to the box that has
    // the focus (Enter searches in the keyword box).
    ArchiveGrid1->installEventFilter(new TListKeys(ArchiveGrid1, OpenAction1, DeleteAction1));

    // Each QShortcut is parented to the window, which by default makes it active anywhere in the
    // window; its body runs through Guarded.
    const auto windowKey = [this](const QKeySequence &key, auto body) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, Guarded([body] { body(); }));
    };
    windowKey(QKeySequence(Qt::CTRL | Qt::Key_F), [this] {
        edtKeyword1->setFocus(Qt::ShortcutFocusReason);
        // Selecting the text lets the next keyword typed replace the old one.
        edtKeyword1->selectAll();
    });
    windowKey(QKeySequence(Qt::Key_F5), [this] { TreeRefreshClick(); });
    windowKey(QKeySequence(Qt::CTRL | Qt::Key_P), [this] { PrintItem1Click(); });
}

void TmainFrm::RestoreLayout()
{
    const QSettings stored(WindowSizes::File(), QSettings::IniFormat);
    const QByteArray geometry = stored.value(QStringLiteral("mainFrm/geometry")).toByteArray();
    // The first start opens maximized; a window whose place cannot be restored (another
    // screen, a damaged file) keeps that.
    if (!geometry.isEmpty())
        restoreGeometry(geometry);
    // Empty or unreadable data leaves the bars as built.
    restoreState(stored.value(QStringLiteral("mainFrm/bars")).toByteArray());
    const QList<QSplitter *> splitters = findChildren<QSplitter *>();
    // The keys splitter0, splitter1 follow findChildren's order, which includes the nested
    // vertical splitter. Adding or reordering splitters hands a stored state to a different
    // splitter. A missing state leaves the sizes set in the constructor.
    for (int i = 0; i < splitters.size(); ++i)
        splitters[i]->restoreState(stored.value(QStringLiteral("mainFrm/splitter%1").arg(i)).toByteArray());
}

void TmainFrm::SaveLayout() const
{
    QSettings stored(WindowSizes::File(), QSettings::IniFormat);
    stored.setValue(QStringLiteral("mainFrm/geometry"), saveGeometry());
    stored.setValue(QStringLiteral("mainFrm/bars"), saveState());
    const QList<QSplitter *> splitters = findChildren<QSplitter *>();
    // Uses the same keys and the same order as RestoreLayout.
    for (int i = 0; i < splitters.size(); ++i)
        stored.setValue(QStringLiteral("mainFrm/splitter%1").arg(i), splitters[i]->saveState());
    // Remembering the layout is a convenience: a file that cannot be written is skipped.
    stored.sync();
}

// ---- closing ----

void TmainFrm::closeEvent(QCloseEvent *event)
{
    // A refused close leaves the window open and skips saving and the closing steps.
    if (!CloseAllowed(QDialog::Rejected)) {
        event->ignore();
        return;
    }
    // A hidden window's geometry is not saved, so a close arriving after RunClosingSteps has
    // hidden the window does not overwrite the stored layout.
    if (isVisible())
        SaveLayout();
    QMainWindow::closeEvent(event);
    // Runs after the base handler has accepted the event.
    RunClosingSteps();
}

void TmainFrm::RunClosingSteps()
{
    // The flag makes the steps run once. It also stops later indexer starts from a saved archive
    // or the start-up timer.
    if (m_closingStepsDone)
        return;
    m_closingStepsDone = true;
    // Hidden first, so the window is gone while feedback and backup run.
    hide();
    // The indexer stops before the database connection is closed below.
    m_docIndex->Stop();
    // Each step is guarded on its own: a failing feedback form or backup is shown, and the
    // connection is still closed.
    Guard([] { Mall->AskFeedback(false); });
    Guard([] { Mall->AutoBackup(); });
    // Runs even when a guarded step above failed.
    Database->SetConnected(false);
    // Being the main window, its closing ends the program.
    QCoreApplication::quit();
}

void TmainFrm::DocIndexItem1Click()
{
    // A new window each time, parented to the main window and sharing the one indexer, whose
    // progress it shows.
    auto *window = new TDocIndexFrm(*m_docIndex, this);
    window->show();
}

void TmainFrm::StartDocumentIndex(int delayMs)
{
    // A while after the start, so that the first searches do not wait for the disk.
    QTimer::singleShot(delayMs, this, [this] {
        if (!m_closingStepsDone)
            m_docIndex->Start(false);
    });
}

void TmainFrm::ShowExcerptColumn()
{
    // The passage column belongs to a keyword search of the documents' text, and goes with it.
    const RArchiveWhere &where = m_archiveList->Where();
    // The column is wanted only for a documents search with a keyword; an empty keyword removes it
    // even with the switch on.
    const bool wanted = where.WithDocuments && !where.Keyword.isEmpty();
    // A copy is edited, then handed back through SetColumns only when something changed.
    TGridColumns columns = ArchiveGrid1->Columns();
    const auto found = std::find_if(columns.begin(), columns.end(), [](const TGridColumn &column) {
        return column.FieldName.compare(QLatin1String("DocExcerpt"), Qt::CaseInsensitive) == 0;
    });
    // Not wanted and not present: nothing changes.
    if (!wanted && found == columns.end())
        return;
    if (!wanted)
        columns.erase(found);
    else if (found == columns.end()) {
        // Beside the archive's name, where the eye reads what was found.
        const auto name = std::find_if(columns.begin(), columns.end(), [](const TGridColumn &column) {
            return column.FieldName.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0;
        });
        // It goes right after Name, or at the end when there is no Name column. For example, Code,
        // Name, Date becomes Code, Name, DocExcerpt, Date.
        columns.insert(name == columns.end() ? columns.end() : name + 1,
                       {QStringLiteral("DocExcerpt"), QStringLiteral("文档摘录"), 300, true});
    } else if (found->Visible)
        return;
    else
        found->Visible = true;
    ArchiveGrid1->SetColumns(columns);
}
