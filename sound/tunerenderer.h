#pragma once

#include "sound/tunepcm.h"

#include <fluidsynth.h>

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <thread>
#include <vector>

class SmfFile;

/** Renders tune files into PCM with FluidSynth on a worker thread: a short tune once and whole,
    in the background unless it is to be heard now; a long one ahead of where it is heard, in a ring of a few seconds. */
class TuneRenderer {
public:
    /** Output gain: the tunes are written to peak a few decibels below full scale at this gain. */
    static constexpr double gain = 2.0;

    /** What rendering a file takes: its length, the frames it may sound for and how they are kept. */
    struct Plan {
        qint64 lengthMs = 0;
        qint64 lengthFrames = 0;
        /** The length and the longest ringing-out after it. */
        qint64 maxFrames = 0;
        TunePcm::Layout layout;
    };
    /** The plan for `midi`; all zero for a file with nothing to play. */
    static Plan plan(const SmfFile &midi);

    /** Starts the worker, which loads `soundfont` first; `progressed` runs on it whenever a tune got more sound. */
    TuneRenderer(const QString &soundfont, std::function<void()> progressed);
    /** Abandons the tunes not yet rendered and ends the worker. */
    ~TuneRenderer();

    /** The sound of the file at `path`, shared by everyone asking for it while any of them holds it. */
    std::shared_ptr<TunePcm> tune(const QString &path);
    /** Renders `pcm` next and at the ordinary priority, because it is to be heard now. */
    void hurry(const std::shared_ptr<TunePcm> &pcm);
    /** Whether loading the soundfont is over, loaded or failed: from then on each tune gets its sound,
        or without a soundfont its length in silence. */
    bool isReady() const;

private:
    struct Job {
        QString path;
        std::weak_ptr<TunePcm> pcm;
    };
    /** A read file being rendered: first whole or up to its ring, then its ring kept filled. */
    struct Stream {
        QString path;
        std::weak_ptr<TunePcm> pcm;
        QByteArray bytes;
        std::shared_ptr<const SmfFile> midi;
        Plan plan;
        /** Frames the synthesizer has made of it, while it holds the synthesizer. */
        qint64 at = 0;
    };

    /** How rendering up to a stream's goal ended. */
    enum class Outcome { Reached, Paused, Abandoned };

    /** The worker: loads the soundfont, serves jobs and streams until told to quit, then lets go of all. */
    void run(const QString &soundfont);
    /** Loads the soundfont in the background; ready from then on, with or without it. */
    void loadSoundfont(const QString &soundfont);
    bool setUp(const QString &soundfont);
    /** Starts the jobs and fills the streams, most urgent first, until told to quit. */
    void serve();
    /** The first job, taken off the queue, when it goes before `stream`; with the lock held. */
    std::optional<Job> takeJobBefore(const Stream *stream);
    /** Ends every tune left, so that no reader waits for ever. */
    void finishAll();
    void start(const Job &job);
    /** Renders up to where `stream` is wanted; returns whether it is still to be kept filled. */
    bool fill(Stream &stream);
    /** Whether `stream`'s readers, rendered up to `frame`, went back before its ring or far ahead of `frame`. */
    static bool readersLeft(const Stream &stream, const TunePcm &pcm, qint64 frame);
    /** Moves the ring and the synthesizer to where the readers of `stream` are. */
    void followReaders(Stream &stream, TunePcm &pcm);
    /** Renders `stream` block by block until it reaches where it is wanted, another tune goes first, or nobody wants it. */
    Outcome renderToGoal(Stream &stream, const std::shared_ptr<TunePcm> &pcm);
    /** Whether rendering `pcm` may go on now, at the priority that fits it; takes the lock. */
    bool mayGoOn(const TunePcm &pcm, bool whole);
    /** Renders and keeps the next `frames` frames of `stream`; returns their peak sample. */
    int renderBlock(Stream &stream, TunePcm &pcm, int frames);
    /** Stops the player at the tune's end and releases its held notes, which then ring out. */
    void stopAtEnd();
    /** After `stream` reached its goal: a whole tune is finished, a long one waits for its readers; returns whether it is kept filled. */
    bool goalReached(const Stream &stream, TunePcm &pcm);
    void restartSynth(Stream &stream, qint64 frame);
    /** Makes the synthesizer's next `frames` frames. */
    void process(float *left, float *right, int frames);
    /** Lets the synthesizer go silent and free for the next tune. */
    void releaseSynth();
    /** Forgets `stream`, and the synthesizer's hold on it. */
    void drop(Stream &stream);
    /** Runs the worker `thread` in the background (batch) or at the ordinary priority; with the lock held. */
    void prioritize(pthread_t thread, bool background);
    Stream *streamWanted();
    QByteArray readFile(const QString &path);
    void warnOnce(const QString &path, const QString &message);
    void wakeUp();

    std::function<void()> progressed;
    mutable std::mutex mutex;
    mutable std::condition_variable wake;
    std::deque<Job> jobs;
    QHash<QString, std::weak_ptr<TunePcm>> cache;
    QSet<QString> warned;
    std::weak_ptr<TunePcm> hurried;
    bool ready = false;
    bool quit = false;
    bool inBackground = false;
    /** The system refused a change of priority once: it is not asked again. */
    bool priorityRefused = false;
    // The worker's own: the long tunes whose rings it fills, and the one the synthesizer plays.
    std::list<Stream> streams;
    Stream *holder = nullptr;
    fluid_player_t *player = nullptr;
    fluid_settings_t *settings = nullptr;
    fluid_synth_t *synth = nullptr;
    /** The worker's buffers for one block. */
    std::vector<float> blockLeft, blockRight;
    std::vector<qint16> blockSamples;
    // Last, so that the worker starts once everything it uses is there.
    std::thread worker;
};
