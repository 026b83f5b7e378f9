#include "sound/alsaoutput.h"
#include "sound/fluidsynth_backend.h"
#include "sound/mmcontrol.h"
#include "app/tunes.h"
#include "support/busy_cores.h"
#include "support/fixture_midi.h"
#include "support/pulse_server.h"

#include <fluidsynth.h>
#include <pulse/pulseaudio.h>

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <thread>
#include <vector>

namespace {

constexpr int rate = Frames::sampleRate;
// Generous waits: the machine may be busy with other work.
constexpr int waitMs = 20000;

/** One channel of interleaved stereo `samples`, from frame `from`, `count` frames. */
std::vector<float> channel(const std::vector<qint16> &samples, qint64 from, qint64 count)
{
    std::vector<float> out;
    for (qint64 f = std::max<qint64>(0, from); f < from + count && 2 * f < qint64(samples.size()); ++f)
        out.push_back(samples[size_t(2 * f)] / 32768.0f);
    return out;
}

/** Amplitude of the `hz` component in `signal` (Goertzel). */
double amplitudeAt(const std::vector<float> &signal, double hz)
{
    const double w = 2.0 * std::numbers::pi * hz / rate;
    double s1 = 0.0, s2 = 0.0;
    for (float x : signal) {
        const double s = x + 2.0 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos(w) * s1 * s2;
    return signal.empty() ? 0.0 : 2.0 * std::sqrt(std::max(0.0, power)) / double(signal.size());
}

qint16 peakOf(const std::vector<qint16> &samples, qint64 fromFrame, qint64 toFrame)
{
    int peak = 0;
    for (qint64 i = std::max<qint64>(0, 2 * fromFrame); i < std::min<qint64>(2 * toFrame, qint64(samples.size())); ++i)
        peak = std::max(peak, std::abs(int(samples[size_t(i)])));
    return qint16(std::min(peak, 32767));
}

/** The first frame from which `samples` sound (|sample| > `level`), or -1. */
qint64 firstSound(const std::vector<qint16> &samples, int level = 64)
{
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) > level)
            return qint64(i / 2);
    }
    return -1;
}

/** Where `samples` first fall silent for 20 ms from frame `start` on, in ms after it; -1 if never. */
qint64 firstSilenceMs(const std::vector<qint16> &samples, qint64 start)
{
    const qint64 window = rate / 50;
    for (qint64 at = start; at + window <= qint64(samples.size() / 2); at += window) {
        if (peakOf(samples, at, at + window) <= 200)
            return (at - start) * 1000 / rate;
    }
    return -1;
}

/** Normalised correlation of `frames` frames of `a` from `atA` and `b` from `atB` (1 when equal). */
double similarity(const std::vector<qint16> &a, qint64 atA, const std::vector<qint16> &b, qint64 atB, qint64 frames)
{
    double dot = 0, energyA = 0, energyB = 0;
    for (qint64 i = 0; i < 2 * frames; ++i) {
        const double x = a[size_t(2 * atA + i)], y = b[size_t(2 * atB + i)];
        dot += x * y;
        energyA += x * x;
        energyB += y * y;
    }
    return energyA > 0 && energyB > 0 ? dot / std::sqrt(energyA * energyB) : 0.0;
}

/** How many frames of `reference` from `referenceStart` on are missing before `heard` sounds at
    `start`: the offset within 400 ms where the two agree best over 100 ms. */
qint64 alignment(const std::vector<qint16> &heard, qint64 start, const std::vector<qint16> &reference,
                 qint64 referenceStart)
{
    qint64 best = 0;
    double bestMatch = -1.0;
    for (qint64 lost = 0; lost < rate * 2 / 5; ++lost) {
        const double match = similarity(heard, start, reference, referenceStart + lost, rate / 10);
        if (match > bestMatch) {
            bestMatch = match;
            best = lost;
        }
    }
    return best;
}

double frequencyOf(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

/** Whether the note `key` sounds in `frames` frames of `samples` from `from` on. */
bool sounds(const std::vector<qint16> &samples, int key, qint64 from, qint64 frames)
{
    return amplitudeAt(channel(samples, from, frames), frequencyOf(key)) > 0.01;
}

/** Whether the note `key` sounds anywhere in `samples`, judged in 40 ms windows 10 ms apart. */
bool soundsAnywhere(const std::vector<qint16> &samples, int key)
{
    for (qint64 from = 0; from + rate / 25 <= qint64(samples.size() / 2); from += rate / 100) {
        if (sounds(samples, key, from, rate / 25))
            return true;
    }
    return false;
}

/** Counts the output's warnings: the sound server going away and coming back, a write that failed. */
class SoundNews {
public:
    SoundNews()
    {
        lost = back = writeFailed = 0;
        previous = qInstallMessageHandler(note);
    }
    ~SoundNews() { qInstallMessageHandler(previous); }
    static inline std::atomic<int> lost = 0;
    static inline std::atomic<int> back = 0;
    static inline std::atomic<int> writeFailed = 0;

private:
    static void note(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.contains(QLatin1String("sound server went away")))
            ++lost;
        if (message.contains(QLatin1String("sound server is back")))
            ++back;
        if (message.contains(QLatin1String("cannot write to the sound stream")))
            ++writeFailed;
        previous(type, context, message);
    }
    static inline QtMessageHandler previous = nullptr;
};

