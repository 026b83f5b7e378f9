// Whole matches played through real clicks and keys, with every command the board sends.
#include "board/form1.h"
#include "screens/form2.h"
#include "support/board_game.h"
#include "support/game.h"

#include <QTest>

namespace {

// The cells whose picture box is enabled, in ascending order.
QList<int> enabledCells(const Form1 *board)
{
    QList<int> cells;
    for (int k = 1; k <= 24; ++k) {
        if (board->casella[k]->isEnabled())
            cells.append(k);
    }
    return cells;
}

// Cells 1 … 24 with `excluded` left out; allCellsBut({}) gives all 24.
QList<int> allCellsBut(std::initializer_list<int> excluded)
{
    QList<int> cells;
    for (int k = 1; k <= 24; ++k) {
        if (std::ranges::find(excluded, k) == excluded.end())
            cells.append(k);
    }
    return cells;
}

// The picture of holder image `number`, compared against a cell's picture to see which holder it
// shows.
Picture holderPicture(const Form1 *board, int number)
{
    return board->findChild<Image *>(QStringLiteral("Image%1").arg(number))->picture();
}

// An empty list, compared against logs that must stay empty.
const QStringList noCommands;
// Player 1's tick colour; blue is player 2's.
const QColor red(255, 0, 0);
const QColor blue(0, 0, 255);

}  // namespace

class TestBoardMatch : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestApplication(); }
    void matchEndsThroughTheRedBox();
    void matchEndsThroughTheBlueBox();
    void leavingAndReopeningTheBoard();
    void esciEndsTheProgramMidAnswer();
    void turnTunesLoopAndAnswerTunesPlayOnce();

private:
    /** One turn: the box click, the cell click, the typed answer, each checked. */
    void playTurn(BoardGame &game, int p, int cell, const char *answer, bool right);
};

// Each check runs in the order the player acts, so a failure points to the step that went wrong.
void TestBoardMatch::playTurn(BoardGame &game, int p, int cell, const char *answer, bool right)
{
    Form1 *board = game.board();
    game.clickTurnBox(p);
    QCOMPARE(game.takeLog(), turnCommands(p));
    QCOMPARE(board->giocatore, float(p));
    // The pick count before the cell click; a carrot cell must raise it by exactly one.
    const float picked = board->conteggio;
    game.clickCell(cell);
    QCOMPARE(board->n, float(cell));
    QCOMPARE(board->conteggio, picked + 1);
    // While an answer is pending, no cell can be picked.
    QCOMPARE(enabledCells(board), QList<int>());
    QCOMPARE(QApplication::focusWidget(), board->risposta[cell]);
    game.type(QString::fromLatin1(answer));
    QCOMPARE(game.takeLog(), right ? rightCommands() : wrongCommands());
    QCOMPARE(board->segno[cell]->isVisible(), right);
    if (right)
        QCOMPARE(board->segno[cell]->fillColor(), p == 1 ? red : blue);
    // The box closes after any judgement, right or wrong.
    QVERIFY(!board->risposta[cell]->isEnabled());
}

