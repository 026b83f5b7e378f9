#pragma once

#include "sound/mididevice.h"
#include "sound/soundengine.h"

#include <memory>

/** The program's sound: every media player's tune rendered by FluidSynth and mixed into one output. */
class FluidSynthBackend : public SoundBackend {
public:
    using Output = SoundEngine::Output;

    /** The General MIDI soundfont that Debian's timgm6mb-soundfont installs. */
    static QString defaultSoundfont();

    /** Loads `soundfont` in the background and sends the sound to `output`. */
    explicit FluidSynthBackend(const QString &soundfont = defaultSoundfont(), Output output = Output::Auto);

    std::unique_ptr<MidiDevice> createDevice(const QString &player, const QString &path) override;

    /** The engine behind the devices: for rendering to the caller, and for figures and tests. */
    SoundEngine &soundEngine() { return engine; }

private:
    SoundEngine engine;
};

/** A media player's device on the FluidSynth backend. */
class FluidSynthDevice : public MidiDevice {
    Q_OBJECT
public:
    /** A closed device of `engine` for the tune at `path`, whose rendering starts now. */
    FluidSynthDevice(SoundEngine &engine, const QString &path);
    /** Stops and releases the tune in whatever state. */
    ~FluidSynthDevice() override;

    void open() override;
    void play(std::optional<qint64> fromMs) override;
    void stop() override;
    void close() override;
    qint64 position() const override;
    qint64 length() const override;
    void expectRestartAtEnd() override;

private:
    Q_INVOKABLE void reportEnd(quint64 generation);

    SoundEngine &engine;
    std::shared_ptr<MixerTune> tune;
};
