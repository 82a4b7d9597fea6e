/*
 * Reads and writes the template XML. The root element carries a format version and a name and
 * holds an optional script element and page elements; pages hold band elements, and bands hold one
 * element per object, named by the object's kind. Reading is one forward pass of QXmlStreamReader
 * inside Reader, which walks the tree with NextStartWithin and fills a Document; the first problem
 * is kept in m_failure, and every later step returns false. Writing leaves out most attributes
 * that are at their defaults, while the reader starts each page, band and object from the model's
 * defaults, so an omitted attribute reads back as the value that was left out.
 */
#include "TemplateXml.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace Report {

namespace {

// A file whose first element has another name is refused.
const char *const RootElement = "pzreport";
// Files with a higher version are refused. A missing or non-numeric version reads as 0 and is
// accepted.
const int FormatVersion = 1;
// Length compares the absolute value against this, so -10001 is refused as well as 10001.
const qreal MaxLength = 10000;
// Upper bound for a band's columns attribute; the lower bound is 1.
const int MaxColumns = 50;

// Ten significant digits keep any length a user can type, so a saved file reads back equal.
QString Num(qreal value)
{
    // Example: 215.9 is written as "215.9" and 1/3 as "0.3333333333".
    return QString::number(value, 'g', 10);
}

// Flags are tested in a fixed order, so if several are set, center wins over right, and right over
// justify; with none of them the result is "left". The vertical part works the same way, falling
// back to "top".
QString AlignName(Qt::Alignment alignment, bool horizontal)
{
    if (horizontal) {
        if (alignment & Qt::AlignHCenter)
            return QStringLiteral("center");
        if (alignment & Qt::AlignRight)
            return QStringLiteral("right");
        if (alignment & Qt::AlignJustify)
            return QStringLiteral("justify");
        return QStringLiteral("left");
    }
    if (alignment & Qt::AlignVCenter)
        return QStringLiteral("center");
    if (alignment & Qt::AlignBottom)
        return QStringLiteral("bottom");
    return QStringLiteral("top");
}

// Example: FrameLeft | FrameBottom (9) gives "left,bottom". FrameNone gives an empty string, which
// WriteObject never writes.
QString FrameText(int frame)
{
    if (frame == FrameAll)
        return QStringLiteral("all");
    QStringList sides;
    if (frame & FrameLeft)
        sides << QStringLiteral("left");
    if (frame & FrameTop)
        sides << QStringLiteral("top");
    if (frame & FrameRight)
        sides << QStringLiteral("right");
    if (frame & FrameBottom)
        sides << QStringLiteral("bottom");
    return sides.join(QLatin1Char(','));
}

// Opaque colours become "#rrggbb" and translucent ones "#aarrggbb"; QColor::fromString in Color
// reads both forms back.
QString ColorText(const QColor &color)
{
    return color.alpha() == 255 ? color.name(QColor::HexRgb) : color.name(QColor::HexArgb);
}

// ---- reading ----

// Reads one document; every problem ends the read with a message that names the place.
class Reader
{
public:
    // One Reader serves one read, since the stream reader only moves forward.
    explicit Reader(const QByteArray &bytes) : m_xml(bytes) {}

    // Order matters: the root must be the first element, and its attributes are read before
    // NextStartWithin moves the stream to a child, which changes what attributes() refers to.
    bool Read(Document &document)
    {
        if (!NextStart())
            return Fail(QStringLiteral("文件是空的，或者不是 XML 文件"));
        if (m_xml.name() != QLatin1String(RootElement))
            return Fail(QStringLiteral("文件不是报表模板（第一个元素是 <%1>）").arg(m_xml.name().toString()));
        // toInt gives 0 for a missing or non-numeric version.
        const int version = m_xml.attributes().value(QStringLiteral("version")).toInt();
        if (version > FormatVersion)
            return Fail(QStringLiteral("模板由更新的版本写成（格式版本 %1），本程序无法读取").arg(version));
        document.name = m_xml.attributes().value(QStringLiteral("name")).toString();
        // readElementText consumes the script's end tag, so the loop continues at the next
        // sibling.
        while (NextStartWithin(QLatin1String(RootElement))) {
            if (m_xml.name() == QLatin1String("script")) {
                document.script = m_xml.readElementText();
            } else if (m_xml.name() == QLatin1String("page")) {
                auto page = std::make_unique<Page>();
                if (!ReadPage(*page))
                    return false;
                document.pages.push_back(std::move(page));
            } else {
                return Unknown();
            }
        }
        // NextStartWithin returns false both at </pzreport> and on failure; these two checks tell
        // the cases apart.
        if (m_xml.hasError())
            return XmlFailure();
        if (!m_failure.isEmpty())
            return false;
        // A template without pages reads like the empty report, with one page.
        if (document.pages.empty())
            document.AddPage(QStringLiteral("Page1"));
        return true;
    }

