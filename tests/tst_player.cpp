#include "sound/smffile.h"
#include "sound/fluidsynth_backend.h"
#include "sound/tunerenderer.h"
#include "sound/mmcontrol.h"
#include "sound/recording_backend.h"
#include "app/tunes.h"
#include "support/fixture_midi.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// 10 ms of sound, the step in which the tests render and then deliver queued signals.
constexpr int stepMs = 10;
constexpr int stepFrames = Frames::sampleRate * stepMs / 1000;
// Anything above the noise floor of silence counts as sound.
constexpr float audible = 1e-3f;
// Below -80 dBFS: what is left of a released note's reverb counts as silence.
constexpr float silent = 1e-4f;
// The soundfont loads within a second, but many more under the thread sanitizer on a busy machine.
constexpr int loadMs = 60000;

/** Renders `ms` milliseconds through `backend`, delivering queued signals after every step; returns the peak. */
float renderPeak(FluidSynthBackend &backend, int ms)
{
    std::vector<float> left(stepFrames), right(stepFrames);
    float peak = 0.0f;
    for (int done = 0; done < ms; done += stepMs) {
        backend.soundEngine().render(left.data(), right.data(), stepFrames);
        for (int i = 0; i < stepFrames; ++i)
            peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
        QCoreApplication::processEvents();
    }
    return peak;
}

/** Renders `ms` milliseconds through `backend` as renderPeak() does; returns the left channel. */
std::vector<float> renderLeft(FluidSynthBackend &backend, int ms)
{
    std::vector<float> left(stepFrames), right(stepFrames), heard;
    for (int done = 0; done < ms; done += stepMs) {
        backend.soundEngine().render(left.data(), right.data(), stepFrames);
        heard.insert(heard.end(), left.begin(), left.end());
        QCoreApplication::processEvents();
    }
    return heard;
}

/** Normalised correlation of two signals of the same length (1 when equal). */
double similarity(const std::vector<float> &a, const std::vector<float> &b)
{
    double dot = 0, energyA = 0, energyB = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        dot += double(a[i]) * b[i];
        energyA += double(a[i]) * a[i];
        energyB += double(b[i]) * b[i];
    }
    return energyA > 0 && energyB > 0 ? dot / std::sqrt(energyA * energyB) : 0.0;
}

/** Keeps every message, the sound's informational ones included, from any thread, while it exists. */
class KeptMessages {
public:
    KeptMessages()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("sound.info=true"));
        shownBy = qInstallMessageHandler(keep);
    }
    ~KeptMessages()
    {
        qInstallMessageHandler(shownBy);
        QLoggingCategory::setFilterRules(QString());
    }
    /** The messages kept since the last call. */
    static QStringList take()
    {
        std::lock_guard lock(mutex);
        return std::exchange(kept, {});
    }

private:
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            std::lock_guard lock(mutex);
            kept << message;
        }
        shownBy(type, context, message);
    }

    static inline std::mutex mutex;
    static inline QStringList kept;
    static inline QtMessageHandler shownBy = nullptr;
};

/** Makes `player` loop as the windows' looping players do. */
void loop(MMControl &player)
{
    QObject::connect(&player, &MMControl::Done, &player, [&player] { Tunes::restartAtEnd(player); });
    player.setLooping();
}

} // namespace

/** The FluidSynth media players, rendered without an audio device. */
class TestPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lengthFromTempoMap_data();
    void lengthFromTempoMap();
    void soundOnlyAfterPlay();
    void commandsBeforeSoundfontTakeEffectLater();
    void tuneEndsAtItsLength();
    void playFromStartPoint_data();
    void playFromStartPoint();
    void loopingTuneStartsAgain_data();
    void loopingTuneStartsAgain();
    void onlyAPlayerToldSoLoops();
    void stoppingOneTuneLeavesOthersSounding();
    void misfitsLeavePlayerUsable_data();
    void misfitsLeavePlayerUsable();
    void brokenTuneWarnsOnce_data();
    void brokenTuneWarnsOnce();
    void autoOutputWithoutDevice();
    void withoutSoundfontTunesKeepTheirLength_data();
    void withoutSoundfontTunesKeepTheirLength();
    void devicesComeAndGoWhileRendering();
    void anyLengthIsRead_data();
    void anyLengthIsRead();
    void longTuneSoundsThroughAndLoops();
    void longPauseStaysAlive();
    void nextTuneAfterADroppedLongTuneIsItsOwn();

