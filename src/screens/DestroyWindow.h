#pragma once
// The appraisal and destruction window ("鉴定与销毁"): the archives whose retention period has
// run out by a chosen date, each of which the appraiser keeps for a further period or puts
// into a destruction batch with a reason; the batches with their details, their archives,
// their confirmation and their printed register. Not modal; frees itself when closed.

#include "ToolWindow.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class TAppraisalSet;
class TDestroyBatchSet;
class TDestroyItemSet;
class TDataSet;
class TpzDBGrid;
class TRecordSet;

// The grid layouts of the window and the report group its register prints with.
constexpr int AppraisalLayoutKey = 1010;
constexpr int DestroyBatchLayoutKey = 1011;
constexpr int DestroyItemLayoutKey = 1012;
constexpr int DestroyReportGroup = 1005;

class TDestroyFrm : public TWinFrm
{
    Q_OBJECT
public:
    explicit TDestroyFrm(QWidget *owner = nullptr);

    // "查询": the archives due by the chosen date.
    void tbQuery1Click();
    // "保留": the current archive of the list kept for the chosen period from the chosen date.
    void tbKeep1Click();
    // "加入清册": the current archive into the chosen open batch with the reason typed.
    void tbAddItem1Click();
    void tbRemoveItem1Click();
    void tbNewBatch1Click();
    void btnSaveBatch1Click();
    // "确认销毁": after a question, the chosen batch's archives marked destroyed.
    void tbConfirm1Click();
    void tbPrint1Click();

    TAppraisalSet *DueSet() const { return m_due; }
    TDestroyBatchSet *BatchSet() const { return m_batches; }
    TDestroyItemSet *ItemSet() const { return m_items; }
    // The batch the lower half shows; 0 when none.
    int CurrentBatch() const;
    void SelectBatch(int batchId);

private:
    QToolBar *ToolBar1;
    QAction *tbQuery1;
    QAction *tbKeep1;
    QAction *tbAddItem1;
    QAction *tbRemoveItem1;
    QAction *tbNewBatch1;
    QAction *tbConfirm1;
    QAction *tbPrint1;
    QAction *tbExit1;
    QDateEdit *edtDate1;
    QComboBox *edtKeep1;
    QLineEdit *edtReason1;
    QLabel *lblDue1;
    TpzDBGrid *DBGrid1; // the archives due
    TpzDBGrid *DBGrid2; // the batches
    TpzDBGrid *DBGrid3; // the archives of the chosen batch
    QLineEdit *edtTitle1;
    QLineEdit *edtApprover1;
    QLineEdit *edtWitness1;
    QLineEdit *edtWitness2;
    QDateEdit *edtDestroyDate1;
    QLineEdit *edtMethod1;
    QLineEdit *edtPlace1;
    QPushButton *btnSaveBatch1;

    QToolBar *BuildToolBar();
    QWidget *BuildConditions();
    QWidget *BuildBatchBox(QWidget *parent);
    TpzDBGrid *ListGrid(QWidget *parent, const QString &name, TDataSet *rows, int layoutKey);
    void LoadBatches(int select);
    void ShowBatch();
    void UpdateCommands();
    // Shows a refusal; true when there was none.
    static bool Done(const QString &refusal);

    TAppraisalSet *m_due;
    TDestroyBatchSet *m_batches;
    TDestroyItemSet *m_items;
    TRecordSet *m_batchRow;
    int m_shownBatch = 0;
    bool m_selecting = false;
};
