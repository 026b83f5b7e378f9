#pragma once

#include "kit/layout.h"
#include "board/cells.h"

#include <span>

/** Texts the board prints into its boxes; the two player names are the turn boxes' tooltips too. */
namespace BoardTexts {

inline constexpr const char *player1 = "GIOCATORE 1";
inline constexpr const char *player2 = "GIOCATORE 2";
inline constexpr const char *endOfMatch = " PREMI CAROTE PER CONTINUARE";

}  // namespace BoardTexts

/** The look of the board window: the window and its controls. */
namespace BoardLayout {

/** The board window itself. */
extern const WindowDesign window;

/** Every control of the board, topmost first. */
std::span<const ControlRow> controls();

/** The number of the hidden image that lends carrot i (1 … 6) the covered carrot's picture. */
constexpr int coveredHolder(int i) { return Cells::count + i; }
/** The number of the hidden image that lends carrot i (1 … 6) the uncovered carrot's picture. */
constexpr int uncoveredHolder(int i) { return Cells::count + Cells::carrots + i; }

/** The rectangle of cell `k` in twips. */
constexpr TwipRect cellRect(int k)
{
    const Cells::Position p = Cells::position(k);
    return {1800 + 1560 * (p.column - 1), 1200 + 1560 * (p.row - 1), 1560, 1560};
}

}  // namespace BoardLayout
