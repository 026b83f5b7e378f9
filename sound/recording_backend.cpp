/*
 * Logs each command as "<player> <command>" into the backend's shared log, then moves a Closed,
 * Stopped, Playing state machine; commands that don't fit the state are still logged.
 */
#include "sound/recording_backend.h"

std::unique_ptr<MidiDevice> RecordingBackend::createDevice(const QString &player, const QString &)
{
    auto device = std::make_unique<RecordingDevice>(log, player);
    // The hash keeps a QPointer while the caller owns the device; a later device for the same
    // player replaces the entry.
    devices.insert(player, device.get());
    return device;
}

RecordingDevice::RecordingDevice(QStringList &log, const QString &player) : log(log), player(player) {}

void RecordingDevice::record(const char *command)
{
    log.append(player + QLatin1Char(' ') + QLatin1String(command));
}

void RecordingDevice::open()
{
    record("Open");
    if (state == State::Closed) {
        state = State::Stopped;
        pos = 0;
    }
}

void RecordingDevice::play(std::optional<qint64> fromMs)
{
    record("Play");
    if (state == State::Stopped) {
        state = State::Playing;
        // Without fromMs, play resumes at the stored position, e.g. 1000 after finish().
        pos = fromMs.value_or(pos);
    }
}

void RecordingDevice::stop()
{
    record("Stop");
    if (state == State::Playing)
        state = State::Stopped;
}

void RecordingDevice::close()
{
    record("Close");
    state = State::Closed;
    pos = 0;
}

qint64 RecordingDevice::position() const { return pos; }

qint64 RecordingDevice::length() const { return state == State::Closed ? 0 : RecordingBackend::tuneLength; }

void RecordingDevice::expectRestartAtEnd() { looping = true; }

void RecordingDevice::finish()
{
    if (state != State::Playing)
        return;
    state = State::Stopped;
    // Setting pos to tuneLength makes position() equal length() before ended is emitted.
    pos = RecordingBackend::tuneLength;
    emit ended();
}
