#pragma once

#include "app/program.h"
#include "board/deal.h"
#include "support/game.h"

#include <QHash>
#include <QList>
#include <QPoint>
#include <QStringList>
#include <array>
#include <memory>

class Form1;
class QWidget;
class QWindow;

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

/** A fresh program on a recording backend, with the board driven through real mouse and key events. */
class BoardGame : public Game {
public:
    /** Loads the board, shows it and makes it the active window. */
    Form1 *openBoard();
    /** The loaded board, or nullptr. */
    Form1 *board() const;
    /** Installs the draw of `deal` and clicks "carote". */
    void deal(const KnownDeal &deal = standardDeal);
    /** Clicks the centre of cell k, then lets the injected Tab arrive. */
    void clickCell(int k);
    /** Clicks the turn box of player p (1 red, 2 blue). */
    void clickTurnBox(int p);
    /** Types `text` on the keyboard into whatever holds the focus. */
    void type(const QString &text);
};

/** The commands of a turn box click of player p (1 red, 2 blue). */
QStringList turnCommands(int p);
/** The commands of a right answer. */
QStringList rightCommands();
/** The commands of a wrong answer. */
QStringList wrongCommands();