    QString Error() const { return m_failure; }

private:
    // All of the page's attributes are read before its first child is entered, because after
    // NextStartWithin the attributes are those of the child.
    bool ReadPage(Page &page)
    {
        page.name = Text(QStringLiteral("name"));
        const QString paper = Text(QStringLiteral("paper"));
        // The paper name sets the size, and width or height attributes then override it. Example:
        // paper="A4" width="200" gives 200 x 297.
        if (!paper.isEmpty()) {
            const auto size = PaperSizeByName(paper);
            if (!size)
                return Fail(QStringLiteral("未知的纸张“%1”").arg(paper));
            page.paperSize = *size;
        }
        if (!Length(QStringLiteral("width"), page.paperSize.rwidth()) ||
            !Length(QStringLiteral("height"), page.paperSize.rheight()))
            return false;
        if (page.paperSize.width() <= 0 || page.paperSize.height() <= 0)
            return Fail(QStringLiteral("纸张的宽度和高度必须大于 0"));
        const QString orientation = Text(QStringLiteral("orientation"));
        // Only "landscape" and "portrait" are accepted (case-sensitive); a missing value means
        // portrait.
        if (orientation == QLatin1String("landscape"))
            page.orientation = Orientation::Landscape;
        else if (!orientation.isEmpty() && orientation != QLatin1String("portrait"))
            return Fail(QStringLiteral("未知的纸张方向“%1”").arg(orientation));
        // Each side starts at the Page default (10 mm), so a missing side keeps 10. The writer
        // writes all four sides or none.
        qreal left = page.margins.left(), top = page.margins.top(), right = page.margins.right(),
              bottom = page.margins.bottom();
        if (!Length(QStringLiteral("left"), left) || !Length(QStringLiteral("top"), top) ||
            !Length(QStringLiteral("right"), right) || !Length(QStringLiteral("bottom"), bottom))
            return false;
        if (left < 0 || top < 0 || right < 0 || bottom < 0)
            return Fail(QStringLiteral("页“%1”的页边距不能为负数").arg(page.name));
        page.margins = QMarginsF(left, top, right, bottom);
        while (NextStartWithin(QLatin1String("page"))) {
            if (m_xml.name() != QLatin1String("band"))
                return Unknown();
            const QString kindName = Text(QStringLiteral("kind"));
            const auto kind = BandKindFromName(kindName);
            if (!kind)
                return Fail(QStringLiteral("未知的数据带类型“%1”").arg(kindName));
            auto band = std::make_unique<Band>(*kind);
            if (!ReadBand(*band))
                return false;
            page.bands.push_back(std::move(band));
        }
        // Checks m_failure because a false result from NextStartWithin may mean a failure rather
        // than the end of the page.
        return m_failure.isEmpty();
    }

