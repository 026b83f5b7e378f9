/*
 * Builds the information window from a fixed design and a table of labels, then wires the "OK"
 * label Label1. Pointing at Label1 draws its border, and pointing at Label2, Label3 or the bare
 * window clears it. Clicking it, or closing the window from its title bar, re-enables Form2,
 * unloads this window and starts Form2's MMControl1 tune.
 */
#include "screens/form4.h"

#include "app/program.h"
#include "app/texts.h"
#include "screens/form2.h"
#include "app/tunes.h"

namespace {

using Layout::Kind;
using namespace Palette;


constexpr WindowDesign design = {"Form4", Texts::authorCredit, "     ZUMPAROLA", 4830, 3600, "chalkboard", lightGrey};

// Rows in stacking order, topmost first.
constexpr ControlRow controls[] = {
    {.kind = Kind::Label, .name = "Label6", .rect = {240, 1560, 4455, 495},
     .text = "In caso di riscontro di errori, preghiamo cortesemente di contattarci:",
     .font = {"Tahoma", 8.25, false}, .foreColor = white},
    {.kind = Kind::Label, .name = "Label5", .rect = {120, 2520, 4575, 255},
     .text = "errori@bandadelcarotino.example", .font = {"Tahoma", 8.25, true}, .foreColor = white},
    {.kind = Kind::Label, .name = "Label4", .rect = {120, 2160, 4575, 255},
     .text = "info@bandadelcarotino.example", .font = {"Tahoma", 8.25, true}, .foreColor = white},
    {.kind = Kind::Label, .name = "Label3", .rect = {120, 600, 4575, 855},
     .text = "         Programmi freeware          per la scuola primaria", .font = {"Tahoma", 14.25, true},
     .foreColor = white},
    {.kind = Kind::Label, .name = "Label2", .rect = {-720, 120, 6495, 495},
     .text = "www.bandadelcarotino.example", .font = {"Tahoma", 12, true}, .foreColor = white},
    {.kind = Kind::Label, .name = "Label1", .rect = {2040, 2880, 735, 495}, .text = "OK",
     .font = {"Tahoma", 20.25, true}, .foreColor = white, .pointer = "pointer_hand"},
};

}  // namespace

Form4::Form4(Program &program) : Form(program, design), program(program)
{
    // Layout::build creates the controls from the rows, and control<Label> finds them by the names
    // given there, so a renamed row needs the same name here.
    Layout::build(this, controls);
    Label1 = control<Label>("Label1");
    Label2 = control<Label>("Label2");
    Label3 = control<Label>("Label3");
    // Without mouse tracking, Qt delivers mouseMoveEvent only while a button is held, so moving
    // over the bare window could not clear Label1's border.
    setMouseTracking(true);
    connect(Label1, &Label::Click, this, &Form4::Label1_Click);
    connect(Label1, &Label::MouseMove, this, &Form4::Label1_MouseMove);
    connect(Label2, &Label::MouseMove, this, &Form4::Label2_MouseMove);
    connect(Label3, &Label::MouseMove, this, &Form4::Label3_MouseMove);
}

void Form4::titleBarClose() { Label1_Click(); }

void Form4::mouseMoveEvent(QMouseEvent *) { Form_MouseMove(); }

void Form4::Label1_Click()
{
    // Form2 is enabled again before this window unloads, so the menu is usable as soon as this
    // window is gone.
    program.form2()->setEnabled(true);
    program.unload(this);
    Tunes::openAndPlay(*program.form2()->MMControl1);
}

void Form4::Label1_MouseMove() { Label1->setBorderStyle(true); }

void Form4::Label2_MouseMove() { Label1->setBorderStyle(false); }

void Form4::Label3_MouseMove() { Label1->setBorderStyle(false); }

void Form4::Form_MouseMove() { Label1->setBorderStyle(false); }
