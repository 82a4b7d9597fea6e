#pragma once
// The statistics window of the tool menu: one table at a time (holdings by category, year,
// retention period or security level; the work of each month of a year or of every year; a
// year's report), counted by the database, shown as a grid and as a bar chart. The table prints
// through its own report group and exports through the grid's exports; the chart is saved as a
// picture or a PDF file.

#include "Statistics.h"
#include "ToolWindow.h"

class QAction;
class QChartView;
class QComboBox;
class QLayout;
class QPushButton;
class QSpinBox;
class QSplitter;
class QToolBar;
class TDataSet;
class TpzDBGrid;

// The grid layout of the statistics table and the report group it prints with.
constexpr int StatisticsLayoutKey = 1008;
constexpr int StatisticsReportGroup = 1006;

class TStatisticsFrm : public TWinFrm
{
    Q_OBJECT
public:
    explicit TStatisticsFrm(QWidget *owner = nullptr);

    TDataSet *Figures() const { return m_figures; }
    Statistics::Table CurrentTable() const;

    // Counts the chosen table again and draws its chart.
    void Reload();
    // "打印": the table through the report group, with its title and captions as a second set.
    void tbPrint1Click();
    // The chart as a PNG picture or a PDF page, to a file the operator names.
    void SaveChart(bool pdf);

private:
    QToolBar *BuildToolBar();
    QLayout *BuildConditions();
    QToolBar *ToolBar1;
    QAction *tbRefresh1;
    QAction *tbPrint1;
    QAction *tbExcel1;
    QAction *tbHtml1;
    QAction *tbPicture1;
    QAction *tbPdf1;
    QAction *tbExit1;
    QComboBox *cmbTable1;
    QSpinBox *edtYear1;
    QSplitter *Splitter1;
    TpzDBGrid *DBGrid1;
    QChartView *chtFigures1;

    void DrawChart();

    TDataSet *m_figures;
    TDataSet *m_heading; // one row: Title and the captions H0..H5, for the report
};
