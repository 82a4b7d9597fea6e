#pragma once
// The preview window: the prepared pages of a report, page by page, with zoom, printing and
// export to PDF, images (PNG, JPEG), a spreadsheet (.xlsx) and a web page. It has no edit
// command: templates are edited from the chooser. It opens at the page width.

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QScrollArea;
class QToolBar;
class QSpinBox;
class QToolButton;
class TPageView;
class TReportEngine;

class TReportPreview : public QDialog
{
    Q_OBJECT
public:
    // The engine's pages must be prepared; the window only shows them.
    explicit TReportPreview(TReportEngine &engine, QWidget *parent = nullptr);

    int CurrentPage() const { return m_page; } // 0-based
    void SetCurrentPage(int page);
    // 1.0 shows the page at its printed size on the screen.
    qreal Zoom() const { return m_zoom; }
    void SetZoom(qreal zoom);

    // The resolution of exported images (150, 300 or 600 dpi; 300 at first).
    int ImageDpi() const { return m_imageDpi; }
    void SetImageDpi(int dpi) { m_imageDpi = dpi; }

    void Print();
    void ExportPdf();
    void ExportImages();
    void ExportXlsx();
    void ExportHtml();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QToolBar *BuildToolBar();
    void AddOutputButtons(QToolBar *bar);
    void AddPageButtons(QToolBar *bar);
    enum class Fit { None, Width, Page };
    void ApplyZoomChoice(int index);
    void Refit();
    void UpdatePage();
    // Runs an export with the progress window and shows its failure (not its cancellation).
    void Export(const QString &caption, const QString &filter, const QString &extension,
                const std::function<bool(const QString &path, QString *error)> &write);

    TReportEngine &m_engine;
    int m_page = 0;
    qreal m_zoom = 1.0;
    Fit m_fit = Fit::Width;
    int m_imageDpi = 300;

    QToolButton *btnFirst = nullptr;
    QToolButton *btnPrior = nullptr;
    QToolButton *btnNext = nullptr;
    QToolButton *btnLast = nullptr;
    QSpinBox *spnPage = nullptr;
    QLabel *lblPages = nullptr;
    QComboBox *cmbZoom = nullptr;
    QScrollArea *m_scroll = nullptr;
    TPageView *m_view = nullptr;
};
