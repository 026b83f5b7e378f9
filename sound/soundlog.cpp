#include "sound/soundlog.h"

#include <fluidsynth.h>

#include <QCoreApplication>
#include <QtGlobal>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#ifndef Q_OS_WIN
#include <dlfcn.h>
#endif

Q_LOGGING_CATEGORY(lcSound, "sound", QtWarningMsg)

namespace {

void fluidMessage(int level, const char *message, void *)
{
    switch (level) {
    case FLUID_PANIC:
    case FLUID_ERR:
    case FLUID_WARN:
        qCInfo(lcSound, "fluidsynth: %s", message);
        break;
    default:
        qCDebug(lcSound, "fluidsynth: %s", message);
        break;
    }
}

#ifndef Q_OS_WIN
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
#endif

} // namespace

void SoundLog::install()
{
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fluid_set_log_function(level, fluidMessage, nullptr);
#ifndef Q_OS_WIN
    // FluidSynth links the ALSA library, so its symbol is there when FluidSynth has ALSA support.
    if (auto set = reinterpret_cast<AlsaSetErrorHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
        set(alsaMessage);
    else
        qCDebug(lcSound, "no ALSA library loaded, its messages go unrouted");
#endif
}

void SoundLog::reportSilence(const char *what)
{
    static std::atomic_bool reported = false;
    if (!reported.exchange(true))
        qWarning("%s: no %s, playing silently", SoundLog::program().constData(), what);
}

QByteArray SoundLog::program() { return QCoreApplication::applicationName().toLocal8Bit(); }
