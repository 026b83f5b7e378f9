#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QRect>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTest>

class QWidget;
typedef struct _XDisplay Display;

/** Drives the X server from outside the program with xdotool: real pointer moves, clicks and key strokes. */
class XDriver {
public:
    /** Whether xdotool runs and reaches the display. */
    static bool available();

    /** Moves the pointer to `global` (screen coordinates) and clicks `button` there. */
    static bool clickAt(QPoint global, int button = 1);
    /** Clicks the centre of `widget`, or `local` inside it. */
    static bool click(const QWidget *widget, QPoint local = QPoint(-1, -1));
    /** Moves the pointer to `global` without clicking. */
    static bool moveTo(QPoint global);
    /** Double-clicks `button` at `global`, the two clicks `gapMs` apart. */
    static bool doubleClickAt(QPoint global, int gapMs = 80);
    /** Presses the X key `key` and leaves it down. */
    static bool keyDown(const QString &key);
    /** Releases the X key `key`. */
    static bool keyUp(const QString &key);
    /** Presses and releases each X key name of `keys` ("5", "BackSpace", "KP_3", "shift+a") in order. */
    static bool keys(const QStringList &keys);
    /** Presses and releases the X key `key` as programs that send keys to a window do (xdotool key --window):
        each event goes through the keyboard (XTEST) while X window `window` has the focus, and to it as a
        synthetic event (XSendEvent) otherwise. The key is held long enough for the program to act on the press. */
    static bool keyToWindow(qulonglong window, const QString &key);
    /** Sends a press and a release of the X key `key` to X window `window` as synthetic events (XSendEvent),
        without a time, as whiteboard software does; the keyboard knows nothing of them. */
    static bool syntheticKey(qulonglong window, const QString &key);
    /** Whether the X server holds the X key `key` down. */
    static bool keyIsDown(const QString &key);
    /** Whether a mapped window titled exactly `title` exists on the display, asked from outside. */
    static bool titleShown(const QString &title);
    /** The mapped X windows titled exactly `title`. */
    static QList<qulonglong> windowsTitled(const QString &title);
    /** The screen rectangle inside X window `window` (its client area, without a frame); null when gone. */
    static QRect windowRect(qulonglong window);
    /** The X window that has the keyboard focus. */
    static qulonglong focusWindow();

    /** The pointer the X server shows now (size, hot spot and pixels), for comparing. */
    static QByteArray pointerImage();
    /** The window that X window `window` is a transient for (WM_TRANSIENT_FOR), or 0. */
    static qulonglong transientFor(qulonglong window);

    /** The pictures of X window `window`'s icon (_NET_WM_ICON), one per size. */
    static QList<QImage> icons(qulonglong window);
    /** The class part of X window `window`'s WM_CLASS. */
    static QString windowClass(qulonglong window);

    /** A screenshot of the whole screen as the X server holds it. */
    static QImage screenshot();

private:
    /** Runs xdotool with `args`, keeping the program's events flowing until it ends; its output in `out`. */
    static bool run(const QStringList &args, QByteArray *out = nullptr);
    /** Runs xdotool with `args` that end in a click, far enough from the previous click to count as a new one. */
    static bool runClick(const QStringList &args);
};

/** Records from outside the program what the X server does to the top-level windows: each map, unmap and change
    of size or place, from the moment it is made. */
class WindowWatch {
public:
    WindowWatch();
    ~WindowWatch();

    /** Everything done so far to the windows named in `names` (X window → name), in order:
        "map NAME", "unmap NAME" and "geometry NAME WxH+X+Y". */
    QStringList changes(const QHash<qulonglong, QString> &names);

private:
    /** Takes in the events the X server has sent. */
    void read();

    Display *display;
    QHash<qulonglong, QRect> geometry;  // each window's last known geometry
    QList<QPair<qulonglong, QString>> log;  // each change with its window, "geometry" with its value
};

/** Whether a screen pixel shows a player's red, a player's blue or white. */
inline bool isRed(const QColor &c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
inline bool isBlue(const QColor &c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }
inline bool isWhite(const QColor &c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }
/** Whether a screen pixel shows a carrot's green tops or its orange. */
inline bool isSproutGreen(const QColor &c) { return c.green() > c.red() + 40 && c.green() > c.blue() + 40; }
inline bool isCarrotOrange(const QColor &c) { return c.red() > 200 && c.green() > 100 && c.green() < 180 && c.blue() < 80; }

/** Runs a checking helper and leaves the test function when it failed. */
#define CHECKED(call)                   \
    do {                                \
        call;                           \
        if (QTest::currentTestFailed()) \
            return;                     \
    } while (false)

/** Counts the pixels of `image` inside `rect` whose colour satisfies `test`. */
template <class Test>
int countPixels(const QImage &image, const QRect &rect, Test test)
{
    int count = 0;
    const QRect inside = rect.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (test(image.pixelColor(x, y)))
                ++count;
        }
    }
    return count;
}

/** The screen rectangle that `widget` covers. */
QRect globalRect(const QWidget *widget);
