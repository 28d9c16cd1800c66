#include "platform/ScreenFit.h"

#include <QApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWindow>
#include <QWidget>
#include <algorithm>
#include <utility>

namespace platform {

namespace {

// The frame round a shown window as the window system last told it. The
// widget's own copy (frameGeometry) is brought up to date only by its next
// move or resize: a frame that a busy window manager puts round the window
// late would be missed, or measured against a size not framed yet, and the
// window fitted wider than the screen.
QMargins KnownFrame(const QWidget* window)
{
    QMargins m;
    if (const QWindow* handle = window->windowHandle(); handle && handle->isVisible()) {
        m = handle->frameMargins();
    } else {
        const QRect frame = window->frameGeometry(), client = window->geometry();
        m = {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
             frame.bottom() - client.bottom()};
    }
    // A margin below none is a frame measured against a size not applied yet.
    return {std::max(m.left(), 0), std::max(m.top(), 0), std::max(m.right(), 0), std::max(m.bottom(), 0)};
}

// The frame around the window's client area. Before a window manager has
// framed a window, the frame of another one already framed stands in for it:
// the same manager will put the same decorations around it.
QMargins Frame(const QWidget* window)
{
    const QMargins known = KnownFrame(window);
    if (!known.isNull() || window->windowFlags().testFlag(Qt::FramelessWindowHint))
        return known;
    for (const QWidget* other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && !other->windowFlags().testFlag(Qt::FramelessWindowHint))
            if (const QMargins m = KnownFrame(other); !m.isNull())
                return m;
    return known;
}

} // namespace

QRect AvailableArea(const QWidget* window)
{
    const QScreen* screen = QGuiApplication::screenAt(window->frameGeometry().center());
    if (!screen)
        screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize FrameExtra(const QWidget* window)
{
    const QMargins m = Frame(window);
    return {m.left() + m.right(), m.top() + m.bottom()};
}

QSize LargestClientSize(const QWidget* window)
{
    return AvailableArea(window).size() - FrameExtra(window);
}

namespace {

// Moves the window by as much as its frame must move to lie inside the area.
void PullFrameInto(QWidget* window, const QRect& frame, const QRect& area)
{
    // Left and top edges win over right and bottom: the title bar and the
    // close box stay within reach.
    const int x = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int y = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    // By the frame's offset: before a window is framed, its position may
    // still be its client area's.
    if (x != frame.left() || y != frame.top())
        window->move(window->pos() + QPoint(x - frame.left(), y - frame.top()));
}

// Shrinks the window to the largest size whose frame fits the area, unless
// its size is fixed or the window fills the screen anyway.
void ShrinkToScreen(QWidget* window)
{
    if (window->minimumSize() != window->maximumSize() && !window->isMaximized() && !window->isFullScreen()) {
        const QSize largest = LargestClientSize(window);
        const QSize size = window->size().boundedTo(largest).expandedTo(window->minimumSize());
        if (size != window->size())
            window->resize(size);
    }
}

// Calls `then` at the window's first exposure, and goes with the window.
class FirstExposure : public QObject {
public:
    FirstExposure(QWidget* window, std::function<void()> then) : QObject(window), then_(std::move(then))
    {
        setObjectName("frameWait"); // for tests that wait for the window to settle
        window->windowHandle()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed() && then_) {
            watched->removeEventFilter(this);
            deleteLater();
            std::exchange(then_, nullptr)();
        }
        return false;
    }

private:
    std::function<void()> then_;
};

} // namespace

void KeepOnScreen(QWidget* window)
{
    const QRect area = AvailableArea(window);
    if (area.isEmpty())
        return;
    ShrinkToScreen(window);
    PullFrameInto(window, window->geometry().marginsAdded(Frame(window)), area);
}

void WhenFramed(QWidget* window, std::function<void()> then)
{
    // A window manager frames and places a window before it lets it be
    // seen; without one, a window is seen as it is and stays unframed.
    if (!window->windowHandle())
        window->winId();
    if (window->windowHandle()->isExposed())
        then();
    else
        new FirstExposure(window, std::move(then));
}

void KeepOnScreenAsShown(QWidget* window)
{
    // A window shown again (restored, brought to the front) stays where it
    // is, wherever the user put it.
    if (window->property("keptOnScreen").toBool())
        return;
    window->setProperty("keptOnScreen", true);
    if (AvailableArea(window).isEmpty())
        return;
    // Its size now, so that a window manager places it at the size it keeps;
    // its place once it has one: the window manager's, or the program's
    // within the frame the window manager gives it.
    ShrinkToScreen(window);
    WhenFramed(window, [window] {
        const QRect frame = window->frameGeometry(), area = AvailableArea(window);
        if (!area.contains(frame))
            PullFrameInto(window, frame, area);
    });
}

} // namespace platform
