/*
 * Keeps every player's sound as segments on one timeline of frames, behind one mutex that the UI
 * thread's commands and the output's calls share. play(), stop() and close() only add waiting
 * segments or mark the tune's segments cutPending, and each bumps the tune's generation.
 * applyCommandsAt() later places them at one frame: waiting segments start there, and cut ones
 * fade out or vanish. mix(), mixable() and needed() read the placed segments, and demandFrom()
 * tells each TunePcm which frame to render from. advance() reports ends through the tune's
 * callback and forgets silent segments, and restartTimeline() sends what still plays back to
 * waiting for a new stream.
 */
#include "sound/mixer.h"

#include <algorithm>

namespace {
using Frames::notYet;
// A stopped tune fades out over 10 ms instead of clicking.
constexpr qint64 fadeFrames = Frames::in(std::chrono::milliseconds(10));
// The outputs mix a stretch again from at most this far behind the last frame mixed.
constexpr qint64 rewriteFrames = Frames::in(std::chrono::seconds(3));
}

// Silent from the earlier of the fade's end and the sound's ring-out. Example: start 1000, offset
// 441 and 44100 sounding frames ring out at 44659, but a cut at 2000 silences it at 2441, since
// the fade takes 441 frames.
qint64 Mixer::Segment::silentFrom() const
{
    // A waiting segment has no place yet, so its silence is unknown too.
    if (start == notYet)
        return notYet;
    const qint64 faded = cutAt == notYet ? notYet : cutAt + fadeFrames;
    const qint64 sounding = pcm->soundingFrames();
    const qint64 rung = sounding == notYet ? notYet : start + sounding - offset;
    return std::min(faded, rung);
}

void Mixer::add(MixerTune &tune, std::function<void(quint64 generation)> ended)
{
    std::lock_guard lock(mutex);
    tune.ended = std::move(ended);
}

// The new generation tells the old one's end news apart, and the cleared callback keeps later ends
// from being reported at all.
void Mixer::remove(MixerTune &tune)
{
    std::lock_guard lock(mutex);
    cut(tune);
    ++tune.generation;
    tune.ended = nullptr;
}

void Mixer::open(MixerTune &tune)
{
    std::lock_guard lock(mutex);
    if (tune.open)
        return;
    tune.open = true;
    tune.stoppedMs = 0;
    ++tune.generation;
}

bool Mixer::play(MixerTune &tune, std::optional<qint64> fromMs)
{
    std::lock_guard lock(mutex);
    if (!tune.open || tune.playing)
        return false;
    ++tune.generation;
    tune.playing = true;
    // Only an explicit 0 takes this path; a missing fromMs never equals 0 and resumes from
    // stoppedMs below.
    if (fromMs == 0) {
        if (Segment *queued = speculation(tune); queued && queued->start != notYet) {
            // Restarted at its end: the beginning queued there is what plays, and nothing queued
            // changes unless the next round should already have been queued.
            queued->speculative = false;
            const qint64 nextRound = queued->endFrame();
            speculateAfter(*queued);
            // The output must refresh only when mixing has already run past the next round's
            // start, because that stretch was mixed without it; otherwise later mixing simply
            // picks the queued round up.
            if (!speculating || !tune.restartExpected || nextRound >= mixedUntil)
                return false;
            // What was mixed before the next round stays as it is.
            laterChange = std::min(laterChange, nextRound);
            return true;
        }
    }
    // Every earlier segment of the tune fades or is dropped. The new one waits with start notYet
    // until applyCommandsAt() places it, from fromMs or the stopped position, with negatives taken
    // as 0.
    cut(tune);
    const qint64 from = std::max<qint64>(0, fromMs.value_or(tune.stoppedMs));
    segments.push_back({&tune, tune.pcm, notYet, Frames::inMs(from)});
    return true;
}

bool Mixer::stop(MixerTune &tune, qint64 played)
{
    std::lock_guard lock(mutex);
    if (!tune.playing)
        return false;
    // Read before cut() detaches the segment; with no current segment, stoppedMs keeps its value.
    if (const Segment *segment = current(tune))
        tune.stoppedMs = Frames::msIn(frameOf(*segment, played));
    tune.playing = false;
    ++tune.generation;
    cut(tune);
    return true;
}

bool Mixer::close(MixerTune &tune)
{
    std::lock_guard lock(mutex);
    if (!tune.open)
        return false;
    // Closing also rewinds, so the next open and play start at 0.
    tune.open = tune.playing = false;
    tune.stoppedMs = 0;
    ++tune.generation;
    cut(tune);
    return true;
}

void Mixer::expectRestart(MixerTune &tune)
{
    std::lock_guard lock(mutex);
    tune.restartExpected = true;
}

