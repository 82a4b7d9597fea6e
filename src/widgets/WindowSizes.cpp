/*
 * Stores each resizable window's size in an INI file under the key "name/size" and puts it back on
 * a later start. Keep restores the size at once and attaches a Keeper, a child of the window that
 * lives and dies with it, whose filter calls Remember each time the program hides the window.
 * Restore passes the stored size through ResizeWithinScreen.
 */
#include "WindowSizes.h"

#include "Paths.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

namespace {

// A window of fixed size (or one bounded on purpose) has a maximum size of its own; the
// layout may still lower its minimum, so the minimum says nothing.
bool Resizable(const QWidget *window)
{
    return window->maximumWidth() == QWIDGETSIZE_MAX || window->maximumHeight() == QWIDGETSIZE_MAX;
}

QString Key(const QString &name)
{
    return name + QStringLiteral("/size");
}

class Keeper : public QObject
{
public:
    explicit Keeper(QWidget *window) : QObject(window), m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only hides the program causes are kept; spontaneous ones come from the window system.
        if (watched == m_window && event->type() == QEvent::Hide && !event->spontaneous())
            WindowSizes::Remember(m_window, m_window->objectName());
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

void ResizeWithinScreen(QWidget *window, const QSize &wanted)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    QSize room = wanted;
    if (screen)
        room = screen->availableGeometry().size() - QSize(40, 60);
    // The last bound makes the screen win over the layout: with 1366x728 available, a wanted
    // 1600x900 becomes 1326x668, a minimum hint of 800x700 lifts it to 1326x700, and the bound
    // brings it back to 1326x668.
    window->resize(wanted.boundedTo(room).expandedTo(window->minimumSizeHint()).boundedTo(room));
}

QString WindowSizes::File()
{
    return Paths::DataFile(QStringLiteral("windows.ini"));
}

void WindowSizes::Restore(QWidget *window, const QString &name)
{
    if (name.isEmpty() || !Resizable(window))
        return;
    const QSettings stored(File(), QSettings::IniFormat);
    const QSize size = stored.value(Key(name)).toSize();
    // A missing key yields an invalid size; a stored zero side yields an empty one.
    if (!size.isValid() || size.isEmpty())
        return;
    ResizeWithinScreen(window, size);
}

void WindowSizes::Remember(const QWidget *window, const QString &name)
{
    if (name.isEmpty() || !Resizable(window) ||
        (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)))
        return;
    QSettings stored(File(), QSettings::IniFormat);
    // An unchanged size is not written again.
    if (stored.value(Key(name)).toSize() == window->size())
        return;
    stored.setValue(Key(name), window->size());
    stored.sync();
}

void WindowSizes::Keep(QWidget *window)
{
    Restore(window, window->objectName());
    new Keeper(window);
}
