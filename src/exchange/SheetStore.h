#pragma once
// The compact storage behind TSheet: one eight-byte reference a cell, the texts in blocks
// of a million UTF-16 units, a short text that repeats down a column kept once. Internal
// to the readers.

#include "WorkbookReader.h"

#include <QStringView>
#include <QVariant>

#include <vector>

// A sequence that grows by whole blocks: it never copies itself to grow, so a large sheet
// never holds its references twice while it is being read.
template <typename T> class BlockVector
{
public:
    static constexpr size_t BlockBits = 16;
    static constexpr size_t BlockSize = size_t(1) << BlockBits;

    size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    const T &operator[](size_t at) const { return m_blocks[at >> BlockBits][at & (BlockSize - 1)]; }
    const T &front() const { return (*this)[0]; }
    void push_back(const T &value)
    {
        if ((m_size & (BlockSize - 1)) == 0) {
            m_blocks.emplace_back();
            m_blocks.back().reserve(BlockSize);
        }
        m_blocks.back().push_back(value);
        ++m_size;
    }
    qint64 bytes() const { return qint64(m_size * sizeof(T)); }
    // Gives back the whole blocks that lie before `at`; their elements must not be read again.
    void releaseBefore(size_t at)
    {
        for (size_t block = 0; block < (at >> BlockBits) && block < m_blocks.size(); ++block)
            std::vector<T>().swap(m_blocks[block]);
    }

private:
    std::vector<std::vector<T>> m_blocks;
    size_t m_size = 0;
};

struct TSheet::Store
{
    enum Kind : quint32 { Null = 0, Text = 1, Bool = 2, Other = 3 };
    struct CellRef
    {
        quint32 at = 0;   // Text: position in the blocks; Bool: 0 or 1; Other: index into `others`
        quint32 info = 0; // length << 2 | kind
        Kind kind() const { return Kind(info & 3); }
        quint32 length() const { return info >> 2; }
    };

    static constexpr int BlockBits = 20;
    static constexpr quint32 BlockUnits = quint32(1) << BlockBits;
    static constexpr quint32 MaxBlocks = 4095;  // positions stay below 2^32 - 1
    static constexpr qsizetype LongText = 4096; // longer texts are kept whole, beside the blocks
    static constexpr qsizetype ShortText = 32;  // texts looked up among the repeats

    // Short texts already stored for one column: an open-addressing table of
    // (length << 32 | position + 1), 0 marking a free slot. A column whose texts mostly
    // differ stops looking after its first few thousand.
    struct Repeats
    {
        std::vector<quint64> table;
        quint32 entries = 0;
        quint32 looked = 0;
        quint32 found = 0;
        bool off = false;
    };

    BlockVector<quint32> rowEnd;   // end of each row's references in `cells`
    BlockVector<quint32> rowFirst; // the sheet column of each row's first reference
    size_t rowBase = 0;            // rows left out at the start (the titles, once taken)
    size_t released = 0;           // rows given back after they were imported
    quint32 cellBase = 0;          // where the first row's references begin
    int columnBase = 0;            // the sheet column of the table's first column
    BlockVector<CellRef> cells;
    std::vector<std::vector<char16_t>> blocks;
    std::vector<QVariant> others;
    std::vector<Repeats> repeats; // by sheet column, while rows are added

    size_t RowCount() const { return rowEnd.size() - rowBase; }
    // Of the row `row` counted after the rows left out.
    quint32 RowBegin(qsizetype row) const { return row == 0 ? cellBase : rowEnd[rowBase + size_t(row - 1)]; }
    quint32 RowEnd(qsizetype row) const { return rowEnd[rowBase + size_t(row)]; }
    quint32 RowFirst(qsizetype row) const { return rowFirst[rowBase + size_t(row)]; }
    // Adds a row whose first value sits in the sheet column `firstColumn`; leading and
    // trailing empty cells are left out.
    void AppendRow(int firstColumn, const QVariant *values, qsizetype count);
    // Forgets the first row (the titles, once they are taken).
    void DropFirstRow();
    QVariant Value(CellRef cell) const;
    QStringView TextOf(CellRef cell) const;
    bool IsBlank(CellRef cell) const;
    qint64 Bytes() const;

private:
    CellRef Put(int column, const QVariant &value);
    quint32 Keep(QStringView text);
    quint32 KeepRepeated(int column, QStringView text);
};
