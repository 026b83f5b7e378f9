/*
 * Test helpers that drive the board window with real clicks and keys and feed it a scripted deal.
 * knownDraw turns a KnownDeal's digits and cells into fractions that a ScriptedRandomizer hands
 * out in order, and BoardGame::deal installs that draw before clicking Command1, so setDraw has to
 * come first. The command-list helpers build the sound commands a test expects in the recorded log
 * after a turn box click, a right answer or a wrong answer.
 */
#include "support/board_game.h"

#include "board/form1.h"
#include "support/game.h"

#include <QTest>

void ScriptedRandomizer::reseed(float seed)
{
    if (seeds)
        seeds->append(seed);
}

float ScriptedRandomizer::next()
{
    // Running out is fatal rather than returning something, so a test that draws more often than
    // it scripted stops at once.
    if (fractions.isEmpty())
        qFatal("the scripted draw ran out of fractions");
    return fractions.takeFirst();
}

Draw knownDraw(const KnownDeal &deal)
{
    // The middle of each value's interval, so no rounding can move it.
    QList<float> fractions;
    // Example: column digit 7 gives 7.5 / 9 ≈ 0.833, the middle of [7/9, 8/9); carrot cell 24
    // gives 23.5 / 24 ≈ 0.979, since cells 1 … 24 take the intervals 0 … 23.
    for (int column : deal.columns)
        fractions.append((column + 0.5f) / 9);
    for (int row : deal.rows)
        fractions.append((row + 0.5f) / 9);
    for (int cell : deal.carrots)
        fractions.append((cell - 1 + 0.5f) / 24);
    // The queue holds all column fractions, then all row fractions, then all carrot fractions; the
    // lambda is the clock and always reads 0.
    return Draw([] { return 0.0f; }, std::make_unique<ScriptedRandomizer>(fractions));
}

Form1 *BoardGame::openBoard()
{
    Form1 *form = program->form1();
    form->Show();
    // A window that does not become active only warns, and the form is still returned.
    if (!showActive(form))
        qWarning("the board did not become the active window");
    return form;
}

Form1 *BoardGame::board() const { return program->loaded<Form1>(); }

void BoardGame::deal(const KnownDeal &known)
{
    board()->setDraw(knownDraw(known));
    click(board()->Command1);
}

void BoardGame::clickCell(int k)
{
    // Cells are indexed 1 … 24 as in casella.
    click(board()->casella[k]);
    // The Tab that the click injects is handled once the event loop runs again.
    QCoreApplication::processEvents();
}

void BoardGame::clickTurnBox(int p) { click(p == 1 ? board()->Picture37 : board()->Picture38); }

void BoardGame::type(const QString &text)
{
    for (QChar c : text)
        QTest::keyClick(static_cast<QWidget *>(nullptr), c.toLatin1());
}

namespace {

QStringList commands(std::initializer_list<std::pair<int, const char *>> sequence)
{
    QStringList list;
    for (const auto &[player, command] : sequence)
        list.append(QStringLiteral("Form1.MMControl%1 %2").arg(player).arg(QLatin1String(command)));
    return list;
}

}  // namespace

QStringList turnCommands(int p)
{
    // Player 1 owns control 3 and player 2 owns control 4: controls 1, 2 and the other player's
    // are stopped and closed before the player's own is opened and played.
    const int other = p == 1 ? 4 : 3;
    const int own = p == 1 ? 3 : 4;
    return commands({{1, "Stop"}, {1, "Close"}, {2, "Stop"}, {2, "Close"}, {other, "Stop"}, {other, "Close"},
                     {own, "Open"}, {own, "Play"}});
}

QStringList rightCommands()
{
    // A right answer ends by opening and playing control 2, after stopping and closing 3, 4 and 1.
    return commands({{3, "Stop"}, {3, "Close"}, {4, "Stop"}, {4, "Close"}, {1, "Stop"}, {1, "Close"},
                     {2, "Open"}, {2, "Play"}});
}

QStringList wrongCommands()
{
    // A wrong answer mirrors the right one, with controls 1 and 2 swapped.
    return commands({{3, "Stop"}, {3, "Close"}, {4, "Stop"}, {4, "Close"}, {2, "Stop"}, {2, "Close"},
                     {1, "Open"}, {1, "Play"}});
}
