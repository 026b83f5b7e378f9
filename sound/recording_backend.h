#pragma once

#include "sound/mididevice.h"

#include <QHash>
#include <QPointer>
#include <QStringList>

class RecordingDevice;

/** A silent backend that writes every command its devices receive into one log, in order. */
class RecordingBackend : public SoundBackend {
public:
    std::unique_ptr<MidiDevice> createDevice(const QString &player, const QString &path) override;

    /** Entries "<window>.<player> <command>", e.g. "Form1.MMControl3 Open". */
    QStringList log;
    /** The latest device made for each player name; null once its player is gone. */
    QHash<QString, QPointer<RecordingDevice>> devices;
    /** Length every recorded device reports once open, in milliseconds. */
    static constexpr int tuneLength = 1000;
};

/** A device of the recording backend; finish() plays its tune to the end. */
class RecordingDevice : public MidiDevice {
    Q_OBJECT
public:
    RecordingDevice(QStringList &log, const QString &player);

    void open() override;
    void play(std::optional<qint64> fromMs) override;
    void stop() override;
    void close() override;
    qint64 position() const override;
    qint64 length() const override;
    void expectRestartAtEnd() override;

    /** Moves a playing tune to its end and reports it, as a real device does. */
    void finish();
    /** Whether the device is open and playing. */
    bool playing() const { return state == State::Playing; }
    /** Whether its player was told that it loops. */
    bool loops() const { return looping; }

private:
    enum class State { Closed, Stopped, Playing };
    void record(const char *command);

    QStringList &log;
    QString player;
    State state = State::Closed;
    qint64 pos = 0;
    bool looping = false;
};
