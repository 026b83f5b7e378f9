#pragma once

#include <QByteArray>
#include <utility>
#include <vector>

/** Our own reader of a standard MIDI file's timing: whether it has notes to play, its last tick and its tempo map. */
class SmfFile {
public:
    /** Reads `bytes`; anything but a complete, well-formed file with at least one note is unplayable. */
    static SmfFile parse(const QByteArray &bytes);

    /** The longest file that is read: about 31 years, so that its frames still count in 64 bits. */
    static constexpr qint64 maxLengthMs = 1'000'000'000'000;

    /** Whether the file is well formed, holds at least one note and lasts from a millisecond to maxLengthMs. */
    bool playable() const { return lastEventTick > 0; }
    /** Tick of the file's last event, end-of-track included. */
    qint64 lastTick() const { return lastEventTick; }
    /** Milliseconds from the start to the last event; 0 when unplayable. */
    qint64 lengthMs() const;
    /** Milliseconds from the start to `tick`. */
    double msAt(qint64 tick) const;
    /** The tick sounding `ms` milliseconds from the start. */
    qint64 tickAt(double ms) const;

private:
    /** From `tick` on, each tick lasts `msPerTick`; `ms` is the time at `tick`. */
    struct TempoSpan {
        qint64 tick;
        double ms;
        double msPerTick;
    };

    /** The spans of a file with `division` ticks a quarter note and these (tick, microseconds a quarter) changes. */
    static std::vector<TempoSpan> tempoMap(std::vector<std::pair<qint64, int>> changes, quint32 division);

    qint64 lastEventTick = 0;
    std::vector<TempoSpan> tempo;
};
