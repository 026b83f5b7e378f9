#pragma once

#include "tune.h"

// Our own gentle "oh no" for a wrong answer: a soft fall E-D-C-B-A in A minor over
// A minor, E seventh and A minor on the piano. 2 bars of 3/4.
inline const Tune ohNo = {
    "entreating.mid", "Oh no", 92, 3, 2,
    {
        {"Melody", 0, 0, 127, 40, {
            // bar 1
            {0, 1, "E5", 88}, {1, 1, "D5", 84}, {2, 1, "C5", 82},
            // bar 2
            {3, 1, "B4", 84}, {4, 2, "A4", 80},
        }},
        {"Left hand", 1, 0, 127, 40, {
            // bar 1
            {0, 3, "A2", 62}, {0, 3, "A3", 58}, {0, 3, "C4", 58}, {0, 3, "E4", 58},
            // bar 2
            {3, 1, "E2", 62}, {3, 1, "G#3", 58}, {3, 1, "B3", 58}, {3, 1, "D4", 58}, {4, 2, "A2", 62},
            {4, 2, "A3", 58}, {4, 2, "C4", 58}, {4, 2, "E4", 58},
        }},
    },
};
