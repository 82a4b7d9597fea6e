// The text rules that sorting and filtering share: case folding and comparison.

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

// ---- text rules ----

namespace DataSetText {

// Builds the fold table once, on first call, with one entry for each UTF-16 code unit. Surrogate
// units map to themselves. A unit whose case fold lies outside the BMP keeps its own value, so
// every entry fits in one char16_t.
const char16_t *FoldTable()
{
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> t(65536);
        for (char32_t unit = 0; unit < 65536; ++unit) {
            char32_t folded = unit;
            if (unit < 0xD800 || unit > 0xDFFF) {
                folded = QChar::toCaseFolded(unit);
                if (folded > 0xFFFF)
                    folded = unit;
            }
            t[unit] = char16_t(folded);
        }
        return t;
    }();
    return table.data();
}

// Folds one half of a surrogate pair by folding the whole code point and returning the matching
// half. If the fold lands in the BMP, or the unit has no partner, the unit is returned unchanged.
char16_t FoldSurrogate(const char16_t *text, qsizetype length, qsizetype at)
{
    const char16_t unit = text[at];
    if (QChar::isHighSurrogate(unit) && at + 1 < length && QChar::isLowSurrogate(text[at + 1])) {
        const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, text[at + 1]));
        return folded > 0xFFFF ? QChar::highSurrogate(folded) : unit;
    }
    if (QChar::isLowSurrogate(unit) && at > 0 && QChar::isHighSurrogate(text[at - 1])) {
        const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(text[at - 1], unit));
        return folded > 0xFFFF ? QChar::lowSurrogate(folded) : unit;
    }
    return unit;
}

int CompareFolded(QStringView a, QStringView b)
{
    const char16_t *table = FoldTable();
    const char16_t *pa = a.utf16();
    const char16_t *pb = b.utf16();
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Equal units are skipped only outside 0xD800–0xDFFF. A surrogate's fold depends on its
        // neighbour, so equal surrogates are still folded.
        if (pa[i] == pb[i] && (pa[i] & 0xF800) != 0xD800)
            continue;
        const char16_t fa = FoldAt(table, pa, a.size(), i);
        const char16_t fb = FoldAt(table, pb, b.size(), i);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareText(QStringView a, QStringView b)
{
    // Texts that fold alike are then ordered by raw code units. So "A" (0x41) sorts before "a"
    // (0x61), and only identical texts give 0.
    const int folded = CompareFolded(a, b);
    if (folded != 0)
        return folded;
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (a.utf16()[i] != b.utf16()[i])
            return a.utf16()[i] < b.utf16()[i] ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualFolded(QStringView a, QStringView b)
{
    // The size test settles texts of different length before any unit is folded.
    return a.size() == b.size() && CompareFolded(a, b) == 0;
}

} // namespace DataSetText