/** The writes of this process's sound streams, as they pass to libpulse; the test can make the next ones fail. */
class StreamWrites {
public:
    /** One write: where in its stream it went, in bytes, and whether libpulse took it. */
    struct Write {
        qint64 at;
        bool taken;
    };

    /** The next `count` writes fail. */
    static void failNext(int count) { toFail = count; }
    /** After the next write that goes back into what the stream holds (a change of sound), the
        output answers the server's next request for more `by` late, as a busy machine's would be:
        meanwhile the server plays whatever it holds. */
    static void answerLateAfterChange(std::chrono::milliseconds by)
    {
        std::lock_guard lock(mutex);
        lateBy = by;
        changed = false;
    }
    /** After the next write that goes back into what the stream holds, the server's requests for
        more reach the output `by` late, as a busy server's would: until then libpulse tells of no
        room in the stream, and the server plays whatever it holds. */
    static void serverAsksLateAfterChange(std::chrono::milliseconds by)
    {
        std::lock_guard lock(mutex);
        asksLateBy = by;
        asksLateUntil.reset();
    }
    /** Whether the server's requests are held back now. */
    static bool serverAsksLate()
    {
        std::lock_guard lock(mutex);
        return asksLateNow();
    }
    /** The writes from the `from`-th on. */
    static std::vector<Write> since(size_t from)
    {
        std::lock_guard lock(mutex);
        return {log.begin() + qsizetype(std::min(from, log.size())), log.end()};
    }
    static size_t count()
    {
        std::lock_guard lock(mutex);
        return log.size();
    }

    /** Passes one write on to libpulse: a write to fail goes with a length of part of a frame,
        which libpulse refuses as it refuses any bad write, with its own error. */
    static int pass(pa_stream *stream, const void *data, size_t bytes, pa_free_cb_t freeData, int64_t offset,
                    pa_seek_mode_t seek)
    {
        using Write = int (*)(pa_stream *, const void *, size_t, pa_free_cb_t, int64_t, pa_seek_mode_t);
        static const auto write = reinterpret_cast<Write>(dlsym(RTLD_NEXT, "pa_stream_write"));
        if (const std::chrono::milliseconds late = lateAnswer(seek == PA_SEEK_ABSOLUTE ? offset : -1); late.count())
            std::this_thread::sleep_for(late);
        const bool fail = toFail > 0;
        if (fail)
            --toFail;
        const int result = write(stream, data, fail ? bytes - 1 : bytes, freeData, offset, seek);
        std::lock_guard lock(mutex);
        const qint64 at = seek == PA_SEEK_ABSOLUTE ? offset : end + offset;
        if (at < end && asksLateBy.count()) {
            asksLateUntil = std::chrono::steady_clock::now() + asksLateBy;
            asksLateBy = {};
        }
        log.push_back({at, result == 0});
        if (result == 0)
            end = at + qint64(bytes);
        return result;
    }

    /** Passes the output's answer to the server's request for more on to libpulse, noting that it is one. */
    static void setRequestAnswer(pa_stream *stream, pa_stream_request_cb_t answer, void *output)
    {
        using Set = void (*)(pa_stream *, pa_stream_request_cb_t, void *);
        static const auto set = reinterpret_cast<Set>(dlsym(RTLD_NEXT, "pa_stream_set_write_callback"));
        {
            std::lock_guard lock(mutex);
            answers[stream] = {answer, output};
        }
        set(stream, answer ? requested : nullptr, nullptr);
    }

private:
    struct Answer {
        pa_stream_request_cb_t call;
        void *output;
    };

    static void requested(pa_stream *stream, size_t bytes, void *)
    {
        if (holdBack(stream, bytes))
            return;
        Answer answer;
        {
            std::lock_guard lock(mutex);
            answer = answers[stream];
        }
        if (!answer.call)
            return;
        answering = true;
        answer.call(stream, bytes, answer.output);
        answering = false;
    }

    /** Keeps a request of the server back while its requests are late; delivers all those kept at
        the end of the wait, on libpulse's own loop as the request itself would come. */
    static bool holdBack(pa_stream *stream, size_t bytes)
    {
        std::lock_guard lock(mutex);
        if (!asksLateNow())
            return false;
        if (heldBytes == 0) {
            const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(*asksLateUntil - std::chrono::steady_clock::now());
            pa_context_rttime_new(pa_stream_get_context(stream), pa_rtclock_now() + pa_usec_t(wait.count()), deliverHeld, stream);
        }
        heldBytes += bytes;
        return true;
    }

    /** Whether the server's requests are held back now; called with `mutex` held. */
    static bool asksLateNow() { return asksLateUntil && std::chrono::steady_clock::now() < *asksLateUntil; }

