/*
 * Checks the game's four MIDI tunes three ways: the generator program must reproduce the committed
 * files byte for byte, each file must parse as a well-formed Standard MIDI File of the expected
 * shape and length, and FluidSynth must play it audibly, without clipping and without trailing
 * silence. readMidi walks the raw bytes into a MidiSummary, whose secondsAt turns ticks into
 * seconds through its tempo map. render plays a file through FluidSynth and keeps a per-frame
 * level in a Rendering. FluidSynth's log goes into one shared list that is cleared before every
 * test row and attached to failure messages by withSoundLog.
 */
#include "sound/tunerenderer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// initTestCase fails at once when this file is absent, so no rendering row runs without it.
const char *const soundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
// Listed in playing order; the directory check in generatorReproducesCommittedFiles expects the
// same names sorted by name instead.
const QStringList tuneFiles = {"schumann20.mid", "schumann18.mid", "schumann10.mid", "entreating.mid"};
// Used both as FluidSynth's rate and to turn frame indices into seconds in Rendering, so the two
// always agree.
constexpr int sampleRate = 44100;
// The synthesizer gain the program plays its tunes at.
constexpr double playbackGain = TuneRenderer::gain;

/** FluidSynth's messages, kept out of the test output and shown only with a failure. */
QStringList &fluidLog()
{
    // A function-local static, built on first use and shared by every test; init clears it.
    static QStringList messages;
    return messages;
}

// Matches FluidSynth's log callback signature; the user data pointer is not used.
void collectFluidMessage(int level, const char *message, void *)
{
    fluidLog() << QStringLiteral("fluidsynth[%1]: %2").arg(level).arg(QString::fromLocal8Bit(message));
}

QString withSoundLog(const QString &what)
{
    // Adds the log only when something was collected, so a quiet failure shows just its own text.
    return fluidLog().isEmpty() ? what : what + '\n' + fluidLog().join('\n');
}

/** What the tests need to know of a Standard MIDI File, read independently of the generator. */
struct MidiSummary {
    // Stays -1 when the header check fails.
    int format = -1;
    int division = 0;
    // The largest end tick over all tracks, since each track's end is merged in with std::max.
    long endTick = 0;          // tick of the last end-of-track event
    // -1 means no note-off was seen, so a file without notes fails the comparison with endTick.
    long lastNoteOffTick = -1;
    long lastOtherEventTick = 0; // last event that is not an end of track
    // 4 when the file has no time signature; a later time signature replaces an earlier one.
    int beatsPerBar = 4;
    bool hasTrackName = false;
    bool hasProgramChange = false;
    // std::map keeps ticks sorted, which secondsAt relies on to walk tempo changes in order.
    std::map<long, int> tempos; // tick -> microseconds per quarter note
    QString error;

    // Sums each stretch between tempo changes at its own tempo, starting from 500000 µs per
    // quarter; changes at or after tick are ignored. Example with division 480, tempos 500000 at 0
    // and 250000 at 960, tick 1440: 960 ticks give 1.0 s, the last 480 give 0.25 s, total 1.25 s.
    double secondsAt(long tick) const
    {
        double seconds = 0;
        long from = 0;
        int microsPerBeat = 500000;
        for (const auto &[at, micros] : tempos) {
            if (at >= tick)
                break;
            seconds += double(at - from) * microsPerBeat / division / 1e6;
            from = at;
            microsPerBeat = micros;
        }
        return seconds + double(tick - from) * microsPerBeat / division / 1e6;
    }
};

/** A byte reader over one chunk; reading past the end sets `overrun`. */
struct Reader {
    // Held by reference, so a Reader must not outlive the bytes it reads.
    const QByteArray &data;
    qsizetype at;
    // Exclusive bound; readMidi narrows it to the track chunk once its length is known.
    qsizetype end;
    bool overrun = false;

