// Answer entry and checking, driven by real key events into the open answer box.
#include "board/form1.h"
#include "support/board_game.h"
#include "support/board_keys.h"
#include "support/game.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

namespace {

enum class Outcome { Open, Right, Wrong };

// Open means the box is still enabled and nothing was judged, Right means the tick is shown and
// the right-answer commands were sent, and Wrong means the wrong-answer commands were sent and the
// box was closed without a tick.
KeySteps key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A single click of `key` with `modifiers`, as one step, so that it can be joined to other
    // steps with +.
    return {{KeyStep::Click, key, modifiers}};
}

// Delete as X11 reports it, with the character 127.
const KeySteps deleteKey{{KeyStep::Click, Qt::Key_Delete, Qt::NoModifier, "\x7f"}};

// Holds `key` down through `repeats` auto-repeat steps of kind `repeat`, then lets it go;
// held(Qt::Key_7, 3) gives Press, Repeat, Repeat, Repeat, Release, five steps that must still be
// judged only once.
KeySteps held(Qt::Key key, int repeats, KeyStep::Action repeat = KeyStep::Repeat)
{
    KeySteps steps{{KeyStep::Press, key}};
    for (int i = 0; i < repeats; ++i)
        steps.append({repeat, key});
    return steps << KeyStep{KeyStep::Release, key};
}

/** The holder index (0 … 5) of the carrot under cell k in the standard deal. */
int carrotOf(int k) { return int(std::ranges::find(standardDeal.carrots, k) - standardDeal.carrots.begin()); }

}  // namespace

// Needed so that Outcome can serve as a QTest data column with addColumn and QFETCH.
Q_DECLARE_METATYPE(Outcome)

class TestBoardAnswers : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test function.
    void initTestCase() { prepareTestApplication(); }
    void answers_data();
    void answers();
    void overlongTextIsEmptiedOnKeyUp();
};

// Each row gives the cell picked, the keys played into its box, the text the box must then hold,
// and how the cell must end.
void TestBoardAnswers::answers_data()
{
    QTest::addColumn<int>("cell");
    QTest::addColumn<KeySteps>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Outcome>("outcome");

    // Cell 2 expects 0, cell 9 6, cell 7 7, cell 1 56, cell 24 10.
    QTest::newRow("0: 0 right at once") << 2 << typed("0") << "0" << Outcome::Right;
    QTest::newRow("0: 3 wrong at once") << 2 << typed("3") << "3" << Outcome::Wrong;
    QTest::newRow("6: 6 right") << 9 << typed("6") << "6" << Outcome::Right;
    QTest::newRow("6: 1 wrong at once") << 9 << typed("1") << "1" << Outcome::Wrong;
    // Cell 9 wants one digit, so the box is judged and closed after the 1, and the 6 never gets
    // in.
    QTest::newRow("6: 16 cannot be typed") << 9 << typed("16") << "1" << Outcome::Wrong;
    // Cell 1 wants two digits, so a single digit leaves the box open and unjudged.
    QTest::newRow("56: 5 too short") << 1 << typed("5") << "5" << Outcome::Open;
    QTest::newRow("56: 56 right") << 1 << typed("56") << "56" << Outcome::Right;
    QTest::newRow("56: 57 wrong") << 1 << typed("57") << "57" << Outcome::Wrong;
    QTest::newRow("56: 5 Backspace") << 1 << typed("5") + key(Qt::Key_Backspace) << "" << Outcome::Open;
    QTest::newRow("56: 5 Backspace 56")
        << 1 << typed("5") + key(Qt::Key_Backspace) + typed("56") << "56" << Outcome::Right;
    QTest::newRow("10: 10 right") << 24 << typed("10") << "10" << Outcome::Right;
    QTest::newRow("7: held 7 judged once") << 7 << held(Qt::Key_7, 3) << "7" << Outcome::Right;
    QTest::newRow("7: held 3 judged once") << 7 << held(Qt::Key_3, 4) << "3" << Outcome::Wrong;
    // The auto-repeats of a held 5 add no second character, so the two-digit box is never filled.
    QTest::newRow("56: held 5 never overfills") << 1 << held(Qt::Key_5, 2) << "5" << Outcome::Open;
    QTest::newRow("56: held 5, repeats unmarked, judged once")
        << 1 << held(Qt::Key_5, 2, KeyStep::UnmarkedRepeat) << "5" << Outcome::Open;
    QTest::newRow("56: 5 Home Delete") << 1 << typed("5") + key(Qt::Key_Home) + deleteKey << ""
                                       << Outcome::Open;
    QTest::newRow("56: 5 Left Delete 56")
        << 1 << typed("5") + key(Qt::Key_Left) + deleteKey + typed("56") << "56" << Outcome::Right;
    QTest::newRow("56: letters swallowed") << 1 << typed("a5B6") << "56" << Outcome::Right;
    QTest::newRow("56: signs and space swallowed") << 1 << typed("-5 %6+") << "56" << Outcome::Right;
    // The 6 goes down while the box holds 5, and x comes between that press and the 6's release;
    // the box ends empty and open, with nothing judged.
    QTest::newRow("56: swallowed key empties a full box")
        << 1
        << typed("5") + KeySteps{{KeyStep::Press, Qt::Key_6}} + typed("x")
               + KeySteps{{KeyStep::Release, Qt::Key_6}}
        << "" << Outcome::Open;
    QTest::newRow("56: keypad digits")
        << 1 << key(Qt::Key_5, Qt::KeypadModifier) + key(Qt::Key_6, Qt::KeypadModifier) << "56"
        << Outcome::Right;
    QTest::newRow("0: keypad 0") << 2 << key(Qt::Key_0, Qt::KeypadModifier) << "0" << Outcome::Right;
    // Neither Return nor keypad Enter adds text or judges, so 5 and then 6 are still read as 56.
    QTest::newRow("56: Enter swallowed")
        << 1 << typed("5") + key(Qt::Key_Return) + key(Qt::Key_Enter, Qt::KeypadModifier) + typed("6") << "56"
        << Outcome::Right;
    QTest::newRow("56: Shift re-judges nothing") << 1 << typed("5") + key(Qt::Key_Shift) << "5" << Outcome::Open;
    QTest::newRow("56: Shift then digit")
        << 1 << typed("5") + key(Qt::Key_Shift) + typed("6") << "56" << Outcome::Right;
    // answers() puts "56" on the clipboard, so a paste that got through would make this row Right,
    // not Open with "5".
    QTest::newRow("56: Ctrl+V pastes nothing")
        << 1 << typed("5") + key(Qt::Key_V, Qt::ControlModifier) << "5" << Outcome::Open;
    QTest::newRow("56: Shift+Insert pastes nothing")
        << 1 << key(Qt::Key_Insert, Qt::ShiftModifier) << "" << Outcome::Open;
}