private:
    MMControl *player(const QString &path);

    QTemporaryDir dir;
    QString scalePath;
    std::unique_ptr<FluidSynthBackend> backend;
    std::unique_ptr<QObject> form;
};

void TestPlayer::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY2(QFile::exists(FluidSynthBackend::defaultSoundfont()), "install timgm6mb-soundfont");
    scalePath = FixtureMidi::write(dir.path(), "scale.mid", FixtureMidi::scale(4));
}

void TestPlayer::init()
{
    form = std::make_unique<QObject>();
    form->setObjectName("Form2");
    // These read files or make their own backend: the soundfont is not loaded for them.
    static const QByteArrayList ownBackend{"lengthFromTempoMap", "onlyAPlayerToldSoLoops",
                                           "withoutSoundfontTunesKeepTheirLength"};
    if (ownBackend.contains(QTest::currentTestFunction()))
        return;
    backend = std::make_unique<FluidSynthBackend>(FluidSynthBackend::defaultSoundfont(),
                                                  FluidSynthBackend::Output::ToCaller);
    QTRY_VERIFY_WITH_TIMEOUT(backend->soundEngine().isReady(), loadMs);
}

void TestPlayer::cleanup()
{
    form.reset();
    backend.reset();
}

MMControl *TestPlayer::player(const QString &path)
{
    return new MMControl(*backend, "MMControl1", path, form.get());
}

void TestPlayer::lengthFromTempoMap_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("lengthMs");

    QTest::newRow("four quarters at 120") << FixtureMidi::scale(4) << 2000;
    QTest::newRow("tempo doubles halfway")
        << FixtureMidi().track().tempo(0, 500000).tempo(960, 250000).note(0, 1920, 60).bytes() << 1500;
    QTest::newRow("end of track after the last note")
        << FixtureMidi().track().note(0, 480, 60).endAt(1440).bytes() << 1500;
    QTest::newRow("longest track counts, tempo from the first")
        << FixtureMidi().track().tempo(0, 1000000).endAt(480).track().note(0, 960, 64).bytes() << 2000;
    QTest::newRow("running status")
        << FixtureMidi(96).useRunningStatus().track().note(0, 96, 60).note(96, 96, 62).bytes() << 1000;
    QTest::newRow("no notes") << FixtureMidi().track().tempo(0, 500000).endAt(960).bytes() << 0;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("garbage") << QByteArray("RIFF\x10\0\0\0 no tune in here", 24) << 0;
    QTest::newRow("truncated") << FixtureMidi::scale(4).chopped(9) << 0;
    QTest::newRow("header only") << FixtureMidi::scale(4).left(14) << 0;
}

void TestPlayer::lengthFromTempoMap()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, lengthMs);

    const SmfFile file = SmfFile::parse(bytes);
    QCOMPARE(file.lengthMs(), lengthMs);
    QCOMPARE(file.playable(), lengthMs > 0);
}

void TestPlayer::soundOnlyAfterPlay()
{
    MMControl *menu = player(scalePath);
    menu->setCommand("Open");
    QTRY_COMPARE(menu->length(), 2000);
    QCOMPARE(renderPeak(*backend, 300), 0.0f);
    QCOMPARE(menu->position(), 0);

    menu->setCommand("Play");
    QVERIFY(renderPeak(*backend, 300) > audible);
    QVERIFY(menu->position() > 250);

    menu->setCommand("Stop");
    const int stoppedAt = menu->position();
    renderPeak(*backend, 1000);
    QVERIFY(renderPeak(*backend, 100) < silent);
    QCOMPARE(menu->position(), stoppedAt);
}

void TestPlayer::commandsBeforeSoundfontTakeEffectLater()
{
    backend = std::make_unique<FluidSynthBackend>(FluidSynthBackend::defaultSoundfont(),
                                                  FluidSynthBackend::Output::ToCaller);
    MMControl *menu = player(scalePath);
    menu->setCommand("Open");
    menu->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(backend->soundEngine().isReady() && menu->length() > 0, loadMs);
    QVERIFY(renderPeak(*backend, 300) > audible);
}

