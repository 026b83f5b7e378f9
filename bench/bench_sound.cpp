// Figures of the FluidSynth backend: soundfont load, command durations on the UI thread,
// CPU while a tune loops and while nothing plays, and the gap when a looping tune restarts.

#include "sound/fluidsynth_backend.h"
#include "sound/mmcontrol.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int period = 512;

double residentMb()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

/** Renders the backend's sound at the pace of a real audio device, one period at a time. */
class RealTimeRenderer {
public:
    explicit RealTimeRenderer(FluidSynthBackend &backend)
        : thread([this, &backend] {
              std::vector<float> left(period), right(period);
              const auto step = std::chrono::microseconds(1000000LL * period / SoundEngine::sampleRate);
              auto next = std::chrono::steady_clock::now();
              while (running) {
                  backend.render(left.data(), right.data(), period);
                  if (MMControl *player = watched)
                      atEnd += player->position() == player->length() ? 1 : 0;
                  next += step;
                  std::this_thread::sleep_until(next);
              }
          })
    {
    }
    ~RealTimeRenderer()
    {
        running = false;
        thread.join();
    }

    std::atomic<MMControl *> watched = nullptr;
    std::atomic<int> atEnd = 0;

private:
    std::atomic_bool running = true;
    std::thread thread;
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

void waitFor(const std::function<bool()> &condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 10000)
        QTest::qWait(1);
}

double cpuPercentOver(int seconds)
{
    const double cpuStart = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (cpuSeconds() - cpuStart) / (double(wall.nsecsElapsed()) / 1e9);
}

QString tunePath()
{
    const QString tune = QStringLiteral(ZUMPAROLA_MIDI_DIR "/schumann20.mid");
    if (QFile::exists(tune))
        return tune;
    qFatal("%s is missing: build the target midi_files first", qPrintable(tune));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QObject form;
    form.setObjectName("Form1");
    const QString tune = tunePath();

    const double rssBefore = residentMb();
    QElapsedTimer timer;
    timer.start();
    auto backend = std::make_unique<FluidSynthBackend>(FluidSynthBackend::defaultSoundfont(),
                                                       FluidSynthBackend::Output::Manual);
    const double constructMs = double(timer.nsecsElapsed()) / 1e6;
    waitFor([&] { return backend->isReady(); });
    std::printf("soundfont: constructor %.2f ms on the UI thread, ready after %.1f ms, RSS +%.1f MB (%.1f MB total)\n",
                constructMs, double(timer.nsecsElapsed()) / 1e6, residentMb() - rssBefore, residentMb());

    {
        RealTimeRenderer renderer(*backend);
        std::vector<double> open, play, stop, close;
        const auto timed = [](std::vector<double> &into, MMControl &player, const char *command) {
            QElapsedTimer t;
            t.start();
            player.setCommand(command);
            into.push_back(double(t.nsecsElapsed()) / 1e3);
        };
        for (int cycle = 0; cycle < 200; ++cycle) {
            MMControl player(*backend, "MMControl3", tune, &form);
            timed(open, player, "Open");
            waitFor([&] { return player.length() > 0; });
            timed(play, player, "Play");
            QTest::qWait(5);
            timed(stop, player, "Stop");
            timed(close, player, "Close");
        }
        std::printf("commands on the UI thread, 200 each, microseconds, while rendering in real time:\n");
        for (const auto &[name, values] : {std::pair{"Open", open}, {"Play", play}, {"Stop", stop}, {"Close", close}})
            std::printf("  %-5s p50 %7.1f  p99 %7.1f  max %7.1f\n", name, percentile(values, 0.5),
                        percentile(values, 0.99), percentile(values, 1.0));

        std::printf("CPU, Manual output at real time (%d frames a period), one core = 100 %%:\n", period);
        std::printf("  nothing playing (rendering silence): %.2f %%\n", cpuPercentOver(10));
        MMControl menu(*backend, "MMControl1", tune, &form);
        QObject::connect(&menu, &MMControl::Done, &menu, [&menu] {
            if (menu.position() == menu.length()) {
                menu.setFrom(0);
                menu.setCommand("Play");
            }
        });
        int restarts = 0;
        QObject::connect(&menu, &MMControl::Done, [&restarts] { ++restarts; });
        menu.setCommand("Open");
        waitFor([&] { return menu.length() > 0; });
        menu.setCommand("Play");
        std::printf("  %s (%d ms) playing: %.2f %%\n", qPrintable(tune.section('/', -1)), menu.length(),
                    cpuPercentOver(10));

        // Jump close to the end a few times and let the looping rule start the tune again.
        renderer.watched = &menu;
        for (int jump = 0; jump < 10; ++jump) {
            menu.setCommand("Stop");
            menu.setFrom(menu.length() - 300);
            menu.setCommand("Play");
            const int before = restarts;
            waitFor([&] { return restarts > before && menu.position() < menu.length(); });
        }
        renderer.watched = nullptr;
        // The period in which the tune ends ends at its length; any further one is silence before the restart.
        std::printf("loop restarts: %d; periods ending at the end position: %d (gap at most %.1f ms a restart)\n",
                    restarts, renderer.atEnd.load(),
                    restarts ? renderer.atEnd.load() / double(restarts) * period * 1000.0 / SoundEngine::sampleRate
                             : 0.0);
    }
    backend.reset();

    timer.restart();
    auto automatic = std::make_unique<FluidSynthBackend>(FluidSynthBackend::defaultSoundfont(),
                                                         FluidSynthBackend::Output::Auto);
    const double autoConstructMs = double(timer.nsecsElapsed()) / 1e6;
    {
        MMControl menu(*automatic, "MMControl1", tune, &form);
        timer.restart();
        menu.setCommand("Open");
        menu.setCommand("Play");
        const double commandsMs = double(timer.nsecsElapsed()) / 1e6;
        waitFor([&] { return automatic->isReady() && menu.length() > 0; });
        QTest::qWait(200);
        std::printf("Auto output: constructor %.2f ms, Open+Play %.2f ms on the UI thread; audio device %s\n",
                    autoConstructMs, commandsMs, automatic->isOutputOpen() ? "open" : "not available");
        std::printf("  playing: %.2f %%\n", cpuPercentOver(10));
        menu.setCommand("Stop");
        QTest::qWait(2000);
        std::printf("  nothing playing, device %s after the rest: %.2f %%\n",
                    automatic->isOutputOpen() ? "still open" : "closed", cpuPercentOver(10));
    }
    timer.restart();
    automatic.reset();
    std::printf("Auto output: teardown %.2f ms\n", double(timer.nsecsElapsed()) / 1e6);
    return 0;
}
