#pragma once

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class Mixer;
class TunePcm;

/** The one pull path: every output that is handed a buffer of N frames to fill (ALSA, the caller
    of SoundEngine::render(), a WASAPI client) fills it here. The commands given since take effect
    at the buffer's first frame, the buffer is mixed and converted to float, and the tunes heard to
    their end by then are reported. */
class SoundPull {
public:
    /** What a pull does where a tune's sound is not made yet. */
    enum class Missing {
        /** Waits for the renderer, hurrying it, until the buffer's sound is made: for a caller that no
            device paces (SoundEngine::render(), used by tests), which so gets every tune whole. */
        Wait,
        /** Never blocks, since a device's thread must not: a tune starts once the first frame of its
            sound is made, and silence stands in for whatever of it is still missing when it is due. */
        Silence,
    };

    /** Pulls from `mixer`, treating missing sound as `missing` says (`hurry` tells the renderer
        which tune is waited for); what is pulled is heard `latency` frames later. */
    SoundPull(Mixer &mixer, Missing missing, qint64 latency,
              std::function<void(const std::shared_ptr<TunePcm> &)> hurry = {});

    /** Fills `left` and `right` with the next `frames` frames and moves on past them. */
    void pull(float *left, float *right, int frames);
    /** The frame of the mixer's timeline heard now. */
    qint64 playedFrame() const;
    /** Whether nothing sounds from the frame heard now on and nothing waits to start: the output may rest. */
    bool idle() const;

private:
    void waitForSound(qint64 from, int frames);

    Mixer &mixer;
    const Missing missing;
    const qint64 latency;
    const std::function<void(const std::shared_ptr<TunePcm> &)> hurry;
    /** The next frame to pull; read by other threads for the frame heard. */
    std::atomic<qint64> next = 0;
    std::vector<qint16> mixed;
};
