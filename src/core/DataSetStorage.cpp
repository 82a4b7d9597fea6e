// The column storage of the data set.

#include "DataSet.h"

#include "DataSetFilter.h"
#include "DataSetStorage.h"
#include "Exceptions.h"

#include <QChar>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <thread>

using namespace DataSetValues;

// ---- storage ----

TDataSet::Storage::Storage(const std::vector<std::unique_ptr<TField>> &fields)
{
    // One column per field, at the field's own index, so a field's Index() also picks its column;
    // the kind and the calculated flag are read once here.
    columns.resize(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        Column &column = columns[i];
        column.field = fields[i].get();
        column.kind = fields[i]->Kind();
        column.calculated = fields[i]->Calculated();
        column.shortText = IsShortText(column.kind);
    }
}

quint32 TDataSet::Storage::AddRow()
{
    // Row numbers are quint32 everywhere in storage, so the count stops one short of wrapping.
    if (rowCount == std::numeric_limits<quint32>::max())
        throw EDatabaseError(QStringLiteral("数据集中的记录过多"));
    const quint32 row = rowCount++;
    // A row is only ever flagged as deleted here, never erased; RebuildView leaves flagged rows
    // out of the view.
    deleted.push_back(0);
    for (Column &column : columns) {
        // Calculated columns keep no cells, so their vectors stay shorter than rowCount and must
        // never be indexed by row.
        if (column.calculated)
            continue;
        // Every new cell starts null; the zero or empty value pushed below only keeps the vectors
        // in step with the row numbers and is not read while the null bit is set.
        column.nulls.push_back(true);
        switch (column.kind) {
        case FieldKind::Integer:
        case FieldKind::LargeInt:
        case FieldKind::Boolean:
        case FieldKind::DateTime:
            column.ints.push_back(0);
            break;
        case FieldKind::Float:
            column.floats.push_back(0);
            break;
        case FieldKind::String:
        case FieldKind::WideString:
        case FieldKind::Memo:
            // An empty slice at offset 0; StoreText gives the row a slice of its own on its first
            // write, since the null bit blocks the in-place path.
            column.offsets.push_back(0);
            column.lengths.push_back(0);
            break;
        case FieldKind::Blob:
            column.blobs.emplace_back();
            break;
        case FieldKind::Variant:
            column.variants.emplace_back();
            break;
        }
    }
    return row;
}

namespace {

// Texts up to this long are looked for among the column's earlier ones.
constexpr qsizetype RepeatedTextLength = 24;
// After this many texts, a column where fewer than half were repeats stops looking.
constexpr quint32 RepeatTrial = 4096;
// The distinct texts a column remembers, and the slots of its table (a power of two).
constexpr quint32 RepeatedTextLimit = 4096;
constexpr quint32 RepeatSlots = 2 * RepeatedTextLimit;

// FNV-1a over the UTF-16 units; it is only used to pick a starting slot, and equality is always
// checked on the units themselves.
quint32 TextHash(QStringView text)
{
    quint32 hash = 2166136261u;
    for (const QChar c : text)
        hash = (hash ^ c.unicode()) * 16777619u;
    return hash;
}

} // namespace

