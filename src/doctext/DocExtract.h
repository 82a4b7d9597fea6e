#pragma once
// The text of an archive's electronic document: PDF pages through Poppler (a page without a
// text layer is rendered and read by Tesseract OCR), scanned images through Tesseract
// (Simplified Chinese and English), office packages (.docx, .xlsx, .pptx and the
// OpenDocument kinds) through the program's own zip reader, plain text in UTF-8, UTF-16 or
// GB18030. Runs inside the document reader program (pzarc-doc-reader), never inside the
// program itself: Poppler and Tesseract read files from anywhere.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace DocExtract {

enum class Kind { Pdf, Image, Office, Text, Unknown };

// The kind of a document, told by its name's suffix.
Kind KindOf(const QString &path);

struct Result
{
    enum Status {
        Extracted,   // Text holds the document's text (possibly empty: a blank page)
        Unsupported, // a kind the program does not read; Problem names it
        Damaged,     // the file cannot be read as its kind; Problem says why
    };
    Status status = Damaged;
    QString Text;
    QString Problem;  // Chinese, for the clerk
    int Pages = 0;    // PDF pages read
    int OcrPages = 0; // of them (or images) read by OCR
};

Result Extract(const QString &path);

// The parts, for the tests and the benchmark.
Result PdfText(const QString &path);
Result ImageText(const QString &path);
Result OfficeText(const QString &path);
// Plain text: a byte-order mark decides; without one, UTF-8 when the bytes are valid UTF-8,
// else GB18030.
QString DecodeText(const QByteArray &bytes);
// Tesseract's reading of an image; false with `problem` when the languages cannot be loaded.
bool Ocr(const QImage &image, QString &text, QString &problem);
// OCR separates Chinese characters by blanks; these are taken out, so that a word reads as
// it is written. Blanks between other characters stay.
QString JoinCjk(const QString &text);

} // namespace DocExtract
