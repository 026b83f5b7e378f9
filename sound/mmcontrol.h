#pragma once

#include "sound/mididevice.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

/** A hidden media player: takes the command strings "Open", "Play", "Stop" and "Close". */
class MMControl : public QObject {
    Q_OBJECT
public:
    /** A closed player `objectName` of window `parent` for the tune `path`, on a device of `backend`. */
    MMControl(SoundBackend &backend, const QString &objectName, const QString &path, QObject *parent);

    /** Carries out one command; unknown commands and commands that do not fit the state are ignored. */
    void setCommand(const QString &command);
    /** Sets the point the next "Play" starts from, in milliseconds. */
    void setFrom(qint64 from);
    /** Current position in milliseconds. */
    qint64 position() const;
    /** Length of the open tune in milliseconds. */
    qint64 length() const;
    /** The window restarts this player at each of its ends, so its beginning may be prepared ahead. */
    void setLooping();

signals:
    /** The player reports that a played tune has ended. */
    void Done(int notifyCode);

private:
    std::unique_ptr<MidiDevice> device;
    std::optional<qint64> from;
};