// Stores a text by one of three paths: point the row at an equal short text already in the arena,
// overwrite the row's own slice when the new text fits, or append the text at the end of the
// arena.
void TDataSet::Storage::StoreText(Column &column, quint32 row, QStringView text)
{
    // Only short-text kinds are cut to the field size; the other kinds pass 0.
    text = CutText(text, column.shortText ? column.field->Size() : 0);
    if (!column.repeats)
        column.repeats = std::make_unique<Column::Repeats>();
    Column::Repeats &repeats = *column.repeats;
    quint32 slot = 0;
    // Texts longer than 24 units skip the table entirely, but they may still reuse the row's own
    // slice below.
    const bool looking = !repeats.off && text.size() <= RepeatedTextLength;
    if (looking) {
        if (repeats.table.empty()) {
            repeats.table.assign(RepeatSlots, 0);
            repeats.tableLengths.assign(RepeatSlots, 0);
        }
        // For example, after 4096 lookups with 2000 hits, 2000 * 2 < 4096 and the column stops
        // looking.
        ++repeats.looked;
        const char16_t *arena = column.arena.data();
        // Linear probing over 8192 slots; the mask works because the slot count is a power of two.
        // At most 4096 slots are ever filled, so a probe always reaches a free slot.
        for (slot = TextHash(text) & (RepeatSlots - 1); repeats.table[slot] != 0;
             slot = (slot + 1) & (RepeatSlots - 1)) {
            // Slots store offset + 1 so that 0 can mark a free slot even for a text at offset 0.
            const quint32 offset = repeats.table[slot] - 1;
            if (repeats.tableLengths[slot] == quint32(text.size()) &&
                std::equal(text.utf16(), text.utf16() + text.size(), arena + offset)) {
                ++repeats.found;
                // Once set, this is never cleared, so in-place overwrites stop for every row of
                // the column, including rows whose slice is not shared.
                repeats.shared = true;
                column.offsets[row] = offset;
                column.SetLength(row, text.size());
                column.nulls[row] = 0;
                return;
            }
        }
        if (repeats.looked >= RepeatTrial && repeats.found * 2 < repeats.looked) {
            repeats.off = true;
            // Freeing the table leaves every slice that is already shared in place; the shared
            // flag stays set.
            repeats.table = {};
            repeats.tableLengths = {};
        }
    }
    // An edit that is not longer than the old text reuses its slice, so that repeated edits
    // of the same row do not grow the arena; not where slices may be shared.
    if (!repeats.shared && !column.IsNull(row) && text.size() <= qsizetype(column.Length(row))) {
        std::copy(text.utf16(), text.utf16() + text.size(), column.arena.begin() + column.offsets[row]);
        column.SetLength(row, text.size());
        return;
    }
    const size_t offset = column.arena.size();
    // Offsets are quint32, so the arena must stay below that limit; the check comes before the
    // arena grows.
    if (offset + size_t(text.size()) >= std::numeric_limits<quint32>::max())
        throw EDatabaseError(QStringLiteral("数据集字段 '%1' 中的文本过多").arg(column.field->FieldName()));
    column.arena.insert(column.arena.end(), text.utf16(), text.utf16() + text.size());
    column.offsets[row] = quint32(offset);
    column.SetLength(row, text.size());
    column.nulls[row] = 0;
    // The free slot the search ended on takes the new text.
    if (looking && !repeats.off && repeats.entries < RepeatedTextLimit) {
        repeats.table[slot] = quint32(offset) + 1;
        repeats.tableLengths[slot] = quint32(text.size());
        ++repeats.entries;
    }
}

// Matching types are stored directly; any other value is coerced to the column's kind first. A
// null value sets the bit and leaves stale numbers and slices in place, but Blob and Variant cells
// are emptied.
void TDataSet::Storage::Store(Column &column, quint32 row, const QVariant &value)
{
    if (column.calculated)
        return;
    if (value.isNull()) {
        column.nulls[row] = 1;
        if (column.kind == FieldKind::Blob)
            column.blobs[row] = QByteArray();
        else if (column.kind == FieldKind::Variant)
            column.variants[row] = QVariant();
        return;
    }
    const int type = value.typeId();
    switch (column.kind) {
    case FieldKind::Integer:
        if (type == QMetaType::Int) {
            column.ints[row] = *static_cast<const int *>(value.constData());
            column.nulls[row] = 0;
            return;
        }
        break;
    case FieldKind::LargeInt:
        if (type == QMetaType::LongLong) {
            column.ints[row] = *static_cast<const qlonglong *>(value.constData());
            column.nulls[row] = 0;
            return;
        }
        break;
    case FieldKind::Boolean:
        if (type == QMetaType::Bool) {
            column.ints[row] = *static_cast<const bool *>(value.constData()) ? 1 : 0;
            column.nulls[row] = 0;
            return;
        }
        break;
    case FieldKind::DateTime:
        if (type == QMetaType::QDateTime) {
            const QDateTime &dt = *static_cast<const QDateTime *>(value.constData());
            // An invalid date-time is stored as null rather than failing.
            if (!dt.isValid()) {
                column.nulls[row] = 1;
                return;
            }
            column.ints[row] = NaiveMsecs(dt);
            column.nulls[row] = 0;
            return;
        }
        break;
    case FieldKind::Float:
        if (type == QMetaType::Double) {
            column.floats[row] = *static_cast<const double *>(value.constData());
            column.nulls[row] = 0;
            return;
        }
        break;
    case FieldKind::String:
    case FieldKind::WideString:
    case FieldKind::Memo:
        if (type == QMetaType::QString) {
            StoreText(column, row, *static_cast<const QString *>(value.constData()));
            return;
        }
        break;
    case FieldKind::Blob:
        if (type == QMetaType::QByteArray) {
            column.blobs[row] = value.toByteArray();
            column.nulls[row] = 0;
            return;
        }
        break;
    case FieldKind::Variant:
        // Variant columns accept any value exactly as given.
        column.variants[row] = value;
        column.nulls[row] = 0;
        return;
    }
    // The coerced value is stored through Store again; a conversion that yields null stores null.
    const QVariant coerced = CoerceToKind(value, column.kind, 0, column.field->FieldName());
    if (coerced.isNull()) {
        column.nulls[row] = 1;
        return;
    }
    Store(column, row, coerced);
}

