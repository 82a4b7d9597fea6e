/*
 * Implements the compact cell store behind TSheet, together with the sheet's row accessors. Each
 * appended row becomes a run of CellRefs in `cells` with its leading and trailing empty values
 * trimmed; `rowEnd` holds the run's cumulative end and `rowFirst` the column of its first kept
 * value. Texts up to LongText units go into char16_t blocks, with short ones shared per column.
 * Longer texts and other types go into `others`. Readers turn a row and column into an index
 * within that run and rebuild a QVariant. ReleaseRowsBefore frees whole blocks behind an import,
 * after which those rows read as empty.
 */
#include "SheetStore.h"

#include "Exceptions.h"

#include <QHash>

#include <algorithm>
#include <cstring>

// Example: firstColumn 0 and values {null, "a", null, 5, null} keep three references, the inner
// null as a Null reference; rowFirst becomes 1 and rowEnd grows by 3. An all-null row keeps none,
// so its begin equals its end.
void TSheet::Store::AppendRow(int firstColumn, const QVariant *values, qsizetype count)
{
    qsizetype first = 0;
    while (first < count && values[first].isNull())
        ++first;
    qsizetype last = count;
    while (last > first && values[last - 1].isNull())
        --last;
    for (qsizetype i = first; i < last; ++i)
        cells.push_back(Put(firstColumn + int(i), values[i]));
    rowFirst.push_back(quint32(firstColumn + int(first)));
    rowEnd.push_back(quint32(cells.size()));
}

// The references stay in place: the first row's begin moves past them and rowBase hides their
// index entries, so the former row 1 becomes row 0.
void TSheet::Store::DropFirstRow()
{
    if (RowCount() == 0)
        return;
    cellBase = RowEnd(0);
    ++rowBase;
}

TSheet::Store::CellRef TSheet::Store::Put(int column, const QVariant &value)
{
    // The low two bits of `info` hold the kind and the upper bits a text's length; anything that
    // is neither null, bool nor a text up to LongText units is kept whole in `others`.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return {0, Null};
    case QMetaType::Bool:
        return {value.toBool() ? 1u : 0u, Bool};
    case QMetaType::QString: {
        const QString text = value.toString();
        if (text.size() <= LongText) {
            const quint32 at = text.size() <= ShortText ? KeepRepeated(column, text) : Keep(text);
            return {at, quint32(text.size()) << 2 | Text};
        }
        break;
    }
    default:
        break;
    }
    others.push_back(value);
    return {quint32(others.size() - 1), Other};
}

quint32 TSheet::Store::Keep(QStringView text)
{
    // A text never straddles two blocks: when it does not fit in the rest of the current block, a
    // new one is started. Each block is reserved at full size, so appending never reallocates it
    // and earlier positions stay valid.
    if (blocks.empty() || blocks.back().size() + size_t(text.size()) > BlockUnits) {
        if (blocks.size() >= MaxBlocks)
            throw Exception(QStringLiteral("工作表的内容太多,无法读取."));
        blocks.emplace_back();
        blocks.back().reserve(BlockUnits);
    }
    std::vector<char16_t> &block = blocks.back();
    // Block index in the upper bits, offset in the lower BlockBits; e.g. block 2, offset 10 gives
    // 2 << 20 | 10 = 2097162.
    const quint32 at = quint32(blocks.size() - 1) << BlockBits | quint32(block.size());
    block.insert(block.end(), text.utf16(), text.utf16() + text.size());
    return at;
}

