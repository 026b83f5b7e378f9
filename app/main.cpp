#include "app/program.h"
#include "sound/fluidsynth_backend.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <cstdio>
#include <cstdlib>

namespace {

// The tunes lie in "Midi" beside the executable in the build tree, and in the
// games data directory of an installed tree (<prefix>/games/zumparola finds
// <prefix>/share/games/zumparola/Midi), wherever the prefix is.
QString midiFolder()
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    for (const char *candidate : {"Midi", "../share/games/zumparola/Midi"}) {
        if (programDir.exists(QLatin1String(candidate)))
            return QDir::cleanPath(programDir.filePath(QLatin1String(candidate)));
    }
    return programDir.filePath(QStringLiteral("Midi"));
}

}  // namespace

int main(int argc, char *argv[])
{
    QCommandLineParser options;
    options.setApplicationDescription(
        QStringLiteral("ZUMPAROLA: memorizzazione delle tabelline, un gioco per due giocatori."));
    const QCommandLineOption help = options.addHelpOption();
    const QCommandLineOption fullscreen(
        QStringLiteral("fullscreen"),
        QStringLiteral("Modalità classe (LIM, proiettore): ogni finestra del gioco riempie lo schermo. "
                       "F11 entra ed esce dalla modalità, Esc ne esce."));
    options.addOption(fullscreen);
    // The help is printed also where no display is reachable.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (options.parse(arguments) && options.isSet(help)) {
        QCoreApplication console(argc, argv);
        options.process(console);
    }
    QApplication app(argc, argv);
    options.process(app);
    Program::prepare(app);
    FluidSynthBackend sound(FluidSynthBackend::defaultSoundfont(), FluidSynthBackend::Output::Auto);
    Program program(sound, midiFolder());
    QObject::connect(&program, &Program::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    program.classroom().setActive(options.isSet(fullscreen));
    program.start();
    const int status = app.exec();
    // A sound server that never answers can hold the sound thread for half a minute; the game
    // has nothing to save, so the process ends now instead of waiting for it.
    std::fflush(nullptr);
    std::_Exit(status);
}
