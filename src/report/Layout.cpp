#include "Layout.h"

#include "DataSet.h"
#include "DateFormats.h"
#include "Render.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <map>
#include <numeric>

namespace Report {

namespace {

// Where an aggregate's rows come from and when it starts again from nothing.
enum class AggregateScope {
    Running, // every row so far
    Page,    // the rows on the current page (page and column footers)
    Group,   // the rows of the current group (group headers and footers)
    Final,   // every row of the report, known from the first pass (report title)
};

struct Accumulator
{
    double sum = 0;
    int count = 0;
    QVariant min;
    QVariant max;
};

bool IsNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

bool Less(const QVariant &a, const QVariant &b)
{
    if (IsNumber(a) && IsNumber(b))
        return a.toDouble() < b.toDouble();
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime)
        return a.toDateTime() < b.toDateTime();
    return a.toString() < b.toString();
}

bool SameKey(const QVariant &a, const QVariant &b)
{
    if (IsNumber(a) && IsNumber(b))
        return a.toDouble() == b.toDouble();
    if (a.isValid() != b.isValid())
        return false;
    return a == b;
}

// Within this distance (millimetres) edges count as touching.
constexpr qreal Touch = 0.01;

bool Overlap(qreal a1, qreal a2, qreal b1, qreal b2)
{
    return a1 < b2 - Touch && b1 < a2 - Touch;
}

const QRegularExpression &PageReference()
{
    static const QRegularExpression page(QStringLiteral("\\b(Page|TotalPages)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    return page;
}

const QStringList BuiltIns{QStringLiteral("Date"), QStringLiteral("Time"), QStringLiteral("Page"),
                           QStringLiteral("TotalPages"), QStringLiteral("Line")};

} // namespace

class Engine::Run
{
public:
    Run(Engine &engine, const Document &document) : m_engine(engine), m_document(document), m_js(engine) {}

    struct Piece
    {
        bool expression = false;
        QString text; // literal text, or the expression as written
        int handle = -1;
        // An expression that only names a field of a bound data set ("d0.Code") is read
        // straight from the data set; the script engine runs it only for values it would
        // turn into something else.
        QString dataSet;
        QString field;
    };
    struct CompiledObject
    {
        const Object *object = nullptr;
        std::vector<Piece> pieces;
        int visible = -1; // handles of the object's conditional expressions
        int color = -1;
        int fill = -1;
        int bold = -1;
    };
    struct CompiledBand
    {
        std::vector<CompiledObject> objects;
        int condition = -1;
        int filter = -1;
        // Its texts change with the rows counted so far or with the page they land on, so a
        // row is drawn again once its place is known.
        bool usesAggregates = false;
        bool usesPage = false;
    };
    struct AggregateState
    {
        AggregateCall call;
        const Object *owner = nullptr;
        int argument = -1;
        const Band *dataBand = nullptr;
        AggregateScope scope = AggregateScope::Running;
        const Band *resetBand = nullptr; // Group scope: the band whose start begins a new group
        Accumulator accumulator;
        QVariant final;
    };
    struct Instance
    {
        qreal height = 0;
        BandKind kind = BandKind::MasterData;
        std::vector<Object> items;
    };

    bool Compile(QString *error);
    bool Layout();

    Engine &m_engine;
    const Document &m_document;
    ExpressionEngine m_js;
    std::map<const Band *, CompiledBand> m_bands;
    std::vector<AggregateCall> m_calls;
    std::vector<AggregateState> m_aggregates;
    std::map<const TDataSet *, int> m_rows; // the row a data band is on, per data set

    QDateTime m_now;
    int m_pass = 1;
    int m_totalPages = 0;
    bool m_needsSecondPass = false;
    int m_pageNumber = 0;
    int m_line = 0;
    QString m_failure;
    int m_rowsDone = 0;
    int m_rowsTotal = 0;

private:
    bool CompileText(const Page &page, const Band &band, const Object &object, CompiledObject &compiled,
                     QString *error);
    bool CompileAggregates(const Page &page, const Band &band, const Object *owner, size_t from,
                           QString *error);
    // An expression without aggregates; `truth` compiles it as a yes/no question.
    int CompilePlain(const QString &source, const QString &owner, const QString &what, bool truth,
                     QString *error);
    void Stretch(qreal designHeight, const std::vector<QRectF> &designed, Instance &instance) const;
    bool Truth(int handle, const QString &source, const QString &owner);
    void ApplyColour(int handle, const QString &source, const QString &owner, QColor &colour);
    bool Advance();
    const Band *OwnerData(const Page &page, const Band &band) const;
    const Band *HeaderOfFooter(const Page &page, const Band &footer) const;

    // ---- flow ----
    bool LayoutPage(const Page &page);
    void RunData(const Page &page, size_t index);
    void PrintFooters(const std::vector<const Band *> &footers, int groups, int fromLevel, int toLevel);
    void StartPage(bool firstOfTemplatePage);
    void FinishPage();
    void Break();
    qreal Limit() const;
    void PlaceFixed(const Band &band);
    void PlaceFlowing(const Band &band, const Band *dataRow = nullptr);
    bool Render(const Band &band, Instance &instance);
    void Put(const Instance &instance, qreal top, qreal left = 0);
    void PlaceInColumns(const Band &band, const Band &dataRow);
    bool Measure(const Band &band, Instance &instance, bool &rendered, qreal &height);
    bool OrderRows(const Band &band, const TDataSet &dataSet, std::vector<int> &order);
    void CloseColumns();
    void PutAcrossPages(Instance instance);
    bool SplitInstance(Instance &instance, qreal room, Instance &rest);
    bool ShrinkToPage(Instance &instance, qreal room);
    qreal MeasuredHeight(const Object &source, const Object &item);
    void Accumulate(const Band &dataBand);
    void ResetGroup(const Band &band);
    QString Evaluate(const CompiledObject &compiled, QVariant *single = nullptr);
    void FieldReference(const QString &expression, Piece &piece);
    bool ReadField(const Piece &piece, QVariant &value);
    QVariant EvaluateHandle(int handle, const QString &source, const QString &owner);
    TDataSet *DataSetOf(const Band &band) const { return DataSetOfName(band.dataSet); }

public:
    TDataSet *DataSetOfName(const QString &name) const;

private:
    const Page *m_page = nullptr;
    QRectF m_content;
    qreal m_y = 0;
    qreal m_bodyTop = 0;
    bool m_footerShown = false;
    bool m_columnFooterPlaced = false;
    bool m_firstOfTemplatePage = false;
    // The line of columns that a data band with columns is filling (band null: none).
    struct ColumnFill
    {
        const Band *band = nullptr;
        int column = -1;
        qreal top = 0;    // of the line (across) or of the columns (down)
        qreal y = 0;      // down: where the next row goes in the current column
        qreal bottom = 0; // the lowest row so far
    };
    ColumnFill m_fill;
    // The last data row placed whole, so that the summary can take it along to a new page
    // rather than stand there alone.
    struct PlacedRow
    {
        size_t page = size_t(-1);
        size_t from = 0; // its items on that page
        qreal top = 0;
        qreal height = 0;
    };
    PlacedRow m_lastRow;
    void PlaceSummary(const Band &summary);
    // Heights of the texts measured so far, per object and weight: a list repeats the same
    // values, and a report that prints the page count lays every row out twice.
    std::map<std::pair<const Object *, bool>, QHash<QString, qreal>> m_heights;
    // Local times read from data sets, as the script engine answers them (ReadField).
    std::map<std::pair<qint64, int>, QDateTime> m_localTimes;
};

// ---- compiling ----

bool Engine::Run::Compile(QString *error)
{
    for (const auto &page : m_document.pages) {
        for (const auto &band : page->bands) {
            CompiledBand &compiled = m_bands[band.get()];
            if (band->kind == BandKind::GroupHeader && !band->condition.trimmed().isEmpty()) {
                QString rewritten, message;
                const size_t before = m_calls.size();
                if (!RewriteExpression(band->condition, m_calls, &rewritten, &message) ||
                    (compiled.condition = m_js.Compile(rewritten, &message)) < 0) {
                    *error = QStringLiteral("“%1”：分组条件 [%2] 不是有效的表达式：%3")
                                 .arg(band->name, band->condition, message);
                    return false;
                }
                if (m_calls.size() != before) {
                    *error = QStringLiteral("“%1”：分组条件 [%2] 中不能使用统计函数")
                                 .arg(band->name, band->condition);
                    return false;
                }
            }
            if (band->kind == BandKind::MasterData && !band->filter.trimmed().isEmpty() &&
                (compiled.filter =
                     CompilePlain(band->filter, band->name, QStringLiteral("筛选条件"), true, error)) < 0)
                return false;
            for (const auto &object : band->objects) {
                CompiledObject compiledObject{object.get(), {}};
                if (object->kind == ObjectKind::Text || object->kind == ObjectKind::Barcode) {
                    const size_t before = m_calls.size();
                    if (!CompileText(*page, *band, *object, compiledObject, error))
                        return false;
                    compiled.usesAggregates = compiled.usesAggregates || m_calls.size() != before;
                    compiled.usesPage = compiled.usesPage || PageReference().match(object->text).hasMatch();
                }
                struct Conditional
                {
                    const QString &source;
                    int &handle;
                    const char *what;
                    bool truth;
                };
                const Conditional conditionals[] = {
                    {object->visibleExpr, compiledObject.visible, "可见条件", true},
                    {object->colorExpr, compiledObject.color, "颜色表达式", false},
                    {object->fillExpr, compiledObject.fill, "填充色表达式", false},
                    {object->boldExpr, compiledObject.bold, "粗体条件", true},
                };
                for (const Conditional &conditional : conditionals) {
                    if (conditional.source.trimmed().isEmpty())
                        continue;
                    conditional.handle =
                        CompilePlain(conditional.source, object->name, QString::fromUtf8(conditional.what),
                                     conditional.truth, error);
                    if (conditional.handle < 0)
                        return false;
                    compiled.usesPage =
                        compiled.usesPage || PageReference().match(conditional.source).hasMatch();
                }
                compiled.objects.push_back(std::move(compiledObject));
            }
        }
    }
    return true;
}

int Engine::Run::CompilePlain(const QString &source, const QString &owner, const QString &what, bool truth,
                              QString *error)
{
    std::vector<AggregateCall> calls;
    QString rewritten, message;
    int handle = -1;
    if (RewriteExpression(source, calls, &rewritten, &message)) {
        if (!calls.empty()) {
            *error = QStringLiteral("“%1”：%2 [%3] 中不能使用统计函数").arg(owner, what, source);
            return -1;
        }
        handle = m_js.Compile(truth ? QStringLiteral("!!(%1\n)").arg(rewritten) : rewritten, &message);
    }
    if (handle < 0)
        *error = QStringLiteral("“%1”：%2 [%3] 不是有效的表达式：%4").arg(owner, what, source, message);
    return handle;
}

bool Engine::Run::CompileText(const Page &page, const Band &band, const Object &object,
                              CompiledObject &compiled, QString *error)
{
    std::vector<TextPart> parts;
    QString message;
    if (!SplitTemplateText(object.text, parts, &message)) {
        *error = QStringLiteral("“%1”：文字“%3”中%2").arg(object.name, message, object.text);
        return false;
    }
    for (const TextPart &part : parts) {
        Piece piece{part.expression, part.text, -1, {}, {}};
        if (part.expression) {
            QString rewritten;
            const size_t before = m_calls.size();
            if (!RewriteExpression(part.text, m_calls, &rewritten, &message) ||
                (piece.handle = m_js.Compile(rewritten, &message)) < 0) {
                *error = QStringLiteral("“%1”：表达式 [%2] 不是有效的表达式：%3")
                             .arg(object.name, part.text, message);
                return false;
            }
            if (!CompileAggregates(page, band, &object, before, error))
                return false;
            if (m_calls.size() == before)
                FieldReference(rewritten, piece);
        }
        compiled.pieces.push_back(piece);
    }
    return true;
}

const Band *Engine::Run::OwnerData(const Page &page, const Band &band) const
{
    const auto &bands = page.bands;
    size_t at = 0;
    while (at < bands.size() && bands[at].get() != &band)
        ++at;
    if (at == bands.size())
        return nullptr;
    if (band.kind == BandKind::MasterData)
        return &band;
    if (band.kind == BandKind::GroupHeader) {
        for (size_t i = at + 1; i < bands.size(); ++i) {
            if (bands[i]->kind == BandKind::MasterData)
                return bands[i].get();
            if (bands[i]->kind != BandKind::GroupHeader)
                return nullptr;
        }
    }
    if (band.kind == BandKind::GroupFooter) {
        for (size_t i = at; i-- > 0;) {
            if (bands[i]->kind == BandKind::MasterData)
                return bands[i].get();
            if (bands[i]->kind != BandKind::GroupFooter)
                return nullptr;
        }
    }
    return nullptr;
}

// The header a footer closes: the first footer after the data closes the innermost group.
// Footers beyond the number of groups close the data band as a whole (answered nullptr).
const Band *Engine::Run::HeaderOfFooter(const Page &page, const Band &footer) const
{
    const Band *data = OwnerData(page, footer);
    if (!data)
        return nullptr;
    const auto &bands = page.bands;
    size_t at = 0;
    while (bands[at].get() != data)
        ++at;
    std::vector<const Band *> headers;
    for (size_t i = at; i-- > 0 && bands[i]->kind == BandKind::GroupHeader;)
        headers.push_back(bands[i].get()); // innermost first
    size_t j = 0;
    for (size_t i = at + 1; i < bands.size() && bands[i]->kind == BandKind::GroupFooter; ++i, ++j)
        if (bands[i].get() == &footer)
            return j < headers.size() ? headers[j] : nullptr;
    return nullptr;
}

bool Engine::Run::CompileAggregates(const Page &page, const Band &band, const Object *owner, size_t from,
                                    QString *error)
{
    for (size_t i = from; i < m_calls.size(); ++i) {
        AggregateState state;
        state.call = m_calls[i];
        state.owner = owner;
        const QString where = owner ? owner->name : band.name;
        if (!state.call.argument.isEmpty()) {
            QString message;
            state.argument = m_js.Compile(state.call.argument, &message);
            if (state.argument < 0) {
                *error = QStringLiteral("“%1”：%2 的参数 [%3] 不是有效的表达式：%4")
                             .arg(where, state.call.function, state.call.argument, message);
                return false;
            }
        }
        if (!state.call.band.isEmpty()) {
            for (const auto &candidate : page.bands)
                if (candidate->kind == BandKind::MasterData &&
                    (candidate->name.compare(state.call.band, Qt::CaseInsensitive) == 0 ||
                     candidate->dataSet.compare(state.call.band, Qt::CaseInsensitive) == 0))
                    state.dataBand = candidate.get();
            if (!state.dataBand) {
                *error = QStringLiteral("“%1”：%2 指定的数据带“%3”不存在")
                             .arg(where, state.call.function, state.call.band);
                return false;
            }
        } else if ((state.dataBand = OwnerData(page, band)) == nullptr) {
            // The data band whose data set the argument reads, else the first one.
            for (const auto &candidate : page.bands) {
                if (candidate->kind != BandKind::MasterData)
                    continue;
                if (!state.dataBand)
                    state.dataBand = candidate.get();
                const QRegularExpression reads(QStringLiteral("(^|[^\\w.])%1\\s*[.\\[]")
                                                   .arg(QRegularExpression::escape(candidate->dataSet)),
                                               QRegularExpression::CaseInsensitiveOption);
                if (!candidate->dataSet.isEmpty() && reads.match(state.call.argument).hasMatch()) {
                    state.dataBand = candidate.get();
                    break;
                }
            }
        }
        switch (band.kind) {
        case BandKind::ReportTitle:
            state.scope = AggregateScope::Final;
            break;
        case BandKind::PageFooter:
        case BandKind::ColumnFooter:
            state.scope = AggregateScope::Page;
            break;
        case BandKind::GroupHeader:
            state.scope = AggregateScope::Group;
            state.resetBand = &band;
            break;
        case BandKind::GroupFooter: {
            state.scope = AggregateScope::Group;
            const Band *header = HeaderOfFooter(page, band);
            state.resetBand = header ? header : state.dataBand;
            break;
        }
        default:
            state.scope = AggregateScope::Running;
            break;
        }
        m_aggregates.push_back(std::move(state));
    }
    return true;
}

// ---- evaluation ----

QVariant Engine::Run::EvaluateHandle(int handle, const QString &source, const QString &owner)
{
    QString message;
    QVariant value = m_js.Evaluate(handle, &message);
    if (!message.isEmpty() && m_failure.isEmpty())
        m_failure = QStringLiteral("“%1”：表达式 [%2] 运行出错：%3").arg(owner, source, message);
    return value;
}

QString Engine::Run::Evaluate(const CompiledObject &compiled, QVariant *single)
{
    if (single && compiled.pieces.size() == 1 && compiled.pieces.front().expression) {
        const Piece &piece = compiled.pieces.front();
        QVariant value;
        if (!ReadField(piece, value))
            value = EvaluateHandle(piece.handle, piece.text, compiled.object->name);
        *single = value;
        return FormatValue(value, compiled.object->format);
    }
    QString text;
    for (const Piece &piece : compiled.pieces) {
        if (!piece.expression) {
            text += piece.text;
            continue;
        }
        QVariant value;
        if (!ReadField(piece, value))
            value = EvaluateHandle(piece.handle, piece.text, compiled.object->name);
        text += FormatValue(value, compiled.object->format);
    }
    return text;
}

// Recognises "name.field" where name is a bound data set, as the script's scope would resolve
// it (names starting with two underscores and the words of the language stay with the script).
void Engine::Run::FieldReference(const QString &expression, Piece &piece)
{
    static const QRegularExpression reference(
        QStringLiteral("^\\s*([\\p{L}_$][\\p{L}\\p{N}_$]*)\\s*\\.\\s*([\\p{L}_$][\\p{L}\\p{N}_$]*)\\s*$"));
    static const QStringList reserved{
        QStringLiteral("this"),  QStringLiteral("new"),    QStringLiteral("typeof"),
        QStringLiteral("void"),  QStringLiteral("delete"), QStringLiteral("null"),
        QStringLiteral("true"),  QStringLiteral("false"),  QStringLiteral("function"),
        QStringLiteral("class"), QStringLiteral("super"),  QStringLiteral("import"),
        QStringLiteral("in"),    QStringLiteral("return"), QStringLiteral("arguments")};
    const QRegularExpressionMatch match = reference.match(expression);
    if (!match.hasMatch())
        return;
    const QString name = match.captured(1);
    if (name.startsWith(QLatin1String("__")) || reserved.contains(name) ||
        m_engine.KindOf(name) != NameKind::DataSet ||
        (!m_engine.userDataSetName.isEmpty() &&
         m_engine.userDataSetName.compare(name, Qt::CaseInsensitive) == 0))
        return;
    piece.dataSet = name;
    piece.field = match.captured(2);
}

// The value of a field reference as the script would answer it. False leaves the piece to the
// script engine: not a field reference, a failure to be reported as the script reports it, or
// a kind of value the script engine would convert.
bool Engine::Run::ReadField(const Piece &piece, QVariant &value)
{
    if (piece.dataSet.isEmpty())
        return false;
    try {
        value = m_engine.Field(piece.dataSet, piece.field);
    } catch (const std::exception &) {
        return false;
    }
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return true;
    case QMetaType::QDateTime: {
        // The script engine keeps a date as milliseconds since the epoch and answers it in
        // local time. A list repeats its dates, and each conversion asks the system for the
        // time zone, so local times are converted once.
        const QDateTime read = value.toDateTime();
        if (!read.isValid())
            return true;
        if (read.timeSpec() != Qt::LocalTime) {
            value = QDateTime::fromMSecsSinceEpoch(read.toMSecsSinceEpoch());
            return true;
        }
        const std::pair<qint64, int> wallClock{read.date().toJulianDay(), read.time().msecsSinceStartOfDay()};
        auto known = m_localTimes.find(wallClock);
        if (known == m_localTimes.end())
            known = m_localTimes.emplace(wallClock, QDateTime::fromMSecsSinceEpoch(read.toMSecsSinceEpoch()))
                        .first;
        value = known->second;
        return true;
    }
    default:
        return false;
    }
}

bool Engine::Run::Truth(int handle, const QString &source, const QString &owner)
{
    return EvaluateHandle(handle, source, owner).toBool();
}

void Engine::Run::ApplyColour(int handle, const QString &source, const QString &owner, QColor &colour)
{
    const QVariant value = EvaluateHandle(handle, source, owner);
    const QString text = value.isValid() && !value.isNull() ? value.toString().trimmed() : QString();
    if (text.isEmpty())
        return;
    const QColor read = QColor::fromString(text);
    if (!read.isValid()) {
        if (m_failure.isEmpty())
            m_failure = QStringLiteral("“%1”：表达式 [%2] 的值“%3”不是颜色（应为 #rrggbb 或颜色名称）")
                            .arg(owner, source, text);
        return;
    }
    colour = read;
}

bool Engine::Run::Render(const Band &band, Instance &instance)
{
    instance.items.clear();
    instance.height = band.height;
    instance.kind = band.kind;
    const CompiledBand &compiled = m_bands[&band];
    std::vector<QRectF> designed;
    for (const CompiledObject &object : compiled.objects) {
        const Object &source = *object.object;
        if (object.visible >= 0 && !Truth(object.visible, source.visibleExpr, source.name))
            continue;
        Object item = source;
        if (item.kind == ObjectKind::Text)
            item.text = Evaluate(object, &item.value);
        else if (item.kind == ObjectKind::Barcode)
            item.text = Evaluate(object);
        if (object.color >= 0)
            ApplyColour(object.color, source.colorExpr, source.name, item.color);
        if (object.fill >= 0)
            ApplyColour(object.fill, source.fillExpr, source.name, item.fill);
        if (object.bold >= 0)
            item.font.bold = Truth(object.bold, source.boldExpr, source.name);
        if (band.canGrow && item.kind == ObjectKind::Text && item.wordWrap) {
            const qreal needed = MeasuredHeight(source, item);
            if (needed > item.rect.height())
                item.rect.setHeight(needed);
        }
        designed.push_back(source.rect.normalized());
        instance.items.push_back(std::move(item));
    }
    if (band.canGrow)
        Stretch(band.height, designed, instance);
    return m_failure.isEmpty();
}

qreal Engine::Run::MeasuredHeight(const Object &source, const Object &item)
{
    QHash<QString, qreal> &heights = m_heights[{&source, item.font.bold}];
    if (const auto known = heights.constFind(item.text); known != heights.constEnd())
        return *known;
    const qreal height = TextHeight(item, item.text);
    heights.insert(item.text, height);
    return height;
}

// After texts have grown: what lay below a grown object moves down by as much as it grew,
// and what reached the band's bottom edge follows the new edge, so that the cells of a row
// keep one height and their frames meet.
void Engine::Run::Stretch(qreal designHeight, const std::vector<QRectF> &designed, Instance &instance) const
{
    std::vector<Object> &items = instance.items;
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return designed[a].top() < designed[b].top(); });
    for (size_t k = 0; k < order.size(); ++k) {
        const QRectF &mine = designed[order[k]];
        qreal shift = 0;
        for (size_t m = 0; m < k; ++m) {
            const QRectF &above = designed[order[m]];
            if (above.bottom() <= mine.top() + Touch && above.height() > Touch &&
                Overlap(above.left(), above.right(), mine.left(), mine.right()))
                shift = std::max(shift, items[order[m]].rect.normalized().bottom() - above.bottom());
        }
        items[order[k]].rect.translate(0, shift);
    }
    qreal height = designHeight;
    for (const Object &item : items)
        height = std::max(height, item.rect.normalized().bottom());
    if (height > designHeight + Touch) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (designed[i].bottom() < designHeight - Touch)
                continue;
            QRectF &rect = items[i].rect;
            if (designed[i].height() <= Touch)
                rect.moveTop(height); // a rule along the bottom edge
            else if (rect.height() >= 0)
                rect.setBottom(height);
            else
                rect.setTop(height);
        }
    }
    instance.height = height;
}

