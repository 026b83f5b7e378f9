#pragma once

#include "sound/frames.h"

#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

/** One tune's sound as 16-bit stereo frames, filled by the renderer while the outputs read it.
    A short tune is kept whole. A long one keeps its first frames for good, so that it restarts
    at once, and the rest in a ring of a few seconds that the renderer fills ahead of its readers. */
class TunePcm {
public:
    /** Where a tune's frames are kept: the first `headFrames` for good, the later ones in a ring
        of `ringFrames` (none when the head holds the whole tune). */
    struct Layout {
        qint64 headFrames = 0;
        qint64 ringFrames = 0;
    };
    /** The layout for a tune that sounds for at most `frames` frames, its ringing-out included. */
    static Layout layoutFor(qint64 frames);

    // For the renderer.
    /** The tune lasts `lengthMs` (`lengthFrames` frames) and keeps its frames as `layout` says. */
    void describe(qint64 lengthMs, qint64 lengthFrames, Layout layout);
    /** Keeps the frames [index, index + frames) of `samples` that are not kept yet; earlier frames
        of the ring go. Frames that are kept already, or lie before the ring's start, are dropped. */
    void store(qint64 index, const qint16 *samples, qint64 frames);
    /** The ring holds nothing and takes frames from the readers' demand on: its earlier sound is gone. */
    void emptyRing();
    /** The tune's sound, ringing out included, ends after `frames` frames. */
    void setSoundEnd(qint64 frames);
    /** The first frame past the head that readers need. */
    qint64 demanded() const;
    /** The first frame not kept yet, from which the renderer goes on. */
    qint64 firstMissing() const;
    /** The frame up to which the ring is to be filled: readers ask for the frames after demand(). */
    qint64 ringGoal() const;
    /** Whether the ring must be filled anew from its start, since readers went back before it. */
    bool ringLost() const;
    /** Whether the renderer should go on: a whole tune is not made yet, or the ring is lost or has room for a good part of it. */
    bool wantsRendering() const;
    /** Runs `call` whenever a reader's demand makes wantsRendering() true; until detached. */
    void onWant(std::function<void()> call);
    /** No more frames will come. */
    void finish();

    // For the readers.
    /** Length of the tune in milliseconds; 0 until known, and for a file with nothing to play. */
    qint64 lengthMs() const { return length.load(std::memory_order_acquire); }
    /** Frames from the start to the tune's end, where its end is reported; 0 until known. */
    qint64 lengthFrames() const { return endFrame.load(std::memory_order_acquire); }
    /** Whether the renderer is done for good: frames it has not made are silence. */
    bool finished() const { return done.load(std::memory_order_acquire); }
    /** Frames that sound in all (the tune and its ringing out, at least its length); Frames::notYet until the renderer got there. */
    qint64 soundingFrames() const;
    /** Frames kept for good from the start: the whole tune unless it is long. */
    qint64 headFrames() const;
    /** How many frames from `index` on can be read now, one after the other. */
    qint64 readableAt(qint64 index) const;
    /** Copies up to `frames` frames from `index` on into `out` while they can be read; returns how many it copied. */
    qint64 read(qint64 index, qint64 frames, qint16 *out) const;
    /** Readers need the frames from `frame` on (and keep those after it until they move on). */
    void demand(qint64 frame);
    /** Whether the frame `index`, if it cannot be read yet, is still to come: the renderer is not
        done, the tune sounds there and no other reader holds the ring away from it. */
    bool isComing(qint64 index) const;
    /** Blocks until `frames` frames from `index` on are readable or the rest of them is not coming. */
    void waitFor(qint64 index, qint64 frames) const;

private:
    qint64 readableLocked(qint64 index) const;
    bool comingLocked(qint64 index) const;
    qint64 goalLocked() const;
    bool wantsLocked() const;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::atomic<qint64> length{0};
    std::atomic<qint64> endFrame{0};
    std::atomic<bool> done{false};
    // The members below belong to the lock.
    Layout layout;
    std::vector<qint16> head;
    std::vector<qint16> ring;
    /** Frames of the head made so far. */
    qint64 headMade = 0;
    /** The ring holds the frames [ringFrom, ringTo). */
    qint64 ringFrom = 0;
    qint64 ringTo = 0;
    /** The first frame past the head that readers still need. */
    qint64 wanted = 0;
    qint64 soundEnd = Frames::notYet;
    std::function<void()> want;
};
