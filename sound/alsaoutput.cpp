#include "sound/alsaoutput.h"

#include "sound/soundlog.h"
#include "sound/frames.h"

namespace {
// A large buffer: a command is heard within about 90 ms, and the device wakes us 20 times a second.
constexpr int periodSize = 2048;
constexpr int periods = 2;
}

AlsaOutput::AlsaOutput(Mixer &mixer)
    : settings(new_fluid_settings()), puller(mixer, SoundPull::Missing::Silence, periodSize * periods)
{
}

std::unique_ptr<AlsaOutput> AlsaOutput::open(Mixer &mixer)
{
    std::unique_ptr<AlsaOutput> output(new AlsaOutput(mixer));
    if (!output->settings)
        return nullptr;
    // A trial opening tells whether there is a device at all; it closes again after the rest.
    fluid_audio_driver_t *device = output->openDevice();
    if (!device)
        return nullptr;
    output->driver = device;
    output->idleSince = std::chrono::steady_clock::now();
    output->thread = std::thread(&AlsaOutput::run, output.get());
    return output;
}

AlsaOutput::~AlsaOutput()
{
    if (thread.joinable()) {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }
    if (settings)
        delete_fluid_settings(settings);
}

void AlsaOutput::refresh() { setWanted(true); }

void AlsaOutput::setWanted(bool value)
{
    {
        std::lock_guard lock(mutex);
        if (wanted == value)
            return;
        wanted = value;
        idleSince = std::chrono::steady_clock::now();
    }
    wake.notify_all();
}

bool AlsaOutput::isOpen() const
{
    std::lock_guard lock(mutex);
    return driver != nullptr;
}

fluid_audio_driver_t *AlsaOutput::openDevice()
{
    // ALSA's "default" device shares the card with other programs, where a "hw:" device would take it for itself.
    if (fluid_settings_setstr(settings, "audio.driver", "alsa") != FLUID_OK
        || fluid_settings_setstr(settings, "audio.alsa.device", "default") != FLUID_OK
        || fluid_settings_setnum(settings, "synth.sample-rate", Frames::sampleRate) != FLUID_OK
        || fluid_settings_setint(settings, "audio.period-size", periodSize) != FLUID_OK
        || fluid_settings_setint(settings, "audio.periods", periods) != FLUID_OK) {
        qCDebug(lcSound, "this FluidSynth has no ALSA driver");
        return nullptr;
    }
    return new_fluid_audio_driver2(settings, pull, this);
}

int AlsaOutput::pull(void *data, int frames, int, float *[], int nout, float *out[])
{
    if (nout < 2)
        return FLUID_FAILED;
    auto *output = static_cast<AlsaOutput *>(data);
    output->puller.pull(out[0], out[1], frames);
    if (output->puller.idle())
        output->setWanted(false);
    return FLUID_OK;
}

void AlsaOutput::run()
{
    std::unique_lock lock(mutex);
    while (!quit) {
        if (wanted && !driver) {
            // Opening may block for long (an ALSA device routed to a server that never answers), so it runs unlocked.
            lock.unlock();
            fluid_audio_driver_t *device = openDevice();
            lock.lock();
            driver = device;
            if (!device) {
                SoundLog::reportSilence("sound device");
                wake.wait(lock, [this] { return quit; });
            }
        } else if (driver && !wanted && std::chrono::steady_clock::now() >= idleSince + rest) {
            fluid_audio_driver_t *device = std::exchange(driver, nullptr);
            lock.unlock();
            delete_fluid_audio_driver(device);
            lock.lock();
        } else if (driver && !wanted) {
            wake.wait_until(lock, idleSince + rest);
        } else {
            wake.wait(lock);
        }
    }
    if (driver) {
        fluid_audio_driver_t *device = std::exchange(driver, nullptr);
        lock.unlock();
        delete_fluid_audio_driver(device);
    }
}
