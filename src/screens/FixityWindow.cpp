/*
 * Checks the archives' electronic documents in the chosen category and lists what is wrong.
 * tbCheck1Click runs a FixityCheck in the window's own thread and pumps events from its progress
 * callback, so 停止 and closing still work during the run. The faults and summary it returns are
 * copied into two datasets, which the grid and the printed report read. Documents listed without a
 * digest can then have their digests recorded, after which the list and counts are corrected. The
 * flags m_running, m_stopRequested and m_closeWhenStopped tie the run, the stop button and a
 * deferred close together.
 */
#include "FixityWindow.h"

#include "Archive.h"
#include "DataGrids.h"
#include "DataSet.h"
#include "Database.h"
#include "FixityStore.h"
#include "FormBuilder.h"
#include "Prompter.h"
#include "ReportChooser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Serves as both the window title and the caption of its message boxes.
const QString Caption = QStringLiteral("档案检测");

} // namespace

// Both datasets are children of the window and live as long as it does.
TFixityFrm::TFixityFrm(QWidget *owner)
    : TWinFrm(owner), m_faultRows(new TDataSet(this)), m_summaryRow(new TDataSet(this))
{
    setObjectName(QStringLiteral("FixityFrm"));
    setWindowTitle(Caption);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(BuildToolBar());

    layout->addWidget(BuildConditions());

    lblSummary1 = Form::Named(new QLabel(this), QStringLiteral("lblSummary1"));
    lblSummary1->setWordWrap(true);
    lblSummary1->setContentsMargins(12, 0, 12, 8);
    lblSummary1->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblSummary1->setText(
        QStringLiteral("选择检测范围后按\"检测\": 逐一读取电子文档, 核对大小和摘要(SHA-256、SM3)、"
                       "能否读取和文件格式, 并检查著录项、编号重复和编号缺号."));
    layout->addWidget(lblSummary1);

    DBGrid1 = Form::Named(new TpzDBGrid(this), QStringLiteral("DBGrid1"));
    DBGrid1->SetRowSelect(true);
    // Filling from an empty list gives the grid its columns before any check. The summary row
    // comes from the default summary.
    FixityCheck::FillFaults({}, *m_faultRows);
    FixityCheck::FillSummary(m_summary, *m_summaryRow);
    DBGrid1->SetDataSet(m_faultRows);
    DBGrid1->SetTag(FixityLayoutKey);
    DBGrid1->LoadLayout(FixityLayoutKey);
    layout->addWidget(DBGrid1, 1);
    Form::SetInitialSize(this, 900, 560);

    // Before any check, UpdateCommands leaves 记录摘要, 打印 and 导出 disabled.
    LoadCategories();
    UpdateCommands();
}

