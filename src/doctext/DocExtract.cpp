/*
 * Turns an electronic document into plain text, choosing the method by the file's suffix. Extract
 * checks the file and dispatches on KindOf. PDFs are read through Poppler page by page, with any
 * page lacking a text layer rendered and read by OCR. Images go straight to OCR through Leptonica,
 * OOXML and OpenDocument packages have the XML of their text parts walked, and text files are
 * decoded as UTF-8, UTF-16 or GBK. All OCR shares one Tesseract instance created on first use, and
 * its output passes through JoinCjk. Failures come back as Damaged results with a reason, not as
 * exceptions.
 */
#include "DocExtract.h"

#include "Gbk.h"
#include "ZipPackage.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>
#include <QXmlStreamReader>

#include <leptonica/allheaders.h>
#include <poppler-qt6.h>
#include <tesseract/baseapi.h>

#include <cstdlib>
#include <memory>

namespace DocExtract {

namespace {

// Pages without a text layer are rendered at the resolution scanners use for OCR.
constexpr double ScanDpi = 300.0;
// A text file or an office part larger than this is read up to it; an archive's document of
// that size is a data dump, not a letter.
constexpr qint64 TextLimit = qint64(64) << 20;

// A result with Damaged status and the given reason; its other fields keep their defaults.
Result Damaged(const QString &problem)
{
    Result result;
    result.status = Result::Damaged;
    result.Problem = problem;
    return result;
}

// One Tesseract for the life of the reader: loading the Chinese model takes longer than
// reading a page.
tesseract::TessBaseAPI *Engine(QString &problem)
{
    // The engine and the failure flag live across calls. After a failed Init, no further load is
    // tried, and every later call gives the same reason.
    static std::unique_ptr<tesseract::TessBaseAPI> api;
    static bool failed = false;
    if (api)
        return api.get();
    if (failed) {
        problem = QStringLiteral("无法加载文字识别(OCR)的语言数据 chi_sim 和 eng");
        return nullptr;
    }
    setMsgSeverity(L_SEVERITY_NONE);
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // A null data path leaves the location of the language data to Tesseract; a return of 0 means
    // the models loaded.
    if (engine->Init(nullptr, "chi_sim+eng") != 0) {
        failed = true;
        problem = QStringLiteral("无法加载文字识别(OCR)的语言数据 chi_sim 和 eng");
        return nullptr;
    }
    // Chinese text has no blanks between words; Tesseract keeps the ones the page has.
    engine->SetVariable("preserve_interword_spaces", "1");
    api = std::move(engine);
    // Ended before Tesseract's own caches go at exit, which would otherwise complain.
    std::atexit([] { api.reset(); });
    return api.get();
}

QString Recognised(tesseract::TessBaseAPI &api)
{
    // The text is taken before Clear, which drops the image and its results so the next page
    // starts fresh. A null text gives an empty string.
    std::unique_ptr<char[]> text(api.GetUTF8Text());
    api.Clear();
    return text ? JoinCjk(QString::fromUtf8(text.get())) : QString();
}

bool IsCjk(QChar c)
{
    // Surrogates count as well, so every character outside the basic plane is treated as CJK by
    // JoinCjk.
    const ushort u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF) ||
           c.isSurrogate();
}

// The text of one OOXML or OpenDocument part: the characters of the text elements, a line
// for each paragraph.
void PartText(const QByteArray &xml, bool openDocument, QString &out)
{
    QXmlStreamReader reader(xml);
    // Depth of open text elements. Characters are kept only while it is above zero, and a count
    // rather than a flag keeps nested paragraphs right.
    int inText = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Names are compared without their prefix, so in OOXML w:t and a:t both match t, and
            // w:p and a:p match the paragraph test below.
            const QStringView name = reader.name();
            if (openDocument) {
                if (name == u"p" || name == u"h")
                    ++inText;
                else if (name == u"tab")
                    out += QLatin1Char('\t');
                else if (name == u"line-break")
                    out += QLatin1Char('\n');
                else if (name == u"s")
                    out += QLatin1Char(' ');
            } else if (name == u"t") {
                ++inText;
            } else if (name == u"tab") {
                out += QLatin1Char('\t');
            } else if (name == u"br") {
                out += QLatin1Char('\n');
            }
            break;
        }
        case QXmlStreamReader::EndElement: {
            const QStringView name = reader.name();
            // A paragraph end adds a line break in both formats, and so does the end of each si
            // element, so every shared string stands on its own line.
            const bool paragraph = name == u"p" || name == u"h";
            if ((openDocument ? paragraph : name == u"t") && inText > 0)
                --inText;
            if (paragraph || name == u"si")
                out += QLatin1Char('\n');
            break;
        }
        case QXmlStreamReader::Characters:
            if (inText > 0)
                out += reader.text();
            break;
        default:
            break;
        }
    }
    // The error is thrown as a QString, which OfficeText catches and turns into a Damaged result;
    // the text gathered so far goes with that result.
    if (reader.hasError())
        throw QStringLiteral("文件中的 XML 已损坏: %1").arg(reader.errorString());
}

