#pragma once

#include "sound/audiooutput.h"
#include "sound/mixer.h"
#include "sound/soundpull.h"
#include "sound/tunerenderer.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Threads and locks
//
// Threads, and what each owns:
// - UI: the windows and their devices; gives commands (add, open, play, ...) and receives ends as queued calls.
// - Renderer (TuneRenderer's worker): the synthesizer, the player and the long tunes' streams; fills each TunePcm.
// - Output finder (SoundEngine::findOutput): opens the output once, then publishes it in `liveOutput` and ends.
// - Output: libpulse's main loop thread (PulseOutput: its callbacks, timer and stream), FluidSynth's ALSA
//   thread (AlsaOutput::pull) or WasapiOutput's thread (its COM objects and stream); it applies commands,
//   mixes, advances the timeline and reports ends.
//
// They stop in this order: the finder, the output, the renderer (the output reads the tunes' sound, which
// wakes the renderer). On Windows the game closes the output before it exits (app/main.cpp), as the system
// stops the threads left wherever they are and then runs the DLLs' detach code, the sound driver's included.
// - The caller of render(), with Output::ToCaller: plays the output's part on its own thread.
//
// The sound's way out: PulseOutput pushes ahead into the server's two-second queue. Every output that is
// handed a buffer to fill instead (ALSA, render(), a WASAPI client) pulls it through SoundPull::pull:
// commands applied at the buffer's first frame, mixed, converted, the timeline advanced.
//
// A tune whose sound is not made yet is waited for until its sound is due; where it is due and still
// missing, silence stands in for it. When it is due is the output's one parameter of that rule:
// - render(): never; the caller waits for the renderer (SoundPull::Missing::Wait).
// - ALSA, WASAPI: as soon as the device asks for it (SoundPull::Missing::Silence).
// - libpulse: once the server holds less than 200 ms ahead of it (Mixer::mixable's `urgentUntil`).
// A waiting tune starts once one frame of its sound is made (Mixer::applyCommandsAt's `ahead`); libpulse
// waits for 300 ms of it, so that the renderer stays ahead of the server.
//
// Locks, always taken in this order (a lock may be taken while holding only those before it):
//   SoundEngine::moreSoundLock → libpulse's loop lock → Mixer → TuneRenderer → TunePcm
// - moreSoundLock is held only by the renderer's progress call, which tells the output of more sound.
// - The loop lock is held by every PulseOutput call and callback, which call into the mixer.
// - AlsaOutput::mutex guards only whether its device is open and wanted; nothing else is taken under it.
// - Mixer's lock guards the segments and every MixerTune field but the atomics; a MixerTune's fields are read
//   and written only through the Mixer. Under it the mixer reads TunePcm, asks it for frames (demand), and calls
//   a tune's `ended`, which only posts a queued call to the UI thread.
// - SoundPull holds no lock of its own: its next frame is an atomic. Waiting for sound, it asks the mixer what
//   it needs, then hurries the renderer and waits on each TunePcm, holding neither the mixer's lock nor any other.
// - TuneRenderer's lock guards its jobs, cache and priority; under it the worker asks a TunePcm whether it
//   wants rendering. It renders, and calls `progressed`, without it.
// - TunePcm's lock is the innermost: TunePcm::demand drops it before calling the renderer's wake-up, which
//   takes TuneRenderer's lock.
// - The renderers' `synthLifetimes` (tunerenderer.cpp) is taken alone, around making and freeing a synthesizer.

/** The players' sound: each tune rendered once, mixed on one timeline, sent to one output. */
class SoundEngine {
public:
    /** Where the sound goes: the sound server or ALSA, nowhere, or to the caller of render(). */
    enum class Output { Auto, None, ToCaller };

    /** Routes the sound libraries' messages, then starts rendering with `soundfont` and, for Output::Auto,
        looking for an output, both off the calling thread. */
    SoundEngine(const QString &soundfont, Output output);
    /** Stops looking for an output and closes it, then stops the renderer. */
    ~SoundEngine();

    /** Stops looking for an output and closes it, from the UI thread: the sound goes nowhere from then on. */
    void closeOutput();

    /** A closed tune of the file at `path`, which starts rendering now; the engine plays it until remove().
        `ended` is called on the output's thread, under the mixer's lock, as MixerTune::ended says. */
    std::shared_ptr<MixerTune> add(const QString &path, std::function<void(quint64 generation)> ended);
    /** Silences `tune` and forgets it. */
    void remove(MixerTune &tune);

    /** Opens `tune`; its length is known once its file is read. */
    void open(MixerTune &tune);
    /** Plays from `fromMs` or the current position, as soon as the tune's sound is ready. */
    void play(MixerTune &tune, std::optional<qint64> fromMs);
    /** Halts the tune where it is. */
    void stop(MixerTune &tune);
    /** Halts the tune and returns to its beginning. */
    void close(MixerTune &tune);
    /** Someone restarts `tune` at its end. */
    void expectRestart(MixerTune &tune);
    /** The end of `tune` has been reported and handled. */
    void settleEnd(MixerTune &tune);
    /** Position in milliseconds. */
    qint64 position(const MixerTune &tune) const;
    /** Length in milliseconds, 0 while closed or unknown. */
    qint64 length(const MixerTune &tune) const;

    /** With Output::ToCaller: mixes the next `frames` frames into `left` and `right` and moves on, waiting for the renderer if need be. */
    void render(float *left, float *right, int frames);
    /** As TuneRenderer::isReady(). */
    bool isReady() const;
    /** Whether an output stream or device is open now. */
    bool isOutputOpen() const;
    /** The output in use, once found; null without one. */
    const AudioOutput *output() const { return liveOutput; }

private:
    void findOutput();
    void refresh();
    qint64 played() const;

    void tellOutputOfMoreSound();

    // The threads come last: each starts once everything it uses is there, and stops before it goes.
    Mixer mixer;
    /** The output that the finder opened, once it has. */
    std::unique_ptr<AudioOutput> openedOutput;
    /** The opened output, published to the other threads once it is ready. */
    std::atomic<AudioOutput *> liveOutput = nullptr;
    /** Held while the renderer's thread tells the output of new sound, so that the output outlives the call. */
    std::mutex moreSoundLock;
    /** Output::ToCaller: render() pulls the sound here. */
    std::unique_ptr<SoundPull> callerPull;
    /** Its worker calls tellOutputOfMoreSound(). */
    std::unique_ptr<TuneRenderer> renderer;
    /** Looks for an output, for Output::Auto. */
    std::thread finder;
};
