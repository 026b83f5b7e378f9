#pragma once

#include "sound/audiooutput.h"
#include "sound/soundpull.h"

#include <fluidsynth.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class Mixer;

/** Plays the mixer's sound through ALSA's "default" device, for machines without a sound server:
    the device is opened on a thread of its own while something sounds and closed after a rest;
    the device's thread pulls the sound through SoundPull, never waiting for a tune's sound. */
class AlsaOutput final : public AudioOutput {
public:
    /** Tries the device once; null when there is none. */
    static std::unique_ptr<AlsaOutput> open(Mixer &mixer);
    /** Closes the device and ends the thread. */
    ~AlsaOutput() override;

    void refresh() override;
    void moreSound() override {}
    qint64 playedFrame() const override { return puller.playedFrame(); }
    bool isOpen() const override;

private:
    explicit AlsaOutput(Mixer &mixer);
    void run();
    void setWanted(bool wanted);
    fluid_audio_driver_t *openDevice();
    static int pull(void *output, int frames, int nfx, float *fx[], int nout, float *out[]);

    fluid_settings_t *settings;
    /** The device's thread pulls its sound here; it is heard a device buffer later. */
    SoundPull puller;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool wanted = false;
    bool quit = false;
    std::chrono::steady_clock::time_point idleSince;
    fluid_audio_driver_t *driver = nullptr;
    std::thread thread;
};
