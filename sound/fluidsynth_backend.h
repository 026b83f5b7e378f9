#pragma once

#include "sound/fluidengine.h"
#include "sound/mididevice.h"

#include <memory>

/** The program's sound: every media player plays on one FluidSynth synthesizer. */
class FluidSynthBackend : public SoundBackend {
public:
    using Output = FluidEngine::Output;

    /** The General MIDI soundfont that Debian's timgm6mb-soundfont installs. */
    static QString defaultSoundfont();

    /** Loads `soundfont` in the background and sends the sound to `output`. */
    explicit FluidSynthBackend(const QString &soundfont = defaultSoundfont(), Output output = Output::Auto);

    std::unique_ptr<MidiDevice> createDevice(const QString &player, const QString &path) override;

    /** With Output::Manual: synthesizes the next `frames` frames of all players into `left` and `right`. */
    void render(float *left, float *right, int frames);
    /** Whether the soundfont is loaded, so that "Play" sounds at once. */
    bool isReady() const;
    /** Whether an audio device is open now (it closes while nothing plays). */
    bool isOutputOpen() const;

private:
    FluidEngine engine;
};

/** A media player's device on the FluidSynth backend. */
class FluidSynthDevice : public MidiDevice {
    Q_OBJECT
public:
    /** A closed device of `engine` for the tune at `path`. */
    FluidSynthDevice(FluidEngine &engine, const QString &path);
    /** Stops and releases the tune in whatever state. */
    ~FluidSynthDevice() override;

    void open() override;
    void play(std::optional<int> fromMs) override;
    void stop() override;
    void close() override;
    int position() const override;
    int length() const override;

private:
    void reportEnd(quint64 run);

    FluidEngine &engine;
    QString path;
    std::shared_ptr<FluidTune> tune;
};
