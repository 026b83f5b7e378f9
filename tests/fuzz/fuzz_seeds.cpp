// Writes the seeds of fuzz_tunes into the folder given: the files that once broke the player,
// a few small shapes, and copies of the tune files named after the folder. Makes the corpus
// folder beside it, where the fuzzer keeps what it learns.

#include "support/fixture_midi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2) {
        qCritical("usage: fuzz_seeds <folder> [tune files]");
        return 2;
    }
    const QString folder = arguments.at(1);
    if (!QDir().mkpath(folder) || !QDir().mkpath(QDir::cleanPath(folder + QStringLiteral("/../corpus"))))
        qFatal("cannot make %s", qPrintable(folder));
    for (const QString &tune : arguments.mid(2)) {
        const QString copy = QDir(folder).filePath(QFileInfo(tune).fileName());
        QFile::remove(copy);
        if (!QFile::copy(tune, copy))
            qFatal("cannot copy %s", qPrintable(tune));
    }
    FixtureMidi::write(folder, QStringLiteral("days-of-pause.mid"), FixtureMidi::daysOfPause());
    FixtureMidi::write(folder, QStringLiteral("hour-of-pause.mid"), FixtureMidi::hourOfPause());
    FixtureMidi::write(folder, QStringLiteral("ten-minutes.mid"), FixtureMidi::longTune(600));
    FixtureMidi::write(folder, QStringLiteral("running-status.mid"),
                       FixtureMidi(96).useRunningStatus().track().note(0, 96, 60).note(96, 96, 62).bytes());
    FixtureMidi::write(folder, QStringLiteral("two-tracks.mid"),
                       FixtureMidi().track().tempo(0, 1000000).endAt(480).track().note(0, 960, 64).bytes());
    return 0;
}
