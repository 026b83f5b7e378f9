#pragma once

#include <QByteArray>
#include <vector>

/** Our own reader of a standard MIDI file's timing: whether it has notes to play, its last tick and its tempo map. */
class SmfFile {
public:
    /** Reads `bytes`; anything but a complete, well-formed file with at least one note is unplayable. */
    static SmfFile parse(const QByteArray &bytes);

    /** Whether the file is well formed, holds at least one note and lasts at least a millisecond. */
    bool playable() const { return lastEventTick > 0; }
    /** Tick of the file's last event, end-of-track included. */
    int lastTick() const { return lastEventTick; }
    /** Milliseconds from the start to the last event; 0 when unplayable. */
    int lengthMs() const;
    /** Milliseconds from the start to `tick`. */
    double msAt(int tick) const;

private:
    /** From `tick` on, each tick lasts `msPerTick`; `ms` is the time at `tick`. */
    struct TempoSpan {
        int tick;
        double ms;
        double msPerTick;
    };

    int lastEventTick = 0;
    std::vector<TempoSpan> tempo;
};
