/*
 * Runs a private D-Bus session bus and a PulseAudio server inside a temporary folder for audio
 * tests. The constructor starts the bus, reads the address it prints, then calls start, which
 * launches pulseaudio with that bus, a null sink and a unix socket in the folder, and waits for
 * the socket; problem holds the reason when a step fails. Both processes get a parent-death signal
 * so they die with the test. pactl and parec are run against the socket: control for commands,
 * Recording to capture a sink's monitor as raw 16-bit stereo at 44100 Hz.
 */
#include "support/pulse_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>

namespace {
constexpr int startTimeoutMs = 20000;

/** Makes `process` die with the test, also when the test is killed (a timeout). */
void endWithTest(QProcess &process)
{
    // The modifier runs in the child before exec; PR_SET_PDEATHSIG sends it SIGKILL when its
    // parent dies.
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGKILL); });
}
}

PulseServer::PulseServer()
{
    if (!folder.isValid()) {
        problem = QStringLiteral("no temporary folder");
        return;
    }
    bus.setStandardInputFile(QProcess::nullDevice());
    endWithTest(bus);
    bus.start(QStringLiteral("dbus-daemon"),
              {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
               QStringLiteral("--address=unix:path=") + folder.filePath(QStringLiteral("bus"))});
    // The address is printed once the bus listens.
    while (bus.waitForReadyRead(startTimeoutMs) && !bus.canReadLine()) {
    }
    // Stays empty when the bus printed no line within the timeout, which counts as failure.
    busAddress = bus.readLine().trimmed();
    if (busAddress.isEmpty()) {
        problem = QStringLiteral("dbus-daemon does not start: ") + bus.errorString()
                  + QString::fromLocal8Bit(bus.readAllStandardError());
        return;
    }
    start();
}

bool PulseServer::start()
{
    // Everything the server and its clients write stays in the private folder, also as root
    // (where the server only warns).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Runtime, home, config and PulseAudio runtime paths all point at the private folder.
    for (const char *variable : {"XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH"})
        environment.insert(QLatin1String(variable), folder.path());
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromLatin1(busAddress));
    server.setProcessEnvironment(environment);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardInputFile(QProcess::nullDevice());
    endWithTest(server);
    // A killed server leaves its socket behind: the new one is awaited by its own socket.
    QFile::remove(socketPath());
    server.start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                  QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                  QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                  QStringLiteral("--load=module-null-sink sink_name=null"),
                  QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=%1").arg(socketPath()),
                  QStringLiteral("--load=module-always-sink")});
    // Cleared before waiting, so any failed start leaves it false.
    socketReady = false;
    if (!server.waitForStarted()) {
        problem = QStringLiteral("pulseaudio does not start: ") + server.errorString();
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Polls every 20 ms for up to 20 s, reporting the merged output at once if the server exits
    // first.
    while (!QFile::exists(socketPath()) && waited.elapsed() < startTimeoutMs) {
        if (server.state() != QProcess::Running) {
            problem = QStringLiteral("pulseaudio ended: ") + QString::fromLocal8Bit(server.readAll());
            return false;
        }
        QThread::msleep(20);
    }
    socketReady = QFile::exists(socketPath());
    if (!socketReady)
        problem = QStringLiteral("pulseaudio made no socket: ") + QString::fromLocal8Bit(server.readAll());
    return socketReady;
}

PulseServer::~PulseServer()
{
    // The server stops before the bus: each gets a terminate, five seconds to finish, then a kill.
    for (QProcess *process : {&server, &bus}) {
        if (process->state() == QProcess::NotRunning)
            continue;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished();
        }
    }
}

// The socket survives the kill; a later start removes it before waiting for the new one.
void PulseServer::kill()
{
    server.kill();
    server.waitForFinished();
    socketReady = false;
}

QString PulseServer::socketPath() const { return folder.filePath(QStringLiteral("native")); }

QString PulseServer::address() const { return QStringLiteral("unix:") + socketPath(); }

// Changes this process's environment, so the program under test finds the server through the
// runtime path and the bus instead of PULSE_SERVER.
void PulseServer::actAsDesktop() const
{
    qunsetenv("PULSE_SERVER");
    qputenv("PULSE_RUNTIME_PATH", QFile::encodeName(folder.path()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress);
}

std::optional<QByteArray> PulseServer::control(const QStringList &arguments) const
{
    QProcess pactl;
    pactl.setStandardInputFile(QProcess::nullDevice());
    pactl.start(QStringLiteral("pactl"), QStringList{QStringLiteral("--server=") + address()} + arguments);
    // A timeout, a crash or a nonzero exit code all give nullopt.
    if (!pactl.waitForFinished(startTimeoutMs) || pactl.exitStatus() != QProcess::NormalExit || pactl.exitCode() != 0)
        return std::nullopt;
    return pactl.readAllStandardOutput();
}

PulseServer::Recording::Recording(const PulseServer &server, const QString &sink)
{
    recorder.setStandardInputFile(QProcess::nullDevice());
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--server=") + server.address(), QStringLiteral("--device=") + sink + QStringLiteral(".monitor"),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                    QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=10")});
    // The monitor sends silence while nothing plays: the first frames show that the recording runs.
    QElapsedTimer waited;
    waited.start();
    // Reads 100 ms at a time until the first frame, the end of parec, or 20 s.
    while (recorder.waitForStarted() && recorder.state() == QProcess::Running && frames() == 0
           && waited.elapsed() < startTimeoutMs)
        recorder.waitForReadyRead(100);
}

PulseServer::Recording::~Recording()
{
    if (recorder.state() != QProcess::NotRunning) {
        recorder.kill();
        recorder.waitForFinished();
    }
}

// True only while parec runs and after some bytes have arrived.
bool PulseServer::Recording::started() const { return recorder.state() == QProcess::Running && !bytes.isEmpty(); }

qint64 PulseServer::Recording::frames()
{
    recorder.waitForReadyRead(0);
    bytes += recorder.readAllStandardOutput();
    // Drains whatever output is ready; a frame is 2 channels × 2 bytes, so a trailing partial
    // frame is not counted.
    return bytes.size() / 4;
}

std::vector<qint16> PulseServer::Recording::samples()
{
    frames();
    // Two samples per whole frame: 10 bytes give 2 frames, so 4 samples, and the last 2 bytes are
    // dropped.
    std::vector<qint16> result(size_t(bytes.size() / 4 * 2));
    std::memcpy(result.data(), bytes.constData(), result.size() * sizeof(qint16));
    return result;
}

std::vector<qint16> PulseServer::Recording::stop()
{
    // Reads what arrived before the terminate; samples then picks up what parec wrote until it
    // exited.
    frames();
    recorder.terminate();
    recorder.waitForFinished(5000);
    return samples();
}
