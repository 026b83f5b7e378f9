// Memory and CPU of the sound engine with long tunes as the menu tune, beside the game's own:
// each tune loops in a process of its own, mixed in real time without a device (the engine's
// own work, not a server's), and the process's peak resident memory and share of one core are
// printed. The long tune starts 10 s before its end, so that the run sees it loop and go on
// past its kept beginning; the CPU counts from 5 s in, after the first rendering of the tune.
// Beside it stands what FluidSynth alone spends to synthesize a minute of the same tune: a tune
// too long to keep costs at least that while it plays, whatever the engine does.

#include "sound/fluidsynth_backend.h"
#include "sound/mmcontrol.h"
#include "app/tunes.h"
#include "support/fixture_midi.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fluidsynth.h>

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int runSeconds = 40;
constexpr int settleSeconds = 5;
constexpr int stepFrames = Frames::sampleRate / 100;

struct Case {
    const char *name;
    const char *label;
};
const Case cases[] = {
    {"menu", "the menu tune (61 s, kept whole)"},
    {"ten-minutes", "a 10-minute tune"},
    {"days-of-pause", "one note and a 54-day pause"},
};

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakRssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

// FluidSynth alone synthesizing a minute of the tune at the engine's rate, with its default
// effects, as a share of one core in real time.
double synthesisShare(const QString &path)
{
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", Frames::sampleRate);
    fluid_synth_t *synth = new_fluid_synth(settings);
    fluid_synth_sfload(synth, qPrintable(FluidSynthBackend::defaultSoundfont()), 1);
    fluid_player_t *player = new_fluid_player(synth);
    fluid_player_add(player, qPrintable(path));
    fluid_player_play(player);
    constexpr int block = 1024;
    std::vector<float> left(block), right(block);
    const double before = cpuSeconds();
    for (qint64 frame = 0; frame < qint64(Frames::sampleRate) * 60; frame += block)
        fluid_synth_write_float(synth, block, left.data(), 0, 1, right.data(), 0, 1);
    const double used = cpuSeconds() - before;
    delete_fluid_player(player);
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return 100.0 * used / 60.0;
}

// One case: loops the tune for runSeconds in real time and prints "<peak MB> <CPU %> <synthesis %>".
int runCase(const QString &name)
{
    QTemporaryDir dir;
    QString path = QStringLiteral(ZUMPAROLA_MIDI_DIR "/") + QLatin1String(Tunes::menu);
    if (name == QLatin1String("ten-minutes"))
        path = FixtureMidi::write(dir.path(), QStringLiteral("long.mid"), FixtureMidi::longTune(600));
    else if (name == QLatin1String("days-of-pause"))
        path = FixtureMidi::write(dir.path(), QStringLiteral("pause.mid"), FixtureMidi::daysOfPause());

    FluidSynthBackend backend(FluidSynthBackend::defaultSoundfont(), FluidSynthBackend::Output::ToCaller);
    QObject window;
    window.setObjectName(QStringLiteral("Form2"));
    auto *menu = new MMControl(backend, QStringLiteral("MMControl1"), path, &window);
    QObject::connect(menu, &MMControl::Done, menu, [menu] { Tunes::restartAtEnd(*menu); });
    menu->setLooping();
    menu->setCommand(QStringLiteral("Open"));
    while (!backend.soundEngine().isReady() || menu->length() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (name == QLatin1String("ten-minutes"))
        menu->setFrom(menu->length() - 10000);
    menu->setCommand(QStringLiteral("Play"));

    // The CPU counts from a few seconds in, once the first rendering of a tune is done.
    std::vector<float> left(stepFrames), right(stepFrames);
    double cpuBefore = 0;
    Clock::time_point counted;
    const Clock::time_point start = Clock::now();
    for (int step = 1; step <= runSeconds * 100; ++step) {
        if (step == settleSeconds * 100) {
            cpuBefore = cpuSeconds();
            counted = Clock::now();
        }
        backend.soundEngine().render(left.data(), right.data(), stepFrames);
        QCoreApplication::processEvents();
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * step));
    }
    const double wall = std::chrono::duration<double>(Clock::now() - counted).count();
    const double share = 100.0 * (cpuSeconds() - cpuBefore) / wall;
    const double peak = peakRssMb();
    std::printf("%.1f %.2f %.2f\n", peak, share, synthesisShare(path));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 3 && arguments.at(1) == QLatin1String("--case"))
        return runCase(arguments.at(2));

    std::printf("Each tune loops as the menu tune for %d s, mixed in real time without a device.\n", runSeconds);
    std::fflush(stdout);
    for (const Case &one : cases) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), QLatin1String(one.name)});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::printf("  %-34s failed: %s\n", one.label, child.readAllStandardError().constData());
            continue;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        std::printf("  %-34s peak RSS %6s MB, CPU %5s %% of a core (FluidSynth alone: %s %%)\n", one.label,
                    figures.value(0).constData(), figures.value(1).constData(), figures.value(2).constData());
        std::fflush(stdout);
    }
    return 0;
}