bool Mixer::settleEnd(MixerTune &tune)
{
    std::lock_guard lock(mutex);
    // A restarted tune is playing again and keeps its queue, so only a tune still stopped after
    // its end has its speculative segment cut; true asks the output to refresh.
    if (tune.playing || !speculation(tune))
        return false;
    cut(tune);
    return true;
}

void Mixer::setSpeculation(bool on)
{
    std::lock_guard lock(mutex);
    speculating = on;
}

qint64 Mixer::lengthMs(const MixerTune &tune) const
{
    std::lock_guard lock(mutex);
    return tune.open ? tune.pcm->lengthMs() : 0;
}

qint64 Mixer::positionMs(const MixerTune &tune, qint64 played) const
{
    std::lock_guard lock(mutex);
    const Segment *segment = tune.playing ? current(tune) : nullptr;
    if (!segment)
        return tune.stoppedMs;
    // Example: with a length of 5000 ms, a frame past the end gives 5000 here but reports 4999,
    // until reportEnd() sets stoppedMs to 5000.
    const qint64 ms = Frames::msIn(frameOf(*segment, played));
    // Only the end itself reports the full length.
    return tune.pcm->lengthMs() > 0 ? std::min(ms, tune.pcm->lengthMs() - 1) : ms;
}

qint64 Mixer::frameOf(const Segment &segment, qint64 played) const
{
    // A waiting segment, or one placed after `played`, still stands at its offset. Past the end
    // the result keeps growing.
    if (segment.start == notYet || played < segment.start)
        return segment.offset;
    return segment.offset + played - segment.start;
}

Mixer::Segment *Mixer::current(const MixerTune &tune)
{
    const auto found = std::find_if(segments.begin(), segments.end(),
                                    [&](const Segment &s) { return s.tune == &tune && !s.speculative; });
    return found == segments.end() ? nullptr : &*found;
}

const Mixer::Segment *Mixer::current(const MixerTune &tune) const
{
    return const_cast<Mixer *>(this)->current(tune);
}

Mixer::Segment *Mixer::speculation(const MixerTune &tune)
{
    const auto found = std::find_if(segments.begin(), segments.end(),
                                    [&](const Segment &s) { return s.tune == &tune && s.speculative; });
    return found == segments.end() ? nullptr : &*found;
}

// Every segment of the tune, speculative ones too, loses its owner and is marked cutPending.
// Unplaced ones are erased at once, and placed ones wait for applyCommandsAt() to fade them.
void Mixer::cut(MixerTune &tune)
{
    for (Segment &segment : segments) {
        if (segment.tune == &tune) {
            segment.tune = nullptr;
            segment.speculative = false;
            segment.cutPending = true;
        }
    }
    dropUnstarted();
}

void Mixer::speculateAfter(const Segment &segment)
{
    if (!speculating || !segment.tune->restartExpected)
        return;
    // The next round is already placed at exactly this segment's endFrame, from offset 0, so the
    // outputs mix it ahead without a gap.
    const Segment next{segment.tune, segment.pcm, segment.endFrame(), 0, notYet, false, true};
    segments.push_back(next);
}

void Mixer::reportEnd(MixerTune &tune)
{
    // The callback runs with the lock held, so it must not call back into the Mixer. A stoppedMs
    // equal to the length is what makes positionMs() report the full length after the end.
    tune.playing = false;
    tune.stoppedMs = tune.pcm->lengthMs();
    if (tune.ended)
        tune.ended(tune.generation);
}

qint64 Mixer::applyCommandsAt(qint64 frame, qint64 ahead)
{
    std::lock_guard lock(mutex);
    // Taken before any segment is settled, since settling clears the waiting and cut marks that it
    // looks at.
    const qint64 changed = firstChangeAt(frame);
    std::vector<MixerTune *> endedAtOnce;
    // By index: a tune that starts may queue its next round behind the others.
    for (size_t i = 0; i < segments.size(); ++i) {
        if (segments[i].cutPending)
            settleCut(segments[i], frame);
        else if (segments[i].start == notYet) {
            if (MixerTune *ended = startWaiting(i, frame, ahead))
                endedAtOnce.push_back(ended);
        }
    }
    // Erases what the loop left both unplaced and cut.
    dropUnstarted();
    // Ends are reported only once the list is settled.
    for (MixerTune *tune : endedAtOnce)
        reportEnd(*tune);
    return changed;
}

qint64 Mixer::firstChangeAt(qint64 frame)
{
    // A tune waiting to start or to stop changes what sounds at once; other commands changed only what comes later.
    const qint64 later = std::exchange(laterChange, notYet);
    // Example: with nothing waiting and laterChange 9000, a call at frame 5000 returns 9000; with
    // no later change either, it returns notYet, which the output reads as nothing changed.
    return waitingLocked() ? frame : std::max(frame, later);
}