    // Past the end it returns 0 instead of reading, so parsing runs on and the caller checks
    // overrun once.
    quint8 byte()
    {
        if (at >= end) {
            overrun = true;
            return 0;
        }
        return quint8(data[at++]);
    }
    // Most significant byte first; bytes 00 00 01 E0 give 480.
    quint32 bigEndian(int bytes)
    {
        quint32 value = 0;
        while (bytes-- > 0)
            value = value << 8 | byte();
        return value;
    }
    // MIDI variable-length number: seven bits per byte, high bit set means more follows. Bytes 81
    // 00 give 128; a fifth continuation byte sets overrun.
    quint32 variableLength()
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i) {
            const quint8 b = byte();
            value = value << 7 | (b & 0x7f);
            if (!(b & 0x80))
                return value;
        }
        overrun = true;
        return value;
    }
};

MidiSummary readMidi(const QByteArray &data)
{
    MidiSummary midi;
    // Starts past the four-byte tag, so the first read is the header length, which must be 6.
    Reader header{data, 4, data.size()};
    if (!data.startsWith("MThd") || header.bigEndian(4) != 6) {
        midi.error = "no MThd header";
        return midi;
    }
    midi.format = header.bigEndian(2);
    const int tracks = header.bigEndian(2);
    midi.division = header.bigEndian(2);
    // With the length fixed at 6, the first track begins right after the 14-byte header.
    qsizetype at = header.at;
    for (int track = 0; track < tracks; ++track) {
        if (data.mid(at, 4) != "MTrk") {
            midi.error = QStringLiteral("track %1 has no MTrk").arg(track);
            return midi;
        }
        // The length is read with the whole buffer as limit; the next line narrows the limit to
        // this chunk.
        Reader chunk{data, at + 4, data.size()};
        const quint32 length = chunk.bigEndian(4);
        chunk.end = chunk.at + length;
        // Delta times add up per track, so each track restarts at tick 0.
        long tick = 0;
        quint8 status = 0;
        bool ended = false;
        while (!ended && !chunk.overrun && chunk.at < chunk.end) {
            tick += chunk.variableLength();
            quint8 first = chunk.byte();
            // A byte with its high bit set is a new status; otherwise the previous status is
            // reused.
            if (first & 0x80)
                status = first;
            else
                --chunk.at; // running status: the byte is data
            if (status == 0xff) {
                const quint8 type = chunk.byte();
                const quint32 size = chunk.variableLength();
                // mid returns fewer bytes if the size runs past the data; the advanced position
                // then fails the check after the loop.
                const QByteArray payload = data.mid(chunk.at, size);
                chunk.at += size;
                // End-of-track meta event; continue skips the lastOtherEventTick update so the
                // marker itself is not counted.
                if (type == 0x2f) {
                    midi.endTick = std::max(midi.endTick, tick);
                    ended = true;
                    continue;
                }
                if (type == 0x03)
                    midi.hasTrackName = !payload.isEmpty();
                if (type == 0x51 && size == 3)
                    midi.tempos[tick] = quint8(payload[0]) << 16 | quint8(payload[1]) << 8 | quint8(payload[2]);
                if (type == 0x58 && size == 4)
                    midi.beatsPerBar = quint8(payload[0]) * 4 / (1 << quint8(payload[1]));
            } else if (status == 0xf0 || status == 0xf7) {
                // System exclusive: skip its length-prefixed body.
                chunk.at += chunk.variableLength();
            } else {
                const quint8 kind = status & 0xf0;
                chunk.byte(); // key, controller or program
                // Program change and channel pressure carry one data byte, other channel messages
                // two.
                const quint8 value = (kind == 0xc0 || kind == 0xd0) ? 0 : chunk.byte();
                if (kind == 0xc0)
                    midi.hasProgramChange = true;
                // A note-on with velocity 0 counts as a note-off.
                if (kind == 0x80 || (kind == 0x90 && value == 0))
                    midi.lastNoteOffTick = std::max(midi.lastNoteOffTick, tick);
            }
            // Every event except end of track counts, so equality with endTick means the end
            // marker shares the tick of the last real event.
            midi.lastOtherEventTick = std::max(midi.lastOtherEventTick, tick);
        }
        // at != end catches both a length that ran past the chunk and an end-of-track before the
        // chunk's end.
        if (chunk.overrun || !ended || chunk.at != chunk.end) {
            midi.error = QStringLiteral("track %1 is malformed or lacks its end").arg(track);
            return midi;
        }
        // The next track chunk begins right after this one.
        at = chunk.end;
    }
    return midi;
}