void TestBoardAnswers::answers()
{
    QFETCH(int, cell);
    QFETCH(KeySteps, keys);
    QFETCH(QString, text);
    QFETCH(Outcome, outcome);

    // What a paste would bring in, if one got through.
    QGuiApplication::clipboard()->setText(QStringLiteral("56"));
    BoardGame game;
    Form1 *board = game.openBoard();
    game.deal();
    game.clickTurnBox(1);
    game.clickCell(cell);
    // Drops the commands sent while setting up, so that the compare after play() sees only those
    // caused by the keys.
    game.takeLog();
    // The keys go to the focus widget, so the box must have focus before play().
    QCOMPARE(QApplication::focusWidget(), board->risposta[cell]);

    play(keys);

    const int carrot = carrotOf(cell);
    QCOMPARE(board->risposta[cell]->text(), text);
    QCOMPARE(board->risposta[cell]->isEnabled(), outcome == Outcome::Open);
    QVERIFY(board->risposta[cell]->isVisible());
    // The tick (segno) shows only for a right answer.
    QCOMPARE(board->segno[cell]->isVisible(), outcome == Outcome::Right);
    const QStringList expected = outcome == Outcome::Right   ? rightCommands()
                                 : outcome == Outcome::Wrong ? wrongCommands()
                                                             : QStringList();
    QCOMPARE(game.takeLog(), expected);
    // With a right answer the cell shows holder 31 + carrot, and otherwise holder 25 + carrot; for
    // cell 1 (carrot 0) that is Image31 when right and Image25 when open or wrong.
    Image *holder = outcome == Outcome::Right ? board->findChild<Image *>(QStringLiteral("Image%1").arg(31 + carrot))
                                              : board->findChild<Image *>(QStringLiteral("Image%1").arg(25 + carrot));
    QVERIFY(board->casella[cell]->picture() == holder->picture());
    // One pick has been counted, n holds the picked cell, and giocatore holds player 1, who
    // clicked the box.
    QCOMPARE(board->conteggio, 1.0f);
    QCOMPARE(board->n, float(cell));
    QCOMPARE(board->giocatore, 1.0f);
}

void TestBoardAnswers::overlongTextIsEmptiedOnKeyUp()
{
    // Pasting is blocked; should text ever get in past the key-press, the key-up still
    // keeps the box within its length and judges nothing.
    BoardGame game;
    Form1 *board = game.openBoard();
    game.deal();
    game.clickTurnBox(1);
    game.clickCell(9);
    game.takeLog();
    // insert() skips the key handling and puts two characters into cell 9's box, whose answer has
    // only one digit.
    board->risposta[9]->insert(QStringLiteral("66"));
    // A bare Shift click supplies a key-up without adding text.
    play({{KeyStep::Click, Qt::Key_Shift}});
    QCOMPARE(board->risposta[9]->text(), QString());
    QVERIFY(board->risposta[9]->isEnabled());
    QCOMPARE(game.takeLog(), QStringList());
    // The emptied box still takes a proper answer, and that answer is judged right.
    play(typed("6"));
    QCOMPARE(game.takeLog(), rightCommands());
}

QTEST_MAIN(TestBoardAnswers)
#include "tst_board_answers.moc"