void Mixer::settleCut(Segment &segment, qint64 frame)
{
    // What has not sounded by then is dropped; what sounds fades out.
    if (segment.start >= frame)
        segment.start = notYet;
    else
        segment.cutPending = false;
    // Set in both cases: a dropped segment is erased by dropUnstarted(), and a sounding one fades
    // out over the next 441 frames from here.
    segment.cutAt = frame;
    ++placed;
}

MixerTune *Mixer::startWaiting(size_t index, qint64 frame, qint64 ahead)
{
    Segment &segment = segments[index];
    const TunePcm &pcm = *segment.pcm;
    if (pcm.finished() && pcm.lengthFrames() == 0) {
        // Nothing to play: the tune stays "playing" and never ends, as the looping rule needs.
        segment.tune = nullptr;
        segment.cutPending = true;
    } else if (pcm.lengthFrames() > 0 && segment.offset >= pcm.lengthFrames()) {
        // An offset at or past the length leaves nothing to play, so the tune ends at once and the
        // caller reports it.
        segment.cutPending = true;
        return std::exchange(segment.tune, nullptr);
    } else if (readyToStart(segment, ahead)) {
        // Placed and counted; a tune that will be restarted gets its next round queued right away.
        segment.start = frame;
        ++placed;
        speculateAfter(segment);
    }
    return nullptr;
}

bool Mixer::readyToStart(const Segment &segment, qint64 ahead)
{
    const TunePcm &pcm = *segment.pcm;
    const qint64 made = pcm.readableAt(segment.offset);
    // Example with ahead 13230: a tune with 5000 frames made waits while more is coming, but it
    // starts when nothing more comes after them or the pcm has finished.
    return made >= ahead || (made > 0 && !pcm.isComing(segment.offset + made)) || pcm.finished();
}

void Mixer::dropUnstarted()
{
    // What was cut before it started needs no fading.
    std::erase_if(segments, [](const Segment &s) { return s.cutPending && s.start == notYet; });
}

void Mixer::mix(qint64 from, qint64 count, qint16 *out)
{
    std::lock_guard lock(mutex);
    // The pcm is told where to render before it is read.
    demandFrom(from);
    // Summing in 32 bits lets several tunes add up without wrapping; the total is clamped to 16
    // bits at the end.
    sum.assign(size_t(count * Frames::channels), 0);
    for (const Segment &segment : segments) {
        if (segment.start == notYet)
            continue;
        const qint64 begin = std::max(from, segment.start);
        // Only the overlap of the asked range with the segment's sound before its silence is read.
        // Frames the pcm cannot give yet stay silent, since read() then returns fewer.
        const qint64 wanted = std::min(from + count, segment.silentFrom()) - begin;
        if (wanted <= 0)
            continue;
        scratch.resize(size_t(wanted * Frames::channels));
        const qint64 end = begin + segment.pcm->read(begin - segment.start + segment.offset, wanted, scratch.data());
        for (qint64 f = begin; f < end; ++f) {
            const qint16 *in = scratch.data() + (f - begin) * Frames::channels;
            qint32 *to = sum.data() + (f - from) * Frames::channels;
            if (f < segment.cutAt) {
                to[0] += in[0];
                to[1] += in[1];
            } else {
                // Linear fade: 220 frames after cutAt the gain is 221/441, about half, and it
                // reaches 0 at silentFrom.
                const qint64 left = fadeFrames - (f - segment.cutAt);
                to[0] += qint32(in[0] * left / fadeFrames);
                to[1] += qint32(in[1] * left / fadeFrames);
            }
        }
    }
    for (size_t i = 0; i < sum.size(); ++i)
        out[i] = qint16(std::clamp<qint32>(sum[i], -32768, 32767));
    // Only grows on this timeline; play() compares a queued round's start with it.
    mixedUntil = std::max(mixedUntil, from + count);
}

qint64 Mixer::mixable(qint64 from, qint64 count, qint64 urgentUntil) const
{
    std::lock_guard lock(mutex);
    qint64 frames = count;
    for (const Segment &segment : segments) {
        const qint64 first = std::max(from, segment.start);
        // Unplaced, fully rendered or already silent segments set no limit.
        if (segment.start == notYet || segment.pcm->finished() || first >= segment.silentFrom())
            continue;
        const qint64 index = first - segment.start + segment.offset;
        const qint64 readable = segment.pcm->readableAt(index);
        // Sound still to come caps the frames at what is readable, but never below urgentUntil.
        // Example: from 1000, count 882, 100 frames readable at 1000 and urgentUntil 1500 give
        // max(1100, 1500) - 1000 = 500 frames.
        if (readable > 0 || segment.pcm->isComing(index))
            frames = std::min(frames, std::max(first + readable, urgentUntil) - from);
    }
    return std::max<qint64>(frames, 0);
}