/** A tune rendered by FluidSynth until its player is done, as the louder channel's level per frame. */
struct Rendering {
    // One value per frame: the larger absolute sample of left and right.
    std::vector<float> level;
    // Stays 0 until the player reports a total while playing.
    int playerTotalTicks = 0;
    QString error;

    // Largest level in frames [from, to); a negative to means the end, both bounds are clamped,
    // and an empty range gives 0.
    float peak(qsizetype from = 0, qsizetype to = -1) const
    {
        to = to < 0 ? qsizetype(level.size()) : std::min(to, qsizetype(level.size()));
        from = std::clamp<qsizetype>(from, 0, to);
        return from == to ? 0.0f : *std::max_element(level.begin() + from, level.begin() + to);
    }
    // Time just past the last frame above threshold: frame 44099 gives 1.0 s; 0 when none is
    // above.
    double lastSecondAbove(float threshold) const
    {
        for (auto i = qsizetype(level.size()) - 1; i >= 0; --i) {
            if (level[i] > threshold)
                return double(i + 1) / sampleRate;
        }
        return 0;
    }
};

/** Whether the synthesizer adds its reverb and chorus, as when the game plays, or only the notes sound. */
enum class Effects { on, off };

Rendering render(const QString &path, double expectedSeconds, Effects effects)
{
    Rendering rendering;
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", sampleRate);
    fluid_settings_setnum(settings, "synth.gain", playbackGain);
    // The sample source advances the player by rendered samples rather than wall-clock time, so
    // offline rendering follows tune time.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    // Both switches must succeed, or the rendering fails before any playing.
    const bool effectsSet = fluid_settings_setint(settings, "synth.reverb.active", effects == Effects::on) == FLUID_OK
        && fluid_settings_setint(settings, "synth.chorus.active", effects == Effects::on) == FLUID_OK;
    fluid_synth_t *synth = new_fluid_synth(settings);
    // A player is made only when the synth exists, and the cleanup below checks each.
    fluid_player_t *player = synth ? new_fluid_player(synth) : nullptr;
    if (!effectsSet) {
        rendering.error = "FluidSynth cannot switch its reverb and chorus";
    } else if (!player || fluid_synth_sfload(synth, soundFont, 1) == FLUID_FAILED
        || fluid_player_add(player, QFile::encodeName(path).constData()) != FLUID_OK
        || fluid_player_play(player) != FLUID_OK) {
        rendering.error = "FluidSynth could not start playing " + path;
    } else {
        // The player ends a couple of seconds after the last note has died away.
        const auto maxFrames = qsizetype((expectedSeconds + 10) * sampleRate);
        // Frames per write; level grows in whole blocks, so it can pass maxFrames by less than one
        // block.
        constexpr int block = 512;
        float left[block];
        float right[block];
        // The frame cap stops a player that never finishes; the status check after the loop
        // reports it.
        while (fluid_player_get_status(player) == FLUID_PLAYER_PLAYING
               && qsizetype(rendering.level.size()) < maxFrames) {
            // Writes each channel into its own buffer from offset 0 with stride 1.
            fluid_synth_write_float(synth, block, left, 0, 1, right, 0, 1);
            for (int i = 0; i < block; ++i)
                rendering.level.push_back(std::max(std::abs(left[i]), std::abs(right[i])));
            // Read once, after the first block, when the player has loaded the file.
            if (!rendering.playerTotalTicks)
                rendering.playerTotalTicks = fluid_player_get_total_ticks(player);
        }
        if (fluid_player_get_status(player) != FLUID_PLAYER_DONE)
            rendering.error = "the player did not finish " + path;
    }
    // Freed in reverse order of creation: player, then synth, then settings.
    if (player)
        delete_fluid_player(player);
    if (synth)
        delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return rendering;
}

} // namespace

