#include "sound/fluidengine.h"

#include "sound/fluidlog.h"
#include "sound/fluidoutput.h"

#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <pthread.h>
#include <sched.h>

namespace {

// Each tune plays on its own block of 16 MIDI channels, so that one tune's programs, controllers
// and notes-off never touch another's.
constexpr int channelsPerTune = 16;
constexpr int channelBlocks = 16;
constexpr int drumChannel = 9;
// The players advance in steps of the synthesizer's block, so ends are found within 1.5 ms.
constexpr int renderStep = 64;
// 512 frames at 44.1 kHz: a period of 11.6 ms keeps a command's way to the ear under 30 ms
// (the sound server holds one period, the next period starts at most one period later).
constexpr int periodSize = 512;
constexpr int periods = 2;
// Tunes are a few kilobytes; anything far larger is not one of them.
constexpr qint64 maxFileSize = 16 * 1024 * 1024;

void check(int result, const char *what)
{
    if (result != FLUID_OK)
        qCInfo(lcFluid, "cannot set %s", what);
}

// Runs the calling thread only on otherwise idle cores, or at the ordinary priority again.
void setIdlePriority(bool idle)
{
    const sched_param none{};
    if (pthread_setschedparam(pthread_self(), idle ? SCHED_IDLE : SCHED_OTHER, &none) != 0)
        qCInfo(lcFluid, "cannot change the loader's priority");
}

} // namespace

FluidEngine::FluidEngine(const QString &soundfont, Output output)
    : channelBlockUsers(channelBlocks, 0)
{
    loader.setMaxThreadCount(1);
    FluidLog::install();
    starter = std::thread(&FluidEngine::setUp, this, soundfont, output);
}

FluidEngine::~FluidEngine()
{
    starter.join();
    loader.waitForDone();
    output.reset();
    std::lock_guard lock(mutex);
    for (const auto &tune : tunes)
        dropPlayer(*tune);
    tunes.clear();
    if (synth)
        delete_fluid_synth(synth);
    if (settings)
        delete_fluid_settings(settings);
}

void FluidEngine::configure()
{
    check(fluid_settings_setnum(settings, "synth.sample-rate", sampleRate), "synth.sample-rate");
    check(fluid_settings_setnum(settings, "synth.gain", gain), "synth.gain");
    check(fluid_settings_setint(settings, "synth.midi-channels", channelsPerTune * channelBlocks),
          "synth.midi-channels");
    // The player resets the whole synthesizer after a song, which would silence the other tunes.
    check(fluid_settings_setint(settings, "player.reset-synth", 0), "player.reset-synth");
    check(fluid_settings_setint(settings, "audio.period-size", periodSize), "audio.period-size");
    check(fluid_settings_setint(settings, "audio.periods", periods), "audio.periods");
    check(fluid_settings_setstr(settings, "audio.pulseaudio.media-role", "game"),
          "audio.pulseaudio.media-role");
}

bool FluidEngine::loadSoundfont(const QString &soundfont)
{
    QElapsedTimer timer;
    timer.start();
    if (fluid_synth_sfload(synth, QFile::encodeName(soundfont).constData(), 1) == FLUID_FAILED)
        return false;
    for (int block = 0; block < channelBlocks; ++block) {
        const int channel = block * channelsPerTune + drumChannel;
        if (fluid_synth_set_channel_type(synth, channel, CHANNEL_TYPE_DRUM) != FLUID_OK
            || fluid_synth_program_change(synth, channel, 0) != FLUID_OK)
            qCInfo(lcFluid, "cannot make channel %d a drum channel", channel);
    }
    qCDebug(lcFluid, "soundfont %s loaded in %lld ms", qPrintable(soundfont), timer.elapsed());
    return true;
}

void FluidEngine::setUp(const QString &soundfont, Output mode)
{
    // The soundfont loads while the first window is built and painted; it takes only the
    // time that the window leaves over. The output thread, started below, inherits the
    // ordinary priority again.
    setIdlePriority(true);
    fluid_settings_t *newSettings = new_fluid_settings();
    if (!newSettings) {
        FluidLog::reportSilence("sound settings");
        return;
    }
    {
        std::lock_guard lock(mutex);
        settings = newSettings;
    }
    configure();
    fluid_synth_t *newSynth = new_fluid_synth(settings);
    if (!newSynth) {
        FluidLog::reportSilence("synthesizer");
        return;
    }
    {
        std::lock_guard lock(mutex);
        synth = newSynth;
    }
    const bool sounds = loadSoundfont(soundfont);
    setIdlePriority(false);
    if (!sounds)
        FluidLog::reportSilence("soundfont");
    // Without a soundfont the tunes still run and end, but an audio device would only carry silence.
    std::unique_ptr<FluidOutput> newOutput;
    if (mode == Output::Auto && sounds)
        newOutput = std::make_unique<FluidOutput>(settings, renderCallback, this);

    std::lock_guard lock(mutex);
    output = std::move(newOutput);
    ready = true;
    for (const auto &tune : tunes) {
        if (tune->playing && tune->loaded)
            startPlayer(*tune);
    }
}

