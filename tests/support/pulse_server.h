#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <optional>
#include <vector>

/** A PulseAudio server of the test's own, with one null sink "null": private folder, unix socket,
    no network, and a session bus of its own on which the server announces itself as on a desktop. */
class PulseServer {
public:
    /** Starts the bus and the server and waits until the server's socket is there; see started(). */
    PulseServer();
    /** Stops the server and the bus. */
    ~PulseServer();

    /** Whether the server runs; otherwise error() tells why. */
    bool started() const { return socketReady; }
    QString error() const { return problem; }
    /** The address clients give in PULSE_SERVER. */
    QString address() const;
    /** The server's process id, for figures. */
    qint64 pid() const { return server.processId(); }

    /** Lets this process's clients find the server as on a desktop: no address given, the per-user
        socket and the session bus (where libpulse learns that a server came back). */
    void actAsDesktop() const;
    /** Kills the server at once, as a crash does. */
    void kill();
    /** Starts the server (again, on the same socket) and waits for its socket; whether it runs. */
    bool start();
    /** Runs pactl against the server: what it printed, or nothing when it failed. */
    std::optional<QByteArray> control(const QStringList &arguments) const;

    /** Records what a sink plays, from its monitor, as 16-bit stereo at 44.1 kHz. */
    class Recording {
    public:
        /** Starts recording from the monitor of `server`'s sink `sink`. */
        explicit Recording(const PulseServer &server, const QString &sink = QStringLiteral("null"));
        /** Stops the recorder if still running. */
        ~Recording();
        /** Whether the recorder runs. */
        bool started() const;
        /** Frames recorded so far (reads what the recorder has sent). */
        qint64 frames();
        /** The interleaved samples recorded so far. */
        std::vector<qint16> samples();
        /** Stops recording and returns the interleaved samples. */
        std::vector<qint16> stop();

    private:
        QProcess recorder;
        QByteArray bytes;
    };

private:
    QString socketPath() const;

    QTemporaryDir folder;
    QProcess bus;
    QByteArray busAddress;
    QProcess server;
    bool socketReady = false;
    QString problem;
};
