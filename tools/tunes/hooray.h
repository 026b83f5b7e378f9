#pragma once

#include "tune.h"

// Our own fanfare for a right answer: a rising C major arpeggio on the marimba, the dominant
// seventh, then the tonic held over piano chords. 2 bars of 4/4.
inline const Tune hooray = {
    "schumann10.mid", "Hooray", 132, 4, 2,
    {
        {"Marimba", 0, 12, 127, 40, {
            // bar 1
            {0, 0.5, "G4", 84}, {0.5, 0.5, "C5", 86}, {1, 0.5, "E5", 88}, {1.5, 0.5, "G5", 90}, {2, 1, "E5", 88},
            {3, 1, "G5", 92},
            // bar 2
            {4, 4, "C6", 95},
        }},
        {"Piano", 1, 0, 127, 40, {
            // bar 1
            {0, 3, "C3", 66}, {0, 3, "G3", 58}, {0, 3, "C4", 58}, {0, 3, "E4", 58}, {3, 1, "G2", 66},
            {3, 1, "G3", 58}, {3, 1, "B3", 58}, {3, 1, "D4", 58}, {3, 1, "F4", 58},
            // bar 2
            {4, 4, "C3", 68}, {4, 4, "G3", 60}, {4, 4, "C4", 60}, {4, 4, "E4", 60},
        }},
    },
};
