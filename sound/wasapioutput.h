#pragma once

#include "sound/audiooutput.h"

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

class Mixer;
struct IMMDevice;
typedef void *HANDLE;

/** Plays the mixer's sound through Windows' default output device, in WASAPI's shared mode: a thread
    of its own opens a stream while something sounds, fills it each time the device asks (event-driven),
    and closes it after a rest. */
class WasapiOutput final : public AudioOutput {
public:
    /** Looks for the default output device once; null when there is none. */
    static std::unique_ptr<WasapiOutput> open(Mixer &mixer);
    /** Closes the stream and ends the thread. */
    ~WasapiOutput() override;

    void refresh() override;
    void moreSound() override {}
    qint64 playedFrame() const override { return played; }
    bool isOpen() const override { return streaming; }

    /** How long the stream stays open after the last sound. */
    static constexpr std::chrono::milliseconds rest{1500};

private:
    class Stream;

    explicit WasapiOutput(Mixer &mixer);
    void run(std::promise<bool> found);
    void play(IMMDevice &device);
    bool fill(Stream &stream);
    void setWanted(bool wanted);

    Mixer &mixer;
    /** The next frame to hand to the device, and the frame heard now (what the device still holds earlier). */
    qint64 cursor = 0;
    std::atomic<qint64> played{0};
    std::atomic_bool streaming{false};

    std::mutex mutex;
    bool wanted = false;
    bool quit = false;
    std::chrono::steady_clock::time_point idleSince;
    /** Wakes the thread for a command or to end; the device's own event wakes it for sound. */
    HANDLE wake;
    std::thread thread;
};
