#pragma once

#include <QString>
#include <QStringList>

class Form1;
class Program;
class RecordingBackend;

/** The rules that hold after every event, whatever the players did. */
namespace Invariants {

/** Every rule the program's current state breaks, one line each; empty when all hold. */
QStringList broken(const Program &program);

/** Every rule of the dealt board (digits, carrot cells, products, boxes, markers) that `board` breaks. */
QStringList dealBroken(const Form1 &board);

/** Everything a handler can change, written out, so that two moments can be compared. */
QString reactions(const Program &program, const RecordingBackend &sound);

}  // namespace Invariants
