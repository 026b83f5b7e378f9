/*
 * The board window, where two players take turns uncovering carrot cells and typing the product of
 * the cell's row and column numbers. The constructor builds the controls from BoardLayout and
 * binds them to their handlers. Form_Load puts the board into its waiting state, and
 * Command1_Click deals a match: distinct row and column numbers, six distinct carrot cells, and
 * each cell's product and digit count. A turn box enables the cells that are still unanswered. A
 * click on a carrot cell stores it in n and opens its answer box, and Text_KeyUp judges what is
 * typed there. conteggio counts the carrots found; at six, the next turn click ends the match.
 */
#include "board/form1.h"

#include "app/program.h"
#include "board/board_layout.h"
#include "board/cells.h"
#include "screens/form2.h"
#include "app/tunes.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// The key code that Text_KeyPress lets through besides the digits.
constexpr short backspace = 8;
// Marker colours by player, as numbers 0x00BBGGRR.
constexpr quint32 redNumber = 255;
// 16711680 is 0x00FF0000: full blue, no green or red.
constexpr quint32 blueNumber = 16711680;

// For example, numbered("Image", 12) gives "Image12", the control name under which the layout
// registered that control.
QByteArray numbered(const char *prefix, int number) { return prefix + QByteArray::number(number); }


}  // namespace

Form1::Form1(Program &program) : Form(program, BoardLayout::window), program(program)
{
    Layout::build(this, BoardLayout::controls());
    // Index 0 stays null, so images holds Image1 … Image47 and labels holds Label1 … Label10 (six
    // column labels, then four row labels).
    for (int number = 1; number < int(images.size()); ++number)
        images[number] = control<Image>(numbered("Image", number).constData());
    for (int number = 1; number < int(labels.size()); ++number)
        labels[number] = control<Label>(numbered("Label", number).constData());
    Command1 = control<Button>("Command1");
    Command2 = control<Button>("Command2");
    Picture37 = control<PictureBox>("Picture37");
    Picture38 = control<PictureBox>("Picture38");
    Picture40 = control<PictureBox>("Picture40");
    Image41 = images[41];
    Image44 = images[44];
    // Each player gets its own MMControl; the two turn players share a tune, so stopping one
    // player's tune leaves the other's untouched.
    const auto player = [&](const char *name, const char *tune) {
        return new MMControl(program.sound(), QString::fromLatin1(name),
                             program.midiFile(QString::fromLatin1(tune)), this);
    };
    MMControl1 = player("MMControl1", Tunes::wrongAnswer);
    MMControl2 = player("MMControl2", Tunes::rightAnswer);
    MMControl3 = player("MMControl3", Tunes::turn);
    MMControl4 = player("MMControl4", Tunes::turn);

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Picture37, &PictureBox::Click, this, &Form1::Picture37_Click);
    connect(Picture38, &PictureBox::Click, this, &Form1::Picture38_Click);
    connect(Image41, &Image::Click, this, &Form1::Image41_Click);
    connect(MMControl3, &MMControl::Done, this, &Form1::MMControl3_Done);
    connect(MMControl4, &MMControl::Done, this, &Form1::MMControl4_Done);
    // Looping is paired with the Done handlers, which restart a turn tune when it reaches its end.
    MMControl3->setLooping();
    MMControl4->setLooping();
    // Each cell's handlers capture k, so one shared handler knows which cell or box fired.
    for (int k = 1; k <= Cells::count; ++k) {
        connect(images[k], &Image::MouseUp, this,
                [this, k](Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos) {
                    Image_MouseUp(k, button, shift, pos);
                });
        connect(images[k], &Image::Click, this, [this, k] { Image_Click(k); });
        auto *box = control<TextBox>(numbered("Text", k).constData());
        connect(box, &TextBox::KeyPress, this, [this, k](short &keyAscii) { Text_KeyPress(k, keyAscii); });
        connect(box, &TextBox::KeyUp, this,
                [this, k](int keyCode, Qt::KeyboardModifiers shift) { Text_KeyUp(k, keyCode, shift); });
    }
}

void Form1::setDraw(Draw value) { draw = std::move(value); }

void Form1::Form_Load()
{
    Image44->hide();
    for (int i = 1; i <= Cells::carrots; ++i) {
        images[BoardLayout::coveredHolder(i)]->hide();
        images[BoardLayout::uncoveredHolder(i)]->hide();
    }
    // casella and casella2 point to the same images, so a picture set through casella in
    // Image_Click is what Text_KeyUp reads through casella2.
    for (int k = 1; k <= Cells::count; ++k)
        casella2[k] = images[k];
    for (int k = 1; k <= Cells::count; ++k)
        segno[k] = control<Shape>(numbered("Shape", k).constData());
    for (int k = 1; k <= Cells::count; ++k)
        segno[k]->hide();
    for (int k = 1; k <= Cells::count; ++k)
        casella[k] = images[k];
    for (int k = 1; k <= Cells::count; ++k)
        casella[k]->setEnabled(false);
    for (int k = 1; k <= Cells::count; ++k)
        risposta[k] = control<TextBox>(numbered("Text", k).constData());
    for (int k = 1; k <= Cells::count; ++k)
        risposta[k]->hide();
}