    bool ReadBand(Band &band)
    {
        band.name = Text(QStringLiteral("name"));
        band.dataSet = Text(QStringLiteral("dataset"));
        band.condition = Text(QStringLiteral("condition"));
        band.filter = Text(QStringLiteral("filter"));
        band.orderBy = Text(QStringLiteral("orderBy"));
        if (!Length(QStringLiteral("height"), band.height) ||
            !Bool(QStringLiteral("canGrow"), band.canGrow) ||
            !Bool(QStringLiteral("startNewPage"), band.startNewPage) ||
            !Bool(QStringLiteral("printOnFirstPage"), band.printOnFirstPage) ||
            !Length(QStringLiteral("columnWidth"), band.columnWidth) ||
            !Length(QStringLiteral("columnGap"), band.columnGap))
            return false;
        if (band.height < 0)
            return Fail(QStringLiteral("数据带“%1”的高度不能为负数").arg(band.name));
        // Parsed as an integer, so "2.5" and "0" are both refused.
        if (Has(QStringLiteral("columns"))) {
            bool ok = false;
            band.columns = Text(QStringLiteral("columns")).toInt(&ok);
            if (!ok || band.columns < 1 || band.columns > MaxColumns)
                return Fail(QStringLiteral("数据带“%1”的栏数“%2”无效（应为 1 到 %3）")
                                .arg(band.name, Text(QStringLiteral("columns")))
                                .arg(MaxColumns));
        }
        if (band.columnWidth < 0 || band.columnGap < 0)
            return Fail(QStringLiteral("数据带“%1”的栏宽和栏距不能为负数").arg(band.name));
        // "down" fills each column first; an empty value or "across" keeps the default.
        const QString order = Text(QStringLiteral("columnOrder"));
        if (order == QLatin1String("down"))
            band.downThenAcross = true;
        else if (!order.isEmpty() && order != QLatin1String("across"))
            return Fail(QStringLiteral("未知的分栏顺序“%1”").arg(order));
        // The element name is the object kind, matched case-sensitively; any other element ends
        // the read.
        while (NextStartWithin(QLatin1String("band"))) {
            const auto kind = ObjectKindFromName(m_xml.name().toString());
            if (!kind)
                return Unknown();
            auto object = std::make_unique<Object>();
            object->kind = *kind;
            if (!ReadObject(*object))
                return false;
            band.objects.push_back(std::move(object));
        }
        return m_failure.isEmpty();
    }

