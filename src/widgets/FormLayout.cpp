/*
 * Turns form declarations into Qt layouts: `Item` records one entry with its kind and placement,
 * and `Layout` keeps its entries and a list of settings. `Make` builds a box or a grid, fills it,
 * and then applies the settings in the order they were declared. A layout nested as an item is
 * made when that item is constructed, so inner layouts are built before the outer ones. A grid
 * keeps a row and column cursor that breaks, skips and spans move, and a fields grid gives each
 * text the widget after it as its buddy.
 */
#include "FormLayout.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QWidget>

namespace Form {

namespace {

// The widget a caption in front of `item` points at: the item itself, or the first widget
// of its layout.
QWidget *FirstWidget(QLayout *layout)
{
    // Searches depth first in layout order, so a nested layout is searched before the items after
    // it; a layout with no widgets gives nullptr.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (QWidget *widget = item->widget())
            return widget;
        if (QLayout *inner = item->layout())
            if (QWidget *widget = FirstWidget(inner))
                return widget;
    }
    return nullptr;
}

} // namespace

// ---- Item ----

Item::Item(QWidget *widget) : m_kind(Kind::Widget), m_widget(widget) {}

Item::Item(QLayout *layout) : m_kind(Kind::Layout), m_layout(layout) {}

// The nested layout is made here, not when the outer one is made, and this item holds the only
// pointer to it until it is added to a parent.
Item::Item(const Layout &layout) : m_kind(Kind::Layout), m_layout(layout.Make()) {}

Item::Item(const QString &text) : m_kind(Kind::Text), m_text(text) {}

Item::Item(const char *text) : m_kind(Kind::Text), m_text(QString::fromUtf8(text)) {}

Item::Item(Break) : m_kind(Kind::Break) {}

Item::Item(Skip) : m_kind(Kind::Skip) {}

// `m_size` carries the factor for a stretch, as it carries the pixels for a space; FillBox reads
// it for both.
Item Stretch(int factor)
{
    Item item;
    item.m_kind = Item::Kind::Stretch;
    item.m_size = factor;
    return item;
}

Item Space(int size)
{
    Item item;
    item.m_kind = Item::Kind::Space;
    item.m_size = size;
    return item;
}

// The item comes by value and the changed copy is returned, so the item passed in stays as it was;
// a box passes the factor to addWidget or addLayout, and a grid ignores it.
Item Stretched(Item item, int factor)
{
    item.m_stretch = factor;
    return item;
}

Item Aligned(Item item, Qt::Alignment alignment)
{
    item.m_alignment = alignment;
    return item;
}

// Only a grid uses the span; FillGrid moves its column cursor on by `columns`, so the next item
// starts after the spanned cells.
Item Span(Item item, int columns, int rows)
{
    item.m_columns = columns;
    item.m_rows = rows;
    return item;
}

// ---- Layout ----

Layout::Layout(Kind kind, std::initializer_list<Item> items) : m_kind(kind), m_items(items) {}

// A `br` goes between braced rows but not before the first, so {{a, b}, {c}} becomes a, b, br, c,
// which puts a at row 0 column 0 and c at row 1 column 0.
Layout::Layout(Kind kind, std::initializer_list<std::initializer_list<Item>> rows) : m_kind(kind)
{
    for (const std::initializer_list<Item> &row : rows) {
        if (!m_items.empty())
            m_items.push_back(br);
        m_items.insert(m_items.end(), row);
    }
}

Layout &Layout::Add(const Item &item)
{
    m_items.push_back(item);
    return *this;
}

Layout &Layout::Margins(int left, int top, int right, int bottom)
{
    // Settings are only recorded here; Make applies them after filling and in declaration order,
    // so a later Margins or Spacing call overrides an earlier one.
    m_settings.push_back({Setting::Margins, left, top, right, bottom});
    return *this;
}

Layout &Layout::Margins(int all)
{
    return Margins(all, all, all, all);
}

Layout &Layout::Spacing(int spacing)
{
    m_settings.push_back({Setting::Spacing, spacing, 0, 0, 0});
    return *this;
}

Layout &Layout::Spacing(int horizontal, int vertical)
{
    m_settings.push_back({Setting::GridSpacing, horizontal, vertical, 0, 0});
    return *this;
}

Layout &Layout::ColumnStretch(int column, int stretch)
{
    m_settings.push_back({Setting::ColumnStretch, column, stretch, 0, 0});
    return *this;
}

Layout &Layout::RowStretch(int row, int stretch)
{
    m_settings.push_back({Setting::RowStretch, row, stretch, 0, 0});
    return *this;
}

