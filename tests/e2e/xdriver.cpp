/*
 * Drives and inspects the X display under test for the end-to-end tests. Input and window searches
 * go through the xdotool program via run(). Geometry, icons, key state, pointer pictures and
 * synthetic keys instead open a short-lived Xlib connection of their own through openDisplay().
 * Every click passes through runClick(), whose static timer keeps consecutive clicks apart by more
 * than the double-click interval. WindowWatch keeps one connection for its lifetime: the
 * constructor records the current top-level geometry, read() drains structure events into a log,
 * and changes() renders that log with caller-given window names.
 */
#include "xdriver.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <QWidget>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <memory>

namespace {

/** A connection of its own to the display under test. */
std::unique_ptr<Display, int (*)(Display *)> openDisplay() { return {XOpenDisplay(nullptr), XCloseDisplay}; }

}  // namespace

// Waits up to 5 s for xdotool to start and 10 s for it to end, keeping events flowing meanwhile.
// It returns false on a failed start, on a timeout (after killing the tool) or on a non-zero or
// crashed exit.
bool XDriver::run(const QStringList &args, QByteArray *out)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), args);
    if (!tool.waitForStarted(5000)) {
        qWarning("xdotool did not start: %s", qPrintable(tool.errorString()));
        return false;
    }
    // The program under test lives in this process: its event loop must keep running
    // while the tool talks to the X server.
    if (!QTest::qWaitFor([&tool] { return tool.state() == QProcess::NotRunning; }, 10000)) {
        // Kill and reap, so the QProcess is not destroyed while its child still runs.
        tool.kill();
        tool.waitForFinished();
        qWarning("xdotool %s did not finish", qPrintable(args.join(QLatin1Char(' '))));
        return false;
    }
    // Output is handed over before the exit code is judged. windowsTitled() therefore still gets
    // the empty output of a search that exited with 1.
    if (out)
        *out = tool.readAllStandardOutput();
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// A harmless query: true only when xdotool starts and can reach the display.
bool XDriver::available() { return run({QStringLiteral("getmouselocation")}); }

bool XDriver::moveTo(QPoint global)
{
    return run({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                QString::number(global.y())});
}

bool XDriver::runClick(const QStringList &args)
{
    // A window just shown ignores presses within the double-click interval of the previous
    // click; clicks that are meant as single ones keep further apart, counted from the end of
    // the previous one (starting xdotool can take longer than a margin on a busy machine).
    static QElapsedTimer sinceLastClick;
    // With a 400 ms double-click interval the spacing is 500 ms. If the previous click ended 200
    // ms ago, the wait below is 300 ms.
    const qint64 spacing = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
    if (sinceLastClick.isValid() && sinceLastClick.elapsed() < spacing)
        QTest::qWait(int(spacing - sinceLastClick.elapsed()));
    const bool clicked = run(args);
    // Restarted after the tool has finished, so the spacing counts from the end of this click.
    sinceLastClick.start();
    return clicked;
}

bool XDriver::clickAt(QPoint global, int button)
{
    // "mousemove --sync" waits for a motion that never comes when the pointer is there already.
    if (QCursor::pos() == global)
        return runClick({QStringLiteral("click"), QString::number(button)});
    return runClick({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                     QString::number(global.y()), QStringLiteral("click"), QString::number(button)});
}

bool XDriver::click(const QWidget *widget, QPoint local)
{
    // (-1, -1) stands for the widget's centre; the point is then mapped to screen coordinates.
    if (local == QPoint(-1, -1))
        local = widget->rect().center();
    return clickAt(widget->mapToGlobal(local));
}

bool XDriver::doubleClickAt(QPoint global, int gapMs)
{
    // Both presses of button 1 go in one xdotool call, gapMs apart. The spacing from runClick()
    // still applies before and after the pair.
    return runClick({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                     QString::number(global.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
                     QStringLiteral("2"), QStringLiteral("--delay"), QString::number(gapMs), QStringLiteral("1")});
}

bool XDriver::keyDown(const QString &key) { return run({QStringLiteral("keydown"), key}); }

bool XDriver::keyUp(const QString &key) { return run({QStringLiteral("keyup"), key}); }

bool XDriver::keys(const QStringList &keys)
{
    // Each key in the list is pressed and released in turn, 40 ms apart.
    return run(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("40")} + keys);
}

bool XDriver::keyToWindow(qulonglong window, const QString &key)
{
    // xdotool holds a key for half the delay.
    return run({QStringLiteral("key"), QStringLiteral("--window"), QString::number(window), QStringLiteral("--delay"),
                QStringLiteral("400"), key});
}