    bool ReadObject(Object &object)
    {
        object.name = Text(QStringLiteral("name"));
        // Starts from the default rect (0, 0, 40, 6). A line's height is preset to 0, so a line
        // without a height attribute is horizontal.
        qreal x = object.rect.x(), y = object.rect.y(), w = object.rect.width(), h = object.rect.height();
        if (object.kind == ObjectKind::Line)
            h = 0;
        if (!Length(QStringLiteral("x"), x) || !Length(QStringLiteral("y"), y) ||
            !Length(QStringLiteral("width"), w) || !Length(QStringLiteral("height"), h))
            return false;
        // A line may run up or to the left; any other object has a size.
        if (object.kind != ObjectKind::Line && (w < 0 || h < 0))
            return Fail(QStringLiteral("对象“%1”的宽度和高度不能为负数").arg(object.name));
        object.rect = QRectF(x, y, w, h);

        // A font attribute that is present but empty sets an empty family.
        if (Has(QStringLiteral("font")))
            object.font.family = Text(QStringLiteral("font"));
        if (!Length(QStringLiteral("size"), object.font.size) ||
            !Bool(QStringLiteral("bold"), object.font.bold) ||
            !Bool(QStringLiteral("italic"), object.font.italic) ||
            !Bool(QStringLiteral("underline"), object.font.underline))
            return false;
        if (object.font.size <= 0)
            return Fail(QStringLiteral("对象“%1”的字号必须大于 0").arg(object.name));

        // Both alignment attributes are parsed separately and then combined; an unknown word in
        // either is refused.
        Qt::Alignment horizontal = Qt::AlignLeft, vertical = Qt::AlignTop;
        const QString halign = Text(QStringLiteral("halign"));
        if (halign == QLatin1String("center"))
            horizontal = Qt::AlignHCenter;
        else if (halign == QLatin1String("right"))
            horizontal = Qt::AlignRight;
        else if (halign == QLatin1String("justify"))
            horizontal = Qt::AlignJustify;
        else if (!halign.isEmpty() && halign != QLatin1String("left"))
            return Fail(QStringLiteral("未知的水平对齐方式“%1”").arg(halign));
        const QString valign = Text(QStringLiteral("valign"));
        if (valign == QLatin1String("center"))
            vertical = Qt::AlignVCenter;
        else if (valign == QLatin1String("bottom"))
            vertical = Qt::AlignBottom;
        else if (!valign.isEmpty() && valign != QLatin1String("top"))
            return Fail(QStringLiteral("未知的垂直对齐方式“%1”").arg(valign));
        object.alignment = horizontal | vertical;

        if (!Bool(QStringLiteral("wrap"), object.wordWrap))
            return false;
        object.format = Text(QStringLiteral("format"));
        // Comma-separated, with spaces trimmed and empty parts skipped; "none" adds nothing, and
        // repeated sides are harmless. Example: "left, top" gives FrameLeft | FrameTop (3).
        const QString frame = Text(QStringLiteral("frame"));
        object.frame = FrameNone;
        for (const QString &side : frame.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString s = side.trimmed();
            if (s == QLatin1String("all"))
                object.frame |= FrameAll;
            else if (s == QLatin1String("left"))
                object.frame |= FrameLeft;
            else if (s == QLatin1String("top"))
                object.frame |= FrameTop;
            else if (s == QLatin1String("right"))
                object.frame |= FrameRight;
            else if (s == QLatin1String("bottom"))
                object.frame |= FrameBottom;
            else if (s != QLatin1String("none"))
                return Fail(QStringLiteral("未知的边框“%1”").arg(s));
        }
        // These attributes are read for every kind, even where the writer would never write them.
        if (!Length(QStringLiteral("lineWidth"), object.lineWidth) ||
            !Color(QStringLiteral("color"), object.color) || !Color(QStringLiteral("fill"), object.fill) ||
            !Bool(QStringLiteral("keepAspect"), object.keepAspect) ||
            !Bool(QStringLiteral("showText"), object.showText))
            return false;
        if (object.lineWidth < 0)
            return Fail(QStringLiteral("对象“%1”的线宽不能为负数").arg(object.name));
        // Ignored on kinds other than barcode. The match ignores case, but the stored name is the
        // canonical one: "qr" becomes "QR".
        if (Has(QStringLiteral("type")) && object.kind == ObjectKind::Barcode) {
            const QString type = Text(QStringLiteral("type"));
            object.barcodeType.clear();
            for (const QString &known : BarcodeTypes())
                if (known.compare(type, Qt::CaseInsensitive) == 0)
                    object.barcodeType = known;
            if (object.barcodeType.isEmpty())
                return Fail(QStringLiteral("条码“%1”的类型“%2”未知（可用：%3）")
                                .arg(object.name, type, BarcodeTypes().join(QStringLiteral("、"))));
        }
        object.visibleExpr = Text(QStringLiteral("visibleExpr"));
        object.colorExpr = Text(QStringLiteral("colorExpr"));
        object.fillExpr = Text(QStringLiteral("fillExpr"));
        object.boldExpr = Text(QStringLiteral("boldExpr"));

        // Reads up to this object's end tag, so the band's next NextStartWithin starts after it; a
        // child element inside an object is an XML error.
        const QString content = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        if (m_xml.hasError())
            return XmlFailure();
        // simplified() turns every run of whitespace into one space, and removing the spaces lets
        // base64 that is split across lines decode. Any other invalid character makes the decode
        // fail.
        if (object.kind == ObjectKind::Picture) {
            const auto decoded =
                QByteArray::fromBase64Encoding(content.simplified().remove(QLatin1Char(' ')).toLatin1(),
                                               QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded)
                return Fail(QStringLiteral("图片“%1”的内容不是 base64 编码").arg(object.name));
            object.image = *decoded;
        } else if (object.kind == ObjectKind::Text || object.kind == ObjectKind::Barcode) {
            // The content of line and rect elements is read but ignored.
            object.text = content;
        }
        return true;
    }

    // Has and Text refer to the attributes of the element the stream is on. Text gives an empty
    // string for a missing attribute.
    bool Has(const QString &attribute) const { return m_xml.attributes().hasAttribute(attribute); }
    QString Text(const QString &attribute) const { return m_xml.attributes().value(attribute).toString(); }

