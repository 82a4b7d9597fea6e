/*
 * Wraps a report template and the engine that lays it out: the template is loaded and saved as
 * XML, the engine holds the named data sets, the one user data set and the registered functions,
 * and Prepare turns both into pages that are then drawn, printed or exported. Every export runs
 * Prepare itself only when no pages are held, so pages from an earlier Prepare are reused as they
 * are. Preparation, printing and exports all report through Progress; a false answer from
 * OnProgress sets m_cancelled, which each output call resets first and which error messages read
 * to tell a cancel from a failure. Preview and designer windows are installed process-wide through
 * SetWindows and looked up on each call.
 */
#include "ReportEngine.h"

#include "DataSet.h"
#include "Exceptions.h"
#include "Export.h"
#include "Layout.h"
#include "Prompter.h"
#include "Render.h"
#include "ReportModel.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>

// Both owned objects are made here and never replaced, so every method can dereference m_document
// and m_engine without a check.
TReportEngine::TReportEngine(QObject *parent)
    : QObject(parent), m_document(std::make_unique<Report::Document>()),
      m_engine(std::make_unique<Report::Engine>())
{
}

TReportEngine::~TReportEngine() = default;

// ---- the template ----

void TReportEngine::Clear()
{
    m_document->Clear();
    // Pages are dropped with the template so that pages laid out from an old template are never
    // drawn or exported after it is gone.
    m_engine->pages.clear();
}

bool TReportEngine::LoadFromBytes(const QByteArray &bytes, QString *error)
{
    // Pages go before parsing, so even a failed load leaves no pages from the previous template.
    m_engine->pages.clear();
    return m_document->LoadFromXml(bytes, error);
}

bool TReportEngine::LoadFromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that cannot be opened empties the template as well, unlike a parse failure, which
        // only drops the pages.
        Clear();
        if (error)
            *error = QStringLiteral("无法读取文件“%1”：%2").arg(path, file.errorString());
        return false;
    }
    return LoadFromBytes(file.readAll(), error);
}

QByteArray TReportEngine::SaveToBytes() const
{
    return m_document->SaveToXml();
}

