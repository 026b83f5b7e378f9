/*
 * Measures processes and finds when sound is heard. CPU time and context switches come from each
 * thread's /proc files, summed by thread name, by process or over groups of processes, and sampled
 * either once over a span or second by second with a median taken. Monitor runs parec on a thread
 * of its own that appends whole stereo frames and notes when each piece arrived, under one mutex
 * that every reader method also takes. latencies ties these together: it notes the time a command
 * was sent, turns it into a recorded frame with frameAt, finds the tune's first sound from there
 * with find, and turns the match back into an arrival time with timeOf. patternOf supplies that
 * first sound by rendering the tune through the engine without a device.
 */
#include "sound_probe.h"

#include "sound/fluidsynth_backend.h"
#include "sound/mmcontrol.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace SoundProbe {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

/** The sum over the processes `pids`. */
Usage usageOf(const std::vector<qint64> &pids)
{
    Usage usage;
    for (qint64 pid : pids) {
        const Usage one = usageOf(pid);
        usage.cpuSeconds += one.cpuSeconds;
        usage.switches += one.switches;
    }
    return usage;
}

// Adds up every entry usageByThreadName returns, so threads that share a name are still counted
// once each.
Usage usageOf(qint64 pid)
{
    Usage usage;
    for (const auto &[name, thread] : usageByThreadName(pid)) {
        usage.cpuSeconds += thread.cpuSeconds;
        usage.switches += thread.switches;
    }
    return usage;
}

// A pid of 0 reads /proc/self. A thread whose comm cannot be opened is skipped; one whose status
// cannot be opened keeps the CPU time already added but no switches.
std::map<QString, Usage> usageByThreadName(qint64 pid)
{
    std::map<QString, Usage> threads;
    const QDir tasks(pid ? QStringLiteral("/proc/%1/task").arg(pid) : QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        Usage &usage = threads[QString::fromUtf8(comm.readAll().trimmed())];
        QFile schedstat(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (schedstat.open(QIODevice::ReadOnly))
            usage.cpuSeconds += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n')) {
            // Voluntary and involuntary switches are both counted as wake-ups.
            if (line.startsWith("voluntary_ctxt_switches") || line.startsWith("nonvoluntary_ctxt_switches"))
                usage.switches += line.mid(line.indexOf(':') + 1).trimmed().toDouble();
        }
    }
    return threads;
}

// QTest::qWait keeps serving events while it waits. Threads that ended during the wait drop out of
// the result.
std::map<QString, ThreadLoad> measureThreads(qint64 pid, int seconds)
{
    const std::map<QString, Usage> before = usageByThreadName(pid);
    const auto start = Clock::now();
    QTest::qWait(seconds * 1000);
    const double wall = secondsSince(start);
    std::map<QString, ThreadLoad> shares;
    for (const auto &[name, after] : usageByThreadName(pid)) {
        const auto earlier = before.find(name);
        // A thread started after the first snapshot counts from zero, so 0.05 s of CPU over 10 s
        // of wall time gives 0.5 %.
        const Usage past = earlier == before.end() ? Usage{} : earlier->second;
        shares[name] = {100.0 * (after.cpuSeconds - past.cpuSeconds) / wall, (after.switches - past.switches) / wall};
    }
    return shares;
}

void printThreads(const std::map<QString, ThreadLoad> &threads)
{
    // Copied into a vector because the map is ordered by name and the lines must come busiest
    // first.
    std::vector<std::pair<QString, ThreadLoad>> busiest(threads.begin(), threads.end());
    std::sort(busiest.begin(), busiest.end(),
              [](const auto &a, const auto &b) { return a.second.percent > b.second.percent; });
    for (const auto &[name, load] : busiest)
        std::printf("    %-18s %5.2f %%  wake-ups/s %6.0f\n", qPrintable(name), load.percent, load.wakeups);
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    // No averaging: with an even count this takes the upper of the two middle values, so {1, 2, 3,
    // 4} gives 3.
    return values[values.size() / 2];
}