QLayout *Layout::Make() const
{
    QLayout *layout = nullptr;
    switch (m_kind) {
    case Kind::Row:
        layout = new QHBoxLayout;
        FillBox(layout);
        break;
    case Kind::Column:
        layout = new QVBoxLayout;
        FillBox(layout);
        break;
    case Kind::Grid:
    case Kind::Fields:
        layout = new QGridLayout;
        FillGrid(layout);
        break;
    }
    // This is null for a row or a column, which is what the asserts on the grid-only settings
    // check against.
    auto *grid = qobject_cast<QGridLayout *>(layout);
    for (const Setting &setting : m_settings) {
        switch (setting.what) {
        case Setting::Margins:
            layout->setContentsMargins(setting.a, setting.b, setting.c, setting.d);
            break;
        case Setting::Spacing:
            layout->setSpacing(setting.a);
            break;
        case Setting::GridSpacing:
            Q_ASSERT(grid);
            grid->setHorizontalSpacing(setting.a);
            grid->setVerticalSpacing(setting.b);
            break;
        case Setting::ColumnStretch:
            Q_ASSERT(grid);
            grid->setColumnStretch(setting.a, setting.b);
            break;
        case Setting::RowStretch:
            Q_ASSERT(grid);
            grid->setRowStretch(setting.a, setting.b);
            break;
        }
    }
    return layout;
}

QLayout *Layout::AttachTo(QWidget *widget) const
{
    QLayout *layout = Make();
    widget->setLayout(layout);
    return layout;
}

void Layout::FillBox(QLayout *layout) const
{
    // Make passes only a QHBoxLayout or a QVBoxLayout here, so the static cast holds.
    auto *box = static_cast<QBoxLayout *>(layout);
    for (const Item &item : m_items) {
        switch (item.m_kind) {
        case Item::Kind::Widget:
            box->addWidget(item.m_widget, item.m_stretch, item.m_alignment);
            break;
        case Item::Kind::Text:
            // In a box a text becomes a plain caption with no buddy; only a fields grid gives
            // captions buddies.
            box->addWidget(Caption(item.m_text), item.m_stretch, item.m_alignment);
            break;
        case Item::Kind::Layout:
            box->addLayout(item.m_layout, item.m_stretch);
            // addLayout takes no alignment, so a set alignment is applied once the layout is in
            // the box.
            if (item.m_alignment)
                box->setAlignment(item.m_layout, item.m_alignment);
            break;
        case Item::Kind::Stretch:
            box->addStretch(item.m_size);
            break;
        case Item::Kind::Space:
            box->addSpacing(item.m_size);
            break;
        case Item::Kind::Break:
        case Item::Kind::Skip:
            Q_ASSERT_X(false, "Form::Layout", "a row or column has no cells to break or skip");
            break;
        }
    }
}

void Layout::FillGrid(QLayout *layout) const
{
    auto *grid = static_cast<QGridLayout *>(layout);
    const bool captions = m_kind == Kind::Fields;
    // In a fields grid, column 1, the first field column, takes the spare width; a ColumnStretch
    // setting applied later in Make can change this.
    if (captions)
        grid->setColumnStretch(1, 1);
    int row = 0;
    int column = 0;
    for (auto at = m_items.begin(); at != m_items.end(); ++at) {
        const Item &item = *at;
        switch (item.m_kind) {
        // Breaks and skips use `continue`, so they bypass the span advance at the end of the loop
        // and move the cursor only as shown here.
        case Item::Kind::Break:
            ++row;
            column = 0;
            continue;
        case Item::Kind::Skip:
            ++column;
            continue;
        case Item::Kind::Widget:
            grid->addWidget(item.m_widget, row, column, item.m_rows, item.m_columns, item.m_alignment);
            break;
        case Item::Kind::Text: {
            QWidget *buddy = nullptr;
            // Only the item directly after the text is looked at: in {"Name", skip, edit} the
            // caption gets no buddy, and a text at the very end gets none either.
            const auto next = at + 1;
            if (captions && next != m_items.end())
                buddy = next->m_kind == Item::Kind::Widget   ? next->m_widget
                        : next->m_kind == Item::Kind::Layout ? FirstWidget(next->m_layout)
                                                             : nullptr;
            grid->addWidget(Caption(item.m_text, buddy), row, column, item.m_rows, item.m_columns,
                            item.m_alignment);
            break;
        }
        case Item::Kind::Layout:
            grid->addLayout(item.m_layout, row, column, item.m_rows, item.m_columns, item.m_alignment);
            break;
        case Item::Kind::Stretch:
        case Item::Kind::Space:
            Q_ASSERT_X(false, "Form::Layout", "a grid sizes its rows and columns by their stretch");
            break;
        }
        // The cursor moves on by the item's column span, not by one: Span(x, 3) followed by y puts
        // x in column 0 and y in column 3 of the same row.
        column += item.m_columns;
    }
}

// ---- Group ----

Item Group(QGroupBox *box, const Layout &layout)
{
    // The layout becomes the box's own, so its widgets turn into the box's children; the box
    // itself, as a widget item, joins the window along with the outer layout.
    layout.AttachTo(box);
    return box;
}

Item Group(const QString &title, const Layout &layout)
{
    return Group(new QGroupBox(title), layout);
}

} // namespace Form
