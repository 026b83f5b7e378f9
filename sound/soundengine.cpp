#include "sound/soundengine.h"

#include "sound/audiooutput.h"
#include "sound/platform.h"
#include "sound/soundlog.h"

SoundEngine::SoundEngine(const QString &soundfont, Output output)
{
    // Before the first thread, which may already have something to say.
    SoundLog::install();
    SoundPlatform::routeLibraryMessages();
    // Ends are found where the sound is heard; with the sound going to the caller that is where render() has got to,
    // so nothing is queued ahead that could need taking back.
    mixer.setSpeculation(output != Output::ToCaller);
    if (output == Output::ToCaller)
        callerPull = std::make_unique<SoundPull>(mixer, SoundPull::Missing::Wait, 0,
                                                 [this](const std::shared_ptr<TunePcm> &pcm) { renderer->hurry(pcm); });
    renderer = std::make_unique<TuneRenderer>(soundfont, [this] { tellOutputOfMoreSound(); });
    if (output == Output::Auto)
        finder = std::thread(&SoundEngine::findOutput, this);
}

SoundEngine::~SoundEngine()
{
    // The output's thread reads the tunes' sound, which wakes the renderer: it goes first.
    closeOutput();
    renderer.reset();
}

void SoundEngine::closeOutput()
{
    if (finder.joinable())
        finder.join();
    {
        std::lock_guard lock(moreSoundLock);
        liveOutput = nullptr;
    }
    openedOutput.reset();
}

void SoundEngine::tellOutputOfMoreSound()
{
    std::lock_guard lock(moreSoundLock);
    if (AudioOutput *out = liveOutput.load())
        out->moreSound();
}

void SoundEngine::findOutput()
{
    try {
        std::unique_ptr<AudioOutput> output = SoundPlatform::openOutput(mixer);
        if (!output) {
            SoundLog::reportSilence("sound device");
            return;
        }
        openedOutput = std::move(output);
        liveOutput = openedOutput.get();
        // Commands given meanwhile take effect now.
        openedOutput->refresh();
    } catch (const std::exception &error) {
        // The game plays on in silence rather than ending with this thread.
        qCWarning(lcSound, "cannot open a sound output: %s", error.what());
        SoundLog::reportSilence("sound device");
    }
}

std::shared_ptr<MixerTune> SoundEngine::add(const QString &path, std::function<void(quint64 generation)> ended)
{
    auto tune = std::make_shared<MixerTune>();
    tune->pcm = renderer->tune(path);
    mixer.add(*tune, std::move(ended));
    return tune;
}

void SoundEngine::remove(MixerTune &tune)
{
    mixer.remove(tune);
    refresh();
}

void SoundEngine::open(MixerTune &tune) { mixer.open(tune); }

void SoundEngine::play(MixerTune &tune, std::optional<qint64> fromMs)
{
    if (!mixer.play(tune, fromMs))
        return;
    renderer->hurry(tune.pcm);
    refresh();
}

void SoundEngine::stop(MixerTune &tune)
{
    if (mixer.stop(tune, played()))
        refresh();
}

void SoundEngine::close(MixerTune &tune)
{
    if (mixer.close(tune))
        refresh();
}

void SoundEngine::expectRestart(MixerTune &tune) { mixer.expectRestart(tune); }

void SoundEngine::settleEnd(MixerTune &tune)
{
    if (mixer.settleEnd(tune))
        refresh();
}

qint64 SoundEngine::position(const MixerTune &tune) const { return mixer.positionMs(tune, played()); }

qint64 SoundEngine::length(const MixerTune &tune) const { return mixer.lengthMs(tune); }

void SoundEngine::refresh()
{
    if (AudioOutput *output = liveOutput.load())
        output->refresh();
}

qint64 SoundEngine::played() const
{
    if (callerPull)
        return callerPull->playedFrame();
    const AudioOutput *output = liveOutput.load();
    return output ? output->playedFrame() : 0;
}

void SoundEngine::render(float *left, float *right, int frames)
{
    Q_ASSERT(callerPull);
    callerPull->pull(left, right, frames);
}

bool SoundEngine::isReady() const { return renderer->isReady(); }

bool SoundEngine::isOutputOpen() const
{
    const AudioOutput *output = liveOutput.load();
    return output && output->isOpen();
}
