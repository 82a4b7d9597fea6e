/*
 * Runs the appraisal and destruction screen. An appraisal date queries the archives whose
 * retention period has run out by that day, and each one can be kept under a chosen period or
 * added to a destruction batch. Four record sets share the window: the due archives, the batches,
 * the items of the shown batch, and a single batch row opened only for printing. ShowBatch sets
 * m_shownBatch, which the tool handlers act on. UpdateCommands rereads that batch and enables only
 * what a stored or unconfirmed batch allows. Changes go through DestructionGateway, whose empty
 * answer means success, and the affected lists are then reloaded.
 */
#include "DestroyWindow.h"

#include "DataGrids.h"
#include "DataSet.h"
#include "Database.h"
#include "FormBuilder.h"
#include "Prompter.h"
#include "Prompts.h"
#include "ReportChooser.h"
#include "Retention.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Used for both the appraisal date and the destruction date: it starts at today, with a calendar
// popup and a year-month-day display.
QDateEdit *DateEdit(QWidget *parent, const QString &name)
{
    auto *edit = Form::Named(new QDateEdit(QDate::currentDate(), parent), name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return edit;
}

QLineEdit *LineEdit(QWidget *parent, const QString &name)
{
    auto *edit = Form::Named(new QLineEdit(parent), name);
    edit->setMinimumWidth(120);
    return edit;
}

} // namespace