    static void deliverHeld(pa_mainloop_api *api, pa_time_event *event, const struct timeval *, void *stream)
    {
        api->time_free(event);
        size_t bytes;
        {
            std::lock_guard lock(mutex);
            bytes = std::exchange(heldBytes, 0);
        }
        requested(static_cast<pa_stream *>(stream), bytes, nullptr);
    }

    /** How late the write going to `absolute` (-1: following the last) is to be made. */
    static std::chrono::milliseconds lateAnswer(qint64 absolute)
    {
        std::lock_guard lock(mutex);
        constexpr std::chrono::milliseconds now{0};
        if (absolute >= 0 && absolute < end && lateBy > now)
            changed = true;
        return changed && answering ? std::exchange(lateBy, now) : now;
    }

    static inline std::atomic<int> toFail = 0;
    static inline std::mutex mutex;
    static inline std::vector<Write> log;
    /** Where the last write that was taken ended. */
    static inline qint64 end = 0;
    static inline std::map<pa_stream *, Answer> answers;
    static inline std::chrono::milliseconds lateBy{0};
    static inline bool changed = false;
    static inline std::chrono::milliseconds asksLateBy{0};
    static inline std::optional<std::chrono::steady_clock::time_point> asksLateUntil;
    static inline size_t heldBytes = 0;
    /** Whether this thread is answering a request of the server. */
    static inline thread_local bool answering = false;
};

/** Notes held for `quarters` quarter notes on instrument `program`. */
QByteArray held(int key, int quarters, int program = 19)
{
    return FixtureMidi().track().program(0, program).note(0, 480 * quarters, key).bytes();
}

/** While above 0, FluidSynth makes sound at most this many times as fast as it plays, as on a busy machine. */
std::atomic<int> synthSpeed = 0;
/** While set, FluidSynth makes nothing, as when a busy machine leaves the renderer no time at all. */
std::atomic<bool> synthHeld = false;

} // namespace

// Every write of the engine's sound stream passes through here on its way to libpulse.
extern "C" int pa_stream_write(pa_stream *stream, const void *data, size_t bytes, pa_free_cb_t freeData,
                               int64_t offset, pa_seek_mode_t seek)
{
    return StreamWrites::pass(stream, data, bytes, freeData, offset, seek);
}

// Every block of the renderer's synthesizer passes through here, slowed while the test asks.
extern "C" int fluid_synth_process(fluid_synth_t *synth, int len, int nfx, float *fx[], int nout, float *out[])
{
    using Process = int (*)(fluid_synth_t *, int, int, float *[], int, float *[]);
    static const auto process = reinterpret_cast<Process>(dlsym(RTLD_NEXT, "fluid_synth_process"));
    while (synthHeld.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (const int speed = synthSpeed.load())
        std::this_thread::sleep_for(std::chrono::microseconds(qint64(len) * 1000000 / (rate * speed)));
    return process(synth, len, nfx, fx, nout, out);
}

// What libpulse tells of the room in the stream passes through here: none while the server's
// requests are held back.
extern "C" size_t pa_stream_writable_size(const pa_stream *stream)
{
    using Size = size_t (*)(const pa_stream *);
    static const auto size = reinterpret_cast<Size>(dlsym(RTLD_NEXT, "pa_stream_writable_size"));
    return StreamWrites::serverAsksLate() ? 0 : size(stream);
}

// The output's answers to the server's requests for more sound pass through here too.
extern "C" void pa_stream_set_write_callback(pa_stream *stream, pa_stream_request_cb_t answer, void *output)
{
    StreamWrites::setRequestAnswer(stream, answer, output);
}

// The real output against a PulseAudio server of the test's own, heard on its null sink's monitor.
class TestPulse : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playedTuneIsHeardAsRendered_data();
    void playedTuneIsHeardAsRendered();
    void stopIsSilentAndStreamRests_data();
    void stopIsSilentAndStreamRests();
    void loopSeamHasNoGap();
    void jingleOverMusic_data();
    void jingleOverMusic();
    void longTuneLoopsThroughItsRing();
    void pauseOfDaysStaysAlive();
    void serverRestartResumesSound();
    void defaultSinkIsFollowed();
    void failedWriteIsWarnedOnceAndWrittenAgain();
    void alsaFallbackIsHeard();

private:
    MMControl *player(const QString &name, const QString &path);
    MMControl *looping(const QString &path, int &ends);
    std::vector<qint16> rendered(const QString &path, int afterEndMs = 0);
    void expectHeardAsRendered(const std::vector<qint16> &heard, const std::vector<qint16> &reference);

    std::unique_ptr<PulseServer> server;
    QTemporaryDir dir;
    std::unique_ptr<FluidSynthBackend> backend;
    std::unique_ptr<QObject> form;
};

void TestPulse::initTestCase()
{
    QVERIFY(dir.isValid());
    server = std::make_unique<PulseServer>();
    QVERIFY2(server->started(), qPrintable(server->error()));
    server->actAsDesktop();
}

void TestPulse::init()
{
    backend = std::make_unique<FluidSynthBackend>(FluidSynthBackend::defaultSoundfont(), FluidSynthBackend::Output::Auto);
    form = std::make_unique<QObject>();
    form->setObjectName("Form1");
    QTRY_VERIFY_WITH_TIMEOUT(backend->soundEngine().output(), waitMs);
}

