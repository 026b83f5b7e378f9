#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcSound)

/** Routes the messages of FluidSynth into the category "sound" (the system's own sound libraries: SoundPlatform). */
namespace SoundLog {
/** Installs the routing; the messages are hidden unless the category's debug output is enabled. */
void install();
/** Prints the one line telling that the program plays silently for want of `what`, at most once a run. */
void reportSilence(const char *what);
/** The program's name, as the application tells Qt, which opens the lines the sound layer prints. */
QByteArray program();
}
