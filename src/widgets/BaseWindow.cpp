/*
 * Gives the program's windows shared behaviour through WindowBehaviour, whose Filter is installed
 * on the whole application. The filter sends key presses to KeyPreview, application-initiated show
 * and hide events to Shown and Hidden, and, for frameless windows, mouse moves and presses to the
 * resize-cursor and system-resize logic. Shown restores a remembered size, places the window near
 * the cursor and, on the first showing only, centres it as m_centring asks. Hidden stores the size
 * again. TaFrm joins QDialog with this behaviour and closes only when CanClose agrees. The main
 * window is a process-wide pointer set through SetMainWindow.
 */
#include "BaseWindow.h"

#include "HelpWindow.h"
#include "Prompter.h"
#include "WindowSizes.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace {
// A QPointer becomes null when its widget is destroyed, so MainWindow() then answers null, and
// centring falls back to the screen.
QPointer<QWidget> g_mainWindow;

QScreen *ScreenAtCursor()
{
    // Falls back to the primary screen when the cursor is over no screen.
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    return QGuiApplication::primaryScreen();
}

// The window's frame in the middle of the target rectangle.
QPoint CentredIn(const QRect &target, const QSize &window)
{
    // For example, a target of (0,0,800,600) and a window of 200x100 give (300,250). A window
    // larger than the target gets a negative offset.
    return {target.left() + (target.width() - window.width()) / 2,
            target.top() + (target.height() - window.height()) / 2};
}

Qt::CursorShape ResizeCursor(Qt::Edges edges)
{
    // The two diagonal pairs are tested first. A single left or right edge gives the horizontal
    // cursor, and what remains (top or bottom) the vertical one. It is called only with non-empty
    // edges.
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge))
        return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge))
        return Qt::SizeBDiagCursor;
    if (edges & (Qt::LeftEdge | Qt::RightEdge))
        return Qt::SizeHorCursor;
    return Qt::SizeVerCursor;
}
} // namespace

// Works in screen-local coordinates. On a 1920x1080 screen with a 400x200 window: a cursor at
// (100,300) gives left -100, which becomes 20, and top 200. A cursor at x 1900 gives 1700, which
// is clamped to 1920-400-20 = 1500. A left below 0 jumps to 20, but a small positive one such as 5
// stays. The bottom keeps a 50-pixel margin.
QPoint CursorPlacement(const QPoint &cursor, const QSize &window, const QSize &screen)
{
    // C++ division truncates toward zero, as the placement rule wants.
    int left = cursor.x() - window.width() / 2;
    if (left < 0)
        left = 20;
    else if (left > screen.width() - window.width() - 20)
        left = screen.width() - window.width() - 20;

    int top = cursor.y() - window.height() / 2;
    if (top < 0)
        top = 20;
    else if (top + window.height() > screen.height() - 50)
        top = screen.height() - window.height() - 50;
    return {left, top};
}

Qt::Edges EdgeHitTest(const QPoint &point, const QSize &window)
{
    const int x = point.x();
    const int y = point.y();
    const int w = window.width();
    const int h = window.height();
    // Corners are 10-pixel squares and are tested before the 5-pixel edge bands. For a 300-wide
    // window, (295,5) is top-right and (3,100) is left.
    if (x <= 9 && y <= 9)
        return Qt::TopEdge | Qt::LeftEdge;
    if (x > w - 10 && y < 10)
        return Qt::TopEdge | Qt::RightEdge;
    if (x > w - 10 && y > h - 10)
        return Qt::BottomEdge | Qt::RightEdge;
    if (x < 10 && y > h - 10)
        return Qt::BottomEdge | Qt::LeftEdge;
    if (x <= 4)
        return Qt::LeftEdge;
    if (y <= 4)
        return Qt::TopEdge;
    if (x > w - 5)
        return Qt::RightEdge;
    if (y > h - 5)
        return Qt::BottomEdge;
    return {};
}

QString HelpTopicOf(const QString &windowName)
{
    // Drops the last three characters, so "ArchiveFrm" gives "Archive". A name of three characters
    // or fewer gives an empty topic.
    return windowName.size() > 3 ? windowName.chopped(3) : QString();
}

// ---- WindowBehaviour ----

