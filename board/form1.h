#pragma once

#include "kit/controls.h"
#include "kit/form.h"
#include "board/deal.h"
#include "sound/mmcontrol.h"

#include <array>
#include <optional>

class Program;

/** The board: where two players play a match, and which holds the whole state of that match. */
class Form1 : public Form {
    Q_OBJECT
    Q_PROPERTY(float giocatore MEMBER giocatore)
    Q_PROPERTY(float conteggio MEMBER conteggio)
    Q_PROPERTY(float n MEMBER n)
public:
    explicit Form1(Program &program);

    /** Puts the board into its waiting state: holders and markers hidden, cells disabled, boxes hidden. */
    void Form_Load() override;
    /** Replaces the clock and generator of the deal's draws. */
    void setDraw(Draw draw);

    // The state of a match. Arrays are used from index 1, so index and cell, column, row or carrot coincide.
    float giocatore = 0;
    float conteggio = 0;
    float n = 0;
    std::array<Dealt, 7> colonna;
    std::array<Dealt, 5> riga;
    std::array<Dealt, 26> posto;
    std::array<Dealt, 7> posto2;
    std::array<Image *, 26> casella{};
    std::array<TextBox *, 26> risposta{};
    std::array<Dealt, 26> prodotto;
    std::array<std::optional<qint32>, 26> cifre;
    std::array<Image *, 26> figura2{};
    std::array<Image *, 26> figura{};
    std::array<Shape *, 26> segno{};
    std::array<Image *, 26> casella2{};

    Button *Command1;
    Button *Command2;
    PictureBox *Picture37;
    PictureBox *Picture38;
    PictureBox *Picture40;
    Image *Image41;
    Image *Image44;
    MMControl *MMControl1;
    MMControl *MMControl2;
    MMControl *MMControl3;
    MMControl *MMControl4;

private:
    // Event handlers, bound to their controls in the constructor; k is the cell number.
    /** "carote": deals a new match. */
    void Command1_Click();
    /** Picks cell k: a carrot cell shows the carrot tops and opens its answer box with the focus in it. */
    void Image_Click(int k);
    /** Locks the board: every cell is disabled. */
    void Image_MouseUp(int k, Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos);
    /** Lets only digits and Backspace into box k and empties the box when it is full. */
    void Text_KeyPress(int k, short &keyAscii);
    /** Keeps box k within its length, then judges the answer of cell n. */
    void Text_KeyUp(int k, int keyCode, Qt::KeyboardModifiers shift);
    /** The red box: player 1's turn, or the end of the match. */
    void Picture37_Click();
    /** The blue box: player 2's turn, or the end of the match. */
    void Picture38_Click();
    /** "esci": ends the program. */
    void Command2_Click();
    /** The back rabbit: silences the board and goes back to the menu. */
    void Image41_Click();
    /** Restarts player 1's turn tune when it has played to its end. */
    void MMControl3_Done(int notifyCode);
    /** Restarts player 2's turn tune when it has played to its end. */
    void MMControl4_Done(int notifyCode);


    Program &program;

    /** The turn procedure of player `p`: 1 for the red box, 2 for the blue one. */
    void turn(int p);
    /** Disables `control`; when it holds the focus, the focus moves to the message box first. */
    void disable(QWidget *control);
    /** Sends one Tab keystroke into the board's keyboard input; it is handled after the running handler. */
    void sendTab();

    std::array<Image *, 48> images{};  // every image, indexed by its number
    std::array<Label *, 11> labels{};  // the coordinate labels, indexed by their number
    Draw draw;
};
