/*
 * Routes FluidSynth's messages of every level into the sound category, and prints at most once a
 * run the line saying the program plays silently.
 */
#include "sound/soundlog.h"

#include <fluidsynth.h>

#include <QCoreApplication>
#include <QtGlobal>
#include <atomic>

// The category shows warnings and above by default, so FluidSynth's lines, logged at info or
// debug, stay hidden until the category is turned on.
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

} // namespace

void SoundLog::install()
{
    for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
        fluid_set_log_function(level, fluidMessage, nullptr);
}

void SoundLog::reportSilence(const char *what)
{
    static std::atomic_bool reported = false;
    // The exchange lets only the first caller print, even when several threads report at once.
    if (!reported.exchange(true))
        qWarning("%s: no %s, playing silently", SoundLog::program().constData(), what);
}

QByteArray SoundLog::program() { return QCoreApplication::applicationName().toLocal8Bit(); }
