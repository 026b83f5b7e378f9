#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

/** The sound device behind one media player: it plays one MIDI file. */
class MidiDevice : public QObject {
    Q_OBJECT
public:
    ~MidiDevice() override = default;

    /** Opens the device's file; ignored while open. Never blocks the caller. */
    virtual void open() = 0;
    /** Plays from `fromMs` when given, else from the current position; ignored while closed or playing. */
    virtual void play(std::optional<qint64> fromMs) = 0;
    /** Halts playback and stays open; ignored unless playing. */
    virtual void stop() = 0;
    /** Halts and releases the file; ignored while closed. */
    virtual void close() = 0;
    /** Current position in milliseconds; equals length() once a tune has played to its end. */
    virtual qint64 position() const = 0;
    /** Length of the open file in milliseconds (0 while closed or unknown). */
    virtual qint64 length() const = 0;
    /** Someone restarts the tune whenever it ends, so the device may prepare its beginning ahead. */
    virtual void expectRestartAtEnd() {}

signals:
    /** A played tune reached its end; position() == length() when this arrives (UI thread). */
    void ended();
};

/** Creates the devices of all media players of the program. */
class SoundBackend {
public:
    virtual ~SoundBackend() = default;
    /** A new, closed device for player `player` (e.g. "Form1.MMControl3") that plays the file `path`. */
    virtual std::unique_ptr<MidiDevice> createDevice(const QString &player, const QString &path) = 0;
};
