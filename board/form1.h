#pragma once

#include "app/controls.h"
#include "app/form.h"

/** The board: where two players play a match. */
class Form1 : public Form {
    Q_OBJECT
public:
    explicit Form1(Program &program);
};