bool XDriver::syntheticKey(qulonglong window, const QString &key)
{
    // Bypasses xdotool and sends a press then a release with XSendEvent. It returns false when the
    // display cannot be opened, the name has no keysym, or a send fails. Because of &&, the
    // release is not sent once the press has failed.
    const auto display = openDisplay();
    const KeySym symbol = XStringToKeysym(qPrintable(key));
    if (!display || symbol == NoSymbol)
        return false;
    XKeyEvent event{};
    event.display = display.get();
    event.window = Window(window);
    event.root = DefaultRootWindow(display.get());
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(display.get(), symbol);
    bool sent = true;
    for (const int type : {KeyPress, KeyRelease}) {
        event.type = type;
        sent = sent && XSendEvent(display.get(), event.window, True, KeyPressMask, reinterpret_cast<XEvent *>(&event));
    }
    // Flushes both events to the server before the connection closes on return.
    XSync(display.get(), False);
    return sent;
}

bool XDriver::keyIsDown(const QString &key)
{
    const auto display = openDisplay();
    if (!display)
        return false;
    const KeyCode code = XKeysymToKeycode(display.get(), XStringToKeysym(qPrintable(key)));
    // XQueryKeymap fills 32 bytes, one bit per keycode 0 … 255. For example, keycode 38 is bit 6
    // of byte 4.
    char down[32];
    XQueryKeymap(display.get(), down);
    return down[code / 8] & (1 << (code % 8));
}

QList<qulonglong> XDriver::windowsTitled(const QString &title)
{
    QByteArray out;
    // Builds an anchored pattern with regex metacharacters escaped, so the title must match whole
    // and literally. For example, "Aiuto (1)" becomes "^Aiuto \(1\)$".
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c))
            pattern += QLatin1Char('\\');
        pattern += c;
    }
    pattern += QLatin1Char('$');
    // xdotool exits with 1 when no window matches.
    run({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), pattern}, &out);
    QList<qulonglong> windows;
    // xdotool prints one decimal window id per line; blank lines are skipped.
    for (const QByteArray &line : out.split('\n')) {
        if (!line.trimmed().isEmpty())
            windows << line.trimmed().toULongLong();
    }
    return windows;
}

bool XDriver::titleShown(const QString &title) { return !windowsTitled(title).isEmpty(); }

QRect XDriver::windowRect(qulonglong window)
{
    const auto display = openDisplay();
    Window root = 0, child = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    // XGetGeometry reports x and y relative to the parent, so XTranslateCoordinates replaces them
    // with the origin in root coordinates. An empty rectangle means a query failed.
    if (!display
        || !XGetGeometry(display.get(), Window(window), &root, &x, &y, &width, &height, &border, &depth)
        || !XTranslateCoordinates(display.get(), Window(window), root, 0, 0, &x, &y, &child))
        return {};
    return QRect(x, y, int(width), int(height));
}

qulonglong XDriver::focusWindow()
{
    QByteArray out;
    run({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}, &out);
    // An empty or failed output converts to 0.
    return out.trimmed().toULongLong();
}

QByteArray XDriver::pointerImage()
{
    const auto display = openDisplay();
    if (!display)
        return {};
    XFixesCursorImage *image = XFixesGetCursorImage(display.get());
    if (!image)
        return {};
    // A text signature of the pointer: width, height and hotspot, then every pixel in hex. Equal
    // signatures mean the same pointer picture; the signature is empty when there is no display or
    // image.
    QByteArray signature;
    for (const unsigned long value : {(unsigned long)image->width, (unsigned long)image->height,
                                      (unsigned long)image->xhot, (unsigned long)image->yhot})
        signature += QByteArray::number(qulonglong(value)) + ' ';
    for (int i = 0; i < image->width * image->height; ++i)
        signature += QByteArray::number(qulonglong(image->pixels[i]), 16) + ' ';
    XFree(image);
    return signature;
}

qulonglong XDriver::transientFor(qulonglong window)
{
    const auto display = openDisplay();
    Window owner = 0;
    // 0 when the window carries no transient-for hint.
    if (!display || !XGetTransientForHint(display.get(), Window(window), &owner))
        return 0;
    return owner;
}