void Engine::Run::Accumulate(const Band &dataBand)
{
    for (AggregateState &state : m_aggregates) {
        if (state.dataBand != &dataBand)
            continue;
        Accumulator &acc = state.accumulator;
        if (state.argument < 0) {
            ++acc.count;
            continue;
        }
        const QVariant value = EvaluateHandle(state.argument, state.call.argument,
                                              state.owner ? state.owner->name : dataBand.name);
        if (!value.isValid() || value.isNull() ||
            (value.typeId() == QMetaType::QString && value.toString().isEmpty()))
            continue;
        ++acc.count;
        bool numeric = false;
        const double number = value.toDouble(&numeric);
        if (numeric)
            acc.sum += number;
        if (!acc.min.isValid() || Less(value, acc.min))
            acc.min = value;
        if (!acc.max.isValid() || Less(acc.max, value))
            acc.max = value;
    }
}

void Engine::Run::ResetGroup(const Band &band)
{
    for (AggregateState &state : m_aggregates)
        if (state.scope == AggregateScope::Group && state.resetBand == &band)
            state.accumulator = Accumulator();
}

TDataSet *Engine::Run::DataSetOfName(const QString &name) const
{
    for (const Binding &binding : m_engine.dataSets)
        if (binding.name.compare(name, Qt::CaseInsensitive) == 0)
            return binding.dataSet;
    return nullptr;
}

