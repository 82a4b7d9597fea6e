/*
 * Implements the template model's name tables, editing helpers and geometry check. Band kinds,
 * object kinds and paper names are mapped to and from the strings the XML uses by a linear search
 * over small constant arrays. Pages own bands and bands own objects through vectors of unique_ptr,
 * so Clone copies each level deeply, and the Add, Insert and Remove calls hand out or take raw
 * pointers that stay valid only while the owning vector holds the element. Construction and Clear
 * leave one page named "Page1". GeometryProblem walks the pages in order and returns the first
 * layout problem it finds as a message for the user.
 */
#include "ReportModel.h"

#include "TemplateXml.h"

#include <algorithm>
#include <array>
#include <set>

namespace Report {

namespace {

struct BandKindEntry
{
    BandKind kind;
    const char *name;
};
// Both directions of the band-kind mapping search this table. A kind without an entry here gets an
// empty name when written and is refused when read.
const std::array<BandKindEntry, 9> BandKinds{{
    {BandKind::ReportTitle, "ReportTitle"},
    {BandKind::PageHeader, "PageHeader"},
    {BandKind::ColumnHeader, "ColumnHeader"},
    {BandKind::GroupHeader, "GroupHeader"},
    {BandKind::MasterData, "MasterData"},
    {BandKind::GroupFooter, "GroupFooter"},
    {BandKind::ColumnFooter, "ColumnFooter"},
    {BandKind::ReportSummary, "ReportSummary"},
    {BandKind::PageFooter, "PageFooter"},
}};

struct ObjectKindEntry
{
    ObjectKind kind;
    const char *name;
};
// These names are also the XML element names of objects, and ObjectKindFromName is matched against
// element names when a band is read.
const std::array<ObjectKindEntry, 5> ObjectKinds{{
    {ObjectKind::Text, "text"},
    {ObjectKind::Line, "line"},
    {ObjectKind::Rect, "rect"},
    {ObjectKind::Picture, "picture"},
    {ObjectKind::Barcode, "barcode"},
}};

struct PaperEntry
{
    const char *name;
    qreal width;
    qreal height;
};
// Portrait sizes in millimetres, so width is always the shorter side. PaperSizeByName ignores case
// and PaperNameOf matches within 0.01 mm, so "a4" reads as A4 and is written back as "A4".
const std::array<PaperEntry, 6> Papers{{
    {"A4", 210, 297},
    {"A3", 297, 420},
    {"A5", 148, 210},
    {"B5", 176, 250},
    {"Letter", 215.9, 279.4},
    {"Legal", 215.9, 355.6},
}};

} // namespace

// ---- names ----

QString BandKindName(BandKind kind)
{
    // An enum value missing from the table yields an empty string.
    for (const auto &entry : BandKinds)
        if (entry.kind == kind)
            return QString::fromLatin1(entry.name);
    return {};
}

// Case-sensitive, unlike paper names: "masterdata" is not a band kind.
std::optional<BandKind> BandKindFromName(const QString &name)
{
    for (const auto &entry : BandKinds)
        if (name == QLatin1String(entry.name))
            return entry.kind;
    return std::nullopt;
}

QString ObjectKindName(ObjectKind kind)
{
    for (const auto &entry : ObjectKinds)
        if (entry.kind == kind)
            return QString::fromLatin1(entry.name);
    return {};
}

std::optional<ObjectKind> ObjectKindFromName(const QString &name)
{
    for (const auto &entry : ObjectKinds)
        if (name == QLatin1String(entry.name))
            return entry.kind;
    return std::nullopt;
}

QStringList BarcodeTypes()
{
    return {QStringLiteral("Code128"), QStringLiteral("QR"), QStringLiteral("DataMatrix"),
            QStringLiteral("EAN13"), QStringLiteral("Code39")};
}

// Shares the width out when no explicit width is set. Example: 190 mm, 3 columns, 5 mm gap gives
// (190 - 10) / 3 = 60 mm. An explicit columnWidth wins even when the columns no longer fit;
// GeometryProblem reports that case. The result is clamped at 0 when the gaps alone exceed the
// width.
qreal Band::ColumnWidthWithin(qreal contentWidth) const
{
    if (columns <= 1)
        return contentWidth;
    if (columnWidth > 0)
        return columnWidth;
    return std::max<qreal>((contentWidth - columnGap * (columns - 1)) / columns, 0);
}

QString GeometryProblem(const Document &document)
{
    // Formats millimetres with one decimal place for the messages.
    const auto mm = [](qreal value) { return QString::number(value, 'f', 1); };
    for (const auto &page : document.pages) {
        const QRectF content = page->ContentRect();
        const QString pageName = page->name.isEmpty() ? QStringLiteral("页") : page->name;
        // Margins that leave less than 1 mm in either direction make the page unusable.
        if (content.width() < 1 || content.height() < 1)
            return QStringLiteral("%1的页边距太大，纸张上没有可打印的地方。").arg(pageName);
        // Uses the first band of the kind on the page; a missing kind counts as 0 mm.
        const auto height = [&](BandKind kind) {
            const Band *band = page->FindBand(kind);
            return band ? band->height : 0.0;
        };
        // What every page but the first carries; the first adds the title.
        const qreal fixedEveryPage = height(BandKind::PageHeader) + height(BandKind::ColumnHeader) +
                                     height(BandKind::ColumnFooter) + height(BandKind::PageFooter);
        // Example on A4 portrait with 10 mm margins (content 277 mm): header 15 + column header 8
        // + footer 12 + title 20 = 55 mm, which fits. The 1e-6 tolerance lets an exact fit pass.
        if (fixedEveryPage + height(BandKind::ReportTitle) > content.height() + 1e-6)
            return QStringLiteral(
                       "%1的报表标题、页眉、栏头、栏脚和页脚合计高 %2 毫米，超过了纸张可打印的高度 %3 "
                       "毫米。请减小这些数据带的高度或页边距。")
                .arg(pageName, mm(fixedEveryPage + height(BandKind::ReportTitle)), mm(content.height()));
        // Only the repeating bands are checked one by one; the once-per-page kinds are already
        // covered by the sum above.
        for (const auto &band : page->bands) {
            switch (band->kind) {
            case BandKind::MasterData:
            case BandKind::GroupHeader:
            case BandKind::GroupFooter:
            case BandKind::ReportSummary:
                break;
            default:
                continue;
            }
            // With columnWidth 0 the shared-out width makes the total equal the content width, so
            // this only fails for an explicit width or for gaps that alone exceed the width.
            // Example: 3 columns of 70 mm with 5 mm gaps give 220 mm > 190 mm.
            if (band->columns > 1 && band->ColumnWidthWithin(content.width()) * band->columns +
                                             band->columnGap * (band->columns - 1) >
                                         content.width() + 1e-6)
                return QStringLiteral("数据带“%1”分 %2 栏，栏宽和栏距合计超过了纸张可打印的宽度 %3 毫米。"
                                      "请减小栏宽、栏距或栏数。")
                    .arg(band->name)
                    .arg(band->columns)
                    .arg(mm(content.width()));
            // Example: fixed bands of 35 mm plus a 250 mm MasterData band give 285 mm > 277 mm, so
            // the band cannot fit on any page.
            if (fixedEveryPage + band->height > content.height() + 1e-6)
                return QStringLiteral("数据带“%1”高 %2 毫米，加上页眉、栏头和页脚后超过了纸张可打印的高度 %3 "
                                      "毫米，一页放不下。请减小它的高度。")
                    .arg(band->name, mm(band->height), mm(content.height()));
        }
    }
    // Empty means every page passed.
    return {};
}

QStringList PaperNames()
{
    QStringList names;
    for (const auto &paper : Papers)
        names << QString::fromLatin1(paper.name);
    return names;
}

// Case-insensitive; nullopt for a name not in the table.
std::optional<QSizeF> PaperSizeByName(const QString &paperName)
{
    for (const auto &paper : Papers)
        if (paperName.compare(QLatin1String(paper.name), Qt::CaseInsensitive) == 0)
            return QSizeF(paper.width, paper.height);
    return std::nullopt;
}

// Expects the portrait size as stored in Page::paperSize. A custom size gives an empty name, and
// the writer then stores width and height instead.
QString PaperNameOf(const QSizeF &portraitSize)
{
    for (const auto &paper : Papers)
        if (qAbs(portraitSize.width() - paper.width) < 0.01 &&
            qAbs(portraitSize.height() - paper.height) < 0.01)
            return QString::fromLatin1(paper.name);
    return {};
}

// ---- band ----

std::unique_ptr<Band> Band::Clone() const
{
    // Every field is copied by hand, so a field added to Band must be added here too. Objects are
    // copied through their copy constructor.
    auto copy = std::make_unique<Band>(kind);
    copy->name = name;
    copy->height = height;
    copy->canGrow = canGrow;
    copy->dataSet = dataSet;
    copy->condition = condition;
    copy->filter = filter;
    copy->startNewPage = startNewPage;
    copy->printOnFirstPage = printOnFirstPage;
    copy->orderBy = orderBy;
    copy->columns = columns;
    copy->columnWidth = columnWidth;
    copy->columnGap = columnGap;
    copy->downThenAcross = downThenAcross;
    for (const auto &object : objects)
        copy->objects.push_back(std::make_unique<Object>(*object));
    return copy;
}

// A line's default 40 x 6 rect becomes a 40 mm horizontal line by setting its height to 0.
// Uniqueness of the name is not checked here.
Object *Band::AddObject(ObjectKind objectKind, const QString &objectName)
{
    auto object = std::make_unique<Object>();
    object->kind = objectKind;
    object->name = objectName;
    if (objectKind == ObjectKind::Line)
        object->rect.setHeight(0);
    objects.push_back(std::move(object));
    return objects.back().get();
}

bool Band::RemoveObject(const Object *object)
{
    // Matches by address. Erasing the unique_ptr frees the object, so any pointer to it dangles
    // afterwards.
    const auto it = std::find_if(objects.begin(), objects.end(),
                                 [object](const auto &held) { return held.get() == object; });
    if (it == objects.end())
        return false;
    objects.erase(it);
    return true;
}

// ---- page ----

std::unique_ptr<Page> Page::Clone() const
{
    auto copy = std::make_unique<Page>();
    copy->name = name;
    copy->paperSize = paperSize;
    copy->orientation = orientation;
    copy->margins = margins;
    for (const auto &band : bands)
        copy->bands.push_back(band->Clone());
    return copy;
}

QSizeF Page::PrintedSize() const
{
    // Example: A4 in landscape prints as 297 x 210.
    return orientation == Orientation::Landscape ? paperSize.transposed() : paperSize;
}

QRectF Page::ContentRect() const
{
    // Example: A4 portrait with 10 mm margins gives a 190 x 277 rectangle at (10, 10). Margins
    // larger than the paper give a negative size, which GeometryProblem reports.
    return QRectF(QPointF(0, 0), PrintedSize()).marginsRemoved(margins);
}

Band *Page::AddBand(BandKind kind, const QString &bandName)
{
    return InsertBand(int(bands.size()), kind, bandName);
}

Band *Page::InsertBand(int index, BandKind kind, const QString &bandName)
{
    auto band = std::make_unique<Band>(kind);
    band->name = bandName;
    // An out-of-range index is clamped: -1 inserts first, and anything past the end appends.
    index = std::clamp(index, 0, int(bands.size()));
    return bands.insert(bands.begin() + index, std::move(band))->get();
}

bool Page::RemoveBand(const Band *band)
{
    const auto it =
        std::find_if(bands.begin(), bands.end(), [band](const auto &held) { return held.get() == band; });
    if (it == bands.end())
        return false;
    // Frees the band and all of its objects.
    bands.erase(it);
    return true;
}

Band *Page::FindBand(BandKind kind) const
{
    for (const auto &band : bands)
        if (band->kind == kind)
            return band.get();
    return nullptr;
}

// ---- document ----

Document::Document()
{
    // A new document therefore already holds one page.
    Clear();
}

Document::~Document() = default;

std::unique_ptr<Document> Document::Clone() const
{
    auto copy = std::make_unique<Document>();
    // The new Document was constructed with its own default page; dropping it makes the copy hold
    // exactly the source's pages.
    copy->pages.clear();
    copy->name = name;
    copy->script = script;
    for (const auto &page : pages)
        copy->pages.push_back(page->Clone());
    return copy;
}

void Document::Clear()
{
    name.clear();
    script.clear();
    pages.clear();
    AddPage(QStringLiteral("Page1"));
}

bool Document::LoadFromXml(const QByteArray &bytes, QString *error)
{
    // Reads into a scratch document so that a failed read never mixes into this one. Its default
    // page is dropped because the reader adds "Page1" itself when the file holds no page.
    Document read;
    read.pages.clear();
    QString problem;
    if (!ReadTemplate(bytes, read, problem)) {
        // A failure leaves the empty report, not the content held before the call.
        Clear();
        if (error)
            *error = QStringLiteral("无法读取报表模板：%1。").arg(problem);
        return false;
    }
    // Reached only on success, when the scratch document's parts are moved in.
    name = std::move(read.name);
    script = std::move(read.script);
    pages = std::move(read.pages);
    return true;
}

QByteArray Document::SaveToXml() const
{
    return WriteTemplate(*this);
}

// The name is not checked for uniqueness.
Page *Document::AddPage(const QString &pageName)
{
    auto page = std::make_unique<Page>();
    page->name = pageName;
    pages.push_back(std::move(page));
    return pages.back().get();
}

bool Document::RemovePage(const Page *page)
{
    const auto it =
        std::find_if(pages.begin(), pages.end(), [page](const auto &held) { return held.get() == page; });
    if (it == pages.end())
        return false;
    pages.erase(it);
    return true;
}

// Searches pages, bands and objects in order; with duplicate names the first one wins.
Object *Document::FindObject(const QString &objectName) const
{
    for (const auto &page : pages)
        for (const auto &band : page->bands)
            for (const auto &object : band->objects)
                if (object->name == objectName)
                    return object.get();
    return nullptr;
}

Band *Document::FindBand(const QString &bandName) const
{
    for (const auto &page : pages)
        for (const auto &band : page->bands)
            if (band->name == bandName)
                return band.get();
    return nullptr;
}

Band *Document::BandOf(const Object *object) const
{
    for (const auto &page : pages)
        for (const auto &band : page->bands)
            for (const auto &held : band->objects)
                if (held.get() == object)
                    return band.get();
    return nullptr;
}

Page *Document::PageOf(const Band *band) const
{
    for (const auto &page : pages)
        for (const auto &held : page->bands)
            if (held.get() == band)
                return page.get();
    return nullptr;
}

// Collects every page, band and object name, then tries prefix1, prefix2, and so on. Gaps are
// reused: with Text1 and Text3 taken, the answer is Text2. The loop ends because the set of used
// names is finite.
QString Document::UniqueName(const QString &prefix) const
{
    std::set<QString> used;
    for (const auto &page : pages) {
        used.insert(page->name);
        for (const auto &band : page->bands) {
            used.insert(band->name);
            for (const auto &object : band->objects)
                used.insert(object->name);
        }
    }
    for (int n = 1;; ++n) {
        const QString candidate = prefix + QString::number(n);
        if (!used.count(candidate))
            return candidate;
    }
}

} // namespace Report
