#pragma once

#include "kit/controls.h"
#include "kit/form.h"

class Program;

/** The instructions: twelve lines on how to play, a way to the board and a way out. */
class Form3 : public Form {
    Q_OBJECT
public:
    explicit Form3(Program &program);

    Button *Command2;
    Image *Image7;

private:
    Program &program;

    void Command2_Click();
    void Image7_Click();
};
