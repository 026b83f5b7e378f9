#include "sound/tunerenderer.h"

#include "sound/fluidlog.h"
#include "sound/smffile.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <pthread.h>
#include <sched.h>
#include <vector>

namespace {

// Rendered a block at a time, so that a tune abandoned or hurried is noticed soon.
constexpr int blockFrames = 1024;
// Listeners are told of new sound after the first block and then about every quarter second.
constexpr int blocksPerNotice = 11;
// After the tune's end its notes ring out, at most this long, until they fall silent.
constexpr qint64 maxRingFrames = TunePcm::sampleRate * 3 / 2;
constexpr int silentSample = 2;
// Tunes are a few kilobytes; anything far larger is not one of them.
constexpr qint64 maxFileSize = 16 * 1024 * 1024;
constexpr int midiChannels = 16;

void check(int result, const char *what)
{
    if (result != FLUID_OK)
        qCInfo(lcFluid, "cannot set %s", what);
}

// Runs `thread` only on otherwise idle cores, or at the ordinary priority again.
void setIdlePriority(pthread_t thread, bool idle)
{
    const sched_param none{};
    if (pthread_setschedparam(thread, idle ? SCHED_IDLE : SCHED_OTHER, &none) != 0)
        qCInfo(lcFluid, "cannot change the renderer's priority");
}

qint16 toSample(float value)
{
    return qint16(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

TuneRenderer::TuneRenderer(const QString &soundfont, std::function<void()> progressed)
    : progressed(std::move(progressed)), worker(&TuneRenderer::run, this, soundfont)
{
}

TuneRenderer::~TuneRenderer()
{
    {
        std::lock_guard lock(mutex);
        quit = true;
    }
    wake.notify_all();
    worker.join();
    if (synth)
        delete_fluid_synth(synth);
    if (settings)
        delete_fluid_settings(settings);
}

std::shared_ptr<TunePcm> TuneRenderer::tune(const QString &path)
{
    std::lock_guard lock(mutex);
    if (auto pcm = cache.value(path).lock())
        return pcm;
    auto pcm = std::make_shared<TunePcm>();
    cache.insert(path, pcm);
    jobs.push_back({path, pcm});
    wake.notify_all();
    return pcm;
}

void TuneRenderer::hurry(const std::shared_ptr<TunePcm> &pcm)
{
    if (pcm->finished())
        return;
    std::lock_guard lock(mutex);
    hurried = pcm;
    // Also while the worker is still loading the soundfont, which it does in one piece.
    setIdlePriority(worker.native_handle(), false);
    const auto job = std::find_if(jobs.begin(), jobs.end(), [&](const Job &j) { return j.pcm.lock() == pcm; });
    if (job != jobs.end())
        std::rotate(jobs.begin(), job, job + 1);
}

bool TuneRenderer::isReady() const
{
    std::lock_guard lock(mutex);
    return ready;
}

bool TuneRenderer::setUp(const QString &soundfont)
{
    settings = new_fluid_settings();
    if (!settings)
        return false;
    check(fluid_settings_setnum(settings, "synth.sample-rate", TunePcm::sampleRate), "synth.sample-rate");
    check(fluid_settings_setnum(settings, "synth.gain", gain), "synth.gain");
    // The tune's notes ring out after its end; the renderer resets the synthesizer itself afterwards.
    check(fluid_settings_setint(settings, "player.reset-synth", 0), "player.reset-synth");
    synth = new_fluid_synth(settings);
    if (!synth)
        return false;
    QElapsedTimer timer;
    timer.start();
    if (fluid_synth_sfload(synth, QFile::encodeName(soundfont).constData(), 1) == FLUID_FAILED)
        return false;
    qCDebug(lcFluid, "soundfont %s loaded in %lld ms", qPrintable(soundfont), timer.elapsed());
    return true;
}

void TuneRenderer::run(const QString &soundfont)
{
    // The soundfont loads and the tunes render while the windows are built and painted,
    // in the time that they leave over.
    {
        std::lock_guard lock(mutex);
        if (hurried.expired())
            setIdlePriority(pthread_self(), true);
    }
    const bool sounds = setUp(soundfont);
    if (!sounds)
        FluidLog::reportSilence("soundfont");
    {
        std::lock_guard lock(mutex);
        ready = true;
    }
    wake.notify_all();

    std::unique_lock lock(mutex);
    while (true) {
        wake.wait(lock, [this] { return quit || !jobs.empty(); });
        if (quit)
            break;
        const Job job = jobs.front();
        jobs.pop_front();
        lock.unlock();
        render(job);
        lock.lock();
    }
    lock.unlock();
    // Whoever still waits for a tune hears silence rather than waiting for ever.
    for (const Job &job : jobs) {
        if (auto pcm = job.pcm.lock())
            pcm->finish();
    }
}

QByteArray TuneRenderer::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        warnOnce(path, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return {};
    }
    if (file.size() > maxFileSize) {
        warnOnce(path, QStringLiteral("%1 is too large for a tune").arg(path));
        return {};
    }
    return file.readAll();
}

void TuneRenderer::warnOnce(const QString &path, const QString &message)
{
    {
        std::lock_guard lock(mutex);
        if (warned.contains(path))
            return;
        warned.insert(path);
    }
    qCWarning(lcFluid, "%s", qPrintable(message));
}

void TuneRenderer::render(const Job &job)
{
    const QByteArray bytes = readFile(job.path);
    const SmfFile midi = SmfFile::parse(bytes);
    if (!bytes.isEmpty() && !midi.playable())
        warnOnce(job.path, QStringLiteral("%1 is no MIDI file with notes to play").arg(job.path));
    std::shared_ptr<TunePcm> pcm = job.pcm.lock();
    if (!pcm)
        return;
    const qint64 lengthFrames = std::llround(midi.msAt(midi.lastTick()) * TunePcm::sampleRate / 1000.0);
    fluid_player_t *player = midi.playable() && synth ? new_fluid_player(synth) : nullptr;
    if (player
        && (fluid_player_add_mem(player, bytes.constData(), size_t(bytes.size())) != FLUID_OK
            || fluid_player_play(player) != FLUID_OK)) {
        qCInfo(lcFluid, "cannot start the MIDI player for %s", qPrintable(job.path));
        delete_fluid_player(std::exchange(player, nullptr));
    }
    if (!player) {
        // Without a synthesizer a playable tune still runs its length, in silence.
        pcm->describe(midi.lengthMs(), midi.playable() ? lengthFrames : 0, 0);
        pcm->finish();
        progressed();
        return;
    }
    pcm->describe(midi.lengthMs(), lengthFrames, lengthFrames + maxRingFrames);
    const qint64 capacity = lengthFrames + maxRingFrames;

    std::vector<float> left(blockFrames), right(blockFrames);
    qint64 done = 0;
    for (int block = 0; done < capacity; ++block) {
        {
            std::lock_guard lock(mutex);
            if (quit)
                break;
            setIdlePriority(pthread_self(), hurried.expired());
        }
        // The player stops exactly at the tune's end, where its held notes are released.
        const int frames = int(std::min<qint64>(blockFrames, done < lengthFrames ? lengthFrames - done : capacity - done));
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        float *dry[2] = {left.data(), right.data()};
        // Reverb and chorus are mixed into the same two buffers.
        float *effects[4] = {left.data(), right.data(), left.data(), right.data()};
        fluid_synth_process(synth, frames, 4, effects, 2, dry);
        int peak = 0;
        for (int i = 0; i < frames; ++i) {
            qint16 *out = pcm->frameToWrite(done + i);
            out[0] = toSample(left[size_t(i)]);
            out[1] = toSample(right[size_t(i)]);
            peak = std::max({peak, std::abs(int(out[0])), std::abs(int(out[1]))});
        }
        done += frames;
        pcm->publish(done);
        if (done == lengthFrames) {
            delete_fluid_player(std::exchange(player, nullptr));
            for (int channel = 0; channel < midiChannels; ++channel) {
                fluid_synth_cc(synth, channel, 64, 0);
                fluid_synth_cc(synth, channel, 66, 0);
                fluid_synth_all_notes_off(synth, channel);
            }
        } else if (done > lengthFrames && peak <= silentSample) {
            break;
        }
        if (block % blocksPerNotice == 0)
            progressed();
        // Someone else holds the tune no more: it is not needed.
        if (pcm.use_count() == 1)
            break;
    }
    if (player)
        delete_fluid_player(player);
    fluid_synth_system_reset(synth);
    {
        std::lock_guard lock(mutex);
        if (hurried.lock() == pcm)
            hurried.reset();
    }
    pcm->finish();
    progressed();
}