    // A missing attribute keeps the caller's value. Example: "12.5" sets 12.5; "12mm", "nan" and
    // "inf" fail.
    bool Length(const QString &attribute, qreal &value)
    {
        if (!Has(attribute))
            return true;
        bool ok = false;
        const qreal read = Text(attribute).toDouble(&ok);
        if (!ok || !std::isfinite(read))
            return Fail(QStringLiteral("%1=\"%2\" 不是有效的数值").arg(attribute, Text(attribute)));
        // Ten metres is far beyond any paper; larger numbers are typing errors.
        if (std::fabs(read) > MaxLength)
            return Fail(QStringLiteral("%1=\"%2\" 超出范围（最大 %3）")
                            .arg(attribute, Text(attribute))
                            .arg(MaxLength));
        value = read;
        return true;
    }

    // Only "true", "1", "false" and "0" are accepted, exactly; "True" is refused.
    bool Bool(const QString &attribute, bool &value)
    {
        if (!Has(attribute))
            return true;
        const QString text = Text(attribute);
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            value = true;
        else if (text == QLatin1String("false") || text == QLatin1String("0"))
            value = false;
        else
            return Fail(QStringLiteral("%1=\"%2\" 应为 true 或 false").arg(attribute, text));
        return true;
    }

    // An empty value or "none" gives an invalid QColor, which for fill means transparent.
    // Otherwise QColor::fromString must accept the text as a colour name or hex form.
    bool Color(const QString &attribute, QColor &value)
    {
        if (!Has(attribute))
            return true;
        const QString text = Text(attribute);
        if (text.isEmpty() || text == QLatin1String("none")) {
            value = QColor();
            return true;
        }
        const QColor read = QColor::fromString(text);
        if (!read.isValid())
            return Fail(QStringLiteral("%1=\"%2\" 不是有效的颜色").arg(attribute, text));
        value = read;
        return true;
    }

    // Skips the XML declaration, comments and whitespace until the first start element.
    bool NextStart()
    {
        while (!m_xml.atEnd()) {
            if (m_xml.readNext() == QXmlStreamReader::StartElement)
                return true;
        }
        return false;
    }

    // The next child element of the open element, or false at its end (or at an error).
    bool NextStartWithin(QLatin1String parent)
    {
        // Stops as soon as a failure has been recorded. Each child must be consumed through its
        // own end tag before the next call; otherwise the end tag of a nested element with the
        // same name would be taken as the parent's end.
        while (!m_xml.atEnd() && m_failure.isEmpty()) {
            const auto token = m_xml.readNext();
            if (token == QXmlStreamReader::StartElement)
                return true;
            if (token == QXmlStreamReader::EndElement && m_xml.name() == parent)
                return false;
        }
        // The stream ran out before the parent's end tag. A stream error (a truncated file) is
        // reported through XmlFailure; otherwise the message says where the file ended.
        if (m_xml.hasError())
            XmlFailure();
        else if (m_failure.isEmpty())
            Fail(QStringLiteral("文件在 <%1> 内部就结束了").arg(parent));
        return false;
    }

    bool Unknown() { return Fail(QStringLiteral("未知的元素 <%1>").arg(m_xml.name().toString())); }

    // Truncated bytes get a short message for the user instead of Qt's error text.
    bool XmlFailure()
    {
        if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError)
            return Fail(QStringLiteral("文件不完整"));
        return Fail(m_xml.errorString());
    }

    // Keeps only the first message, tagged with the stream's current line. It always returns false
    // so that callers can write return Fail(...).
    bool Fail(const QString &message)
    {
        if (m_failure.isEmpty())
            m_failure = QStringLiteral("%1（第 %2 行）").arg(message).arg(m_xml.lineNumber());
        return false;
    }

    QXmlStreamReader m_xml;
    QString m_failure;
};

// ---- writing ----

