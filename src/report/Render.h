#pragma once
// Drawing of template objects. The painter's coordinates are millimetres; the engine sets that
// up for pages, the designer for its canvas. An object is drawn with its own `text`, so the
// engine passes objects whose text is already evaluated and the designer the raw template text.

#include "ReportModel.h"

#include <QFont>
#include <QPageLayout>
#include <QSizeF>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace Report {

// Inner gap between a text object's border and its text.
constexpr qreal TextPaddingX = 1.0;
constexpr qreal TextPaddingY = 0.3;

void PaintObject(QPainter &painter, const Object &object);

// Texts laid out for drawing, kept while the pages of a report are drawn: a column repeats the
// same values, and a text laid out once is drawn again wherever it recurs.
class TextLayouts
{
public:
    TextLayouts();
    ~TextLayouts();
    TextLayouts(const TextLayouts &) = delete;
    TextLayouts &operator=(const TextLayouts &) = delete;

    struct Store;

private:
    friend bool PaintObjects(QPainter &, const std::vector<Object> &, TextLayouts *,
                             const std::function<bool()> &);
    std::unique_ptr<Store> m_store;
};

// Draws the objects of a prepared page, as PaintObject draws each of them; `layouts` (may be
// null) keeps laid-out texts from one page to the next. `goOn` (may be empty) is asked now and
// then between objects; false stops the drawing, and the answer is false then.
bool PaintObjects(QPainter &painter, const std::vector<Object> &objects, TextLayouts *layouts,
                  const std::function<bool()> &goOn = {});
// The height a text object needs to show `text` at its width (word wrap as the object says),
// padding included.
qreal TextHeight(const Object &object, const QString &text);
// A text object's text cut where the object's first `height` millimetres (padding included)
// end: the lines shown there whole, and the rest, which goes on below (empty when all fit).
struct TextSplit
{
    QString shown;
    QString rest;
};
TextSplit SplitText(const Object &object, const QString &text, qreal height);
// Whether a text object shows its whole text inside its rectangle (no line dropped, no line
// wider than the object); what does not fit is drawn cut with an ellipsis.
bool TextFits(const Object &object);

// Internal drawing happens in hundredths of a millimetre so that font sizes, which Qt takes
// as whole pixels, keep their precision whatever the device.
constexpr qreal DrawUnitsPerMM = 100;
QFont DrawFont(const Font &font);

// A page of that size in millimetres, portrait, without margins: printing and PDF draw the
// whole sheet.
QPageLayout PageLayoutFor(const QSizeF &sizeMM);

} // namespace Report
