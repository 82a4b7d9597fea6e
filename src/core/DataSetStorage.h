#pragma once
// Internal to the data set and its compiled filters: the column storage and the text rules
// that sorting and filtering share. Nothing else should include this header.

#include "DataSet.h"

#include <QByteArray>
#include <QStringView>

#include <bit>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace DataSetText {
// Simple case folding of every UTF-16 unit, built once. Folding keeps the number of units,
// so folded and original texts can be compared position by position.
const char16_t *FoldTable();
char16_t FoldSurrogate(const char16_t *text, qsizetype length, qsizetype at);

// The folded unit at `at`; a surrogate pair is folded as the one character it encodes.
inline char16_t FoldAt(const char16_t *table, const char16_t *text, qsizetype length, qsizetype at)
{
    const char16_t unit = text[at];
    if ((unit & 0xF800) != 0xD800)
        return table[unit];
    return FoldSurrogate(text, length, at);
}

// Without regard to letter case.
int CompareFolded(QStringView a, QStringView b);
// Without regard to letter case first, then by code units, so that the order is total.
int CompareText(QStringView a, QStringView b);
bool EqualFolded(QStringView a, QStringView b);
} // namespace DataSetText

// Conversions between values and the kinds of fields, shared by the data set's files.
namespace DataSetValues {
const QString &ClosedMessage();
[[noreturn]] void ThrowNotEditing();
[[noreturn]] void ThrowEmpty();
bool IsShortText(FieldKind kind);
int CutSize(const TField &field);
QString KindName(FieldKind kind);
QString ValueTypeName(const QVariant &value);
bool IsIntegerType(int type);
bool IsFloatType(int type);
bool IsDateType(int type);
bool ReadNumber(QStringView text, qsizetype &at, int minDigits, int maxDigits, int &out);
std::optional<QDateTime> ParseDateTimeText(QStringView text);
QString DateTimeText(const QDateTime &value);
QString FloatText(double value);
QString BoolText(bool value);
bool ToInt64(const QVariant &value, qint64 &out);
bool ToDouble(const QVariant &value, double &out);
bool ToBool(const QVariant &value, bool &out);
std::optional<QDateTime> ToDateTime(const QVariant &value);
QStringView CutText(QStringView text, int size);
// Days since 1899-12-30 with the time of day as fraction: the classic float form of a date.
constexpr qint64 FloatDateEpochJulianDay = 2415019;
QString NaiveDateTimeText(qint64 msecs);
int TwoDigits(const char *text, qsizetype at);
} // namespace DataSetValues

// Date-times are kept as naive milliseconds since the julian epoch: no time zone ever applies.
constexpr qint64 MsecsPerDay = 86400000;
qint64 NaiveMsecs(const QDateTime &value);
QDateTime FromNaiveMsecs(qint64 msecs);

struct TDataSet::Column
{
    const TField *field = nullptr;
    FieldKind kind = FieldKind::Variant;
    bool calculated = false;
    bool shortText = false;

    std::vector<bool> nulls;  // one bit a row: a million rows of a dozen columns stay small
    std::vector<qint64> ints; // Integer, LargeInt, Boolean, DateTime
    std::vector<double> floats;
    std::vector<quint32> offsets; // String, WideString, Memo: slices of the arena
    // Lengths in UTF-16 units; a text of LongText units or more has its length beside.
    std::vector<quint16> lengths;
    std::unordered_map<quint32, quint32> longLengths;
    static constexpr quint16 LongText = 0xFFFF;
    std::vector<char16_t> arena;
    std::vector<QByteArray> blobs;
    std::vector<QVariant> variants;

    // Texts that repeat down a column (security levels, departments, storage places, category
    // names) are kept once: rows with the same short text share its slice of the arena. A
    // column whose texts mostly differ stops looking after its first rows.
    struct Repeats
    {
        // An open-addressing table of slices already in the arena: 0 is a free slot, otherwise
        // the slice's offset + 1, with its length beside it.
        std::vector<quint32> table;
        std::vector<quint32> tableLengths;
        quint32 entries = 0;
        quint32 looked = 0;
        quint32 found = 0;
        bool off = false;
        bool shared = false; // some slice serves several rows: an edit never writes into one
    };
    std::unique_ptr<Repeats> repeats;

    bool IsNull(quint32 row) const { return nulls[row] != 0; }
    quint32 Length(quint32 row) const
    {
        const quint16 length = lengths[row];
        return length != LongText ? length : longLengths.at(row);
    }
    void SetLength(quint32 row, qsizetype length)
    {
        if (length < LongText) {
            if (lengths[row] == LongText)
                longLengths.erase(row);
            lengths[row] = quint16(length);
        } else {
            lengths[row] = LongText;
            longLengths[row] = quint32(length);
        }
    }
    bool UsesInts() const
    {
        return kind == FieldKind::Integer || kind == FieldKind::LargeInt || kind == FieldKind::Boolean ||
               kind == FieldKind::DateTime;
    }
    bool UsesText() const
    {
        return kind == FieldKind::String || kind == FieldKind::WideString || kind == FieldKind::Memo;
    }
    // A size lowered after loading still limits what is read.
    QStringView Text(quint32 row) const
    {
        qsizetype length = Length(row);
        if (shortText) {
            const int size = field->Size();
            if (size > 0 && length > size)
                length = size;
        }
        return QStringView(arena.data() + offsets[row], length);
    }
    // Order-preserving key of a float: compares as the doubles do. Never 0, which stands for
    // null in sort keys (only one NaN pattern would map there; it joins its neighbour).
    static quint64 FloatKey(double value)
    {
        const quint64 bits = std::bit_cast<quint64>(value);
        const quint64 key = (bits & (quint64(1) << 63)) ? ~bits : bits | (quint64(1) << 63);
        return key == 0 ? 1 : key;
    }
};

class TDataSet::Storage
{
public:
    explicit Storage(const std::vector<std::unique_ptr<TField>> &fields);

    quint32 AddRow();
    // Takes a value of any type; what is not already of the column's own type is coerced.
    void Store(Column &column, quint32 row, const QVariant &value);
    QVariant Value(const Column &column, quint32 row) const;
    // Exact match of a stored cell against a value already coerced to the column's kind.
    bool CellEquals(const Column &column, quint32 row, const QVariant &value) const;
    int CompareCells(const Column &column, quint32 a, quint32 b) const;
    void StoreText(Column &column, quint32 row, QStringView text);

    std::vector<Column> columns;
    std::vector<quint8> deleted;
    quint32 rowCount = 0;
};

// Ordering of two values that have no column storage (calculated and Variant fields).
int CompareVariants(const QVariant &a, const QVariant &b);