// ---- flow ----

bool Engine::Run::Layout()
{
    m_pageNumber = 0;
    m_line = 0;
    m_rows.clear();
    m_lastRow = PlacedRow();
    for (AggregateState &state : m_aggregates)
        state.accumulator = Accumulator();
    for (const auto &page : m_document.pages)
        if (!LayoutPage(*page))
            return false;
    return m_failure.isEmpty();
}

bool Engine::Run::LayoutPage(const Page &page)
{
    m_page = &page;
    StartPage(true);
    for (size_t i = 0; i < page.bands.size() && m_failure.isEmpty(); ++i)
        if (page.bands[i]->kind == BandKind::MasterData)
            RunData(page, i);
    if (const Band *columnFooter = page.FindBand(BandKind::ColumnFooter)) {
        PlaceFlowing(*columnFooter);
        m_columnFooterPlaced = true;
    }
    if (const Band *summary = page.FindBand(BandKind::ReportSummary)) {
        if (summary->startNewPage)
            Break();
        PlaceSummary(*summary);
    }
    FinishPage();
    return m_failure.isEmpty();
}

bool Engine::Run::Advance()
{
    ++m_rowsDone;
    if (m_engine.progress && !m_engine.progress(m_rowsDone, m_rowsTotal, int(m_engine.pages.size()))) {
        m_engine.cancelled = true;
        if (m_failure.isEmpty())
            m_failure = QStringLiteral("报表的准备已被取消。");
        return false;
    }
    return true;
}

