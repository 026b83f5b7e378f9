#include "sound/pulseoutput.h"

#include "sound/soundlog.h"
#include "sound/mixer.h"
#include "sound/frames.h"

#include <algorithm>

namespace {

using namespace std::chrono_literals;

constexpr qint64 frameBytes = Frames::channels * sizeof(qint16);
// New sound goes just after the server's read index: the device has not taken it yet, so
// nothing needs to be taken back from the device.
constexpr qint64 marginFrames = Frames::in(2ms);
constexpr qint64 maxTransportFrames = Frames::in(20ms);
constexpr qint64 leadInFrames = Frames::in(30ms);
// The first 20 ms of new sound go at once, in a small message of their own; what replaces queued sound
// follows at once, anything further on request.
constexpr qint64 firstFrames = Frames::in(20ms);
// Sound that the server takes within this is written even where a tune's sound is still missing.
constexpr qint64 urgentFrames = Frames::in(100ms);
// A tune starts once this much of its sound is made, so that the renderer stays ahead of the server.
constexpr qint64 startFrames = 3 * urgentFrames;
// While a tune's sound is still being rendered, or only rings out, the end watch looks again this often.
constexpr pa_usec_t pollUsec = 250 * PA_USEC_PER_MSEC;
// After a failed write the stream is written again this much later.
constexpr pa_usec_t retryUsec = 20 * PA_USEC_PER_MSEC;

uint32_t bytesIn(std::chrono::milliseconds duration)
{
    return uint32_t(Frames::in(duration) * frameBytes);
}

// libpulse counts time in microseconds.
qint64 framesIn(pa_usec_t usec) { return Frames::in(std::chrono::microseconds(usec)); }
pa_usec_t usecIn(qint64 frames) { return pa_usec_t(Frames::duration<std::chrono::microseconds>(frames).count()); }

/** Holds the threaded main loop's lock for a scope. */
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop *loop) : loop(loop) { pa_threaded_mainloop_lock(loop); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop); }
    LoopLock(const LoopLock &) = delete;
    LoopLock &operator=(const LoopLock &) = delete;

private:
    pa_threaded_mainloop *loop;
};

/** The end of the wait for a server's first answer. */
struct Deadline {
    pa_threaded_mainloop *loop;
    bool over = false;

    static void passed(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
    {
        auto *deadline = static_cast<Deadline *>(self);
        deadline->over = true;
        pa_threaded_mainloop_signal(deadline->loop, 0);
    }
};

pa_proplist *gameProperties()
{
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, SoundLog::program().constData());
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "game");
    return properties;
}

} // namespace

PulseOutput::PulseOutput(Mixer &mixer) : mixer(mixer) {}

std::unique_ptr<PulseOutput> PulseOutput::connect(Mixer &mixer, std::chrono::milliseconds timeout)
{
    std::unique_ptr<PulseOutput> output(new PulseOutput(mixer));
    output->loop = pa_threaded_mainloop_new();
    if (!output->loop || pa_threaded_mainloop_start(output->loop) < 0)
        return nullptr;
    pa_context_state_t state;
    {
        LoopLock lock(output->loop);
        // At start a missing server fails at once, so that ALSA can take over.
        if (!output->newContext(PA_CONTEXT_NOAUTOSPAWN)) {
            qCDebug(lcSound, "no sound server: %s", pa_strerror(pa_context_errno(output->context)));
            return nullptr;
        }
        // A server that takes the connection and never answers keeps the context connecting: a timer ends
        // the wait. Both the context's changes and the timer wake this thread through the loop's signal.
        Deadline deadline{output->loop};
        const auto usec = pa_usec_t(std::chrono::duration_cast<std::chrono::microseconds>(timeout).count());
        pa_time_event *alarm = pa_context_rttime_new(output->context, pa_rtclock_now() + usec, Deadline::passed, &deadline);
        while ((state = pa_context_get_state(output->context)) != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state)
               && !deadline.over)
            pa_threaded_mainloop_wait(output->loop);
        if (alarm)
            pa_threaded_mainloop_get_api(output->loop)->time_free(alarm);
        if (state == PA_CONTEXT_READY) {
            output->served = true;
            output->timer = pa_context_rttime_new(output->context, PA_USEC_INVALID, timerFired, output.get());
        }
    }
    if (state != PA_CONTEXT_READY) {
        qCDebug(lcSound, "the sound server did not answer");
        return nullptr;
    }
    return output;
}

