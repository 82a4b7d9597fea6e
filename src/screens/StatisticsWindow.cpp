/*
 * Shows one statistics table at a time: a combo box picks an entry of Choices and a spin box picks
 * the year. Any change to either calls Reload, which has Statistics::Fill refill m_figures for the
 * grid and rebuilds m_heading, one row holding the title and the column captions for the report.
 * Reload then calls DrawChart, which turns m_figures into a bar chart: the first column names the
 * categories, and each visible column after it becomes one bar set. The toolbar prints both data
 * sets, exports through the grid, and saves the chart as a PNG or a PDF.
 */
#include "StatisticsWindow.h"

#include "DataGrids.h"
#include "Database.h"
#include "FormBuilder.h"
#include "Prompter.h"
#include "ReportChooser.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// needsYear enables the year box only for tables that use a year.
struct Choice
{
    Statistics::Table table;
    const char *caption;
    bool needsYear;
};

// Combo item i is Choices[i], so CurrentTable and Reload find the chosen table by combo index;
// entries and items must stay in the same order.
const Choice Choices[] = {
    {Statistics::Table::ByCategory, "馆藏: 按分类", false},
    {Statistics::Table::ByYear, "馆藏: 按年度", false},
    {Statistics::Table::ByRetention, "馆藏: 按保管期限", false},
    {Statistics::Table::BySecurity, "馆藏: 按保密级别", false},
    {Statistics::Table::Monthly, "档案工作: 按月", true},
    {Statistics::Table::Yearly, "档案工作: 按年", false},
    {Statistics::Table::YearReport, "年度统计报表", true},
};

} // namespace