void Engine::Run::RunData(const Page &page, size_t index)
{
    const Band &band = *page.bands[index];
    std::vector<const Band *> headers; // outermost first
    for (size_t i = index; i-- > 0 && page.bands[i]->kind == BandKind::GroupHeader;)
        headers.insert(headers.begin(), page.bands[i].get());
    std::vector<const Band *> footers; // innermost first
    for (size_t i = index + 1; i < page.bands.size() && page.bands[i]->kind == BandKind::GroupFooter; ++i)
        footers.push_back(page.bands[i].get());

    ResetGroup(band);
    TDataSet *dataSet = DataSetOf(band);
    if (!dataSet || !dataSet->Active())
        return;
    const int rowCount = dataSet->RecordCount();
    std::vector<int> order;
    if (!OrderRows(band, *dataSet, order))
        return;
    const int groups = int(headers.size());
    const int filter = m_bands[&band].filter;
    std::vector<QVariant> keys(static_cast<size_t>(groups));
    m_line = 0;
    int printed = -1; // the last row printed; rows the filter leaves out are skipped
    for (int k = 0; k < rowCount && m_failure.isEmpty(); ++k) {
        const int row = order[size_t(k)];
        if (!Advance())
            break;
        m_rows[dataSet] = row;
        if (filter >= 0 && (!Truth(filter, band.filter, band.name) || !m_failure.isEmpty()))
            continue;
        std::vector<QVariant> newKeys(static_cast<size_t>(groups));
        for (int level = 0; level < groups; ++level) {
            const int condition = m_bands[headers[size_t(level)]].condition;
            if (condition >= 0)
                newKeys[size_t(level)] = EvaluateHandle(condition, headers[size_t(level)]->condition,
                                                        headers[size_t(level)]->name);
        }
        int changed = printed < 0 ? 0 : groups;
        for (int level = 0; printed >= 0 && level < groups; ++level) {
            if (!SameKey(keys[size_t(level)], newKeys[size_t(level)])) {
                changed = level;
                break;
            }
        }
        if (printed >= 0 && changed < groups) {
            // Footers show the group that ends, so they read the row before.
            m_rows[dataSet] = printed;
            PrintFooters(footers, groups, groups - 1, changed);
            m_rows[dataSet] = row;
        }
        for (int level = changed; level < groups && m_failure.isEmpty(); ++level) {
            const Band &header = *headers[size_t(level)];
            ResetGroup(header);
            if (header.startNewPage && printed >= 0)
                Break();
            PlaceFlowing(header);
        }
        if (changed < groups)
            m_line = 0;
        keys = std::move(newKeys);
        if (band.startNewPage && printed >= 0)
            Break();
        ++m_line;
        PlaceFlowing(band, &band);
        printed = row;
    }
    if (printed >= 0 && m_failure.isEmpty()) {
        m_rows[dataSet] = printed;
        PrintFooters(footers, groups, groups - 1, 0);
        for (size_t j = size_t(groups); j < footers.size(); ++j)
            PlaceFlowing(*footers[j]);
    }
    m_rows.erase(dataSet);
}

