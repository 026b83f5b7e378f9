#pragma once

#include "sound/tunepcm.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

/** One media player's tune in the mixer; all but the atomics and `pcm` belong to the mixer's lock and are
    read and written only through the Mixer. */
struct MixerTune {
    /** Called under the mixer's lock, on the output's thread, when what `generation` started was heard to its end. */
    std::function<void(quint64 generation)> ended;
    /** Counts the commands that change what plays, so that late news of an earlier generation is dropped. */
    std::atomic<quint64> generation{0};
    /** The tune's sound, shared with other players of the same file. */
    std::shared_ptr<TunePcm> pcm;

    bool open = false;
    bool playing = false;
    /** Someone restarts the tune at its end, so its beginning may be queued after its end. */
    bool restartExpected = false;
    /** Where the tune stands while it does not play, in milliseconds. */
    qint64 stoppedMs = 0;
};

/** The sound of all players on one timeline of frames: what each plays from which frame on, mixed. */
class Mixer {
public:
    /** Reports the ends of `tune` to `ended` until remove(). */
    void add(MixerTune &tune, std::function<void(quint64 generation)> ended);
    /** Silences `tune` and forgets it. */
    void remove(MixerTune &tune);

    /** Opens `tune` at its beginning; nothing is heard of it until play(). */
    void open(MixerTune &tune);
    // Commands; each returns whether what is to be heard changed, so that the output must refresh.
    bool play(MixerTune &tune, std::optional<qint64> fromMs);
    bool stop(MixerTune &tune, qint64 played);
    bool close(MixerTune &tune);
    /** Lets the tune's beginning be queued after its end, since someone restarts it there. */
    void expectRestart(MixerTune &tune);
    /** After the end of `tune` was reported: drops its queued beginning unless it was restarted. */
    bool settleEnd(MixerTune &tune);

    /** Length of `tune` in milliseconds; 0 while closed or unknown. */
    qint64 lengthMs(const MixerTune &tune) const;
    /** Position of `tune` in milliseconds when frame `played` is heard; its length once it has ended. */
    qint64 positionMs(const MixerTune &tune, qint64 played) const;

    /** Queues the tune's beginning after its end for tunes that will be restarted there (not when the sound goes to the caller). */
    void setSpeculation(bool on);

    // For the outputs.
    /** Puts the commands given since on the timeline at `frame`: the waiting tunes start there once
        `ahead` frames of their sound are made (or all there is), and those told to stop fade out
        from there. Returns the first frame whose sound the commands changed: `frame`, or a later
        one when they changed only what comes later. */
    qint64 applyCommandsAt(qint64 frame, qint64 ahead = 1);
    /** How many starts and cuts the commands have put on the timeline so far. */
    quint64 placements() const;
    /** Mixes frames [from, from + count) into `out`, interleaved 16-bit stereo. */
    void mix(qint64 from, qint64 count, qint16 *out);
    /** How many of the frames from `from` on, at most `count`, to mix now. A tune whose sound is
        still to come is waited for; before `urgentUntil`, where the output must have sound, it is
        silent for as long as its sound is missing. */
    qint64 mixable(qint64 from, qint64 count, qint64 urgentUntil) const;
    /** Reports the tunes heard to their end by frame `played`; returns the next frame to look again, if any. */
    std::optional<qint64> advance(qint64 played);
    /** Whether nothing sounds from frame `played` on and nothing waits to start. */
    bool idle(qint64 played) const;
    /** Whether a tune waits to start. */
    bool waiting() const;
    /** The timeline starts again at frame 0: what sounds at `played` waits to start again where it stands. */
    void restartTimeline(qint64 played);
    /** What mixing [from, from + count) reads of a tune's sound: `frames` frames from `first` on. */
    struct Need {
        std::shared_ptr<TunePcm> pcm;
        qint64 first;
        qint64 frames;
    };
    /** The sounds that mixing [from, from + count) reads, and the frames it reads of each. */
    std::vector<Need> needed(qint64 from, qint64 count);

private:
    /** A stretch of one tune's sound on the timeline. */
    struct Segment {
        /** The player whose position and end it gives; null once it only rings out. */
        MixerTune *tune;
        std::shared_ptr<TunePcm> pcm;
        /** Timeline frame at which the tune's frame `offset` sounds; Frames::notYet while it waits to start. */
        qint64 start = Frames::notYet;
        qint64 offset = 0;
        /** Fades out from this frame on. */
        qint64 cutAt = Frames::notYet;
        /** Fades out from the frame where the output starts anew. */
        bool cutPending = false;
        /** The tune's beginning queued after its end; heard only if the tune is restarted there. */
        bool speculative = false;

        qint64 endFrame() const { return start + pcm->lengthFrames() - offset; }
        /** The frame after its last sound; Frames::notYet while unknown. */
        qint64 silentFrom() const;
    };

    bool waitingLocked() const;
    /** The first frame whose sound the commands changed, when they take effect at `frame`. */
    qint64 firstChangeAt(qint64 frame);
    /** Settles a cut segment at `frame`: dropped if it has not sounded by then, else fading out from there. */
    void settleCut(Segment &segment, qint64 frame);
    /** Starts the waiting segments[index] at `frame` if its sound is ready; returns its tune if it ended at once. */
    MixerTune *startWaiting(size_t index, qint64 frame, qint64 ahead);
    /** Whether a waiting segment may start: `ahead` frames of its sound are made, or all there is. */
    static bool readyToStart(const Segment &segment, qint64 ahead);
    /** Forgets the segments cut before they started. */
    void dropUnstarted();
    Segment *current(const MixerTune &tune);
    const Segment *current(const MixerTune &tune) const;
    Segment *speculation(const MixerTune &tune);
    void cut(MixerTune &tune);
    void speculateAfter(const Segment &segment);
    void reportEnd(MixerTune &tune);
    qint64 frameOf(const Segment &segment, qint64 played) const;
    void demandFrom(qint64 from);

    mutable std::mutex mutex;
    std::vector<Segment> segments;
    std::vector<qint32> sum;
    std::vector<qint16> scratch;
    /** The frame up to which sound has been mixed on this timeline. */
    qint64 mixedUntil = 0;
    /** The first frame changed by commands that changed only sound to come; Frames::notYet when none did. */
    qint64 laterChange = Frames::notYet;
    /** Starts and cuts put on the timeline so far. */
    quint64 placed = 0;
    bool speculating = true;
};