void TestPlayer::tuneEndsAtItsLength()
{
    MMControl *answer = player(scalePath);
    QSignalSpy done(answer, &MMControl::Done);
    answer->setCommand("Open");
    QTRY_COMPARE(answer->length(), 2000);
    answer->setCommand("Play");

    int renderedMs = 0;
    while (done.isEmpty() && renderedMs < 5000) {
        renderPeak(*backend, stepMs);
        renderedMs += stepMs;
    }
    QCOMPARE(done.count(), 1);
    // The end is reported in the step that reaches it, not seconds later.
    QVERIFY2(renderedMs >= 2000 && renderedMs <= 2000 + stepMs, qPrintable(QString::number(renderedMs)));
    QCOMPARE(answer->position(), answer->length());

    renderPeak(*backend, 2000);
    QCOMPARE(renderPeak(*backend, 500), 0.0f);
    QCOMPARE(done.count(), 1);
    QCOMPARE(answer->position(), answer->length());
}

void TestPlayer::playFromStartPoint_data()
{
    QTest::addColumn<bool>("stopFirst");
    QTest::newRow("start point") << false;
    QTest::newRow("after Stop, from where it stopped") << true;
}

void TestPlayer::playFromStartPoint()
{
    QFETCH(bool, stopFirst);

    MMControl *menu = player(scalePath);
    QSignalSpy done(menu, &MMControl::Done);
    menu->setCommand("Open");
    QTRY_COMPARE(menu->length(), 2000);
    if (stopFirst) {
        menu->setCommand("Play");
        renderPeak(*backend, 1500);
        menu->setCommand("Stop");
        renderPeak(*backend, 1000);
    } else {
        menu->setFrom(1500);
    }
    menu->setCommand("Play");
    QVERIFY(menu->position() >= 1490);
    QVERIFY(renderPeak(*backend, 400) > audible);
    QCOMPARE(done.count(), 0);
    renderPeak(*backend, 200);
    QCOMPARE(done.count(), 1);
    QCOMPARE(menu->position(), 2000);
}

void TestPlayer::onlyAPlayerToldSoLoops()
{
    RecordingBackend recording;
    MMControl menu(recording, "MMControl1", scalePath, form.get());
    const RecordingDevice *device = recording.devices.value("Form2.MMControl1");
    // Listening to the notification, as a test or a debugging session does, changes nothing.
    QSignalSpy done(&menu, &MMControl::Done);
    QObject::connect(&menu, &MMControl::Done, &menu, [] {});
    QVERIFY(!device->loops());
    menu.setLooping();
    QVERIFY(device->loops());
}

void TestPlayer::loopingTuneStartsAgain_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("scale") << QString();
    QTest::newRow("schumann20.mid") << QStringLiteral(ZUMPAROLA_MIDI_DIR "/schumann20.mid");
}

void TestPlayer::loopingTuneStartsAgain()
{
    QFETCH(QString, path);
    if (path.isEmpty())
        path = scalePath;
    else if (!QFile::exists(path))
        QSKIP("the tune is not in the build tree yet");

    MMControl *menu = player(path);
    loop(*menu);
    QSignalSpy done(menu, &MMControl::Done);
    menu->setCommand("Open");
    QTRY_VERIFY(menu->length() > 0);
    const int length = menu->length();
    menu->setCommand("Play");

    for (int round = 1; round <= 2; ++round) {
        int renderedMs = 0;
        while (done.count() < round && renderedMs < length + 1000) {
            renderPeak(*backend, stepMs);
            renderedMs += stepMs;
        }
        QCOMPARE(done.count(), round);
        // Started again from the beginning, and sounding.
        QVERIFY(menu->position() < length);
        QVERIFY(renderPeak(*backend, 500) > audible);
        QVERIFY(menu->position() > 0 && menu->position() <= 500 + stepMs);
    }
}

void TestPlayer::stoppingOneTuneLeavesOthersSounding()
{
    const QString longNote = FixtureMidi::write(dir.path(), "long.mid",
                                                FixtureMidi().track().program(0, 19).note(0, 480 * 16, 60).bytes());
    MMControl *turn = player(longNote);
    MMControl *answer = player(scalePath);
    turn->setCommand("Open");
    answer->setCommand("Open");
    QTRY_VERIFY(turn->length() > 0 && answer->length() > 0);
    turn->setCommand("Play");
    const float alone = renderPeak(*backend, 500);
    QVERIFY(alone > audible);
    answer->setCommand("Play");
    renderPeak(*backend, 500);
    answer->setCommand("Stop");
    answer->setCommand("Close");
    renderPeak(*backend, 500);
    // An organ holds its note at full strength, unless the other tune's stop released it too.
    QVERIFY(renderPeak(*backend, 200) > alone / 2);
}

