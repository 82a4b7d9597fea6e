/*
 * Builds the standard pieces of a form: a conditions panel with its grid, captions tied to a
 * buddy, buttons kept from being the default, sunken separator lines, rows of buttons, and the
 * first size of a window. Captions, buttons, bevels and rows come back without a parent and join a
 * window when they are added to its layout; the conditions panel is made as a child of the window.
 */
#include "FormBuilder.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>

namespace Form {

QGridLayout *ConditionsPanel(QWidget *window, QWidget *&panel, int columns)
{
    // The panel is a child of `window` and owns the grid made on it, so the caller adds `panel` to
    // the window's layout and fills the returned grid.
    panel = Named(new QWidget(window), QStringLiteral("Panel1"));
    panel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Captions sit in the even columns and their boxes in the odd ones: with `columns` 4, columns
    // 1 and 3 get the 130-pixel minimum and column 4 takes the stretch.
    auto *conditions = new QGridLayout(panel);
    conditions->setContentsMargins(12, 10, 12, 10);
    conditions->setHorizontalSpacing(8);
    conditions->setVerticalSpacing(10);
    // The boxes keep at least the width they were designed with.
    for (int column = 1; column < columns; column += 2)
        conditions->setColumnMinimumWidth(column, 130);
    // The conditions keep to the left; what the window has over stays empty on the right.
    conditions->setColumnStretch(columns, 1);
    return conditions;
}

QLabel *Caption(const QString &text, QWidget *buddy)
{
    auto *label = new QLabel(text);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QPushButton *Button(const QString &caption, const QString &name)
{
    auto *button = new QPushButton(caption);
    if (!name.isEmpty())
        button->setObjectName(name);
    // Both flags are cleared because inside a QDialog an auto-default button becomes the default
    // whenever it has the focus and then takes Enter.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QFrame *Bevel(const QString &name)
{
    auto *bevel = new QFrame;
    if (!name.isEmpty())
        bevel->setObjectName(name);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    return bevel;
}

QHBoxLayout *ButtonRow(std::initializer_list<QWidget *> left, std::initializer_list<QWidget *> right)
{
    auto *row = new QHBoxLayout;
    for (QWidget *widget : left)
        row->addWidget(widget);
    // The stretch between the two groups pushes `right` against the right edge; with both lists
    // empty the row holds only the stretch.
    row->addStretch(1);
    for (QWidget *widget : right)
        row->addWidget(widget);
    return row;
}

void SetInitialSize(QWidget *window, int width, int height)
{
    // SetMinimumSize makes the layout set the window's minimum size to what the layout needs, so
    // the window cannot be shrunk below it.
    if (QLayout *layout = window->layout())
        layout->setSizeConstraint(QLayout::SetMinimumSize);
    // Each dimension takes the larger of the layout's need and the design size: a 400x300 design
    // whose layout needs 450x280 opens at 450x300.
    const QSize needed = window->sizeHint().expandedTo(window->minimumSizeHint());
    window->resize(needed.expandedTo(QSize(width, height)));
}

} // namespace Form
