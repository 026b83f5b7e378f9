// Figures of the sound against a PulseAudio server with a null sink started here (private
// folder, unix socket, no network), or against an outside server whose address is in
// PULSE_SERVER (its default sink a null sink named "null"; the process ids of its programs as
// arguments, for their load): our engine (each tune rendered once, one libpulse stream with a
// two-second queue) beside FluidSynth's own PulseAudio driver at 512 frames, then our engine
// through the ALSA fallback (ALSA's default device made a client of the same server), in the
// same run. CPU and wake-ups of this process and of the server while the menu tune loops and
// while nothing plays; command -> heard for the right-answer tune over the menu tune, found on
// the sink's monitor (the recording's own capture delay included); underruns; memory.

#include "sound/fluidsynth_backend.h"
#include "sound/mmcontrol.h"
#include "sound/pulseoutput.h"
#include "app/tunes.h"
#include "support/pulse_server.h"
#include "sound_probe.h"

#include <fluidsynth.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

using namespace SoundProbe;

double residentMb()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0.0;
    return statm.readAll().split(' ').value(1).toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

/** The sound server measured: its address and the processes that make it. */
struct Server {
    QString address;
    std::vector<qint64> pids;
};

void benchOurs(const Server &server, const Pattern &jingle, const char *title)
{
    std::printf("%s\n", title);
    const double rssBefore = residentMb();
    QElapsedTimer timer;
    timer.start();
    FluidSynthBackend backend(FluidSynthBackend::defaultSoundfont(), FluidSynthBackend::Output::Auto);
    const double constructMs = double(timer.nsecsElapsed()) / 1e6;
    QObject menuWindow, board;
    menuWindow.setObjectName("Form2");
    board.setObjectName("Form1");
    auto *menu = new MMControl(backend, "MMControl1", midi(Tunes::menu), &menuWindow);
    QObject::connect(menu, &MMControl::Done, menu, [menu] { Tunes::restartAtEnd(*menu); });
    menu->setLooping();
    auto *answer = new MMControl(backend, "MMControl2", midi(Tunes::rightAnswer), &board);
    timer.restart();
    menu->setCommand("Open");
    menu->setCommand("Play");
    const double commandMs = double(timer.nsecsElapsed()) / 1e6;
    while (!backend.soundEngine().isOutputOpen() || menu->position() < 500)
        QTest::qWait(10);
    std::printf("  constructor %.2f ms, Open+Play %.2f ms on the UI thread; menu tune heard after %lld ms\n",
                constructMs, commandMs, timer.elapsed());
    QTest::qWait(3000);
    std::printf("  resident memory: +%.1f MB for the engine with the menu and right-answer tunes (%.1f MB total)\n",
                residentMb() - rssBefore, residentMb());
    if (!backend.soundEngine().output()) {
        std::printf("  no output: nothing more to measure\n");
        return;
    }
    printLoad("menu tune looping (median of 1 s):", measureLoad({0}, server.pids, loopSeconds));
    {
        Monitor monitor(server.address);
        printLatencies("command -> heard, right-answer tune:", latencies(monitor, jingle, [answer] {
                           for (const char *command : {"Stop", "Close", "Open", "Play"})
                               answer->setCommand(command);
                       }));
    }
    if (const auto *output = dynamic_cast<const PulseOutput *>(backend.soundEngine().output()))
        std::printf("  underruns: %d; the sink held %.1f ms beyond the monitor (its latency)\n", output->underruns(),
                    double(output->deviceLatency().count()) / 1000.0);
    menu->setCommand("Stop");
    answer->setCommand("Stop");
    timer.restart();
    while (backend.soundEngine().isOutputOpen() && timer.elapsed() < 20000)
        QTest::qWait(10);
    std::printf("  stream closed %lld ms after the last Stop\n", timer.elapsed());
    printLoad("nothing playing, stream closed:", measureLoad({0}, server.pids, silentSeconds));
    // Each Play finds the stream closed after the rest that follows a Close; the tune plays once
    // the new stream runs and the server's clock has passed the tune's first frame.
    std::vector<double> reopening, reopeningCpu, reopeningWindowCpu;
    constexpr int reopeningWindowMs = 2500;
    for (int play = 0; play < plays; ++play) {
        menu->setCommand("Close");
        while (backend.soundEngine().isOutputOpen())
            QTest::qWait(10);
        QTest::qWait(200);
        const Usage before = usageOf(0);
        timer.restart();
        menu->setCommand("Open");
        menu->setCommand("Play");
        while (menu->position() == 0)
            QTest::qWait(1);
        reopening.push_back(double(timer.nsecsElapsed()) / 1e6);
        reopeningCpu.push_back((usageOf(0).cpuSeconds - before.cpuSeconds) * 1000.0);
        // The work of a reopening does not all fall before the first frame plays: the rest of the
        // queue is mixed, and the tune rendered, in the time after.
        while (timer.elapsed() < reopeningWindowMs)
            QTest::qWait(10);
        reopeningWindowCpu.push_back((usageOf(0).cpuSeconds - before.cpuSeconds) * 1000.0);
    }
    printLatencies("reopening: Play -> played by the output's clock:", reopening);
    std::printf("  reopening: CPU of this process until then: median %.2f ms\n", median(reopeningCpu));
    std::printf("  reopening: CPU of this process in the %d ms after Play: median %.2f ms\n", reopeningWindowMs,
                median(reopeningWindowCpu));
}