void TestPlayer::misfitsLeavePlayerUsable_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<bool>("plays");

    QTest::newRow("Stop and Close to a closed player") << "scale.mid" << QStringList{"Stop", "Close"} << true;
    QTest::newRow("Open to an open player") << "scale.mid" << QStringList{"Open", "Play", "Open"} << true;
    QTest::newRow("Play to a playing player") << "scale.mid" << QStringList{"Open", "Play", "Play"} << true;
    QTest::newRow("Play and Stop to a closed player") << "scale.mid" << QStringList{"Play", "Stop"} << true;
    QTest::newRow("missing file") << "missing.mid" << QStringList{"Open", "Play"} << false;
    QTest::newRow("garbage file") << "garbage.mid" << QStringList{"Open", "Play"} << false;
    QTest::newRow("empty file") << "empty.mid" << QStringList{"Open", "Play"} << false;
    QTest::newRow("truncated file") << "truncated.mid" << QStringList{"Open", "Play"} << false;
}

void TestPlayer::misfitsLeavePlayerUsable()
{
    QFETCH(QString, file);
    QFETCH(QStringList, commands);
    QFETCH(bool, plays);

    FixtureMidi::write(dir.path(), "garbage.mid", QByteArray("MThd\0\0\0\6\0\0\0\1\1\xe0MTrk\xff\xff", 20));
    FixtureMidi::write(dir.path(), "empty.mid", QByteArray());
    FixtureMidi::write(dir.path(), "truncated.mid", FixtureMidi::scale(4).chopped(20));

    MMControl *misfit = player(QDir(dir.path()).filePath(file));
    MMControl *neighbour = player(scalePath);
    loop(*misfit);
    QSignalSpy done(misfit, &MMControl::Done);
    for (const QString &command : commands)
        misfit->setCommand(command);
    // Files are read one after the other: once the neighbour's is read, so is the misfit's.
    neighbour->setCommand("Open");
    QTRY_VERIFY(neighbour->length() > 0);
    renderPeak(*backend, 1000);
    QCOMPARE(done.count(), 0);

    misfit->setCommand("Stop");
    misfit->setCommand("Close");
    misfit->setCommand("Open");
    misfit->setCommand("Play");
    neighbour->setCommand("Close");
    neighbour->setCommand("Open");
    QTRY_VERIFY(neighbour->length() > 0);
    QCOMPARE(renderPeak(*backend, 300) > audible, plays);
    if (!plays) {
        // A bad file never ends, or the looping rule would restart it for ever.
        renderPeak(*backend, 3000);
        QCOMPARE(done.count(), 0);
        QCOMPARE(misfit->length(), 0);
        QCOMPARE(misfit->position(), 0);
        neighbour->setCommand("Play");
        QVERIFY(renderPeak(*backend, 300) > audible);
    }
}

namespace {
QStringList soundWarnings;

void collectSoundWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && QLatin1String(context.category) == QLatin1String("sound"))
        soundWarnings << message;
}
} // namespace

void TestPlayer::brokenTuneWarnsOnce_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("missing") << "never-written.mid" << QByteArray();
    QTest::newRow("garbage") << "noise.mid" << QByteArray("MThd\0\0\0\6\0\0\0\1\1\xe0MTrk\xff\xff", 20);
}

void TestPlayer::brokenTuneWarnsOnce()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    if (!bytes.isEmpty())
        FixtureMidi::write(dir.path(), file, bytes);
    const QString path = QDir(dir.path()).filePath(file);
    soundWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectSoundWarning);
    // Read again by every player made after the last one of the file was gone.
    for (int round = 0; round < 3; ++round) {
        MMControl *broken = player(path);
        MMControl *neighbour = player(scalePath);
        broken->setCommand("Open");
        broken->setCommand("Play");
        neighbour->setCommand("Open");
        // Files are read one after the other: once the neighbour's is read, so is the broken one.
        QTRY_VERIFY(neighbour->length() > 0);
        delete broken;
        delete neighbour;
    }
    qInstallMessageHandler(previous);
    QCOMPARE(soundWarnings.size(), 1);
    QVERIFY2(soundWarnings.first().contains(path), qPrintable(soundWarnings.first()));
}

void TestPlayer::autoOutputWithoutDevice()
{
    form.reset();
    backend = std::make_unique<FluidSynthBackend>(FluidSynthBackend::defaultSoundfont(),
                                                  FluidSynthBackend::Output::Auto);
    form = std::make_unique<QObject>();
    form->setObjectName("Form1");
    MMControl *menu = player(scalePath);
    menu->setCommand("Open");
    menu->setCommand("Play");
    QTRY_VERIFY_WITH_TIMEOUT(backend->soundEngine().isReady() && menu->length() == 2000, loadMs);
    menu->setCommand("Stop");
    menu->setCommand("Close");
    menu->setCommand("Open");
    menu->setCommand("Play");
    QTRY_COMPARE(menu->length(), 2000);
}

