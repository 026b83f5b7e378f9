#pragma once

#include "app/program.h"
#include "sound/recording_backend.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <random>

class Form1;

/** Plays the game at random with mouse and keyboard, in-process, and checks the rules after every event. */
class RandomPlayer {
public:
    explicit RandomPlayer(quint64 seed);
    ~RandomPlayer();

    /** Sends `events` input events; stops at the first broken rule. Returns whether every rule held. */
    bool play(qint64 events);

    /** The input events sent so far (every press, release and move counts). */
    qint64 sent() const { return eventCount; }
    /** How often the program ended and a fresh one took its place. */
    int restarts() const { return restartCount; }
    /** How many matches were dealt. */
    int deals() const { return dealCount; }
    /** How many matches reached their end message. */
    int matches() const { return matchCount; }
    /** How many answers were judged right and wrong. */
    int rightAnswers() const { return rightCount; }
    int wrongAnswers() const { return wrongCount; }
    /** What went wrong, with the last events before it. */
    QString failure() const { return failureText; }

private:
    void startProgram();
    /** Sends one random action (a click, a key stroke, a move, a tune's end). */
    void act();
    void click();
    void key();
    void move();
    void endATune();
    /** Processes what the last event posted (the injected Tab, deferred deletions) and checks the rules. */
    bool settleAndCheck();
    /** A loaded, shown window of the game chosen at random, or nullptr. */
    QWidget *randomWindow();
    /** The control a purposeful player would click next on `board`. */
    QWidget *nextMove(const Form1 &board);
    /** A random point inside `window`, mostly on a control that reacts. */
    QPoint randomPoint(QWidget *window);
    int below(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(rng); }
    void note(const QString &event);

    std::mt19937_64 rng;
    std::mt19937_64 clockRng;
    RecordingBackend sound;
    std::unique_ptr<Program> program;
    QPointer<QWidget> boardWithDraw;
    QPointer<const QWidget> lastBoard;
    bool couldDeal = false;
    QStringList recent;
    QString failureText;
    qint64 eventCount = 0;
    int restartCount = 0;
    int dealCount = 0;
    int matchCount = 0;
    int rightCount = 0;
    int wrongCount = 0;
};
