#pragma once

#include <QtGlobal>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

/** One tune's sound as 16-bit stereo frames, filled by the renderer while the outputs read it. */
class TunePcm {
public:
    /** Frames a second. */
    static constexpr int sampleRate = 44100;
    /** Samples a frame (left, right). */
    static constexpr int channels = 2;

    /** Frames in `ms` milliseconds, and the other way round (whole milliseconds, rounded down). */
    static qint64 framesIn(qint64 ms) { return ms * sampleRate / 1000; }
    static qint64 msIn(qint64 frames) { return frames * 1000 / sampleRate; }

    /** Renderer: the tune lasts `lengthMs` (`lengthFrames` frames); room for `capacity` frames, its ringing-out included. */
    void describe(int lengthMs, qint64 lengthFrames, qint64 capacity);
    /** Renderer: where frame `index` goes; valid for index < capacity. */
    qint16 *frameToWrite(qint64 index) { return samples.data() + index * channels; }
    /** Renderer: the frames written so far are `frames` in all; readers may take them now. */
    void publish(qint64 frames);
    /** Renderer: no more frames will come. */
    void finish();

    /** Length of the tune in milliseconds; 0 until known, and for a file with nothing to play. */
    int lengthMs() const { return length.load(std::memory_order_acquire); }
    /** Frames from the start to the tune's end, where its end is reported; 0 until known. */
    qint64 lengthFrames() const { return endFrame.load(std::memory_order_acquire); }
    /** Frames that may be read now. */
    qint64 readable() const { return available.load(std::memory_order_acquire); }
    /** Whether the renderer is done: frames past readable() are silence. */
    bool finished() const { return done.load(std::memory_order_acquire); }
    /** Frames that sound in all once finished: the tune and its ringing out (at least its length). */
    qint64 soundingFrames() const { return std::max(readable(), lengthFrames()); }
    /** The first sample of frame `index`, for index < readable(). */
    const qint16 *frame(qint64 index) const { return samples.data() + index * channels; }
    /** Blocks until `frames` frames are readable or the renderer is done. */
    void waitFor(qint64 frames) const;

private:
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    std::atomic<int> length{0};
    std::atomic<qint64> endFrame{0};
    std::atomic<qint64> available{0};
    std::atomic<bool> done{false};
    std::vector<qint16> samples;
};
