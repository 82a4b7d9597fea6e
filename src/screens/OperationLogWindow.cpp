/*
 * Builds the two read-only views of the operation log: TOpLogFrm, a tool window with a conditions
 * panel, an entry grid and a changes table split vertically, and TArcHistoryFrm, a dialog listing
 * the entries of one archive. Each window owns a TOpLogSet whose data set feeds the grid. Whenever
 * that data set's current row changes or its data is reset, ShowCurrent passes the set's
 * CurrentChanges to a TOpLogChanges table, which rebuilds its rows. TOpLogFrm runs its first query
 * from its constructor, after the reset has set the default conditions.
 */
#include "OperationLogWindow.h"

#include "DataGrids.h"
#include "FormBuilder.h"
#include "Prompter.h"
#include "Prompts.h"
#include "ReportChooser.h"

#include <QAction>
#include <QDate>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// A choice among what the log names, the empty first item for "every one".
Uis::TComboBox *ChoiceCombo(const QString &name)
{
    // Not editable, so the chosen text is always one of the listed items; the box widens to fit
    // the longest operator or action.
    auto *combo = Form::Named(new Uis::TComboBox, name);
    combo->SetEditable(false);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    return combo;
}

// Refills a choice and keeps what was chosen: the old text is looked up among the new items, and
// if it is gone, findText gives -1 and the blank first item is selected instead.
void FillChoice(Uis::TComboBox *combo, const QStringList &values)
{
    const QString chosen = combo->Text();
    combo->clear();
    combo->addItem(QString());
    combo->addItems(values);
    const int at = combo->findText(chosen);
    combo->setCurrentIndex(at < 0 ? 0 : at);
}

// A list of entries: read-only, whole rows, the stored layout of its key.
TpzDBGrid *EntryGrid(QWidget *owner, TOpLogSet *list, int layoutKey)
{
    // The grid shows the set's own data set, so moving in the grid moves the set's current row.
    // The layout key is stored as the tag and also used to load the saved column layout.
    auto *grid = Form::Named(new TpzDBGrid(owner), QStringLiteral("DBGrid1"));
    grid->SetRowSelect(true);
    grid->SetDataSet(list->DataSet());
    grid->SetTag(layoutKey);
    grid->LoadLayout(layoutKey);
    return grid;
}

QWidget *ChangesPanel(QWidget *owner, TOpLogChanges *changes)
{
    auto *panel = new QWidget(owner);
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 6, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(Form::Caption(QStringLiteral("修改内容"), changes));
    // Stretch 1 gives any extra height to the table rather than to the caption.
    layout->addWidget(changes, 1);
    return panel;
}

} // namespace

// ---- TOpLogChanges ----

TOpLogChanges::TOpLogChanges(QWidget *parent) : QTableWidget(0, 3, parent)
{
    setObjectName(QStringLiteral("grdChanges1"));
    // Starts with no rows; ShowChanges sets the row count for each entry.
    setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("修改前"), QStringLiteral("修改后")});
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(true);
    verticalHeader()->hide();
    // The field column fits its captions, and the before and after columns split the remaining
    // width; with word wrap, long values grow taller instead of being cut off.
    horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    setMinimumHeight(90);
}

void TOpLogChanges::ShowChanges(const QList<OperationLog::Change> &changes)
{
    // clearContents deletes the old items but keeps the row count, so setRowCount must follow; an
    // empty list leaves zero rows.
    clearContents();
    setRowCount(int(changes.size()));
    for (int row = 0; row < int(changes.size()); ++row) {
        const OperationLog::Change &change = changes[row];
        setItem(row, 0, new QTableWidgetItem(change.Caption));
        setItem(row, 1, new QTableWidgetItem(change.Before));
        setItem(row, 2, new QTableWidgetItem(change.After));
        // Only the after value of a field that really changed is drawn in bold.
        if (change.Before != change.After) {
            QFont bold = font();
            bold.setBold(true);
            item(row, 2)->setFont(bold);
        }
    }
    // Row heights are recomputed because wrapped values need more than one line.
    resizeRowsToContents();
}

void TOpLogChanges::resizeEvent(QResizeEvent *event)
{
    // The stretched columns get new widths on every resize, so wrapped rows need their heights
    // measured again.
    QTableWidget::resizeEvent(event);
    resizeRowsToContents();
}

QStringList TOpLogChanges::RowTexts(int row) const
{
    QStringList texts;
    for (int column = 0; column < columnCount(); ++column)
        texts << (item(row, column) ? item(row, column)->text() : QString());
    return texts;
}

