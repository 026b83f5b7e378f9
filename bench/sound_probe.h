#pragma once

// What the sound benchmarks measure with: the CPU and wake-ups of processes, a recorder of a
// PulseAudio null sink's monitor that notes when each piece arrived, and command -> heard found
// on that recording by the shape of a tune's first sound.

#include "sound/frames.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace SoundProbe {

using Clock = std::chrono::steady_clock;
constexpr int rate = Frames::sampleRate;
/** Seconds measured while a tune loops, and while nothing plays. */
constexpr int loopSeconds = 20;
constexpr int silentSeconds = 10;
/** Seconds measured for the load of each thread. */
constexpr int threadSeconds = 10;
/** Commands sent for command -> heard. */
constexpr int plays = 10;

double secondsSince(Clock::time_point start);
double median(std::vector<double> values);

/** CPU time and context switches (wake-ups) of all threads of a process. */
struct Usage {
    double cpuSeconds = 0;
    double switches = 0;
};
/** The usage of process `pid` (0: this process). */
Usage usageOf(qint64 pid);
/** The sum over the processes `pids`. */
Usage usageOf(const std::vector<qint64> &pids);
/** The usage of process `pid`'s threads, summed by thread name. */
std::map<QString, Usage> usageByThreadName(qint64 pid);
/** A thread's share of a core, in per cent, and its wake-ups a second. */
struct ThreadLoad {
    double percent = 0, wakeups = 0;
};
/** The load of process `pid`'s threads over `seconds`, by thread name. */
std::map<QString, ThreadLoad> measureThreads(qint64 pid, int seconds);
/** One line for each of `threads`, busiest first. */
void printThreads(const std::map<QString, ThreadLoad> &threads);

/** Per-second shares of a core and wake-ups a second, of the measured program and of the server. */
struct Load {
    double ours = 0, server = 0, oursWakeups = 0, serverWakeups = 0;
};
/** Medians of 1-second spans over `seconds`, of the processes `ours` (0: this one) and `server`. */
Load measureLoad(const std::vector<qint64> &ours, const std::vector<qint64> &server, int seconds);

/** Records the null sink's monitor of the server at `address` on a thread of its own, noting when
    each piece arrived. */
class Monitor {
public:
    /** Starts recording and waits for its first 100 ms. */
    explicit Monitor(const QString &address);
    ~Monitor();
    qint64 frames();
    /** The frame recorded at `time`, judged by when the pieces arrived. */
    qint64 frameAt(Clock::time_point time);
    /** When frame `frame` reached us from the monitor: an upper bound of when the sink played it. */
    Clock::time_point timeOf(qint64 frame);
    /** The frame from `from` on, within `span` frames, where `pattern` lines up best. */
    qint64 find(const std::vector<float> &pattern, qint64 from, qint64 span);

private:
    FILE *pipe = nullptr;
    std::atomic_bool running = true;
    std::mutex mutex;
    std::vector<qint16> samples;
    std::vector<std::pair<qint64, Clock::time_point>> arrivals;
    std::thread reader;
};

/** The left channel of a tune as our renderer makes it, from its first sound on, and where that is. */
struct Pattern {
    std::vector<float> samples;
    qint64 firstSound = 0;
};
/** The first `frames` frames of sound of the tune at `path`. */
Pattern patternOf(const QString &path, int frames);

/** Command -> heard in milliseconds for each of `plays` commands that `command` sends, `prepare` run before each. */
std::vector<double> latencies(Monitor &monitor, const Pattern &pattern, const std::function<void()> &command,
                              const std::function<void()> &prepare);
/** As above, with 700 ms of the tune that plays before each command. */
std::vector<double> latencies(Monitor &monitor, const Pattern &pattern, const std::function<void()> &command);

void printLatencies(const char *what, std::vector<double> values);
void printLoad(const char *what, const Load &load);

/** The tune `name` of the build tree's Midi folder; stops the program when it is missing. */
QString midi(const char *name);

} // namespace SoundProbe
