#pragma once

#include "app/program.h"
#include "board/deal.h"
#include "sound/recording_backend.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QStringList>
#include <array>
#include <memory>

class Form1;
class QWidget;
class QWindow;

/** A recording backend that also lets tests reach each player's device, e.g. to play a tune to its end. */
class ReachableBackend : public RecordingBackend {
public:
    std::unique_ptr<MidiDevice> createDevice(const QString &player, const QString &path) override;

    /** The device of `player` ("Form1.MMControl3"), the last one created under that name. */
    RecordingDevice *device(const QString &player) const { return devices.value(player); }

private:
    QHash<QString, RecordingDevice *> devices;
};

/** A generator that hands out given fractions in order and logs its reseeds. */
class ScriptedRandomizer : public Randomizer {
public:
    explicit ScriptedRandomizer(QList<float> fractions, QList<float> *seeds = nullptr)
        : fractions(std::move(fractions)), seeds(seeds)
    {
    }
    void reseed(float seed) override;
    float next() override;

private:
    QList<float> fractions;
    QList<float> *seeds;
};

/** The carrots, column and row digits of a known deal. */
struct KnownDeal {
    std::array<int, 6> columns;
    std::array<int, 4> rows;
    std::array<int, 6> carrots;
};

/** A draw that deals `deal` at its first attempts, on a frozen clock. */
Draw knownDraw(const KnownDeal &deal);

/** The deal most board tests use: cell 1 expects 56, cell 2 0, cell 4 64, cell 7 7, cell 9 6, cell 24 10. */
inline constexpr KnownDeal standardDeal = {{7, 0, 6, 8, 1, 2}, {8, 1, 3, 5}, {1, 2, 9, 7, 4, 24}};

/** A fresh program on a reachable recording backend, driven through real mouse and key events. */
class BoardGame {
public:
    BoardGame();
    ~BoardGame();

    ReachableBackend sound;
    std::unique_ptr<Program> program;

    /** Loads the board, shows it and makes it the active window. */
    Form1 *openBoard();
    /** The loaded board, or nullptr. */
    Form1 *board() const;
    /** Installs the draw of `deal` and clicks "carote". */
    void deal(const KnownDeal &deal = standardDeal);
    /** A real click on `widget` (at its centre by default), delivered through its window as the pointer's would be. */
    void click(QWidget *widget, QPoint pos = QPoint());
    /** Clicks the centre of cell k, then lets the injected Tab arrive. */
    void clickCell(int k);
    /** Clicks the turn box of player p (1 red, 2 blue). */
    void clickTurnBox(int p);
    /** Types `text` on the keyboard into whatever holds the focus. */
    void type(const QString &text);
    /** The commands recorded since the last call, emptying the log. */
    QStringList takeLog();
};

/** The commands of a turn box click of player p (1 red, 2 blue). */
QStringList turnCommands(int p);
/** The commands of a right answer. */
QStringList rightCommands();
/** The commands of a wrong answer. */
QStringList wrongCommands();
