#include "Render.h"

#include "Barcode.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>

namespace Report {

namespace {

QRectF Scaled(const QRectF &rect)
{
    return QRectF(rect.x() * DrawUnitsPerMM, rect.y() * DrawUnitsPerMM, rect.width() * DrawUnitsPerMM,
                  rect.height() * DrawUnitsPerMM);
}

QPen PenFor(const Object &object)
{
    QPen pen(object.color);
    pen.setWidthF(std::max<qreal>(object.lineWidth, 0.01) * DrawUnitsPerMM);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

void PaintFrame(QPainter &painter, const Object &object, const QRectF &r)
{
    if (object.frame == FrameNone)
        return;
    painter.setPen(PenFor(object));
    if (object.frame & FrameLeft)
        painter.drawLine(r.topLeft(), r.bottomLeft());
    if (object.frame & FrameTop)
        painter.drawLine(r.topLeft(), r.topRight());
    if (object.frame & FrameRight)
        painter.drawLine(r.topRight(), r.bottomRight());
    if (object.frame & FrameBottom)
        painter.drawLine(r.bottomLeft(), r.bottomRight());
}

// A text laid out line by line, the way it is measured and drawn alike. Lines break at word
// boundaries, and inside a word only when the word alone is wider than the object, so a long
// code still shows whole.
class LaidText
{
public:
    LaidText(const Object &object, const QString &text, qreal width) : m_font(DrawFont(object.font))
    {
        QTextOption option(object.alignment & Qt::AlignHorizontal_Mask);
        option.setWrapMode(object.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        const QString measured = text.isEmpty() ? QStringLiteral(" ") : text;
        m_plain = IsPlain(measured);
        m_chinese =
            std::any_of(measured.cbegin(), measured.cend(), [](QChar c) { return c.unicode() >= 0x2e80; });
        for (const QString &paragraph : measured.split(QLatin1Char('\n'))) {
            auto layout = std::make_unique<QTextLayout>(paragraph, m_font);
            layout->setTextOption(option);
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(width);
                line.setPosition(QPointF(0, m_height));
                m_height += line.height();
                m_widest = std::max(m_widest, line.naturalTextWidth());
                m_lines.push_back({layout.get(), line});
            }
            layout->endLayout();
            m_layouts.push_back(std::move(layout));
        }
    }

    qreal Height() const { return m_height; }
    qreal Widest() const { return m_widest; }

    // Where the text continues after the lines that end within `height`: an offset into the
    // text, 0 when not even the first line fits, its length when all do.
    qsizetype BreakWithin(const QString &text, qreal height) const
    {
        qsizetype paragraphStart = 0;
        const QTextLayout *paragraph = m_lines.empty() ? nullptr : m_lines.front().layout;
        for (const Line &entry : m_lines) {
            if (entry.layout != paragraph) {
                paragraphStart += paragraph->text().size() + 1; // and its line feed
                paragraph = entry.layout;
            }
            if (entry.line.y() + entry.line.height() > height + 0.5)
                return std::min(paragraphStart + entry.line.textStart(), text.size());
        }
        return text.size();
    }

    const QFont &Font() const { return m_font; }

    // Where the lines go inside `inner`: how many are shown, whether the text is cut, and the
    // top of the first.
    struct Placement
    {
        size_t shown = 0;
        bool cut = false;
        qreal top = 0;
    };
    Placement Place(const Object &object, const QRectF &inner) const
    {
        Placement place;
        size_t &shown = place.shown;
        while (shown < m_lines.size() &&
               (shown == 0 || m_lines[shown].line.y() + m_lines[shown].line.height() <= inner.height() + 0.5))
            ++shown;
        place.cut = shown < m_lines.size() || m_widest > inner.width() + 0.5;
        place.top = inner.top();
        if (!place.cut || shown == m_lines.size()) {
            const qreal used = shown == m_lines.size() ? m_height : inner.height();
            if (object.alignment & Qt::AlignVCenter)
                place.top += (inner.height() - used) / 2;
            else if (object.alignment & Qt::AlignBottom)
                place.top += inner.height() - used;
        }
        return place;
    }

    // Whether the text, drawn whole inside `inner`, stays clear of `edges` by a quarter of its
    // font's size. No glyph of the plain characters (ASCII, Chinese and their punctuation)
    // reaches that far out of its line, so such a text needs no clipping.
    bool KeepsClear(const Object &object, const QRectF &inner, const QRectF &edges) const
    {
        if (!m_plain)
            return false;
        const Placement place = Place(object, inner);
        if (place.cut)
            return false;
        const qreal margin = m_font.pixelSize() / 4.0;
        const QRectF allowed = edges.adjusted(margin, margin, -margin, -margin);
        for (const Line &entry : m_lines) {
            const QRectF box = entry.line.naturalTextRect().translated(inner.left(), place.top);
            if (box.left() < allowed.left() || box.right() > allowed.right() || box.top() < allowed.top() ||
                box.bottom() > allowed.bottom())
                return false;
        }
        return true;
    }

    // Draws the lines that fit `inner` whole; when some do not, the last line shown ends in
    // an ellipsis, so a cut value never passes for the whole value.
    void Draw(QPainter &painter, const Object &object, const QRectF &inner) const
    {
        const Placement place = Place(object, inner);
        const size_t shown = place.shown;
        const bool cut = place.cut;
        const qreal top = place.top;
        // Bold drawn by the program is the text again a little to the right.
        const qreal emboldened = DrawsBold(painter) ? m_font.pixelSize() * 0.04 : 0;
        for (size_t i = 0; i < shown; ++i) {
            const Line &entry = m_lines[i];
            if (!cut || i + 1 < shown) {
                entry.line.draw(&painter, QPointF(inner.left(), top));
                if (emboldened > 0)
                    entry.line.draw(&painter, QPointF(inner.left() + emboldened, top));
                continue;
            }
            // The rest of the text from this line on, shortened to the width with "…".
            QString rest = entry.layout->text().mid(entry.line.textStart());
            for (size_t j = i + 1; j < m_lines.size(); ++j)
                if (m_lines[j].layout != m_lines[j - 1].layout)
                    rest += QLatin1Char(' ') + m_lines[j].layout->text().left(m_lines[j].line.textLength());
                else
                    rest += m_lines[j].layout->text().mid(m_lines[j].line.textStart(),
                                                          m_lines[j].line.textLength());
            const QFontMetricsF metrics(m_font);
            const QString elided = metrics.elidedText(rest, Qt::ElideRight, inner.width());
            const QRectF lineRect(inner.left(), top + entry.line.y(), inner.width(), entry.line.height());
            painter.drawText(lineRect, int(object.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter,
                             elided);
            if (emboldened > 0)
                painter.drawText(lineRect.translated(emboldened, 0),
                                 int(object.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter, elided);
        }
    }

    // Whether bold must be drawn by the program: on screen and in images a family without a
    // bold face (the common Chinese fonts, also when they only stand in for the Chinese
    // characters of a Latin family) is drawn from outlines at this size, which are not
    // emboldened; PDF output and printers embolden them themselves.
    bool DrawsBold(QPainter &painter) const
    {
        if (!m_font.bold() || !painter.paintEngine() || painter.paintEngine()->type() != QPaintEngine::Raster)
            return false;
        static QHash<QString, bool> hasBoldFace; // per family and whether Chinese is drawn
        const QString key = m_font.family() + (m_chinese ? QStringLiteral("|zh") : QString());
        auto known = hasBoldFace.constFind(key);
        if (known == hasBoldFace.constEnd()) {
            const QString family =
                m_chinese ? QRawFont::fromFont(m_font, QFontDatabase::SimplifiedChinese).familyName()
                          : QFontInfo(m_font).family();
            bool bold = false;
            for (const QString &style : QFontDatabase::styles(family))
                bold = bold || QFontDatabase::weight(family, style) >= QFont::DemiBold;
            known = hasBoldFace.insert(key, bold);
        }
        return !*known;
    }

private:
    struct Line
    {
        QTextLayout *layout;
        QTextLine line;
    };
    static bool IsPlain(const QString &text)
    {
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (!((u >= 0x20 && u <= 0x7e) || u == u'\n' || (u >= 0x2010 && u <= 0x2027) ||
                  (u >= 0x3000 && u <= 0x303f) || (u >= 0x3400 && u <= 0x4dbf) ||
                  (u >= 0x4e00 && u <= 0x9fff) || (u >= 0xff01 && u <= 0xff60)))
                return false;
        }
        return true;
    }

    QFont m_font;
    bool m_plain = false;
    bool m_chinese = false; // holds characters beyond the Latin fonts
    std::vector<std::unique_ptr<QTextLayout>> m_layouts;
    std::vector<Line> m_lines;
    qreal m_height = 0;
    qreal m_widest = 0;
};

void PaintText(QPainter &painter, const Object &object, const QString &text, const QRectF &r)
{
    if (text.isEmpty())
        return;
    painter.setFont(DrawFont(object.font));
    painter.setPen(object.color);
    const QRectF inner = r.adjusted(TextPaddingX * DrawUnitsPerMM, TextPaddingY * DrawUnitsPerMM,
                                    -TextPaddingX * DrawUnitsPerMM, -TextPaddingY * DrawUnitsPerMM);
    LaidText(object, text, std::max<qreal>(inner.width(), 1)).Draw(painter, object, inner);
}

} // namespace

// A text is laid out for drawing the second time it is met; the first time only its key is
// remembered, so that the values met once (codes, names) do not crowd out the ones that recur.
struct TextLayouts::Store
{
    struct Key
    {
        Font font;
        bool wordWrap = false;
        int alignment = 0;
        qreal width = 0;
        QString text;
        bool operator==(const Key &) const = default;
    };
    static size_t HashOf(const Key &key)
    {
        return qHashMulti(0, key.text, key.font.family, key.font.size, key.font.bold, key.font.italic,
                          key.font.underline, key.wordWrap, key.alignment, key.width);
    }
    struct KeyHash
    {
        size_t operator()(const Key &key) const { return HashOf(key); }
    };

    static constexpr qsizetype MaxLaid = 4096;
    static constexpr qsizetype MaxSeen = 1 << 16;

    std::shared_ptr<const LaidText> Find(const Object &object, qreal width)
    {
        Key key{object.font, object.wordWrap, int(object.alignment & Qt::AlignHorizontal_Mask), width,
                object.text};
        const size_t hash = HashOf(key);
        if (const auto found = laid.find(key); found != laid.end())
            return found->second;
        auto made = std::make_shared<const LaidText>(object, object.text, width);
        if (seen.contains(hash)) {
            if (qsizetype(laid.size()) >= MaxLaid)
                laid.clear();
            laid.emplace(std::move(key), made);
        } else {
            if (seen.size() >= MaxSeen)
                seen.clear();
            seen.insert(hash);
        }
        return made;
    }

    std::unordered_map<Key, std::shared_ptr<const LaidText>, KeyHash> laid;
    QSet<size_t> seen;
};

TextLayouts::TextLayouts() : m_store(std::make_unique<Store>()) {}
TextLayouts::~TextLayouts() = default;

namespace {

// A text object's own text inside `r`, clipped to the object unless the text keeps clear of
// its edges.
void PaintTextObject(QPainter &painter, const Object &object, const QRectF &r, TextLayouts::Store *store)
{
    if (object.text.isEmpty())
        return;
    const QRectF edges = r.adjusted(-1, -1, 1, 1);
    const QRectF inner = r.adjusted(TextPaddingX * DrawUnitsPerMM, TextPaddingY * DrawUnitsPerMM,
                                    -TextPaddingX * DrawUnitsPerMM, -TextPaddingY * DrawUnitsPerMM);
    const qreal width = std::max<qreal>(inner.width(), 1);
    const std::shared_ptr<const LaidText> laid =
        store ? store->Find(object, width) : std::make_shared<const LaidText>(object, object.text, width);
    const bool clip = !laid->KeepsClear(object, inner, edges);
    if (clip) {
        painter.save();
        painter.setClipRect(edges);
    }
    painter.setFont(laid->Font());
    painter.setPen(object.color);
    laid->Draw(painter, object, inner);
    if (clip)
        painter.restore();
}

void PaintPicture(QPainter &painter, const Object &object, const QRectF &r)
{
    QImage image;
    if (object.image.isEmpty() || !image.loadFromData(object.image))
        return;
    QRectF target = r;
    if (object.keepAspect && image.width() > 0 && image.height() > 0) {
        const QSizeF fitted = QSizeF(image.size()).scaled(r.size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF(r.center().x() - fitted.width() / 2, r.center().y() - fitted.height() / 2),
                        fitted);
    }
    painter.drawImage(target, image);
}

void PaintBarcode(QPainter &painter, const Object &object, const QRectF &r)
{
    const BarcodeSymbol symbol = EncodeBarcode(object.barcodeType, object.text);
    if (!symbol.error.isEmpty() || symbol.size.isEmpty()) {
        // Something the symbology cannot hold: say so where the bars would be.
        Object note = object;
        note.color = Qt::red;
        note.wordWrap = true;
        PaintText(painter, note, symbol.error, r);
        return;
    }
    QRectF bars = r;
    QRectF textRect;
    const bool showText = object.showText && !symbol.humanText.isEmpty();
    if (showText) {
        const qreal textHeight = QFontMetricsF(DrawFont(object.font)).height();
        bars.setHeight(std::max<qreal>(r.height() - textHeight, r.height() / 2));
        textRect = QRectF(r.left(), bars.bottom(), r.width(), r.height() - bars.height());
    }
    qreal sx = bars.width() / symbol.size.width();
    qreal sy = bars.height() / symbol.size.height();
    if (symbol.twoDimensional)
        sx = sy = std::min(sx, sy); // square modules
    // A scanner reads the widths of bars and spaces, so every module is drawn a whole number of
    // device pixels wide from a pixel edge: on an image of 150 dpi a module of 1.34 pixels
    // would otherwise come out 1 or 2 pixels at random. The symbol shrinks to the whole pixels
    // its modules fill and stays centred. A module narrower than a pixel cannot be drawn
    // truly at all; it is drawn as it falls (the designer warns of such symbols).
    const QTransform device = painter.deviceTransform();
    const qreal pixelsX = std::abs(device.m11()), pixelsY = std::abs(device.m22());
    const auto snap = [](qreal module, qreal pixels) {
        const qreal whole = std::floor(module * pixels + 1e-6);
        return whole >= 1 ? whole / pixels : module;
    };
    if (device.type() <= QTransform::TxScale && pixelsX > 0 && pixelsY > 0) {
        sx = snap(sx, pixelsX);
        sy = symbol.twoDimensional ? snap(sy, pixelsY) : sy;
        const QSizeF drawn(symbol.size.width() * sx, symbol.size.height() * sy);
        QPointF origin = bars.center() - QPointF(drawn.width() / 2, drawn.height() / 2);
        origin.setX((std::round(origin.x() * device.m11() + device.dx()) - device.dx()) / device.m11());
        origin.setY((std::round(origin.y() * device.m22() + device.dy()) - device.dy()) / device.m22());
        bars = QRectF(origin, drawn);
    } else if (symbol.twoDimensional) {
        bars = QRectF(bars.center() - QPointF(symbol.size.width() * sx / 2, symbol.size.height() * sy / 2),
                      QSizeF(symbol.size.width() * sx, symbol.size.height() * sy));
    }
    for (const QRectF &bar : symbol.bars)
        painter.fillRect(QRectF(bars.left() + bar.x() * sx, bars.top() + bar.y() * sy, bar.width() * sx,
                                bar.height() * sy),
                         object.color);
    if (showText) {
        painter.setFont(DrawFont(object.font));
        painter.setPen(object.color);
        painter.drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, symbol.humanText);
    }
}

} // namespace

QFont DrawFont(const Font &font)
{
    QFont qfont(font.family);
    qfont.setPixelSize(std::max(1, qRound(font.size * 25.4 / 72 * DrawUnitsPerMM)));
    qfont.setBold(font.bold);
    qfont.setItalic(font.italic);
    qfont.setUnderline(font.underline);
    // Hinting would make text widths depend on the device, and a line that fits on screen
    // could wrap on paper.
    qfont.setHintingPreference(QFont::PreferNoHinting);
    return qfont;
}

qreal TextHeight(const Object &object, const QString &text)
{
    const qreal width = std::max<qreal>(object.rect.width() - 2 * TextPaddingX, 0.1) * DrawUnitsPerMM;
    return LaidText(object, text, width).Height() / DrawUnitsPerMM + 2 * TextPaddingY;
}

TextSplit SplitText(const Object &object, const QString &text, qreal height)
{
    const qreal width = std::max<qreal>(object.rect.width() - 2 * TextPaddingX, 0.1) * DrawUnitsPerMM;
    const LaidText laid(object, text, width);
    const qsizetype at = laid.BreakWithin(text, (height - 2 * TextPaddingY) * DrawUnitsPerMM);
    TextSplit split{text.left(at), text.mid(at)};
    // The line feed between the two parts belongs to neither.
    if (split.shown.endsWith(QLatin1Char('\n')))
        split.shown.chop(1);
    return split;
}

bool TextFits(const Object &object)
{
    const QRectF inner = object.rect.adjusted(TextPaddingX, TextPaddingY, -TextPaddingX, -TextPaddingY);
    const LaidText laid(object, object.text, std::max<qreal>(inner.width() * DrawUnitsPerMM, 1));
    // The same half unit of slack that drawing allows.
    return laid.Height() <= inner.height() * DrawUnitsPerMM + 0.5 &&
           laid.Widest() <= inner.width() * DrawUnitsPerMM + 0.5;
}

namespace {

// Draws an object with the painter in draw units, antialiased. Every drawing sets the pen, brush
// and font it uses, so that the objects of a page are drawn one after the other without saving
// and restoring the painter around each.
void PaintScaled(QPainter &painter, const Object &object, TextLayouts::Store *store)
{
    const QRectF r = Scaled(object.rect);
    switch (object.kind) {
    case ObjectKind::Text:
        if (object.fill.isValid())
            painter.fillRect(r, object.fill);
        PaintTextObject(painter, object, r, store);
        PaintFrame(painter, object, r);
        break;
    case ObjectKind::Line:
        painter.setPen(PenFor(object));
        painter.drawLine(r.topLeft(), r.bottomRight());
        break;
    case ObjectKind::Rect:
        painter.setPen(object.lineWidth > 0 ? PenFor(object) : QPen(Qt::NoPen));
        painter.setBrush(object.fill.isValid() ? QBrush(object.fill) : QBrush(Qt::NoBrush));
        painter.drawRect(r);
        break;
    case ObjectKind::Picture:
        if (object.fill.isValid())
            painter.fillRect(r, object.fill);
        PaintPicture(painter, object, r);
        PaintFrame(painter, object, r);
        break;
    case ObjectKind::Barcode:
        if (object.fill.isValid())
            painter.fillRect(r, object.fill);
        // Bars must stay crisp for scanners.
        painter.setRenderHint(QPainter::Antialiasing, false);
        PaintBarcode(painter, object, r);
        PaintFrame(painter, object, r);
        painter.setRenderHint(QPainter::Antialiasing, true);
        break;
    }
}

void BeginScaled(QPainter &painter)
{
    painter.save();
    painter.scale(1 / DrawUnitsPerMM, 1 / DrawUnitsPerMM);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
}

} // namespace

void PaintObject(QPainter &painter, const Object &object)
{
    BeginScaled(painter);
    PaintScaled(painter, object, nullptr);
    painter.restore();
}

bool PaintObjects(QPainter &painter, const std::vector<Object> &objects, TextLayouts *layouts,
                  const std::function<bool()> &goOn)
{
    BeginScaled(painter);
    bool finished = true;
    for (size_t i = 0; i < objects.size(); ++i) {
        if (goOn && i % 32 == 31 && !goOn()) {
            finished = false;
            break;
        }
        PaintScaled(painter, objects[i], layouts ? layouts->m_store.get() : nullptr);
    }
    painter.restore();
    return finished;
}

QPageLayout PageLayoutFor(const QSizeF &sizeMM)
{
    return QPageLayout(QPageSize(sizeMM, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
                       QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

} // namespace Report