void TestPlayer::withoutSoundfontTunesKeepTheirLength_data()
{
    QTest::addColumn<QString>("soundfont");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/missing.sf2");
    QTest::newRow("a tune, not a soundfont") << scalePath;
}

void TestPlayer::withoutSoundfontTunesKeepTheirLength()
{
    QFETCH(QString, soundfont);
    // A synthesizer without sounds complains on the tune's change of instrument; no synthesizer says nothing.
    const QString organ = FixtureMidi::write(dir.path(), "organ.mid",
                                             FixtureMidi().track().program(0, 19).note(0, 960, 72).bytes());
    const KeptMessages messages;
    backend = std::make_unique<FluidSynthBackend>(soundfont, FluidSynthBackend::Output::ToCaller);
    QTRY_VERIFY_WITH_TIMEOUT(backend->soundEngine().isReady(), loadMs);
    KeptMessages::take();
    MMControl *tune = player(organ);
    QSignalSpy done(tune, &MMControl::Done);
    tune->setCommand("Open");
    QTRY_COMPARE(tune->length(), 1000);
    tune->setCommand("Play");
    QCOMPARE(renderPeak(*backend, 900), 0.0f);
    QCOMPARE(done.count(), 0);
    renderPeak(*backend, 200);
    QCOMPARE(done.count(), 1);
    QCOMPARE(tune->position(), 1000);
    QCOMPARE(KeptMessages::take().filter(QStringLiteral("fluidsynth")), QStringList());
}

void TestPlayer::devicesComeAndGoWhileRendering()
{
    // A tune shorter than a mixing step ends while devices are created and deleted.
    const QString blip = FixtureMidi::write(dir.path(), "blip.mid", FixtureMidi(960).track().note(0, 10, 72).bytes());
    std::atomic_bool rendering = true;
    std::thread renderer([&] {
        std::vector<float> left(256), right(256);
        while (rendering)
            backend->soundEngine().render(left.data(), right.data(), 256);
    });
    for (int cycle = 0; cycle < 300; ++cycle) {
        auto *turn = player(cycle % 2 ? scalePath : blip);
        loop(*turn);
        turn->setCommand("Open");
        turn->setCommand("Play");
        QTRY_VERIFY(turn->length() > 0);
        QCoreApplication::processEvents();
        if (cycle % 3 == 0)
            turn->setCommand("Stop");
        if (cycle % 5 == 0) {
            // Started again from the middle, while the rendering thread mixes it.
            turn->setFrom(turn->length() / 2);
            turn->setCommand("Play");
            QCoreApplication::processEvents();
        }
        delete turn;
    }
    rendering = false;
    renderer.join();
    // Deleted players leave nothing sounding: what they played fades out and is gone.
    renderPeak(*backend, 2000);
    QCOMPARE(renderPeak(*backend, 500), 0.0f);
}

void TestPlayer::anyLengthIsRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("lengthMs");

    QTest::newRow("one note, then 0x0FFFFFFF ticks at the slowest tempo") << FixtureMidi::daysOfPause() << qint64(4691257424);
    QTest::newRow("one note, then an hour") << FixtureMidi::hourOfPause() << qint64(3600500);
    QTest::newRow("ten minutes") << FixtureMidi::longTune(600) << qint64(600000);
    QTest::newRow("a minute") << FixtureMidi::longTune(60) << qint64(60000);
}

void TestPlayer::anyLengthIsRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, lengthMs);

    const SmfFile file = SmfFile::parse(bytes);
    QVERIFY(file.playable());
    QCOMPARE(file.lengthMs(), lengthMs);
    // Whatever the length, the sound kept stays within a minute and a quarter; the game's own
    // tunes, a minute long at most, are kept whole.
    const TuneRenderer::Plan plan = TuneRenderer::plan(file);
    QVERIFY(qAbs(plan.lengthFrames - Frames::inMs(lengthMs)) <= Frames::sampleRate / 1000);
    QVERIFY(plan.layout.headFrames + plan.layout.ringFrames <= Frames::inMs(75000));
    QCOMPARE(plan.layout.ringFrames == 0, lengthMs <= 60000);
}