// Each second is a separate sample, and the median of them keeps a single busy second from setting
// the figure.
Load measureLoad(const std::vector<qint64> &oursPids, const std::vector<qint64> &serverPids, int seconds)
{
    std::vector<double> ours, server, oursWake, serverWake;
    for (int second = 0; second < seconds; ++second) {
        const Usage us = usageOf(oursPids), them = usageOf(serverPids);
        const auto start = Clock::now();
        // An event loop without polling, so that the figures hold the engine's wake-ups only.
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        const double wall = secondsSince(start);
        const Usage us2 = usageOf(oursPids), them2 = usageOf(serverPids);
        // For example, 0.02 s of CPU over 1.0 s of wall time gives 2 %.
        ours.push_back(100.0 * (us2.cpuSeconds - us.cpuSeconds) / wall);
        server.push_back(100.0 * (them2.cpuSeconds - them.cpuSeconds) / wall);
        oursWake.push_back((us2.switches - us.switches) / wall);
        serverWake.push_back((them2.switches - them.switches) / wall);
    }
    return {median(ours), median(server), median(oursWake), median(serverWake)};
}

Monitor::Monitor(const QString &address)
{
    // Raw s16le stereo gives 4 bytes a frame, which the reader's arithmetic relies on. The 5 ms
    // latency asks parec for small pieces, so arrival times are fine-grained.
    const QByteArray command = "parec --server=" + address.toLocal8Bit()
                               + " --device=null.monitor --raw --format=s16le --rate=44100 --channels=2"
                                 " --latency-msec=5 2>/dev/null";
    pipe = popen(command.constData(), "r");
    reader = std::thread([this] {
        // Unbuffered reads: each piece is noted when it arrives, not when a buffer fills.
        std::vector<char> buffer(4 * 256);
        QByteArray partial;
        while (running) {
            const ssize_t got = read(fileno(pipe), buffer.data(), buffer.size());
            if (got <= 0)
                break;
            const auto now = Clock::now();
            partial.append(buffer.data(), got);
            // A read may end mid-frame. Only whole frames move on, and the rest waits in partial:
            // from 1030 bytes, 1028 move and 2 wait for the next read.
            const qsizetype whole = partial.size() / 4 * 4;
            std::lock_guard lock(mutex);
            const auto *data = reinterpret_cast<const qint16 *>(partial.constData());
            // Two qint16 values a frame, so whole / 2 values are appended.
            samples.insert(samples.end(), data, data + whole / 2);
            partial.remove(0, whole);
            // Each entry holds the frame count at the end of that piece and the moment its read
            // returned. frameAt and timeOf both rely on this.
            arrivals.emplace_back(qint64(samples.size() / 2), now);
        }
    });
    // rate / 10 frames is 100 ms of recording, so every later lookup has arrivals to go by.
    while (frames() < rate / 10)
        QTest::qWait(10);
}

Monitor::~Monitor()
{
    // running is cleared first so the loop stops after its current read. The thread is joined
    // last, because destroying a joinable std::thread terminates the program.
    running = false;
    pclose(pipe);
    reader.join();
}

qint64 Monitor::frames()
{
    std::lock_guard lock(mutex);
    return qint64(samples.size() / 2);
}

// Takes the first piece that arrived at or after `time` and steps back from its end by the frames
// played in between. A piece ending at frame 88200 that arrived 0.1 s after `time`, at 44100 Hz,
// gives 88200 − 4410 = 83790. If nothing has arrived since, it gives the current end.
qint64 Monitor::frameAt(Clock::time_point time)
{
    std::lock_guard lock(mutex);
    for (const auto &[end, arrived] : arrivals) {
        if (arrived >= time)
            return end - qint64(std::chrono::duration<double>(arrived - time).count() * rate);
    }
    return qint64(samples.size() / 2);
}

// The first piece whose end exceeds `frame` is the piece that holds it. If that frame has not been
// recorded yet, the time now is returned.
Clock::time_point Monitor::timeOf(qint64 frame)
{
    std::lock_guard lock(mutex);
    for (const auto &[end, arrived] : arrivals) {
        if (end > frame)
            return arrived;
    }
    return Clock::now();
}