/** FluidSynth's own audio driver feeding two synthesizers, one per tune, as the game once played. */
class FluidDriver {
public:
    FluidDriver()
    {
        settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", rate);
        fluid_settings_setnum(settings, "synth.gain", TuneRenderer::gain);
        fluid_settings_setint(settings, "audio.period-size", 512);
        fluid_settings_setint(settings, "audio.periods", 2);
        fluid_settings_setstr(settings, "audio.driver", "pulseaudio");
        for (fluid_synth_t *&synth : synths) {
            synth = new_fluid_synth(settings);
            fluid_synth_sfload(synth, QFile::encodeName(FluidSynthBackend::defaultSoundfont()).constData(), 1);
        }
        driver = new_fluid_audio_driver2(settings, render, this);
    }
    ~FluidDriver()
    {
        stopDriver();
        for (fluid_player_t *player : players) {
            if (player)
                delete_fluid_player(player);
        }
        for (fluid_synth_t *synth : synths)
            delete_fluid_synth(synth);
        delete_fluid_settings(settings);
    }
    bool running() const { return driver != nullptr; }
    void stopDriver()
    {
        if (driver)
            delete_fluid_audio_driver(std::exchange(driver, nullptr));
    }
    /** Starts `path` on synthesizer `index` from its beginning, looping or not. */
    void play(int index, const QString &path, bool loop)
    {
        // Players are made and deleted only while the driver does not render (FluidSynth walks them unlocked).
        std::lock_guard lock(mutex);
        if (players[index]) {
            delete_fluid_player(players[index]);
            fluid_synth_all_notes_off(synths[index], -1);
        }
        players[index] = new_fluid_player(synths[index]);
        fluid_player_add(players[index], QFile::encodeName(path).constData());
        fluid_player_set_loop(players[index], loop ? -1 : 1);
        fluid_player_play(players[index]);
    }

private:
    static int render(void *data, int frames, int, float *[], int nout, float *out[])
    {
        auto *self = static_cast<FluidDriver *>(data);
        std::fill(out[0], out[0] + frames, 0.0f);
        std::fill(out[1], out[1] + frames, 0.0f);
        std::lock_guard lock(self->mutex);
        for (fluid_synth_t *synth : self->synths) {
            float *effects[4] = {out[0], out[1], out[0], out[1]};
            fluid_synth_process(synth, frames, 4, effects, nout, out);
        }
        return FLUID_OK;
    }

    fluid_settings_t *settings = nullptr;
    fluid_synth_t *synths[2] = {};
    fluid_player_t *players[2] = {};
    fluid_audio_driver_t *driver = nullptr;
    std::mutex mutex;
};

void benchFluidDriver(const Server &server, const Pattern &jingle)
{
    std::printf("FluidSynth's own PulseAudio driver, 512 frames a period, live synthesis\n");
    FluidDriver fluid;
    if (!fluid.running()) {
        std::printf("  the driver did not start\n");
        return;
    }
    fluid.play(0, midi(Tunes::menu), true);
    QTest::qWait(3000);
    printLoad("menu tune looping (median of 1 s):", measureLoad({0}, server.pids, loopSeconds));
    {
        Monitor monitor(server.address);
        printLatencies("command -> heard, right-answer tune:",
                       latencies(monitor, jingle, [&fluid] { fluid.play(1, midi(Tunes::rightAnswer), false); }));
    }
    std::printf("  underruns: not reported by the driver\n");
    fluid.stopDriver();
    QTest::qWait(1000);
    printLoad("nothing playing, driver closed:", measureLoad({0}, server.pids, silentSeconds));
}

/** Our engine through the ALSA fallback: no server reachable by libpulse, and ALSA's default
    device a client of `server` (FluidSynth's ALSA driver, a device buffer of 2 x 2048 frames). */
void benchAlsa(const Server &server, const Pattern &jingle)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("asound.conf"));
    QFile file(config);
    if (!dir.isValid() || !file.open(QIODevice::WriteOnly)) {
        std::printf("ALSA fallback: no temporary folder\n");
        return;
    }
    file.write(QStringLiteral("pcm.!default { type pulse; server \"%1\" }\n").arg(server.address).toLocal8Bit());
    file.close();
    const QByteArray address = qgetenv("PULSE_SERVER");
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config));
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + dir.filePath(QStringLiteral("none"))));
    benchOurs(server, jingle, "our engine through the ALSA fallback (ALSA's default device a client of the server)");
    qunsetenv("ALSA_CONFIG_PATH");
    qputenv("PULSE_SERVER", address);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Figures appear as they are measured, also when the output is a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::unique_ptr<PulseServer> own;
    Server server;
    if (qEnvironmentVariableIsSet("PULSE_SERVER")) {
        server.address = qEnvironmentVariable("PULSE_SERVER");
        for (const QString &pid : app.arguments().mid(1))
            server.pids.push_back(pid.toLongLong());
        std::printf("outside server at %s, processes", qPrintable(server.address));
        for (qint64 pid : server.pids)
            std::printf(" %lld", pid);
        std::printf("\n");
    } else {
        own = std::make_unique<PulseServer>();
        if (!own->started()) {
            std::printf("no PulseAudio server: %s\n", qPrintable(own->error()));
            return 1;
        }
        server = {own->address(), {own->pid()}};
        qputenv("PULSE_SERVER", server.address.toLocal8Bit());
    }
    const Pattern jingle = patternOf(midi(Tunes::rightAnswer), rate / 5);
    printLoad("server alone, no client:", measureLoad({0}, server.pids, 5));
    char title[200];
    std::snprintf(title, sizeof title,
                  "our engine: tunes rendered once, one libpulse stream (queue %lld ms, request %lld ms, prebuf 0)",
                  qint64(PulseOutput::queued.count()), qint64(PulseOutput::request.count()));
    benchOurs(server, jingle, title);
    benchFluidDriver(server, jingle);
    benchAlsa(server, jingle);
    return 0;
}
