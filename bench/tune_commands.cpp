// The game's sound engine on the system's own output, driven by lines on the standard input, so
// that it can be measured from outside (bench_sound_wine runs it under Wine): "answer" plays the
// right-answer tune over the looping menu tune, as the board does (Stop, Close, Open, Play);
// "stop" stops both; the end of the input ends the program. The menu tune starts at once, and
// "playing" is printed once the output's clock has passed its first half second.
// Usage: tune_commands MIDI_FOLDER SOUNDFONT

#include "app/tunes.h"
#include "sound/fluidsynth_backend.h"
#include "sound/mmcontrol.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: tune_commands MIDI_FOLDER SOUNDFONT\n");
        return 2;
    }
    const QDir midi(arguments[1]);
    FluidSynthBackend backend(arguments[2], FluidSynthBackend::Output::Auto);
    QObject menuWindow, board;
    menuWindow.setObjectName(QStringLiteral("Form2"));
    board.setObjectName(QStringLiteral("Form1"));
    MMControl menu(backend, QStringLiteral("MMControl1"), midi.filePath(QLatin1String(Tunes::menu)), &menuWindow);
    QObject::connect(&menu, &MMControl::Done, &menu, [&menu] { Tunes::restartAtEnd(menu); });
    menu.setLooping();
    MMControl answer(backend, QStringLiteral("MMControl2"), midi.filePath(QLatin1String(Tunes::rightAnswer)), &board);
    Tunes::openAndPlay(menu);

    QTimer heard;
    QObject::connect(&heard, &QTimer::timeout, &heard, [&] {
        if (backend.soundEngine().isOutputOpen() && menu.position() >= 500) {
            std::printf("playing\n");
            std::fflush(stdout);
            heard.stop();
        }
    });
    heard.start(10);

    // The input is read on a thread of its own; each command is carried out on the main thread.
    std::thread input([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            QMetaObject::invokeMethod(&app, [&, line] {
                if (line == "answer") {
                    Tunes::stopAndClose(answer);
                    Tunes::openAndPlay(answer);
                } else if (line == "stop") {
                    Tunes::stopAndClose(answer);
                    Tunes::stopAndClose(menu);
                } else {
                    std::fprintf(stderr, "tune_commands: unknown command '%s'\n", line.c_str());
                }
            });
        }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit);
    });
    const int status = app.exec();
    input.join();
    return status;
}
