/*
 * Checks the program's state against the game's rules and writes a comparable snapshot of it.
 * broken checks which full-screen windows are loaded together and, when the board is loaded, its
 * counters, buttons and deal; dealBroken runs the deal checks alone. Each broken rule adds one
 * line, so an empty list means all hold. reactions writes out the sound log, the loaded windows,
 * the board's counters, button states, printed text, labels and every cell into one string, so
 * that comparing two strings shows whether an event changed anything.
 */
#include "support/invariants.h"

#include "app/program.h"
#include "board/board_layout.h"
#include "board/form1.h"
#include "screens/form2.h"
#include "screens/form3.h"
#include "screens/form4.h"
#include "sound/recording_backend.h"

#include <QSet>

namespace {


// Whether `values` 1 … count hold pairwise different whole numbers within [low, high].
template <class Array>
bool distinctWithin(const Array &values, int count, int low, int high)
{
    // Entries are read at 1 … count, and each must be set. Any unset, fractional or out-of-range
    // entry fails at once; a duplicate leaves the set smaller than count, e.g. {7, 0, 6, 8, 1, 1}
    // gives 5 of 6.
    QSet<int> seen;
    for (int i = 1; i <= count; ++i) {
        if (!values[i] || *values[i] != float(Deal::whole(values[i])) || Deal::whole(values[i]) < low || Deal::whole(values[i]) > high)
            return false;
        seen.insert(Deal::whole(values[i]));
    }
    return seen.size() == count;
}

void checkDeal(const Form1 &board, QStringList &broken)
{
    // An unset first column means nothing was dealt, and every deal check is skipped.
    if (!board.colonna[1])
        return;  // nothing dealt yet on this board
    if (!distinctWithin(board.colonna, 6, 0, 8))
        broken << QStringLiteral("column digits not six different digits 0 … 8");
    if (!distinctWithin(board.riga, 4, 0, 8))
        broken << QStringLiteral("row digits not four different digits 0 … 8");
    if (!distinctWithin(board.posto, 6, 1, 24))
        broken << QStringLiteral("carrot cells not six different cells");
    for (int i = 1; i <= 6; ++i) {
        // posto2 must match posto carrot by carrot.
        if (board.posto2[i] != board.posto[i])
            broken << QStringLiteral("posto2(%1) differs from posto(%1)").arg(i);
        const int k = Deal::whole(board.posto[i]);
        // Carrot i's cell k must show the covered and uncovered images BoardLayout assigns to
        // carrot i.
        const int covered = BoardLayout::coveredHolder(i);
        const int uncovered = BoardLayout::uncoveredHolder(i);
        if (!board.figura[k] || board.figura[k]->objectName() != QStringLiteral("Image%1").arg(covered))
            broken << QStringLiteral("figura(%1) is not Image%2").arg(k).arg(covered);
        if (!board.figura2[k] || board.figura2[k]->objectName() != QStringLiteral("Image%1").arg(uncovered))
            broken << QStringLiteral("figura2(%1) is not Image%2").arg(k).arg(uncovered);
    }
    for (int k = 1; k <= 24; ++k) {
        const Cells::Position p = Cells::position(k);
        // Each cell's product is its row digit times its column digit; with standardDeal, cell 1
        // must hold 56.
        const int product = Deal::whole(board.riga[p.row]) * Deal::whole(board.colonna[p.column]);
        if (!board.prodotto[k] || *board.prodotto[k] != float(product))
            broken << QStringLiteral("prodotto(%1) is not %2").arg(k).arg(product);
        // cifre must count the product's digits, and 0 counts as one digit.
        if (board.cifre[k] != QString::number(product).size())
            broken << QStringLiteral("cifre(%1) does not count the digits of %2").arg(k).arg(product);
        const TextBox *box = board.risposta[k];
        // An answer box may hold no more characters than its product has digits.
        if (board.cifre[k] && box->text().size() > *board.cifre[k])
            broken << QStringLiteral("Text%1 holds \"%2\", longer than %3").arg(k).arg(box->text()).arg(*board.cifre[k]);
        // Each non-digit character adds its own line.
        for (const QChar c : box->text()) {
            if (!c.isDigit())
                broken << QStringLiteral("Text%1 holds a non-digit: \"%2\"").arg(k).arg(box->text());
        }
        // A marker stands only on a carrot answered right, in a player's colour.
        if (board.segno[k]->isVisibleTo(&board)) {
            // A visible marker needs the exact product in its box, with both the box and the cell
            // disabled.
            if (box->text() != QString::number(product) || box->isEnabled() || board.casella[k]->isEnabled())
                broken << QStringLiteral("marker %1 on a cell not answered right").arg(k);
            if (board.casella[k]->picture() != board.figura2[k]->picture())
                broken << QStringLiteral("marker %1 on a cell without the uncovered carrot").arg(k);
            const QColor fill = board.segno[k]->fillColor();
            // Only pure red or pure blue is accepted.
            if (fill != QColor(255, 0, 0) && fill != QColor(0, 0, 255))
                broken << QStringLiteral("marker %1 is %2").arg(k).arg(fill.name());
        }
    }
}

void checkBoard(const Form1 &board, QStringList &broken)
{
    // conteggio must be a whole number 0 … 7, giocatore 0, 1 or 2, and n a whole number 0 … 24.
    if (board.conteggio < 0 || board.conteggio > 7 || board.conteggio != float(qRound(board.conteggio)))
        broken << QStringLiteral("conteggio is %1").arg(board.conteggio);
    if (board.giocatore != 0 && board.giocatore != 1 && board.giocatore != 2)
        broken << QStringLiteral("giocatore is %1").arg(board.giocatore);
    if (board.n < 0 || board.n > 24 || board.n != float(qRound(board.n)))
        broken << QStringLiteral("n is %1").arg(board.n);
    // At most one turn box may be enabled, never while Command1 is.
    if (board.Picture37->isEnabled() && board.Picture38->isEnabled())
        broken << QStringLiteral("both turn boxes enabled");
    if (board.Command1->isEnabled() && (board.Picture37->isEnabled() || board.Picture38->isEnabled()))
        broken << QStringLiteral("\"carote\" and a turn box enabled together");
    // Command2 and Image41 must stay enabled in every state.
    if (!board.Command2->isEnabled() || !board.Image41->isEnabled())
        broken << QStringLiteral("a way off the board is disabled");
    checkDeal(board, broken);
}

QString cellState(const Form1 &board, int k)
{
    const TextBox *box = board.risposta[k];
    QString picture = QStringLiteral("-");
    // Scans the holder images from carrot 1's covered holder to the last carrot's uncovered
    // holder; the last match wins, and "-" remains when the cell shows none of them.
    for (int i = BoardLayout::coveredHolder(1); i <= BoardLayout::uncoveredHolder(Cells::carrots); ++i) {
        const auto *holder = board.findChild<Image *>(QStringLiteral("Image%1").arg(i));
        if (holder && board.casella[k]->picture() && board.casella[k]->picture() == holder->picture())
            picture = QString::number(i);
    }
    // Example: an enabled cell whose visible, enabled box holds "56", with no holder picture and
    // no marker, gives "EVE[56]- ".
    return QStringLiteral("%1%2%3[%4]%5%6 ")
        .arg(board.casella[k]->isEnabled() ? 'E' : 'd')
        .arg(box->isVisibleTo(&board) ? 'V' : 'h')
        .arg(box->isEnabled() ? 'E' : 'd')
        .arg(box->text(), picture)
        .arg(board.segno[k]->isVisibleTo(&board) ? board.segno[k]->fillColor().name() : QString());
}

}  // namespace

