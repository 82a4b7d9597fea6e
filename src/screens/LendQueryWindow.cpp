/*
 * A query window with its own TLendList, whose lending forms open over this window. The grid shows
 * the list's rows, keeps its layout under LendQueryLayoutKey and takes the list's batch commands.
 * FindButtonClick copies the conditions into the list's Where and runs the query; reset only
 * clears the controls. Print hands the found rows and the conditions to the reporter. The window
 * opens maximized the first time it is shown.
 */
#include "LendQueryWindow.h"

#include "DataGrids.h"
#include "FormBuilder.h"
#include "ListCommands.h"
#include "Prompter.h"
#include "ReportChooser.h"

#include <QAction>
#include <QGridLayout>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Conditions typed here are not added to the lists offered next time.
Uis::TComboBox *FreeCombo(const QString &name)
{
    auto *combo = Form::Named(new Uis::TComboBox, name);
    combo->SetEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}

} // namespace

// The list is created with this window as its QObject owner, so it goes when the window does.
TLendQryFrm::TLendQryFrm(QWidget *owner) : TWinFrm(owner), m_list(new TLendList(this))
{
    setObjectName(QStringLiteral("LendQryFrm"));
    setWindowTitle(QStringLiteral("借阅查询"));
    // Lending forms started from this grid come up over this window, not over the main window.
    m_list->SetFormOwner(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = Form::Named(new QToolBar(this), QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbPrint1 = Form::Named(ToolBar1->addAction(QStringLiteral("打印")), QStringLiteral("tbPrint1"));
    tbExit1 = Form::Named(ToolBar1->addAction(QStringLiteral(" 退出 ")), QStringLiteral("tbExit1"));
    layout->addWidget(ToolBar1);

    layout->addWidget(BuildConditions());

    DBGrid1 = Form::Named(new TpzDBGrid(this), QStringLiteral("DBGrid1"));
    DBGrid1->SetRowSelect(true);
    DBGrid1->SetDataSet(m_list->DataSet());
    // The grid carries the query layout key both as its tag and for the layout it loads.
    DBGrid1->SetTag(LendQueryLayoutKey);
    DBGrid1->LoadLayout(LendQueryLayoutKey);
    // Batch edits in the grid save through this list, with the same change check as the lending
    // form.
    BindLendListCommands(*DBGrid1, *m_list);
    layout->addWidget(DBGrid1, 1);
    // Starts at the size every tool window starts at, never smaller than the conditions need.
    Form::SetInitialSize(this, width(), height());

    QWidget *order[] = {edtLendate1, edtLendate2, edtLendept1, edtBorrower1, FindButton, btnReset1, DBGrid1};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(tbPrint1, &QAction::triggered, this, Guarded([this](auto &&...) { tbPrint1Click(); }));
    connect(tbExit1, &QAction::triggered, this, [this] { close(); });

    // The constructor only clears the conditions; nothing is read until "查找".
    btnReset1Click();
}

QWidget *TLendQryFrm::BuildConditions()
{
    edtLendate1 = Uis::CheckedPicker(QStringLiteral("edtLendate1"));
    edtLendate2 = Uis::CheckedPicker(QStringLiteral("edtLendate2"));
    edtLendept1 = FreeCombo(QStringLiteral("edtLendept1"));
    edtBorrower1 = FreeCombo(QStringLiteral("edtBorrower1"));
    FindButton = Form::Button(QStringLiteral("查找"), QStringLiteral("Button1"));
    btnReset1 = Form::Button(QStringLiteral("重置"), QStringLiteral("btnReset1"));

    // The conditions in two rows of two, each row ending in its button; the panel keeps the
    // height they need and the grid below takes the rest.
    QGridLayout *conditions = Form::ConditionsPanel(this, ConditionsPanel, 5);
    // Captions sit in columns 0 and 2, boxes in 1 and 3, and the buttons in column 4.
    conditions->addWidget(Form::Caption(QStringLiteral("借阅日期"), edtLendate1), 0, 0);
    conditions->addWidget(edtLendate1, 0, 1);
    conditions->addWidget(Form::Caption(QStringLiteral("截止日期"), edtLendate2), 0, 2);
    conditions->addWidget(edtLendate2, 0, 3);
    conditions->addWidget(FindButton, 0, 4);
    conditions->addWidget(Form::Caption(QStringLiteral("借阅部门"), edtLendept1), 1, 0);
    conditions->addWidget(edtLendept1, 1, 1);
    conditions->addWidget(Form::Caption(QStringLiteral("借阅人"), edtBorrower1), 1, 2);
    conditions->addWidget(edtBorrower1, 1, 3);
    conditions->addWidget(btnReset1, 1, 4);
    connect(FindButton, &QPushButton::clicked, this, Guarded([this](auto &&...) { FindButtonClick(); }));
    connect(btnReset1, &QPushButton::clicked, this, Guarded([this](auto &&...) { btnReset1Click(); }));
    return ConditionsPanel;
}

void TLendQryFrm::showEvent(QShowEvent *event)
{
    TWinFrm::showEvent(event);
    // Placing a window at the cursor moves it, which takes back a maximized state; the
    // window opens maximized all the same. Later showings keep what the operator chose.
    if (!m_shown)
        setWindowState(windowState() | Qt::WindowMaximized);
    m_shown = true;
}

void TLendQryFrm::FindButtonClick()
{
    // Reset first, so no value from the previous query carries over into this one.
    TLendWhere *where = m_list->Where();
    where->Reset();
    where->Lendate1Fld()->SetValue(edtLendate1->AsDate());
    where->Lendate2Fld()->SetValue(edtLendate2->AsDate());
    where->LendeptFld()->SetValue(edtLendept1->Text());
    where->BorrowerFld()->SetValue(edtBorrower1->Text());
    m_list->Query();
}

void TLendQryFrm::btnReset1Click()
{
    // Only the controls are cleared; the conditions in Where stay until the next "查找".
    edtLendate1->Clear();
    edtLendate2->Clear();
    edtLendept1->SetText(QString());
    edtBorrower1->SetText(QString());
}

void TLendQryFrm::tbPrint1Click()
{
    // The order is the list's rows first, then the conditions.
    ShowReporter({m_list->DataSet(), m_list->Where()->DataSet()}, LendQueryReportGroup);
}
