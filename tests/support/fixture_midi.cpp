/*
 * Builds standard MIDI file bytes through chained calls: track() opens a track, and tempo,
 * program, note and endAt add to the last one opened, so track() must come first. Events keep
 * absolute ticks. Only bytes() sorts them, adds each track's end-of-track event, turns ticks into
 * delta times and writes the header and track chunks. The static helpers compose fixed tunes, and
 * write puts any bytes on disk.
 */
#include "support/fixture_midi.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace {

void appendBigEndian(QByteArray &out, quint32 value, int bytes)
{
    // Most significant byte first: value 6 in 4 bytes gives 00 00 00 06, from shifts 24, 16, 8 and
    // 0.
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xff));
}

void appendVarLength(QByteArray &out, quint32 value)
{
    // Collects 7-bit groups lowest first, marking every group but the lowest with the top bit,
    // then reverses them. Example: 480 gives 0x60, then 3 as 0x83, written 0x83 0x60.
    QByteArray reversed(1, char(value & 0x7f));
    while (value >>= 7)
        reversed.append(char(0x80 | (value & 0x7f)));
    std::reverse(reversed.begin(), reversed.end());
    out.append(reversed);
}

QByteArray message(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int byte : bytes)
        out.append(char(byte));
    return out;
}

} // namespace

FixtureMidi::FixtureMidi(int ticksPerQuarter) : division(ticksPerQuarter) {}

FixtureMidi &FixtureMidi::track()
{
    tracks.emplace_back();
    return *this;
}

FixtureMidi &FixtureMidi::tempo(int tick, int microsPerQuarter)
{
    // Tempo meta event: FF 51, length 3, then the microseconds per quarter in three bytes.
    QByteArray data("\xff\x51\x03", 3);
    appendBigEndian(data, quint32(microsPerQuarter), 3);
    tracks.back().events.push_back({tick, data});
    return *this;
}

FixtureMidi &FixtureMidi::program(int tick, int number, int channel)
{
    // Program change: status 0xC0 ORed with the channel, then the instrument number.
    tracks.back().events.push_back({tick, message({0xc0 | channel, number})});
    return *this;
}

FixtureMidi &FixtureMidi::note(int tick, int ticks, int key, int channel)
{
    tracks.back().events.push_back({tick, message({0x90 | channel, key, 100})});
    // A note-on of velocity 0 ends the note, as most files do.
    tracks.back().events.push_back({tick + ticks, message({0x90 | channel, key, 0})});
    return *this;
}

FixtureMidi &FixtureMidi::endAt(int tick)
{
    tracks.back().end = tick;
    return *this;
}

FixtureMidi &FixtureMidi::useRunningStatus()
{
    runningStatus = true;
    return *this;
}

QByteArray FixtureMidi::bytes() const
{
    QByteArray out("MThd", 4);
    appendBigEndian(out, 6, 4);
    // Format 1 when there are several tracks, else format 0.
    appendBigEndian(out, tracks.size() > 1 ? 1 : 0, 2);
    appendBigEndian(out, quint32(tracks.size()), 2);
    appendBigEndian(out, quint32(division), 2);
    for (const Track &track : tracks) {
        std::vector<Event> events = track.events;
        // A stable sort keeps events of one tick in the order they were added, so a note's end at
        // tick 480 stays before the next note's start at 480.
        std::stable_sort(events.begin(), events.end(),
                         [](const Event &a, const Event &b) { return a.tick < b.tick; });
        const int last = events.empty() ? 0 : events.back().tick;
        // The default end of -1 falls back to the last event's tick; an endAt earlier than the
        // last event is ignored.
        events.push_back({std::max(track.end, last), QByteArray("\xff\x2f\x00", 3)});
        QByteArray body;
        int tick = 0;
        char status = 0;
        for (const Event &event : events) {
            appendVarLength(body, quint32(event.tick - tick));
            tick = event.tick;
            // Only channel messages set the running status; a meta event (0xF0 and above) resets
            // it to 0, so the next channel event writes its status byte in full.
            const bool repeat = runningStatus && event.data.front() == status;
            body.append(repeat ? event.data.mid(1) : event.data);
            status = quint8(event.data.front()) < 0xf0 ? event.data.front() : char(0);
        }
        out.append("MTrk", 4);
        appendBigEndian(out, quint32(body.size()), 4);
        out.append(body);
    }
    return out;
}

QByteArray FixtureMidi::scale(int quarters)
{
    constexpr int steps[] = {0, 2, 4, 5, 7, 9, 11, 12};
    FixtureMidi midi;
    midi.track().tempo(0, 500000).program(0, 0);
    for (int i = 0; i < quarters; ++i)
        midi.note(i * 480, 480, 60 + steps[i % 8]);
    return midi.bytes();
}

QByteArray FixtureMidi::notePause(quint32 pauseTicks, int microsPerQuarter)
{
    return FixtureMidi().track().tempo(0, microsPerQuarter).note(0, 480, 60).endAt(480 + int(pauseTicks)).bytes();
}

QByteArray FixtureMidi::longTune(int seconds)
{
    constexpr int melody[] = {0, 4, 7, 12, 11, 7, 5, 2, 4, 9, 7, 5, 4, 2, 0, -1};
    constexpr int chords[][3] = {{48, 52, 55}, {53, 57, 60}, {43, 47, 50}, {48, 52, 55}};
    // At 500000 microseconds a quarter there are two quarters a second.
    const int quarters = seconds * 2;
    FixtureMidi midi;
    midi.track().tempo(0, 500000).program(0, 0);
    for (int i = 0; i < quarters; ++i)
        midi.note(i * 480, 480, 60 + melody[i % 16]);
    // A second track, on channel 1 with instrument 48, holds one chord of four quarters each bar,
    // cycling through the four chords.
    midi.track().program(0, 48, 1);
    for (int bar = 0; bar * 4 < quarters; ++bar) {
        for (int key : chords[bar % 4])
            midi.note(bar * 4 * 480, 4 * 480, key, 1);
    }
    return midi.bytes();
}

QString FixtureMidi::write(const QString &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(dir).filePath(name);
    QFile file(path);
    // A failed open or a short write ends the test.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}