bool PulseOutput::newContext(pa_context_flags_t flags)
{
    if (context) {
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(std::exchange(context, nullptr));
    }
    reached = false;
    pa_proplist *properties = gameProperties();
    context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), SoundLog::program().constData(), properties);
    pa_proplist_free(properties);
    if (!context)
        return false;
    pa_context_set_state_callback(context, contextChanged, this);
    return pa_context_connect(context, nullptr, flags, nullptr) >= 0;
}

PulseOutput::~PulseOutput()
{
    if (!loop)
        return;
    {
        LoopLock lock(loop);
        if (stream)
            closeStream();
        if (timer)
            pa_threaded_mainloop_get_api(loop)->time_free(timer);
        if (context) {
            pa_context_set_state_callback(context, nullptr, nullptr);
            pa_context_disconnect(context);
        }
    }
    pa_threaded_mainloop_stop(loop);
    if (context)
        pa_context_unref(context);
    pa_threaded_mainloop_free(loop);
}

void PulseOutput::refresh()
{
    LoopLock lock(loop);
    if (awaySince) {
        // Where libpulse cannot wait for the server (its address is given, or there is no session
        // bus), each command tries once more.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
            newContext(pa_context_flags_t(PA_CONTEXT_NOAUTOSPAWN | PA_CONTEXT_NOFAIL));
        playSilently();
        return;
    }
    if (pa_context_get_state(context) != PA_CONTEXT_READY)
        return;
    if (!stream)
        openStream();
    else if (pa_stream_get_state(stream) == PA_STREAM_READY)
        rewriteSoon();
}

void PulseOutput::moreSound()
{
    LoopLock lock(loop);
    if (awaySince) {
        playSilently();
        return;
    }
    if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY)
        return;
    if (mixer.waiting())
        rewriteSoon();
    else
        fill(pa_stream_writable_size(stream));
}

qint64 PulseOutput::playedFrame() const
{
    LoopLock lock(loop);
    return heardFrame();
}

std::chrono::microseconds PulseOutput::deviceLatency() const
{
    LoopLock lock(loop);
    const pa_timing_info *timing = stream ? pa_stream_get_timing_info(stream) : nullptr;
    return std::chrono::microseconds(timing ? timing->sink_usec : 0);
}

bool PulseOutput::isOpen() const
{
    LoopLock lock(loop);
    return stream != nullptr;
}

void PulseOutput::openStream()
{
    const pa_sample_spec format{PA_SAMPLE_S16LE, Frames::sampleRate, Frames::channels};
    pa_proplist *properties = gameProperties();
    stream = pa_stream_new_with_proplist(context, SoundLog::program().constData(), &format, nullptr, properties);
    pa_proplist_free(properties);
    if (!stream) {
        qCDebug(lcSound, "cannot make a sound stream: %s", pa_strerror(pa_context_errno(context)));
        return;
    }
    pa_stream_set_state_callback(stream, streamChanged, this);
    pa_stream_set_write_callback(stream, writeRequested, this);
    pa_stream_set_underflow_callback(stream, underflowed, this);
    // Start at once (no prebuffering) and let the server size the device's buffer from these.
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = bytesIn(queued);
    attributes.prebuf = 0;
    attributes.minreq = bytesIn(request);
    attributes.fragsize = uint32_t(-1);
    const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING
                                         | PA_STREAM_AUTO_TIMING_UPDATE);
    written = 0;
    staleUntil = 0;
    lastPlayed = 0;
    commandsAt = 0;
    restUntil.reset();
    if (pa_stream_connect_playback(stream, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
        qCDebug(lcSound, "cannot play a sound stream: %s", pa_strerror(pa_context_errno(context)));
        closeStream();
    }
}

void PulseOutput::closeStream()
{
    dropStream();
    // A stream lost while something sounded takes it up again where it stood.
    mixer.restartTimeline(lastPlayed);
    restUntil.reset();
}

void PulseOutput::dropStream()
{
    awaitingSound = false;
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(std::exchange(stream, nullptr));
}

void PulseOutput::rewriteSoon()
{
    // The read index must be fresh: the update's answer brings it.
    if (pa_operation *operation = pa_stream_update_timing_info(stream, timingUpdated, this))
        pa_operation_unref(operation);
}

qint64 PulseOutput::readPoint() const
{
    const pa_timing_info *timing = pa_stream_get_timing_info(stream);
    // The read index can lag behind what the device has taken (at a stream's start it still reads
    // 0): what is heard now plus what the device holds is where it has read to at least.
    qint64 point = heardFrame() + (timing ? framesIn(timing->sink_usec) : 0);
    if (timing && !timing->read_index_corrupt)
        point = std::max(point, timing->read_index / frameBytes);
    // The write travels as long as the update came back; on a busy machine that is longer.
    const qint64 transport = timing ? framesIn(timing->transport_usec) : 0;
    return point + marginFrames + std::min(2 * transport, maxTransportFrames);
}