void TestPlayer::longTuneSoundsThroughAndLoops()
{
    // Longer than what is kept whole: heard through a ring that the renderer keeps filled.
    const QString path = FixtureMidi::write(dir.path(), "long.mid", FixtureMidi::longTune(90));
    MMControl *menu = player(path);
    loop(*menu);
    QSignalSpy done(menu, &MMControl::Done);
    menu->setCommand("Open");
    QTRY_COMPARE(menu->length(), 90000);
    menu->setCommand("Play");
    // Every tenth of a second sounds, to the end and on after the restart, past the kept beginning.
    for (int ms = 0; ms < 90000 + 15000; ms += 100) {
        const float peak = renderPeak(*backend, 100);
        QVERIFY2(peak > audible, qPrintable(QStringLiteral("silent at %1 ms").arg(ms)));
    }
    QCOMPARE(done.count(), 1);
    QVERIFY(menu->position() >= 14900 && menu->position() <= 15000 + stepMs);
}

void TestPlayer::longPauseStaysAlive()
{
    const QString path = FixtureMidi::write(dir.path(), "pause.mid", FixtureMidi::daysOfPause());
    MMControl *menu = player(path);
    QSignalSpy done(menu, &MMControl::Done);
    menu->setCommand("Open");
    QTRY_COMPARE(menu->length(), qint64(4691257424));
    menu->setCommand("Play");
    QVERIFY(renderPeak(*backend, 500) > audible);
    // Into the pause, past the kept beginning.
    renderPeak(*backend, 14500);
    QVERIFY(renderPeak(*backend, 500) < silent);
    QVERIFY(menu->position() >= 15000 && menu->position() <= 15500);

    // A jump near the end: silent and ended a second later, without rendering 54 days.
    menu->setCommand("Stop");
    menu->setFrom(menu->length() - 1000);
    menu->setCommand("Play");
    QVERIFY(renderPeak(*backend, 900) < silent);
    renderPeak(*backend, 200);
    QCOMPARE(done.count(), 1);
    QCOMPARE(menu->position(), menu->length());

    // And from the beginning again at once.
    menu->setFrom(0);
    menu->setCommand("Play");
    QVERIFY(renderPeak(*backend, 300) > audible);
}

void TestPlayer::nextTuneAfterADroppedLongTuneIsItsOwn()
{
    const QString longPath = FixtureMidi::write(dir.path(), "long.mid", FixtureMidi::longTune(90));
    const QString organ = FixtureMidi::write(dir.path(), "organ.mid",
                                             FixtureMidi().track().program(0, 19).note(0, 960, 72).bytes());
    std::vector<float> reference;
    {
        FluidSynthBackend alone(FluidSynthBackend::defaultSoundfont(), FluidSynthBackend::Output::ToCaller);
        QTRY_VERIFY_WITH_TIMEOUT(alone.soundEngine().isReady(), loadMs);
        QObject owner;
        owner.setObjectName("Form2");
        MMControl tune(alone, "MMControl1", organ, &owner);
        tune.setCommand("Open");
        tune.setCommand("Play");
        reference = renderLeft(alone, 1500);
    }

    // A long tune heard for a while, its ring filled ahead, then dropped by everyone while its notes sound.
    MMControl *menu = player(longPath);
    menu->setCommand("Open");
    QTRY_COMPARE(menu->length(), 90000);
    menu->setCommand("Play");
    QVERIFY(renderPeak(*backend, 1000) > audible);
    delete menu;
    renderPeak(*backend, 100);

    // The next tune, made in the background and then played, is made by a player of its own and
    // from silence: nothing of the long tune's player or notes is left in it.
    MMControl *next = player(organ);
    next->setCommand("Open");
    QTRY_COMPARE(next->length(), 1000);
    QTest::qWait(200);
    next->setCommand("Play");
    const std::vector<float> heard = renderLeft(*backend, 1500);
    // A synthesizer that has played before places notes on its own blocks of 64 frames: the tune may
    // start up to a block later or earlier than on a fresh one.
    double match = 0;
    for (int lag = -64; lag <= 64; ++lag) {
        const auto from = [](const std::vector<float> &samples, int skip) {
            return std::vector<float>(samples.begin() + std::max(skip, 0), samples.end() - 64);
        };
        match = std::max(match, similarity(from(heard, lag), from(reference, -lag)));
    }
    QVERIFY2(match > 0.99, qPrintable(QStringLiteral("similarity %1").arg(match)));
}

QTEST_MAIN(TestPlayer)
#include "tst_player.moc"
