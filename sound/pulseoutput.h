#pragma once

#include "sound/audiooutput.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

class Mixer;

/** Plays the mixer's sound through the desktop's sound server (libpulse): about two seconds queued
    in the server, a few milliseconds in the device, and the queue rewritten from the first frame
    that a command changes, at the earliest from the server's read position. A tune whose sound is
    still being made is waited for while the server holds enough (the rule is in soundengine.h).
    While the server is away the timeline runs on by the wall clock, silently, and libpulse waits
    for the server to come back. */
class PulseOutput final : public AudioOutput {
public:
    /** Connects to the sound server within `timeout`; null when there is none that answers. */
    static std::unique_ptr<PulseOutput> connect(Mixer &mixer, std::chrono::milliseconds timeout);
    /** Closes the stream and the connection. */
    ~PulseOutput() override;

    void refresh() override;
    void moreSound() override;
    qint64 playedFrame() const override;
    bool isOpen() const override;

    /** Times the server ran out of sound to play since the connection. */
    int underruns() const { return underflows; }
    /** How much sound the server's device held at the last timing update. */
    std::chrono::microseconds deviceLatency() const;

    /** How much the server keeps queued. */
    static constexpr std::chrono::milliseconds queued{2000};
    /** The server asks for more when this much can be written; just under half the queue keeps the device's share small. */
    static constexpr std::chrono::milliseconds request{970};

private:
    explicit PulseOutput(Mixer &mixer);

    // These run on the main loop's thread or with its lock held.
    bool newContext(pa_context_flags_t flags);
    void openStream();
    void closeStream();
    void rewriteSoon();
    void rewrite();
    /** Mixes and writes `frames` frames from `at` on, at that place in the stream; returns how many it wrote. */
    qint64 write(qint64 at, qint64 frames);
    /** Tells of a failed write, once until a write succeeds again. */
    void writeFailed();
    void fill(size_t bytes);
    void dropStream();
    void watch();
    qint64 heardFrame() const;
    /** The first frame that the server has not taken, and a margin for a write's travel. */
    qint64 readPoint() const;
    void setTimer(pa_usec_t delay);
    void waitForServer();
    void serverLost();
    void serverBack();
    void playSilently();

    static void contextChanged(pa_context *context, void *self);
    static void streamChanged(pa_stream *stream, void *self);
    static void writeRequested(pa_stream *stream, size_t bytes, void *self);
    static void underflowed(pa_stream *stream, void *self);
    static void timingUpdated(pa_stream *stream, int success, void *self);
    static void timerFired(pa_mainloop_api *api, pa_time_event *event, const struct timeval *tv, void *self);

    Mixer &mixer;
    pa_threaded_mainloop *loop = nullptr;
    pa_context *context = nullptr;
    pa_stream *stream = nullptr;
    pa_time_event *timer = nullptr;
    /** The stream's write index, in frames. */
    qint64 written = 0;
    /** Up to here the server still holds sound mixed before the last change. */
    qint64 staleUntil = 0;
    /** The frame heard when the timeline was last looked at. */
    qint64 lastPlayed = 0;
    /** The frame at which the last rewrite that put commands on the timeline put them. */
    qint64 commandsAt = 0;
    /** Whether the server answered once; only then does losing it count. */
    bool served = false;
    /** Whether the current context reached a server's socket. */
    bool reached = false;
    /** While the server is away: since when, by the real-time clock. */
    std::optional<pa_usec_t> awaySince;
    /** The frame heard when the server went away. */
    qint64 awayFrom = 0;
    /** When the stream may close, while nothing sounds. */
    std::optional<pa_usec_t> restUntil;
    /** The last fill stopped short to wait for a tune's sound. */
    bool awaitingSound = false;
    /** Writes have failed since the last one that went through. */
    bool failing = false;
    std::atomic<int> underflows{0};
};
