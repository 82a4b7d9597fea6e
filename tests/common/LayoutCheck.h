#pragma once
// A check that a shown window clips nothing: every visible caption, button, check box and
// edit box lies inside its parent and is at least as large as its text needs.

#include <QStringList>

class QWidget;

namespace LayoutCheck {

// The controls that are clipped, as "objectName or class: why"; empty when none is. The
// editors inside combo and spin boxes are left to their box, which is checked itself.
QStringList Clipped(const QWidget *window);

// Gives the window its font half as large again, as 150% scaling does to text.
void EnlargeFont(QWidget &window);

// Shows the window and answers what is clipped at its font and at a font half as large
// again, one text ("" when nothing is).
QString ClippedAtBothSizes(QWidget &window);

// The named controls the Tab key visits from `start` (which takes the focus first), `count`
// of them, in order; a control's unnamed inner part counts as the control.
QStringList TabWalk(QWidget *start, int count);

} // namespace LayoutCheck
