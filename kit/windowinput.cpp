#include "kit/windowinput.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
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

FreshWindowGuard::FreshWindowGuard(QWindow *window) : QObject(window) { window->installEventFilter(this); }

void FreshWindowGuard::arm()
{
    guarding = true;
    shownAt = lastMouseStamp;
}

bool FreshWindowGuard::eventFilter(QObject *, QEvent *event)
{
    if (!isPress(event) && event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<const QMouseEvent *>(event);
    lastMouseStamp = mouse->timestamp();
    if (event->type() == QEvent::MouseButtonRelease) {
        // The release of an ignored press is ignored with it: it would make a mouse-up.
        const bool drop = ignored.testFlag(mouse->button());
        ignored.setFlag(mouse->button(), false);
        return drop;
    }
    if (guarding) {
        const quint64 interval = quint64(QGuiApplication::styleHints()->mouseDoubleClickInterval());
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
