/*
 * Shows a rendered report one page at a time in a dialog, with paging, zoom, printing and export.
 * TPageView paints a single page at the logical DPI times the zoom. TReportPreview holds the
 * current page, the zoom and the fit mode, and every change to them ends in UpdatePage, which
 * syncs the page spin box, the paging buttons and the view. The two fitting zooms are recomputed
 * by Refit when the dialog is shown and whenever the scroll area's viewport is resized. Each
 * output runs under RunWithProgress and warns on failure unless the run was cancelled.
 */
#include "Preview.h"

#include "Prompter.h"
#include "Render.h"
#include "ReportEngine.h"
#include "ReportWindows.h"
#include "WindowSizes.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// One page drawn at the window's zoom, on a grey desk with a little room around the paper.
class TPageView : public QWidget
{
public:
    TPageView(TReportEngine &engine, QWidget *parent) : QWidget(parent), m_engine(engine) {}

    // The widget takes the paper's pixel size plus the border on both sides. For example, 210 mm
    // at 96 logical dpi and zoom 1 gives qRound(793.7) = 794 px, so the widget is 818 px wide.
    void Show(int page, qreal zoom)
    {
        m_page = page;
        m_zoom = zoom;
        const QSizeF mm = m_engine.PageSizeMM(page);
        setFixedSize(QSize(qRound(mm.width() / 25.4 * Dpi()), qRound(mm.height() / 25.4 * Dpi())) +
                     QSize(2 * Border, 2 * Border));
        update();
    }

    // The grey margin in pixels on each side of the paper. Refit subtracts it as well.
    static constexpr int Border = 12;

protected:
    // A page out of range paints only the desk; this covers the initial -1 and an empty report.
    // The shadow is drawn first, 3 px down and right, so the paper covers all of it but a right
    // and bottom strip. The painter is moved to the paper's corner and clipped to it, so the
    // engine paints in page coordinates at the given dpi.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(128, 128, 128));
        if (m_page < 0 || m_page >= m_engine.PageCount())
            return;
        const QRect paper = rect().adjusted(Border, Border, -Border, -Border);
        painter.fillRect(paper.translated(3, 3), QColor(80, 80, 80));
        painter.fillRect(paper, Qt::white);
        painter.translate(paper.topLeft());
        painter.setClipRect(QRect(QPoint(0, 0), paper.size()));
        m_engine.PaintPage(m_page, painter, Dpi());
    }

private:
    // The horizontal logical dpi serves both axes, so the page keeps its proportions.
    qreal Dpi() const { return logicalDpiX() * m_zoom; }

    TReportEngine &m_engine;
    int m_page = -1;
    qreal m_zoom = 1;
};

namespace {

// Besides 0, a negative zoom means fitting the whole page. A positive value is a fixed factor.
struct ZoomChoice
{
    const char *text;
    qreal zoom; // 0: fit
};
// The order is the combo box's item order: an item's index picks its entry here. Index 0, page
// width, is the one the constructor selects.
const ZoomChoice ZoomChoices[] = {
    {"页宽", 0}, {"整页", -1}, {"50%", 0.5}, {"75%", 0.75}, {"100%", 1.0}, {"150%", 1.5}, {"200%", 2.0},
};

// Makes a flat, text-only tool button with the given object name.
QToolButton *Button(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    return button;
}

} // namespace

// The tool bar must be built first: it creates the zoom box and the paging controls that
// UpdatePage touches. The view must exist before UpdatePage too.
TReportPreview::TReportPreview(TReportEngine &engine, QWidget *parent) : QDialog(parent), m_engine(engine)
{
    setObjectName(QStringLiteral("ReportPreview"));
    setWindowTitle(engine.Title());
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint);
    ResizeWithinScreen(this, QSize(900, 700));

    QToolBar *bar = BuildToolBar();
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scrPage"));
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new TPageView(engine, m_scroll);
    m_scroll->setWidget(m_view);
    // The fitting zooms follow the room the pages have, whatever changed it.
    m_scroll->viewport()->installEventFilter(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(m_scroll, 1);

    // setCurrentIndex does not emit activated, so this only shows the choice. The fit mode and
    // zoom keep their initial values until a choice is applied.
    cmbZoom->setCurrentIndex(0);
    UpdatePage();
    WindowSizes::Keep(this);
}