// The rows of a data band in the order its orderBy names (stable: equal rows keep the data
// set's order). False, with the failure set, when a field is not in the data set.
bool Engine::Run::OrderRows(const Band &band, const TDataSet &dataSet, std::vector<int> &order)
{
    order.resize(size_t(dataSet.RecordCount()));
    std::iota(order.begin(), order.end(), 0);
    struct Key
    {
        int field;
        bool descending;
    };
    std::vector<Key> keys;
    for (const QString &part : band.orderBy.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        QStringList words = part.simplified().split(QLatin1Char(' '));
        const bool descending =
            words.size() > 1 && words.last().compare(QLatin1String("desc"), Qt::CaseInsensitive) == 0;
        const TField *field = dataSet.FindField(words.first());
        if (!field || words.size() > 2 ||
            (words.size() == 2 && !descending &&
             words.last().compare(QLatin1String("asc"), Qt::CaseInsensitive) != 0)) {
            m_failure = QStringLiteral("数据带“%1”的排序“%2”无效：数据集 %3 "
                                       "中没有字段“%4”，或写法不对（应为“字段”或“字段 desc”）。")
                            .arg(band.name, part.trimmed(), band.dataSet, words.first());
            return false;
        }
        keys.push_back({field->Index(), descending});
    }
    if (keys.empty())
        return true;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (const Key &key : keys) {
            const QVariant va = dataSet.ValueAt(a, key.field), vb = dataSet.ValueAt(b, key.field);
            if (SameKey(va, vb))
                continue;
            return key.descending ? Less(vb, va) : Less(va, vb);
        }
        return false;
    });
    return true;
}

void Engine::Run::PrintFooters(const std::vector<const Band *> &footers, int groups, int fromLevel,
                               int toLevel)
{
    for (int level = fromLevel; level >= toLevel && m_failure.isEmpty(); --level) {
        const size_t j = size_t(groups - 1 - level);
        if (j < footers.size())
            PlaceFlowing(*footers[j]);
    }
}

