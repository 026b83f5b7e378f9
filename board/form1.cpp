#include "board/form1.h"

namespace {

constexpr WindowSpec windowSpec = {"Form1", "     ZUMPAROLA  Memorizzazione delle tabelline", 11880, 8490,
                               "field_photo", qRgb(192, 192, 192)};

}  // namespace

Form1::Form1(Program &program) : Form(program, windowSpec) {}