void TestPulse::cleanup()
{
    form.reset();
    backend.reset();
}

MMControl *TestPulse::player(const QString &name, const QString &path)
{
    return new MMControl(*backend, name, path, form.get());
}

/** The menu's player of `path`, restarted at its end as the game does; counts its ends in `ends`. */
MMControl *TestPulse::looping(const QString &path, int &ends)
{
    MMControl *menu = player("MMControl1", path);
    connect(menu, &MMControl::Done, menu, [menu] { Tunes::restartAtEnd(*menu); });
    menu->setLooping();
    connect(menu, &MMControl::Done, this, [&ends] { ++ends; });
    return menu;
}

std::vector<qint16> TestPulse::rendered(const QString &path, int afterEndMs)
{
    FluidSynthBackend manual(FluidSynthBackend::defaultSoundfont(), FluidSynthBackend::Output::ToCaller);
    QObject owner;
    owner.setObjectName("Form2");
    MMControl tune(manual, "MMControl1", path, &owner);
    tune.setCommand("Open");
    tune.setCommand("Play");
    std::vector<float> left(441), right(441);
    std::vector<qint16> samples;
    int after = 0;
    while (tune.position() < tune.length() || tune.length() == 0 || (after += 10) <= afterEndMs) {
        manual.soundEngine().render(left.data(), right.data(), 441);
        for (size_t i = 0; i < left.size(); ++i) {
            samples.push_back(qint16(std::lround(left[i] * 32768.0f)));
            samples.push_back(qint16(std::lround(right[i] * 32768.0f)));
        }
        QCoreApplication::processEvents();
    }
    return samples;
}

void TestPulse::playedTuneIsHeardAsRendered_data()
{
    QTest::addColumn<bool>("madeBefore");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("starved");
    QTest::addColumn<bool>("othersClose");
    QTest::newRow("heard while its sound is made") << false << false << false << false;
    QTest::newRow("heard again, its sound all made") << true << false << false << false;
    // Every core taken by work at the ordinary priority: the tune is still made in time.
    QTest::newRow("heard while its sound is made, every core busy") << false << true << false << false;
    // Started while the server holds two seconds of silence, on a machine so busy that the tune is
    // made at only four times its speed and the server asks for more half a second late: the
    // silence is replaced as the tune is made, not heard.
    QTest::newRow("started over queued silence, made slowly, the server asking late") << false << false << true << false;
    // The same, the renderer held up for a moment while other players close, as the game's windows
    // close theirs: commands that change nothing queued write nothing beyond the sound made so far.
    QTest::newRow("started over queued silence, made slowly, held up while other players close")
        << false << false << true << true;
}

void TestPulse::playedTuneIsHeardAsRendered()
{
    QFETCH(bool, madeBefore);
    QFETCH(bool, busy);
    QFETCH(bool, starved);
    QFETCH(bool, othersClose);
    const QString path = FixtureMidi::write(dir.path(), "scale.mid", FixtureMidi::scale(4));
    const std::vector<qint16> reference = rendered(path);
    std::optional<BusyCores> cores;
    if (busy)
        cores.emplace();
    const auto onTime = qScopeGuard([] {
        StreamWrites::serverAsksLateAfterChange({});
        synthSpeed = 0;
        synthHeld = false;
    });
    // Players of other windows, opened before the tune and closed while it plays.
    std::vector<MMControl *> others;
    if (starved) {
        // A short note opens the stream; once it has rung out the server holds only silence.
        MMControl *note = player("MMControl3", FixtureMidi::write(dir.path(), "note.mid", held(72, 1, 0)));
        note->setCommand("Open");
        note->setCommand("Play");
        QTRY_VERIFY_WITH_TIMEOUT(note->length() > 0 && note->position() == note->length(), waitMs);
        QTest::qWait(800);
        QVERIFY(backend->soundEngine().isOutputOpen());
        if (othersClose) {
            const QString other = FixtureMidi::write(dir.path(), "other.mid", held(60, 1, 0));
            for (int i = 0; i < 4; ++i) {
                others.push_back(player(QStringLiteral("MMControl%1").arg(4 + i), other));
                others.back()->setCommand("Open");
            }
        }
        // From before the tune is opened, so that none of it is made ahead.
        synthSpeed = 4;
    }
    MMControl *tune = player("MMControl2", path);
    tune->setCommand("Open");
    if (madeBefore) {
        // The stream rests in between, so that the second time starts a new stream as the first did.
        tune->setCommand("Play");
        QTRY_VERIFY_WITH_TIMEOUT(tune->length() > 0 && tune->position() == tune->length(), waitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!backend->soundEngine().isOutputOpen(), waitMs);
        tune->setFrom(0);
    }
    if (starved)
        StreamWrites::serverAsksLateAfterChange(std::chrono::milliseconds(500));
    PulseServer::Recording recording(*server);
    QVERIFY(recording.started());
    tune->setCommand("Play");
    if (othersClose) {
        // Well into the tune, with its sound made far enough ahead that none is due during the hold.
        QTRY_VERIFY_WITH_TIMEOUT(tune->position() > 300, waitMs);
        synthHeld = true;
        for (MMControl *other : others) {
            QTest::qWait(30);
            delete other;
        }
        QTest::qWait(30);
        synthHeld = false;
    }
    QTRY_VERIFY_WITH_TIMEOUT(tune->length() > 0 && tune->position() == tune->length(), waitMs);
    QTest::qWait(300);
    expectHeardAsRendered(recording.stop(), reference);
}

