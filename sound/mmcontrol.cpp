/*
 * Turns a hidden media player's command strings into calls on its MidiDevice, and forwards the
 * device's end as Done with the success code 1.
 */
#include "sound/mmcontrol.h"

namespace {
// The notification code reported when a command finished normally.
constexpr int notifySuccessful = 1;
}

// The parent is dereferenced for its objectName, so it must not be null.
MMControl::MMControl(SoundBackend &backend, const QString &objectName, const QString &path,
                     QObject *parent)
    : QObject(parent),
      device(backend.createDevice(parent->objectName() + QLatin1Char('.') + objectName, path))
{
    setObjectName(objectName);
    connect(device.get(), &MidiDevice::ended, this, [this] { emit Done(notifySuccessful); });
}

void MMControl::setCommand(const QString &command)
{
    if (command == QLatin1String("Open")) {
        device->open();
    } else if (command == QLatin1String("Play")) {
        // The start point is used once: a Play without a new setFrom() resumes where the device
        // stands.
        device->play(std::exchange(from, std::nullopt));
    } else if (command == QLatin1String("Stop")) {
        device->stop();
    } else if (command == QLatin1String("Close")) {
        from.reset();
        device->close();
    }
}

void MMControl::setFrom(qint64 value) { from = value; }

qint64 MMControl::position() const { return device->position(); }

qint64 MMControl::length() const { return device->length(); }

void MMControl::setLooping() { device->expectRestartAtEnd(); }
