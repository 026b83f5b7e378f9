// Start-up, memory and CPU of the game beside two floors of the toolkit (a window
// showing one picture, and one filled with one colour), observed from outside through
// the X server: the time from exec until the menu window is mapped and until its
// background picture is on the screen, resident memory at the menu and on the board,
// and the share of one core at the menu (tune looping) and on the board (no tune).
// Run it inside an X server of its own, e.g. scripts/with-xvfb bench_startup [runs].

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char *const gameTitle = "Banda del Carotino    ZUMPAROLA   Memorizzazione delle tabelline";
const char *const boardTitle = "Banda del Carotino     ZUMPAROLA  Memorizzazione delle tabelline";
const char *const floorTitle = "floor";

// Where the background picture is probed: a spot of the field that no control covers.
constexpr int probeX = 10;
constexpr int probeY = 10;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The top-level window with title `title` that is mapped, if any.
std::optional<Window> findWindow(Display *display, const char *title)
{
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    std::optional<Window> found;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
            continue;
        char *name = nullptr;
        if (XFetchName(display, children[i], &name) && name) {
            if (std::string(name) == title)
                found = children[i];
            XFree(name);
        }
    }
    if (children)
        XFree(children);
    return found;
}

QRgb pixelAt(Display *display, Window window, int x, int y)
{
    XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return qRgb((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) < 16 && std::abs(qGreen(a) - qGreen(b)) < 16
           && std::abs(qBlue(a) - qBlue(b)) < 16;
}

// CPU time of all threads of `pid` in milliseconds.
double cpuMs(qint64 pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (file.open(QIODevice::ReadOnly))
            total += QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 0).toDouble() / 1e6;
    }
    return total;
}

// A field of /proc/<pid>/status in megabytes ("VmRSS", "VmHWM").
double statusMb(qint64 pid, const char *field)
{
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double cpuShare(qint64 pid, int seconds)
{
    const double before = cpuMs(pid);
    const auto start = Clock::now();
    QThread::sleep(seconds);
    return 100.0 * (cpuMs(pid) - before) / msSince(start);
}

void clickAt(Display *display, Window window, int x, int y)
{
    int rootX = 0;
    int rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(rootX), QString::number(rootY),
                       QStringLiteral("click"), QStringLiteral("1")});
}

using Figures = std::map<std::string, std::vector<double>>;

// One start of `program`, measured until it shows its picture, then at rest.
bool measure(Display *display, const QString &program, const QStringList &arguments, const char *title,
             QRgb expected, bool game, Figures &figures)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto start = Clock::now();
    process.start(program, arguments);
    std::optional<Window> window;
    double mapped = 0;
    while (msSince(start) < 20000) {
        if (!window && (window = findWindow(display, title)))
            mapped = msSince(start);
        if (window && near(pixelAt(display, *window, probeX, probeY), expected))
            break;
        QThread::usleep(500);
    }
    if (!window) {
        std::fprintf(stderr, "%s: no window \"%s\"\n", qPrintable(program), title);
        return false;
    }
    figures["start-up: mapped (ms)"].push_back(mapped);
    figures["start-up: painted (ms)"].push_back(msSince(start));
    const qint64 pid = process.processId();
    QThread::sleep(5);
    figures["memory at rest: RSS (MB)"].push_back(statusMb(pid, "VmRSS"));
    figures["memory: peak RSS (MB)"].push_back(statusMb(pid, "VmHWM"));
    figures["CPU at the menu, 10 s (% of a core)"].push_back(cpuShare(pid, 10));
    if (game) {
        // The title's click area opens the board; its players stay silent until a turn starts.
        clickAt(display, *window, 400, 232);
        const auto opened = Clock::now();
        while (!findWindow(display, boardTitle) && msSince(opened) < 5000)
            QThread::msleep(10);
        QThread::sleep(3);
        figures["memory on the board: RSS (MB)"].push_back(statusMb(pid, "VmRSS"));
        figures["CPU on the board, no tune, 10 s (% of a core)"].push_back(cpuShare(pid, 10));
    }
    process.terminate();
    process.waitForFinished(5000);
    return true;
}

struct Summary {
    double median;
    double min;
    double max;
};

Summary summarize(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

}  // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "bench_startup needs an X server (run it under scripts/with-xvfb)\n");
        return 1;
    }
    const QImage field(QStringLiteral(":/pictures/field_photo.png"));
    const QRgb expected = field.pixel(probeX, probeY);
    const QString picture = QDir::temp().filePath(QStringLiteral("zumparola-floor.png"));
    field.save(picture);

    // The second floor decodes no picture: a window filled with the colour the probe expects.
    const QString colour = QColor(expected).name();
    Figures game;
    Figures floor;
    Figures plain;
    for (int run = 0; run < runs; ++run) {
        if (!measure(display, QStringLiteral(ZUMPAROLA_EXE), {}, gameTitle, expected, true, game)
            || !measure(display, QStringLiteral(FLOOR_EXE), {picture}, floorTitle, expected, false, floor)
            || !measure(display, QStringLiteral(FLOOR_EXE), {colour}, floorTitle, expected, false, plain))
            return 1;
    }
    XCloseDisplay(display);

    std::printf("%-46s %26s %26s %7s %26s %7s\n", "figure (over runs)", "zumparola median [min-max]",
                "floor median [min-max]", "ratio", "colour floor median [min-max]", "ratio");
    for (const auto &[name, values] : game) {
        const Summary g = summarize(values);
        std::printf("%-46s %10.1f [%6.1f-%6.1f]", name.c_str(), g.median, g.min, g.max);
        for (const Figures *floors : {&floor, &plain}) {
            const auto other = floors->find(name);
            if (other == floors->end())
                continue;
            const Summary f = summarize(other->second);
            std::printf(" %10.1f [%6.1f-%6.1f] %7.2f", f.median, f.min, f.max, f.median > 0 ? g.median / f.median : 0);
        }
        std::printf("\n");
    }
    std::printf("runs: %d\n", runs);
    return 0;
}
