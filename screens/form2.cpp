/*
 * Builds the menu window from its layout table, looks up the clickable controls by their row
 * names, and plays a MIDI tune that loops. The title and the notice open the board, and the right
 * rabbit opens the instructions; each of these shows the next window and then unloads the menu.
 * The info button keeps the menu loaded but disabled. The left rabbit ends the program. Each way
 * to another window stops or closes the tune first.
 */
#include "screens/form2.h"

#include "app/program.h"
#include "app/texts.h"
#include "board/form1.h"
#include "screens/form3.h"
#include "screens/form4.h"
#include "app/tunes.h"

namespace {

using Layout::Kind;
using namespace Palette;


// The size figures 11880 by 8490, the field_photo picture and the peach colour are the same as in
// the instructions screen's design; only the name and the caption differ.
constexpr WindowDesign design = {"Form2", Texts::authorCredit, "    ZUMPAROLA   Memorizzazione delle tabelline", 11880, 8490,
                               "field_photo", peach};

// Rows in stacking order, topmost first.
constexpr ControlRow controls[] = {
    {.kind = Kind::Button, .name = "Command1", .rect = {5640, 6720, 735, 375}, .text = "info",
     .font = {"MS Sans Serif", 8.25, true}, .backColor = orange, .pointer = "pointer_hand"},
    {.kind = Kind::Image, .name = "Image15", .rect = {1080, 4560, 1155, 2130}, .picture = "rabbit_standing"},
    {.kind = Kind::Image, .name = "Image14", .rect = {7920, 6120, 795, 1395}, .picture = "carrot_small_a"},
    {.kind = Kind::Image, .name = "Image13", .rect = {3360, 6120, 795, 1395}, .picture = "carrot_small_b"},
    {.kind = Kind::Image, .name = "Image12", .rect = {9960, 240, 1335, 765}, .picture = "truck", .stretch = true},
    {.kind = Kind::Image, .name = "Image11", .rect = {6840, 1080, 975, 1740}, .picture = "bunny_flower"},
    {.kind = Kind::Image, .name = "Image8", .rect = {4200, 1080, 975, 1740}, .picture = "bunny_flower"},
    {.kind = Kind::Image, .name = "Image41", .rect = {1800, 240, 1335, 765}, .picture = "truck", .stretch = true},
    {.kind = Kind::Image, .name = "Image10", .rect = {5520, 3720, 975, 1740}, .picture = "bunny_flower"},
    {.kind = Kind::Image, .name = "Image7", .rect = {120, 7200, 1395, 1080}, .picture = "rabbit_hop_left",
     .tooltip = "TORNA A CASA", .pointer = "pointer_hand"},
    {.kind = Kind::Image, .name = "Image9", .rect = {10320, 7200, 1395, 1080}, .picture = "rabbit_hop_right",
     .tooltip = "VAI ALLE ISTRUZIONI", .pointer = "pointer_hand"},
    {.kind = Kind::Image, .name = "Image6", .rect = {480, 3360, 795, 1395}, .picture = "carrot_small_b"},
    {.kind = Kind::Image, .name = "Image36", .rect = {10560, 3000, 795, 1395}, .picture = "carrot_small_a"},
    {.kind = Kind::Image, .name = "Image39", .rect = {9480, 2400, 930, 825}, .picture = "bird_left"},
    {.kind = Kind::Image, .name = "Image37", .rect = {1800, 2400, 930, 825}, .picture = "bird_right"},
    {.kind = Kind::Image, .name = "Image5", .rect = {600, 720, 915, 1770}, .picture = "rabbit_standing",
     .stretch = true},
    {.kind = Kind::Image, .name = "Image4", .rect = {9600, 4560, 1245, 2145}, .picture = "rabbit_looking_back"},
    {.kind = Kind::Image, .name = "Image3", .rect = {2760, 5520, 6195, 465}, .picture = "subtitle_art"},
    {.kind = Kind::Image, .name = "Image1", .rect = {3480, 480, 4905, 525}, .picture = "credit_art"},
    {.kind = Kind::Label, .name = "Label2", .rect = {3480, 7680, 5415, 375},
     .text = "Gioco gratuito: copiatelo e regalatelo liberamente.",
     .font = {"Tahoma", 8.25, true}, .foreColor = yellow},
    {.kind = Kind::Label, .name = "Label1", .rect = {1680, 2880, 8655, 1215},
     .tooltip = "AVANTI A TUTTA... CAROTA!!!", .pointer = "pointer_hand"},
    {.kind = Kind::Image, .name = "Image2", .rect = {1320, 2880, 9075, 1605}, .picture = "title_art",
     .stretch = true},
};

}  // namespace

Form2::Form2(Program &program) : Form(program, design), program(program)
{
    // Creates the controls from the rows. The lookups that follow go by the rows' names, so this
    // call must run first.
    Layout::build(this, controls);
    Command1 = control<Button>("Command1");
    Label1 = control<Label>("Label1");
    Label2 = control<Label>("Label2");
    Image7 = control<Image>("Image7");
    Image9 = control<Image>("Image9");
    MMControl1 = new MMControl(program.sound(), QStringLiteral("MMControl1"),
                               program.midiFile(QString::fromLatin1(Tunes::menu)), this);

    // Label1 has no text and sits above title_art in the stacking order. Its rectangle (left 1680,
    // top 2880, 8655 wide) lies inside the picture's (left 1320, top 2880, 9075 wide), so a click
    // on most of the title reaches this handler.
    connect(Label1, &Label::Click, this, &Form2::Label1_Click);
    connect(Label2, &Label::Click, this, &Form2::Label2_Click);
    connect(Image9, &Image::Click, this, &Form2::Image9_Click);
    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);
    connect(Image7, &Image::Click, this, &Form2::Image7_Click);
    connect(MMControl1, &MMControl::Done, this, &Form2::MMControl1_Done);
    // Looping is set after Done is connected, and each Done goes to the handler at the end, which
    // restarts the tune.
    MMControl1->setLooping();
}

void Form2::Form_Load()
{
    Tunes::openAndPlay(*MMControl1);
}

void Form2::openBoard()
{
    // The tune is only stopped here, while the other exits close it. The board is shown before the
    // menu is unloaded.
    MMControl1->setCommand(QStringLiteral("Stop"));
    program.form1()->Show();
    program.unload(this);
}

void Form2::Label1_Click() { openBoard(); }

void Form2::Label2_Click() { openBoard(); }

void Form2::Image9_Click()
{
    // Closes the tune rather than stopping it, then replaces the menu with the instructions screen
    // the same way the board replaces it.
    MMControl1->setCommand(QStringLiteral("Close"));
    program.form3()->Show();
    program.unload(this);
}

void Form2::Command1_Click()
{
    // Disabling comes first, so the menu takes no clicks while the info window is up. The menu
    // stays loaded and is passed to Show, unlike with the other exits.
    setEnabled(false);
    MMControl1->setCommand(QStringLiteral("Close"));
    program.form4()->Show(this);
}

// Ends the program at once; no tune command is sent first.
void Form2::Image7_Click() { program.end(); }

// The notify code is not read: every end of the tune goes to Tunes::restartAtEnd.
void Form2::MMControl1_Done(int) { Tunes::restartAtEnd(*MMControl1); }
