#pragma once

#include "tune.h"

#include <cstdint>
#include <string_view>
#include <vector>

/** Ticks per quarter note in every file written here. */
constexpr int ticksPerBeat = 480;

/** The MIDI note number of a pitch name such as "C4" (60), "F#5" or "Bb3"; throws std::invalid_argument. */
int midiPitch(std::string_view name);

/** The bytes of a format 0 Standard MIDI File playing `tune`; throws std::invalid_argument on a faulty table. */
std::vector<std::uint8_t> standardMidiFile(const Tune &tune);