void TestBoardMatch::matchEndsThroughTheRedBox()
{
    BoardGame game;
    Form1 *board = game.openBoard();
    game.deal();
    QCOMPARE(game.takeLog(), noCommands);
    // Right after a deal only the red box (Picture37) can be clicked: no cells yet, and carote is
    // disabled.
    QVERIFY(!board->Command1->isEnabled());
    QVERIFY(board->Picture37->isEnabled());
    QVERIFY(!board->Picture38->isEnabled());
    QCOMPARE(enabledCells(board), QList<int>());

    // Red: cell 1 (7 × 8), right.
    game.clickTurnBox(1);
    QCOMPARE(game.takeLog(), turnCommands(1));
    QCOMPARE(board->Picture37->printed(), QStringList{"GIOCATORE 1"});
    QVERIFY(!board->Picture37->isEnabled());
    QVERIFY(board->Picture38->isEnabled());
    QCOMPARE(enabledCells(board), allCellsBut({}));
    // The box click moves focus to Picture40, so that no answer box keeps the keys.
    QCOMPARE(QApplication::focusWidget(), board->Picture40);
    game.clickCell(1);
    // Cell 1 holds carrot 0, so picking it shows covered holder 25, and a right answer switches it
    // to uncovered holder 31.
    QVERIFY(board->casella[1]->picture() == holderPicture(board, 25));
    QVERIFY(board->risposta[1]->isVisible());
    game.type(QStringLiteral("56"));
    QCOMPARE(game.takeLog(), rightCommands());
    QVERIFY(board->casella[1]->picture() == holderPicture(board, 31));
    QCOMPARE(board->segno[1]->fillColor(), red);
    QVERIFY(board->segno[1]->isVisible());

    // Blue: the red box is blank and active again; cell 1 stays closed.
    game.clickTurnBox(2);
    QCOMPARE(game.takeLog(), turnCommands(2));
    QCOMPARE(board->Picture38->printed(), QStringList{"GIOCATORE 2"});
    // Blue's click clears what was printed in the red box.
    QCOMPARE(board->Picture37->printed(), QStringList());
    QVERIFY(board->Picture37->isEnabled());
    QVERIFY(!board->Picture38->isEnabled());
    // An answered cell stays closed for the rest of the deal.
    QCOMPARE(enabledCells(board), allCellsBut({1}));
    game.clickCell(2);
    game.type(QStringLiteral("5"));
    QCOMPARE(game.takeLog(), wrongCommands());
    // A wrong answer leaves the carrot covered and keeps the typed text in the box.
    QVERIFY(board->casella[2]->picture() == holderPicture(board, 26));
    QCOMPARE(board->risposta[2]->text(), QStringLiteral("5"));

    playTurn(game, 1, 9, "6", true);
    playTurn(game, 2, 7, "7", true);
    QCOMPARE(board->segno[7]->fillColor(), blue);
    playTurn(game, 1, 4, "64", true);
    playTurn(game, 2, 24, "10", true);
    // Six picks so far, but the end message has not appeared yet.
    QCOMPARE(board->conteggio, 6.0f);
    QCOMPARE(board->Picture40->printed(), QStringList());

    // The end shows only at the next box click.
    game.clickTurnBox(1);
    QCOMPARE(game.takeLog(), turnCommands(1));
    QCOMPARE(board->giocatore, 1.0f);
    // At the end both boxes close and carote opens again; the six cells never picked stay enabled.
    QCOMPARE(board->Picture40->printed(), QStringList{" PREMI CAROTE PER CONTINUARE"});
    QCOMPARE(board->Picture37->printed(), QStringList{QString()});
    QCOMPARE(board->Picture38->printed(), QStringList());
    QVERIFY(!board->Picture37->isEnabled());
    QVERIFY(!board->Picture38->isEnabled());
    QVERIFY(board->Command1->isEnabled());
    QCOMPARE(enabledCells(board), allCellsBut({1, 2, 9, 7, 4, 24}));

    // A new deal wipes the board but leaves the cells as they are; the turn tune plays on.
    const KnownDeal next = {{1, 2, 3, 4, 5, 6}, {1, 2, 3, 4}, {3, 5, 6, 8, 10, 11}};
    game.deal(next);
    QCOMPARE(game.takeLog(), noCommands);
    // The red turn tune (MMControl3) started at the last box click is not stopped by the deal.
    QVERIFY(game.sound.devices.value(QStringLiteral("Form1.MMControl3"))->playing());
    for (int k = 1; k <= 24; ++k) {
        QVERIFY(!board->casella[k]->picture());
        QVERIFY(!board->segno[k]->isVisible());
        QVERIFY(!board->risposta[k]->isVisible());
        QCOMPARE(board->risposta[k]->text(), QString());
        QVERIFY(board->risposta[k]->isEnabled());
    }
    QCOMPARE(board->Picture40->printed(), QStringList());
    QCOMPARE(board->Picture37->printed(), QStringList());
    QCOMPARE(board->conteggio, 0.0f);
    QVERIFY(board->Picture37->isEnabled());
    QVERIFY(!board->Picture38->isEnabled());
    QVERIFY(!board->Command1->isEnabled());
    // The new deal leaves the cells enabled exactly as the end left them.
    QCOMPARE(enabledCells(board), allCellsBut({1, 2, 9, 7, 4, 24}));

    // Such a cell can be picked before the first box click, for the last player.
    game.clickCell(3);
    QCOMPARE(board->conteggio, 1.0f);
    QCOMPARE(QApplication::focusWidget(), board->risposta[3]);
    game.type(QStringLiteral("3"));
    QCOMPARE(game.takeLog(), rightCommands());
    QCOMPARE(board->segno[3]->fillColor(), red);
}

