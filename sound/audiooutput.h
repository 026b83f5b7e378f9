#pragma once

#include <QtGlobal>
#include <chrono>

/** Where the mixer's sound goes: it takes the mixed frames and tells which frame is heard now. */
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    /** How long an output stays open after the last sound, so that the next tune soon after finds it open. */
    static constexpr std::chrono::milliseconds rest{1500};

    /** What is to be heard changed: the output starts the new sound as soon as it can. */
    virtual void refresh() = 0;
    /** The renderer made more of a tune's sound. */
    virtual void moreSound() = 0;
    /** The frame of the mixer's timeline heard now. */
    virtual qint64 playedFrame() const = 0;
    /** Whether the device or stream is open now (it closes while nothing sounds). */
    virtual bool isOpen() const = 0;
};
