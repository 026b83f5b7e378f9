#include "sound/tunepcm.h"

void TunePcm::describe(int lengthMs, qint64 lengthFrames, qint64 capacity)
{
    samples.assign(size_t(capacity * channels), 0);
    endFrame.store(lengthFrames, std::memory_order_release);
    length.store(lengthMs, std::memory_order_release);
}

void TunePcm::publish(qint64 frames)
{
    {
        std::lock_guard lock(mutex);
        available.store(frames, std::memory_order_release);
    }
    changed.notify_all();
}

void TunePcm::finish()
{
    {
        std::lock_guard lock(mutex);
        done.store(true, std::memory_order_release);
    }
    changed.notify_all();
}

void TunePcm::waitFor(qint64 frames) const
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return done.load() || available.load() >= frames; });
}
