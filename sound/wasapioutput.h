#pragma once

#include "sound/audiooutput.h"
#include "sound/soundpull.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class Mixer;
struct IMMDevice;
typedef void *HANDLE;

/** Plays the mixer's sound through Windows' default output device, in WASAPI's shared mode: a thread
    of its own opens a stream while something sounds, fills it through SoundPull each time the device
    asks (event-driven), never waiting for a tune's sound, and closes it after a rest. */
class WasapiOutput final : public AudioOutput {
public:
    /** Looks for the default output device once; null when there is none. */
    static std::unique_ptr<WasapiOutput> open(Mixer &mixer);
    /** Closes the stream and ends the thread. */
    ~WasapiOutput() override;

    void refresh() override;
    void moreSound() override {}
    qint64 playedFrame() const override { return puller.playedFrame(); }
    bool isOpen() const override { return streaming; }

private:
    class Stream;

    explicit WasapiOutput(Mixer &mixer);
    void run(std::promise<bool> found);
    void play(IMMDevice &device);
    bool fill(Stream &stream);
    void setWanted(bool wanted);

    /** The device's thread pulls its sound here; it is heard a device buffer later. */
    SoundPull puller;
    /** The pulled channels, before they are interleaved into the device's buffer. */
    std::vector<float> left, right;
    std::atomic_bool streaming{false};

    std::mutex mutex;
    bool wanted = false;
    bool quit = false;
    std::chrono::steady_clock::time_point idleSince;
    /** Wakes the thread for a command or to end; the device's own event wakes it for sound. */
    HANDLE wake;
    std::thread thread;
};