// Returns the column's own Qt type: Integer cells are narrowed back to int and date-times are
// rebuilt from naive milliseconds.
QVariant TDataSet::Storage::Value(const Column &column, quint32 row) const
{
    if (column.IsNull(row))
        return {};
    switch (column.kind) {
    case FieldKind::Integer:
        return int(column.ints[row]);
    case FieldKind::LargeInt:
        return qlonglong(column.ints[row]);
    case FieldKind::Boolean:
        return column.ints[row] != 0;
    case FieldKind::DateTime:
        return FromNaiveMsecs(column.ints[row]);
    case FieldKind::Float:
        return column.floats[row];
    case FieldKind::String:
    case FieldKind::WideString:
    case FieldKind::Memo:
        return column.Text(row).toString();
    case FieldKind::Blob:
        return column.blobs[row];
    case FieldKind::Variant:
        return column.variants[row];
    }
    return {};
}

// A null matches only a null. Text is compared exactly, by code units, and the value must hold a
// QString as the header requires; floats use ==, so NaN never matches.
bool TDataSet::Storage::CellEquals(const Column &column, quint32 row, const QVariant &value) const
{
    if (value.isNull() || column.IsNull(row))
        return value.isNull() && column.IsNull(row);
    switch (column.kind) {
    case FieldKind::Integer:
    case FieldKind::LargeInt:
        return column.ints[row] == value.toLongLong();
    case FieldKind::Boolean:
        return (column.ints[row] != 0) == value.toBool();
    case FieldKind::DateTime:
        return column.ints[row] == NaiveMsecs(value.toDateTime());
    case FieldKind::Float:
        return column.floats[row] == value.toDouble();
    case FieldKind::String:
    case FieldKind::WideString:
    case FieldKind::Memo:
        return column.Text(row) == *static_cast<const QString *>(value.constData());
    case FieldKind::Blob:
        return column.blobs[row] == value.toByteArray();
    case FieldKind::Variant:
        return CompareVariants(column.variants[row], value) == 0;
    }
    return false;
}

// Returns -1, 0 or 1 with nulls first, so it matches the sort keys in which null is 0.
int TDataSet::Storage::CompareCells(const Column &column, quint32 a, quint32 b) const
{
    const bool an = column.IsNull(a);
    const bool bn = column.IsNull(b);
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (column.kind) {
    case FieldKind::Integer:
    case FieldKind::LargeInt:
    case FieldKind::Boolean:
    // Booleans and date-times are ordered as their stored integers: false before true, and earlier
    // before later.
    case FieldKind::DateTime: {
        const qint64 x = column.ints[a];
        const qint64 y = column.ints[b];
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    case FieldKind::Float: {
        // FloatKey gives NaN a fixed place, so this order stays consistent for sorting where raw <
        // would not be.
        const quint64 x = Column::FloatKey(column.floats[a]);
        const quint64 y = Column::FloatKey(column.floats[b]);
        return x == y ? 0 : (x < y ? -1 : 1);
    }
    case FieldKind::String:
    case FieldKind::WideString:
    case FieldKind::Memo:
        // Ignores letter case first and then breaks ties by code units, so two different texts
        // never compare equal.
        return DataSetText::CompareText(column.Text(a), column.Text(b));
    case FieldKind::Blob: {
        // The byte-wise result is clamped to -1, 0 or 1.
        const int c = column.blobs[a].compare(column.blobs[b]);
        return c == 0 ? 0 : (c < 0 ? -1 : 1);
    }
    case FieldKind::Variant:
        return CompareVariants(column.variants[a], column.variants[b]);
    }
    // Reached only by a kind that none of the cases above handle.
    return 0;
}