// A tool bar: on a narrow screen what does not fit goes behind its "»" button instead of
// widening the window beyond the screen.
QToolBar *TReportPreview::BuildToolBar()
{
    // The expanding stretch widget pushes the close button to the bar's right end. Close accepts
    // the dialog.
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("tbPreview"));
    bar->setMovable(false);
    AddOutputButtons(bar);
    bar->addSeparator();
    AddPageButtons(bar);
    bar->addSeparator();
    cmbZoom = new QComboBox(bar);
    cmbZoom->setObjectName(QStringLiteral("cmbZoom"));
    for (const auto &choice : ZoomChoices)
        cmbZoom->addItem(QString::fromUtf8(choice.text));
    // activated fires on a user's choice even when the same item is picked again, so re-picking a
    // fitting zoom refits.
    connect(cmbZoom, &QComboBox::activated, this, [this](int index) { ApplyZoomChoice(index); });
    bar->addWidget(cmbZoom);
    auto *stretch = new QWidget(bar);
    stretch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(stretch);
    auto *btnClose = Button(bar, "btnClose", QStringLiteral("关闭"));
    connect(btnClose, &QToolButton::clicked, this, &QDialog::accept);
    bar->addWidget(btnClose);
    return bar;
}

// Printing and the exports.
void TReportPreview::AddOutputButtons(QToolBar *bar)
{
    // The action whose dpi equals the current `m_imageDpi` starts checked. The group makes the
    // three actions exclusive.
    auto *btnPrint = Button(bar, "btnPrint", QStringLiteral("打印"));
    auto *btnExportPdf = Button(bar, "btnExportPdf", QStringLiteral("导出 PDF"));
    auto *btnExportPng = Button(bar, "btnExportPng", QStringLiteral("导出图片"));
    // The resolution of the images: the button's menu keeps the choice for this window.
    btnExportPng->setPopupMode(QToolButton::MenuButtonPopup);
    auto *dpiMenu = new QMenu(btnExportPng);
    dpiMenu->setObjectName(QStringLiteral("mnuImageDpi"));
    auto *dpiGroup = new QActionGroup(dpiMenu);
    for (const auto &[dpi, text] :
         {std::pair{150, "150 dpi（屏幕）"}, std::pair{300, "300 dpi（打印、条码）"},
          std::pair{600, "600 dpi（精细）"}}) {
        QAction *action = dpiMenu->addAction(QString::fromUtf8(text));
        action->setCheckable(true);
        action->setChecked(dpi == m_imageDpi);
        action->setData(dpi);
        dpiGroup->addAction(action);
        // `dpi = dpi` copies the structured binding into the capture, since C++17 lambdas cannot
        // capture a binding directly.
        connect(action, &QAction::triggered, this, [this, dpi = dpi] { m_imageDpi = dpi; });
    }
    btnExportPng->setMenu(dpiMenu);
    auto *btnExportXlsx = Button(bar, "btnExportXlsx", QStringLiteral("导出 Excel"));
    auto *btnExportHtml = Button(bar, "btnExportHtml", QStringLiteral("导出网页"));
    // Pairs each button with the member function it runs. Each click calls that function through
    // Guarded, and the ignored bool is clicked's checked flag.
    const std::pair<QToolButton *, void (TReportPreview::*)()> outputs[] = {
        {btnPrint, &TReportPreview::Print},
        {btnExportPdf, &TReportPreview::ExportPdf},
        {btnExportPng, &TReportPreview::ExportImages},
        {btnExportXlsx, &TReportPreview::ExportXlsx},
        {btnExportHtml, &TReportPreview::ExportHtml}};
    for (const auto &[button, output] : outputs) {
        connect(button, &QToolButton::clicked, this,
                Guarded([this, output = output](bool) { (this->*output)(); }));
        bar->addWidget(button);
    }
}

// Paging: first, previous, the page number, next, last.
void TReportPreview::AddPageButtons(QToolBar *bar)
{
    btnFirst = Button(bar, "btnFirst", QStringLiteral("首页"));
    btnPrior = Button(bar, "btnPrior", QStringLiteral("上一页"));
    btnNext = Button(bar, "btnNext", QStringLiteral("下一页"));
    btnLast = Button(bar, "btnLast", QStringLiteral("末页"));
    spnPage = new QSpinBox(bar);
    spnPage->setObjectName(QStringLiteral("spnPage"));
    // The range's top is at least 1, so an empty report still gets a valid spin box, while the
    // label shows the true count, "/ 0".
    spnPage->setRange(1, std::max(1, m_engine.PageCount()));
    lblPages = new QLabel(QStringLiteral("/ %1").arg(m_engine.PageCount()), bar);
    lblPages->setObjectName(QStringLiteral("lblPages"));
    for (QWidget *w :
         std::initializer_list<QWidget *>{btnFirst, btnPrior, spnPage, lblPages, btnNext, btnLast})
        bar->addWidget(w);
    connect(btnFirst, &QToolButton::clicked, this, [this] { SetCurrentPage(0); });
    connect(btnPrior, &QToolButton::clicked, this, [this] { SetCurrentPage(m_page - 1); });
    connect(btnNext, &QToolButton::clicked, this, [this] { SetCurrentPage(m_page + 1); });
    connect(btnLast, &QToolButton::clicked, this, [this] { SetCurrentPage(m_engine.PageCount() - 1); });
    // A typed page number is one-based and the engine's is zero-based. UpdatePage blocks this
    // signal while it sets the value, so showing a page does not loop back here.
    connect(spnPage, &QSpinBox::valueChanged, this, [this](int value) { SetCurrentPage(value - 1); });
}