// Watches the application for keys meant for the window (the only place that sees a key
// before the control it is meant for) and for the window's showing and mouse moves.
class WindowBehaviour::Filter : public QObject
{
public:
    explicit Filter(WindowBehaviour &owner) : m_owner(owner) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        QWidget *window = m_owner.m_window;
        switch (event->type()) {
        case QEvent::KeyPress:
            return PreviewKey(watched, static_cast<QKeyEvent *>(event));
        case QEvent::Show:
            // Spontaneous show and hide events come from the window system, for example on
            // restoring from minimised, so only the application's own show() and hide() count.
            if (watched == window && !event->spontaneous() && window->isWindow())
                m_owner.Shown();
            break;
        case QEvent::Hide:
            if (watched == window && !event->spontaneous() && window->isWindow())
                m_owner.Hidden();
            break;
        case QEvent::MouseMove:
            if (watched == window && m_owner.Borderless()) {
                auto *mouse = static_cast<QMouseEvent *>(event);
                // With a button held, the cursor is left alone, so a drag does not change it.
                if (mouse->buttons() == Qt::NoButton) {
                    const Qt::Edges edges = EdgeHitTest(mouse->position().toPoint(), window->size());
                    if (edges)
                        window->setCursor(ResizeCursor(edges));
                    else
                        window->unsetCursor();
                }
            }
            break;
        case QEvent::MouseButtonPress:
            if (watched == window && m_owner.Borderless()) {
                auto *mouse = static_cast<QMouseEvent *>(event);
                const Qt::Edges edges = EdgeHitTest(mouse->position().toPoint(), window->size());
                // Where the window system refuses (Wayland without the protocol, offscreen),
                // the press is simply a press.
                if (mouse->button() == Qt::LeftButton && edges && window->windowHandle() &&
                    window->windowHandle()->startSystemResize(edges))
                    return true;
            }
            break;
        default:
            break;
        }
        // Any other event forgets the previewed key, so a later key event that happens to reuse
        // the same address is still previewed.
        if (event->type() != QEvent::KeyPress)
            m_previewed = nullptr;
        return false;
    }

private:
    bool PreviewKey(QObject *watched, QKeyEvent *event)
    {
        // A key the focused control ignores travels on to its parents with the same event
        // object; the window has seen it already.
        if (event == m_previewed)
            return false;
        auto *widget = qobject_cast<QWidget *>(watched);
        QWidget *window = m_owner.m_window;
        // Only keys for widgets inside this window, while it is visible, are offered to
        // KeyPreview.
        if (!widget || widget->window() != window || !window->isVisible())
            return false;
        // Recorded before KeyPreview runs, so the same event travelling up to the parents is not
        // previewed again.
        m_previewed = event;
        return m_owner.KeyPreview(event);
    }

    WindowBehaviour &m_owner;
    const QEvent *m_previewed = nullptr;
};

// The owner holds the filter in a unique_ptr, so the filter's reference to its owner lives exactly
// as long as the owner does.
WindowBehaviour::WindowBehaviour(QWidget *window)
    : m_window(window), m_filter(std::make_unique<Filter>(*this))
{
    QFont font(QStringLiteral("宋体"));
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Zen Hei"),
                      QStringLiteral("Noto Sans CJK SC")});
    font.setPixelSize(12);
    window->setFont(font);
    // The application's filter sees the window's own events too.
    qApp->installEventFilter(m_filter.get());
}

WindowBehaviour::~WindowBehaviour() = default;

QString WindowBehaviour::WindowName() const
{
    // Without an object name, the class name is used with one leading "T" removed, so
    // "TArchiveFrm" gives "ArchiveFrm".
    if (!m_window->objectName().isEmpty())
        return m_window->objectName();
    QString name = QString::fromLatin1(m_window->metaObject()->className());
    if (name.startsWith(QLatin1Char('T')))
        name.remove(0, 1);
    return name;
}

void WindowBehaviour::ShowHelp(const QString &topic)
{
    THelpWindow::ShowTopic(m_window, topic.isEmpty() ? HelpTopic() : topic);
}

