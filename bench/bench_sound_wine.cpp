// The Windows build's sound under Wine, measured as bench_sound measures it on Linux: the Windows
// program tune_commands (the game's engine on its WASAPI output) runs in a fresh Wine prefix
// against a PulseAudio server with a null sink started here, through Wine's PulseAudio driver.
// CPU and wake-ups of the Windows program's process, and of the two servers (PulseAudio and
// wineserver), while the menu tune loops; command -> heard for the right-answer tune over the
// menu tune, found on the sink's monitor (the recording's own capture delay included).
// Usage: bench_sound_wine PROGRAM_FOLDER TUNE_COMMANDS_EXE
//   PROGRAM_FOLDER: the Windows program's folder (its DLLs, the soundfont and Midi), as
//   scripts/windows stages it; TUNE_COMMANDS_EXE: tune_commands.exe of the Windows build.

#include "app/tunes.h"
#include "sound_probe.h"
#include "support/pulse_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace SoundProbe;

namespace {

/** A Unix path as Wine's drive Z: shows it. */
QString onDriveZ(const QString &path) { return QStringLiteral("Z:") + QFileInfo(path).absoluteFilePath(); }

/** Runs a Wine tool to its end; whether it succeeded. */
bool runWine(const QProcessEnvironment &environment, const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    return process.waitForFinished(180000) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (app.arguments().size() != 3) {
        std::fprintf(stderr, "usage: bench_sound_wine PROGRAM_FOLDER TUNE_COMMANDS_EXE\n");
        return 2;
    }
    const QDir folder(app.arguments()[1]);
    const QString exe = app.arguments()[2];
    PulseServer pulse;
    if (!pulse.started()) {
        std::printf("no PulseAudio server: %s\n", qPrintable(pulse.error()));
        return 1;
    }
    QTemporaryDir prefix;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), prefix.path());
    environment.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree=;mshtml="));
    environment.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    // The program finds Qt's, FluidSynth's and the runtime's DLLs in the program's folder.
    environment.insert(QStringLiteral("WINEPATH"), onDriveZ(folder.path()));
    if (!prefix.isValid() || !runWine(environment, QStringLiteral("wineboot"), {QStringLiteral("-i")})) {
        std::printf("no Wine prefix\n");
        return 1;
    }
    // wineboot's server ends a few seconds after it; one of ours then serves the whole run, with a known process.
    runWine(environment, QStringLiteral("wineserver"), {QStringLiteral("--wait")});
    QProcess wineserver;
    wineserver.setProcessEnvironment(environment);
    wineserver.start(QStringLiteral("wineserver"), {QStringLiteral("--foreground"), QStringLiteral("--persistent")});

    const Pattern jingle = patternOf(midi(Tunes::rightAnswer), rate / 5);
    std::printf("our engine on its WASAPI output under Wine 8 (winepulse), against a PulseAudio null sink\n");
    QProcess player;
    player.setProcessEnvironment(environment);
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    player.start(QStringLiteral("wine"),
                 {exe, onDriveZ(folder.filePath(QStringLiteral("Midi"))), onDriveZ(folder.filePath(QStringLiteral("TimGM6mb.sf2")))});
    if (!player.waitForStarted() || !QTest::qWaitFor([&] { return player.canReadLine(); }, 60000)
        || player.readLine().trimmed() != "playing") {
        std::printf("  the Windows program did not play: %s\n", player.readAll().constData());
        return 1;
    }
    std::printf("  started; menu tune 500 ms in by the output's clock after %lld ms (Wine's start included)\n",
                timer.elapsed());
    QTest::qWait(3000);
    const std::vector<qint64> servers{pulse.pid(), wineserver.processId()};
    printLoad("menu tune looping (median of 1 s):", measureLoad({player.processId()}, servers, loopSeconds));
    std::printf("  (ours: the Windows program's process; server: PulseAudio and wineserver)\n");
    // Wine's PulseAudio driver runs in our process: its threads (winepulse_*) apart from ours
    // (sound_output: the WASAPI output; under the program's name: the main thread and the renderer).
    std::printf("  the program's threads by name, the menu tune looping (%d s):\n", threadSeconds);
    printThreads(measureThreads(player.processId(), threadSeconds));
    {
        Monitor monitor(pulse.address());
        printLatencies("command -> heard, right-answer tune:",
                       latencies(monitor, jingle, [&player] { player.write("answer\n"); }));
    }
    player.write("stop\n");
    QTest::qWait(3000);
    printLoad("nothing playing, after the rest:", measureLoad({player.processId()}, servers, silentSeconds));
    player.closeWriteChannel();
    const bool ended = player.waitForFinished(30000);
    runWine(environment, QStringLiteral("wineserver"), {QStringLiteral("--kill")});
    wineserver.waitForFinished(10000);
    if (!ended || player.exitCode() != 0) {
        std::printf("  the Windows program did not end cleanly\n");
        return 1;
    }
    return 0;
}