// Every cell is first covered with Image44's picture, which undoes the pictures shown in the
// previous match.
void Form1::Command1_Click()
{
    for (int k = 1; k <= Cells::count; ++k)
        casella[k]->setPicture(Image44->picture());
    for (int k = 1; k <= Cells::count; ++k)
        segno[k]->hide();
    disable(Command1);
    Picture40->cls();
    conteggio = 0;
    Picture37->cls();
    Picture38->cls();
    Picture37->setEnabled(true);
    for (int k = 1; k <= Cells::count; ++k) {
        risposta[k]->hide();
        risposta[k]->setText(QString());
        risposta[k]->setEnabled(true);
    }
    // Range 9 from 0 gives six different column numbers in 0 … 8; the row draw below gives four.
    draw.distinct(colonna, 9, 0);
    for (int c = 1; c <= Cells::columns; ++c)
        labels[c]->setText(QString::number(Deal::whole(colonna[c])));
    draw.distinct(riga, 9, 0);
    for (int r = 1; r <= Cells::rows; ++r)
        labels[Cells::columns + r]->setText(QString::number(Deal::whole(riga[r])));
    // Slot 0 plus six carrots, drawn from cells 1 … 24 and copied into posto2. For example, with
    // posto[2] = 17, figura[17] becomes images[26] and figura2[17] becomes images[32].
    draw.distinct(std::span(posto).first(Cells::carrots + 1), Cells::count, 1, posto2);
    for (int i = 1; i <= Cells::carrots; ++i)
        figura[Deal::whole(posto[i])] = images[BoardLayout::coveredHolder(i)];
    for (int i = 1; i <= Cells::carrots; ++i)
        figura2[Deal::whole(posto2[i])] = images[BoardLayout::uncoveredHolder(i)];
    // Cell 8 is row 2, column 2, so with riga[2] = 3 and colonna[2] = 7, prodotto[8] = 21 and
    // cifre[8] = 2.
    for (int k = 1; k <= Cells::count; ++k) {
        const Cells::Position p = Cells::position(k);
        prodotto[k] = riga[p.row].value() * colonna[p.column].value();
    }
    for (int k = 1; k <= Cells::count; ++k)
        cifre[k] = qint32(QString::number(Deal::whole(prodotto[k])).size());
}

void Form1::Image_Click(int k)
{
    // n remembers the picked cell even when it holds no carrot; Text_KeyUp judges that cell, not
    // the box that fired.
    n = float(k);
    for (int i = 1; i <= Cells::carrots; ++i) {
        // The carrot cells are distinct, so at most one i matches and conteggio grows by one at
        // most per click.
        if (posto[i].value() == float(k)) {
            casella[k]->setPicture(figura[Deal::whole(posto[i])]->picture());
            conteggio = conteggio + 1;
            risposta[k]->show();
            risposta[k]->setTabStop(true);
            // The Tab has to land on this box: boxes left open in earlier turns stop being
            // tab stops, and the Tab starts from the message box, the last control before the boxes.
            for (int other = 1; other <= Cells::count; ++other) {
                if (other != k)
                    risposta[other]->setTabStop(false);
            }
            Picture40->setFocus(Qt::OtherFocusReason);
            // The Tab is posted, so it arrives after this handler returns, starting from the
            // message box that just took the focus.
            sendTab();
        }
    }
}

void Form1::Image_MouseUp(int, Qt::MouseButton, Qt::KeyboardModifiers, QPoint)
{
    for (int i = 1; i <= Cells::count; ++i)
        casella[i]->setEnabled(false);
}

void Form1::Text_KeyPress(int k, short &keyAscii)
{
    // Zeroing keyAscii stands for dropping the key.
    if (keyAscii != backspace && (keyAscii < '0' || keyAscii > '9'))
        keyAscii = 0;
    // The count includes the key being typed. With cifre 2 and "21" already in the box, a third
    // key gives 3 > 2 and empties the box.
    if (risposta[k]->text().size() + 1 > cifre[k].value())
        risposta[k]->setText(QString());
}

