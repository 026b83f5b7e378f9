// The menu tune's first sound after the game is launched, and its silent stretches, while every
// core is busy with work at the ordinary priority: the game (release build, offscreen) against a
// PulseAudio server of this benchmark's own, heard on its null sink's monitor. It measures for the
// user it runs as; scripts/bench runs it as root and, through scripts/as-user, as an ordinary user.
// Usage: bench_first_sound [runs] [program]   (program: another build of the game, to compare)

#include "support/busy_cores.h"
#include "support/pulse_server.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int rate = 44100;
constexpr int windowFrames = rate / 20;
constexpr int listenMs = 12000;
constexpr int waitMs = 30000;
// Anything above this level counts as sound.
constexpr int audible = 64;

struct Run {
    std::optional<double> firstSoundMs;
    int silentWindows = 0;
};

/** Whether any sample of the frames [from, from + count) sounds. */
bool soundsIn(const std::vector<qint16> &samples, qint64 from, qint64 count)
{
    const auto begin = samples.begin() + std::min<qint64>(2 * from, qint64(samples.size()));
    const auto end = samples.begin() + std::min<qint64>(2 * (from + count), qint64(samples.size()));
    return std::any_of(begin, end, [](qint16 sample) { return std::abs(int(sample)) > audible; });
}

Run measure(const PulseServer &server, const QString &program)
{
    PulseServer::Recording recording(server);
    Run run;
    if (!recording.started())
        return run;
    const qint64 launchFrame = recording.frames();
    QProcess game;
    game.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("PULSE_SERVER"), server.address());
    game.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    game.start(program, {});
    if (!game.waitForStarted())
        return run;
    // Until the tune sounds and 12 s after, or until it never came.
    std::optional<qint64> first;
    while (clock.elapsed() < waitMs && (!first || recording.frames() < *first + qint64(listenMs) * rate / 1000)) {
        QThread::msleep(50);
        if (!first) {
            const std::vector<qint16> heard = recording.samples();
            for (qint64 f = launchFrame; f < qint64(heard.size() / 2); f += windowFrames) {
                if (soundsIn(heard, f, windowFrames)) {
                    first = f;
                    break;
                }
            }
        }
    }
    game.terminate();
    game.waitForFinished(5000);
    const std::vector<qint16> heard = recording.stop();
    if (!first)
        return run;
    run.firstSoundMs = double(*first - launchFrame) * 1000.0 / rate;
    for (qint64 f = *first; f + windowFrames <= *first + qint64(listenMs) * rate / 1000; f += windowFrames)
        run.silentWindows += soundsIn(heard, f, windowFrames) ? 0 : 1;
    return run;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const QString program = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(ZUMPAROLA_EXE);
    PulseServer server;
    if (!server.started()) {
        std::printf("no PulseAudio server: %s\n", qPrintable(server.error()));
        return 1;
    }
    std::printf("%s as uid %u, every core busy (%u busy threads), %d runs: launch -> menu tune's first sound; "
                "silent 50 ms windows in its first %d s\n",
                qPrintable(program), unsigned(getuid()), std::max(1u, std::thread::hardware_concurrency()), runs,
                listenMs / 1000);
    std::vector<double> firsts;
    BusyCores busy;
    for (int i = 0; i < runs; ++i) {
        const Run run = measure(server, program);
        if (run.firstSoundMs) {
            firsts.push_back(*run.firstSoundMs);
            std::printf("  run %d: first sound %.0f ms, %d silent windows\n", i + 1, *run.firstSoundMs,
                        run.silentWindows);
        } else {
            std::printf("  run %d: no sound within %d s\n", i + 1, waitMs / 1000);
        }
    }
    if (!firsts.empty()) {
        std::sort(firsts.begin(), firsts.end());
        std::printf("  first sound: median %.0f ms, min %.0f, max %.0f\n", firsts[firsts.size() / 2], firsts.front(),
                    firsts.back());
    }
    return 0;
}
