// The order and the filter of a data set's view.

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

// ---- data set: order and filter ----

namespace {

std::vector<std::pair<int, bool>> ParseSortText(const TDataSet &dataSet, const QString &text)
{
    std::vector<std::pair<int, bool>> keys;
    for (QStringView item : QStringView(text).split(u',')) {
        item = item.trimmed();
        if (item.isEmpty())
            continue;
        QString name;
        QStringView rest;
        if (item.startsWith(u'[')) {
            const qsizetype close = item.indexOf(u']');
            if (close < 0)
                throw EDatabaseError(QStringLiteral("排序条件 '%1' 有误").arg(text));
            name = item.mid(1, close - 1).toString();
            rest = item.mid(close + 1).trimmed();
        } else {
            qsizetype end = 0;
            while (end < item.size() && !item[end].isSpace())
                ++end;
            name = item.left(end).toString();
            rest = item.mid(end).trimmed();
        }
        bool descending = false;
        if (rest.compare(u"DESC", Qt::CaseInsensitive) == 0)
            descending = true;
        else if (!rest.isEmpty() && rest.compare(u"ASC", Qt::CaseInsensitive) != 0)
            throw EDatabaseError(QStringLiteral("排序条件 '%1' 有误").arg(text));
        keys.emplace_back(dataSet.FieldByName(name)->Index(), descending);
    }
    return keys;
}

} // namespace

void TDataSet::SetSort(const QString &sortText)
{
    std::vector<std::pair<int, bool>> keys = ParseSortText(*this, sortText);
    NeedAll();
    if (Active())
        CheckBrowseMode();
    m_sortText = sortText;
    m_sortKeys = std::move(keys);
    ApplyOrder();
}

void TDataSet::SetFilter(const QString &filterText)
{
    if (!filterText.trimmed().isEmpty())
        TDataSetFilter check(*this, filterText);
    NeedAll();
    if (Active())
        CheckBrowseMode();
    m_filterText = filterText;
    if (m_filtered)
        ApplyOrder();
}

void TDataSet::SetFiltered(bool filtered)
{
    if (filtered == m_filtered)
        return;
    NeedAll();
    if (Active())
        CheckBrowseMode();
    m_filtered = filtered;
    if (!m_filterText.trimmed().isEmpty())
        ApplyOrder();
}

// Rebuilds the visible rows and keeps the cursor on its record when that stays visible.
void TDataSet::ApplyOrder()
{
    if (!Active())
        return;
    const int bookmark = Bookmark();
    RebuildView();
    const auto found = std::find(m_view.begin(), m_view.end(), quint32(bookmark));
    m_current =
        m_view.empty() ? -1 : (bookmark >= 0 && found != m_view.end() ? int(found - m_view.begin()) : 0);
    m_eof = m_bof = m_view.empty();
    NotifyReset();
    if (!Quiet())
        emit CurrentChanged(m_current);
}

void TDataSet::RebuildView()
{
    m_view.clear();
    if (!m_storage)
        return;
    std::unique_ptr<TDataSetFilter> filter;
    if (m_filtered && !m_filterText.trimmed().isEmpty())
        filter = std::make_unique<TDataSetFilter>(*this, m_filterText);
    m_view.reserve(m_storage->rowCount);
    for (quint32 row = 0; row < m_storage->rowCount; ++row)
        if (!m_storage->deleted[row] && (!filter || filter->Accepts(row)))
            m_view.push_back(row);
    if (!m_sortKeys.empty())
        SortView();
}

namespace {

// Sorts visible rows by the sort keys, most significant digit first: each pass orders a run of
// rows by one 64-bit key (three folded characters of a text, or a whole number) and passes the
// runs of equal keys on to the next characters or the next sort key. Most of the work is thus
// done on plain integers instead of comparing texts over and over. The physical row is the last
// key, which makes the order total and the sort stable.
class RowSorter
{
public:
    struct Entry
    {
        quint64 key;
        quint32 row;
    };