void FluidEngine::add(const std::shared_ptr<FluidTune> &tune)
{
    std::lock_guard lock(mutex);
    tunes.push_back(tune);
}

void FluidEngine::remove(FluidTune &tune)
{
    std::lock_guard lock(mutex);
    dropPlayer(tune);
    ++tune.run;
    ++tune.opening;
    tune.ended = nullptr;
    std::erase_if(tunes, [&](const auto &t) { return t.get() == &tune; });
}

void FluidEngine::open(const std::shared_ptr<FluidTune> &tune, const QString &path)
{
    quint64 opening;
    {
        std::lock_guard lock(mutex);
        if (tune->open)
            return;
        tune->open = true;
        tune->loaded = false;
        tune->position = 0;
        tune->length = 0;
        ++tune->run;
        opening = ++tune->opening;
    }
    loader.start([this, tune, opening, path] {
        QFile file(path);
        QByteArray bytes;
        if (!file.open(QIODevice::ReadOnly))
            qCInfo(lcFluid, "cannot read %s: %s", qPrintable(path), qPrintable(file.errorString()));
        else if (file.size() > maxFileSize)
            qCInfo(lcFluid, "%s is too large for a tune", qPrintable(path));
        else
            bytes = file.readAll();
        const FluidMidiFile midi = FluidMidiFile::parse(bytes);
        if (!bytes.isEmpty() && !midi.playable())
            qCInfo(lcFluid, "%s is no MIDI file with notes to play", qPrintable(path));

        std::lock_guard lock(mutex);
        if (tune->opening != opening)
            return;
        tune->loaded = true;
        tune->file = midi;
        tune->bytes = midi.playable() ? bytes : QByteArray();
        tune->length = midi.lengthMs();
        if (tune->playing && ready)
            startPlayer(*tune);
    });
}

void FluidEngine::play(FluidTune &tune, std::optional<int> fromMs)
{
    std::lock_guard lock(mutex);
    if (!tune.open || tune.playing)
        return;
    if (fromMs)
        tune.position = std::max(0, *fromMs);
    tune.playing = true;
    ++tune.run;
    if (tune.loaded && ready)
        startPlayer(tune);
}

void FluidEngine::stop(FluidTune &tune)
{
    std::lock_guard lock(mutex);
    if (!tune.playing)
        return;
    tune.playing = false;
    ++tune.run;
    dropPlayer(tune);
}

void FluidEngine::close(FluidTune &tune)
{
    std::lock_guard lock(mutex);
    if (!tune.open)
        return;
    dropPlayer(tune);
    tune.open = tune.loaded = tune.playing = false;
    ++tune.run;
    ++tune.opening;
    tune.file = {};
    tune.bytes.clear();
    tune.position = 0;
    tune.length = 0;
}

void FluidEngine::startPlayer(FluidTune &tune)
{
    // An unplayable file plays nothing and never ends, so no looping player spins on it.
    if (!tune.file.playable())
        return;
    const int tick = tune.file.tickAt(std::min(tune.position.load(), tune.length.load()));
    if (tick >= tune.file.lastTick()) {
        finish(tune);
        return;
    }
    fluid_player_t *player = new_fluid_player(synth);
    if (!player) {
        qCInfo(lcFluid, "cannot create a MIDI player");
        return;
    }
    tune.synth = synth;
    tune.firstChannel = takeChannels();
    for (int channel = tune.firstChannel; channel < tune.firstChannel + channelsPerTune; ++channel) {
        // Start every run from the same controllers and instruments, whatever the last run left.
        fluid_synth_cc(synth, channel, 121, 0);
        fluid_synth_cc(synth, channel, 7, 100);
        fluid_synth_cc(synth, channel, 10, 64);
        fluid_synth_cc(synth, channel, 0, 0);
        fluid_synth_program_change(synth, channel, 0);
    }
    tune.player = player;
    tune.startTick = tick;
    // FluidSynth 2.3 corrupts its memory when a player that has sought is deleted, so a later
    // start plays a copy of the file that begins there.
    const QByteArray bytes = tick > 0 ? FluidMidiFile::startingAt(tune.bytes, tick) : tune.bytes;
    if (fluid_player_set_playback_callback(player, forwardEvent, &tune) != FLUID_OK
        || fluid_player_add_mem(player, bytes.constData(), size_t(bytes.size())) != FLUID_OK
        || fluid_player_play(player) != FLUID_OK) {
        qCInfo(lcFluid, "cannot start the MIDI player");
        dropPlayer(tune);
        return;
    }
    updateOutput();
}

