#pragma once

#include <string_view>
#include <vector>

/** One note of a voice: start and length in quarter-note beats from the tune's start. */
struct Note {
    double start;
    double length;
    std::string_view pitch; // e.g. "C4" (middle C), "F#5", "Bb3"
    int velocity;
};

/** One instrument part of a tune, played on its own MIDI channel. */
struct Voice {
    std::string_view name;
    int channel;
    int program;    // General MIDI program, 0-based (0 = acoustic grand piano)
    int volume;     // controller 7
    int reverb;     // controller 91
    std::vector<Note> notes;
};

/** A whole tune as written out in the tables: metre, tempo and voices. */
struct Tune {
    std::string_view fileName;
    std::string_view title;
    int beatsPerMinute;      // quarter notes per minute
    int beatsPerBar;         // numerator of the time signature (in quarter notes)
    int bars;                // the tune lasts exactly this many bars
    std::vector<Voice> voices;
};