void WriteObject(QXmlStreamWriter &xml, const Object &object)
{
    // The comparisons below use a default-constructed object as the baseline.
    const Object defaults;
    xml.writeStartElement(ObjectKindName(object.kind));
    if (!object.name.isEmpty())
        xml.writeAttribute(QStringLiteral("name"), object.name);
    // Geometry is always written, even when it equals the default.
    xml.writeAttribute(QStringLiteral("x"), Num(object.rect.x()));
    xml.writeAttribute(QStringLiteral("y"), Num(object.rect.y()));
    xml.writeAttribute(QStringLiteral("width"), Num(object.rect.width()));
    xml.writeAttribute(QStringLiteral("height"), Num(object.rect.height()));
    // Font, alignment, wrap and format are written only for text and barcode objects, although the
    // reader accepts them on any kind.
    const bool hasText = object.kind == ObjectKind::Text || object.kind == ObjectKind::Barcode;
    if (hasText) {
        if (object.font.family != defaults.font.family)
            xml.writeAttribute(QStringLiteral("font"), object.font.family);
        if (object.font.size != defaults.font.size)
            xml.writeAttribute(QStringLiteral("size"), Num(object.font.size));
        if (object.font.bold)
            xml.writeAttribute(QStringLiteral("bold"), QStringLiteral("true"));
        if (object.font.italic)
            xml.writeAttribute(QStringLiteral("italic"), QStringLiteral("true"));
        if (object.font.underline)
            xml.writeAttribute(QStringLiteral("underline"), QStringLiteral("true"));
        // Written through AlignName, so only one horizontal and one vertical flag survive a round
        // trip.
        if (AlignName(object.alignment, true) != QLatin1String("left"))
            xml.writeAttribute(QStringLiteral("halign"), AlignName(object.alignment, true));
        if (AlignName(object.alignment, false) != QLatin1String("top"))
            xml.writeAttribute(QStringLiteral("valign"), AlignName(object.alignment, false));
        if (object.wordWrap)
            xml.writeAttribute(QStringLiteral("wrap"), QStringLiteral("true"));
        if (!object.format.isEmpty())
            xml.writeAttribute(QStringLiteral("format"), object.format);
    }
    if (object.frame != FrameNone)
        xml.writeAttribute(QStringLiteral("frame"), FrameText(object.frame));
    if (object.lineWidth != defaults.lineWidth)
        xml.writeAttribute(QStringLiteral("lineWidth"), Num(object.lineWidth));
    if (object.color != defaults.color)
        xml.writeAttribute(QStringLiteral("color"), ColorText(object.color));
    // An invalid fill is the transparent default, so only a valid fill is written.
    if (object.fill.isValid())
        xml.writeAttribute(QStringLiteral("fill"), ColorText(object.fill));
    if (object.kind == ObjectKind::Picture && !object.keepAspect)
        xml.writeAttribute(QStringLiteral("keepAspect"), QStringLiteral("false"));
    if (object.kind == ObjectKind::Barcode) {
        if (object.barcodeType != defaults.barcodeType)
            xml.writeAttribute(QStringLiteral("type"), object.barcodeType);
        if (!object.showText)
            xml.writeAttribute(QStringLiteral("showText"), QStringLiteral("false"));
    }
    if (!object.visibleExpr.isEmpty())
        xml.writeAttribute(QStringLiteral("visibleExpr"), object.visibleExpr);
    if (!object.colorExpr.isEmpty())
        xml.writeAttribute(QStringLiteral("colorExpr"), object.colorExpr);
    if (!object.fillExpr.isEmpty())
        xml.writeAttribute(QStringLiteral("fillExpr"), object.fillExpr);
    if (hasText && !object.boldExpr.isEmpty())
        xml.writeAttribute(QStringLiteral("boldExpr"), object.boldExpr);
    // The text becomes the element's character content, which the writer escapes.
    if (hasText && !object.text.isEmpty())
        xml.writeCharacters(object.text);
    // Written as one base64 run; the reader strips whitespace, so reformatted files still read.
    if (object.kind == ObjectKind::Picture && !object.image.isEmpty())
        xml.writeCharacters(QString::fromLatin1(object.image.toBase64()));
    xml.writeEndElement();
}