/** The four tunes: generated from the note tables, well-formed, audible, of the right length, without trailing silence. */
class TunesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void generatorReproducesCommittedFiles();
    void fileStructure_data();
    void fileStructure();
    void rendering_data();
    void rendering();

private:
    void addTuneRows();
};

void TunesTest::initTestCase()
{
    // Routes every log level to the collector so FluidSynth prints nothing during the run.
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, collectFluidMessage, nullptr);
    QVERIFY2(QFile::exists(soundFont), soundFont);
}

void TunesTest::init()
{
    // init runs before each data row, so a failure shows only its own row's messages.
    fluidLog().clear();
}

// Runs the generator into a temporary directory with a 30 s limit, then checks that it wrote
// exactly the four tunes and that each matches the committed file byte for byte.
void TunesTest::generatorReproducesCommittedFiles()
{
    QTemporaryDir outDir;
    QVERIFY(outDir.isValid());
    QProcess generator;
    generator.start(MAKE_TUNES_PATH, {outDir.path()});
    QVERIFY(generator.waitForFinished(30000));
    QVERIFY2(generator.exitStatus() == QProcess::NormalExit && generator.exitCode() == 0,
             generator.readAllStandardError().constData());
    // Sorted by name, so the order is fixed and any extra file fails the comparison.
    QCOMPARE(QDir(outDir.path()).entryList(QDir::Files, QDir::Name),
             QStringList({"entreating.mid", "schumann10.mid", "schumann18.mid", "schumann20.mid"}));
    for (const QString &name : tuneFiles) {
        QFile generated(outDir.filePath(name));
        QFile committed(QStringLiteral(ZUMPAROLA_SOURCE_DIR "/resources/Midi/") + name);
        QVERIFY2(generated.open(QIODevice::ReadOnly), qPrintable(name));
        QVERIFY2(committed.open(QIODevice::ReadOnly), qPrintable(committed.fileName()));
        QVERIFY2(generated.readAll() == committed.readAll(), qPrintable(name + " differs from the generator's output"));
    }
}

// Shared rows for both data-driven tests; loops marks tunes that restart, which must last whole
// bars and still sound just before their end.
void TunesTest::addTuneRows()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("loops");
    QTest::addColumn<double>("minSeconds");
    QTest::addColumn<double>("maxSeconds");
    QTest::newRow("menu tune") << "schumann20.mid" << true << 30.0 << 90.0;
    QTest::newRow("turn tune") << "schumann18.mid" << true << 30.0 << 90.0;
    QTest::newRow("right answer") << "schumann10.mid" << false << 2.0 << 6.0;
    QTest::newRow("wrong answer") << "entreating.mid" << false << 2.0 << 6.0;
}

void TunesTest::fileStructure_data()
{
    addTuneRows();
}

