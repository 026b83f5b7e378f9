#pragma once

#include <fluidsynth.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

/** The audio device: opened on its own thread while something plays, closed again after a short rest. */
class FluidOutput {
public:
    /** Drives `render(data, ...)` from the desktop's sound server or ALSA, using `settings`. */
    FluidOutput(fluid_settings_t *settings, fluid_audio_func_t render, void *data);
    /** Closes the device and ends the thread. */
    ~FluidOutput();

    /** Asks for the device while `wanted`; without it the device closes after a rest. */
    void setWanted(bool wanted);
    /** Whether the device is open now. */
    bool isOpen() const;
    /** Whether no device could be opened; the program then plays silently. */
    bool failed() const;

    /** How long the device stays open after the last tune stopped. */
    static constexpr std::chrono::milliseconds rest{1500};

private:
    void run();
    fluid_audio_driver_t *openDevice();

    fluid_settings_t *settings;
    fluid_audio_func_t render;
    void *data;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool wanted = false;
    bool quit = false;
    bool openFailed = false;
    std::chrono::steady_clock::time_point idleSince;
    fluid_audio_driver_t *driver = nullptr;
    std::thread thread;
};
