#include "sound/fluidsynth_backend.h"

#include "sound/platform.h"

#include <QMetaObject>

QString FluidSynthBackend::defaultSoundfont() { return SoundPlatform::soundfont(); }

FluidSynthBackend::FluidSynthBackend(const QString &soundfont, Output output) : engine(soundfont, output) {}

std::unique_ptr<MidiDevice> FluidSynthBackend::createDevice(const QString &, const QString &path)
{
    return std::make_unique<FluidSynthDevice>(engine, path);
}

FluidSynthDevice::FluidSynthDevice(SoundEngine &engine, const QString &path)
    // The end is found on the output's thread; the device's destructor unhooks this under the
    // mixer's lock, so the device exists whenever it runs, and Qt drops the queued call if the
    // device is deleted before the call is delivered. The generation travels as the call's
    // argument, copied by Qt itself: a closure handed over Qt's event queue, whose lock the thread
    // sanitizer cannot see, would look to it like a race.
    : engine(engine), tune(engine.add(path, [this](quint64 generation) {
          QMetaObject::invokeMethod(this, "reportEnd", Qt::QueuedConnection, Q_ARG(quint64, generation));
      }))
{
}

FluidSynthDevice::~FluidSynthDevice() { engine.remove(*tune); }

void FluidSynthDevice::open() { engine.open(*tune); }

void FluidSynthDevice::play(std::optional<qint64> fromMs) { engine.play(*tune, fromMs); }

void FluidSynthDevice::stop() { engine.stop(*tune); }

void FluidSynthDevice::close() { engine.close(*tune); }

qint64 FluidSynthDevice::position() const { return engine.position(*tune); }

qint64 FluidSynthDevice::length() const { return engine.length(*tune); }

void FluidSynthDevice::expectRestartAtEnd() { engine.expectRestart(*tune); }

void FluidSynthDevice::reportEnd(quint64 generation)
{
    // A command given since the end started a new generation: this end is news of the past.
    if (generation != tune->generation)
        return;
    emit ended();
    engine.settleEnd(*tune);
}
