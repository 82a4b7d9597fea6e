/*
 * Encodes a text as a barcode with libzint and returns the dark bars as rectangles measured in
 * modules, quiet zones included, or a message for the user saying why the text cannot be encoded.
 * The symbology is looked up by name in a fixed table, which also gives the rule quoted when a
 * text is refused. BarcodeScanProblem encodes a sample of the text through EncodeBarcode and turns
 * the symbol's size in modules into a module size in millimetres, so it can warn when a barcode is
 * too narrow to scan.
 */
#include "Barcode.h"

#include <QRegularExpression>

#include <zint.h>

#include <algorithm>
#include <memory>

namespace Report {

namespace {

struct Symbology
{
    const char *type;
    int zint;
    bool twoDimensional;
    const char *rule; // what the symbology holds, for the message when a text does not fit it
};
const Symbology Symbologies[] = {
    {"Code128", BARCODE_CODE128, false, "只能包含 ASCII 字符（英文字母、数字和常用符号）"},
    {"QR", BARCODE_QRCODE, true, "内容太长"},
    {"DataMatrix", BARCODE_DATAMATRIX, true, "内容太长"},
    {"EAN13", BARCODE_EANX, false, "应为 12 位数字（第 13 位校验码可省略，给出时必须正确）"},
    {"Code39", BARCODE_CODE39, false, "只能包含数字、大写字母、空格和 - . $ / + %"},
};

struct SymbolDeleter
{
    void operator()(zint_symbol *symbol) const { ZBarcode_Delete(symbol); }
};

} // namespace

BarcodeSymbol EncodeBarcode(const QString &type, const QString &text)
{
    BarcodeSymbol result;
    const Symbology *symbology = nullptr;
    // Names match without regard to case; the table's names all differ, so at most one matches.
    for (const Symbology &candidate : Symbologies)
        if (type.compare(QLatin1String(candidate.type), Qt::CaseInsensitive) == 0)
            symbology = &candidate;
    if (symbology == nullptr) {
        result.error = QStringLiteral("未知的条码类型“%1”").arg(type);
        return result;
    }
    result.twoDimensional = symbology->twoDimensional;
    if (text.isEmpty()) {
        result.error = QStringLiteral("条码内容为空");
        return result;
    }
    // EAN-13 counts digits; zint would also take an add-on after "+", which a register has no use for.
    if (symbology->zint == BARCODE_EANX &&
        (text.size() < 12 || text.size() > 13 ||
         std::any_of(text.begin(), text.end(), [](QChar c) { return !c.isDigit() || c.unicode() > '9'; }))) {
        result.error = QStringLiteral("%1 条码内容“%2”%3")
                           .arg(QLatin1String(symbology->type), text, QString::fromUtf8(symbology->rule));
        return result;
    }
    // The deleter frees the zint symbol on every return path below.
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol) {
        result.error = QStringLiteral("条码库无法分配内存");
        return result;
    }
    symbol->symbology = symbology->zint;
    symbol->input_mode = UNICODE_MODE;
    symbol->show_hrt = 0; // the engine prints the text itself, in the object's font
    symbol->output_options |= BARCODE_QUIET_ZONES;
    // The vector output counts two units per module at scale 1; half of it counts modules.
    symbol->scale = 0.5f;
    const QByteArray utf8 = text.toUtf8();
    const int code = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char *>(utf8.constData()),
                                     int(utf8.size()));
    // A return code below ZINT_ERROR is only a warning and is accepted. A failed encode, a failed
    // vector buffer or a missing vector all report the symbology's rule.
    if (code >= ZINT_ERROR || ZBarcode_Buffer_Vector(symbol.get(), 0) >= ZINT_ERROR || !symbol->vector) {
        result.error = QStringLiteral("%1 条码内容“%2”%3")
                           .arg(QLatin1String(symbology->type), text, QString::fromUtf8(symbology->rule));
        return result;
    }
    result.size = QSizeF(symbol->vector->width, symbol->vector->height);
    for (const zint_vector_rect *rect = symbol->vector->rectangles; rect; rect = rect->next)
        if (rect->colour == -1)
            result.bars.emplace_back(rect->x, rect->y, rect->width, rect->height);
    if (!symbology->twoDimensional)
        result.humanText = QString::fromUtf8(reinterpret_cast<const char *>(symbol->text));
    return result;
}

QString BarcodeScanProblem(const QString &type, const QString &text, double widthMM, double heightMM)
{
    static const QRegularExpression expression(QStringLiteral("\\[[^\\]]*\\]"));
    QString sample = text;
    // Every bracketed expression becomes one fixed 15-character sample, so the estimate uses the
    // length of a typical code.
    sample.replace(expression, QStringLiteral("WS-2024-A-00001"));
    const BarcodeSymbol symbol = EncodeBarcode(type, sample);
    if (!symbol.error.isEmpty() || symbol.size.isEmpty())
        return {};
    // Module size is the width divided by the module count. A 20 mm object holding a 100-module
    // symbol gives 0.2 mm, above the limit of 25.4/150, about 0.169 mm, so there is no warning.
    // Two-dimensional symbols also take the smaller value from the height.
    double module = widthMM / symbol.size.width();
    if (symbol.twoDimensional)
        module = std::min(module, heightMM / symbol.size.height());
    if (module >= NarrowestModuleMM)
        return {};
    return QStringLiteral("条码太窄：%1每个模块约 %2 毫米，不足 %3 毫米，打印或导出图片后可能无法扫描。"
                          "请加宽条码或缩短内容。")
        .arg(sample != text ? QStringLiteral("按 15 个字符的内容估算，") : QString())
        .arg(module, 0, 'f', 3)
        .arg(NarrowestModuleMM, 0, 'f', 2);
}

} // namespace Report
