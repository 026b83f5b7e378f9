/*
 * Builds a format 0 Standard MIDI File from a Tune table. tuneEvents turns the tune into events
 * stamped with absolute ticks, checking the table as it goes: title, tempo and time-signature meta
 * events, then each voice's program and controller setup, its note-on/note-off pairs, and a final
 * end-of-track marker. It sorts them by tick and rank. standardMidiFile then replaces absolute
 * ticks with variable-length delta times and wraps the track in the MThd and MTrk chunks.
 * midiPitch turns each note's pitch name into a note number.
 */
#include "midifile.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace {

/** One event of the single track, before delta times are known. */
struct Event {
    long tick;
    int rank; // a Rank: orders the events of one tick
    std::vector<std::uint8_t> bytes;
};

// Orders events that share a tick. Meta and setup events come first. Note-offs precede note-ons,
// so a pitch that ends where it restarts is released before it sounds again. End-of-track comes
// last.
enum Rank { MetaRank, SetupRank, NoteOffRank, NoteOnRank, EndRank };

std::invalid_argument fault(const Tune &tune, const std::string &what)
{
    return std::invalid_argument(std::string(tune.fileName) + ": " + what);
}

long toTicks(const Tune &tune, double beats)
{
    // Beat 1.5 gives 720 ticks. Beat 0.001 gives 0.48 and is rejected. A third of a beat lands
    // within 1e-6 of 160 and is accepted.
    const double exact = beats * ticksPerBeat;
    const long ticks = std::lround(exact);
    if (std::abs(exact - ticks) > 1e-6 || ticks < 0)
        throw fault(tune, "beat " + std::to_string(beats) + " is not on the tick grid");
    return ticks;
}

// MIDI variable-length quantity: 7-bit groups, most significant first, with the high bit set on
// all but the last. For 480 the groups are 0x60 and 0x03, written as 0x83 0x60. Five groups cover
// any 32-bit value.
void appendVariableLength(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    std::uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = value & 0x7f;
        value >>= 7;
    } while (value);
    while (count-- > 0)
        out.push_back(groups[count] | (count ? 0x80 : 0));
}

// Writes the low `bytes` bytes of value, most significant first.
void appendBigEndian(std::vector<std::uint8_t> &out, std::uint32_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back((value >> shift) & 0xff);
}

// Every meta event starts at tick 0 with MetaRank. End-of-track overrides both afterwards.
Event metaEvent(std::uint8_t type, std::vector<std::uint8_t> data)
{
    Event event{0, MetaRank, {0xff, type}};
    appendVariableLength(event.bytes, data.size());
    event.bytes.insert(event.bytes.end(), data.begin(), data.end());
    return event;
}

