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
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

#include <algorithm>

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
    m_engine->pages.clear();
}

bool TReportEngine::LoadFromBytes(const QByteArray &bytes, QString *error)
{
    m_engine->pages.clear();
    return m_document->LoadFromXml(bytes, error);
}

bool TReportEngine::LoadFromFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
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
    if (!m_title.trimmed().isEmpty())
        return m_title;
    if (!m_document->name.trimmed().isEmpty())
        return m_document->name;
    return QStringLiteral("报表");
}

// ---- data ----

void TReportEngine::AddDataSet(const QString &name, TDataSet *dataSet)
{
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
    for (const auto &binding : m_engine->dataSets)
        if (binding.name.compare(name, Qt::CaseInsensitive) == 0)
            return binding.dataSet;
    return nullptr;
}

void TReportEngine::SetUserDataSet(const QString &name, const QStringList &fieldNames,
                                   std::function<QVariant(const QString &fieldName)> value)
{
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
    if (OnProgress && !OnProgress(what, done, total))
        m_cancelled = true;
    return !m_cancelled;
}

bool TReportEngine::Prepare(QString *error)
{
    m_cancelled = false;
    m_engine->getValue = OnGetValue;
    m_engine->progress = [this](int rowsDone, int rowsTotal, int pages) {
        return Progress(QStringLiteral("正在准备报表，已排好 %1 页").arg(pages), rowsDone, rowsTotal);
    };
    const bool ok = m_engine->Prepare(*m_document, error);
    m_engine->progress = nullptr;
    m_cancelled = m_engine->cancelled;
    return ok;
}

int TReportEngine::PageCount() const
{
    return int(m_engine->pages.size());
}

QSizeF TReportEngine::PageSizeMM(int page) const
{
    if (page < 0 || page >= PageCount())
        return {};
    return m_engine->pages[size_t(page)].size;
}

void TReportEngine::PaintPage(int page, QPainter &painter, qreal dpi) const
{
    PaintPage(page, painter, dpi, nullptr);
}

void TReportEngine::PaintPage(int page, QPainter &painter, qreal dpi, Report::TextLayouts *layouts) const
{
    if (page < 0 || page >= PageCount())
        return;
    painter.save();
    painter.scale(dpi / 25.4, dpi / 25.4);
    Report::PaintObjects(painter, m_engine->pages[size_t(page)].items, layouts);
    painter.restore();
}

bool TReportEngine::PaintPages(QPagedPaintDevice &device, QPainter &painter, int first, int last)
{
    m_cancelled = false;
    Report::TextLayouts layouts;
    for (int i = first; i <= last; ++i) {
        if (!Progress(QStringLiteral("正在输出第 %1 页，共 %2 页").arg(i - first + 1).arg(last - first + 1),
                      i - first, last - first + 1))
            return false;
        if (i > first) {
            device.setPageLayout(Report::PageLayoutFor(PageSizeMM(i)));
            device.newPage();
        }
        PaintPage(i, painter, painter.device()->logicalDpiX(), &layouts);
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
    bool painted = false;
    {
        QPdfWriter writer(&file);
        writer.setResolution(1200);
        writer.setCreator(QStringLiteral("青岫档案管理系统"));
        writer.setTitle(Title());
        writer.setPageLayout(Report::PageLayoutFor(PageSizeMM(0)));
        QPainter painter;
        if (painter.begin(&writer)) {
            painted = PaintPages(writer, painter, 0, PageCount() - 1);
            painter.end();
        }
    }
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
    m_cancelled = false;
    QStringList written;
    Report::TextLayouts layouts;
    const auto fail = [&](const QString &message) {
        for (const QString &done : std::as_const(written))
            QFile::remove(done);
        if (error)
            *error = message;
        return false;
    };
    for (int i = 0; i < PageCount(); ++i) {
        if (!Progress(QStringLiteral("正在导出第 %1 页，共 %2 页").arg(i + 1).arg(PageCount()), i,
                      PageCount()))
            return fail(QStringLiteral("导出已取消。"));
        const QSizeF size = PageSizeMM(i);
        QImage image(qRound(size.width() / 25.4 * dpi), qRound(size.height() / 25.4 * dpi),
                     QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(Qt::white);
        {
            QPainter painter(&image);
            PaintPage(i, painter, dpi, &layouts);
        }
        QString path = pathPattern;
        if (path.contains(QLatin1String("%1")))
            path = path.arg(i + 1);
        else if (PageCount() > 1)
            path = QFileInfo(path).path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                   QStringLiteral("-%1.").arg(i + 1) + QFileInfo(path).suffix();
        image.setText(QStringLiteral("Title"), Title());
        if (!image.save(path, format, 90))
            return fail(QStringLiteral("无法写入文件“%1”。").arg(path));
        written << path;
    }
    return true;
}

bool TReportEngine::ExportXlsx(const QString &path, QString *error)
{
    if (PageCount() == 0 && !Prepare(error))
        return false;
    m_cancelled = false;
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
    return m_engine->pages[size_t(page)].items;
}

QStringList TReportEngine::PageTexts(int page) const
{
    QStringList texts;
    if (page < 0 || page >= PageCount())
        return texts;
    for (const Report::Object &item : m_engine->pages[size_t(page)].items)
        if ((item.kind == Report::ObjectKind::Text || item.kind == Report::ObjectKind::Barcode) &&
            !item.text.isEmpty())
            texts << item.text;
    return texts;
}

// ---- windows ----

namespace {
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
    const bool prepared =
        InstalledWindows().progress
            ? InstalledWindows().progress(*this, parent, QStringLiteral("准备报表"), prepare)
            : prepare();
    if (!prepared) {
        if (!m_cancelled)
            Prompter().MessageBox(MsgIcon::Warning, QStringLiteral("警告"),
                                  QStringLiteral("\n%1\t").arg(error), {QStringLiteral("确定")});
        return;
    }
    if (!InstalledWindows().preview)
        throw Exception(QStringLiteral("报表预览窗口不可用。"));
    InstalledWindows().preview(*this, parent);
}

void TReportEngine::ShowDesigner(QWidget *parent)
{
    if (!InstalledWindows().designer)
        throw Exception(QStringLiteral("报表设计器不可用。"));
    InstalledWindows().designer(*this, parent);
}
