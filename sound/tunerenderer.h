#pragma once

#include "sound/tunepcm.h"

#include <fluidsynth.h>

#include <QHash>
#include <QSet>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

/** Renders each tune file once into PCM with FluidSynth, on a worker thread that runs on idle cores. */
class TuneRenderer {
public:
    /** Output gain: the tunes are written to peak a few decibels below full scale at this gain. */
    static constexpr double gain = 2.0;

    /** Starts the worker, which loads `soundfont` first; `progressed` runs on it whenever a tune got more sound. */
    TuneRenderer(const QString &soundfont, std::function<void()> progressed);
    /** Abandons the tunes not yet rendered and ends the worker. */
    ~TuneRenderer();

    /** The sound of the file at `path`, shared by everyone asking for it while any of them holds it. */
    std::shared_ptr<TunePcm> tune(const QString &path);
    /** Renders `pcm` next and at the ordinary priority, because it is to be heard now. */
    void hurry(const std::shared_ptr<TunePcm> &pcm);
    /** Whether the worker has tried to load the soundfont. */
    bool isReady() const;

private:
    struct Job {
        QString path;
        std::weak_ptr<TunePcm> pcm;
    };

    void run(const QString &soundfont);
    bool setUp(const QString &soundfont);
    void render(const Job &job);
    QByteArray readFile(const QString &path);
    void warnOnce(const QString &path, const QString &message);

    std::function<void()> progressed;
    mutable std::mutex mutex;
    mutable std::condition_variable wake;
    std::deque<Job> jobs;
    QHash<QString, std::weak_ptr<TunePcm>> cache;
    QSet<QString> warned;
    std::weak_ptr<TunePcm> hurried;
    bool ready = false;
    bool quit = false;
    fluid_settings_t *settings = nullptr;
    fluid_synth_t *synth = nullptr;
    std::thread worker;
};