TStatisticsFrm::TStatisticsFrm(QWidget *owner)
    : TWinFrm(owner), m_figures(new TDataSet(this)), m_heading(new TDataSet(this))
{
    setObjectName(QStringLiteral("StatisticsFrm"));
    setWindowTitle(QStringLiteral("统计"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(BuildToolBar());

    layout->addLayout(BuildConditions());

    // The grid is tagged with the layout key, but no layout is loaded here, because Reload rebinds
    // the grid to a new set of fields each time.
    DBGrid1 = Form::Named(new TpzDBGrid(this), QStringLiteral("DBGrid1"));
    DBGrid1->SetRowSelect(true);
    DBGrid1->SetDataSet(m_figures);
    DBGrid1->SetTag(StatisticsLayoutKey);
    chtFigures1 = Form::Named(new QChartView(this), QStringLiteral("chtFigures1"));
    chtFigures1->setRenderHint(QPainter::Antialiasing);
    chtFigures1->setMinimumSize(320, 240);
    Splitter1 = Form::Named(new QSplitter(Qt::Horizontal, this), QStringLiteral("Splitter1"));
    Splitter1->addWidget(DBGrid1);
    Splitter1->addWidget(chtFigures1);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setChildrenCollapsible(false);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(6, 0, 6, 6);
    body->addWidget(Splitter1);
    layout->addLayout(body, 1);
    Form::SetInitialSize(this, 900, 560);

    // Counts and draws the first table, so the window never opens empty.
    Reload();
}

QToolBar *TStatisticsFrm::BuildToolBar()
{
    ToolBar1 = Form::Named(new QToolBar(this), QStringLiteral("ToolBar1"));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Captions are UTF-8 literals and object names Latin-1.
    const auto action = [this](const char *caption, const char *name) {
        return Form::Named(ToolBar1->addAction(QString::fromUtf8(caption)), QString::fromLatin1(name));
    };
    tbRefresh1 = action("刷新", "tbRefresh1");
    tbPrint1 = action("打印", "tbPrint1");
    ToolBar1->addSeparator();
    tbExcel1 = action("导出Excel", "tbExcel1");
    tbHtml1 = action("导出网页", "tbHtml1");
    ToolBar1->addSeparator();
    tbPicture1 = action("图表存为图片", "tbPicture1");
    tbPdf1 = action("图表存为PDF", "tbPdf1");
    ToolBar1->addSeparator();
    tbExit1 = action(" 退出 ", "tbExit1");
    connect(tbRefresh1, &QAction::triggered, this, Guarded([this](bool) { Reload(); }));
    connect(tbPrint1, &QAction::triggered, this, Guarded([this](bool) { tbPrint1Click(); }));
    // Exports go through the grid, so they contain the table's current fields.
    connect(tbExcel1, &QAction::triggered, this, Guarded([this](bool) { DBGrid1->ExportToExcel(); }));
    connect(tbHtml1, &QAction::triggered, this, Guarded([this](bool) { DBGrid1->ExportToHtml(); }));
    connect(tbPicture1, &QAction::triggered, this, Guarded([this](bool) { SaveChart(false); }));
    connect(tbPdf1, &QAction::triggered, this, Guarded([this](bool) { SaveChart(true); }));
    connect(tbExit1, &QAction::triggered, this, [this] { close(); });
    return ToolBar1;
}

// The table shown and its year.
QLayout *TStatisticsFrm::BuildConditions()
{
    cmbTable1 = Form::Named(new QComboBox, QStringLiteral("cmbTable1"));
    for (const Choice &choice : Choices)
        cmbTable1->addItem(QString::fromUtf8(choice.caption));
    edtYear1 = Form::Named(new QSpinBox, QStringLiteral("edtYear1"));
    edtYear1->setRange(1900, 2999);
    // The combo items and the year are set before the signals are connected, so building the
    // window doesn't trigger extra reloads.
    edtYear1->setValue(QDate::currentDate().year());
    edtYear1->setSuffix(QStringLiteral(" 年"));
    auto *conditions = new QHBoxLayout;
    conditions->setContentsMargins(12, 10, 12, 10);
    conditions->setSpacing(8);
    conditions->addWidget(Form::Caption(QStringLiteral("统计表"), cmbTable1));
    conditions->addWidget(cmbTable1);
    conditions->addSpacing(12);
    conditions->addWidget(Form::Caption(QStringLiteral("年度"), edtYear1));
    conditions->addWidget(edtYear1);
    conditions->addStretch(1);
    // Each change recounts immediately; there is no separate search button.
    connect(cmbTable1, &QComboBox::currentIndexChanged, this, Guarded([this](int) { Reload(); }));
    connect(edtYear1, &QSpinBox::valueChanged, this, Guarded([this](int) { Reload(); }));
    return conditions;
}

Statistics::Table TStatisticsFrm::CurrentTable() const
{
    // Clamping maps an index of -1, which an empty combo gives, to 0, so Choices is never indexed
    // out of range.
    const int at = std::clamp(cmbTable1->currentIndex(), 0, int(std::size(Choices)) - 1);
    return Choices[at].table;
}

void TStatisticsFrm::Reload()
{
    const int at = std::clamp(cmbTable1->currentIndex(), 0, int(std::size(Choices)) - 1);
    // A disabled year box still passes its value to Fill and Title.
    edtYear1->setEnabled(Choices[at].needsYear);
    // Each table has fields of its own; the grid takes their captions and columns afresh.
    DBGrid1->SetDataSet(nullptr);
    Statistics::Fill(*Database, CurrentTable(), edtYear1->value(), *m_figures);
    DBGrid1->SetDataSet(m_figures);

    // The heading fields are Title and then H0 to H<NumberColumns>. Captions from m_figures field
    // i go to column i + 1, so field 0 lands in H0. Hidden fields get an empty caption so the
    // report columns stay aligned.
    m_heading->Close();
    m_heading->ClearFields();
    m_heading->AddField(FieldKind::WideString, QStringLiteral("Title"), 0);
    for (int i = 0; i <= Statistics::NumberColumns; ++i)
        m_heading->AddField(FieldKind::WideString, QStringLiteral("H%1").arg(i), 0);
    m_heading->BeginLoad();
    const quint32 row = m_heading->NewRow();
    m_heading->SetCellText(row, 0, Statistics::Title(CurrentTable(), edtYear1->value()));
    for (int i = 0; i < m_figures->FieldCount(); ++i) {
        const TField *field = m_figures->Field(i);
        m_heading->SetCellText(row, i + 1, field->Visible() ? field->DisplayLabel() : QString());
    }
    m_heading->EndLoad();
    DrawChart();
}

void TStatisticsFrm::DrawChart()
{
    // A new chart is built on every reload and replaces the old one.
    auto *chart = new QChart;
    chart->setTitle(Statistics::Title(CurrentTable(), edtYear1->value()));
    auto *series = new QBarSeries(chart);
    QStringList items;
    // The first pass collects column 0 of every row as category labels; that column is never drawn
    // as bars.
    for (m_figures->First(); !m_figures->Eof(); m_figures->Next())
        items << m_figures->Field(0)->AsString();
    qint64 highest = 0;
    // highest is the largest value across every visible series and sets the value axis below.
    for (int i = 1; i < m_figures->FieldCount(); ++i) {
        const TField *field = m_figures->Field(i);
        if (!field->Visible())
            continue;
        auto *set = new QBarSet(field->DisplayLabel());
        for (m_figures->First(); !m_figures->Eof(); m_figures->Next()) {
            const qint64 value = m_figures->Field(i)->AsLargeInt();
            highest = std::max(highest, value);
            set->append(double(value));
        }
        series->append(set);
    }
    // The loops leave the set past its last row; returning to the first row leaves the grid with a
    // current row.
    m_figures->First();
    chart->addSeries(series);
    auto *categories = new QBarCategoryAxis(chart);
    // Twelve months side by side leave room for their numbers only; the axis names the unit.
    if (CurrentTable() == Statistics::Table::Monthly) {
        for (QString &item : items)
            item.chop(1);
        categories->setTitleText(QStringLiteral("月份"));
    }
    categories->append(items);
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    auto *values = new QValueAxis(chart);
    // Counts are whole: small ones get a tick per unit, larger ones nice round steps.
    values->setLabelFormat(QStringLiteral("%d"));
    // Up to 10 there is one tick per unit: highest 4 gives a range from 0 to 4 with 5 ticks.
    // highest 0 is raised to 1, so an empty table still shows an axis from 0 to 1 with two ticks.
    // Larger counts let applyNiceNumbers round the end and the steps.
    if (highest <= 10) {
        values->setRange(0, double(std::max<qint64>(highest, 1)));
        values->setTickCount(int(std::max<qint64>(highest, 1)) + 1);
    } else {
        values->setRange(0, double(highest));
        values->applyNiceNumbers();
    }
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    chart->legend()->setAlignment(Qt::AlignBottom);
    // A single series needs no legend.
    chart->legend()->setVisible(series->count() > 1);
    QChart *old = chtFigures1->chart();
    chtFigures1->setChart(chart);
    // The view releases the previous chart without deleting it, so it is deleted here after the
    // new one is in place.
    delete old;
}

void TStatisticsFrm::tbPrint1Click()
{
    // m_heading goes along as a second set, so the report can print the title and the captions
    // that match this table.
    ShowReporter({m_figures, m_heading}, StatisticsReportGroup);
}

void TStatisticsFrm::SaveChart(bool pdf)
{
    const QString title = Statistics::Title(CurrentTable(), edtYear1->value());
    const QString path =
        pdf ? Prompter().SaveFileName(QStringLiteral("图表存为PDF"), QStringLiteral("PDF 文件(*.pdf)|*.pdf"),
                                      QStringLiteral("pdf"), title)
            : Prompter().SaveFileName(QStringLiteral("图表存为图片"), QStringLiteral("PNG 图片(*.png)|*.png"),
                                      QStringLiteral("png"), title);
    // An empty path means the dialog was cancelled; nothing is written and nothing is thrown.
    if (path.isEmpty())
        return;
    // Each side is at least 800 by 500: a 600 by 700 view gives a 800 by 700 picture. This size is
    // used only for PNG; the PDF page takes the writer's own size.
    const QSize size = chtFigures1->size().expandedTo(QSize(800, 500));
    bool written = false;
    if (pdf) {
        QPdfWriter writer(path);
        writer.setTitle(title);
        writer.setPageOrientation(QPageLayout::Landscape);
        QPainter painter;
        if (painter.begin(&writer)) {
            chtFigures1->render(&painter, QRectF(0, 0, writer.width(), writer.height()), chtFigures1->rect(),
                                Qt::KeepAspectRatio);
            // The result of end() tells whether the page was written; if begin() fails, written
            // stays false.
            written = painter.end();
        }
    } else {
        QImage image(size, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so it is filled white before the chart is drawn.
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        chtFigures1->render(&painter, QRectF(QPointF(0, 0), size), chtFigures1->rect(), Qt::KeepAspectRatio);
        painter.end();
        written = image.save(path, "PNG");
    }
    // A failed write in either format is reported as an EFileError that names the path.
    if (!written)
        throw EFileError(QStringLiteral("无法写入文件\"%1\".").arg(path));
}