void WindowBehaviour::PlaceNearCursor()
{
    // Only top-level windows are moved. The cursor is made local to its screen for
    // CursorPlacement, and the result is shifted back.
    if (!m_window->isWindow())
        return;
    const QRect screen = ScreenAtCursor()->geometry();
    const QPoint local =
        CursorPlacement(QCursor::pos() - screen.topLeft(), m_window->frameGeometry().size(), screen.size());
    m_window->move(local + screen.topLeft());
}

void WindowBehaviour::SetMainWindow(QWidget *window)
{
    g_mainWindow = window;
}

QWidget *WindowBehaviour::MainWindow()
{
    return g_mainWindow;
}

// The base version allows every close. Derived windows override it to check their input.
bool WindowBehaviour::CanClose(int)
{
    return true;
}

bool WindowBehaviour::CloseAllowed(int modalResult)
{
    // allowed starts false, so unless CanClose runs to completion inside Guard, the close is
    // refused.
    bool allowed = false;
    Guard([&] { allowed = CanClose(modalResult); });
    return allowed;
}

bool WindowBehaviour::KeyPreview(QKeyEvent *event)
{
    // Only F1 with no modifier opens help and is consumed; Shift+F1 and other keys pass on to the
    // control.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        Guard([this] { ShowHelp(); });
        return true;
    }
    return false;
}

void WindowBehaviour::Shown()
{
    // A window that fills the screen stays where the window system put it.
    if (m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    // The remembered size is restored before placing, because placement reads the frame size.
    // Every showing is placed near the cursor, and the first may then be moved again by the
    // centring.
    if (!m_shownBefore && m_sizeRemembered)
        WindowSizes::Restore(m_window, SizeName());
    PlaceNearCursor();
    if (!m_shownBefore)
        CentreOnFirstShowing();
    m_shownBefore = true;
    // Tracking is needed so a frameless window receives button-less moves for its resize cursors.
    m_window->setMouseTracking(Borderless());
}

void WindowBehaviour::Hidden()
{
    // A window that has never been shown has no size of its own to store.
    if (m_sizeRemembered && m_shownBefore)
        WindowSizes::Remember(m_window, SizeName());
}

// With None, the cursor placement stands. Screen uses the screen at the cursor. Owner uses the
// parent's window, and MainWindow the stored main window. A target that is missing, hidden or the
// window itself falls back to the screen.
void WindowBehaviour::CentreOnFirstShowing()
{
    const QSize size = m_window->frameGeometry().size();
    QWidget *target = nullptr;
    switch (m_centring) {
    case Centring::None:
        return;
    case Centring::Screen:
        break;
    case Centring::Owner:
        target = m_window->parentWidget() ? m_window->parentWidget()->window() : nullptr;
        break;
    case Centring::MainWindow:
        target = MainWindow();
        break;
    }
    QScreen *screen = ScreenAtCursor();
    QPoint at;
    if (target && target != m_window && target->isVisible()) {
        at = CentredIn(target->frameGeometry(), size);
        if (target->screen())
            screen = target->screen();
    } else {
        at = CentredIn(screen->geometry(), size);
    }
    // A window larger than its owner, centred on it, would stick out past the screen's edge
    // with its title bar out of reach: it is kept on the screen, its top-left corner first.
    const QRect room = screen->availableGeometry();
    // Applying max after min puts the left edge first. For example, if the room spans 0 to 1919
    // and the window is 2000 wide, min gives -80, and max lifts it to 0.
    at.setX(qMax(room.left(), qMin(at.x(), room.right() + 1 - size.width())));
    at.setY(qMax(room.top(), qMin(at.y(), room.bottom() + 1 - size.height())));
    m_window->move(at);
}

bool WindowBehaviour::Borderless() const
{
    return m_window->windowFlags().testFlag(Qt::FramelessWindowHint);
}

// ---- TaFrm ----

TaFrm::TaFrm(QWidget *owner) : QDialog(owner), WindowBehaviour(this) {}

TaFrm::~TaFrm() = default;

int TaFrm::ShowModal()
{
    // Prompter().ExecDialog runs the dialog modally and returns its result.
    return Prompter().ExecDialog(*this);
}

void TaFrm::done(int result)
{
    // Both accept and reject come through done, so a refused CanClose leaves the dialog open with
    // its input.
    if (CloseAllowed(result))
        QDialog::done(result);
}
