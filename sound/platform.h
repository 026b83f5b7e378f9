#pragma once

#include <QString>
#include <memory>

class AudioOutput;
class Mixer;

/** What the sound layer finds differently on each system: platform_linux.cpp and
    platform_windows.cpp answer, the build takes the one of its system. */
namespace SoundPlatform {
/** Where the General MIDI soundfont TimGM6mb is. */
QString soundfont();
/** Tries the system's outputs for `mixer` in turn: the first that opens, or null when none does. */
std::unique_ptr<AudioOutput> openOutput(Mixer &mixer);
/** Routes what the system's sound libraries would print themselves into the category "sound". */
void routeLibraryMessages();
}
