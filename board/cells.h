#pragma once

/** The board's grid: 4 rows by 6 columns of cells numbered 1 … 24 row by row. */
namespace Cells {

inline constexpr int rows = 4;
inline constexpr int columns = 6;
inline constexpr int count = rows * columns;
/** How many of the cells hide a carrot in a match. */
inline constexpr int carrots = 6;

/** A cell's row (1 … 4, top to bottom) and column (1 … 6, left to right). */
struct Position {
    int row;
    int column;

    friend constexpr bool operator==(const Position &, const Position &) = default;
};

/** The number of the cell at `p`. */
constexpr int number(Position p) { return columns * (p.row - 1) + p.column; }
/** The row and column of cell `k`. */
constexpr Position position(int k) { return {(k - 1) / columns + 1, (k - 1) % columns + 1}; }

}  // namespace Cells