void Engine::Run::StartPage(bool firstOfTemplatePage)
{
    m_engine.pages.push_back({m_page->PrintedSize(), {}, {}});
    ++m_pageNumber;
    m_firstOfTemplatePage = firstOfTemplatePage;
    for (AggregateState &state : m_aggregates)
        if (state.scope == AggregateScope::Page)
            state.accumulator = Accumulator();
    m_content = m_page->ContentRect();
    m_y = m_content.top();
    m_fill = ColumnFill();
    m_columnFooterPlaced = false;
    if (firstOfTemplatePage)
        if (const Band *title = m_page->FindBand(BandKind::ReportTitle))
            PlaceFixed(*title);
    const Band *header = m_page->FindBand(BandKind::PageHeader);
    if (header && (!firstOfTemplatePage || header->printOnFirstPage))
        PlaceFixed(*header);
    if (const Band *columnHeader = m_page->FindBand(BandKind::ColumnHeader))
        PlaceFixed(*columnHeader);
    const Band *footer = m_page->FindBand(BandKind::PageFooter);
    m_footerShown = footer && (!firstOfTemplatePage || footer->printOnFirstPage);
    m_bodyTop = m_y;
}

void Engine::Run::FinishPage()
{
    CloseColumns();
    if (const Band *columnFooter = m_page->FindBand(BandKind::ColumnFooter);
        columnFooter && !m_columnFooterPlaced) {
        PlaceFixed(*columnFooter);
        m_columnFooterPlaced = true;
    }
    if (m_footerShown) {
        const Band &footer = *m_page->FindBand(BandKind::PageFooter);
        Instance instance;
        if (Render(footer, instance))
            Put(instance, m_content.bottom() - instance.height);
    }
}

void Engine::Run::Break()
{
    CloseColumns();
    if (m_y <= m_bodyTop + 1e-6)
        return;
    FinishPage();
    StartPage(false);
}

qreal Engine::Run::Limit() const
{
    qreal limit = m_content.bottom();
    if (m_footerShown)
        limit -= m_page->FindBand(BandKind::PageFooter)->height;
    const Band *columnFooter = m_page->FindBand(BandKind::ColumnFooter);
    if (columnFooter && !m_columnFooterPlaced)
        limit -= columnFooter->height;
    return limit;
}

void Engine::Run::PlaceFixed(const Band &band)
{
    Instance instance;
    if (Render(band, instance)) {
        Put(instance, m_y);
        m_y += instance.height;
    }
}

// The height a band takes before it is placed: its designed height, or for a band that grows
// the height of its rendering (kept in `instance`, `rendered` then true). False on failure.
bool Engine::Run::Measure(const Band &band, Instance &instance, bool &rendered, qreal &height)
{
    rendered = false;
    height = band.height;
    if (!band.canGrow)
        return true;
    if (!Render(band, instance))
        return false;
    rendered = true;
    height = instance.height;
    return true;
}

// Places a band in the flow of the page, moving it whole to a new page when it does not fit.
// A data row is counted into the aggregates only once its page is known, so that page totals
// hold the rows printed on the page.
void Engine::Run::PlaceFlowing(const Band &band, const Band *dataRow)
{
    if (dataRow && band.columns > 1) {
        PlaceInColumns(band, *dataRow);
        return;
    }
    CloseColumns();
    Instance instance;
    bool rendered = false;
    qreal height = 0;
    if (!Measure(band, instance, rendered, height))
        return;
    const CompiledBand &compiled = m_bands[&band];
    if (m_y + height > Limit() + 1e-6 && m_y > m_bodyTop + 1e-6) {
        // A row taller than a whole page begins where it is when a third of the page is
        // left; any other row moves whole to the next page.
        const qreal pageRoom = Limit() - m_bodyTop;
        if (height <= pageRoom || Limit() - m_y < pageRoom / 3) {
            FinishPage();
            StartPage(false);
            rendered = rendered && !compiled.usesPage;
        }
    }
    if (dataRow) {
        Accumulate(*dataRow);
        rendered = rendered && !compiled.usesAggregates;
    }
    if (!rendered && !Render(band, instance))
        return;
    if (m_y + instance.height > Limit() + 1e-6) {
        m_lastRow = PlacedRow();
        PutAcrossPages(std::move(instance));
        return;
    }
    if (dataRow)
        m_lastRow = {m_engine.pages.size() - 1, m_engine.pages.back().items.size(), m_y, instance.height};
    Put(instance, m_y);
    m_y += instance.height;
}

// The summary after the last row. When it does not fit below that row, the row goes to the
// next page with it (unless it is the page's only row), so that no page holds the headers and
// the summary alone.
void Engine::Run::PlaceSummary(const Band &summary)
{
    CloseColumns();
    const PlacedRow row = m_lastRow;
    Instance measured;
    bool rendered = false;
    qreal height = 0;
    if (!Measure(summary, measured, rendered, height))
        return;
    const bool alone = m_y + height > Limit() + 1e-6 && m_y > m_bodyTop + 1e-6;
    const bool lastOnThisPage = row.page == m_engine.pages.size() - 1 &&
                                std::abs(row.top + row.height - m_y) < 1e-6 && row.top > m_bodyTop + 1e-6;
    if (alone && lastOnThisPage && row.top + row.height + height > Limit() + 1e-6) {
        PreparedPage &page = m_engine.pages.back();
        std::vector<Object> items(std::make_move_iterator(page.items.begin() + std::ptrdiff_t(row.from)),
                                  std::make_move_iterator(page.items.end()));
        std::vector<BandKind> kinds(page.bands.begin() + std::ptrdiff_t(row.from), page.bands.end());
        page.items.resize(row.from);
        page.bands.resize(row.from);
        m_y = row.top;
        FinishPage();
        StartPage(false);
        PreparedPage &next = m_engine.pages.back();
        for (size_t i = 0; i < items.size(); ++i) {
            items[i].rect.translate(0, m_y - row.top);
            next.items.push_back(std::move(items[i]));
            next.bands.push_back(kinds[i]);
        }
        m_y += row.height;
    }
    m_lastRow = PlacedRow();
    PlaceFlowing(summary);
}

// A band taller than the room left goes on over as many pages as it needs, each page with its
// headers: its texts break between lines, frames and lines are cut at the page's edge and go
// on, and what cannot be cut (a picture, a barcode) moves to the next page whole. Nothing is
// left out; an object taller than a whole page is shrunk to the page, marked, and named in the
// report's notes.
void Engine::Run::PutAcrossPages(Instance instance)
{
    while (m_y + instance.height > Limit() + 1e-6 && m_failure.isEmpty()) {
        const qreal room = Limit() - m_y;
        const bool atTop = m_y <= m_bodyTop + 1e-6;
        Instance rest;
        if (SplitInstance(instance, room, rest)) {
            Put(instance, m_y);
            m_y += instance.height;
            instance = std::move(rest);
        } else if (atTop) {
            if (!ShrinkToPage(instance, room))
                break; // a single line taller than the page: drawn cut, as noted
            continue;
        }
        FinishPage();
        StartPage(false);
    }
    Put(instance, m_y);
    m_y += instance.height;
}