quint32 TSheet::Store::KeepRepeated(int column, QStringView text)
{
    // No storage is needed here: TextOf answers an empty view for length 0 without reading
    // position 0.
    if (text.isEmpty())
        return 0;
    if (size_t(column) >= repeats.size())
        repeats.resize(size_t(column) + 1);
    Repeats &seen = repeats[size_t(column)];
    if (seen.off)
        return Keep(text);
    // The size stays a power of two so that `mask` can stand in for a modulo.
    if (seen.table.empty())
        seen.table.assign(64, 0);
    ++seen.looked;
    const quint64 length = quint64(text.size());
    size_t mask = seen.table.size() - 1;
    size_t slot = size_t(qHash(text)) & mask;
    // Linear probing up to a free (zero) slot; a candidate is compared by the length in its upper
    // half first, and only then by its characters.
    while (const quint64 entry = seen.table[slot]) {
        if (entry >> 32 == length) {
            // Entries hold the position plus one, so position 0 never yields the zero that marks a
            // free slot.
            const CellRef stored{quint32(entry) - 1, quint32(length) << 2 | Text};
            if (TextOf(stored) == text) {
                ++seen.found;
                return stored.at;
            }
        }
        slot = (slot + 1) & mask;
    }
    const quint32 at = Keep(text);
    // Checked only on a miss: after 4096 lookups with 1023 hits, 4092 < 4096 turns the column off;
    // with 1024 hits, 4096 is not below 4096 and lookups go on.
    if (seen.looked >= 4096 && seen.found * 4 < seen.looked) {
        // Codes, names and dates mostly differ: looking them up costs more than it saves.
        seen.off = true;
        std::vector<quint64>().swap(seen.table);
        return at;
    }
    seen.table[slot] = length << 32 | (quint64(at) + 1);
    // Once more than half the slots are used, the table doubles and each entry is rehashed from
    // its stored text; this keeps probes short and guarantees the probe loop above finds a free
    // slot.
    if (++seen.entries * 2 > seen.table.size()) {
        std::vector<quint64> grown(seen.table.size() * 2, 0);
        mask = grown.size() - 1;
        for (const quint64 entry : seen.table) {
            if (entry == 0)
                continue;
            const CellRef stored{quint32(entry) - 1, quint32(entry >> 32) << 2 | Text};
            size_t to = size_t(qHash(TextOf(stored))) & mask;
            while (grown[to] != 0)
                to = (to + 1) & mask;
            grown[to] = entry;
        }
        seen.table.swap(grown);
    }
    return at;
}

QStringView TSheet::Store::TextOf(CellRef cell) const
{
    if (cell.length() == 0)
        return {};
    const std::vector<char16_t> &block = blocks[cell.at >> BlockBits];
    return QStringView(block.data() + (cell.at & (BlockUnits - 1)), qsizetype(cell.length()));
}

QVariant TSheet::Store::Value(CellRef cell) const
{
    switch (cell.kind()) {
    case Null:
        return {};
    case Text:
        // toString copies the characters, so the returned value does not point into the blocks.
        return TextOf(cell).toString();
    case Bool:
        return cell.at != 0;
    case Other:
        return others[cell.at];
    }
    return {};
}

bool TSheet::Store::IsBlank(CellRef cell) const
{
    switch (cell.kind()) {
    case Null:
        return true;
    case Text:
        return TextOf(cell).trimmed().isEmpty();
    case Bool:
        return false;
    // Texts too long for the blocks are judged by the same trimming rule.
    case Other: {
        const QVariant &value = others[cell.at];
        return value.isNull() ||
               (value.typeId() == QMetaType::QString && value.toString().trimmed().isEmpty());
    }
    }
    return false;
}

qint64 TSheet::Store::Bytes() const
{
    // An estimate: `others` and the hash tables count by capacity, but the text blocks only by
    // their used units, not their full reservation.
    qint64 bytes =
        cells.bytes() + rowEnd.bytes() + rowFirst.bytes() + qint64(others.capacity() * sizeof(QVariant));
    for (const std::vector<char16_t> &block : blocks)
        bytes += qint64(block.size() * sizeof(char16_t));
    for (const QVariant &value : others)
        if (value.typeId() == QMetaType::QString)
            bytes += value.toString().size() * qint64(sizeof(QChar));
    for (const Repeats &seen : repeats)
        bytes += qint64(seen.table.capacity() * sizeof(quint64));
    return bytes;
}

// ---- the sheet ----

