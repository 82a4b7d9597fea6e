#pragma once
// What a spreadsheet cell shows for a number: whether its number format makes it a date or a
// time, and otherwise the text the spreadsheet program displays under the format (zero
// padding, fixed decimals, thousands separators, percent, scientific notation, literal texts).
// Both workbook readers (.xlsx and .xls) ask here, so that a code typed as 00123 or a long
// numeric code comes into the register as the clerk saw it.

#include <QString>

namespace NumberFormat {

// How a number format shows a number.
enum class Shape { Number, Date, Time, DateTime };

// The shape of a format code as the workbook writes it ("yyyy-mm-dd", "0.00", "h:mm" ...).
// Only y, m, d, h and s outside quoted texts, escapes and brackets make a date or a time;
// "General", "G/通用格式", "0.00E+00" and "00000" are numbers.
Shape ShapeOfCode(const QString &formatCode);
// The shape of the workbook formats that have a fixed number instead of a code.
Shape ShapeOfBuiltin(int formatId);
// The code of a fixed-number format that shows numbers; "General" for the others.
QString BuiltinCode(int formatId);

// The text shown for a number under a format code that is no date format. `raw` is the
// number as the file writes it, when known: a long whole number keeps its own digits
// instead of those the double can hold.
QString Shown(double value, const QString &formatCode, const QString &raw = {});
// The text of the general format: whole numbers with all their digits and no exponent,
// fractions with up to 15 significant digits.
QString General(double value, const QString &raw = {});

} // namespace NumberFormat
