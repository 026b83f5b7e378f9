/*
 * Fills an output's buffer. With Missing::Wait it first blocks until the renderer has made each
 * needed tune's sound. It then applies the pending commands at the buffer's first frame, mixes
 * interleaved 16-bit stereo, splits it into float channels, and moves `next` and the mixer's
 * timeline on.
 */
#include "sound/soundpull.h"

#include "sound/mixer.h"

#include <algorithm>

SoundPull::SoundPull(Mixer &mixer, Missing missing, qint64 latency,
                     std::function<void(const std::shared_ptr<TunePcm> &)> hurry)
    : mixer(mixer), missing(missing), latency(latency), hurry(std::move(hurry))
{
}

void SoundPull::pull(float *left, float *right, int frames)
{
    const qint64 from = next;
    if (missing == Missing::Wait)
        waitForSound(from, frames);
    mixer.applyCommandsAt(from);
    mixed.resize(size_t(frames * Frames::channels));
    mixer.mix(from, frames, mixed.data());
    for (int i = 0; i < frames; ++i) {
        left[i] = mixed[size_t(2 * i)] / 32768.0f;
        right[i] = mixed[size_t(2 * i + 1)] / 32768.0f;
    }
    next = from + frames;
    mixer.advance(playedFrame());
}

void SoundPull::waitForSound(qint64 from, int frames)
{
    for (const Mixer::Need &need : mixer.needed(from, frames)) {
        hurry(need.pcm);
        need.pcm->waitFor(need.first, need.frames);
    }
}

// Until `latency` frames are pulled nothing has been heard yet, so the frame heard stays at 0;
// e.g. latency 512 and next 300 give 0, next 800 gives 288.
qint64 SoundPull::playedFrame() const { return std::max<qint64>(0, next - latency); }

bool SoundPull::idle() const { return mixer.idle(playedFrame()); }