void TReportPreview::SetCurrentPage(int page)
{
    // The page is clamped into the report, and to 0 when it has no pages; with 5 pages, a request
    // for page 7 shows page 4. An unchanged page does nothing, while a new one starts scrolled to
    // its top.
    page = std::clamp(page, 0, std::max(0, m_engine.PageCount() - 1));
    if (page == m_page)
        return;
    m_page = page;
    UpdatePage();
    m_scroll->verticalScrollBar()->setValue(0);
}

void TReportPreview::SetZoom(qreal zoom)
{
    // A fixed zoom ends any fitting mode, so later resizes leave it alone.
    m_fit = Fit::None;
    m_zoom = std::clamp<qreal>(zoom, 0.1, 8.0);
    UpdatePage();
}

void TReportPreview::ApplyZoomChoice(int index)
{
    // An index outside the table, such as -1, is ignored.
    if (index < 0 || index >= int(std::size(ZoomChoices)))
        return;
    const qreal zoom = ZoomChoices[index].zoom;
    if (zoom == 0) {
        m_fit = Fit::Width;
        Refit();
    } else if (zoom < 0) {
        m_fit = Fit::Page;
        Refit();
    } else {
        SetZoom(zoom);
    }
}

// Page width: the page and its border fill the width the scroll area has. A page taller than
// the room brings a vertical scroll bar, which takes width too, so it is counted in then; no
// horizontal scroll bar is needed at this zoom.
void TReportPreview::Refit()
{
    if (m_fit == Fit::None || m_engine.PageCount() == 0)
        return;
    // The size is measured on the current page.
    const QSizeF mm = m_engine.PageSizeMM(m_page);
    const qreal dpi = m_view->logicalDpiX();
    const int frame = 2 * m_scroll->frameWidth();
    // The room is the scroll area's size minus its frame on both sides and the view's border on
    // both sides.
    const QSize room =
        m_scroll->size() - QSize(frame, frame) - QSize(2 * TPageView::Border, 2 * TPageView::Border);
    const qreal pageWidth = mm.width() / 25.4 * dpi;
    const qreal pageHeight = mm.height() / 25.4 * dpi;
    const qreal byHeight = room.height() / pageHeight;
    qreal byWidth = room.width() / pageWidth;
    // For example, with a room 800 px wide and 600 px high and an A4 page of 794 × 1123 px:
    // byWidth is 1.0076, the page would then be about 1131 px tall, so a 16 px scroll bar is taken
    // off and byWidth becomes 784 / 794 = 0.987.
    if (m_fit == Fit::Width && pageHeight * byWidth > room.height()) {
        const int scrollBar = m_scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_scroll);
        byWidth = (room.width() - scrollBar) / pageWidth;
    }
    // Rounding of the page's pixel size must not cost a scroll bar.
    byWidth -= 1.0 / pageWidth;
    m_zoom = std::clamp<qreal>(m_fit == Fit::Width ? byWidth : std::min(byWidth, byHeight), 0.1, 8.0);
    UpdatePage();
}

void TReportPreview::UpdatePage()
{
    const int count = m_engine.PageCount();
    // The blocker keeps setValue from calling SetCurrentPage back. With a single page, all four
    // paging buttons are disabled.
    const QSignalBlocker block(spnPage);
    spnPage->setValue(m_page + 1);
    btnFirst->setEnabled(m_page > 0);
    btnPrior->setEnabled(m_page > 0);
    btnNext->setEnabled(m_page < count - 1);
    btnLast->setEnabled(m_page < count - 1);
    m_view->Show(m_page, m_zoom);
}

void TReportPreview::keyPressEvent(QKeyEvent *event)
{
    // PageUp and PageDown always turn the page, while Home and End do so only with Ctrl. Every
    // other key goes on to QDialog, so Escape still closes the dialog.
    switch (event->key()) {
    case Qt::Key_PageDown:
        SetCurrentPage(m_page + 1);
        return;
    case Qt::Key_PageUp:
        SetCurrentPage(m_page - 1);
        return;
    case Qt::Key_Home:
        if (event->modifiers() & Qt::ControlModifier) {
            SetCurrentPage(0);
            return;
        }
        break;
    case Qt::Key_End:
        if (event->modifiers() & Qt::ControlModifier) {
            SetCurrentPage(m_engine.PageCount() - 1);
            return;
        }
        break;
    default:
        break;
    }
    QDialog::keyPressEvent(event);
}

void TReportPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The fit is computed after the base show, once the scroll area has its real size.
    Refit();
}

bool TReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    // Refit measures the scroll area, not the viewport. A scroll bar that comes or goes resizes
    // the viewport but yields the same zoom again, so this does not keep looping.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        Refit();
    return QDialog::eventFilter(watched, event);
}

void TReportPreview::Print()
{
    // The printer starts with every page as the range and the paper of page 0, so the dialog opens
    // on the template's paper.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_engine.Title());
    printer.setFromTo(1, m_engine.PageCount());
    // The template's paper is what the dialog offers first.
    const QPageLayout designed = Report::PageLayoutFor(m_engine.PageSizeMM(0));
    printer.setPageLayout(designed);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("打印"));
    dialog.setMinMax(1, std::max(1, m_engine.PageCount()));
    auto *pageSetup = new QWidget;
    pageSetup->setObjectName(QStringLiteral("tabPageSetup"));
    pageSetup->setWindowTitle(QStringLiteral("页面缩放"));
    auto *fit = new QCheckBox(QStringLiteral("纸张与报表不同时，把每页缩放到所选纸张"), pageSetup);
    fit->setObjectName(QStringLiteral("chkFitToPaper"));
    fit->setChecked(true);
    auto *setupLayout = new QVBoxLayout(pageSetup);
    setupLayout->addWidget(fit);
    setupLayout->addWidget(new QLabel(QStringLiteral("不勾选时按报表设计的纸张打印。"), pageSetup));
    setupLayout->addStretch(1);
    dialog.setOptionTabs({pageSetup});
    if (Prompter().ExecDialog(dialog) != QDialog::Accepted)
        return;
    // The paper counts as other when its size is not equivalent or its orientation differs.
    // Scaling is asked for only when the paper is other and the box stays checked.
    const bool otherPaper = !printer.pageLayout().pageSize().isEquivalentTo(designed.pageSize()) ||
                            printer.pageLayout().orientation() != designed.orientation();
    QString error;
    const bool printed = RunWithProgress(m_engine, this, QStringLiteral("打印"), [&] {
        return PrintReport(m_engine, printer, otherPaper && fit->isChecked(), &error);
    });
    // A cancelled run is silent; any other failure shows the error text from PrintReport.
    if (!printed && !m_engine.WasCancelled())
        Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"), QStringLiteral("\n%1\t").arg(error),
                              {QStringLiteral("确定")});
}

// An empty path means the save dialog was cancelled. The report title is offered as the file name.
// A failed write shows its error unless the run was cancelled.
void TReportPreview::Export(const QString &caption, const QString &filter, const QString &extension,
                            const std::function<bool(const QString &path, QString *error)> &write)
{
    const QString path = Prompter().SaveFileName(caption, filter, extension, m_engine.Title());
    if (path.isEmpty())
        return;
    QString error;
    const bool written = RunWithProgress(m_engine, this, caption, [&] { return write(path, &error); });
    if (!written && !m_engine.WasCancelled())
        Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"), QStringLiteral("\n%1\t").arg(error),
                              {QStringLiteral("确定")});
}

void TReportPreview::ExportPdf()
{
    Export(QStringLiteral("导出 PDF"), QStringLiteral("PDF 文件|*.pdf"), QStringLiteral("pdf"),
           [this](const QString &path, QString *error) { return m_engine.ExportPdf(path, error); });
}

void TReportPreview::ExportImages()
{
    Export(QStringLiteral("导出图片"), QStringLiteral("PNG 图片|*.png|JPEG 图片|*.jpg;*.jpeg"),
           QStringLiteral("png"), [this](const QString &path, QString *error) {
               // The format follows the chosen path's suffix, not the filter. Any suffix other
               // than jpg or jpeg gets PNG, at the dpi picked in the button's menu.
               const QString suffix = QFileInfo(path).suffix().toLower();
               if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
                   return m_engine.ExportJpeg(path, m_imageDpi, error);
               return m_engine.ExportPng(path, m_imageDpi, error);
           });
}

void TReportPreview::ExportXlsx()
{
    Export(QStringLiteral("导出 Excel"), QStringLiteral("Excel 工作簿|*.xlsx"), QStringLiteral("xlsx"),
           [this](const QString &path, QString *error) { return m_engine.ExportXlsx(path, error); });
}

void TReportPreview::ExportHtml()
{
    Export(QStringLiteral("导出网页"), QStringLiteral("网页|*.html;*.htm"), QStringLiteral("html"),
           [this](const QString &path, QString *error) { return m_engine.ExportHtml(path, error); });
}