void PulseOutput::rewrite()
{
    lastPlayed = heardFrame();
    // The margin for the write's travel changes from one rewrite to the next: commands given later
    // never take effect before those given earlier, so that a tune started after another one was
    // stopped begins where that one gives way, not under its last notes.
    const qint64 at = std::max(readPoint(), commandsAt);
    staleUntil = std::max(staleUntil, written);
    const quint64 placedBefore = mixer.placements();
    const qint64 changed = mixer.applyCommandsAt(at, startFrames);
    // Only commands that took their place bind later ones: a new stream's read point runs far ahead
    // for a moment, and a tune not made yet would otherwise start that much later.
    if (mixer.placements() != placedBefore)
        commandsAt = at;
    // Commands that changed nothing queued leave it to the fills, which never write ahead of the
    // sound made so far: writing here would put silence into a tune still being made.
    if (changed >= written) {
        fill(0);
        return;
    }
    // What is queued before the first changed frame stays: only what follows is written again.
    const qint64 from = std::max(at, changed);
    // The new sound goes out whole, whatever of it is still being made.
    const qint64 frames = mixer.mixable(from, firstFrames, from + firstFrames);
    written = from + write(from, frames);
    if (written < from + frames) {
        // Written again on a later timer, from where the stream really stands.
        awaitingSound = true;
        watch();
        return;
    }
    fill(0);
}

qint64 PulseOutput::write(qint64 at, qint64 frames)
{
    qint64 done = 0;
    while (done < frames) {
        void *data = nullptr;
        size_t bytes = size_t((frames - done) * frameBytes);
        if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data || bytes < size_t(frameBytes)) {
            if (data)
                pa_stream_cancel_write(stream);
            writeFailed();
            return done;
        }
        const qint64 count = std::min<qint64>(frames - done, qint64(bytes) / frameBytes);
        mixer.mix(at + done, count, static_cast<qint16 *>(data));
        // The first piece goes where it belongs, whatever became of earlier writes; the others follow it.
        const bool first = done == 0;
        if (pa_stream_write(stream, data, size_t(count * frameBytes), nullptr, first ? (at + done) * frameBytes : 0,
                            first ? PA_SEEK_ABSOLUTE : PA_SEEK_RELATIVE) < 0) {
            writeFailed();
            return done;
        }
        done += count;
    }
    failing = false;
    return done;
}

void PulseOutput::writeFailed()
{
    if (!std::exchange(failing, true))
        qCWarning(lcSound, "cannot write to the sound stream (%s): writing again later",
                  pa_strerror(pa_context_errno(context)));
}

void PulseOutput::fill(size_t bytes)
{
    // A new stream's first write starts what waits, after a short lead-in: when a stream joins a
    // device that is already running, the server takes back what the device holds, and a device
    // that cannot take back (or its monitor) would lose the beginning of the sound.
    if (written == 0)
        mixer.applyCommandsAt(leadInFrames, startFrames);
    // Sound still queued from before a change is replaced as far as the new sound is made, without
    // waiting for the server to ask: it asks only once its queue runs low, and a busy machine answers
    // late, so that the old sound would be heard after the first new piece.
    const qint64 asked = std::max(qint64(bytes) / frameBytes, staleUntil - written);
    // A tune whose sound is still being made is waited for while the server has enough queued.
    const qint64 frames = mixer.mixable(written, asked, readPoint() + 2 * urgentFrames);
    const qint64 wrote = write(written, frames);
    written += wrote;
    awaitingSound = wrote < asked;
    watch();
}

qint64 PulseOutput::heardFrame() const
{
    if (awaySince)
        return awayFrom + framesIn(pa_rtclock_now() - *awaySince);
    pa_usec_t usec = 0;
    if (stream && pa_stream_get_state(stream) == PA_STREAM_READY && pa_stream_get_time(stream, &usec) == 0)
        return framesIn(usec);
    return lastPlayed;
}

void PulseOutput::setTimer(pa_usec_t delay)
{
    pa_context_rttime_restart(context, timer, pa_rtclock_now() + delay);
}