// ---- TOpLogFrm ----

TOpLogFrm::TOpLogFrm(QWidget *owner) : TWinFrm(owner), m_list(new TOpLogSet(this))
{
    setObjectName(QStringLiteral("OpLogFrm"));
    setWindowTitle(QStringLiteral("操作日志"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    ToolBar1 = Form::Named(new QToolBar(this), QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbPrint1 = Form::Named(ToolBar1->addAction(QStringLiteral("打印")), QStringLiteral("tbPrint1"));
    tbExit1 = Form::Named(ToolBar1->addAction(QStringLiteral(" 退出 ")), QStringLiteral("tbExit1"));
    layout->addWidget(ToolBar1);

    layout->addWidget(BuildConditions());

    DBGrid1 = EntryGrid(this, m_list, OpLogLayoutKey);
    grdChanges1 = new TOpLogChanges(this);
    Splitter1 = Form::Named(new QSplitter(Qt::Vertical, this), QStringLiteral("Splitter1"));
    Splitter1->addWidget(DBGrid1);
    Splitter1->addWidget(ChangesPanel(this, grdChanges1));
    // The grid gets three fifths of the height and the changes two fifths; neither pane can be
    // dragged shut.
    Splitter1->setStretchFactor(0, 3);
    Splitter1->setStretchFactor(1, 2);
    Splitter1->setChildrenCollapsible(false);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(6, 0, 6, 6);
    body->addWidget(Splitter1);
    layout->addLayout(body, 1);
    Form::SetInitialSize(this, 900, 600);

    // Tab order goes row by row through the conditions and then to the two grids. The widgets must
    // already exist, which is why this comes after BuildConditions and the splitter.
    QWidget *order[] = {edtOptime1, edtOptime2, edtArcCode1, btnFind1,   edtOperator1,
                        edtAction1, btnReset1,  DBGrid1,     grdChanges1};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(tbPrint1, &QAction::triggered, this, Guarded([this](auto &&...) { tbPrint1Click(); }));
    connect(tbExit1, &QAction::triggered, this, [this] { close(); });
    // Both signals refresh the changes table, so it follows the selection and is rebuilt when a
    // query replaces the rows.
    connect(m_list->DataSet(), &TDataSet::CurrentChanged, this, [this] { ShowCurrent(); });
    connect(m_list->DataSet(), &TDataSet::DataReset, this, [this] { ShowCurrent(); });

    // Reset comes first so that the first query runs with the last-month period and filled
    // choices.
    btnReset1Click();
    btnFind1Click();
}

// The period, the archive code, the operator and the action the log is searched by.
QWidget *TOpLogFrm::BuildConditions()
{
    edtOptime1 = Uis::CheckedPicker(QStringLiteral("edtOptime1"));
    edtOptime2 = Uis::CheckedPicker(QStringLiteral("edtOptime2"));
    edtOperator1 = ChoiceCombo(QStringLiteral("edtOperator1"));
    edtAction1 = ChoiceCombo(QStringLiteral("edtAction1"));
    edtArcCode1 = Form::Named(new Uis::TEdit, QStringLiteral("edtArcCode1"));
    btnFind1 = Form::Button(QStringLiteral("查找"), QStringLiteral("btnFind1"));
    btnReset1 = Form::Button(QStringLiteral("重置"), QStringLiteral("btnReset1"));

    QWidget *panel = nullptr;
    // ConditionsPanel fills in panel, and the panel is returned afterwards. It has seven columns:
    // three caption and control pairs, then the buttons in column 6.
    QGridLayout *conditions = Form::ConditionsPanel(this, panel, 7);
    conditions->addWidget(Form::Caption(QStringLiteral("开始日期"), edtOptime1), 0, 0);
    conditions->addWidget(edtOptime1, 0, 1);
    conditions->addWidget(Form::Caption(QStringLiteral("结束日期"), edtOptime2), 0, 2);
    conditions->addWidget(edtOptime2, 0, 3);
    conditions->addWidget(Form::Caption(QStringLiteral("档案编号"), edtArcCode1), 0, 4);
    conditions->addWidget(edtArcCode1, 0, 5);
    conditions->addWidget(btnFind1, 0, 6);
    conditions->addWidget(Form::Caption(QStringLiteral("操作员"), edtOperator1), 1, 0);
    conditions->addWidget(edtOperator1, 1, 1);
    conditions->addWidget(Form::Caption(QStringLiteral("操作"), edtAction1), 1, 2);
    conditions->addWidget(edtAction1, 1, 3);
    conditions->addWidget(btnReset1, 1, 6);
    connect(btnFind1, &QPushButton::clicked, this, Guarded([this](auto &&...) { btnFind1Click(); }));
    connect(btnReset1, &QPushButton::clicked, this, Guarded([this](auto &&...) { btnReset1Click(); }));
    return panel;
}

void TOpLogFrm::showEvent(QShowEvent *event)
{
    TWinFrm::showEvent(event);
    // Maximizes only on the first show, so a window the clerk has restored stays that size when
    // shown again.
    if (!m_shown)
        setWindowState(windowState() | Qt::WindowMaximized);
    m_shown = true;
}

void TOpLogFrm::FillChoices()
{
    FillChoice(edtOperator1, TOpLogSet::Operators());
    FillChoice(edtAction1, TOpLogSet::Actions());
}

void TOpLogFrm::btnFind1Click()
{
    const QVariant first = edtOptime1->AsDate();
    const QVariant last = edtOptime2->AsDate();
    // The order of dates is checked only when both pickers give a date; a null value leaves that
    // end of the period open.
    if (!first.isNull() && !last.isNull() && first.toDate() > last.toDate()) {
        ShowInfo(QStringLiteral("开始日期不能晚于结束日期."));
        return;
    }
    // Reset clears the earlier conditions before every field is set again. The archive code is
    // trimmed so surrounding spaces are not searched for.
    TOpLogWhere *where = m_list->Where();
    where->Reset();
    where->Optime1Fld()->SetValue(first);
    where->Optime2Fld()->SetValue(last);
    where->OperatorFld()->SetValue(edtOperator1->Text());
    where->ActionFld()->SetValue(edtAction1->Text());
    where->ArcCodeFld()->SetValue(edtArcCode1->text().trimmed());
    m_list->Query();
    // Choices are read again after the query so new operators or actions can be chosen; FillChoice
    // keeps the current selection.
    FillChoices();
    ShowCurrent();
}

void TOpLogFrm::btnReset1Click()
{
    const QDate today = QDate::currentDate();
    // addMonths clamps the day, so the 31st becomes the last day of a shorter previous month.
    // Reset doesn't query: the grid keeps its rows until the next search.
    edtOptime1->SetAsDate(today.addMonths(-1));
    edtOptime2->SetAsDate(today);
    FillChoices();
    // Index 0 is the blank item FillChoice puts first, meaning any operator or action.
    edtOperator1->setCurrentIndex(0);
    edtAction1->setCurrentIndex(0);
    edtArcCode1->clear();
}

void TOpLogFrm::tbPrint1Click()
{
    // Prints the entries the last query left in the data set.
    ShowReporter({m_list->DataSet()}, OpLogReportGroup);
}

void TOpLogFrm::ShowCurrent()
{
    grdChanges1->ShowChanges(m_list->CurrentChanges());
}

// ---- TArcHistoryFrm ----

TArcHistoryFrm::TArcHistoryFrm(int archiveId, const QString &archiveCode, QWidget *owner)
    : TaFrm(owner), m_list(new TOpLogSet(this))
{
    setObjectName(QStringLiteral("ArcHistoryFrm"));
    // The archive code appears in the title only when one is given.
    setWindowTitle(archiveCode.isEmpty() ? QStringLiteral("修改记录")
                                         : QStringLiteral("修改记录 - %1").arg(archiveCode));

    DBGrid1 = EntryGrid(this, m_list, ArcHistoryLayoutKey);
    grdChanges1 = new TOpLogChanges(this);
    CloseButton = Form::Button(QStringLiteral("关闭"), QStringLiteral("Button1"));

    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(DBGrid1);
    splitter->addWidget(ChangesPanel(this, grdChanges1));
    splitter->setChildrenCollapsible(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->addWidget(splitter, 1);
    layout->addLayout(Form::ButtonRow({}, {CloseButton}));
    Form::SetInitialSize(this, 720, 480);

    // Closing rejects the dialog; it has nothing to accept.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list->DataSet(), &TDataSet::CurrentChanged, this, [this] { ShowCurrent(); });
    connect(m_list->DataSet(), &TDataSet::DataReset, this, [this] { ShowCurrent(); });

    // The archive id is the only condition, set after Reset so no earlier condition remains.
    m_list->Where()->Reset();
    m_list->Where()->ArcIdFld()->SetValue(archiveId);
    m_list->Query();
    ShowCurrent();
}

void TArcHistoryFrm::ShowCurrent()
{
    grdChanges1->ShowChanges(m_list->CurrentChanges());
}
