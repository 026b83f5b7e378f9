#include "support/pulse_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <cstring>

namespace {
constexpr int startTimeoutMs = 20000;
}

PulseServer::PulseServer()
{
    if (!folder.isValid()) {
        problem = QStringLiteral("no temporary folder");
        return;
    }
    // Everything the server and its clients write stays in the private folder, also as root
    // (where the server only warns).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"XDG_RUNTIME_DIR", "HOME", "XDG_CONFIG_HOME", "PULSE_RUNTIME_PATH"})
        environment.insert(QLatin1String(variable), folder.path());
    environment.remove(QStringLiteral("PULSE_SERVER"));
    server.setProcessEnvironment(environment);
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.setStandardInputFile(QProcess::nullDevice());
    server.start(QStringLiteral("pulseaudio"),
                 {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--system=no"),
                  QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                  QStringLiteral("--use-pid-file=no"), QStringLiteral("--log-target=stderr"),
                  QStringLiteral("--load=module-null-sink sink_name=null"),
                  QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1 socket=%1/native").arg(folder.path()),
                  QStringLiteral("--load=module-always-sink")});
    if (!server.waitForStarted()) {
        problem = QStringLiteral("pulseaudio does not start: ") + server.errorString();
        return;
    }
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(folder.filePath(QStringLiteral("native"))) && waited.elapsed() < startTimeoutMs) {
        if (server.state() != QProcess::Running) {
            problem = QStringLiteral("pulseaudio ended: ") + QString::fromLocal8Bit(server.readAll());
            return;
        }
        QThread::msleep(20);
    }
    socketReady = QFile::exists(folder.filePath(QStringLiteral("native")));
    if (!socketReady)
        problem = QStringLiteral("pulseaudio made no socket: ") + QString::fromLocal8Bit(server.readAll());
}

PulseServer::~PulseServer()
{
    if (server.state() == QProcess::NotRunning)
        return;
    server.terminate();
    if (!server.waitForFinished(5000)) {
        server.kill();
        server.waitForFinished();
    }
}

QString PulseServer::address() const { return QStringLiteral("unix:") + folder.filePath(QStringLiteral("native")); }

PulseServer::Recording::Recording(const PulseServer &server)
{
    recorder.setStandardInputFile(QProcess::nullDevice());
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("--server=") + server.address(), QStringLiteral("--device=null.monitor"),
                    QStringLiteral("--raw"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=44100"),
                    QStringLiteral("--channels=2"), QStringLiteral("--latency-msec=10")});
    // The monitor sends silence while nothing plays: the first frames show that the recording runs.
    QElapsedTimer waited;
    waited.start();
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

bool PulseServer::Recording::started() const { return recorder.state() == QProcess::Running && !bytes.isEmpty(); }

qint64 PulseServer::Recording::frames()
{
    recorder.waitForReadyRead(0);
    bytes += recorder.readAllStandardOutput();
    return bytes.size() / 4;
}

std::vector<qint16> PulseServer::Recording::stop()
{
    frames();
    recorder.terminate();
    recorder.waitForFinished(5000);
    bytes += recorder.readAllStandardOutput();
    std::vector<qint16> samples(size_t(bytes.size() / 4 * 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(qint16));
    return samples;
}