void FluidEngine::dropPlayer(FluidTune &tune)
{
    if (!tune.player)
        return;
    delete_fluid_player(std::exchange(tune.player, nullptr));
    // Deleting the player leaves its notes sounding: release them, held pedals included.
    for (int channel = tune.firstChannel; channel < tune.firstChannel + channelsPerTune; ++channel) {
        fluid_synth_cc(synth, channel, 64, 0);
        fluid_synth_cc(synth, channel, 66, 0);
        fluid_synth_all_notes_off(synth, channel);
    }
    --channelBlockUsers[tune.firstChannel / channelsPerTune];
    tune.firstChannel = -1;
    updateOutput();
}

void FluidEngine::finish(FluidTune &tune)
{
    dropPlayer(tune);
    tune.playing = false;
    tune.position = tune.length.load();
    if (tune.ended)
        tune.ended(tune.run);
}

int FluidEngine::takeChannels()
{
    // More tunes than blocks share the least used block rather than not playing.
    const auto block = std::min_element(channelBlockUsers.begin(), channelBlockUsers.end());
    ++*block;
    return int(block - channelBlockUsers.begin()) * channelsPerTune;
}

void FluidEngine::updateOutput()
{
    if (!output)
        return;
    output->setWanted(std::any_of(tunes.begin(), tunes.end(),
                                  [](const auto &tune) { return tune->player != nullptr; }));
}

void FluidEngine::checkPlayers()
{
    for (const auto &tune : tunes) {
        if (!tune->player)
            continue;
        const int tick = tune->startTick + fluid_player_get_current_tick(tune->player);
        if (tick >= tune->file.lastTick()) {
            finish(*tune);
        } else if (fluid_player_get_status(tune->player) == FLUID_PLAYER_DONE) {
            // The player gave up on a file that the check let through: play nothing, end never.
            qCInfo(lcFluid, "the MIDI player stopped before the end of the tune");
            dropPlayer(*tune);
        } else {
            const int ms = int(std::lround(tune->file.msAt(tick)));
            // Only the end itself reports the full length.
            tune->position = std::min(ms, tune->length - 1);
        }
    }
}

void FluidEngine::render(float *left, float *right, int frames)
{
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
    for (int done = 0; done < frames; done += renderStep) {
        // Locked a step at a time, so that a command waits for one step at most, not a period.
        std::lock_guard lock(mutex);
        if (!ready)
            return;
        const int step = std::min(renderStep, frames - done);
        float *dry[2] = {left + done, right + done};
        // Reverb and chorus are mixed into the same two buffers.
        float *effects[4] = {left + done, right + done, left + done, right + done};
        fluid_synth_process(synth, step, 4, effects, 2, dry);
        checkPlayers();
    }
}

bool FluidEngine::isReady() const
{
    std::lock_guard lock(mutex);
    return ready;
}

bool FluidEngine::isOutputOpen() const
{
    std::lock_guard lock(mutex);
    return output && output->isOpen();
}

int FluidEngine::renderCallback(void *engine, int frames, int, float *[], int nout, float *out[])
{
    if (nout < 2)
        return FLUID_FAILED;
    static_cast<FluidEngine *>(engine)->render(out[0], out[1], frames);
    return FLUID_OK;
}

int FluidEngine::forwardEvent(void *data, fluid_midi_event_t *event)
{
    auto *tune = static_cast<FluidTune *>(data);
    const int type = fluid_midi_event_get_type(event);
    // Only channel messages go on: system messages would act on every tune's channels.
    if (type < 0x80 || type >= 0xf0)
        return FLUID_OK;
    const int channel = fluid_midi_event_get_channel(event);
    fluid_midi_event_set_channel(event, tune->firstChannel + channel);
    const int result = fluid_synth_handle_midi_event(tune->synth, event);
    fluid_midi_event_set_channel(event, channel);
    return result;
}