// Cuts `instance` at `room`: it keeps what shows above, `rest` gets what goes on below. False
// (and `instance` unchanged) when nothing at all would show above the edge.
bool Engine::Run::SplitInstance(Instance &instance, qreal room, Instance &rest)
{
    rest = Instance();
    rest.kind = instance.kind;
    std::vector<Object> head;
    bool progress = false;
    // The rest is what is left of the band, or more where a text's remaining lines need more
    // (a line does not break across the edge) or an object moved on whole.
    qreal restHeight = instance.height - room;
    for (const Object &item : instance.items) {
        const QRectF r = item.rect.normalized();
        if (r.bottom() <= room + Touch) {
            head.push_back(item);
            progress = true;
            continue;
        }
        Object below = item;
        if (r.top() >= room - Touch) {
            below.rect.translate(0, -room);
            rest.items.push_back(std::move(below));
            continue;
        }
        // Across the edge.
        Object above = item;
        switch (item.kind) {
        case ObjectKind::Text: {
            const TextSplit split = SplitText(item, item.text, room - r.top());
            above.rect = QRectF(r.left(), r.top(), r.width(), room - r.top());
            above.text = split.shown;
            above.value = below.value = QVariant();
            below.rect = QRectF(r.left(), 0, r.width(), r.bottom() - room);
            below.text = split.rest;
            progress = progress || !split.shown.isEmpty();
            if (!split.rest.isEmpty())
                restHeight = std::max(restHeight, TextHeight(below, below.text));
            head.push_back(std::move(above));
            break;
        }
        case ObjectKind::Line: {
            // Cut where it crosses the edge, along its slope.
            const QRectF &d = item.rect;
            const QPointF top = d.height() >= 0 ? d.topLeft() : d.bottomRight();
            const QPointF bottom = d.height() >= 0 ? d.bottomRight() : d.topLeft();
            const qreal t = (room - top.y()) / (bottom.y() - top.y());
            const QPointF cut(top.x() + (bottom.x() - top.x()) * t, room);
            above.rect = QRectF(top, cut);
            below.rect = QRectF(cut - QPointF(0, room), bottom - QPointF(0, room));
            head.push_back(std::move(above));
            progress = true;
            break;
        }
        case ObjectKind::Rect:
            above.rect = QRectF(r.left(), r.top(), r.width(), room - r.top());
            below.rect = QRectF(r.left(), 0, r.width(), r.bottom() - room);
            head.push_back(std::move(above));
            progress = true;
            break;
        case ObjectKind::Picture:
        case ObjectKind::Barcode:
            below.rect = QRectF(r.left(), 0, r.width(), r.height());
            restHeight = std::max(restHeight, r.height());
            break;
        }
        rest.items.push_back(std::move(below));
    }
    if (!progress)
        return false;
    // What reached the band's bottom edge reaches the rest's bottom edge too, so that the
    // cells of a row keep one height and their frames meet.
    for (Object &item : rest.items) {
        if (item.kind == ObjectKind::Picture || item.kind == ObjectKind::Barcode)
            continue;
        const QRectF r = item.rect.normalized();
        if (r.height() > Touch && r.bottom() >= instance.height - room - Touch) {
            if (item.rect.height() >= 0)
                item.rect.setBottom(restHeight);
            else
                item.rect.setTop(restHeight);
        }
    }
    rest.height = restHeight;
    instance.items = std::move(head);
    instance.height = room;
    return true;
}

// On a fresh page, objects that cannot be cut and are taller than the room are shrunk into
// it, each with a mark, and the report's notes name the row. False when none was.
bool Engine::Run::ShrinkToPage(Instance &instance, qreal room)
{
    bool shrunk = false;
    std::vector<Object> marks;
    for (Object &item : instance.items) {
        const QRectF r = item.rect.normalized();
        if ((item.kind != ObjectKind::Picture && item.kind != ObjectKind::Barcode) ||
            r.bottom() <= room + Touch)
            continue;
        const qreal top = std::min(r.top(), room / 2);
        item.rect = QRectF(r.left(), top, r.width(), room - top);
        Object mark;
        mark.kind = ObjectKind::Text;
        mark.name = item.name;
        mark.text = QStringLiteral("（已缩小）");
        mark.font.size = 7;
        mark.color = Qt::red;
        mark.alignment = Qt::AlignRight | Qt::AlignBottom;
        mark.rect = QRectF(item.rect.right() - 20, item.rect.bottom() - 4, 20, 4);
        marks.push_back(std::move(mark));
        m_engine.notes << QStringLiteral("第 %1 页：第 %2 行的“%3”高于一页，已缩小到一页之内。")
                              .arg(m_pageNumber)
                              .arg(m_line)
                              .arg(item.name);
        shrunk = true;
    }
    for (Object &mark : marks)
        instance.items.push_back(std::move(mark));
    if (!shrunk)
        m_engine.notes << QStringLiteral("第 %1 页：第 %2 行的一行文字高于一页，只能显示其一部分。")
                              .arg(m_pageNumber)
                              .arg(m_line);
    return shrunk;
}

// A row of a data band with columns goes into the next column: across, the next column of the
// line (a new line below the tallest row of the last one when the line is full); down, below
// the row before in the same column (the next column, or page, when the column is full).
void Engine::Run::PlaceInColumns(const Band &band, const Band &dataRow)
{
    Instance instance;
    bool rendered = false;
    qreal height = 0;
    if (!Measure(band, instance, rendered, height))
        return;
    const CompiledBand &compiled = m_bands[&band];
    const qreal step = band.ColumnWidthWithin(m_content.width()) + band.columnGap;
    bool newPage = false;
    const auto freshPage = [&] {
        FinishPage();
        StartPage(false);
        newPage = true;
    };
    if (m_fill.band != &band) {
        CloseColumns();
        m_fill = {&band, -1, m_y, m_y, m_y};
    }
    qreal top = 0;
    if (!band.downThenAcross) {
        if (m_fill.column < 0 || m_fill.column + 1 >= band.columns) {
            CloseColumns();
            if (m_y + height > Limit() + 1e-6 && m_y > m_bodyTop + 1e-6)
                freshPage();
            m_fill = {&band, 0, m_y, m_y, m_y};
        } else {
            ++m_fill.column;
        }
        top = m_fill.top;
    } else {
        m_fill.column = std::max(m_fill.column, 0);
        if (m_fill.y + height > Limit() + 1e-6 && m_fill.y > m_fill.top + 1e-6) {
            if (m_fill.column + 1 < band.columns) {
                ++m_fill.column;
                m_fill.y = m_fill.top;
            } else {
                freshPage();
                m_fill = {&band, 0, m_y, m_y, m_y};
            }
        }
        top = m_fill.y;
    }
    rendered = rendered && !(newPage && compiled.usesPage);
    Accumulate(dataRow);
    rendered = rendered && !compiled.usesAggregates;
    if (!rendered && !Render(band, instance))
        return;
    Put(instance, top, m_fill.column * step);
    m_fill.y = top + instance.height;
    m_fill.bottom = std::max(m_fill.bottom, top + instance.height);
}

