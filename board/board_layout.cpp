/*
 * Describes the board window as a table fixed at compile time. Control names are generated into
 * static arrays, and rows for the cells, answer boxes, markers, carrot holders and coordinate
 * labels are built from BoardLayout::cellRect. buildTable puts them in stacking order from the top
 * of the stack to the bottom, after the fixed upper rows and before the bottom row, which comes
 * last. controls() hands out the finished table, and window holds the form itself.
 */
#include "board/board_layout.h"

#include "app/texts.h"

#include <array>
#include <string_view>

namespace {

using Layout::Kind;
using namespace Palette;


constexpr FontDesign boxFont = {"Courier New", 12, true};
constexpr FontDesign buttonFont = {"Courier New", 9.75, true};
constexpr FontDesign coordinateFont = {"Courier New", 27.75, true};
constexpr FontDesign answerFont = {"Tahoma", 18, true};

/** Control names "<prefix>1" … "<prefix>47", kept in static storage for the table rows. */
class NumberedNames {
public:
    // Writes the prefix, then the tens digit only from 10 on, then the units digit. "Image" with k
    // = 23 gives "Image23". The value-initialised arrays supply the terminating zero, and a
    // five-letter prefix plus two digits and the terminator needs 8 of the 12 chars.
    constexpr explicit NumberedNames(std::string_view prefix)
    {
        for (int k = 1; k < int(names.size()); ++k) {
            std::size_t at = 0;
            for (char c : prefix)
                names[k][at++] = c;
            if (k >= 10)
                names[k][at++] = char('0' + k / 10);
            names[k][at] = char('0' + k % 10);
        }
    }
    constexpr const char *operator[](int k) const { return names[k].data(); }

private:
    std::array<std::array<char, 12>, 48> names{};
};

constexpr NumberedNames image("Image");
constexpr NumberedNames text("Text");
constexpr NumberedNames shape("Shape");
constexpr NumberedNames label("Label");

// Every cell is a bordered image with the trowel pointer; BoardLayout::cellRect gives its place.
constexpr ControlRow cellRow(int k)
{
    return {.kind = Kind::Image, .name = image[k], .rect = BoardLayout::cellRect(k), .border = true,
            .pointer = "pointer_trowel"};
}

// Sits 960 twips right of its cell's left edge, 615 by 495. Its tab index 16 + k puts cell 1 at
// 17, after the upper rows' indices 0 to 4.
constexpr ControlRow answerBoxRow(int k)
{
    const TwipRect cell = BoardLayout::cellRect(k);
    return {.kind = Kind::TextBox, .name = text[k], .rect = {cell.left + 960, cell.top, 615, 495},
            .font = answerFont, .backColor = peach, .pointer = "pointer_pen", .tabIndex = 16 + k};
}

// A 375-twip square at the cell's left edge, 1155 twips below its top, or 1160 for cell 1.
constexpr ControlRow markerRow(int k)
{
    const TwipRect cell = BoardLayout::cellRect(k);
    return {.kind = Kind::Shape, .name = shape[k],
            .rect = {cell.left, cell.top + (k == 1 ? 1160 : 1155), 375, 375}, .backColor = red};
}

constexpr ControlRow coordinateRow(int number, TwipRect rect)
{
    return {.kind = Kind::Label, .name = label[number], .rect = rect, .font = coordinateFont,
            .foreColor = green};
}

constexpr ControlRow holderRow(int number, TwipRect rect, const char *picture)
{
    return {.kind = Kind::Image, .name = image[number], .rect = rect, .picture = picture};
}

// holderRow takes rectangle i − 1 for covered holder i and rectangle Cells::carrots + i − 1 for
// uncovered holder i.
constexpr TwipRect holderRects[] = {
    {0, 0, 840, 600},      {1560, 0, 735, 615}, {3000, 0, 735, 615}, {4440, 0, 615, 615},
    {5760, 0, 735, 615},   {7200, 0, 855, 615}, {840, 0, 735, 615},  {2280, 0, 735, 615},
    {3720, 0, 735, 615},   {5040, 0, 735, 615}, {6480, 0, 735, 615}, {8040, 0, 855, 615},
};
// The top of row r's coordinate label, at index r − 1.
constexpr int rowLabelTops[] = {1645, 3150, 4655, 6240};

// Text boxes, picture boxes and buttons lie above the rest anyway; the rows below
// them run from the top of the stack to its bottom. In the bottom row, where
// neighbours overlap by a pixel, each control lies above its right-hand neighbour.
constexpr ControlRow upperRows[] = {
    {.kind = Kind::Button, .name = "Command2", .rect = {1800, 7440, 975, 375}, .text = "esci",
     .font = buttonFont, .backColor = orange, .tooltip = "TORNA A CASA", .pointer = "pointer_hand",
     .tabIndex = 1},
    {.kind = Kind::PictureBox, .name = "Picture37", .rect = {2760, 7440, 1695, 375}, .font = boxFont,
     .foreColor = white, .backColor = red, .tooltip = BoardTexts::player1, .pointer = "pointer_hand",
     .enabled = false, .tabIndex = 2},
    {.kind = Kind::PictureBox, .name = "Picture40", .rect = {4440, 7440, 4095, 375}, .font = boxFont,
     .foreColor = blue, .backColor = lightYellow, .tabIndex = 4},
    {.kind = Kind::PictureBox, .name = "Picture38", .rect = {8520, 7440, 1695, 375}, .font = boxFont,
     .foreColor = white, .backColor = blue, .tooltip = BoardTexts::player2, .pointer = "pointer_hand",
     .enabled = false, .tabIndex = 3},
    {.kind = Kind::Button, .name = "Command1", .rect = {10200, 7440, 975, 375}, .text = "carote",
     .font = buttonFont, .backColor = orange, .tooltip = "DISPONI LE CAROTE", .pointer = "pointer_hand",
     .tabIndex = 0},
};

constexpr ControlRow decorationRows[] = {
    {.kind = Kind::Image, .name = "Image47", .rect = {11160, 6960, 795, 1395}, .picture = "carrot_small_a"},
    {.kind = Kind::Image, .name = "Image46", .rect = {11160, 4440, 795, 1395}, .picture = "carrot_small_a"},
    {.kind = Kind::Image, .name = "Image45", .rect = {11160, 1200, 795, 1395}, .picture = "carrot_small_a"},
    {.kind = Kind::Image, .name = "Image42", .rect = {5880, 120, 1335, 765}, .picture = "truck", .stretch = true},
    {.kind = Kind::Image, .name = "Image43", .rect = {360, 840, 975, 1740}, .picture = "bunny_flower"},
    {.kind = Kind::Image, .name = "Image41", .rect = {120, 7200, 1395, 1080}, .picture = "rabbit_hop_left",
     .tooltip = "INDIETRO", .pointer = "pointer_hand"},
    {.kind = Kind::Image, .name = "Image40", .rect = {120, 2880, 1155, 2130}, .picture = "rabbit_standing"},
    {.kind = Kind::Image, .name = "Image38", .rect = {120, 5160, 1170, 1710}, .picture = "bird_on_post",
     .stretch = true},
    {.kind = Kind::Image, .name = "Image37", .rect = {1440, 360, 930, 825}, .picture = "bird_right"},
    {.kind = Kind::Image, .name = "Image44", .rect = {1080, 5400, 615, 615}, .visible = false},
};

constexpr ControlRow bottomRow = {.kind = Kind::Image, .name = "Image39", .rect = {10680, 360, 930, 825},
                                   .picture = "bird_left"};

// Counted group by group in the order buildTable writes them; the final 1 is bottomRow.
constexpr std::size_t rowCount = std::size(upperRows) + Cells::count + std::size(decorationRows)
                                 + Cells::count + std::size(holderRects) + Cells::count
                                 + Cells::columns + Cells::rows + 1;

// Each loop runs downward where the stack needs a higher-numbered control above a lower one.
constexpr std::array<ControlRow, rowCount> buildTable()
{
    std::array<ControlRow, rowCount> table{};
    std::size_t at = 0;
    for (const ControlRow &row : upperRows)
        table[at++] = row;
    for (int k = 1; k <= Cells::count; ++k)
        table[at++] = answerBoxRow(k);
    for (const ControlRow &row : decorationRows)
        table[at++] = row;
    for (int k = Cells::count; k >= 1; --k)
        table[at++] = markerRow(k);
    // Uncovered holder 1 takes holderRects[Cells::carrots], the first rectangle after those of the
    // covered holders.
    for (int i = Cells::carrots; i >= 1; --i)
        table[at++] = holderRow(BoardLayout::uncoveredHolder(i), holderRects[Cells::carrots + i - 1], "carrot_hero");
    for (int i = Cells::carrots; i >= 1; --i)
        table[at++] = holderRow(BoardLayout::coveredHolder(i), holderRects[i - 1], "carrot_tops");
    // Cell 1 lies above the other cells, which stack from cell 24 down to cell 2.
    table[at++] = cellRow(1);
    for (int k = Cells::count; k >= 2; --k)
        table[at++] = cellRow(k);
    // Row labels are numbered after the column labels, so row r is Label(columns + r). All of them
    // stand at x 1200.
    for (int r = Cells::rows; r >= 1; --r)
        table[at++] = coordinateRow(Cells::columns + r, {1200, rowLabelTops[r - 1], 615, 615});
    // Column labels line up with the left edge of the first row's cells, at top 600 and 1620 twips
    // wide.
    for (int c = Cells::columns; c >= 1; --c)
        table[at++] = coordinateRow(c, {BoardLayout::cellRect(c).left, 600, 1620, 615});
    table[at++] = bottomRow;
    return table;
}

// Being constexpr, the table is constant-initialised, so it holds its values before any code runs.
constexpr std::array<ControlRow, rowCount> table = buildTable();

}  // namespace

namespace BoardLayout {

const WindowDesign window = {"Form1", Texts::authorCredit, "     ZUMPAROLA  Memorizzazione delle tabelline", 11880, 8490,
                           "field_photo", silver};

// The span points into the static table, so it stays valid for the whole run.
std::span<const ControlRow> controls() { return table; }

}  // namespace BoardLayout
