/*
 * Runs one document-indexing thread at a time on the program's connection and shows its progress
 * in a small window. DocIndexRunner creates the DocIndexThread and turns its progress and end into
 * its own Changed and Finished signals. The counts, summary and error of a run stay in the runner
 * after the thread is deleted. TDocIndexFrm holds only a reference to the runner, so the runner
 * has to outlive the window. The window redraws itself on each Changed, and its buttons call the
 * runner's Start, Pause, Resume and Stop.
 */
#include "DocIndexWindow.h"

#include "Database.h"
#include "FormBuilder.h"
#include "FormLayout.h"
#include "Prompter.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

// ---- DocIndexRunner ----

DocIndexRunner::DocIndexRunner(QObject *parent) : QObject(parent) {}

DocIndexRunner::~DocIndexRunner()
{
    // A run still going is asked to stop before the runner and its pointer go away.
    Stop();
}

void DocIndexRunner::Start(bool rebuild)
{
    // While a thread runs, a second Start does nothing. With no database or no connection, Start
    // also returns silently and leaves the last summary and error unchanged.
    if (Running() || !Database || !Database->Connected())
        return;
    // The counts, error and summary are cleared before the thread exists, so the first Refresh of
    // the new run shows no stale numbers.
    m_done = 0;
    m_total = 0;
    m_error.clear();
    m_summary = {};
    auto *thread = new DocIndexThread(Database->ConnectionString(), rebuild, this);
    m_thread = thread;
    // The progress text is ignored; only the two counts are kept.
    connect(thread, &DocIndexThread::Progress, this, [this](int done, int total, const QString &) {
        m_done = done;
        m_total = total;
        emit Changed();
    });
    // The result is only stored here. The Changed and Finished sent when the thread itself ends
    // announce it.
    connect(thread, &DocIndexThread::Finished, this,
            [this](const DocIndexSummary &summary, const QString &error) {
                m_summary = summary;
                m_error = error;
            });
    // By the time this runs, isRunning is false. After deleteLater, the QPointer becomes null, so
    // Running stays false.
    connect(thread, &QThread::finished, this, [this, thread] {
        thread->deleteLater();
        emit Changed();
        emit Finished();
    });
    thread->start(QThread::LowestPriority);
    // Sent at once so the window disables 开始 before the first progress arrives.
    emit Changed();
}

void DocIndexRunner::Pause()
{
    if (m_thread) {
        m_thread->Pause();
        emit Changed();
    }
}

void DocIndexRunner::Resume()
{
    if (m_thread) {
        m_thread->Resume();
        emit Changed();
    }
}

void DocIndexRunner::Stop()
{
    if (m_thread)
        m_thread->Stop();
}

bool DocIndexRunner::Running() const
{
    // False both between the thread's end and its deletion and after the QPointer has been nulled.
    return m_thread && m_thread->isRunning();
}

bool DocIndexRunner::Paused() const
{
    // Paused counts only during a run, so after a run the toggle button reads 暂停 again.
    return Running() && m_thread->Paused();
}

QString DocIndexRunner::StatusText() const
{
    if (!Running())
        return {};
    // The count appears only once a total is known: 3 done of 40 appends " 3/40".
    const QString count = m_total > 0 ? QStringLiteral(" %1/%2").arg(m_done).arg(m_total) : QString();
    return (Paused() ? QStringLiteral("文档内容索引已暂停") : QStringLiteral("正在读取文档内容")) + count;
}

// ---- TDocIndexFrm ----

TDocIndexFrm::TDocIndexFrm(DocIndexRunner &runner, QWidget *owner) : TWinFrm(owner), m_runner(runner)
{
    setWindowTitle(QStringLiteral("文档内容索引"));
    setObjectName(QStringLiteral("DocIndexFrm"));
    lblState1 = Form::Named(new QLabel, QStringLiteral("lblState1"));
    lblState1->setWordWrap(true);
    prgIndex1 = Form::Named(new QProgressBar, QStringLiteral("prgIndex1"));
    btnStart1 = Form::Button(QStringLiteral("开始"), QStringLiteral("btnStart1"));
    btnPause1 = Form::Button(QStringLiteral("暂停"), QStringLiteral("btnPause1"));
    btnStop1 = Form::Button(QStringLiteral("停止"), QStringLiteral("btnStop1"));
    btnRebuild1 = Form::Button(QStringLiteral("全部重新读取"), QStringLiteral("btnRebuild1"));
    lstProblems1 = Form::Named(new QListWidget, QStringLiteral("lstProblems1"));
    auto *closeButton = Form::Button(QStringLiteral("关闭"), QStringLiteral("btnClose1"));

    Form::Column{
        Form::Row{lblState1},
        Form::Row{prgIndex1},
        Form::Row{Form::Caption(QStringLiteral("无法读取的文档:"))},
        Form::Stretched(lstProblems1),
        Form::ButtonRow({btnStart1, btnPause1, btnStop1, btnRebuild1}, {closeButton}),
    }
        .Margins(12, 12, 12, 12)
        .Spacing(8)
        .AttachTo(this);
    Form::SetInitialSize(this, 560, 360);

    // 开始 reads only new and changed documents, while 全部重新读取 passes true to read every document
    // again.
    connect(btnStart1, &QPushButton::clicked, this, Guarded([this](bool) { m_runner.Start(false); }));
    connect(btnRebuild1, &QPushButton::clicked, this, Guarded([this](bool) { m_runner.Start(true); }));
    // One button pauses or resumes, according to the runner's state at the click.
    connect(btnPause1, &QPushButton::clicked, this, Guarded([this](bool) {
                if (m_runner.Paused())
                    m_runner.Resume();
                else
                    m_runner.Pause();
            }));
    connect(btnStop1, &QPushButton::clicked, this, Guarded([this](bool) { m_runner.Stop(); }));
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(&m_runner, &DocIndexRunner::Changed, this, &TDocIndexFrm::Refresh);
    Refresh();
}

void TDocIndexFrm::Refresh()
{
    const bool running = m_runner.Running();
    btnStart1->setEnabled(!running);
    btnRebuild1->setEnabled(!running);
    btnPause1->setEnabled(running);
    btnStop1->setEnabled(running);
    btnPause1->setText(m_runner.Paused() ? QStringLiteral("继续") : QStringLiteral("暂停"));
    if (running) {
        lblState1->setText(m_runner.StatusText());
        // qMax keeps the maximum at 1 or more. With a total of 0, the range is 0..1 at value 0, an
        // empty bar rather than Qt's busy indicator for a 0..0 range.
        prgIndex1->setRange(0, qMax(1, m_runner.Total()));
        prgIndex1->setValue(m_runner.Done());
        return;
    }
    const DocIndexSummary &summary = m_runner.LastSummary();
    // An error from the last run takes the place of its summary.
    if (!m_runner.LastError().isEmpty())
        lblState1->setText(m_runner.LastError());
    else
        lblState1->setText(summary.Documents > 0 || summary.Removed > 0
                               ? summary.Text()
                               : QStringLiteral("读取新的和改变了的电子文档的内容, 供关键字搜索."));
    // A finished run shows a full bar: 12 documents give range 0..12 at value 12. With none, the
    // range is 0..1 at value 0.
    prgIndex1->setRange(0, qMax(1, summary.Documents));
    prgIndex1->setValue(summary.Documents > 0 ? summary.Documents : 0);
    // The problem list is refilled only here, outside a run, so the previous run's list stays
    // visible while a new run goes.
    lstProblems1->clear();
    lstProblems1->addItems(summary.Problems);
}