// Ends a line of columns: what follows goes below its tallest row.
void Engine::Run::CloseColumns()
{
    if (!m_fill.band)
        return;
    m_y = std::max(m_y, m_fill.bottom);
    m_fill = ColumnFill();
}

void Engine::Run::Put(const Instance &instance, qreal top, qreal left)
{
    PreparedPage &page = m_engine.pages.back();
    for (Object item : instance.items) {
        item.rect.translate(m_content.left() + left, top);
        page.items.push_back(std::move(item));
        page.bands.push_back(instance.kind);
    }
}

// ---- engine ----

Engine::Engine() = default;
Engine::~Engine() = default;

bool Engine::Prepare(const Document &document, QString *error)
{
    pages.clear();
    notes.clear();
    cancelled = false;
    if (const QString problem = GeometryProblem(document); !problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    Run run(*this, document);
    m_run = &run;
    struct Detach
    {
        Run *&run;
        ~Detach() { run = nullptr; }
    } detach{m_run};

    QString message;
    if (!run.m_js.RunScript(document.script, &message)) {
        if (error)
            *error = QStringLiteral("报表的脚本无法运行：%1").arg(message);
        return false;
    }
    if (!run.Compile(&message)) {
        if (error)
            *error = message;
        return false;
    }
    for (const auto &page : document.pages)
        for (const auto &band : page->bands)
            if (band->kind == BandKind::MasterData)
                if (TDataSet *set = run.DataSetOfName(band->dataSet); set && set->Active())
                    run.m_rowsTotal += set->RecordCount();
    run.m_now = QDateTime::currentDateTime();
    bool ok = run.Layout();
    if (ok && run.m_needsSecondPass) {
        // The first pass counted the pages and the totals that the second one prints.
        run.m_totalPages = int(pages.size());
        for (auto &state : run.m_aggregates)
            state.final = Aggregate(int(&state - run.m_aggregates.data()));
        run.m_pass = 2;
        run.m_rowsTotal *= 2;
        pages.clear();
        notes.clear();
        ok = run.Layout();
    }
    if (!ok) {
        pages.clear();
        if (error)
            *error = run.m_failure;
        return false;
    }
    return true;
}

Resolver::NameKind Engine::KindOf(const QString &name)
{
    for (const QString &builtIn : BuiltIns)
        if (builtIn.compare(name, Qt::CaseInsensitive) == 0)
            return NameKind::Value;
    if (!userDataSetName.isEmpty() && userDataSetName.compare(name, Qt::CaseInsensitive) == 0)
        return NameKind::DataSet;
    for (const Binding &binding : dataSets)
        if (binding.name.compare(name, Qt::CaseInsensitive) == 0)
            return NameKind::DataSet;
    for (const Function &function : functions)
        if (function.name.compare(name, Qt::CaseInsensitive) == 0)
            return NameKind::Function;
    return NameKind::None;
}

QVariant Engine::Value(const QString &name)
{
    if (m_run) {
        if (name.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
            return QDateTime(m_run->m_now.date(), QTime(0, 0));
        if (name.compare(QLatin1String("Time"), Qt::CaseInsensitive) == 0)
            return FormatDateTime(QStringLiteral("hh:nn:ss"), m_run->m_now, DatePicture::AsWritten);
        if (name.compare(QLatin1String("Page"), Qt::CaseInsensitive) == 0)
            return m_run->m_pageNumber;
        if (name.compare(QLatin1String("Line"), Qt::CaseInsensitive) == 0)
            return m_run->m_line;
        if (name.compare(QLatin1String("TotalPages"), Qt::CaseInsensitive) == 0) {
            if (m_run->m_pass == 1)
                m_run->m_needsSecondPass = true;
            return m_run->m_totalPages;
        }
    }
    if (getValue) {
        bool handled = false;
        QVariant value = getValue(name, handled);
        if (handled)
            return value;
    }
    return {};
}

QVariant Engine::Field(const QString &dataSet, const QString &fieldName)
{
    if (!userDataSetName.isEmpty() && userDataSetName.compare(dataSet, Qt::CaseInsensitive) == 0)
        return userValue ? userValue(fieldName) : QVariant();
    for (const Binding &binding : dataSets) {
        if (binding.name.compare(dataSet, Qt::CaseInsensitive) != 0)
            continue;
        TDataSet *set = binding.dataSet;
        if (!set || !set->Active())
            return {};
        const TField *field = set->FindField(fieldName);
        if (!field)
            return {};
        QVariant value;
        bool positioned = false;
        if (m_run) {
            if (const auto row = m_run->m_rows.find(set); row != m_run->m_rows.end()) {
                value = set->ValueAt(row->second, field->Index());
                positioned = true;
            }
        }
        // Outside its data band a data set shows the record its owner is on.
        if (!positioned && (set->RecNo() >= 0 || set->State() == DataSetState::Insert))
            value = field->Value();
        if ((!value.isValid() || value.isNull()) && field->IsText())
            return QString();
        return value;
    }
    return {};
}

QVariant Engine::Call(const QString &function, const QVariantList &arguments)
{
    for (const Function &candidate : functions)
        if (candidate.name.compare(function, Qt::CaseInsensitive) == 0)
            return candidate.call ? candidate.call(arguments) : QVariant();
    return {};
}

QVariant Engine::Aggregate(int index)
{
    if (!m_run || index < 0 || index >= int(m_run->m_aggregates.size()))
        return {};
    const Run::AggregateState &state = m_run->m_aggregates[size_t(index)];
    if (state.scope == AggregateScope::Final) {
        if (m_run->m_pass > 1)
            return state.final;
        m_run->m_needsSecondPass = true;
    }
    const Accumulator &acc = state.accumulator;
    const QString &function = state.call.function;
    if (function == QLatin1String("SUM"))
        return acc.sum;
    if (function == QLatin1String("COUNT"))
        return acc.count;
    if (function == QLatin1String("AVG"))
        return acc.count > 0 ? acc.sum / acc.count : 0.0;
    if (function == QLatin1String("MIN"))
        return acc.min;
    if (function == QLatin1String("MAX"))
        return acc.max;
    return {};
}

} // namespace Report
