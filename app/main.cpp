#include "app/program.h"
#include "sound/fluidsynth_backend.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <langinfo.h>
#endif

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

#ifdef Q_OS_WIN
bool hasHandle(FILE *stream) { return _fileno(stream) >= 0 && _get_osfhandle(_fileno(stream)) >= 0; }

// A Windows program without a console window of its own (the WIN32 subsystem) has nowhere to
// print. Started from a console, it prints there, so that the help and a wrong option reach the
// user; output the caller redirected (to a file, a pipe) stays where it goes.
void reachParentConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        for (FILE *stream : {stdout, stderr}) {
            if (!hasHandle(stream))
                std::freopen("CONOUT$", "w", stream);
        }
        // The texts are printed in UTF-8, the console shows them so.
        SetConsoleOutputCP(CP_UTF8);
    }
    // Without a console Qt gives its messages (the line of a silent game) to the debugger; where the
    // error output leads somewhere, they go there.
    if (hasHandle(stderr))
        qputenv("QT_FORCE_STDERR_LOGGING", "1");
}
#else
// Qt needs a UTF-8 character set. Where the locale has none (a minimal system knows only "C"),
// Qt switches to one itself but says so in English on the error output. The game asks for
// C.UTF-8's characters before Qt looks, quietly.
void useUtf8Characters()
{
    if (!std::setlocale(LC_ALL, "")) {
        // The environment names a locale that the system lacks, which the C library replaces
        // by "C" as a whole.
        qputenv("LC_ALL", "C.UTF-8");
        return;
    }
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        return;
    // A locale of the system's with another character set: only the character set changes.
    // LC_ALL would override it, so its value moves to LANG, below LC_CTYPE.
    if (const QByteArray all = qgetenv("LC_ALL"); !all.isEmpty()) {
        qputenv("LANG", all);
        qunsetenv("LC_ALL");
    }
    qputenv("LC_CTYPE", "C.UTF-8");
}
#endif

/** The game's command line: its own options only; Qt's are not offered. */
struct CommandLine {
    QCommandLineParser parser;
    const QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Mostra queste informazioni ed esce.")};
    const QCommandLineOption fullscreen{
        QStringLiteral("fullscreen"),
        QStringLiteral("Modalità classe (LIM, proiettore): ogni finestra del gioco riempie lo schermo. "
                       "F11 entra ed esce dalla modalità, Esc ne esce.")};

    CommandLine()
    {
        parser.setApplicationDescription(
            QStringLiteral("ZUMPAROLA: memorizzazione delle tabelline, un gioco per due giocatori."));
        parser.addOption(help);
        parser.addOption(fullscreen);
    }

    /** Reads `arguments`; false, with the error in `error`, when they are not the game's. */
    bool read(const QStringList &arguments, QString *error)
    {
        if (!parser.parse(arguments)) {
            *error = parser.errorText();
            return false;
        }
        if (!parser.positionalArguments().isEmpty()) {
            *error = QStringLiteral("Argomento non previsto: '%1'.").arg(parser.positionalArguments().first());
            return false;
        }
        return true;
    }
};

}  // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    reachParentConsole();
#else
    useUtf8Characters();
#endif
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // The options are read before anything reaches for a display, so that the help and a wrong
    // option answer also where no display is reachable.
    CommandLine line;
    QString error;
    if (!line.read(arguments, &error) || line.parser.isSet(line.help)) {
        QCoreApplication console(argc, argv);
        Program::translateQt(console);
        // Read again with Qt's words in Italian, for the error and the help's headings.
        if (line.read(arguments, &error)) {
            std::fputs(qUtf8Printable(line.parser.helpText()), stdout);
            return EXIT_SUCCESS;
        }
        std::fprintf(stderr, "zumparola: %s\n\n%s", qUtf8Printable(error), qUtf8Printable(line.parser.helpText()));
        return 2;
    }
    Program::choosePlatform();
    // Every argument is the game's: Qt is given none of them to interpret.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    Program::prepare(app);
    FluidSynthBackend sound(FluidSynthBackend::defaultSoundfont(), FluidSynthBackend::Output::Auto);
    Program program(sound, midiFolder());
    QObject::connect(&program, &Program::ended, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    program.classroom().setActive(line.parser.isSet(line.fullscreen));
    program.start();
    const int status = app.exec();
#ifdef Q_OS_WIN
    // Windows' exit stops the other threads wherever they are, then runs every DLL's detach code:
    // Wine's sound driver there tore its server connection down under our stream, still playing,
    // and crashed the exit now and then. The stream is closed first (WASAPI answers at once).
    sound.soundEngine().closeOutput();
#endif
    // A sound server that never answers can hold the sound thread for half a minute; the game
    // has nothing to save, so the process ends now instead of waiting for it.
    std::fflush(nullptr);
    std::_Exit(status);
}