std::optional<qint64> Mixer::advance(qint64 played)
{
    std::lock_guard lock(mutex);
    // Ends up as the earliest future end or silence, or nullopt when there is none.
    std::optional<qint64> next;
    const auto lookAt = [&](qint64 frame) {
        if (frame != notYet && frame > played)
            next = std::min(next.value_or(frame), frame);
    };
    for (Segment &segment : segments) {
        if (segment.start == notYet)
            continue;
        // Only owned, real segments with a known length report an end; speculative ones are
        // settled by play() or settleEnd().
        if (segment.tune && !segment.speculative && segment.pcm->lengthFrames() > 0) {
            if (played >= segment.endFrame()) {
                // Detached first, so the segment only rings out from here and its end is reported
                // once.
                MixerTune &tune = *std::exchange(segment.tune, nullptr);
                reportEnd(tune);
            } else {
                lookAt(segment.endFrame());
            }
        }
        lookAt(segment.silentFrom());
    }
    // Silent segments are forgotten, except speculative ones.
    std::erase_if(segments, [&](const Segment &s) { return !s.speculative && s.silentFrom() <= played; });
    return next;
}

bool Mixer::idle(qint64 played) const
{
    std::lock_guard lock(mutex);
    // A waiting segment's silentFrom is notYet, so it keeps the mixer busy; with no segments at
    // all it is idle.
    return std::all_of(segments.begin(), segments.end(), [&](const Segment &s) { return s.silentFrom() <= played; });
}

quint64 Mixer::placements() const
{
    std::lock_guard lock(mutex);
    return placed;
}

bool Mixer::waiting() const
{
    std::lock_guard lock(mutex);
    return waitingLocked();
}

bool Mixer::waitingLocked() const
{
    return std::any_of(segments.begin(), segments.end(),
                       [](const Segment &s) { return s.start == notYet || s.cutPending; });
}

void Mixer::restartTimeline(qint64 played)
{
    std::lock_guard lock(mutex);
    mixedUntil = 0;
    laterChange = notYet;
    // Detached and speculative segments belong to the old timeline and go. Each owned segment
    // keeps its place in the tune as its offset and waits to be placed again.
    std::erase_if(segments, [](const Segment &s) { return !s.tune || s.speculative; });
    for (Segment &segment : segments) {
        segment.offset = frameOf(segment, played);
        segment.start = notYet;
    }
}

std::vector<Mixer::Need> Mixer::needed(qint64 from, qint64 count)
{
    std::lock_guard lock(mutex);
    demandFrom(from);
    std::vector<Need> result;
    for (const Segment &segment : segments) {
        // Finished pcms need no rendering and cut segments only fade. A waiting segment reads from
        // its offset, and two segments of one pcm give two entries.
        if (segment.pcm->finished() || segment.cutPending)
            continue;
        const qint64 first = segment.start == notYet ? segment.offset : segment.offset + from - segment.start;
        result.push_back({segment.pcm, first, count});
    }
    return result;
}

void Mixer::demandFrom(qint64 from)
{
    // A segment may still read from where it stood a queue's length back, since the outputs mix
    // that again; one that was stopped reads only what is left of its fading. Frames in a sound's
    // head are always there: readers of its ring come first, and only once none is left does a
    // reader in the head ask for the ring from its start.
    struct Demand {
        TunePcm *pcm;
        qint64 frame;
    };
    std::vector<Demand> demands;
    for (const Segment &segment : segments) {
        const bool stopped = segment.cutPending || segment.cutAt != notYet;
        const qint64 since = stopped ? from : from - rewriteFrames;
        if (segment.silentFrom() <= since)
            continue;
        // Never before the segment's own offset, so a segment placed after `since` asks for its
        // first frame.
        const qint64 frame = std::max(segment.offset, frameOf(segment, since));
        const auto known = std::find_if(demands.begin(), demands.end(),
                                        [&](const Demand &d) { return d.pcm == segment.pcm.get(); });
        if (known == demands.end()) {
            demands.push_back({segment.pcm.get(), frame});
            continue;
        }
        // Example with a 1000-frame head: demands at 500 and 20000 lie on either side, so 20000 is
        // kept; two in the ring, or two in the head, keep the earlier.
        const qint64 head = known->pcm->headFrames();
        if ((frame >= head) == (known->frame >= head))
            known->frame = std::min(known->frame, frame);
        else
            known->frame = std::max(known->frame, frame);
    }
    for (const Demand &demand : demands)
        demand.pcm->demand(demand.frame);
}
