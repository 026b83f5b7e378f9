/*
 * Keeps one tune's frames under one mutex: a head vector that grows as frames come and, for a long
 * tune, a fixed ring addressed by (frame − headFrames) modulo its size. The renderer calls
 * describe(), then store() for each block, and setSoundEnd() or finish(); readers call read(),
 * demand() and waitFor(). demand() moves `wanted`, and the `want` callback wakes the renderer once
 * wantsLocked() holds. `changed` wakes waiters on every store, end and finish.
 */
#include "sound/tunepcm.h"

#include <algorithm>
#include <cstring>

namespace {
// Tunes up to this long are kept whole (about 13 MB at most); the game's own last a minute at most.
constexpr qint64 wholeFrames = Frames::in(std::chrono::seconds(75));
// A longer tune keeps this much of its beginning, enough to restart at once while the ring
// is filled anew, and this much around where it is read.
constexpr qint64 longHeadFrames = Frames::in(std::chrono::seconds(12));
constexpr qint64 longRingFrames = Frames::in(std::chrono::seconds(12));
// The renderer is woken once readers have moved on by this part of the ring, not for every block.
constexpr qint64 ringSlack = longRingFrames / 4;
}

// E.g. a 10-second tune is kept whole with no ring, while a 2-minute one gets a 12-second head and
// a 12-second ring; a negative length gives an empty layout.
TunePcm::Layout TunePcm::layoutFor(qint64 frames)
{
    if (frames <= wholeFrames)
        return {std::max<qint64>(frames, 0), 0};
    return {longHeadFrames, longRingFrames};
}

void TunePcm::describe(qint64 lengthMs, qint64 lengthFrames, Layout kept)
{
    {
        std::lock_guard lock(mutex);
        layout = kept;
        // The head grows as it is made, so that a tune that is abandoned early costs little.
        head.clear();
        head.reserve(size_t(kept.headFrames * Frames::channels));
        ring.assign(size_t(kept.ringFrames * Frames::channels), 0);
        headMade = 0;
        // The ring and the readers' demand both start right after the head, so a long tune's ring
        // fills on from there.
        ringFrom = ringTo = wanted = kept.headFrames;
    }
    endFrame.store(lengthFrames, std::memory_order_release);
    length.store(lengthMs, std::memory_order_release);
}

void TunePcm::store(qint64 index, const qint16 *samples, qint64 frames)
{
    {
        std::lock_guard lock(mutex);
        const qint64 end = index + frames;
        // Only a block that covers the head's next missing frame extends it; e.g. head 120 frames,
        // 100 made, block [80, 150): frames 100 to 119 are appended.
        if (index <= headMade && headMade < std::min(end, layout.headFrames)) {
            const qint64 from = headMade - index;
            const qint64 count = std::min(end, layout.headFrames) - headMade;
            head.insert(head.end(), samples + from * Frames::channels, samples + (from + count) * Frames::channels);
            headMade += count;
        }
        // The ring takes only frames past both its end and the head. A block starting beyond
        // ringTo would leave a gap, so the ring restarts empty at that block.
        if (layout.ringFrames > 0 && end > std::max(ringTo, layout.headFrames)) {
            qint64 at = std::max(index, layout.headFrames);
            if (at > ringTo)
                ringFrom = ringTo = at;
            at = ringTo;
            while (at < end) {
                // A write that wraps is split in two copies; e.g. ring 100, head 1000, at 1090: 10
                // frames go to slots 90 to 99 and the rest from slot 0.
                const qint64 slot = (at - layout.headFrames) % layout.ringFrames;
                const qint64 count = std::min(end - at, layout.ringFrames - slot);
                std::memcpy(ring.data() + slot * Frames::channels, samples + (at - index) * Frames::channels,
                            size_t(count * Frames::channels) * sizeof(qint16));
                at += count;
            }
            ringTo = end;
            // The oldest frames are overwritten, so the ring never claims more than ringFrames
            // frames.
            ringFrom = std::max(ringFrom, ringTo - layout.ringFrames);
        }
    }
    changed.notify_all();
}

void TunePcm::emptyRing()
{
    std::lock_guard lock(mutex);
    // Everything before `wanted` now counts as gone for reading and for wantsLocked(); the samples
    // stay in the vector but are no longer readable.
    ringFrom = ringTo = wanted;
}

void TunePcm::setSoundEnd(qint64 frames)
{
    {
        std::lock_guard lock(mutex);
        soundEnd = frames;
    }
    changed.notify_all();
}

qint64 TunePcm::demanded() const
{
    std::lock_guard lock(mutex);
    return wanted;
}

qint64 TunePcm::firstMissing() const
{
    std::lock_guard lock(mutex);
    return headMade < layout.headFrames ? headMade : ringTo;
}

qint64 TunePcm::goalLocked() const
{
    return std::min(wanted + layout.ringFrames, soundEnd);
}