// The parts of a package that hold its text, in reading order.
QStringList TextParts(const QStringList &names, bool &openDocument)
{
    // A content.xml entry, in any letter case, marks an OpenDocument package, and its text is read
    // from that one part alone.
    openDocument = names.contains(QStringLiteral("content.xml"), Qt::CaseInsensitive);
    if (openDocument)
        return {QStringLiteral("content.xml")};
    // Only these OOXML parts are read: a Word body with its headers, footers and notes, a
    // workbook's shared strings and sheets, and slides with their notes.
    static const QRegularExpression parts(
        QStringLiteral(
            "^(word/(document|header\\d*|footer\\d*|footnotes|endnotes)\\.xml|xl/sharedStrings\\.xml|"
            "xl/worksheets/sheet\\d+\\.xml|ppt/slides/slide\\d+\\.xml|ppt/notesSlides/"
            "notesSlide\\d+\\.xml)$"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (const QString &name : names)
        if (parts.match(name).hasMatch())
            found << name;
    // Slides and sheets in their numbers' order, not the package's.
    std::stable_sort(found.begin(), found.end(), [](const QString &a, const QString &b) {
        // Two names are compared only when they share the stem before the number, so
        // ppt/slides/slide2.xml comes before ppt/slides/slide10.xml because 2 < 10. Names with
        // different stems compare as equal.
        static const QRegularExpression number(QStringLiteral("(\\d+)\\.xml$"));
        const auto na = number.match(a), nb = number.match(b);
        const QString stemA = a.left(na.hasMatch() ? na.capturedStart() : a.size());
        const QString stemB = b.left(nb.hasMatch() ? nb.capturedStart() : b.size());
        if (stemA != stemB)
            return false;
        return na.captured(1).toInt() < nb.captured(1).toInt();
    });
    return found;
}

} // namespace

// Goes by the suffix alone, ignoring letter case; the file's bytes are not looked at.
Kind KindOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("pdf"))
        return Kind::Pdf;
    if (suffix == QLatin1String("png") || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ||
        suffix == QLatin1String("tif") || suffix == QLatin1String("tiff") || suffix == QLatin1String("bmp"))
        return Kind::Image;
    if (suffix == QLatin1String("docx") || suffix == QLatin1String("xlsx") ||
        suffix == QLatin1String("pptx") || suffix == QLatin1String("odt") || suffix == QLatin1String("ods") ||
        suffix == QLatin1String("odp"))
        return Kind::Office;
    if (suffix == QLatin1String("txt") || suffix == QLatin1String("csv") || suffix == QLatin1String("text"))
        return Kind::Text;
    return Kind::Unknown;
}

// A blank, or a run of blanks, is dropped only when the text kept so far ends in a CJK character
// and the next non-blank is one too. So "中 文" becomes "中文", while "中 a" and "a 中" keep their
// blank.
QString JoinCjk(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char(' ') && !out.isEmpty() && IsCjk(out.back())) {
            qsizetype next = i;
            while (next < text.size() && text[next] == QLatin1Char(' '))
                ++next;
            if (next < text.size() && IsCjk(text[next])) {
                // Set one short, so the loop's ++i lands on the CJK character after the blanks.
                i = next - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}

bool Ocr(const QImage &image, QString &text, QString &problem)
{
    tesseract::TessBaseAPI *api = Engine(problem);
    if (!api)
        return false;
    // Tesseract gets one byte per pixel. bytesPerLine passes the row stride, which can be wider
    // than the width because Qt pads its rows.
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    api->SetImage(gray.constBits(), gray.width(), gray.height(), 1, int(gray.bytesPerLine()));
    // The page was rendered at ScanDpi, so the engine is told that resolution.
    api->SetSourceResolution(int(ScanDpi));
    text = Recognised(*api);
    return true;
}

Result PdfText(const QString &path)
{
    // Poppler's own complaints about a damaged file are not the clerk's; the result says it.
    Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
    std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document)
        return Damaged(QStringLiteral("不是可以读取的 PDF 文件"));
    if (document->isLocked())
        return Damaged(QStringLiteral("PDF 文件有密码保护"));
    document->setRenderHint(Poppler::Document::Antialiasing);
    document->setRenderHint(Poppler::Document::TextAntialiasing);
    Result result;
    result.status = Result::Extracted;
    // A page Poppler cannot give is skipped and not counted. Pages counts the rest, and OcrPages
    // counts those read by OCR.
    for (int i = 0; i < document->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = document->page(i);
        if (!page)
            continue;
        QString text = page->text(QRectF());
        ++result.Pages;
        if (text.trimmed().isEmpty()) {
            // A scanned page: its picture is read.
            const QImage picture = page->renderToImage(ScanDpi, ScanDpi);
            // A page that renders to nothing adds no text and no separator.
            if (picture.isNull())
                continue;
            QString problem;
            // If the engine cannot load, the whole document comes back Damaged, not just the pages
            // that already had text.
            if (!Ocr(picture, text, problem))
                return Damaged(problem);
            ++result.OcrPages;
        }
        // Pages are joined by one line break, with none before the first.
        if (!result.Text.isEmpty())
            result.Text += QLatin1Char('\n');
        result.Text += text;
    }
    return result;
}