QToolBar *TFixityFrm::BuildToolBar()
{
    ToolBar1 = Form::Named(new QToolBar(this), QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbCheck1 = Form::Named(ToolBar1->addAction(QStringLiteral("检测")), QStringLiteral("tbCheck1"));
    tbStop1 = Form::Named(ToolBar1->addAction(QStringLiteral("停止")), QStringLiteral("tbStop1"));
    ToolBar1->addSeparator();
    tbRecord1 = Form::Named(ToolBar1->addAction(QStringLiteral("记录摘要")), QStringLiteral("tbRecord1"));
    ToolBar1->addSeparator();
    tbPrint1 = Form::Named(ToolBar1->addAction(QStringLiteral("打印")), QStringLiteral("tbPrint1"));
    tbExport1 = Form::Named(ToolBar1->addAction(QStringLiteral("导出...")), QStringLiteral("tbExport1"));
    tbExit1 = Form::Named(ToolBar1->addAction(QStringLiteral(" 退出 ")), QStringLiteral("tbExit1"));
    connect(tbCheck1, &QAction::triggered, this, Guarded([this](auto &&...) { tbCheck1Click(); }));
    connect(tbStop1, &QAction::triggered, this, Guarded([this](auto &&...) { tbStop1Click(); }));
    connect(tbRecord1, &QAction::triggered, this, Guarded([this](auto &&...) { tbRecord1Click(); }));
    connect(tbPrint1, &QAction::triggered, this, Guarded([this](auto &&...) { tbPrint1Click(); }));
    connect(tbExport1, &QAction::triggered, this, Guarded([this](auto &&...) { DBGrid1->ExportClick(); }));
    // Goes through close so closeEvent can defer closing during a run.
    connect(tbExit1, &QAction::triggered, this, [this] { close(); });
    return ToolBar1;
}

// The range checked and the progress of the check.
QWidget *TFixityFrm::BuildConditions()
{
    auto *panel = Form::Named(new QWidget(this), QStringLiteral("Panel1"));
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *conditions = new QHBoxLayout(panel);
    conditions->setContentsMargins(12, 10, 12, 10);
    conditions->setSpacing(8);
    edtCategory1 = Form::Named(new QComboBox(panel), QStringLiteral("edtCategory1"));
    edtCategory1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    edtCategory1->setMinimumWidth(180);
    conditions->addWidget(Form::Caption(QStringLiteral("检测范围"), edtCategory1));
    conditions->addWidget(edtCategory1);
    ProgressBar1 = Form::Named(new QProgressBar(panel), QStringLiteral("ProgressBar1"));
    ProgressBar1->setMinimumWidth(200);
    // The format shows done over total. The 0..1 range at value 0 shows an empty bar before the
    // first progress call.
    ProgressBar1->setFormat(QStringLiteral("%v/%m"));
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    conditions->addWidget(ProgressBar1, 1);
    return panel;
}

void TFixityFrm::LoadCategories()
{
    edtCategory1->clear();
    // The two fixed entries come before the Guard block, outside it, and each carries a special
    // code instead of a category code.
    edtCategory1->addItem(QStringLiteral("全部档案"), CataCodeAll);
    edtCategory1->addItem(QStringLiteral("未分类"), CataCodeNulled);
    Guard([this] {
        TCataSet catas;
        catas.LoadAll();
        const TDataSet &rows = *catas.DataSet();
        for (int row = 0; row < rows.RecordCount(); ++row) {
            const QString code = rows.ValueAt(row, catas.CodeFld()->Index()).toString();
            const QString name = rows.ValueAt(row, catas.NameFld()->Index()).toString();
            // Each category shows "code name" and carries its code, which tbCheck1Click passes to
            // SetCategory.
            edtCategory1->addItem(QStringLiteral("%1 %2").arg(code, name), code);
        }
    });
}

void TFixityFrm::UpdateCommands()
{
    tbCheck1->setEnabled(!m_running);
    tbStop1->setEnabled(m_running);
    edtCategory1->setEnabled(!m_running);
    // 记录摘要 needs at least one no-digest fault with a positive archive id.
    tbRecord1->setEnabled(!m_running && !WithoutDigests().isEmpty());
    // Printing is allowed once a check has started, even with no faults.
    tbPrint1->setEnabled(!m_running && m_summary.Started.isValid());
    tbExport1->setEnabled(!m_running && !m_faults.isEmpty());
}

// The list holds each archive once, skipping ids of 0 or below: no-digest faults for 5, 5 and 7
// give 5 and 7.
QList<int> TFixityFrm::WithoutDigests() const
{
    QList<int> ids;
    for (const FixityFault &fault : m_faults)
        if (fault.kind == FixityFault::NoDigest && fault.ArcId > 0 && !ids.contains(fault.ArcId))
            ids << fault.ArcId;
    return ids;
}

void TFixityFrm::ShowFindings()
{
    FixityCheck::FillFaults(m_faults, *m_faultRows);
    FixityCheck::FillSummary(m_summary, *m_summaryRow);
    lblSummary1->setText(m_summary.Text());
    UpdateCommands();
}

void TFixityFrm::tbCheck1Click()
{
    // Guards against re-entry through processEvents during a run, besides the disabled command.
    if (m_running)
        return;
    FixityCheck check(*Database);
    check.SetCategory(edtCategory1->currentData().toString());
    m_running = true;
    m_stopRequested = false;
    ProgressBar1->setRange(0, 1);
    ProgressBar1->setValue(0);
    lblSummary1->setText(QStringLiteral("正在检测..."));
    UpdateCommands();
    // On leaving this method, even through an exception, the running flag and commands are reset.
    const auto finished = qScopeGuard([this] {
        m_running = false;
        UpdateCommands();
    });
    QElapsedTimer shown;
    shown.start();
    // The window stays live while the documents are read: the events are let through a few
    // times a second, the stop button among them.
    m_summary = check.Run([&](int done, int total) {
        // The bar and events are updated at most every 100 ms, plus always at the last document,
        // so the bar ends at total of total.
        if (done == total || shown.elapsed() >= 100) {
            ProgressBar1->setRange(0, total);
            ProgressBar1->setValue(done);
            QApplication::processEvents();
            shown.restart();
        }
        // The answer turns false once 停止 or a close has set m_stopRequested.
        return !m_stopRequested;
    });
    m_faults = check.Faults();
    // The flag is cleared before ShowFindings, whose UpdateCommands would otherwise keep the
    // commands disabled.
    m_running = false;
    ShowFindings();
    // A close deferred by closeEvent happens now. closeEvent then sees no run and lets it through.
    if (m_closeWhenStopped) {
        close();
        return;
    }
    const int without = int(WithoutDigests().size());
    // The default button is 否 (index 1); only 是 (index 0) records the digests.
    if (without > 0 &&
        Prompter().MessageBox(MsgIcon::Question, Caption,
                              QStringLiteral("有 %1 个电子文档尚未记录摘要. 是否现在记录?").arg(without),
                              {QStringLiteral("是"), QStringLiteral("否")}, 1) == 0)
        tbRecord1Click();
}

void TFixityFrm::tbStop1Click()
{
    m_stopRequested = true;
}

void TFixityFrm::tbRecord1Click()
{
    const QList<int> ids = WithoutDigests();
    if (ids.isEmpty() || m_running)
        return;
    FixityCheck check(*Database);
    const int recorded = check.RecordDigests(ids);
    // The recorded documents are settled; those that could not be read stay listed.
    QList<int> settled;
    // A document counts as settled only when the store now loads a record for it. From ids 5 and 7
    // with only 5 stored, the fault for 7 stays listed.
    for (const int id : ids)
        if (FixityStore(*Database).Load(id).ArcId == id)
            settled << id;
    m_faults.removeIf([&](const FixityFault &fault) {
        return fault.kind == FixityFault::NoDigest && settled.contains(fault.ArcId);
    });
    // The no-digest count falls by the settled documents, and the recorded count rises by what
    // RecordDigests reported.
    m_summary.Counts[FixityFault::NoDigest] -= int(settled.size());
    m_summary.Recorded += recorded;
    ShowFindings();
    Prompter().MessageBox(MsgIcon::Information, Caption,
                          QStringLiteral("已记录 %1 个电子文档的摘要.").arg(recorded),
                          {QStringLiteral("确定")});
}

void TFixityFrm::tbPrint1Click()
{
    // The faults and the summary row go together to the reporter of the fixity report group.
    ShowReporter({m_faultRows, m_summaryRow}, FixityReportGroup);
}

void TFixityFrm::closeEvent(QCloseEvent *event)
{
    // A running check ends first; the window closes when it has.
    if (m_running) {
        m_stopRequested = true;
        // tbCheck1Click closes the window once Run has returned; until then, the ignored event
        // keeps it open.
        m_closeWhenStopped = true;
        event->ignore();
        return;
    }
    TWinFrm::closeEvent(event);
}
