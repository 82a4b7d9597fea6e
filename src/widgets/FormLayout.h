#pragma once
// Forms declared as the nesting of their layouts, so that a constructor reads as long as the
// form it builds:
//
//   Form::Column{
//       Form::Row{Form::Caption(QStringLiteral("提供者"), ProviderBox), Form::Stretched(ProviderBox)},
//       Form::Group(QStringLiteral("参数"), Form::Fields{
//                                              {"服务器", edtServer1},
//                                              {"端口", edtPort1},
//                                          }),
//       Form::ButtonRow({}, {OkButton, CancelButton}),
//   }.Margins(16, 12, 16, 16).AttachTo(this);
//
// The layouts are made when they are declared; their widgets join the window, in the order
// they are declared (which is the order Tab takes them), when the outermost layout is
// attached to it.

#include "FormBuilder.h"

#include <QBoxLayout>
#include <QString>
#include <Qt>

#include <initializer_list>
#include <vector>

class QGroupBox;
class QWidget;

namespace Form {

class Layout;

// Ends a row of a grid.
struct Break
{
};
inline constexpr Break br{};

// Leaves a cell of a grid empty.
struct Skip
{
};
inline constexpr Skip skip{};

// One thing a layout holds: a widget, a layout, a text (a plain label), stretch or space.
class Item
{
public:
    Item(QWidget *widget);
    Item(QLayout *layout);
    Item(const Layout &layout);
    Item(const QString &text);
    Item(const char *text);
    Item(Break);
    Item(Skip);

private:
    friend class Layout;
    friend Item Stretch(int factor);
    friend Item Space(int size);
    friend Item Stretched(Item item, int factor);
    friend Item Aligned(Item item, Qt::Alignment alignment);
    friend Item Span(Item item, int columns, int rows);

    enum class Kind { Widget, Layout, Text, Stretch, Space, Break, Skip };
    Item() = default;

    Kind m_kind = Kind::Skip;
    QWidget *m_widget = nullptr;
    QLayout *m_layout = nullptr;
    QString m_text;
    int m_size = 0;
    int m_stretch = 0;
    Qt::Alignment m_alignment;
    int m_rows = 1;
    int m_columns = 1;
};

// Empty room in a row or column that takes the share `factor` of what is left over.
Item Stretch(int factor = 1);
// Fixed room of `size` pixels in a row or column.
Item Space(int size);
// `item` in a row or column, taking the share `factor` of what is left over.
Item Stretched(Item item, int factor = 1);
// `item` placed in its room by `alignment` instead of filling it.
Item Aligned(Item item, Qt::Alignment alignment);
// `item` in a grid, across `columns` columns and `rows` rows.
Item Span(Item item, int columns, int rows = 1);

// The declaration of one layout. The settings apply to the layout as it is made; a grid's
// row and column settings may name rows beyond its last item.
class Layout
{
public:
    // Adds `item` after those declared (items that come from a list).
    Layout &Add(const Item &item);
    Layout &Margins(int left, int top, int right, int bottom);
    Layout &Margins(int all);
    Layout &Spacing(int spacing);
    // A grid's room between its columns and between its rows.
    Layout &Spacing(int horizontal, int vertical);
    Layout &ColumnStretch(int column, int stretch);
    Layout &RowStretch(int row, int stretch);

    // Makes the layout with everything it holds, unowned until it is added somewhere.
    QLayout *Make() const;
    // Makes the layout as `widget`'s own; its widgets become `widget`'s children.
    QLayout *AttachTo(QWidget *widget) const;

protected:
    enum class Kind { Row, Column, Grid, Fields };
    Layout(Kind kind, std::initializer_list<Item> items);
    Layout(Kind kind, std::initializer_list<std::initializer_list<Item>> rows);

private:
    struct Setting
    {
        enum { Margins, Spacing, GridSpacing, ColumnStretch, RowStretch } what;
        int a, b, c, d;
    };
    void FillBox(QLayout *layout) const;
    void FillGrid(QLayout *layout) const;

    Kind m_kind;
    std::vector<Item> m_items;
    std::vector<Setting> m_settings;
};

// Items side by side.
class Row : public Layout
{
public:
    Row(std::initializer_list<Item> items) : Layout(Kind::Row, items) {}
};

// Items one below the other.
class Column : public Layout
{
public:
    Column(std::initializer_list<Item> items) : Layout(Kind::Column, items) {}
};

// Items in cells, left to right, a new row after each `br` or each braced row.
class Grid : public Layout
{
public:
    Grid(std::initializer_list<Item> items) : Layout(Kind::Grid, items) {}
    Grid(std::initializer_list<std::initializer_list<Item>> rows) : Layout(Kind::Grid, rows) {}
};

// A grid of captions and their fields: a text becomes a caption for the widget after it in
// its row (the first widget of a layout there), and the column after the captions takes the
// room the row has to spare.
class Fields : public Layout
{
public:
    Fields(std::initializer_list<Item> items) : Layout(Kind::Fields, items) {}
    Fields(std::initializer_list<std::initializer_list<Item>> rows) : Layout(Kind::Fields, rows) {}
};

// `box` with `layout` inside it.
Item Group(QGroupBox *box, const Layout &layout);
// A group box with the caption `title` and `layout` inside it.
Item Group(const QString &title, const Layout &layout);

} // namespace Form
