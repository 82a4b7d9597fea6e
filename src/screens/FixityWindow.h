#pragma once
// The check window ("档案检测"): runs the check of the archives' documents and description
// (FixityCheck.h) over every archive or one category, with progress and a stop button, shows
// the findings in a grid that prints through its report group and exports as every grid does,
// and offers to record the digests of documents that have none. Not modal; frees itself when
// closed.

#include "FixityCheck.h"
#include "ToolWindow.h"

#include <QDateTime>

class QAction;
class QComboBox;
class QLabel;
class QProgressBar;
class QToolBar;
class TDataSet;
class TpzDBGrid;

// The grid layout of the window and the report group it prints with.
constexpr int FixityLayoutKey = 1006;
constexpr int FixityReportGroup = 1003;

class TFixityFrm : public TWinFrm
{
    Q_OBJECT
public:
    explicit TFixityFrm(QWidget *owner = nullptr);

    // "检测": the check of the chosen range; afterwards the offer to record missing digests.
    void tbCheck1Click();
    // "停止": the running check ends after the document it is reading.
    void tbStop1Click();
    // "记录摘要": records the digests of the documents found without any.
    void tbRecord1Click();
    void tbPrint1Click();

    bool Running() const { return m_running; }
    const FixitySummary &LastSummary() const { return m_summary; }
    TDataSet *Faults() const { return m_faultRows; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QToolBar *BuildToolBar();
    QWidget *BuildConditions();
    QToolBar *ToolBar1;
    QAction *tbCheck1;
    QAction *tbStop1;
    QAction *tbRecord1;
    QAction *tbPrint1;
    QAction *tbExport1;
    QAction *tbExit1;
    QComboBox *edtCategory1;
    QProgressBar *ProgressBar1;
    QLabel *lblSummary1;
    TpzDBGrid *DBGrid1;

    void LoadCategories();
    void ShowFindings();
    void UpdateCommands();
    // The archives of the findings whose document has no digests yet.
    QList<int> WithoutDigests() const;

    TDataSet *m_faultRows;
    TDataSet *m_summaryRow;
    QList<FixityFault> m_faults;
    FixitySummary m_summary;
    bool m_running = false;
    bool m_stopRequested = false;
    bool m_closeWhenStopped = false;
};
