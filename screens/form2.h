#pragma once

#include "kit/controls.h"
#include "kit/form.h"
#include "sound/mmcontrol.h"

class Program;

/** The menu: the first screen, with its looping tune and the ways to every other screen. */
class Form2 : public Form {
    Q_OBJECT
public:
    explicit Form2(Program &program);

    void Form_Load() override;

    Button *Command1;
    Label *Label1;
    Label *Label2;
    Image *Image7;
    Image *Image9;
    MMControl *MMControl1;

private:
    Program &program;

    void Label1_Click();
    void Label2_Click();
    void Image9_Click();
    void Command1_Click();
    void Image7_Click();
    void MMControl1_Done(int notifyCode);
    /** Stops the tune and replaces the menu by the board. */
    void openBoard();
};