TDestroyFrm::TDestroyFrm(QWidget *owner)
    : TWinFrm(owner), m_due(new TAppraisalSet(this)), m_batches(new TDestroyBatchSet(this)),
      m_items(new TDestroyItemSet(this)), m_batchRow(new TRecordSet(this))
{
    setObjectName(QStringLiteral("DestroyFrm"));
    setWindowTitle(QStringLiteral("鉴定与销毁"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(BuildToolBar());
    layout->addWidget(BuildConditions());
    lblDue1 = Form::Named(new QLabel(this), QStringLiteral("lblDue1"));
    lblDue1->setContentsMargins(12, 0, 12, 4);
    lblDue1->setText(
        QStringLiteral("选择鉴定日期后按\"查询\": 列出到该日保管期限已满的档案(永久保管的不列出)."));
    layout->addWidget(lblDue1);

    auto *splitter = Form::Named(new QSplitter(Qt::Vertical, this), QStringLiteral("Splitter1"));
    // The upper grid holds the due archives that the query fills.
    DBGrid1 = ListGrid(splitter, QStringLiteral("DBGrid1"), m_due->DataSet(), AppraisalLayoutKey);
    splitter->addWidget(DBGrid1);
    auto *lower = new QWidget(splitter);
    auto *lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(8, 8, 8, 8);
    lowerLayout->addWidget(BuildBatchBox(lower), 1);
    auto *itemBox =
        Form::Named(new QGroupBox(QStringLiteral("清册中的档案"), lower), QStringLiteral("GroupBox2"));
    auto *itemLayout = new QVBoxLayout(itemBox);
    DBGrid3 = ListGrid(itemBox, QStringLiteral("DBGrid3"), m_items->DataSet(), DestroyItemLayoutKey);
    itemLayout->addWidget(DBGrid3);
    lowerLayout->addWidget(itemBox, 1);
    splitter->addWidget(lower);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);
    Form::SetInitialSize(this, 1000, 680);

    // Moving the batch grid's cursor shows that batch, except while SelectBatch scans the rows;
    // without the check, every batch it passes would be loaded.
    connect(m_batches->DataSet(), &TDataSet::CurrentChanged, this, Guarded([this](auto &&...) {
                if (!m_selecting)
                    ShowBatch();
            }));
    // 0 asks for no particular batch: unless a row has Id 0, the scan runs past the end and the
    // first batch is shown.
    Guard([this] { LoadBatches(0); });
    UpdateCommands();
}

// The same key becomes the grid's tag and names its saved column layout; the rows get
// CreateDataSet before the grid is attached to them.
TpzDBGrid *TDestroyFrm::ListGrid(QWidget *parent, const QString &name, TDataSet *rows, int layoutKey)
{
    auto *grid = Form::Named(new TpzDBGrid(parent), name);
    grid->SetRowSelect(true);
    rows->CreateDataSet();
    grid->SetDataSet(rows);
    grid->SetTag(layoutKey);
    grid->LoadLayout(layoutKey);
    return grid;
}

QToolBar *TDestroyFrm::BuildToolBar()
{
    ToolBar1 = Form::Named(new QToolBar(this), QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // One entry per tool: the field that receives the action, its caption and object name, its
    // click handler, and whether a separator follows.
    struct Command
    {
        QAction *TDestroyFrm::*action;
        const char16_t *caption;
        const char *name;
        void (TDestroyFrm::*run)();
        bool separatorAfter;
    };
    const Command commands[] = {
        {&TDestroyFrm::tbQuery1, u"查询", "tbQuery1", &TDestroyFrm::tbQuery1Click, true},
        {&TDestroyFrm::tbKeep1, u"保留", "tbKeep1", &TDestroyFrm::tbKeep1Click, false},
        {&TDestroyFrm::tbAddItem1, u"加入清册", "tbAddItem1", &TDestroyFrm::tbAddItem1Click, false},
        {&TDestroyFrm::tbRemoveItem1, u"移出清册", "tbRemoveItem1", &TDestroyFrm::tbRemoveItem1Click, true},
        {&TDestroyFrm::tbNewBatch1, u"新建清册", "tbNewBatch1", &TDestroyFrm::tbNewBatch1Click, false},
        {&TDestroyFrm::tbConfirm1, u"确认销毁", "tbConfirm1", &TDestroyFrm::tbConfirm1Click, false},
        {&TDestroyFrm::tbPrint1, u"打印清册", "tbPrint1", &TDestroyFrm::tbPrint1Click, false},
    };
    for (const Command &command : commands) {
        QAction *action = Form::Named(ToolBar1->addAction(QString::fromUtf16(command.caption)),
                                      QString::fromLatin1(command.name));
        // Stores the action in its field through the member pointer, so UpdateCommands can enable
        // it later.
        this->*command.action = action;
        connect(action, &QAction::triggered, this,
                Guarded([this, run = command.run](auto &&...) { (this->*run)(); }));
        if (command.separatorAfter)
            ToolBar1->addSeparator();
    }
    tbExit1 = Form::Named(ToolBar1->addAction(QStringLiteral(" 退出 ")), QStringLiteral("tbExit1"));
    connect(tbExit1, &QAction::triggered, this, [this] { close(); });
    return ToolBar1;
}

// The appraisal's date, the period an archive kept is kept for, the reason a destruction gives.
QWidget *TDestroyFrm::BuildConditions()
{
    auto *panel = Form::Named(new QWidget(this), QStringLiteral("Panel1"));
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *conditions = new QHBoxLayout(panel);
    conditions->setContentsMargins(12, 8, 12, 8);
    conditions->setSpacing(8);
    edtDate1 = DateEdit(panel, QStringLiteral("edtDate1"));
    conditions->addWidget(Form::Caption(QStringLiteral("鉴定日期"), edtDate1));
    conditions->addWidget(edtDate1);
    edtKeep1 = Form::Named(new QComboBox(panel), QStringLiteral("edtKeep1"));
    const QStringList codes = Retention::Codes();
    // Codes and Texts are read as parallel lists: entry i shows text i and carries code i.
    for (qsizetype i = 0; i < codes.size(); ++i)
        edtKeep1->addItem(Retention::Texts().at(i), codes.at(i));
    // Starts at Retention::Years10; if Codes lacks it, indexOf gives -1 and the box starts with
    // nothing chosen.
    edtKeep1->setCurrentIndex(int(codes.indexOf(Retention::Years10)));
    conditions->addSpacing(12);
    conditions->addWidget(Form::Caption(QStringLiteral("保留期限"), edtKeep1));
    conditions->addWidget(edtKeep1);
    edtReason1 = LineEdit(panel, QStringLiteral("edtReason1"));
    edtReason1->setText(QStringLiteral("保管期限已满,经鉴定无继续保存价值"));
    edtReason1->setMinimumWidth(240);
    conditions->addSpacing(12);
    conditions->addWidget(Form::Caption(QStringLiteral("销毁原因"), edtReason1));
    conditions->addWidget(edtReason1, 1);
    return panel;
}

// The batches, and the details of the chosen one.
QWidget *TDestroyFrm::BuildBatchBox(QWidget *parent)
{
    auto *batchBox =
        Form::Named(new QGroupBox(QStringLiteral("销毁清册"), parent), QStringLiteral("GroupBox1"));
    auto *batchLayout = new QVBoxLayout(batchBox);
    DBGrid2 = ListGrid(batchBox, QStringLiteral("DBGrid2"), m_batches->DataSet(), DestroyBatchLayoutKey);
    batchLayout->addWidget(DBGrid2, 1);
    auto *details = new QGridLayout();
    edtTitle1 = LineEdit(batchBox, QStringLiteral("edtTitle1"));
    edtApprover1 = LineEdit(batchBox, QStringLiteral("edtApprover1"));
    edtWitness1 = LineEdit(batchBox, QStringLiteral("edtWitness1"));
    edtWitness2 = LineEdit(batchBox, QStringLiteral("edtWitness2"));
    edtDestroyDate1 = DateEdit(batchBox, QStringLiteral("edtDestroyDate1"));
    edtMethod1 = LineEdit(batchBox, QStringLiteral("edtMethod1"));
    edtPlace1 = LineEdit(batchBox, QStringLiteral("edtPlace1"));
    const std::pair<QString, QWidget *> fields[] = {
        {QStringLiteral("清册名称"), edtTitle1},       {QStringLiteral("批准人"), edtApprover1},
        {QStringLiteral("监销人"), edtWitness1},       {QStringLiteral("监销人"), edtWitness2},
        {QStringLiteral("销毁日期"), edtDestroyDate1}, {QStringLiteral("销毁方式"), edtMethod1},
        {QStringLiteral("销毁地点"), edtPlace1}};
    int at = 0;
    // Two fields to a row: at = 3, the second 监销人, goes to row 1, with its caption in column 2 and
    // its control in column 3.
    for (const auto &[caption, control] : fields) {
        details->addWidget(Form::Caption(caption, control), at / 2, (at % 2) * 2);
        details->addWidget(control, at / 2, (at % 2) * 2 + 1);
        ++at;
    }
    btnSaveBatch1 = Form::Named(new QPushButton(QStringLiteral("保存清册信息"), batchBox),
                                QStringLiteral("btnSaveBatch1"));
    connect(btnSaveBatch1, &QPushButton::clicked, this,
            Guarded([this](auto &&...) { btnSaveBatch1Click(); }));
    // After seven fields at is 7, so the button lands in row 3, column 3, beside 销毁地点 in columns 0
    // and 1.
    details->addWidget(btnSaveBatch1, at / 2, 3);
    batchLayout->addLayout(details);
    return batchBox;
}

// Gateway calls answer an empty string on success and a reason otherwise; a reason is shown and
// the caller stops.
bool TDestroyFrm::Done(const QString &refusal)
{
    if (refusal.isEmpty())
        return true;
    ShowInfo(refusal);
    return false;
}

int TDestroyFrm::CurrentBatch() const
{
    const TDataSet &rows = *m_batches->DataSet();
    // 0 stands for no batch: the set is closed or has no rows.
    return rows.Active() && !rows.IsEmpty() ? m_batches->IdFld()->AsInteger() : 0;
}

void TDestroyFrm::SelectBatch(int batchId)
{
    TDataSet &rows = *m_batches->DataSet();
    m_selecting = true;
    // The guard clears the flag if the scan throws; on the normal path it is cleared by hand just
    // before ShowBatch.
    const auto done = qScopeGuard([this] { m_selecting = false; });
    for (rows.First(); !rows.Eof(); rows.Next())
        if (m_batches->IdFld()->AsInteger() == batchId)
            break;
    // No match, an empty set included, falls back to the first row; ShowBatch then runs once, for
    // the row chosen.
    if (rows.Eof())
        rows.First();
    m_selecting = false;
    ShowBatch();
}

void TDestroyFrm::LoadBatches(int select)
{
    m_batches->Query();
    SelectBatch(select);
}

void TDestroyFrm::ShowBatch()
{
    const int id = CurrentBatch();
    // Every later check tests batch.Id > 0, so with no current batch the item grid is emptied
    // rather than queried.
    const RDestroyBatch batch = DestructionGateway(*Database).LoadBatch(id);
    // The handlers act on this loaded Id rather than on the grid row.
    m_shownBatch = batch.Id;
    edtTitle1->setText(batch.Title);
    edtApprover1->setText(batch.Approver);
    edtWitness1->setText(batch.Witness1);
    edtWitness2->setText(batch.Witness2);
    // A batch with no destruction date shows today.
    edtDestroyDate1->setDate(batch.DestroyDate.isNull() ? QDate::currentDate() : batch.DestroyDate.toDate());
    edtMethod1->setText(batch.Method);
    edtPlace1->setText(batch.Place);
    if (batch.Id > 0)
        m_items->Query(batch.Id);
    else
        m_items->DataSet()->CreateDataSet();
    // Only a stored batch that is not yet confirmed can be edited; a confirmed one stays
    // read-only.
    const bool open = batch.Id > 0 && batch.Confirmed.isNull();
    for (QLineEdit *edit : {edtTitle1, edtApprover1, edtWitness1, edtWitness2, edtMethod1, edtPlace1})
        edit->setReadOnly(!open);
    edtDestroyDate1->setReadOnly(!open);
    UpdateCommands();
}

void TDestroyFrm::UpdateCommands()
{
    // The confirmed state is read again from the database rather than taken from the batch grid's
    // row.
    const RDestroyBatch batch =
        m_shownBatch > 0 ? DestructionGateway(*Database).LoadBatch(m_shownBatch) : RDestroyBatch();
    const bool open = batch.Id > 0 && batch.Confirmed.isNull();
    const bool due = m_due->DataSet()->Active() && !m_due->DataSet()->IsEmpty();
    // Keeping needs a due archive; adding also needs an open batch; removing needs an open batch
    // with items; printing needs only a stored batch, confirmed or not.
    tbKeep1->setEnabled(due);
    tbAddItem1->setEnabled(due && open);
    tbRemoveItem1->setEnabled(open && !m_items->DataSet()->IsEmpty());
    tbConfirm1->setEnabled(open);
    btnSaveBatch1->setEnabled(open);
    tbPrint1->setEnabled(batch.Id > 0);
}

void TDestroyFrm::tbQuery1Click()
{
    // Queries by the appraisal date and reports the count, so 12 rows read "…: 12 件.".
    m_due->Query(edtDate1->date());
    lblDue1->setText(QStringLiteral("到 %1 保管期限已满的档案: %2 件.")
                         .arg(edtDate1->date().toString(QStringLiteral("yyyy-MM-dd")))
                         .arg(m_due->DataSet()->RecordCount()));
    UpdateCommands();
}

void TDestroyFrm::tbKeep1Click()
{
    if (m_due->DataSet()->IsEmpty())
        return;
    const int arcId = m_due->IdFld()->AsInteger();
    // Keeps the current due archive under the chosen period, counted from the appraisal date; on
    // success the due list is queried again.
    if (Done(DestructionGateway(*Database).Keep(arcId, edtKeep1->currentData().toString(), edtDate1->date())))
        tbQuery1Click();
}

void TDestroyFrm::tbAddItem1Click()
{
    if (m_due->DataSet()->IsEmpty())
        return;
    if (m_shownBatch <= 0) {
        ShowInfo(QStringLiteral("请先新建或选择一个销毁清册."));
        return;
    }
    const int arcId = m_due->IdFld()->AsInteger();
    if (!Done(DestructionGateway(*Database).AddToBatch(m_shownBatch, arcId, edtReason1->text())))
        return;
    // Refreshes both sides: the due list is queried again, and the batches are reloaded with the
    // shown one reselected, so its items include the new archive.
    tbQuery1Click();
    LoadBatches(m_shownBatch);
}

void TDestroyFrm::tbRemoveItem1Click()
{
    if (m_items->DataSet()->IsEmpty())
        return;
    // Takes the archive of the current item row out of the shown batch.
    if (!Done(DestructionGateway(*Database).RemoveFromBatch(m_shownBatch, m_items->ArcIdFld()->AsInteger())))
        return;
    LoadBatches(m_shownBatch);
    // The due list is queried again only when a query has already been run.
    if (m_due->DataSet()->Active())
        tbQuery1Click();
}

void TDestroyFrm::tbNewBatch1Click()
{
    RDestroyBatch batch;
    // The title is built from the current year, and the destruction date defaults to today at
    // midnight.
    batch.Title = QStringLiteral("%1年销毁清册").arg(QDate::currentDate().year());
    batch.DestroyDate = QDateTime(QDate::currentDate(), QTime(0, 0));
    // LoadBatches selects by the Id the record holds after SaveBatch; if no row matches it, the
    // first batch is shown.
    if (Done(DestructionGateway(*Database).SaveBatch(batch)))
        LoadBatches(batch.Id);
}

void TDestroyFrm::btnSaveBatch1Click()
{
    // Starts from the stored record, so columns the form does not show keep their values; a batch
    // that no longer loads is left alone.
    RDestroyBatch batch = DestructionGateway(*Database).LoadBatch(m_shownBatch);
    if (batch.Id <= 0)
        return;
    batch.Title = edtTitle1->text().trimmed();
    batch.Approver = edtApprover1->text().trimmed();
    batch.Witness1 = edtWitness1->text().trimmed();
    batch.Witness2 = edtWitness2->text().trimmed();
    batch.DestroyDate = QDateTime(edtDestroyDate1->date(), QTime(0, 0));
    batch.Method = edtMethod1->text().trimmed();
    batch.Place = edtPlace1->text().trimmed();
    if (Done(DestructionGateway(*Database).SaveBatch(batch)))
        LoadBatches(batch.Id);
}

void TDestroyFrm::tbConfirm1Click()
{
    if (m_shownBatch <= 0)
        return;
    // What is typed in the details is stored first, so the confirmation sees it.
    btnSaveBatch1Click();
    // The count is read after the save has reloaded the batch and its items.
    const int count = m_items->DataSet()->RecordCount();
    if (Prompter().MessageBox(
            MsgIcon::Question, QStringLiteral("确认销毁"),
            QStringLiteral("\r\n确认销毁该清册中的 %1 件档案吗? 确认后不能撤销.\t").arg(count),
            {QStringLiteral("确定"), QStringLiteral("取消")}) != 0)
        return;
    // Reloading the confirmed batch makes its details read-only and disables the tools that change
    // it.
    if (Done(DestructionGateway(*Database).Confirm(m_shownBatch))) {
        ShowInfo(QStringLiteral("已确认销毁 %1 件档案.").arg(count));
        LoadBatches(m_shownBatch);
    }
}

void TDestroyFrm::tbPrint1Click()
{
    if (m_shownBatch <= 0)
        return;
    // Opens only the shown batch's row, with its Id bound as a parameter, so the report gets that
    // batch's details beside its items.
    m_batchRow->Open(
        QStringLiteral("select Id, Title, Approver, Witness1, Witness2, DestroyDate, Method, Place, "
                       "Created, Confirmed from destroybatch where Id=:Id"),
        {DBParam(QStringLiteral("Id"), m_shownBatch)});
    ShowReporter({m_items->DataSet(), m_batchRow->DataSet()}, DestroyReportGroup);
}