void TestPulse::expectHeardAsRendered(const std::vector<qint16> &heard, const std::vector<qint16> &reference)
{
    const qint64 start = firstSound(heard);
    const qint64 referenceStart = firstSound(reference);
    QVERIFY(start >= 0 && referenceStart >= 0);
    // A busy machine may cost the null sink's monitor the first milliseconds of a new stream, a
    // few hundred at worst (the server takes back what the sink holds, which a monitor cannot):
    // align past them.
    const qint64 lost = alignment(heard, start, reference, referenceStart);
    // From there the whole tune, as rendered: on an idle machine sample for sample.
    const qint64 frames = qint64(reference.size() / 2) - referenceStart - lost;
    QVERIFY2(qint64(heard.size() / 2) >= start + frames, "the recording ends before the tune");
    const double match = similarity(heard, start, reference, referenceStart + lost, frames);
    QVERIFY2(match > 0.99, qPrintable(QStringLiteral("similarity %1 after %2 frames lost").arg(match).arg(lost)));
    // A short hole hardly lowers the similarity of a whole tune, yet it is heard: wherever the tune
    // sounds, every 10 ms of it sounds in what was heard too.
    const qint64 window = rate / 100;
    for (qint64 f = 0; f + window <= frames; f += window) {
        const qint64 at = referenceStart + lost + f;
        QVERIFY2(peakOf(reference, at, at + window) < 1024 || peakOf(heard, start + f, start + f + window) > 64,
                 qPrintable(QStringLiteral("silent %1 ms into the tune").arg((lost + f) * 1000 / rate)));
    }
}

void TestPulse::stopIsSilentAndStreamRests_data()
{
    QTest::addColumn<bool>("busy");
    QTest::newRow("the server's requests answered at once") << false;
    // What the server held of the tune when it stopped is not heard while it waits for the answer.
    QTest::newRow("the request after the stop answered a second late") << true;
}

