#pragma once

#include "app/program.h"
#include "sound/recording_backend.h"

#include <QPoint>
#include <QStringList>
#include <memory>

class QWidget;

/** A fresh program on a recording sound backend, created in-process for one test. */
class Game {
public:
    Game();
    ~Game();

    RecordingBackend sound;
    std::unique_ptr<Program> program;

    /** The commands recorded since the last call, emptying the log. */
    QStringList takeLog();
    /** Whether the program has ended. */
    bool ended() const { return program->hasEnded(); }
};

/** The loaded windows' names in number order, as "Form1 Form2 …". */
QString loadedWindows(const Program &program);
/** The control `path` ("Form2.Label1") of a loaded window, or nullptr; never loads a window. */
QWidget *controlOf(const Program &program, const QString &path);
/** A wrong answer to `product` with as many digits (products lie between 0 and 64). */
int wrongAnswerFor(int product);

/** Prepares the test application as the game does (style, fonts); call from initTestCase. */
void prepareTestApplication();

/** Runs deferred deletions, so unloaded windows are really gone. */
void settle();

/** A real left click (press, release) at `pos` of `widget` (its centre by default), delivered through its window. */
void click(QWidget *widget, QPoint pos = QPoint());

/** Shows `window` and waits until it is exposed and active, so keyboard focus works. */
bool showActive(QWidget *window);
