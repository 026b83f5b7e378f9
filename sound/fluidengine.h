#pragma once

#include "sound/fluidmidifile.h"

#include <fluidsynth.h>

#include <QByteArray>
#include <QString>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class FluidOutput;

/** One media player's tune as the engine plays it; all but the atomics belong to the engine's lock. */
struct FluidTune {
    /** Called in the rendering thread, under the engine's lock, when the tune of run `run` ended. */
    std::function<void(quint64 run)> ended;

    std::atomic<int> position{0};
    std::atomic<int> length{0};
    /** Counts the commands that change what plays, so that late news of an earlier run is dropped. */
    std::atomic<quint64> run{0};

    /** Counts Open and Close, so that a file read for an earlier Open is dropped. */
    quint64 opening = 0;
    bool open = false;
    bool loaded = false;
    bool playing = false;
    FluidMidiFile file;
    QByteArray bytes;
    fluid_player_t *player = nullptr;
    fluid_synth_t *synth = nullptr;
    int firstChannel = -1;
    int startTick = 0;
};

/** One synthesizer with a General MIDI soundfont that plays many tunes at once, each on its own channels. */
class FluidEngine {
public:
    /** Where the sound goes: an audio device, nowhere, or to the caller of render(). */
    enum class Output { Auto, None, Manual };

    /** Starts loading `soundfont` on a worker thread; commands given meanwhile take effect when it is loaded. */
    FluidEngine(const QString &soundfont, Output output);
    /** Closes the audio device, then deletes the players, the synthesizer and its settings. */
    ~FluidEngine();

    /** Lets the engine play `tune`, until remove(). */
    void add(const std::shared_ptr<FluidTune> &tune);
    /** Stops `tune` for good and forgets it. */
    void remove(FluidTune &tune);

    /** Reads and checks the file at `path` on a worker thread; ignored while open. */
    void open(const std::shared_ptr<FluidTune> &tune, const QString &path);
    /** Plays from `fromMs` or the current position, once both the file and the soundfont are loaded. */
    void play(FluidTune &tune, std::optional<int> fromMs);
    /** Halts the tune where it is. */
    void stop(FluidTune &tune);
    /** Halts the tune and forgets its file. */
    void close(FluidTune &tune);

    /** Synthesizes `frames` frames of all tunes into `left` and `right` and moves them on. */
    void render(float *left, float *right, int frames);
    /** Whether the soundfont is loaded. */
    bool isReady() const;
    /** Whether an audio device is open now. */
    bool isOutputOpen() const;

    /** Frames a second, as synthesized and as sent to the audio device. */
    static constexpr int sampleRate = 44100;
    /** Output gain: the tunes are written to peak a few decibels below full scale at this gain. */
    static constexpr double gain = 2.0;

private:
    void setUp(const QString &soundfont, Output output);
    void configure();
    bool loadSoundfont(const QString &soundfont);
    void startPlayer(FluidTune &tune);
    void dropPlayer(FluidTune &tune);
    void finish(FluidTune &tune);
    void checkPlayers();
    void updateOutput();
    int takeChannels();
    static int renderCallback(void *engine, int frames, int nfx, float *fx[], int nout, float *out[]);
    static int forwardEvent(void *tune, fluid_midi_event_t *event);

    mutable std::mutex mutex;
    fluid_settings_t *settings = nullptr;
    fluid_synth_t *synth = nullptr;
    bool ready = false;
    std::unique_ptr<FluidOutput> output;
    std::vector<std::shared_ptr<FluidTune>> tunes;
    std::vector<int> channelBlockUsers;
    QThreadPool loader;
    std::thread starter;
};
