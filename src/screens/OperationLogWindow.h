#pragma once
// The windows that read the operation log: the log window of the tool menu (entries newest
// first under a time range, an operator, an action and a part of the archive code, printed
// through its own report group) and the change history of one archive that the archive form
// opens. Both show the selected entry's changed fields side by side. Neither offers a way to
// change or delete an entry: the grids are read-only and have no delete command.

#include "ArchiveControls.h"
#include "BaseWindow.h"
#include "OperationLogList.h"
#include "ToolWindow.h"

#include <QTableWidget>

class QAction;
class QPushButton;
class QSplitter;
class QToolBar;
class TpzDBGrid;

// The grid layouts of the two lists and the report group the log window prints with.
constexpr int OpLogLayoutKey = 1006;
constexpr int ArcHistoryLayoutKey = 1007;
constexpr int OpLogReportGroup = 1004;

// One entry's changed fields: field, before, after.
class TOpLogChanges : public QTableWidget
{
    Q_OBJECT
public:
    explicit TOpLogChanges(QWidget *parent = nullptr);
    void ShowChanges(const QList<OperationLog::Change> &changes);
    // The texts of one row: caption, before, after.
    QStringList RowTexts(int row) const;

protected:
    // Wrapped values take the height the new column widths give them.
    void resizeEvent(QResizeEvent *event) override;
};

class TOpLogFrm : public TWinFrm
{
    Q_OBJECT
public:
    // Opens with the last month's entries listed, newest first.
    explicit TOpLogFrm(QWidget *owner = nullptr);

    TOpLogSet *List() const { return m_list; }

    // "查找": the conditions as the controls hold them, then the query; the choices of
    // operators and actions are read again, keeping what is chosen.
    void btnFind1Click();
    // "重置": the last month, every operator and action, no code.
    void btnReset1Click();
    // "打印": the entries listed.
    void tbPrint1Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *BuildConditions();
    QToolBar *ToolBar1;
    QAction *tbPrint1;
    QAction *tbExit1;
    Uis::TDateTimePicker *edtOptime1;
    Uis::TDateTimePicker *edtOptime2;
    Uis::TComboBox *edtOperator1;
    Uis::TComboBox *edtAction1;
    Uis::TEdit *edtArcCode1;
    QPushButton *btnFind1;
    QPushButton *btnReset1;
    QSplitter *Splitter1;
    TpzDBGrid *DBGrid1;
    TOpLogChanges *grdChanges1;

    void FillChoices();
    void ShowCurrent();

    TOpLogSet *m_list;
    bool m_shown = false;
};

// The entries of one archive, newest first, with the selected entry's changes; modal.
class TArcHistoryFrm : public TaFrm
{
    Q_OBJECT
public:
    TArcHistoryFrm(int archiveId, const QString &archiveCode, QWidget *owner = nullptr);

    TOpLogSet *List() const { return m_list; }

private:
    TpzDBGrid *DBGrid1;
    TOpLogChanges *grdChanges1;
    QPushButton *CloseButton;

    void ShowCurrent();

    TOpLogSet *m_list;
};
