#include "sound/tunerenderer.h"

#include "sound/soundlog.h"
#include "sound/smffile.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <pthread.h>
#include <sched.h>
#include <vector>
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// FluidSynth sets up and tears down its sample-library loader with the first and last
// synthesizer, unguarded: renderers make and free theirs one at a time.
std::mutex synthLifetimes;

// Rendered a block at a time, so that a tune abandoned or hurried is noticed soon.
constexpr int blockFrames = 1024;
// Listeners are told of new sound after the first block and then about every quarter second.
constexpr int blocksPerNotice = 11;
// After the tune's end its notes ring out, at most this long, until they fall silent.
constexpr qint64 maxRingFrames = Frames::in(std::chrono::milliseconds(1500));
constexpr int silentSample = 2;
// Tunes are a few kilobytes; anything far larger is not one of them.
constexpr qint64 maxFileSize = 16 * 1024 * 1024;
constexpr int midiChannels = 16;
// Within this many frames of the start, a tune is made again from there: its held notes sound on.
// Further in, the player jumps to the frame, as rendering all the way would take too long.
constexpr qint64 seekFrames = Frames::in(std::chrono::seconds(60));

void check(int result, const char *what)
{
    if (result != FLUID_OK)
        qCInfo(lcSound, "cannot set %s", what);
}

qint16 toSample(float value)
{
    return qint16(std::lround(std::clamp(value, -1.0f, 1.0f) * 32767.0f));
}

} // namespace

TuneRenderer::Plan TuneRenderer::plan(const SmfFile &midi)
{
    if (!midi.playable())
        return {};
    Plan plan;
    plan.lengthMs = midi.lengthMs();
    plan.lengthFrames = Frames::nearestIn(midi.msAt(midi.lastTick()));
    plan.maxFrames = plan.lengthFrames + maxRingFrames;
    plan.layout = TunePcm::layoutFor(plan.maxFrames);
    return plan;
}

TuneRenderer::TuneRenderer(const QString &soundfont, std::function<void()> progressed)
    : progressed(std::move(progressed)), blockLeft(blockFrames), blockRight(blockFrames),
      blockSamples(size_t(blockFrames * Frames::channels)), worker(&TuneRenderer::run, this, soundfont)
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
    if (synth) {
        std::lock_guard lock(synthLifetimes);
        delete_fluid_synth(synth);
    }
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
    prioritize(worker.native_handle(), false);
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
    check(fluid_settings_setnum(settings, "synth.sample-rate", Frames::sampleRate), "synth.sample-rate");
    check(fluid_settings_setnum(settings, "synth.gain", gain), "synth.gain");
    // The tune's notes ring out after its end; the renderer resets the synthesizer itself afterwards.
    check(fluid_settings_setint(settings, "player.reset-synth", 0), "player.reset-synth");
    std::lock_guard lock(synthLifetimes);
    synth = new_fluid_synth(settings);
    if (!synth)
        return false;
    QElapsedTimer timer;
    timer.start();
    if (fluid_synth_sfload(synth, QFile::encodeName(soundfont).constData(), 1) == FLUID_FAILED) {
        // A synthesizer without sounds would render silence at full cost: the tunes keep their length without one.
        delete_fluid_synth(std::exchange(synth, nullptr));
        return false;
    }
    qCDebug(lcSound, "soundfont %s loaded in %lld ms", qPrintable(soundfont), timer.elapsed());
    return true;
}

void TuneRenderer::wakeUp()
{
    // Taking the lock orders the call after a check of the worker's that it would otherwise miss.
    { std::lock_guard lock(mutex); }
    wake.notify_all();
}

TuneRenderer::Stream *TuneRenderer::streamWanted()
{
    Stream *wanted = nullptr;
    const auto first = hurried.lock();
    for (Stream &stream : streams) {
        const auto pcm = stream.pcm.lock();
        if (!pcm || (pcm == first && !pcm->finished()))
            return &stream;
        if (!wanted && pcm->wantsRendering())
            wanted = &stream;
    }
    return wanted;
}

void TuneRenderer::run(const QString &soundfont)
{
    loadSoundfont(soundfont);
    serve();
    releaseSynth();
    finishAll();
}

void TuneRenderer::loadSoundfont(const QString &soundfont)
{
    // The soundfont loads and the tunes render while the windows are built and painted,
    // in the time that they leave over.
    {
        std::lock_guard lock(mutex);
        if (hurried.expired())
            prioritize(pthread_self(), true);
    }
    if (!setUp(soundfont))
        SoundLog::reportSilence("soundfont");
    {
        std::lock_guard lock(mutex);
        ready = true;
    }
    wake.notify_all();
}

void TuneRenderer::serve()
{
    std::unique_lock lock(mutex);
    while (true) {
        wake.wait(lock, [&] { return quit || !jobs.empty() || streamWanted(); });
        if (quit)
            return;
        Stream *stream = streamWanted();
        const std::optional<Job> job = takeJobBefore(stream);
        lock.unlock();
        if (job)
            start(*job);
        else if (!fill(*stream))
            drop(*stream);
        lock.lock();
    }
}

