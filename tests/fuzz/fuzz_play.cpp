/*
 * Reads the seed and event count from the command line, prints and flushes a replay command before
 * playing so it is on screen however the run ends, then lets one RandomPlayer send the events. The
 * results are copied out of the player inside an inner block, so the player and its program are
 * destroyed before the summary is printed. A broken rule prints the failure with the seed and the
 * replay line again and exits with 1; otherwise the program exits with 0.
 */
#include "random_player.h"

#include "app/program.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QElapsedTimer>
#include <cstdio>

// Random play on all four windows: seeded and reproducible, offscreen, with a silent
// recording sound backend. "--seed N" replays a run; without it the seed comes from the clock.
namespace {

// The handler that was installed before; every message the filter lets through goes on to it.
QtMessageHandler standardHandler = nullptr;

// The offscreen platform cannot raise windows; every shown window asks it to.
void dropRaiseWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // A plain substring test, so any message holding this text is dropped, whatever its type.
    if (!message.contains(QLatin1String("does not support raise()")))
        standardHandler(type, context, message);
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Program::prepare(app);
    standardHandler = qInstallMessageHandler(dropRaiseWarnings);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("Replays the run of seed <n>."),
                                        QStringLiteral("n"));
    const QCommandLineOption eventsOption(QStringLiteral("events"), QStringLiteral("Input events to send."),
                                          QStringLiteral("count"), QStringLiteral("200000"));
    parser.addOption(seedOption);
    parser.addOption(eventsOption);
    parser.process(app);

    // Without --seed the clock's milliseconds become the seed; a --seed or --events that is not a
    // number reads as 0, and 0 events make play() return true at once.
    const quint64 seed = parser.isSet(seedOption) ? parser.value(seedOption).toULongLong()
                                                  : quint64(QDateTime::currentMSecsSinceEpoch());
    const qint64 events = parser.value(eventsOption).toLongLong();
    // The replay line holds the seed actually used, so a run seeded from the clock can be repeated
    // exactly.
    const QByteArray replay = QStringLiteral("QT_QPA_PLATFORM=offscreen %1 --seed %2 --events %3")
                                  .arg(QCoreApplication::applicationFilePath()).arg(seed).arg(events)
                                  .toLocal8Bit();
    std::printf("random play: seed %llu, %lld events; replay with:\n  %s\n", (unsigned long long)seed,
                (long long)events, replay.constData());
    std::fflush(stdout);

    // Started before the player is built, so the time printed also covers starting the program and
    // destroying the player.
    QElapsedTimer clock;
    clock.start();
    bool passed = false;
    int restarts = 0;
    int deals = 0;
    int matches = 0;
    int right = 0;
    int wrong = 0;
    qint64 sent = 0;
    QString failure;
    {
        // Leaving the block destroys the player, so only the copied values are used below.
        RandomPlayer player(seed);
        passed = player.play(events);
        restarts = player.restarts();
        deals = player.deals();
        matches = player.matches();
        right = player.rightAnswers();
        wrong = player.wrongAnswers();
        sent = player.sent();
        failure = player.failure();
    }
    std::printf("%lld events in %.1f s: %d deals, %d matches to their end, %d right and %d wrong answers, "
                "%d program restarts\n",
                (long long)sent, clock.elapsed() / 1000.0, deals, matches, right, wrong, restarts);
    if (!passed) {
        std::printf("FAILED with seed %llu: %s\nreplay with:\n  %s\n", (unsigned long long)seed,
                    qPrintable(failure), replay.constData());
        return 1;
    }
    std::printf("every rule held\n");
    return 0;
}
