/*
 * Keeps an audio device open only while it is wanted, on a thread of its own. setWanted records
 * the wish and when it last changed, and run opens the device (sound server first, then ALSA) or
 * closes it after `rest` without a wish. All state is shared under one mutex. A failed opening is
 * remembered and never retried.
 */
#include "sound/fluidoutput.h"

#include "sound/fluidlog.h"

#include <array>

namespace {
// The desktop's sound server first; ALSA's "default" device shares the card with other programs,
// where a "hw:" device would take it for itself.
constexpr std::array drivers{"pulseaudio", "alsa"};
}

// thread is declared last, so every other member is set before run starts.
FluidOutput::FluidOutput(fluid_settings_t *settings, fluid_audio_func_t render, void *data)
    : settings(settings), render(render), data(data), thread(&FluidOutput::run, this)
{
}

FluidOutput::~FluidOutput()
{
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    wake.notify_all();
    thread.join();
}

void FluidOutput::setWanted(bool value)
{
    {
        std::lock_guard lock(mutex);
        // An unchanged wish keeps idleSince, so repeated setWanted(false) calls do not put off the
        // close.
        if (wanted == value)
            return;
        wanted = value;
        idleSince = std::chrono::steady_clock::now();
    }
    wake.notify_all();
}

bool FluidOutput::isOpen() const
{
    std::lock_guard lock(mutex);
    return driver != nullptr;
}

bool FluidOutput::failed() const
{
    std::lock_guard lock(mutex);
    return openFailed;
}

fluid_audio_driver_t *FluidOutput::openDevice()
{
    if (fluid_settings_setstr(settings, "audio.alsa.device", "default") != FLUID_OK)
        qCInfo(lcFluid, "cannot choose the ALSA device \"default\"");
    for (const char *name : drivers) {
        if (fluid_settings_setstr(settings, "audio.driver", name) != FLUID_OK) {
            qCInfo(lcFluid, "this FluidSynth has no %s driver", name);
            continue;
        }
        // When a driver is accepted but fails to open, the next one is tried.
        if (fluid_audio_driver_t *device = new_fluid_audio_driver2(settings, render, data)) {
            qCDebug(lcFluid, "playing through %s", name);
            return device;
        }
    }
    return nullptr;
}

void FluidOutput::run()
{
    std::unique_lock lock(mutex);
    while (!quit) {
        if (wanted && !driver && !openFailed) {
            // Opening may block for long (a sound server that never answers), so it runs unlocked;
            // the device's thread starts rendering at once.
            lock.unlock();
            fluid_audio_driver_t *device = openDevice();
            lock.lock();
            driver = device;
            if (!device) {
                openFailed = true;
                FluidLog::reportSilence("sound device");
            }
        } else if (driver && !wanted && std::chrono::steady_clock::now() >= idleSince + rest) {
            fluid_audio_driver_t *device = std::exchange(driver, nullptr);
            lock.unlock();
            // Deleting unlocked keeps setWanted and isOpen from waiting on the device.
            delete_fluid_audio_driver(device);
            lock.lock();
        } else if (driver && !wanted) {
            wake.wait_until(lock, idleSince + rest);
        } else {
            // Also reached after a failed opening.
            wake.wait(lock);
        }
    }
    if (driver) {
        fluid_audio_driver_t *device = std::exchange(driver, nullptr);
        lock.unlock();
        delete_fluid_audio_driver(device);
    }
}