void WriteBand(QXmlStreamWriter &xml, const Band &band)
{
    xml.writeStartElement(QStringLiteral("band"));
    xml.writeAttribute(QStringLiteral("kind"), BandKindName(band.kind));
    if (!band.name.isEmpty())
        xml.writeAttribute(QStringLiteral("name"), band.name);
    // Height is always written, even at its default of 10.
    xml.writeAttribute(QStringLiteral("height"), Num(band.height));
    if (band.canGrow)
        xml.writeAttribute(QStringLiteral("canGrow"), QStringLiteral("true"));
    if (!band.dataSet.isEmpty())
        xml.writeAttribute(QStringLiteral("dataset"), band.dataSet);
    if (!band.condition.isEmpty())
        xml.writeAttribute(QStringLiteral("condition"), band.condition);
    if (!band.filter.isEmpty())
        xml.writeAttribute(QStringLiteral("filter"), band.filter);
    if (!band.orderBy.isEmpty())
        xml.writeAttribute(QStringLiteral("orderBy"), band.orderBy);
    if (band.startNewPage)
        xml.writeAttribute(QStringLiteral("startNewPage"), QStringLiteral("true"));
    if (!band.printOnFirstPage)
        xml.writeAttribute(QStringLiteral("printOnFirstPage"), QStringLiteral("false"));
    // Written only above 1, which matches the 1 to 50 range the reader accepts.
    if (band.columns > 1)
        xml.writeAttribute(QStringLiteral("columns"), QString::number(band.columns));
    if (band.columnWidth > 0)
        xml.writeAttribute(QStringLiteral("columnWidth"), Num(band.columnWidth));
    if (band.columnGap > 0)
        xml.writeAttribute(QStringLiteral("columnGap"), Num(band.columnGap));
    if (band.downThenAcross)
        xml.writeAttribute(QStringLiteral("columnOrder"), QStringLiteral("down"));
    for (const auto &object : band.objects)
        WriteObject(xml, *object);
    xml.writeEndElement();
}

void WritePage(QXmlStreamWriter &xml, const Page &page)
{
    const Page defaults;
    xml.writeStartElement(QStringLiteral("page"));
    if (!page.name.isEmpty())
        xml.writeAttribute(QStringLiteral("name"), page.name);
    // A size within 0.01 mm of a known paper is written by name. On reading it becomes that
    // paper's exact size, so such a near match is snapped to the table's size after a round trip.
    const QString paper = PaperNameOf(page.paperSize);
    if (!paper.isEmpty()) {
        xml.writeAttribute(QStringLiteral("paper"), paper);
    } else {
        xml.writeAttribute(QStringLiteral("width"), Num(page.paperSize.width()));
        xml.writeAttribute(QStringLiteral("height"), Num(page.paperSize.height()));
    }
    if (page.orientation == Orientation::Landscape)
        xml.writeAttribute(QStringLiteral("orientation"), QStringLiteral("landscape"));
    // All four margins are written together, or none when they equal the Page default.
    if (page.margins != defaults.margins) {
        xml.writeAttribute(QStringLiteral("left"), Num(page.margins.left()));
        xml.writeAttribute(QStringLiteral("top"), Num(page.margins.top()));
        xml.writeAttribute(QStringLiteral("right"), Num(page.margins.right()));
        xml.writeAttribute(QStringLiteral("bottom"), Num(page.margins.bottom()));
    }
    for (const auto &band : page.bands)
        WriteBand(xml, *band);
    xml.writeEndElement();
}

} // namespace

// On failure the document may already hold part of what was read, which is why LoadFromXml reads
// into a scratch Document.
bool ReadTemplate(const QByteArray &bytes, Document &document, QString &error)
{
    Reader reader(bytes);
    if (reader.Read(document))
        return true;
    error = reader.Error();
    return false;
}

// The output is UTF-8 with an XML declaration and a one-space indent. The version attribute is
// always written, so that the reader can refuse files from newer formats.
QByteArray WriteTemplate(const Document &document)
{
    QByteArray bytes;
    QXmlStreamWriter xml(&bytes);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QLatin1String(RootElement));
    xml.writeAttribute(QStringLiteral("version"), QString::number(FormatVersion));
    if (!document.name.isEmpty())
        xml.writeAttribute(QStringLiteral("name"), document.name);
    if (!document.script.isEmpty())
        xml.writeTextElement(QStringLiteral("script"), document.script);
    for (const auto &page : document.pages)
        WritePage(xml, *page);
    xml.writeEndElement();
    xml.writeEndDocument();
    return bytes;
}

} // namespace Report
