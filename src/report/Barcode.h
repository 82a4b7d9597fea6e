#pragma once
// Barcodes through libzint: the symbol as dark rectangles in modules (X-dimensions), quiet
// zones included, ready to be scaled into an object's rectangle.

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace Report {

struct BarcodeSymbol
{
    QSizeF size; // modules, quiet zones included
    std::vector<QRectF> bars;
    // What a linear symbol prints under its bars (with the check digit EAN-13 adds, the
    // asterisks Code 39 adds); empty for the two-dimensional ones.
    QString humanText;
    bool twoDimensional = false;
    // Why the text cannot be encoded, for the user; empty when `bars` hold the symbol.
    QString error;
};

// `type` is one of BarcodeTypes() (ReportModel.h). Code 128 switches between its code sets as
// the text needs; QR and Data Matrix take any text (as UTF-8); EAN-13 takes 12 or 13 digits
// (a 13th must be the right check digit); Code 39 takes digits, capitals and " -.$/+%".
BarcodeSymbol EncodeBarcode(const QString &type, const QString &text);

// The narrowest module (X-dimension) a scanner reads from an image of 150 dpi: one pixel.
constexpr double NarrowestModuleMM = 25.4 / 150;
// A warning for the designer when a barcode object of that width is too narrow to scan; an
// expression in the text counts as 15 characters (a code), as a list's codes are. Empty when
// the symbol is wide enough or cannot be encoded at all.
QString BarcodeScanProblem(const QString &type, const QString &text, double widthMM, double heightMM);

} // namespace Report