    RowSorter(const TDataSet &dataSet, const TDataSet::Storage &storage,
              const std::vector<std::pair<int, bool>> &keys)
        : m_dataSet(dataSet), m_storage(storage), m_keys(keys), m_table(DataSetText::FoldTable())
    {
        // Calculated and Variant keys are read once per row rather than once per comparison.
        m_generic.resize(keys.size());
        for (size_t k = 0; k < keys.size(); ++k) {
            const TDataSet::Column &column = Column(k);
            if (column.calculated || column.kind == FieldKind::Variant || column.kind == FieldKind::Blob)
                m_generic[k].resize(storage.rowCount);
        }
    }

    void Sort(std::vector<quint32> &view)
    {
        for (size_t k = 0; k < m_keys.size(); ++k)
            if (!m_generic[k].empty())
                for (quint32 row : view)
                    m_generic[k][row] = m_dataSet.PhysicalValue(int(row), m_keys[k].first);
        std::vector<Entry> entries(view.size());
        for (size_t i = 0; i < view.size(); ++i)
            entries[i] = {0, view[i]};
        const bool stored =
            std::all_of(m_generic.cbegin(), m_generic.cend(), [](const auto &g) { return g.empty(); });
        if (stored && !m_keys.empty() && entries.size() >= ParallelRows &&
            std::thread::hardware_concurrency() > 1)
            SortOnTwoCores(entries.data(), entries.data() + entries.size());
        else
            SortRun(entries.data(), entries.data() + entries.size(), 0, 0);
        for (size_t i = 0; i < view.size(); ++i)
            view[i] = entries[i].row;
    }

private:
    static constexpr quint64 NotNull = quint64(1) << 63;
    static constexpr int UnitBits = 17;
    static constexpr int UnitsPerKey = 3;
    static constexpr quint64 LastUnitMask = (quint64(1) << UnitBits) - 1;
    // Runs this short are finished with whole-row comparisons.
    static constexpr ptrdiff_t SmallRun = 24;
    // Lists this long are sorted on two cores.
    static constexpr size_t ParallelRows = 50000;

    // The first key's first level: each half keyed and sorted on a core of its own and the
    // halves merged; then the runs of equal keys, which are independent of each other, are
    // finished half on each core. Only stored columns are read, and only for reading.
    void SortOnTwoCores(Entry *begin, Entry *end)
    {
        Entry *middle = begin + (end - begin) / 2;
        const auto keyed = [this](Entry *from, Entry *to) {
            KeyLevel(from, to, 0, 0);
            std::sort(from, to, [](const Entry &a, const Entry &b) { return a.key < b.key; });
        };
        std::thread other(keyed, middle, end);
        keyed(begin, middle);
        other.join();
        std::inplace_merge(begin, middle, end, [](const Entry &a, const Entry &b) { return a.key < b.key; });
        // The second core takes the runs from the first boundary after the middle.
        middle = begin + (end - begin) / 2;
        while (middle < end && middle > begin && middle->key == (middle - 1)->key)
            ++middle;
        std::thread rest([this, middle, end] { FinishRuns(middle, end, 0, 0); });
        FinishRuns(begin, middle, 0, 0);
        rest.join();
    }

    const TDataSet::Column &Column(size_t key) const { return m_storage.columns[size_t(m_keys[key].first)]; }

    int CompareKey(size_t key, quint32 a, quint32 b) const
    {
        const int c = m_generic[key].empty() ? m_storage.CompareCells(Column(key), a, b)
                                             : CompareVariants(m_generic[key][a], m_generic[key][b]);
        return m_keys[key].second ? -c : c;
    }

    bool RowLess(quint32 a, quint32 b, size_t fromKey) const
    {
        for (size_t k = fromKey; k < m_keys.size(); ++k)
            if (const int c = CompareKey(k, a, b))
                return c < 0;
        return a < b;
    }