std::optional<TuneRenderer::Job> TuneRenderer::takeJobBefore(const Stream *stream)
{
    // A tune to be heard now first, then the long tunes being heard, then the rest.
    if (jobs.empty() || (stream && jobs.front().pcm.lock() != hurried.lock()))
        return std::nullopt;
    Job job = jobs.front();
    jobs.pop_front();
    return job;
}

void TuneRenderer::finishAll()
{
    // Whoever still waits for a tune hears silence rather than waiting for ever.
    for (const Job &job : jobs) {
        if (auto pcm = job.pcm.lock())
            pcm->finish();
    }
    for (const Stream &stream : streams) {
        if (auto pcm = stream.pcm.lock())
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
    qCWarning(lcSound, "%s", qPrintable(message));
}

void TuneRenderer::start(const Job &job)
{
    const QByteArray bytes = readFile(job.path);
    const SmfFile midi = SmfFile::parse(bytes);
    if (!bytes.isEmpty() && !midi.playable())
        warnOnce(job.path, QStringLiteral("%1 is no MIDI file with notes to play").arg(job.path));
    std::shared_ptr<TunePcm> pcm = job.pcm.lock();
    if (!pcm)
        return;
    const Plan planned = plan(midi);
    if (!synth) {
        // Without a synthesizer a playable tune still runs its length, in silence.
        pcm->describe(planned.lengthMs, planned.lengthFrames, {});
        pcm->finish();
        progressed();
        return;
    }
    pcm->describe(planned.lengthMs, planned.lengthFrames, planned.layout);
    pcm->onWant([this] { wakeUp(); });
    Stream &stream = streams.emplace_back(Stream{job.path, pcm, bytes, std::make_shared<const SmfFile>(midi), planned});
    if (!fill(stream))
        drop(stream);
}

void TuneRenderer::drop(Stream &stream)
{
    // A later stream may be made at the same address: the synthesizer must not take it for this one.
    if (holder == &stream)
        releaseSynth();
    streams.remove_if([&](const Stream &s) { return &s == &stream; });
}

void TuneRenderer::prioritize(pthread_t thread, bool background)
{
    if (background == inBackground || priorityRefused)
        return;
    // Batch scheduling only forgoes preempting the desktop's interactive threads; unlike SCHED_IDLE or a
    // raised nice value, any user may leave it again, so that a tune to be heard now never waits for idle cores.
#ifdef Q_OS_WIN
    // Windows lets any thread go below the normal priority and back again.
    if (!SetThreadPriority(pthread_gethandle(thread), background ? THREAD_PRIORITY_BELOW_NORMAL : THREAD_PRIORITY_NORMAL)) {
        priorityRefused = true;
        qCWarning(lcSound, "cannot change the renderer's priority (error %lu): it keeps the one it has", GetLastError());
        return;
    }
#else
    const sched_param none{};
    if (const int error = pthread_setschedparam(thread, background ? SCHED_BATCH : SCHED_OTHER, &none)) {
        priorityRefused = true;
        qCWarning(lcSound, "cannot change the renderer's priority (%s): it keeps the one it has", std::strerror(error));
        return;
    }
#endif
    inBackground = background;
}

void TuneRenderer::process(float *left, float *right, int frames)
{
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    float *dry[2] = {left, right};
    // Reverb and chorus are mixed into the same two buffers.
    float *effects[4] = {left, right, left, right};
    fluid_synth_process(synth, frames, 4, effects, 2, dry);
}

void TuneRenderer::releaseSynth()
{
    if (player)
        delete_fluid_player(std::exchange(player, nullptr));
    if (synth) {
        // The reset only releases the notes, which would ring on into the next tune for a second;
        // notes switched off still fade out over the next block, which is made and dropped. That fade
        // reaches the reverb, so a second reset empties the effects before the next tune.
        fluid_synth_system_reset(synth);
        fluid_synth_all_sounds_off(synth, -1);
        std::vector<float> left(blockFrames), right(blockFrames);
        process(left.data(), right.data(), blockFrames);
        fluid_synth_system_reset(synth);
    }
    holder = nullptr;
}

void TuneRenderer::restartSynth(Stream &stream, qint64 frame)
{
    releaseSynth();
    holder = &stream;
    // The player's end logic runs at the tune's length, so a jump lands at least a block before it.
    const qint64 jump = std::min(frame, stream.plan.lengthFrames - blockFrames);
    stream.at = jump > seekFrames ? jump : 0;
    const qint64 tick = std::min<qint64>(stream.midi->tickAt(Frames::msIn(stream.at)), std::numeric_limits<int>::max());
    player = new_fluid_player(synth);
    if (player
        && (fluid_player_add_mem(player, stream.bytes.constData(), size_t(stream.bytes.size())) != FLUID_OK
            || (stream.at > 0 && fluid_player_seek(player, int(tick)) != FLUID_OK)
            || fluid_player_play(player) != FLUID_OK)) {
        qCInfo(lcSound, "cannot start the MIDI player for %s", qPrintable(stream.path));
        delete_fluid_player(std::exchange(player, nullptr));
    }
}

bool TuneRenderer::fill(Stream &stream)
{
    std::shared_ptr<TunePcm> pcm = stream.pcm.lock();
    if (!pcm)
        return false;
    try {
        if (stream.plan.lengthFrames == 0) {
            pcm->finish();
            progressed();
            return false;
        }
        followReaders(stream, *pcm);
        switch (renderToGoal(stream, pcm)) {
        case Outcome::Paused:
            return true;
        case Outcome::Abandoned:
            releaseSynth();
            return false;
        case Outcome::Reached:
            break;
        }
    } catch (const std::exception &error) {
        // Whatever goes wrong with one tune, the others play on and this one is silent.
        warnOnce(stream.path, QStringLiteral("cannot render %1: %2").arg(stream.path, QString::fromLocal8Bit(error.what())));
        releaseSynth();
        pcm->finish();
        progressed();
        return false;
    }
    return goalReached(stream, *pcm);
}

bool TuneRenderer::readersLeft(const Stream &stream, const TunePcm &pcm, qint64 frame)
{
    const TunePcm::Layout &layout = stream.plan.layout;
    return layout.ringFrames > 0 && frame >= layout.headFrames
        && (pcm.ringLost() || pcm.demanded() - frame > seekFrames);
}

void TuneRenderer::followReaders(Stream &stream, TunePcm &pcm)
{
    // Readers went back before the ring, or far ahead of it; the head is made first, whatever they do.
    if (readersLeft(stream, pcm, pcm.firstMissing()))
        pcm.emptyRing();
    // The synthesizer makes a tune's frames one after the other: a tune that it does not hold,
    // or that is wanted before where it stands or far after, starts again.
    const qint64 from = pcm.firstMissing();
    if (holder != &stream || stream.at > from || from - stream.at > seekFrames)
        restartSynth(stream, from);
}

TuneRenderer::Outcome TuneRenderer::renderToGoal(Stream &stream, const std::shared_ptr<TunePcm> &pcm)
{
    const Plan &plan = stream.plan;
    const bool whole = plan.layout.ringFrames == 0;
    for (int block = 0;; ++block) {
        const qint64 goal = whole ? plan.maxFrames : std::min(pcm->ringGoal(), plan.maxFrames);
        if (stream.at >= goal)
            return Outcome::Reached;
        // Readers went elsewhere meanwhile: the next call starts there.
        if (readersLeft(stream, *pcm, stream.at) || !mayGoOn(*pcm, whole))
            return Outcome::Paused;
        // The player stops exactly at the tune's end, where its held notes are released.
        const qint64 until = stream.at < plan.lengthFrames ? std::min(plan.lengthFrames, goal) : goal;
        const int peak = renderBlock(stream, *pcm, int(std::min<qint64>(blockFrames, until - stream.at)));
        if (stream.at == plan.lengthFrames) {
            stopAtEnd();
        } else if ((stream.at > plan.lengthFrames && peak <= silentSample) || stream.at == plan.maxFrames) {
            pcm->setSoundEnd(stream.at);
            return Outcome::Reached;
        }
        if (block % blocksPerNotice == 0)
            progressed();
        // Someone else holds the tune no more: it is not needed.
        if (pcm.use_count() == 1)
            return Outcome::Abandoned;
    }
}

bool TuneRenderer::mayGoOn(const TunePcm &pcm, bool whole)
{
    std::lock_guard lock(mutex);
    // Another tune is to be heard now: this one goes on afterwards.
    const auto first = hurried.lock();
    if (quit || (first && first.get() != &pcm && !first->finished()))
        return false;
    // A long tune is being heard: it keeps ahead at the ordinary priority.
    prioritize(pthread_self(), whole && hurried.expired());
    return true;
}

int TuneRenderer::renderBlock(Stream &stream, TunePcm &pcm, int frames)
{
    process(blockLeft.data(), blockRight.data(), frames);
    int peak = 0;
    for (int i = 0; i < frames; ++i) {
        qint16 *out = blockSamples.data() + i * Frames::channels;
        out[0] = toSample(blockLeft[size_t(i)]);
        out[1] = toSample(blockRight[size_t(i)]);
        peak = std::max({peak, std::abs(int(out[0])), std::abs(int(out[1]))});
    }
    pcm.store(stream.at, blockSamples.data(), frames);
    stream.at += frames;
    return peak;
}

void TuneRenderer::stopAtEnd()
{
    if (player)
        delete_fluid_player(std::exchange(player, nullptr));
    for (int channel = 0; channel < midiChannels; ++channel) {
        fluid_synth_cc(synth, channel, 64, 0);
        fluid_synth_cc(synth, channel, 66, 0);
        fluid_synth_all_notes_off(synth, channel);
    }
}

bool TuneRenderer::goalReached(const Stream &stream, TunePcm &pcm)
{
    {
        std::lock_guard lock(mutex);
        if (hurried.lock().get() == &pcm)
            hurried.reset();
    }
    const bool whole = stream.plan.layout.ringFrames == 0;
    if (whole) {
        releaseSynth();
        pcm.finish();
    }
    progressed();
    return !whole;
}