QStringList Invariants::dealBroken(const Form1 &board)
{
    QStringList broken;
    checkDeal(board, broken);
    return broken;
}

QStringList Invariants::broken(const Program &program)
{
    QStringList broken;
    const Form2 *menu = program.loaded<Form2>();
    // The menu must be enabled exactly when the information window is not loaded.
    if (menu && !program.loaded<Form4>() && !menu->isEnabled())
        broken << QStringLiteral("menu disabled without the information window");
    if (menu && program.loaded<Form4>() && menu->isEnabled())
        broken << QStringLiteral("menu enabled behind the information window");
    if (program.loaded<Form1>() && menu)
        broken << QStringLiteral("board and menu loaded together");
    if (program.loaded<Form3>() && (menu || program.loaded<Form1>()))
        broken << QStringLiteral("instructions loaded with another full screen");
    // While the program runs, at least one of menu, board or instructions must be loaded.
    if (!program.hasEnded() && !menu && !program.loaded<Form1>() && !program.loaded<Form3>())
        broken << QStringLiteral("no full screen loaded while the program runs");
    if (const Form1 *board = program.loaded<Form1>())
        checkBoard(*board, broken);
    return broken;
}

QString Invariants::reactions(const Program &program, const RecordingBackend &sound)
{
    // Window pointers are written as numbers, 0 for a window not loaded, so loading or unloading a
    // window changes the string.
    QString state = QStringLiteral("ended %1 sound [%2] windows %3%4%5%6")
                        .arg(program.hasEnded())
                        .arg(sound.log.join(QLatin1Char(',')))
                        .arg(quintptr(program.loaded<Form1>()))
                        .arg(quintptr(program.loaded<Form2>()))
                        .arg(quintptr(program.loaded<Form3>()))
                        .arg(quintptr(program.loaded<Form4>()));
    if (const Form2 *menu = program.loaded<Form2>())
        state += QStringLiteral(" menu %1").arg(menu->isEnabled());
    if (const Form1 *board = program.loaded<Form1>()) {
        state += QStringLiteral(" board %1 %2 %3 %4%5%6 [%7|%8|%9] ")
                     .arg(board->giocatore)
                     .arg(board->conteggio)
                     .arg(board->n)
                     .arg(board->Command1->isEnabled())
                     .arg(board->Picture37->isEnabled())
                     .arg(board->Picture38->isEnabled())
                     .arg(board->Picture37->printed().join(QLatin1Char('/')),
                          board->Picture38->printed().join(QLatin1Char('/')),
                          board->Picture40->printed().join(QLatin1Char('/')));
        // Label1 … Label10 are looked up and dereferenced without a check, so the board must
        // contain all ten.
        for (int c = 1; c <= 10; ++c)
            state += board->findChild<Label *>(QStringLiteral("Label%1").arg(c))->text();
        for (int k = 1; k <= 24; ++k)
            state += cellState(*board, k);
    }
    return state;
}