TSheet::TSheet() : m_store(std::make_unique<Store>()) {}
TSheet::~TSheet() = default;
// The store is copied whole, so the two sheets share no storage.
TSheet::TSheet(const TSheet &other)
    : Name(other.Name), Titles(other.Titles), FirstRow(other.FirstRow),
      m_store(std::make_unique<Store>(*other.m_store))
{
}
TSheet &TSheet::operator=(const TSheet &other)
{
    if (this != &other) {
        Name = other.Name;
        Titles = other.Titles;
        FirstRow = other.FirstRow;
        m_store = std::make_unique<Store>(*other.m_store);
    }
    return *this;
}
// The moved-from sheet gets a fresh empty store, so its m_store is never null and it stays usable.
TSheet::TSheet(TSheet &&other) noexcept
    : Name(std::move(other.Name)), Titles(std::move(other.Titles)), FirstRow(other.FirstRow),
      m_store(std::exchange(other.m_store, std::make_unique<Store>()))
{
}
TSheet &TSheet::operator=(TSheet &&other) noexcept
{
    Name = std::move(other.Name);
    Titles = std::move(other.Titles);
    FirstRow = other.FirstRow;
    // Swapping hands this sheet's old store to the moved-from one instead of freeing it here.
    std::swap(m_store, other.m_store);
    return *this;
}

int TSheet::RowCount() const
{
    return int(m_store->RowCount());
}

QVariant TSheet::Cell(int row, int column) const
{
    // Released rows, rows past the end and negative columns all read as null.
    if (row < int(m_store->released) || row >= RowCount() || column < 0)
        return {};
    const Store &store = *m_store;
    const quint32 begin = store.RowBegin(row);
    // The offset within the row's kept run; e.g. columnBase 0, first kept value in column 2 and
    // column 3 give 1, the second reference. Columns outside the run give null.
    const qint64 at = qint64(store.columnBase) + column - qint64(store.RowFirst(row));
    if (at < 0 || at >= qint64(store.RowEnd(row) - begin))
        return {};
    return store.Value(store.cells[size_t(begin + at)]);
}

QVariantList TSheet::Row(int row) const
{
    QVariantList values;
    if (row < int(m_store->released) || row >= RowCount())
        return values;
    const Store &store = *m_store;
    const quint32 begin = store.RowBegin(row);
    const quint32 end = store.RowEnd(row);
    if (begin == end)
        return values;
    // The leading empties AppendRow left out come back as nulls, so index i is sheet column
    // columnBase + i; trailing empties are not restored, so rows can differ in length.
    const qsizetype lead = qsizetype(store.RowFirst(row)) - store.columnBase;
    values.reserve(lead + qsizetype(end - begin));
    values.resize(std::max<qsizetype>(lead, 0));
    for (quint32 i = begin; i < end; ++i)
        values.append(store.Value(store.cells[i]));
    return values;
}

QList<QVariantList> TSheet::AllRows() const
{
    QList<QVariantList> rows;
    rows.reserve(RowCount());
    for (int row = 0; row < RowCount(); ++row)
        rows.append(Row(row));
    return rows;
}

// Released rows and rows outside the sheet count as blank, so the import loop skips them.
bool TSheet::IsBlankRow(int row) const
{
    if (row < int(m_store->released) || row >= RowCount())
        return true;
    const Store &store = *m_store;
    const quint32 end = store.RowEnd(row);
    for (quint32 i = store.RowBegin(row); i < end; ++i) {
        if (!store.IsBlank(store.cells[i]))
            return false;
    }
    return true;
}

void TSheet::AppendRow(const QVariantList &cells)
{
    m_store->AppendRow(m_store->columnBase, cells.constData(), cells.size());
}

qint64 TSheet::StoredBytes() const
{
    return m_store->Bytes();
}

void TSheet::ReleaseRowsBefore(int row)
{
    Store &store = *m_store;
    // Only moves forward: a row at or below what is already released, or beyond the last row, is
    // ignored. Row 0 is therefore always ignored, so `row - 1` below never wraps.
    if (row <= int(store.released) || row > RowCount())
        return;
    store.released = size_t(row);
    // Only blocks lying wholly before the first kept row's references are freed; a block shared
    // with kept rows stays.
    store.cells.releaseBefore(store.RowBegin(row));
    // The row index of the first kept row is still read (its begin is the end of the row
    // before): keep one row more.
    store.rowEnd.releaseBefore(store.rowBase + size_t(row) - 1);
    store.rowFirst.releaseBefore(store.rowBase + size_t(row));
}

bool TSheet::Released() const
{
    return m_store->released > 0;
}
