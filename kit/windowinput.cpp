#include "kit/windowinput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>
#include <QWindow>

namespace {

// The timestamp of the latest mouse event any guarded window has seen; events carry the
// window system's input time, so a slow start-up of the new window does not shorten the guard.
quint64 lastMouseStamp = 0;

bool isPress(const QEvent *event)
{
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
}

}  // namespace

// FreshWindowGuard

FreshWindowGuard::FreshWindowGuard(QWidget *window) : QObject(window), window(window)
{
    // Mouse events reach the control under the pointer directly, also through a graphics view
    // that embeds the window; only the application sees them all.
    qApp->installEventFilter(this);
}

void FreshWindowGuard::arm()
{
    guarding = true;
    shownAt = lastMouseStamp;
}

bool FreshWindowGuard::eventFilter(QObject *watched, QEvent *event)
{
    if (!isPress(event) && event->type() != QEvent::MouseButtonRelease)
        return false;
    if (!watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != window)
        return false;
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    // An event without an input time cannot be told from a double-click's end.
    if (mouse->timestamp() == 0)
        return false;
    lastMouseStamp = mouse->timestamp();
    if (event->type() == QEvent::MouseButtonRelease) {
        // The release of an ignored press is ignored with it: it would make a mouse-up.
        const bool drop = ignored.testFlag(mouse->button());
        ignored.setFlag(mouse->button(), false);
        return drop;
    }
    if (guarding) {
        const quint64 interval = quint64(QApplication::styleHints()->mouseDoubleClickInterval());
        if (mouse->timestamp() - shownAt < interval) {
            ignored.setFlag(mouse->button());
            return true;
        }
        guarding = false;
    }
    return false;
}

// PointerKeeper

PointerKeeper::PointerKeeper(QWindow *window) : QObject(window) { window->installEventFilter(this); }

bool PointerKeeper::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::CursorChange) {
        // The toolkit clears the pointer of a window whose control under the mouse was just
        // disabled, and the pointer of the screen behind shows through; an unset pointer reads
        // as the arrow, so setting the arrow explicitly keeps what the window means to show.
        auto *window = static_cast<QWindow *>(watched);
        if (window->cursor().shape() == Qt::ArrowCursor)
            window->setCursor(Qt::ArrowCursor);
    }
    return false;
}

// KeyStrokes

bool KeyStrokes::ends(const QKeyEvent &event)
{
    const int key = event.key();
    if (event.type() == QEvent::KeyRelease) {
        releasedAt.insert(key, event.timestamp());
        return pressed.remove(key);
    }
    // The X server repeats a key held down as a release and a press with one time stamp, and
    // the toolkit marks them only when both are already queued. Synthetic events carry no time.
    const bool repeat = event.isAutoRepeat() || (event.timestamp() != 0 && event.timestamp() == releasedAt.value(key));
    if (!repeat)
        pressed.insert(key);
    return false;
}
