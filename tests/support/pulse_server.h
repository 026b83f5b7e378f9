#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <vector>

/** A PulseAudio server of the test's own, with one null sink: private folder, unix socket, no network. */
class PulseServer {
public:
    /** Starts the server and waits until its socket is there; see started(). */
    PulseServer();
    /** Stops the server. */
    ~PulseServer();

    /** Whether the server runs; otherwise error() tells why. */
    bool started() const { return socketReady; }
    QString error() const { return problem; }
    /** The address clients give in PULSE_SERVER. */
    QString address() const;
    /** The server's process id, for figures. */
    qint64 pid() const { return server.processId(); }

    /** Records what the null sink plays, from its monitor, as 16-bit stereo at 44.1 kHz. */
    class Recording {
    public:
        /** Starts recording from `server`'s sink monitor. */
        explicit Recording(const PulseServer &server);
        /** Stops the recorder if still running. */
        ~Recording();
        /** Whether the recorder runs. */
        bool started() const;
        /** Frames recorded so far (reads what the recorder has sent). */
        qint64 frames();
        /** Stops recording and returns the interleaved samples. */
        std::vector<qint16> stop();

    private:
        QProcess recorder;
        QByteArray bytes;
    };

private:
    QTemporaryDir folder;
    QProcess server;
    bool socketReady = false;
    QString problem;
};