bool TunePcm::wantsLocked() const
{
    if (finished())
        return false;
    // A whole tune is wanted until it is made.
    if (layout.ringFrames == 0)
        return true;
    const qint64 goal = goalLocked();
    // With a 12-second ring the slack is 3 s: when the goal is 10 s past ringTo, rendering goes
    // on; 1 s short, it waits, unless that second ends the sound.
    return wanted < ringFrom || (ringTo < goal && (goal - ringTo >= ringSlack || goal == soundEnd));
}

qint64 TunePcm::ringGoal() const
{
    std::lock_guard lock(mutex);
    return goalLocked();
}

bool TunePcm::ringLost() const
{
    std::lock_guard lock(mutex);
    return layout.ringFrames > 0 && wanted < ringFrom;
}

bool TunePcm::wantsRendering() const
{
    std::lock_guard lock(mutex);
    return wantsLocked();
}

void TunePcm::onWant(std::function<void()> call)
{
    std::lock_guard lock(mutex);
    want = std::move(call);
}

void TunePcm::finish()
{
    {
        std::lock_guard lock(mutex);
        // A tune abandoned early sounds for as much as was made, and at least its length.
        soundEnd = std::min(soundEnd, std::max(headMade, ringTo));
        want = nullptr;
        done.store(true, std::memory_order_release);
    }
    changed.notify_all();
}

qint64 TunePcm::soundingFrames() const
{
    std::lock_guard lock(mutex);
    // The length is a floor, so an end reported at lengthFrames lies within the sounding frames.
    return soundEnd == Frames::notYet ? Frames::notYet : std::max(soundEnd, lengthFrames());
}

qint64 TunePcm::headFrames() const
{
    std::lock_guard lock(mutex);
    return layout.headFrames;
}

qint64 TunePcm::readableLocked(qint64 index) const
{
    if (index < 0)
        return 0;
    if (index < headMade) {
        // A read from the head runs on into the ring only when the head is complete and the ring
        // still starts right after it; e.g. head 100 made, ring [100, 250): index 40 gives 210.
        const bool ringFollows = headMade == layout.headFrames && ringFrom == layout.headFrames;
        return (ringFollows ? ringTo : headMade) - index;
    }
    if (layout.ringFrames > 0 && index >= ringFrom && index < ringTo)
        return ringTo - index;
    return 0;
}

qint64 TunePcm::readableAt(qint64 index) const
{
    std::lock_guard lock(mutex);
    return readableLocked(index);
}

qint64 TunePcm::read(qint64 index, qint64 frames, qint16 *out) const
{
    std::lock_guard lock(mutex);
    const qint64 count = std::min(frames, readableLocked(index));
    qint64 at = index;
    while (at < index + count) {
        const qint16 *from;
        qint64 run;
        // Each run stops at the head's end or the ring's wrap, so every memcpy copies contiguous
        // samples.
        if (at < layout.headFrames) {
            from = head.data() + at * Frames::channels;
            run = layout.headFrames - at;
        } else {
            const qint64 slot = (at - layout.headFrames) % layout.ringFrames;
            from = ring.data() + slot * Frames::channels;
            run = layout.ringFrames - slot;
        }
        run = std::min(run, index + count - at);
        std::memcpy(out + (at - index) * Frames::channels, from, size_t(run * Frames::channels) * sizeof(qint16));
        at += run;
    }
    return count;
}

void TunePcm::demand(qint64 frame)
{
    std::function<void()> call;
    {
        std::lock_guard lock(mutex);
        // A whole tune has no ring to steer, so demand is ignored.
        if (layout.ringFrames == 0)
            return;
        // Frames inside the head are kept for good and never need the ring.
        wanted = std::max(frame, layout.headFrames);
        if (wantsLocked())
            call = want;
    }
    // Called after the lock is released, since the callback takes TuneRenderer's lock, which comes
    // before this one.
    if (call)
        call();
}

bool TunePcm::comingLocked(qint64 index) const
{
    const bool ended = soundEnd != Frames::notYet && index >= soundEnd;
    // Another reader may hold the ring elsewhere: then these frames do not come.
    const bool elsewhere = layout.ringFrames > 0 && index >= layout.headFrames
        && ((index < ringFrom && wanted > index) || index >= wanted + layout.ringFrames);
    return !finished() && !ended && !elsewhere;
}

bool TunePcm::isComing(qint64 index) const
{
    std::lock_guard lock(mutex);
    return comingLocked(index);
}

void TunePcm::waitFor(qint64 index, qint64 frames) const
{
    std::unique_lock lock(mutex);
    // The wait ends at the first frame that can neither be read nor is coming, so a finished tune
    // or a ring held elsewhere does not keep the puller blocked.
    changed.wait(lock, [&] {
        const qint64 readable = readableLocked(index);
        return readable >= frames || !comingLocked(index + readable);
    });
}