std::vector<Event> tuneEvents(const Tune &tune)
{
    std::vector<Event> events;
    events.push_back(metaEvent(0x03, std::vector<std::uint8_t>(tune.title.begin(), tune.title.end())));
    // Integer division truncates: at 92 beats per minute this gives 652173, sent as three bytes,
    // high byte first.
    const std::uint32_t microsPerBeat = 60'000'000 / tune.beatsPerMinute;
    events.push_back(metaEvent(0x51, {std::uint8_t(microsPerBeat >> 16), std::uint8_t(microsPerBeat >> 8),
                                      std::uint8_t(microsPerBeat)}));
    // Numerator, denominator as a power of two (quarter notes), clocks per click, 32nds per quarter.
    events.push_back(metaEvent(0x58, {std::uint8_t(tune.beatsPerBar), 2, 24, 8}));

    // The ohNo table has 2 bars of 3 beats, giving 2880.
    const long endTick = long(tune.bars) * tune.beatsPerBar * ticksPerBeat;
    long lastNoteOff = 0;
    for (const Voice &voice : tune.voices) {
        const auto outside = [](int value, int top) { return value < 0 || value > top; };
        if (outside(voice.channel, 15) || outside(voice.program, 127) || outside(voice.volume, 127)
            || outside(voice.reverb, 127))
            throw fault(tune, "voice " + std::string(voice.name) + " has a bad channel, program or controller");
        const auto channel = std::uint8_t(voice.channel);
        // Program change and controllers 7 and 91 sit at tick 0 with SetupRank, so they precede
        // any note at tick 0.
        events.push_back({0, SetupRank, {std::uint8_t(0xc0 | channel), std::uint8_t(voice.program)}});
        events.push_back({0, SetupRank, {std::uint8_t(0xb0 | channel), 7, std::uint8_t(voice.volume)}});
        events.push_back({0, SetupRank, {std::uint8_t(0xb0 | channel), 91, std::uint8_t(voice.reverb)}});
        for (const Note &note : voice.notes) {
            const long on = toTicks(tune, note.start);
            const long off = toTicks(tune, note.start + note.length);
            if (off <= on || off > endTick)
                throw fault(tune, "a note of " + std::string(voice.name) + " at beat "
                                      + std::to_string(note.start) + " lies outside the tune");
            if (note.velocity < 1 || note.velocity > 127)
                throw fault(tune, "bad velocity at beat " + std::to_string(note.start));
            const auto pitch = std::uint8_t(midiPitch(note.pitch));
            events.push_back({on, NoteOnRank, {std::uint8_t(0x90 | channel), pitch, std::uint8_t(note.velocity)}});
            events.push_back({off, NoteOffRank, {std::uint8_t(0x80 | channel), pitch, 64}});
            lastNoteOff = std::max(lastNoteOff, off);
        }
    }
    // The last note ends exactly with the last bar, so a looping tune restarts without a gap.
    if (lastNoteOff != endTick)
        throw fault(tune, "the last note ends at tick " + std::to_string(lastNoteOff) + ", not at the end of bar "
                              + std::to_string(tune.bars));
    Event endOfTrack = metaEvent(0x2f, {});
    endOfTrack.tick = endTick;
    endOfTrack.rank = EndRank;
    events.push_back(endOfTrack);

    // A stable sort keeps push order within equal tick and rank. Title, tempo and time signature
    // stay in that order, and each voice's setup events stay together.
    std::stable_sort(events.begin(), events.end(), [](const Event &a, const Event &b) {
        return a.tick != b.tick ? a.tick < b.tick : a.rank < b.rank;
    });
    return events;
}

} // namespace

// Letter semitones are counted from C, and octave n starts at 12 * (n + 1). For "C4" that is 60;
// for "Bb3" it is 12 * 4 + 11 - 1 = 58.
int midiPitch(std::string_view name)
{
    static constexpr int letterSemitones[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    const auto bad = [name] { return std::invalid_argument("bad pitch name \"" + std::string(name) + '"'); };
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G')
        throw bad();
    int semitone = letterSemitones[name[0] - 'A'];
    std::size_t at = 1;
    if (name[at] == '#' || name[at] == 'b')
        semitone += name[at++] == '#' ? 1 : -1;
    const std::string octaveText(name.substr(at));
    std::size_t used = 0;
    int octave = 0;
    try {
        // std::stoi throws invalid_argument or out_of_range, both derived from logic_error. `used`
        // counts the characters parsed, so trailing text can be caught below.
        octave = std::stoi(octaveText, &used);
    } catch (const std::logic_error &) {
        throw bad();
    }
    const int pitch = 12 * (octave + 1) + semitone;
    // For "C4x", used is 1 but the text is 2 long, so it is rejected.
    if (used != octaveText.size() || pitch < 0 || pitch > 127)
        throw bad();
    return pitch;
}

std::vector<std::uint8_t> standardMidiFile(const Tune &tune)
{
    std::vector<std::uint8_t> track;
    long previousTick = 0;
    for (const Event &event : tuneEvents(tune)) {
        // The events are sorted, so each delta is the non-negative gap since the previous event;
        // the first is measured from tick 0.
        appendVariableLength(track, event.tick - previousTick);
        track.insert(track.end(), event.bytes.begin(), event.bytes.end());
        previousTick = event.tick;
    }

    std::vector<std::uint8_t> file = {'M', 'T', 'h', 'd'};
    // The header chunk's length is always 6.
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 0, 2); // format 0: one track
    // Number of tracks.
    appendBigEndian(file, 1, 2);
    // Division: ticks per quarter note.
    appendBigEndian(file, ticksPerBeat, 2);
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    appendBigEndian(file, track.size(), 4);
    file.insert(file.end(), track.begin(), track.end());
    return file;
}
