#pragma once
// The sizes the clerk gives the windows, kept in the data directory's "windows.ini" under the
// window's name from one start to the next. Only the size is kept: where a window opens
// follows its own placement rule. A window of fixed size is left alone, and a remembered size
// never goes beyond the screen the window opens on.

#include <QSize>
#include <QString>

class QWidget;

// Sizes a window as wanted, but never beyond the screen it opens on (less its panels and a
// margin for the frame), so that it fits a small screen at a large scale.
void ResizeWithinScreen(QWidget *window, const QSize &wanted);

namespace WindowSizes {

// The file the sizes are kept in; the main window keeps its whole layout there too.
QString File();

// Gives the window the size remembered under `name`, when there is one.
void Restore(QWidget *window, const QString &name);

// Keeps the window's present size under `name`. A file that cannot be written is skipped:
// remembering a size is a convenience.
void Remember(const QWidget *window, const QString &name);

// For a window that is not one of the system's own kinds (which do this themselves): gives it
// its remembered size now, at the end of its constructor, and remembers its size each time it
// is hidden. The window's object name is the name it is kept under.
void Keep(QWidget *window);

} // namespace WindowSizes
