#include "sound/fluidsynth_backend.h"
#include "sound/mmcontrol.h"
#include "sound/tunes.h"
#include "support/fixture_midi.h"
#include "support/pulse_server.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace {

constexpr int rate = SoundEngine::sampleRate;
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
    `start`: the offset within 50 ms where the two agree best over 100 ms. */
qint64 alignment(const std::vector<qint16> &heard, qint64 start, const std::vector<qint16> &reference,
                 qint64 referenceStart)
{
    qint64 best = 0;
    double bestMatch = -1.0;
    for (qint64 lost = 0; lost < rate / 20; ++lost) {
        const double match = similarity(heard, start, reference, referenceStart + lost, rate / 10);
        if (match > bestMatch) {
            bestMatch = match;
            best = lost;
        }
    }
    return best;
}

double frequencyOf(int key) { return 440.0 * std::pow(2.0, (key - 69) / 12.0); }

} // namespace

// The real output against a PulseAudio server of the test's own, heard on its null sink's monitor.
class TestPulse : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void playedTuneIsHeardAsRendered();
    void stopIsSilentAndStreamRests();
    void loopSeamHasNoGap();
    void jingleOverMusic_data();
    void jingleOverMusic();

private:
    MMControl *player(const QString &name, const QString &path);
    std::vector<qint16> rendered(const QString &path, int afterEndMs = 0);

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
    qputenv("PULSE_SERVER", server->address().toLocal8Bit());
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

std::vector<qint16> TestPulse::rendered(const QString &path, int afterEndMs)
{
    FluidSynthBackend manual(FluidSynthBackend::defaultSoundfont(), FluidSynthBackend::Output::Manual);
    QObject owner;
    owner.setObjectName("Form2");
    MMControl tune(manual, "MMControl1", path, &owner);
    tune.setCommand("Open");
    tune.setCommand("Play");
    std::vector<float> left(441), right(441);
    std::vector<qint16> samples;
    int after = 0;
    while (tune.position() < tune.length() || tune.length() == 0 || (after += 10) <= afterEndMs) {
        manual.render(left.data(), right.data(), 441);
        for (size_t i = 0; i < left.size(); ++i) {
            samples.push_back(qint16(std::lround(left[i] * 32768.0f)));
            samples.push_back(qint16(std::lround(right[i] * 32768.0f)));
        }
        QCoreApplication::processEvents();
    }
    return samples;
}

void TestPulse::playedTuneIsHeardAsRendered()
{
    const QString path = FixtureMidi::write(dir.path(), "scale.mid", FixtureMidi::scale(4));
    const std::vector<qint16> reference = rendered(path);
    PulseServer::Recording recording(*server);
    QVERIFY(recording.started());
    MMControl *tune = player("MMControl2", path);
    tune->setCommand("Open");
    tune->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(tune->length() > 0 && tune->position() == tune->length(), waitMs);
    QTest::qWait(300);
    const std::vector<qint16> heard = recording.stop();

    const qint64 start = firstSound(heard);
    const qint64 referenceStart = firstSound(reference);
    QVERIFY(start >= 0 && referenceStart >= 0);
    // A busy machine may cost the null sink's monitor the first milliseconds of a new stream
    // (the server takes back what the sink holds, which a monitor cannot): align past them.
    const qint64 lost = alignment(heard, start, reference, referenceStart);
    // From there the whole tune, as rendered: on an idle machine sample for sample.
    const qint64 frames = qint64(reference.size() / 2) - referenceStart - lost;
    QVERIFY2(qint64(heard.size() / 2) >= start + frames, "the recording ends before the tune");
    const double match = similarity(heard, start, reference, referenceStart + lost, frames);
    QVERIFY2(match > 0.99, qPrintable(QStringLiteral("similarity %1 after %2 frames lost").arg(match).arg(lost)));
}

void TestPulse::stopIsSilentAndStreamRests()
{
    const QString organ = FixtureMidi::write(dir.path(), "organ.mid",
                                             FixtureMidi().track().program(0, 19).note(0, 480 * 16, 60).bytes());
    MMControl *tune = player("MMControl3", organ);
    PulseServer::Recording recording(*server);
    QVERIFY(recording.started());
    tune->setCommand("Open");
    tune->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(backend->isOutputOpen(), waitMs);
    QTRY_VERIFY_WITH_TIMEOUT(tune->position() > 1000, waitMs);
    tune->setCommand("Stop");
    const int stoppedAt = tune->position();
    QTest::qWait(500);
    const qint64 quietFrom = recording.frames();
    QTest::qWait(500);
    const std::vector<qint16> heard = recording.stop();
    QVERIFY(peakOf(heard, 0, quietFrom) > 1000);
    QCOMPARE(peakOf(heard, quietFrom, qint64(heard.size() / 2)), qint16(0));
    QCOMPARE(tune->position(), stoppedAt);

    // Silence closes the stream after a rest; the next Play opens it again and is heard.
    QTRY_VERIFY_WITH_TIMEOUT(!backend->isOutputOpen(), waitMs);
    PulseServer::Recording again(*server);
    QVERIFY(again.started());
    tune->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(tune->position() > stoppedAt + 500, waitMs);
    QVERIFY(backend->isOutputOpen());
    const std::vector<qint16> reopened = again.stop();
    QVERIFY(peakOf(reopened, 0, qint64(reopened.size() / 2)) > 1000);
}

void TestPulse::loopSeamHasNoGap()
{
    // An organ note that sounds through the tune's whole second, so that every seam is heard.
    const QString path = FixtureMidi::write(dir.path(), "held.mid",
                                            FixtureMidi().track().program(0, 19).note(0, 960, 60).bytes());
    MMControl *menu = player("MMControl1", path);
    connect(menu, &MMControl::Done, menu, [menu] { Tunes::restartAtEnd(*menu); });
    int ends = 0;
    connect(menu, &MMControl::Done, this, [&ends] { ++ends; });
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
    const qint64 referenceStart = firstSound(reference);
    QVERIFY(start >= 0 && referenceStart >= 0);
    const qint64 frames = std::min<qint64>(lengthFrames * 3, qint64(heard.size() / 2) - start);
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

QTEST_MAIN(TestPulse)
#include "tst_pulse.moc"