bool TReportEngine::SaveToFile(const QString &path, QString *error) const
{
    // QSaveFile replaces an existing file only on commit; a failure in open, write or commit
    // leaves any earlier file as it was and reports the file's own error text.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(SaveToBytes()) < 0 || !file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

Report::Document &TReportEngine::Document()
{
    return *m_document;
}

QString TReportEngine::Title() const
{
    // Blank counts as unset: an m_title of spaces falls through to the document name, then to the
    // fixed default.
    if (!m_title.trimmed().isEmpty())
        return m_title;
    if (!m_document->name.trimmed().isEmpty())
        return m_document->name;
    return QStringLiteral("报表");
}

// ---- data ----

void TReportEngine::AddDataSet(const QString &name, TDataSet *dataSet)
{
    // Names match without regard to case: adding "orders" after "Orders" rebinds the existing
    // entry, which keeps its first spelling and its place, so no two bindings differ only in case.
    for (auto &binding : m_engine->dataSets) {
        if (binding.name.compare(name, Qt::CaseInsensitive) == 0) {
            binding.dataSet = dataSet;
            return;
        }
    }
    m_engine->dataSets.push_back({name, dataSet});
}

void TReportEngine::ClearDataSets()
{
    m_engine->dataSets.clear();
}

QStringList TReportEngine::DataSetNames() const
{
    QStringList names;
    for (const auto &binding : m_engine->dataSets)
        names << binding.name;
    return names;
}

TDataSet *TReportEngine::DataSetByName(const QString &name) const
{
    // The first binding whose name matches ignoring case wins; null comes back both when none
    // matches and when the match was bound to a null data set.
    for (const auto &binding : m_engine->dataSets)
        if (binding.name.compare(name, Qt::CaseInsensitive) == 0)
            return binding.dataSet;
    return nullptr;
}

void TReportEngine::SetUserDataSet(const QString &name, const QStringList &fieldNames,
                                   std::function<QVariant(const QString &fieldName)> value)
{
    // One user data set at a time; a later call replaces name, fields and value function together.
    m_engine->userDataSetName = name;
    m_engine->userFieldNames = fieldNames;
    m_engine->userValue = std::move(value);
}

QString TReportEngine::UserDataSetName() const
{
    return m_engine->userDataSetName;
}

QStringList TReportEngine::UserFieldNames() const
{
    return m_engine->userFieldNames;
}

void TReportEngine::RegisterFunction(const QString &name, const QString &declaration,
                                     std::function<QVariant(const QVariantList &arguments)> call)
{
    // Same rule as AddDataSet: a name already registered, ignoring case, gets the new declaration
    // and call in place.
    for (auto &function : m_engine->functions) {
        if (function.name.compare(name, Qt::CaseInsensitive) == 0) {
            function.declaration = declaration;
            function.call = std::move(call);
            return;
        }
    }
    m_engine->functions.push_back({name, declaration, std::move(call)});
}

// ---- output ----

bool TReportEngine::Progress(const QString &what, int done, int total)
{
    // Once set, m_cancelled stays set, so later calls answer false even if OnProgress would say
    // yes, until the next output call clears it.
    if (OnProgress && !OnProgress(what, done, total))
        m_cancelled = true;
    return !m_cancelled;
}

bool TReportEngine::Prepare(QString *error)
{
    // The engine's callback forwards row counts to Progress and is removed afterwards so the
    // engine keeps no pointer to this object; m_cancelled is then taken from the engine's own
    // flag.
    m_cancelled = false;
    // OnGetValue is copied per Prepare, so a change to it takes effect only at the next
    // preparation.
    m_engine->getValue = OnGetValue;
    m_engine->progress = [this](int rowsDone, int rowsTotal, int pages) {
        return Progress(QStringLiteral("正在准备报表，已排好 %1 页").arg(pages), rowsDone, rowsTotal);
    };
    const bool ok = m_engine->Prepare(*m_document, error);
    m_engine->progress = nullptr;
    m_cancelled = m_engine->cancelled;
    return ok;
}

QStringList TReportEngine::Notes() const
{
    return m_engine->notes;
}

int TReportEngine::PageCount() const
{
    return int(m_engine->pages.size());
}

QSizeF TReportEngine::PageSizeMM(int page) const
{
    // An out-of-range page gives an empty size rather than failing.
    if (page < 0 || page >= PageCount())
        return {};
    return m_engine->pages[size_t(page)].size;
}

void TReportEngine::PaintPage(int page, QPainter &painter, qreal dpi) const
{
    PaintPage(page, painter, dpi, nullptr);
}

bool TReportEngine::PaintPage(int page, QPainter &painter, qreal dpi, Report::TextLayouts *layouts,
                              const std::function<bool()> &goOn) const
{
    // An out-of-range page draws nothing and counts as finished, not cancelled.
    if (page < 0 || page >= PageCount())
        return true;
    painter.save();
    // The painter is scaled to millimetres: at 300 dpi one millimetre becomes 300 / 25.4 ≈ 11.81
    // device units.
    painter.scale(dpi / 25.4, dpi / 25.4);
    const bool finished = Report::PaintObjects(painter, m_engine->pages[size_t(page)].items, layouts, goOn);
    painter.restore();
    return finished;
}

bool TReportEngine::PaintPages(QPagedPaintDevice &device, QPainter &painter, int first, int last,
                               const PrintSetup &setup)
{
    m_cancelled = false;
    // One layout cache serves every page and copy of this run, so a text repeated across pages is
    // laid out once.
    Report::TextLayouts layouts;
    const int pages = last - first + 1;
    const int copies = std::max(1, setup.copies);
    const int total = pages * copies;
    for (int step = 0; step < total; ++step) {
        // Page order for 3 pages and 2 copies: collated steps give 0,1,2,0,1,2; uncollated give
        // 0,0,1,1,2,2; `first` is added to either.
        const int i = first + (setup.collate ? step % pages : step / copies);
        if (!Progress(QStringLiteral("正在输出第 %1 页，共 %2 页").arg(step + 1).arg(total), step, total))
            return false;
        // The first page uses whatever layout the device already has; each later page sets its own
        // size before newPage unless fitting to paper, where the paper stays as the device has it.
        if (step > 0) {
            if (!setup.fitToPaper)
                device.setPageLayout(Report::PageLayoutFor(PageSizeMM(i)));
            if (!device.newPage())
                return false;
        }
        const qreal dpi = painter.device()->logicalDpiX();
        if (!setup.fitToPaper) {
            PaintPage(i, painter, dpi, &layouts);
            continue;
        }
        // The whole page on the paper the device has, as large as it fits, centred.
        const QSizeF page = PageSizeMM(i) / 25.4 * dpi;
        const QSizeF paper(painter.device()->width(), painter.device()->height());
        const qreal scale = std::min(paper.width() / page.width(), paper.height() / page.height());
        painter.save();
        painter.translate((paper.width() - page.width() * scale) / 2,
                          (paper.height() - page.height() * scale) / 2);
        painter.scale(scale, scale);
        PaintPage(i, painter, dpi, &layouts);
        painter.restore();
    }
    return true;
}

bool TReportEngine::ExportPdf(const QString &path, QString *error)
{
    if (PageCount() == 0 && !Prepare(error))
        return false;
    // Written aside and put in place only when complete: a cancelled or failed export leaves
    // no half file, and an earlier file of that name stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString());
        return false;
    }
    // Stays false when the painter cannot begin on the writer, as well as when drawing stops.
    bool painted = false;
    {
        QPdfWriter writer(&file);
        // At 1200 dpi, PaintPage scales each millimetre to about 47.2 PDF device units.
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("青岫档案管理系统"));
        writer.setTitle(Title());
        // The first page's size sets the writer's starting layout; PaintPages sets every later
        // page's.
        writer.setPageLayout(Report::PageLayoutFor(PageSizeMM(0)));
        QPainter painter;
        if (painter.begin(&writer)) {
            painted = PaintPages(writer, painter, 0, PageCount() - 1);
            painter.end();
        }
    }
    // The temporary file is discarded whether drawing failed or was cancelled; m_cancelled picks
    // the message.
    if (!painted) {
        file.cancelWriting();
        if (error)
            *error =
                m_cancelled ? QStringLiteral("导出已取消。") : QStringLiteral("无法写入文件“%1”。").arg(path);
        return false;
    }
    if (!file.commit()) {
        if (error)
            *error = QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

bool TReportEngine::ExportPng(const QString &pathPattern, int dpi, QString *error)
{
    return ExportImages(pathPattern, "PNG", dpi, error);
}

bool TReportEngine::ExportJpeg(const QString &pathPattern, int dpi, QString *error)
{
    return ExportImages(pathPattern, "JPEG", dpi, error);
}

bool TReportEngine::ExportImages(const QString &pathPattern, const char *format, int dpi, QString *error)
{
    if (PageCount() == 0 && !Prepare(error))
        return false;
    // Reset after any Prepare above, so only a cancel during this export counts.
    m_cancelled = false;
    QStringList written;
    Report::TextLayouts layouts;
    // Every image already committed by this call is removed, so a failed or cancelled export
    // leaves none of its pages behind.
    const auto fail = [&](const QString &message) {
        for (const QString &done : std::as_const(written))
            QFile::remove(done);
        if (error)
            *error = message;
        return false;
    };
    if (dpi < 1 || dpi > MaxImageDpi)
        return fail(QStringLiteral("图片分辨率须在 1 到 %1 dpi 之间。").arg(MaxImageDpi));
    // Every page is measured before the first is drawn, so that a page too large for an image
    // is refused before anything is written.
    for (int i = 0; i < PageCount(); ++i) {
        const QSizeF size = PageSizeMM(i);
        // The pixel count is a floating-point product so a huge page cannot overflow an integer:
        // A4 at 600 dpi is about 34.8 million pixels.
        const qreal pixels = size.width() / 25.4 * dpi * (size.height() / 25.4 * dpi);
        if (pixels > qreal(MaxImagePixels))
            return fail(QStringLiteral("第 %1 页在 %2 dpi 下为 %3 × %4 像素，超过图片导出的上限 %5 万像素。"
                                       "请选择较低的分辨率，或导出为 PDF。")
                            .arg(i + 1)
                            .arg(dpi)
                            .arg(qRound64(size.width() / 25.4 * dpi))
                            .arg(qRound64(size.height() / 25.4 * dpi))
                            .arg(MaxImagePixels / 10000));
    }
    const bool png = qstrcmp(format, "PNG") == 0;
    for (int i = 0; i < PageCount(); ++i) {
        const QString step = QStringLiteral("正在导出第 %1 页，共 %2 页").arg(i + 1).arg(PageCount());
        if (!Progress(step, i, PageCount()))
            return fail(QStringLiteral("导出已取消。"));
        const QSizeF size = PageSizeMM(i);
        // At least one pixel each way, so a zero-sized page still yields a valid image.
        const int width = std::max(1, qRound(size.width() / 25.4 * dpi));
        const int height = std::max(1, qRound(size.height() / 25.4 * dpi));
        QImage image(width, height, QImage::Format_RGB32);
        if (image.isNull())
            return fail(
                QStringLiteral("内存不足：无法为第 %1 页分配 %2 × %3 像素的图片。请选择较低的分辨率。")
                    .arg(i + 1)
                    .arg(width)
                    .arg(height));
        // Dots per metre from dots per inch: 300 dpi gives 300 / 0.0254 ≈ 11811.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(Qt::white);
        // Asking now and then while the page is drawn, so that a large page can be cancelled
        // before it is finished.
        {
            QPainter painter(&image);
            if (!PaintPage(i, painter, dpi, &layouts, [&] { return Progress(step, i, PageCount()); }))
                return fail(QStringLiteral("导出已取消。"));
        }
        QString path = pathPattern;
        // A pattern with %1 gets the 1-based page number; otherwise a multi-page export inserts it
        // before the suffix, so "out/report.png" becomes "out/report-2.png"; a single page uses
        // the pattern unchanged.
        if (path.contains(QLatin1String("%1")))
            path = path.arg(i + 1);
        else if (PageCount() > 1)
            path = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                   QStringLiteral("-%1.").arg(i + 1) + QFileInfo(path).suffix();
        image.setText(QStringLiteral("Title"), Title());
        // Written aside and put in place when complete, like every export.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return fail(QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString()));
        QImageWriter writer(&file, format);
        // PNG with the library's usual compression; JPEG at a quality that keeps small text
        // sharp (a PNG quality would turn the compression off).
        if (!png)
            writer.setQuality(90);
        if (!writer.write(image)) {
            file.cancelWriting();
            return fail(QStringLiteral("无法写入文件“%1”：%2").arg(path, writer.errorString()));
        }
        if (!file.commit())
            return fail(QStringLiteral("无法写入文件“%1”：%2").arg(path, file.errorString()));
        // Recorded only after commit, so the cleanup in fail removes complete files only.
        written << path;
    }
    return true;
}

bool TReportEngine::ExportXlsx(const QString &path, QString *error)
{
    if (PageCount() == 0 && !Prepare(error))
        return false;
    m_cancelled = false;
    // The writer reports 0-based pages; the message shows them 1-based.
    return Report::WriteXlsx(
        m_engine->pages, Title(), path,
        [this](int page, int pages) {
            return Progress(QStringLiteral("正在导出第 %1 页，共 %2 页").arg(page + 1).arg(pages), page,
                            pages);
        },
        error);
}

bool TReportEngine::ExportHtml(const QString &path, QString *error)
{
    if (PageCount() == 0 && !Prepare(error))
        return false;
    m_cancelled = false;
    return Report::WriteHtml(
        m_engine->pages, Title(), path,
        [this](int page, int pages) {
            return Progress(QStringLiteral("正在导出第 %1 页，共 %2 页").arg(page + 1).arg(pages), page,
                            pages);
        },
        error);
}

std::vector<Report::Object> TReportEngine::PageItems(int page) const
{
    if (page < 0 || page >= PageCount())
        return {};
    // A copy of the page's items, so the caller cannot alter the prepared pages.
    return m_engine->pages[size_t(page)].items;
}

QStringList TReportEngine::PageTexts(int page) const
{
    QStringList texts;
    if (page < 0 || page >= PageCount())
        return texts;
    // Only text and barcode items with non-empty text are listed, in page order.
    for (const Report::Object &item : m_engine->pages[size_t(page)].items)
        if ((item.kind == Report::ObjectKind::Text || item.kind == Report::ObjectKind::Barcode) &&
            !item.text.isEmpty())
            texts << item.text;
    return texts;
}

// ---- windows ----

namespace {
// A function-local static: one set of windows shared by every engine in the process.
TReportEngine::Windows &Installed()
{
    static TReportEngine::Windows windows;
    return windows;
}
} // namespace

void TReportEngine::SetWindows(Windows windows)
{
    Installed() = std::move(windows);
}

const TReportEngine::Windows &TReportEngine::InstalledWindows()
{
    return Installed();
}

void TReportEngine::ShowPreview(QWidget *parent)
{
    QString error;
    const auto prepare = [&] { return Prepare(&error); };
    // Preparation runs inside the installed progress window when there is one, otherwise directly.
    const bool prepared =
        InstalledWindows().progress
            ? InstalledWindows().progress(*this, parent, QStringLiteral("准备报表"), prepare)
            : prepare();
    if (!prepared) {
        // A cancel by the user closes quietly; only a real failure is shown.
        if (!m_cancelled)
            Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                                  QStringLiteral("\n%1\t").arg(error), {QStringLiteral("确定")});
        return;
    }
    // A missing preview window is reported by throwing, after preparation has already run.
    if (!InstalledWindows().preview)
        throw Exception(QStringLiteral("报表预览窗口不可用。"));
    // At most the first 20 notes are shown, one per line.
    if (const QStringList notes = Notes(); !notes.isEmpty())
        Prompter().MessageBox(MsgIcon::Information, QStringLiteral("提示"),
                              QStringLiteral("\n为使内容完整，报表作了以下调整：\n%1\t")
                                  .arg(notes.mid(0, 20).join(QLatin1Char('\n'))),
                              {QStringLiteral("确定")});
    InstalledWindows().preview(*this, parent);
}

void TReportEngine::ShowDesigner(QWidget *parent)
{
    // Throws, rather than returning, when no designer is installed.
    if (!InstalledWindows().designer)
        throw Exception(QStringLiteral("报表设计器不可用。"));
    InstalledWindows().designer(*this, parent);
}