    // Units of the folded text from `level` * 3, each plus one so that the end of a text sorts
    // before any character; the top bit puts every text after null.
    quint64 TextKey(const TDataSet::Column &column, quint32 row, int level) const
    {
        if (column.IsNull(row))
            return 0;
        const QStringView text = column.Text(row);
        quint64 key = 0;
        for (qsizetype i = qsizetype(level) * UnitsPerKey, end = i + UnitsPerKey; i < end; ++i) {
            const quint64 unit =
                i < text.size() ? quint64(DataSetText::FoldAt(m_table, text.utf16(), text.size(), i)) + 1 : 0;
            key = (key << UnitBits) | unit;
        }
        return key | NotNull;
    }

    static quint64 NumberKey(const TDataSet::Column &column, quint32 row)
    {
        if (column.IsNull(row))
            return 0;
        if (column.kind == FieldKind::Float)
            return TDataSet::Column::FloatKey(column.floats[row]);
        return quint64(column.ints[row]) ^ NotNull;
    }

    template <typename Less> void SortThenSplit(Entry *begin, Entry *end, size_t key, Less less)
    {
        std::sort(begin, end, [&](const Entry &a, const Entry &b) { return less(a.row, b.row); });
        for (Entry *run = begin; run < end;) {
            Entry *next = run + 1;
            while (next < end && !less(run->row, next->row))
                ++next;
            SortRun(run, next, key + 1, 0);
            run = next;
        }
    }

    void SortRun(Entry *begin, Entry *end, size_t key, int level)
    {
        if (end - begin < 2)
            return;
        if (key == m_keys.size()) {
            std::sort(begin, end, [](const Entry &a, const Entry &b) { return a.row < b.row; });
            return;
        }
        if (end - begin <= SmallRun) {
            std::sort(begin, end, [&](const Entry &a, const Entry &b) { return RowLess(a.row, b.row, key); });
            return;
        }
        if (!m_generic[key].empty()) {
            SortThenSplit(begin, end, key, [&](quint32 a, quint32 b) { return CompareKey(key, a, b) < 0; });
            return;
        }
        KeyLevel(begin, end, key, level);
        std::sort(begin, end, [](const Entry &a, const Entry &b) { return a.key < b.key; });
        FinishRuns(begin, end, key, level);
    }

    // The sort key of every entry at this level of the key's column.
    void KeyLevel(Entry *begin, Entry *end, size_t key, int level) const
    {
        const TDataSet::Column &column = Column(key);
        const bool descending = m_keys[key].second;
        const bool text = column.UsesText();
        for (Entry *e = begin; e < end; ++e) {
            const quint64 k = text ? TextKey(column, e->row, level) : NumberKey(column, e->row);
            e->key = descending ? ~k : k;
        }
    }

    // Entries sorted by their keys at this level: each run of equal keys is sorted further.
    void FinishRuns(Entry *begin, Entry *end, size_t key, int level)
    {
        const TDataSet::Column &column = Column(key);
        const bool descending = m_keys[key].second;
        const bool text = column.UsesText();
        for (Entry *run = begin; run < end;) {
            Entry *next = run + 1;
            while (next < end && next->key == run->key)
                ++next;
            const quint64 k = descending ? ~run->key : run->key;
            if (!text || k == 0)
                SortRun(run, next, key + 1, 0);
            else if ((k & LastUnitMask) != 0)
                SortRun(run, next, key, level + 1);
            else // equal without regard to letter case: the code units decide
                SortThenSplit(run, next, key, [&](quint32 a, quint32 b) {
                    const int c = DataSetText::CompareText(column.Text(a), column.Text(b));
                    return descending ? c > 0 : c < 0;
                });
            run = next;
        }
    }

    const TDataSet &m_dataSet;
    const TDataSet::Storage &m_storage;
    const std::vector<std::pair<int, bool>> &m_keys;
    const char16_t *m_table;
    std::vector<std::vector<QVariant>> m_generic;
};

} // namespace

void TDataSet::SortView()
{
    RowSorter(*this, *m_storage, m_sortKeys).Sort(m_view);
}
