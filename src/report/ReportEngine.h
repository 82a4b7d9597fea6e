#pragma once
// The report engine: templates in the project's own XML format (see share/reports/FORMAT.md),
// laid out into pages over named data sets, previewed, printed and exported, and edited in
// the designer. This class is what the report runner talks to; the template model, the
// renderer, the preview and the designer sit behind it.

#include <QByteArray>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class QPagedPaintDevice;
class QPainter;
class QWidget;
class TDataSet;

namespace Report {
class Document; // the template model (ReportModel.h)
struct Object;
class Engine; // layout and expressions (private)
class TextLayouts;
} // namespace Report

class TReportEngine : public QObject
{
    Q_OBJECT
public:
    explicit TReportEngine(QObject *parent = nullptr);
    ~TReportEngine() override;

    // ---- the template ----
    // An empty report: one A4 portrait page without bands.
    void Clear();
    // Bytes that are empty, truncated or not a template leave an empty report and answer
    // false with a message for the user in `error`.
    bool LoadFromBytes(const QByteArray &bytes, QString *error = nullptr);
    bool LoadFromFile(const QString &path, QString *error = nullptr);
    QByteArray SaveToBytes() const;
    bool SaveToFile(const QString &path, QString *error = nullptr) const;
    // A value the caller keeps with the report (the runner keeps the template's Id).
    QVariant Tag() const { return m_tag; }
    void SetTag(const QVariant &tag) { m_tag = tag; }
    Report::Document &Document();
    // The report's title: the caption of the preview, the name of the print job and the title
    // of exported documents. Unset, it is the template's name, else "报表".
    QString Title() const;
    void SetTitle(const QString &title) { m_title = title; }

    // ---- data ----
    // Binds a data set under a name ("d0", "d1", ...): [d0.Code] reads its field Code, and a
    // master-data band bound to "d0" repeats for each of its rows.
    void AddDataSet(const QString &name, TDataSet *dataSet);
    void ClearDataSets();
    QStringList DataSetNames() const;
    TDataSet *DataSetByName(const QString &name) const;
    // The user data set: named fields whose values are asked of the caller ([u.Name]).
    void SetUserDataSet(const QString &name, const QStringList &fieldNames,
                        std::function<QVariant(const QString &fieldName)> value);
    // What the designer lists of the user data set.
    QString UserDataSetName() const;
    QStringList UserFieldNames() const;
    // Asked for a variable the report does not know ([u_Company]); answer handled = false to
    // leave it unknown (it then shows empty).
    std::function<QVariant(const QString &name, bool &handled)> OnGetValue;
    // A function callable from expressions and scripts, e.g. "function Show1(s: String): Integer".
    void RegisterFunction(const QString &name, const QString &declaration,
                          std::function<QVariant(const QVariantList &arguments)> call);

    // ---- output ----
    static constexpr qint64 MaxImagePixels = 80'000'000; // 320 MB while drawn
    static constexpr int MaxImageDpi = 1200;
    // Told how far preparing, printing or exporting is (`what` says it for the user, `done`
    // of `total` steps); answering false cancels the work, which then fails with
    // WasCancelled() true and leaves no file behind.
    std::function<bool(const QString &what, int done, int total)> OnProgress;
    bool WasCancelled() const { return m_cancelled; }
    // Lays the report out into pages. An expression that does not parse fails with an error
    // naming the object and the expression; so does one that fails or runs too long
    // (ExpressionEngine::TimeLimit) while the report is laid out, and a band that cannot fit
    // on its paper.
    bool Prepare(QString *error = nullptr);
    int PageCount() const;
    // What the last preparation had to change so that nothing is lost (an object taller than a
    // page shrunk to it), one line per object naming its page and row; empty when nothing.
    QStringList Notes() const;
    QSizeF PageSizeMM(int page) const;
    // Draws a prepared page, scaled to the painter's device at `dpi`.
    void PaintPage(int page, QPainter &painter, qreal dpi) const;
    // Exports prepare the report first when it is not prepared.
    bool ExportPdf(const QString &path, QString *error = nullptr);
    // One image per page: path with "%1" replaced by the 1-based page number; without "%1",
    // a report of several pages numbers its files "name-1.png", "name-2.png", ...
    // A page is refused when it would take more than MaxImagePixels at that resolution (dpi from
    // 1 to MaxImageDpi): nothing is written then, and the message names the page and its size.
    bool ExportPng(const QString &pathPattern, int dpi = 150, QString *error = nullptr);
    bool ExportJpeg(const QString &pathPattern, int dpi = 150, QString *error = nullptr);
    // One sheet: the text objects in a grid of cells by their position, one row per line of
    // bands (page headers and footers only once).
    bool ExportXlsx(const QString &path, QString *error = nullptr);
    // One web page holding every page, objects at their places.
    bool ExportHtml(const QString &path, QString *error = nullptr);
    // How pages go onto paper: copies made here (for a device that cannot make them itself,
    // such as a PDF file), collated or each page its copies in turn, and each page on the
    // device's paper as the template gives it or scaled to the paper the device has.
    struct PrintSetup
    {
        int copies = 1;
        bool collate = true;
        bool fitToPaper = false; // keep the device's paper and scale each page into it
    };
    // Prints the pages first..last (0-based) on a prepared paint device; answers false when
    // cancelled.
    bool PaintPages(QPagedPaintDevice &device, QPainter &painter, int first, int last,
                    const PrintSetup &setup);
    bool PaintPages(QPagedPaintDevice &device, QPainter &painter, int first, int last)
    {
        return PaintPages(device, painter, first, last, PrintSetup());
    }
    // Page texts as drawn (for tests and search in the preview).
    QStringList PageTexts(int page) const;
    // The objects of a prepared page, placed on the paper (millimetres) with their texts.
    std::vector<Report::Object> PageItems(int page) const;

    // ---- windows (modal, through Prompter().ExecDialog) ----
    // The preview and the designer belong to the engine's window library, which installs them
    // here (InstallReportWindows); without them both commands fail with a message.
    struct Windows
    {
        std::function<void(TReportEngine &, QWidget *parent)> preview;
        std::function<void(TReportEngine &, QWidget *parent)> designer;
        // Runs work that reports through OnProgress with a progress window and its cancel
        // button; without it the work just runs.
        std::function<bool(TReportEngine &, QWidget *parent, const QString &caption,
                           const std::function<bool()> &work)>
            progress;
    };
    static const Windows &InstalledWindows();
    static void SetWindows(Windows windows);
    // Prepares and shows the preview: page navigation, zoom, print, export to PDF and PNG.
    void ShowPreview(QWidget *parent = nullptr);
    // The designer. Its open and save commands are answered by the caller: OnDesignerOpen
    // answers whether a report was loaded; OnDesignerSave(saveAs) whether it was saved.
    std::function<bool(TReportEngine &)> OnDesignerOpen;
    std::function<bool(TReportEngine &, bool saveAs)> OnDesignerSave;
    bool DesignerNewEnabled = false;
    void ShowDesigner(QWidget *parent = nullptr);

private:
    std::unique_ptr<Report::Document> m_document;
    bool Progress(const QString &what, int done, int total);
    bool ExportImages(const QString &pathPattern, const char *format, int dpi, QString *error);
    bool PaintPage(int page, QPainter &painter, qreal dpi, Report::TextLayouts *layouts,
                   const std::function<bool()> &goOn = {}) const;

    std::unique_ptr<Report::Engine> m_engine;
    QVariant m_tag;
    QString m_title;
    bool m_cancelled = false;
};
