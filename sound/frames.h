#pragma once

#include <QtGlobal>
#include <chrono>
#include <cmath>
#include <limits>

/** The sound's timeline: 16-bit stereo frames at 44.1 kHz, and the one converter between frames and time. */
namespace Frames {

/** Frames a second. */
constexpr int sampleRate = 44100;
/** Samples a frame (left, right). */
constexpr int channels = 2;
/** Stands for a frame not reached or not known yet: later than every real frame. */
constexpr qint64 notYet = std::numeric_limits<qint64>::max();

/** Frames in `duration`, rounded toward zero. Whole periods are converted apart from the rest, so
    that long times do not overflow. */
template <class Rep, class Period>
constexpr qint64 in(std::chrono::duration<Rep, Period> duration)
{
    const qint64 count = qint64(duration.count());
    const qint64 perFrames = qint64(sampleRate) * Period::num;
    return count / Period::den * perFrames + count % Period::den * perFrames / Period::den;
}

/** How long `frames` frames last, rounded toward zero to whole units of `Duration`. */
template <class Duration>
constexpr Duration duration(qint64 frames)
{
    using Period = typename Duration::period;
    const qint64 per = qint64(sampleRate) * Period::num;
    return Duration(frames / per * Period::den + frames % per * Period::den / per);
}

/** Frames in `ms` milliseconds, and whole milliseconds in `frames` frames, as above. */
constexpr qint64 inMs(qint64 ms) { return in(std::chrono::milliseconds(ms)); }
constexpr qint64 msIn(qint64 frames) { return duration<std::chrono::milliseconds>(frames).count(); }
/** Frames in `ms` milliseconds given to a fraction, rounded to the nearest. */
inline qint64 nearestIn(double ms) { return std::llround(ms * sampleRate / 1000.0); }

} // namespace Frames