// Scores each offset by normalised cross-correlation of the left channel (the even samples) with
// `pattern`, so loudness does not matter and scores lie between −1 and 1. The strict > keeps the
// earliest of equal scores. It returns −1 when no offset fits the span and the recording.
qint64 Monitor::find(const std::vector<float> &pattern, qint64 from, qint64 span)
{
    std::lock_guard lock(mutex);
    const qint64 frames = qint64(samples.size() / 2);
    double best = -1.0;
    qint64 bestAt = -1;
    double patternEnergy = 0;
    for (float x : pattern)
        patternEnergy += double(x) * x;
    for (qint64 at = std::max<qint64>(0, from); at < from + span && at + qint64(pattern.size()) <= frames; ++at) {
        double dot = 0, energy = 0;
        for (size_t i = 0; i < pattern.size(); ++i) {
            const double x = samples[size_t(2 * (at + qint64(i)))] / 32768.0;
            dot += x * pattern[i];
            energy += x * x;
        }
        // A silent window scores 0 rather than dividing by zero.
        const double score = energy > 0 ? dot / std::sqrt(energy * patternEnergy) : 0;
        if (score > best) {
            best = score;
            bestAt = at;
        }
    }
    return bestAt;
}

// Renders four seconds of the tune in one call through a backend that hands frames to the caller.
// firstSound is the first left sample whose magnitude reaches 0.01, and the pattern is the
// `frames` samples from there.
Pattern patternOf(const QString &path, int frames)
{
    FluidSynthBackend manual(FluidSynthBackend::defaultSoundfont(), FluidSynthBackend::Output::ToCaller);
    QObject owner;
    owner.setObjectName("Form1");
    MMControl tune(manual, "MMControl2", path, &owner);
    tune.setCommand("Open");
    tune.setCommand("Play");
    std::vector<float> left(rate * 4), right(rate * 4);
    manual.soundEngine().render(left.data(), right.data(), int(left.size()));
    Pattern pattern;
    while (pattern.firstSound < qint64(left.size()) && std::abs(left[size_t(pattern.firstSound)]) < 0.01f)
        ++pattern.firstSound;
    pattern.samples.assign(left.begin() + pattern.firstSound, left.begin() + pattern.firstSound + frames);
    return pattern;
}

std::vector<double> latencies(Monitor &monitor, const Pattern &pattern, const std::function<void()> &command,
                              const std::function<void()> &prepare)
{
    std::vector<double> result;
    // Each play runs prepare, notes the send time and sends the command, then waits 1.3 s so the
    // sound has reached the monitor.
    for (int play = 0; play < plays; ++play) {
        prepare();
        const auto sent = Clock::now();
        command();
        QTest::qWait(1300);
        // Nothing sent can be heard before it was sent; the recording's own timing is a few ms coarse.
        const qint64 from = monitor.frameAt(sent) - rate / 200;
        // The pattern starts at the tune's first sound, so the search starts that many frames
        // after the send and covers half a second.
        const qint64 heard = monitor.find(pattern.samples, from + pattern.firstSound, rate / 2);
        // A miss is left out, so the result can hold fewer than `plays` values; printLatencies
        // reports how many were found.
        if (heard < 0)
            continue;
        // Stepping back by firstSound gives the frame where the tune began, and its arrival time
        // ends the measured latency.
        const Clock::time_point at = monitor.timeOf(heard - pattern.firstSound);
        result.push_back(std::chrono::duration<double, std::milli>(at - sent).count());
    }
    return result;
}

std::vector<double> latencies(Monitor &monitor, const Pattern &pattern, const std::function<void()> &command)
{
    return latencies(monitor, pattern, command, [] { QTest::qWait(700); });
}

void printLatencies(const char *what, std::vector<double> values)
{
    if (values.empty()) {
        std::printf("  %-44s not found on the monitor\n", what);
        return;
    }
    // Sorted so that front and back are the minimum and maximum. median sorts its own copy.
    std::sort(values.begin(), values.end());
    std::printf("  %-44s median %6.1f ms, min %6.1f, max %6.1f (%zu of %d found)\n", what, median(values),
                values.front(), values.back(), values.size(), plays);
}

void printLoad(const char *what, const Load &load)
{
    std::printf("  %-44s ours %5.2f %%  server %5.2f %%  wake-ups/s ours %6.0f  server %6.0f\n", what, load.ours,
                load.server, load.oursWakeups, load.serverWakeups);
}

QString midi(const char *name)
{
    // ZUMPAROLA_MIDI_DIR is joined to "/" at compile time as adjacent string literals, so it must
    // be a string-literal macro. qFatal ends the program.
    const QString path = QStringLiteral(ZUMPAROLA_MIDI_DIR "/") + QLatin1String(name);
    if (!QFile::exists(path))
        qFatal("%s is missing: build the target midi_files first", qPrintable(path));
    return path;
}

} // namespace SoundProbe