void TestBoardMatch::matchEndsThroughTheBlueBox()
{
    BoardGame game;
    Form1 *board = game.openBoard();
    game.deal();
    game.takeLog();

    // Red picks cell 1 and leaves it unanswered; blue picks it again.
    game.clickTurnBox(1);
    game.clickCell(1);
    game.takeLog();
    game.clickTurnBox(2);
    QCOMPARE(game.takeLog(), turnCommands(2));
    // Red's unanswered box stays visible and open, and every cell is offered to blue, cell 1
    // included.
    QVERIFY(board->risposta[1]->isVisible());
    QVERIFY(board->risposta[1]->isEnabled());
    QCOMPARE(enabledCells(board), allCellsBut({}));
    game.clickCell(1);
    // The count counts picks, not cells: cell 1 picked twice makes 2.
    QCOMPARE(board->conteggio, 2.0f);
    QCOMPARE(QApplication::focusWidget(), board->risposta[1]);
    game.type(QStringLiteral("56"));
    QCOMPARE(game.takeLog(), rightCommands());
    QCOMPARE(board->segno[1]->fillColor(), blue);

    // Red spends the pick on an empty cell; blue passes.
    game.clickTurnBox(1);
    // Cell 3 holds no carrot: n moves to it, but the count stays at 2, no picture or box appears,
    // and every cell still closes.
    game.clickCell(3);
    QCOMPARE(board->n, 3.0f);
    QCOMPARE(board->conteggio, 2.0f);
    QVERIFY(!board->casella[3]->picture());
    QVERIFY(!board->risposta[3]->isVisible());
    QCOMPARE(enabledCells(board), QList<int>());
    game.clickTurnBox(2);
    // Blue's box click reopens every cell except answered cell 1, so cell 3 is offered again.
    QCOMPARE(enabledCells(board), allCellsBut({1}));
    game.takeLog();

    // Red answers cell 2 right (count 3), then blue answers cell 9 wrong (count 4).
    playTurn(game, 1, 2, "0", true);
    playTurn(game, 2, 9, "1", false);

    // Red leaves cell 7 open; after blue's pass red picks cell 24, later in the tab order.
    game.clickTurnBox(1);
    game.clickCell(7);
    QCOMPARE(board->conteggio, 5.0f);
    game.clickTurnBox(2);
    game.clickTurnBox(1);
    game.takeLog();
    // Cell 7's box is empty, so cell 7 is still offered.
    QCOMPARE(enabledCells(board), allCellsBut({1, 2, 9}));
    game.clickCell(24);
    QCOMPARE(board->conteggio, 6.0f);
    QCOMPARE(QApplication::focusWidget(), board->risposta[24]);

    // Typing into the older box judges the cell picked last, whose box is still empty.
    click(board->risposta[7]);
    game.type(QStringLiteral("7"));
    QCOMPARE(board->risposta[7]->text(), QStringLiteral("7"));
    QCOMPARE(game.takeLog(), noCommands);
    QVERIFY(board->risposta[7]->isEnabled());
    click(board->risposta[24]);
    game.type(QStringLiteral("10"));
    QCOMPARE(game.takeLog(), rightCommands());
    QCOMPARE(board->segno[24]->fillColor(), red);

    game.clickTurnBox(2);
    QCOMPARE(game.takeLog(), turnCommands(2));
    QCOMPARE(board->giocatore, 2.0f);
    QCOMPARE(board->Picture40->printed(), QStringList{" PREMI CAROTE PER CONTINUARE"});
    // The blue box gets an empty line and then the player line; the red box stays blank.
    QCOMPARE(board->Picture38->printed(), (QStringList{QString(), "GIOCATORE 2"}));
    QCOMPARE(board->Picture37->printed(), QStringList());
    QVERIFY(!board->Picture37->isEnabled());
    QVERIFY(!board->Picture38->isEnabled());
    QVERIFY(board->Command1->isEnabled());
    // Cell 7's box holds text, so it is not reopened, though its carrot was never uncovered.
    QCOMPARE(enabledCells(board), allCellsBut({1, 2, 7, 9, 24}));
    // Cell 7 still shows carrot 2's covered holder.
    QVERIFY(board->casella[7]->picture() == holderPicture(board, 28));
}