void Form1::Text_KeyUp(int k, int, Qt::KeyboardModifiers)
{
    if (risposta[k]->text().size() > cifre[k].value())
        risposta[k]->setText(QString());
    const int cell = qRound(n);
    int shown = 0;
    // The carrot shown in cell n is the one whose covered holder's picture the cell displays. When
    // no holder matches, shown stays 0 and nothing is judged.
    for (int i = 1; i <= Cells::carrots && shown == 0; ++i) {
        if (casella2[cell]->picture() == figura[Deal::whole(posto[i])]->picture())
            shown = i;
    }
    if (shown == 0)
        return;
    const QString answer = risposta[cell]->text();
    // A right answer shows the uncovered picture and marks the cell in the player's colour. A
    // wrong answer is only judged once it has as many characters as the product has digits; a
    // shorter one waits for more keys.
    if (answer == QString::number(Deal::whole(prodotto[cell]))) {
        casella2[cell]->setPicture(figura2[Deal::whole(posto2[shown])]->picture());
        Tunes::stopAndClose(*MMControl3);
        Tunes::stopAndClose(*MMControl4);
        Tunes::stopAndClose(*MMControl1);
        Tunes::openAndPlay(*MMControl2);
        if (giocatore == 1)
            segno[cell]->setFillColor(colorFromNumber(redNumber));
        if (giocatore == 2)
            segno[cell]->setFillColor(colorFromNumber(blueNumber));
        segno[cell]->show();
        // The box and the cell are locked either way, so each carrot is answered once.
        disable(risposta[cell]);
        casella2[cell]->setEnabled(false);
    } else if (answer.size() == cifre[cell].value()) {
        Tunes::stopAndClose(*MMControl3);
        Tunes::stopAndClose(*MMControl4);
        Tunes::stopAndClose(*MMControl2);
        Tunes::openAndPlay(*MMControl1);
        disable(risposta[cell]);
        casella2[cell]->setEnabled(false);
    }
}

void Form1::Picture37_Click() { turn(1); }

void Form1::Picture38_Click() { turn(2); }

void Form1::turn(int p)
{
    const bool red = p == 1;
    PictureBox *own = red ? Picture37 : Picture38;
    PictureBox *other = red ? Picture38 : Picture37;
    Tunes::stopAndClose(*MMControl1);
    Tunes::stopAndClose(*MMControl2);
    // Only the other player's turn tune is stopped before the player's own one starts.
    Tunes::stopAndClose(*(red ? MMControl4 : MMControl3));
    Tunes::openAndPlay(*(red ? MMControl3 : MMControl4));
    giocatore = float(p);
    // After the sixth carrot, a click on either box ends the match and only "carote" can deal a
    // new one.
    if (conteggio == 6.0f) {
        Picture40->print(QString::fromUtf8(BoardTexts::endOfMatch));
        disable(own);
        disable(other);
        Command1->setEnabled(true);
    }
    if (red && conteggio < 6.0f)
        own->print(QString::fromUtf8(BoardTexts::player1));
    if (conteggio == 6.0f)
        own->print(QString());
    // Answered boxes keep their text, so only their cells stay disabled.
    for (int i = 1; i <= Cells::count; ++i) {
        if (risposta[i]->text().isEmpty())
            casella[i]->setEnabled(true);
    }
    other->cls();
    if (!red)
        own->print(QString::fromUtf8(BoardTexts::player2));
    // The boxes alternate: the other player's box opens while the match goes on, and the player's
    // own box is disabled.
    if (conteggio < 6.0f)
        other->setEnabled(true);
    disable(own);
}

void Form1::Command2_Click() { program.end(); }

void Form1::Image41_Click()
{
    // Every board tune is closed before the menu starts its own.
    for (MMControl *player : {MMControl1, MMControl2, MMControl3, MMControl4})
        player->setCommand(QStringLiteral("Close"));
    Form2 *menu = program.form2();
    Tunes::openAndPlay(*menu->MMControl1);
    menu->Show();
    // The board is unloaded last, after the menu is already shown.
    program.unload(this);
}

// notifyCode is ignored: any end of the tune restarts it.
void Form1::MMControl3_Done(int) { Tunes::restartAtEnd(*MMControl3); }

void Form1::MMControl4_Done(int) { Tunes::restartAtEnd(*MMControl4); }

void Form1::disable(QWidget *control)
{
    // Qt would hand the focus on along the tab order, possibly to "esci", where a stray
    // space bar ends the program; the message box takes no keys.
    if (focusWidget() == control)
        Picture40->setFocus(Qt::OtherFocusReason);
    control->setEnabled(false);
}

void Form1::sendTab()
{
    // Like a real keystroke, it goes to the control that holds the window's focus.
    QWidget *target = focusWidget() ? focusWidget() : this;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier,
                                                      QStringLiteral("\t")));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier,
                                                      QStringLiteral("\t")));
}