Result ImageText(const QString &path)
{
    // Leptonica reads the picture as the tesseract command does.
    setMsgSeverity(L_SEVERITY_NONE);
    const QByteArray name = QFile::encodeName(path);
    Pix *pix = pixRead(name.constData());
    if (!pix)
        return Damaged(QStringLiteral("不是可以读取的图像文件"));
    QString problem;
    tesseract::TessBaseAPI *api = Engine(problem);
    if (!api) {
        pixDestroy(&pix);
        return Damaged(problem);
    }
    api->SetImage(pix);
    // A resolution recorded in the file is kept; only a picture without one is taken as ScanDpi.
    if (pixGetXRes(pix) <= 0)
        api->SetSourceResolution(int(ScanDpi));
    Result result;
    result.status = Result::Extracted;
    result.Text = Recognised(*api);
    result.OcrPages = 1;
    // The picture is freed after recognition, which Recognised ends with Clear.
    pixDestroy(&pix);
    return result;
}

Result OfficeText(const QString &path)
{
    ReaderParts::ZipPackage package;
    if (!package.Open(path))
        return Damaged(QStringLiteral("不是可以读取的 Office 文件(压缩包已损坏)"));
    bool openDocument = false;
    const QStringList parts = TextParts(package.Names(), openDocument);
    if (parts.isEmpty())
        return Damaged(QStringLiteral("Office 文件中没有正文"));
    Result result;
    result.status = Result::Extracted;
    try {
        for (const QString &part : parts) {
            QByteArray xml;
            // A text part larger than TextLimit, or one that cannot be read, makes the whole file
            // Damaged.
            if (package.EntrySize(part) > TextLimit || !package.Read(part, xml))
                return Damaged(QStringLiteral("Office 文件的 %1 部分已损坏").arg(part));
            // Every part writes into the one result text, in the order TextParts gave.
            PartText(xml, openDocument, result.Text);
        }
    } catch (const QString &problem) {
        return Damaged(problem);
    }
    return result;
}

QString DecodeText(const QByteArray &bytes)
{
    // A leading byte order mark decides the encoding and is dropped. Without one, strict UTF-8 is
    // tried, and any invalid byte sends the whole text to GBK.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE)(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE)(bytes.mid(2));
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return Gbk::Decode(bytes);
}

Result Extract(const QString &path)
{
    const QFileInfo info(path);
    // A missing path or a directory is reported as Damaged, not Unsupported.
    if (!info.isFile())
        return Damaged(QStringLiteral("文件不存在"));
    switch (KindOf(path)) {
    case Kind::Pdf:
        return PdfText(path);
    case Kind::Image:
        return ImageText(path);
    case Kind::Office:
        return OfficeText(path);
    case Kind::Text: {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return Damaged(QStringLiteral("无法读取文件: %1").arg(file.errorString()));
        Result result;
        result.status = Result::Extracted;
        // Only the first TextLimit bytes are read and decoded.
        result.Text = DecodeText(file.read(TextLimit));
        return result;
    }
    case Kind::Unknown:
        break;
    }
    // Kind::Unknown falls through to an Unsupported result naming the suffix, which is empty when
    // the file has none.
    Result result;
    result.status = Result::Unsupported;
    result.Problem = QStringLiteral("不支持读取 .%1 文件的内容").arg(info.suffix());
    return result;
}

} // namespace DocExtract
