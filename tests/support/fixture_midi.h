#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

/** Builds small standard MIDI files for the tests, one track at a time. */
class FixtureMidi {
public:
    /** A file of `ticksPerQuarter` ticks a quarter note, without tracks yet. */
    explicit FixtureMidi(int ticksPerQuarter = 480);

    /** Starts a new track; the following events go into it. */
    FixtureMidi &track();
    /** Sets the tempo at `tick`. */
    FixtureMidi &tempo(int tick, int microsPerQuarter);
    /** Selects instrument `program` on `channel` at `tick`. */
    FixtureMidi &program(int tick, int program, int channel = 0);
    /** A note `key` from `tick`, `ticks` long. */
    FixtureMidi &note(int tick, int ticks, int key, int channel = 0);
    /** Ends the current track at `tick` (by default at its last event). */
    FixtureMidi &endAt(int tick);
    /** Writes note events after the first without repeating the status byte. */
    FixtureMidi &useRunningStatus();

    /** The file's bytes. */
    QByteArray bytes() const;

    /** One track at 120 quarter notes a minute: `quarters` piano notes, one a quarter note. */
    static QByteArray scale(int quarters);
    /** One piano note, then a pause of `pauseTicks` ticks at `microsPerQuarter` before the end of the track. */
    static QByteArray notePause(quint32 pauseTicks, int microsPerQuarter = 500000);
    /** The one note and the pause of 0x0FFFFFFF ticks at the slowest tempo: 54 days. */
    static QByteArray daysOfPause() { return notePause(0x0fffffff, 0x7fffff); }
    /** One note and an hour's pause at 120 quarter notes a minute. */
    static QByteArray hourOfPause() { return notePause(3600 * 2 * 480); }
    /** A tune of `seconds` seconds at 120 quarter notes a minute: a melody of quarter notes over a chord each bar. */
    static QByteArray longTune(int seconds);
    /** Writes `bytes` into the file `name` of `dir` and returns its path. */
    static QString write(const QString &dir, const QString &name, const QByteArray &bytes);

private:
    struct Event {
        int tick;
        QByteArray data;
    };
    struct Track {
        std::vector<Event> events;
        int end = -1;
    };

    int division;
    bool runningStatus = false;
    std::vector<Track> tracks;
};
