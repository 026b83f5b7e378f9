#include "sound/platform.h"

#include "sound/wasapioutput.h"

#include <QCoreApplication>

// The Windows package carries the soundfont beside the program.
QString SoundPlatform::soundfont() { return QCoreApplication::applicationDirPath() + QStringLiteral("/TimGM6mb.sf2"); }

std::unique_ptr<AudioOutput> SoundPlatform::openOutput(Mixer &mixer) { return WasapiOutput::open(mixer); }

// Windows' audio libraries return their errors and print nothing.
void SoundPlatform::routeLibraryMessages() {}
