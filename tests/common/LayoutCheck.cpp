/*
 * Finds text controls that a shown window clips, and walks its Tab order. `ClippedAtBothSizes`
 * runs `Clipped` once at the window's font, then again after `EnlargeFont` has made it half as
 * large again and let the layouts settle. The second run's findings are prefixed so the two sizes
 * can be told apart. `TabWalk` stands alone: the window must become active first, and it then
 * follows the focus from Tab press to Tab press.
 */
#include "LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace LayoutCheck {

QStringList Clipped(const QWidget *window)
{
    QStringList clipped;
    const auto controls = window->findChildren<QWidget *>();
    for (const QWidget *control : controls) {
        // Controls hidden within this window are skipped, and so are children that are windows of
        // their own, since their geometry is not inside the parent.
        if (!control->isVisibleTo(window) || control->isWindow())
            continue;
        // A combo or spin box's inner editor is sized by its box, so only the box itself is
        // judged.
        const QWidget *box = control->parentWidget();
        if (qobject_cast<const QComboBox *>(box) || qobject_cast<const QAbstractSpinBox *>(box))
            continue;
        const bool textual =
            qobject_cast<const QLabel *>(control) || qobject_cast<const QAbstractButton *>(control) ||
            qobject_cast<const QLineEdit *>(control) || qobject_cast<const QComboBox *>(control);
        if (!textual)
            continue;
        const QString name = control->objectName().isEmpty()
                                 ? QString::fromLatin1(control->metaObject()->className())
                                 : control->objectName();
        const QWidget *parent = control->parentWidget();
        // The geometry is in the parent's coordinates, so it is compared with the parent's own
        // rect, whose origin is 0,0.
        if (parent && !parent->rect().contains(control->geometry()))
            clipped << name + QStringLiteral(": outside its parent");
        // Labels and buttons must show their whole text; edit boxes at least their minimum.
        const QSize needed =
            (qobject_cast<const QLabel *>(control) || qobject_cast<const QAbstractButton *>(control))
                ? control->minimumSizeHint()
                : control->minimumSizeHint().boundedTo(QSize(40, 1000));
        // For edit boxes the needed width is capped at 40 while the height is kept: a hint of
        // 120x24 becomes 40x24, so a 60-wide edit box passes.
        if (control->width() < needed.width() || control->height() < needed.height())
            clipped << name + QStringLiteral(": %1x%2 smaller than %3x%4")
                                  .arg(control->width())
                                  .arg(control->height())
                                  .arg(needed.width())
                                  .arg(needed.height());
    }
    return clipped;
}

void EnlargeFont(QWidget &window)
{
    QFont font = window.font();
    // A font given in points reports pixelSize -1, so it is scaled in points instead; a 12 px font
    // becomes 18 px, while 11 px becomes 16 through integer division.
    if (font.pixelSize() > 0)
        font.setPixelSize(font.pixelSize() * 3 / 2);
    else
        font.setPointSizeF(font.pointSizeF() * 3 / 2);
    window.setFont(font);
    // The layouts take the new font when their posted requests run, nested layouts one
    // level per round.
    for (int round = 0; round < 5; ++round)
        QApplication::processEvents();
}

QString ClippedAtBothSizes(QWidget &window)
{
    window.show();
    QStringList found = Clipped(&window);
    EnlargeFont(window);
    for (const QString &control : Clipped(&window))
        found << QStringLiteral("at the larger font: ") + control;
    return found.join(QStringLiteral("; "));
}

QStringList TabWalk(QWidget *start, int count)
{
    QWidget *window = start->window();
    window->activateWindow();
    // Without an active window the key clicks would reach no focus widget, so a single explanatory
    // entry is returned instead.
    if (!QTest::qWaitForWindowActive(window))
        return {QStringLiteral("the window does not become active")};
    start->setFocus(Qt::TabFocusReason);
    QStringList visited;
    // The guard stops after 4*count presses when the focus keeps landing on already-counted names
    // or cycles among fewer than `count` controls.
    for (int guard = 0; visited.size() < count && guard < 4 * count; ++guard) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            break;
        QWidget *named = focus;
        // The nearest ancestor with a name stands for an unnamed inner part, such as a combo box's
        // line edit.
        while (named && named->objectName().isEmpty())
            named = named->parentWidget();
        const QString name = named ? named->objectName() : QString();
        // Repeated names are recorded once, so several inner parts of one control count as one
        // step; value(-1) on an empty list gives an empty string.
        if (visited.value(visited.size() - 1) != name)
            visited << name;
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    return visited;
}

} // namespace LayoutCheck