void TestPulse::stopIsSilentAndStreamRests()
{
    QFETCH(bool, busy);
    const QString organ = FixtureMidi::write(dir.path(), "organ.mid",
                                             FixtureMidi().track().program(0, 19).note(0, 480 * 16, 60).bytes());
    MMControl *tune = player("MMControl3", organ);
    PulseServer::Recording recording(*server);
    QVERIFY(recording.started());
    tune->setCommand("Open");
    tune->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(backend->soundEngine().isOutputOpen(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(tune->position() > 1000, waitMs);
    if (busy)
        StreamWrites::answerLateAfterChange(std::chrono::seconds(1));
    tune->setCommand("Stop");
    const int stoppedAt = tune->position();
    QTest::qWait(500);
    const qint64 quietFrom = recording.frames();
    QTest::qWait(500);
    const std::vector<qint16> heard = recording.stop();
    StreamWrites::answerLateAfterChange(std::chrono::milliseconds(0));
    QVERIFY(peakOf(heard, 0, quietFrom) > 1000);
    QCOMPARE(peakOf(heard, quietFrom, qint64(heard.size() / 2)), qint16(0));
    QCOMPARE(tune->position(), stoppedAt);

    // Silence closes the stream after a rest; the next Play opens it again and is heard.
    QTRY_VERIFY_WITH_TIMEOUT(!backend->soundEngine().isOutputOpen(), waitMs);
    PulseServer::Recording again(*server);
    QVERIFY(again.started());
    tune->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(tune->position() > stoppedAt + 500, waitMs);
    QVERIFY(backend->soundEngine().isOutputOpen());
    const std::vector<qint16> reopened = again.stop();
    QVERIFY(peakOf(reopened, 0, qint64(reopened.size() / 2)) > 1000);
}

void TestPulse::loopSeamHasNoGap()
{
    // An organ note that sounds through the tune's whole second, so that every seam is heard.
    const QString path = FixtureMidi::write(dir.path(), "held.mid",
                                            FixtureMidi().track().program(0, 19).note(0, 960, 60).bytes());
    int ends = 0;
    MMControl *menu = looping(path, ends);
    PulseServer::Recording recording(*server);
    QVERIFY(recording.started());
    menu->setCommand("Open");
    menu->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(ends >= 3, waitMs);
    const std::vector<qint16> heard = recording.stop();
    menu->setCommand("Stop");

    // Heard as the rendered tune laid end to end, each round ringing out under the next.
    const std::vector<qint16> reference = rendered(path, 2000);
    const qint64 lengthFrames = qint64(menu->length()) * rate / 1000;
    const qint64 start = firstSound(heard);
    QVERIFY(start >= 0 && firstSound(reference) >= 0);
    // A busy machine may cost the monitor the stream's first milliseconds (as in
    // expectHeardAsRendered): compare from where the heard sound takes up the reference.
    const qint64 referenceStart = firstSound(reference) + alignment(heard, start, reference, firstSound(reference));
    const qint64 frames = std::min<qint64>(lengthFrames * 3 - referenceStart, qint64(heard.size() / 2) - start);
    QVERIFY(frames > lengthFrames * 5 / 2);
    for (qint64 f = 0; f < frames; ++f) {
        for (int side = 0; side < 2; ++side) {
            int expected = 0;
            for (qint64 at = referenceStart + f; at >= 0; at -= lengthFrames) {
                if (2 * at + side < qint64(reference.size()))
                    expected += reference[size_t(2 * at + side)];
            }
            expected = std::clamp(expected, -32768, 32767);
            const int got = heard[size_t(2 * (start + f) + side)];
            if (std::abs(got - expected) > 2)
                QFAIL(qPrintable(QStringLiteral("%1 ms after the start: heard %2, expected %3")
                                     .arg(f * 1000 / rate).arg(got).arg(expected)));
        }
    }
}

void TestPulse::longTuneLoopsThroughItsRing()
{
    // Too long to keep whole: started near its end, where the renderer has made nothing yet; its
    // end, the restart from the kept beginning and on past it, where the renderer fills the ring
    // again, all heard through the server without a gap.
    const QString path = FixtureMidi::write(dir.path(), "long.mid", FixtureMidi::longTune(600));
    int ends = 0;
    MMControl *menu = looping(path, ends);
    menu->setCommand("Open");
    QTRY_COMPARE_WITH_TIMEOUT(menu->length(), qint64(600000), waitMs);
    PulseServer::Recording recording(*server);
    QVERIFY(recording.started());
    menu->setFrom(menu->length() - 6000);
    menu->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(ends == 1 && menu->position() > 14000, waitMs + 20000);
    const std::vector<qint16> heard = recording.stop();
    menu->setCommand("Stop");

    const qint64 start = firstSound(heard);
    QVERIFY(start >= 0);
    const qint64 silent = firstSilenceMs(heard, start);
    QVERIFY2(silent < 0, qPrintable(QStringLiteral("silent %1 ms after the first sound").arg(silent)));
    QVERIFY(qint64(heard.size() / 2) - start > 19 * rate);
    QCOMPARE(ends, 1);
}

void TestPulse::pauseOfDaysStaysAlive()
{
    // One note, then a pause of 54 days, looping as the menu tune does: the note is heard; from the
    // pause's last second the tune ends on time and its note is heard again at once.
    const QString path = FixtureMidi::write(dir.path(), "pause.mid", FixtureMidi::daysOfPause());
    int ends = 0;
    MMControl *menu = looping(path, ends);
    menu->setCommand("Open");
    QTRY_COMPARE_WITH_TIMEOUT(menu->length(), qint64(4691257424), waitMs);
    {
        PulseServer::Recording recording(*server);
        QVERIFY(recording.started());
        menu->setCommand("Play");
        QTRY_VERIFY_WITH_TIMEOUT(menu->position() >= 900, waitMs);
        const std::vector<qint16> heard = recording.stop();
        QVERIFY(peakOf(heard, 0, qint64(heard.size() / 2)) > 1000);
    }
    menu->setCommand("Stop");
    // What was queued of the note is heard first.
    QTest::qWait(500);
    PulseServer::Recording recording(*server);
    QVERIFY(recording.started());
    menu->setFrom(menu->length() - 1000);
    menu->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(ends == 1 && menu->position() >= 500, waitMs);
    const std::vector<qint16> heard = recording.stop();
    const qint64 start = firstSound(heard);
    QVERIFY2(start >= rate * 9 / 10, qPrintable(QStringLiteral("sound after %1 ms").arg(start * 1000 / rate)));
    QVERIFY(peakOf(heard, start, qint64(heard.size() / 2)) > 1000);
    QCOMPARE(ends, 1);
}

void TestPulse::jingleOverMusic_data()
{
    QTest::addColumn<bool>("musicStops");
    QTest::newRow("mixed over the music") << false;
    QTest::newRow("replacing the music") << true;
}

void TestPulse::jingleOverMusic()
{
    QFETCH(bool, musicStops);
    // A low flute under a high one: each is told by its own frequency.
    constexpr int low = 45;
    constexpr int high = 94;
    const QString music = FixtureMidi::write(dir.path(), "music.mid",
                                             FixtureMidi().track().program(0, 73).note(0, 480 * 16, low).bytes());
    const QString jingle = FixtureMidi::write(dir.path(), "jingle.mid",
                                              FixtureMidi().track().program(0, 73).note(0, 480, high).bytes());
    MMControl *menu = player("MMControl1", music);
    MMControl *answer = player("MMControl2", jingle);
    PulseServer::Recording recording(*server);
    QVERIFY(recording.started());
    menu->setCommand("Open");
    answer->setCommand("Open");
    menu->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(menu->position() > 1500, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(answer->length() > 0, waitMs);
    if (musicStops)
        menu->setCommand("Stop");
    answer->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(answer->position() == answer->length(), waitMs);
    QTest::qWait(300);
    const std::vector<qint16> heard = recording.stop();

    // 40 ms windows, 10 ms apart.
    constexpr qint64 window = rate / 25;
    constexpr double present = 0.01;
    qint64 jingleFrom = -1, musicUntil = -1;
    bool together = false;
    for (qint64 from = 0; from + window <= qint64(heard.size() / 2); from += rate / 100) {
        const std::vector<float> part = channel(heard, from, window);
        const bool lowHeard = amplitudeAt(part, frequencyOf(low)) > present;
        const bool highHeard = amplitudeAt(part, frequencyOf(high)) > present;
        if (highHeard && jingleFrom < 0)
            jingleFrom = from;
        if (lowHeard)
            musicUntil = from;
        together = together || (lowHeard && highHeard);
    }
    QVERIFY2(jingleFrom >= 0, "the jingle is not heard");
    if (musicStops) {
        // The queued music gives way exactly where the jingle begins: the windows around the
        // change hold both for at most their own width.
        QVERIFY2(std::abs(musicUntil - jingleFrom) <= window,
                 qPrintable(QStringLiteral("music until %1 ms, jingle from %2 ms")
                                .arg(musicUntil * 1000 / rate).arg(jingleFrom * 1000 / rate)));
    } else {
        QVERIFY(together);
        QVERIFY(musicUntil > jingleFrom + rate / 2);
    }
}

void TestPulse::serverRestartResumesSound()
{
    // A low organ note held for 20 s loops as the menu tune does; a high flute note is a jingle.
    constexpr int low = 45;
    constexpr int high = 94;
    MMControl *menu = player("MMControl1", FixtureMidi::write(dir.path(), "long.mid", held(low, 40)));
    connect(menu, &MMControl::Done, menu, [menu] { Tunes::restartAtEnd(*menu); });
    menu->setLooping();
    MMControl *answer = player("MMControl2", FixtureMidi::write(dir.path(), "jingle.mid", held(high, 1, 73)));
    SoundNews news;
    {
        PulseServer::Recording recording(*server);
        QVERIFY(recording.started());
        menu->setCommand("Open");
        answer->setCommand("Open");
        menu->setCommand("Play");
        QTRY_VERIFY_WITH_TIMEOUT(menu->position() > 1000, waitMs);
        QVERIFY(soundsAnywhere(recording.stop(), low));
    }
    server->kill();
    const int lostAt = menu->position();

    // Without the server the game goes on: the menu tune's time runs, a jingle plays to its end.
    QTRY_COMPARE_WITH_TIMEOUT(int(SoundNews::lost), 1, waitMs);
    answer->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(answer->length() > 0 && answer->position() == answer->length(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(menu->position() > lostAt + 1000, waitMs);
    QVERIFY(!backend->soundEngine().isOutputOpen());

    // Once the server is back, the menu tune is heard again where its time stands; the jingle that
    // ended meanwhile is not.
    const auto stopServer = qScopeGuard([this] {
        if (!server->started())
            server->start();
    });
    QVERIFY2(server->start(), qPrintable(server->error()));
    PulseServer::Recording recording(*server);
    QVERIFY(recording.started());
    QTRY_VERIFY_WITH_TIMEOUT(SoundNews::back == 1, waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(backend->soundEngine().isOutputOpen(), waitMs);
    const int backAt = menu->position();
    QVERIFY2(backAt > lostAt + 1000, qPrintable(QStringLiteral("lost at %1 ms, back at %2").arg(lostAt).arg(backAt)));
    QTRY_VERIFY_WITH_TIMEOUT(menu->position() > backAt + 1000, waitMs);
    const std::vector<qint16> heard = recording.stop();
    const qint64 frames = qint64(heard.size() / 2);
    QVERIFY2(sounds(heard, low, frames - rate / 2, rate / 2), "the menu tune is not heard again");
    QVERIFY2(!soundsAnywhere(heard, high), "the jingle that ended without the server is replayed");
    QCOMPARE(int(SoundNews::lost), 1);
    QCOMPARE(int(SoundNews::back), 1);
}

void TestPulse::defaultSinkIsFollowed()
{
    const std::optional<QByteArray> module = server->control({"load-module", "module-null-sink", "sink_name=other"});
    QVERIFY(module);
    const auto restore = qScopeGuard([&] {
        server->control({"set-default-sink", "null"});
        server->control({"unload-module", QString::fromLatin1(module->trimmed())});
    });
    constexpr int key = 60;
    MMControl *tune = player("MMControl1", FixtureMidi::write(dir.path(), "organ.mid", held(key, 40)));
    PulseServer::Recording after(*server, "other");
    QVERIFY(after.started());
    tune->setCommand("Open");
    tune->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(tune->position() > 1000, waitMs);
    QVERIFY(server->control({"set-default-sink", "other"}));
    // Heard on the new default sink, and no longer on the old one.
    const auto heardLately = [](const std::vector<qint16> &samples) {
        return sounds(samples, key, qint64(samples.size() / 2) - rate / 5, rate / 5);
    };
    QTRY_VERIFY_WITH_TIMEOUT(heardLately(after.samples()), waitMs);
    // The old sink, listened to afresh, is silent.
    PulseServer::Recording old(*server, "null");
    QVERIFY(old.started());
    QTest::qWait(500);
    const std::vector<qint16> quiet = old.stop();
    QCOMPARE(peakOf(quiet, 0, qint64(quiet.size() / 2)), qint16(0));
    QVERIFY(heardLately(after.stop()));
}

void TestPulse::failedWriteIsWarnedOnceAndWrittenAgain()
{
    // An organ note held for 20 s: the server asks for more of it about once a second.
    constexpr int key = 60;
    MMControl *tune = player("MMControl1", FixtureMidi::write(dir.path(), "organ.mid", held(key, 40)));
    SoundNews news;
    PulseServer::Recording recording(*server);
    QVERIFY(recording.started());
    tune->setCommand("Open");
    tune->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(tune->position() > 1000, waitMs);

    // Writes that fail one after the other are told of once; each next try writes where the
    // failed one should have gone, and the first that goes through as well.
    struct Episode {
        int failures;
        int warnings;
    };
    for (const Episode episode : {Episode{3, 1}, Episode{1, 2}}) {
        // Asking the output anything waits for its main loop's lock, which a write holds throughout:
        // the failures start with the next write, not in the middle of one.
        QVERIFY(backend->soundEngine().isOutputOpen());
        const size_t from = StreamWrites::count();
        StreamWrites::failNext(episode.failures);
        const auto written = [&] {
            const std::vector<StreamWrites::Write> writes = StreamWrites::since(from);
            return qsizetype(writes.size()) > episode.failures && writes[size_t(episode.failures)].taken;
        };
        QTRY_VERIFY_WITH_TIMEOUT(written(), waitMs);
        const std::vector<StreamWrites::Write> writes = StreamWrites::since(from);
        for (int i = 0; i <= episode.failures; ++i) {
            QCOMPARE(writes[size_t(i)].taken, i == episode.failures);
            QCOMPARE(writes[size_t(i)].at, writes[0].at);
        }
        QCOMPARE(int(SoundNews::writeFailed), episode.warnings);
    }

    // The sound goes on without a gap.
    const int failedAt = tune->position();
    QTRY_VERIFY_WITH_TIMEOUT(tune->position() > failedAt + 1000, waitMs);
    const std::vector<qint16> heard = recording.stop();
    const qint64 start = firstSound(heard);
    QVERIFY(start >= 0);
    const qint64 silent = firstSilenceMs(heard, start);
    QVERIFY2(silent < 0, qPrintable(QStringLiteral("silent %1 ms after the first sound").arg(silent)));
    QVERIFY(sounds(heard, key, qint64(heard.size() / 2) - rate / 2, rate / 2));
}

void TestPulse::alsaFallbackIsHeard()
{
    // Without a sound server the game plays through ALSA's default device: here one that writes
    // what it is given to a file and plays it on the test's server, which keeps its time.
    const QString file = dir.filePath("alsa.raw");
    const QString config = dir.filePath("asound.conf");
    QFile configFile(config);
    QVERIFY(configFile.open(QIODevice::WriteOnly));
    configFile.write(QStringLiteral("pcm.!default {\n"
                                    "    type file\n"
                                    "    file \"%1\"\n"
                                    "    format \"raw\"\n"
                                    "    slave.pcm { type pulse; server \"%2\" }\n"
                                    "}\n")
                         .arg(file, server->address())
                         .toLocal8Bit());
    configFile.close();
    backend.reset();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(config));
    qputenv("PULSE_SERVER", QFile::encodeName(QStringLiteral("unix:") + dir.filePath("none")));
    // The next test's engine finds the server again.
    const auto restore = qScopeGuard([this] {
        qunsetenv("ALSA_CONFIG_PATH");
        server->actAsDesktop();
    });
    backend = std::make_unique<FluidSynthBackend>(FluidSynthBackend::defaultSoundfont(),
                                                  FluidSynthBackend::Output::Auto);
    QTRY_VERIFY_WITH_TIMEOUT(backend->soundEngine().output(), waitMs);
    QVERIFY(dynamic_cast<const AlsaOutput *>(backend->soundEngine().output()));

    const QString path = FixtureMidi::write(dir.path(), "scale.mid", FixtureMidi::scale(4));
    MMControl *tune = player("MMControl2", path);
    tune->setCommand("Open");
    tune->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(tune->length() > 0 && tune->position() == tune->length(), waitMs);
    // The device closes after a rest; the file then holds all it was given since it opened.
    QTRY_VERIFY_WITH_TIMEOUT(!backend->soundEngine().isOutputOpen(), waitMs);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    std::vector<qint16> heard(size_t(bytes.size() / 4 * 2));
    std::memcpy(heard.data(), bytes.constData(), heard.size() * sizeof(qint16));
    expectHeardAsRendered(heard, rendered(path));
}

QTEST_MAIN(TestPulse)
#include "tst_pulse.moc"
