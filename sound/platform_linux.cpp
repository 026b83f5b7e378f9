#include "sound/platform.h"

#include "sound/alsaoutput.h"
#include "sound/pulseoutput.h"
#include "sound/soundlog.h"

#include <cstdarg>
#include <cstdio>
#include <dlfcn.h>

namespace {

// A sound server that takes the connection but never answers is given up after this.
constexpr std::chrono::seconds serverTimeout{5};

// The ALSA library prints its errors to stderr itself; its handler type is variadic.
using AlsaErrorHandler = void (*)(const char *file, int line, const char *function, int err,
                                  const char *format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler);

void alsaMessage(const char *file, int line, const char *function, int err, const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    qCDebug(lcSound, "alsa: %s:%d (%s) %s (error %d)", file, line, function, text, err);
}

} // namespace

QString SoundPlatform::soundfont() { return QStringLiteral("/usr/share/sounds/sf2/TimGM6mb.sf2"); }

std::unique_ptr<AudioOutput> SoundPlatform::openOutput(Mixer &mixer)
{
    std::unique_ptr<AudioOutput> output = PulseOutput::connect(mixer, serverTimeout);
    if (!output)
        output = AlsaOutput::open(mixer);
    return output;
}

void SoundPlatform::routeLibraryMessages()
{
    // FluidSynth links the ALSA library, so its symbol is there when FluidSynth has ALSA support.
    if (auto set = reinterpret_cast<AlsaSetErrorHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
        set(alsaMessage);
    else
        qCDebug(lcSound, "no ALSA library loaded, its messages go unrouted");
}