QList<QImage> XDriver::icons(qulonglong window)
{
    const auto display = openDisplay();
    if (!display)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    const Atom property = XInternAtom(display.get(), "_NET_WM_ICON", False);
    // Asks for up to 1 << 24 items of the property as cardinals. A failed read or no data gives an
    // empty list.
    if (XGetWindowProperty(display.get(), Window(window), property, 0, 1 << 24, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data)
            != Success
        || !data)
        return {};
    // Width, height, then width × height ARGB pixels, for each size in turn; Xlib hands
    // 32-bit items over as longs.
    const auto *values = reinterpret_cast<const unsigned long *>(data);
    QList<QImage> images;
    // Stops at the first malformed entry. For example, with count 10, a 2×2 icon takes items 2 …
    // 5; the next header ends at 8, and a further 2×2 icon would need items up to 12, so the loop
    // stops there.
    for (unsigned long at = 0; at + 2 <= count;) {
        const int width = int(values[at]);
        const int height = int(values[at + 1]);
        at += 2;
        if (width <= 0 || height <= 0 || at + qulonglong(width) * height > count)
            break;
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, QRgb(values[at++]));
        }
        images << image;
    }
    XFree(data);
    return images;
}

QString XDriver::windowClass(qulonglong window)
{
    const auto display = openDisplay();
    XClassHint hint{};
    if (!display || !XGetClassHint(display.get(), Window(window), &hint))
        return {};
    // Only the class part is returned; both strings from Xlib are freed.
    const QString name = QString::fromLocal8Bit(hint.res_class);
    XFree(hint.res_name);
    XFree(hint.res_class);
    return name;
}

QImage XDriver::screenshot()
{
    // The whole primary screen, converted to RGB32 so that pixel reads compare plain colours.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// WindowWatch

WindowWatch::WindowWatch() : display(XOpenDisplay(nullptr))
{
    if (!display)
        return;
    const Window root = DefaultRootWindow(display);
    // The top-level windows are the root's children; without a window manager nothing wraps them.
    XSelectInput(display, root, SubstructureNotifyMask);
    Window parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    // Windows that already exist get their geometry now, so a later ConfigureNotify is compared
    // against it rather than logged as a change.
    if (XQueryTree(display, root, &parent, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes))
                geometry.insert(children[i], QRect(attributes.x, attributes.y, attributes.width, attributes.height));
        }
        XFree(children);
    }
    // Has the server process the event selection before the constructor returns, so changes made
    // afterwards are reported.
    XSync(display, False);
}

WindowWatch::~WindowWatch()
{
    if (display)
        XCloseDisplay(display);
}

void WindowWatch::read()
{
    if (!display)
        return;
    // Flushes and waits, so events caused by requests already made have arrived. The loop then
    // drains them without blocking.
    XSync(display, False);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
        // Those sent by a client (the toolkit tells the window manager of a withdrawn window) change nothing.
        if (event.xany.send_event)
            continue;
        switch (event.type) {
        case CreateNotify: {
            const XCreateWindowEvent &create = event.xcreatewindow;
            geometry.insert(create.window, QRect(create.x, create.y, create.width, create.height));
            break;
        }
        case MapNotify:
            // Map and unmap are always logged, even for windows created before this watch existed.
            log.append({event.xmap.window, QStringLiteral("map")});
            break;
        case UnmapNotify:
            log.append({event.xunmap.window, QStringLiteral("unmap")});
            break;
        case ConfigureNotify: {
            const XConfigureEvent &configure = event.xconfigure;
            const QRect now(configure.x, configure.y, configure.width, configure.height);
            // A window raised or lowered is reported too, with its geometry unchanged.
            if (geometry.value(configure.window) != now) {
                geometry.insert(configure.window, now);
                log.append({configure.window, QStringLiteral("geometry %1x%2+%3+%4")
                                                  .arg(now.width()).arg(now.height()).arg(now.x()).arg(now.y())});
            }
            break;
        }
        default:
            break;
        }
    }
}

QStringList WindowWatch::changes(const QHash<qulonglong, QString> &names)
{
    // The log is never cleared, so each call returns every change since construction. Only windows
    // found in `names` are kept.
    read();
    QStringList named;
    for (const auto &[window, change] : std::as_const(log)) {
        if (names.contains(window)) {
            // The name goes in as the second word. For example, "map" becomes "map menu" and
            // "geometry 640x480+0+0" becomes "geometry menu 640x480+0+0".
            QStringList words = change.split(QLatin1Char(' '));
            words.insert(1, names.value(window));
            named << words.join(QLatin1Char(' '));
        }
    }
    return named;
}

// The widget's rectangle in screen coordinates, from its mapped origin and its size.
QRect globalRect(const QWidget *widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }
