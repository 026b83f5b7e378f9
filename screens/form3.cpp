/*
 * Builds the instructions window from a layout table of pictures and text lines, and wires up its
 * two active controls. The ZUMPAROLA button shows the board and then unloads this screen, and the
 * home rabbit ends the program. Most rows are lines of text made by one helper, so they all share
 * the same left edge, width, font and colour. Unlike the menu, this screen plays no tune.
 */
#include "screens/form3.h"

#include "app/program.h"
#include "app/texts.h"
#include "board/form1.h"

namespace {

using Layout::Kind;
using namespace Palette;


// Has the same size figures, picture and colour as the menu's design. The caption adds the
// screen's own title after the menu's text.
constexpr WindowDesign design = {"Form3", Texts::authorCredit, "     ZUMPAROLA   Memorizzazione delle tabelline    Istruzioni",
                               11880, 8490, "field_photo", peach};

// Makes one text row. Every line starts at left 120 and is 11535 wide, so it ends at 11655, which
// is 225 short of the design's 11880. Only the top, height, text and point size vary. Label8 and
// Label4 are 615 high to fit two rows of text, most lines are 375 high, and Label10 is 255 high.
// The title Label1 uses 14.25 points where the others use 12.
constexpr ControlRow line(const char *name, int top, int height, const char *text, double points)
{
    return {.kind = Kind::Label, .name = name, .rect = {120, top, 11535, height}, .text = text,
            .font = {"Tahoma", points, true}, .foreColor = peach};
}

// Rows in stacking order, topmost first.
constexpr ControlRow controls[] = {
    {.kind = Kind::Button, .name = "Command2", .rect = {4680, 7920, 2535, 375}, .text = "ZUMPAROLA",
     .font = {"MS Sans Serif", 8.25, true}, .backColor = peach, .tooltip = "VAI AL GIOCO",
     .pointer = "pointer_hand"},
    {.kind = Kind::Image, .name = "Image3", .rect = {3480, 6720, 975, 1740}, .picture = "bunny_flower"},
    {.kind = Kind::Image, .name = "Image2", .rect = {7560, 6960, 795, 1395}, .picture = "carrot_small_a"},
    {.kind = Kind::Image, .name = "Image1", .rect = {3120, 0, 975, 1740}, .picture = "bunny_flower"},
    {.kind = Kind::Image, .name = "Image4", .rect = {10560, 4920, 1245, 2145}, .picture = "rabbit_looking_back"},
    {.kind = Kind::Image, .name = "Image5", .rect = {360, 120, 915, 1770}, .picture = "rabbit_standing",
     .stretch = true},
    {.kind = Kind::Image, .name = "Image37", .rect = {1440, 1200, 930, 825}, .picture = "bird_right"},
    {.kind = Kind::Image, .name = "Image39", .rect = {9480, 1320, 930, 825}, .picture = "bird_left"},
    {.kind = Kind::Image, .name = "Image36", .rect = {9840, 3000, 795, 1395}, .picture = "carrot_small_a"},
    {.kind = Kind::Image, .name = "Image6", .rect = {1320, 3000, 795, 1395}, .picture = "carrot_small_b"},
    {.kind = Kind::Image, .name = "Image7", .rect = {240, 7200, 1470, 1470}, .picture = "rabbit_hop_large",
     .tooltip = "TORNA A CASA", .pointer = "pointer_hand"},
    {.kind = Kind::Image, .name = "Image10", .rect = {7560, 0, 975, 1740}, .picture = "bunny_flower"},
    line("Label12", 6840, 375,
         "Vincerà ovviamente la partita chi riuscirà a scoprire il maggior numero di carote.", 12),
    line("Label11", 6360, 375, "Le carote scoperte saranno contrassegnate col colore del giocatore.", 12),
    line("Label10", 5880, 255, "Si può riprendere facendo click su CAROTE.", 12),
    line("Label9", 5400, 375, "Le carote  sono 6. Quando tutte saranno scoperte, la partita sarà finita.", 12),
    line("Label8", 4680, 615,
         "Facendo click su una casella in cui è presente una carota, apparirà una casella in cui immettere il "
         "prodotto delle coordinate.",
         12),
    line("Label7", 4200, 375, "Comincia il giocatore n. 1.", 12),
    line("Label6", 3720, 375, "Il giocatore n. 2 fa click sulla casella blu.", 12),
    line("Label5", 3240, 375, "Il giocatore n. 1 fa click sulla casella rossa.", 12),
    line("Label4", 2520, 615,
         "Per attivare il gioco fare clic su CAROTE: appariranno le coordinate in numeri da 0 a 9 (casuali).", 12),
    line("Label3", 2040, 375, "Per avviare il gioco fare click sul pulsante ZUMPAROLA.", 12),
    line("Label2", 1560, 375, "Numero dei giocatori:  2.", 12),
    line("Label1", 840, 375, "I S T R U Z I O N I", 14.25),
};

}  // namespace

// Only the button and the home rabbit are looked up and connected. The text lines and the other
// pictures stay as built.
Form3::Form3(Program &program) : Form(program, design), program(program)
{
    Layout::build(this, controls);
    Command2 = control<Button>("Command2");
    Image7 = control<Image>("Image7");
    connect(Command2, &QPushButton::clicked, this, &Form3::Command2_Click);
    connect(Image7, &Image::Click, this, &Form3::Image7_Click);
}

// The board is shown before the instructions are unloaded, the same order the menu uses.
void Form3::Command2_Click()
{
    program.form1()->Show();
    program.unload(this);
}

// Ends the program, like the menu's home rabbit.
void Form3::Image7_Click() { program.end(); }