void TunesTest::fileStructure()
{
    QFETCH(QString, file);
    QFETCH(bool, loops);
    QFETCH(double, minSeconds);
    QFETCH(double, maxSeconds);

    QFile midiFile(QStringLiteral(ZUMPAROLA_MIDI_DIR "/") + file);
    QVERIFY2(midiFile.open(QIODevice::ReadOnly), qPrintable(midiFile.fileName()));
    const MidiSummary midi = readMidi(midiFile.readAll());
    QVERIFY2(midi.error.isEmpty(), qPrintable(midi.error));
    QVERIFY(midi.format == 0 || midi.format == 1);
    // 480 ticks per quarter note.
    QCOMPARE(midi.division, 480);
    QVERIFY(midi.hasTrackName);
    QVERIFY(midi.hasProgramChange);
    QVERIFY(!midi.tempos.empty());

    // Length in seconds from the tempo map, up to the last end-of-track.
    const double seconds = midi.secondsAt(midi.endTick);
    QVERIFY2(seconds >= minSeconds && seconds <= maxSeconds, qPrintable(QString::number(seconds)));
    // Nothing after the last note: the end of track comes with the last note-off.
    QCOMPARE(midi.lastNoteOffTick, midi.endTick);
    QCOMPARE(midi.lastOtherEventTick, midi.endTick);
    if (loops) {
        // In 4/4 a bar is 4 × 480 = 1920 ticks.
        const long barTicks = long(midi.beatsPerBar) * midi.division;
        QVERIFY2(midi.endTick % barTicks == 0, "a looping tune must last whole bars");
    }
}

void TunesTest::rendering_data()
{
    addTuneRows();
}

void TunesTest::rendering()
{
    QFETCH(QString, file);
    QFETCH(bool, loops);

    const QString path = QStringLiteral(ZUMPAROLA_MIDI_DIR "/") + file;
    QFile midiFile(path);
    QVERIFY2(midiFile.open(QIODevice::ReadOnly), qPrintable(path));
    const MidiSummary midi = readMidi(midiFile.readAll());
    QVERIFY2(midi.error.isEmpty(), qPrintable(midi.error));
    const double end = midi.secondsAt(midi.endTick);

    const Rendering rendering = render(path, end, Effects::on);
    QVERIFY2(rendering.error.isEmpty(), qPrintable(withSoundLog(rendering.error)));
    // FluidSynth's own tick count must match the parser's end tick, so both agree on the tune's
    // length.
    QCOMPARE(rendering.playerTotalTicks, int(midi.endTick));

    const float peak = rendering.peak();
    // The peak must lie between 0.25 and full scale at the program's playback gain.
    QVERIFY2(peak > 0.25f, qPrintable(withSoundLog(QStringLiteral("too quiet: peak %1").arg(peak))));
    QVERIFY2(peak < 1.0f, qPrintable(QStringLiteral("clips: peak %1").arg(peak)));

    // The notes die away within half a second of the tune's end, and not earlier than that. The
    // reverb rings on a little: from 0.02 s (FluidSynth 2.3) up to 0.4 s (2.4) past the last note.
    const Rendering notes = render(path, end, Effects::off);
    QVERIFY2(notes.error.isEmpty(), qPrintable(withSoundLog(notes.error)));
    // Rendered without effects, this is when the notes themselves fall below 0.001.
    const double lastNote = notes.lastSecondAbove(0.001f);
    QVERIFY2(std::abs(lastNote - end) <= 0.5,
             qPrintable(QStringLiteral("last note sounds at %1 s, tune ends at %2 s").arg(lastNote).arg(end)));
    const double lastAudible = rendering.lastSecondAbove(0.001f);
    // With effects the sound may ring on, but it must not stop more than 0.05 s before the notes
    // do, nor last a second longer.
    QVERIFY2(lastAudible > lastNote - 0.05 && lastAudible < lastNote + 1.0,
             qPrintable(QStringLiteral("last sound at %1 s, last note at %2 s").arg(lastAudible).arg(lastNote)));
    if (loops) {
        // Covers the last half second: a 40 s tune gives frames 1741950 to 1764000.
        const float finalPeak = rendering.peak(qsizetype((end - 0.5) * sampleRate), qsizetype(end * sampleRate));
        // A looping tune must still sound there, so no gap is heard at the loop point.
        QVERIFY2(finalPeak > 0.02f, qPrintable(QStringLiteral("silent before the loop point: %1").arg(finalPeak)));
    }
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TunesTest)
#include "tst_tunes.moc"