void TestBoardMatch::leavingAndReopeningTheBoard()
{
    BoardGame game;
    // The program starts on the menu (Form2); Label1 there opens the board, and the menu tune
    // sends Open, Play and Stop.
    game.program->start();
    Form2 *menu = game.program->form2();
    QVERIFY(showActive(menu));
    click(menu->Label1);
    settle();
    QCOMPARE(game.takeLog(), (QStringList{"Form2.MMControl1 Open", "Form2.MMControl1 Play",
                                           "Form2.MMControl1 Stop"}));
    Form1 *board = game.board();
    QVERIFY(board);
    QVERIFY(showActive(board));
    game.deal();
    game.clickTurnBox(1);
    game.clickCell(1);
    game.takeLog();

    // Image41 leaves the board: all four Form1 players close, and the menu tune is opened and
    // played twice.
    click(board->Image41);
    settle();
    QCOMPARE(game.takeLog(),
             (QStringList{"Form1.MMControl1 Close", "Form1.MMControl2 Close", "Form1.MMControl3 Close",
                          "Form1.MMControl4 Close", "Form2.MMControl1 Open", "Form2.MMControl1 Play",
                          "Form2.MMControl1 Open", "Form2.MMControl1 Play"}));
    QVERIFY(!game.board());
    // Leaving the board does not end the program; the menu is loaded and shown again.
    QVERIFY(!game.program->hasEnded());
    menu = game.program->loaded<Form2>();
    QVERIFY(menu && menu->isVisible());

    QVERIFY(showActive(menu));
    click(menu->Label1);
    settle();
    board = game.board();
    QVERIFY(board);
    // The reopened board starts fresh: no digits, no pictures, closed cells and boxes, and only
    // carote enabled.
    for (int c = 1; c <= 10; ++c)
        QCOMPARE(board->findChild<Label *>(QStringLiteral("Label%1").arg(c))->text(), QString());
    for (int k = 1; k <= 24; ++k) {
        QVERIFY(!board->casella[k]->picture());
        QVERIFY(!board->casella[k]->isEnabled());
        QVERIFY(!board->risposta[k]->isVisible());
        QVERIFY(!board->segno[k]->isVisible());
    }
    QVERIFY(!board->Picture37->isEnabled());
    QVERIFY(!board->Picture38->isEnabled());
    QVERIFY(board->Command1->isEnabled());
}

void TestBoardMatch::esciEndsTheProgramMidAnswer()
{
    BoardGame game;
    Form1 *board = game.openBoard();
    game.deal();
    game.clickTurnBox(1);
    game.clickCell(1);
    game.type(QStringLiteral("5"));
    game.takeLog();
    // Command2 ends the program at once, even with an answer half typed, and no sound commands are
    // sent.
    click(board->Command2);
    QVERIFY(game.program->hasEnded());
    settle();
    QVERIFY(!game.board());
    QCOMPARE(game.takeLog(), noCommands);
}

void TestBoardMatch::turnTunesLoopAndAnswerTunesPlayOnce()
{
    BoardGame game;
    Form1 *board = game.openBoard();
    for (const char *name : {"MMControl1", "MMControl2", "MMControl3", "MMControl4"}) {
        const QString player = QStringLiteral("Form1.") + QLatin1String(name);
        // MMControl3 and MMControl4, the two turn tunes, loop; MMControl1 and MMControl2 play
        // once.
        const bool turnTune = player.endsWith(QLatin1Char('3')) || player.endsWith(QLatin1Char('4'));
        QCOMPARE(game.sound.devices.value(player)->loops(), turnTune);
    }
    game.deal();
    game.clickTurnBox(1);
    game.takeLog();
    // finish() plays the tune to its end; a looping player starts again, which shows in the log as
    // another Play.
    game.sound.devices.value(QStringLiteral("Form1.MMControl3"))->finish();
    QCOMPARE(game.takeLog(), QStringList{"Form1.MMControl3 Play"});

    game.clickTurnBox(2);
    game.takeLog();
    game.sound.devices.value(QStringLiteral("Form1.MMControl4"))->finish();
    QCOMPARE(game.takeLog(), QStringList{"Form1.MMControl4 Play"});

    game.clickCell(1);
    game.type(QStringLiteral("56"));
    game.takeLog();
    // MMControl2 does not loop, so reaching its end after the answer sends nothing.
    game.sound.devices.value(QStringLiteral("Form1.MMControl2"))->finish();
    QCOMPARE(game.takeLog(), noCommands);
    QVERIFY(board->segno[1]->isVisible());
}

QTEST_MAIN(TestBoardMatch)
#include "tst_board_match.moc"