void PulseOutput::watch()
{
    if (!awaySince && (!stream || pa_stream_get_state(stream) != PA_STREAM_READY))
        return;
    const qint64 played = lastPlayed = heardFrame();
    const std::optional<qint64> next = mixer.advance(played);
    if (!mixer.idle(played)) {
        restUntil.reset();
        pa_usec_t delay = next ? usecIn(*next - played) : pollUsec;
        // Awaited sound is topped up with silence before the queue runs low.
        if (awaitingSound && stream)
            delay = std::min(delay, usecIn(std::max<qint64>(written - urgentFrames - readPoint(), 0)));
        // A stream that refuses writes is written again soon, though not at once: waiting until the
        // queue runs low would leave a busy machine too little time to fill it.
        if (failing)
            delay = retryUsec;
        setTimer(std::clamp<pa_usec_t>(delay, PA_USEC_PER_MSEC, pollUsec * 4));
        return;
    }
    // Without a server there is no stream to rest: nothing runs until the next command.
    if (awaySince)
        return;
    const pa_usec_t now = pa_rtclock_now();
    if (!restUntil) {
        restUntil = now + pa_usec_t(std::chrono::microseconds(rest).count());
        setTimer(*restUntil - now);
    } else if (now >= *restUntil) {
        // Silence costs the server as much as sound: the stream goes until something plays again.
        closeStream();
    } else {
        setTimer(*restUntil - now);
    }
}

void PulseOutput::waitForServer()
{
    // A failed context stays failed: a new one waits for the server to appear (libpulse learns of it
    // on the session bus), without polling.
    if (!newContext(pa_context_flags_t(PA_CONTEXT_NOAUTOSPAWN | PA_CONTEXT_NOFAIL)))
        qCDebug(lcSound, "cannot wait for the sound server: %s", pa_strerror(pa_context_errno(context)));
}

void PulseOutput::serverLost()
{
    qWarning("%s: the sound server went away, playing on silently", SoundLog::program().constData());
    // The stream still tells what was heard last; from there the timeline runs on by the clock.
    awayFrom = heardFrame();
    awaySince = pa_rtclock_now();
    if (stream)
        dropStream();
    restUntil.reset();
    waitForServer();
    watch();
}

void PulseOutput::serverBack()
{
    qWarning("%s: the sound server is back", SoundLog::program().constData());
    lastPlayed = heardFrame();
    awaySince.reset();
    // What sounds now goes on in a new stream from where the timeline stands; what ended meanwhile
    // has been reported and stays ended.
    mixer.restartTimeline(lastPlayed);
    if (mixer.waiting())
        openStream();
}

void PulseOutput::playSilently()
{
    // Tunes start and end on the clock's timeline as if heard, so that the game goes on.
    mixer.applyCommandsAt(heardFrame());
    watch();
}

void PulseOutput::contextChanged(pa_context *context, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    // connect() waits for the first answer.
    pa_threaded_mainloop_signal(output->loop, 0);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_AUTHORIZING:
        output->reached = true;
        break;
    case PA_CONTEXT_READY:
        if (output->awaySince)
            output->serverBack();
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        qCDebug(lcSound, "no connection to the sound server: %s", pa_strerror(pa_context_errno(context)));
        // Before the first answer the caller of connect() decides. A waiting context that reached
        // a socket met a server in its last moments (its socket still takes connections while it
        // dies) and waits again; one that failed without reaching any could not wait, and the next
        // command tries again.
        if (output->served && !output->awaySince)
            output->serverLost();
        else if (output->awaySince && output->reached)
            output->waitForServer();
        break;
    default:
        break;
    }
}

void PulseOutput::streamChanged(pa_stream *stream, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    switch (pa_stream_get_state(stream)) {
    case PA_STREAM_READY:
        // Commands given while the stream connected, after its first write.
        if (output->mixer.waiting())
            output->rewriteSoon();
        break;
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        qCDebug(lcSound, "the sound stream ended: %s", pa_strerror(pa_context_errno(output->context)));
        output->closeStream();
        break;
    default:
        break;
    }
}

void PulseOutput::writeRequested(pa_stream *, size_t bytes, void *self)
{
    static_cast<PulseOutput *>(self)->fill(bytes);
}

void PulseOutput::underflowed(pa_stream *, void *self)
{
    ++static_cast<PulseOutput *>(self)->underflows;
}

void PulseOutput::timingUpdated(pa_stream *stream, int success, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    if (stream == output->stream && pa_stream_get_state(stream) == PA_STREAM_READY) {
        if (!success)
            qCDebug(lcSound, "no fresh timing from the sound server");
        output->rewrite();
    }
}

void PulseOutput::timerFired(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    if (output->awaitingSound && output->stream && pa_stream_get_state(output->stream) == PA_STREAM_READY)
        output->fill(pa_stream_writable_size(output->stream));
    else
        output->watch();
}
