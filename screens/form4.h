#pragma once

#include "kit/controls.h"
#include "kit/form.h"

class Program;

/** The information window: the makers' lines on a chalkboard and an "OK" that returns to the menu. */
class Form4 : public Form {
    Q_OBJECT
public:
    explicit Form4(Program &program);

    Label *Label1;
    Label *Label2;
    Label *Label3;

protected:
    /** Closing from the title bar acts as "OK", so the menu never stays disabled. */
    void titleBarClose() override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Program &program;

    void Label1_Click();
    void Label1_MouseMove();
    void Label2_MouseMove();
    void Label3_MouseMove();
    void Form_MouseMove();
};
