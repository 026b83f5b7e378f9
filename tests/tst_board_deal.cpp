// The deal: its draws, the reseeding, and what "carote" writes into the board.
#include "board/board_layout.h"
#include "board/cells.h"
#include "board/deal.h"
#include "board/form1.h"
#include "support/board_game.h"
#include "support/game.h"
#include "support/invariants.h"

#include <QSet>
#include <QTest>
#include <set>

namespace {

/** A clock that moves on by one hundredth of a second at each reading: a fixed seed sequence. */
TimeOfDay steppingClock()
{
    // Mutable so that t keeps its value between readings; the readings are 0.01, 0.02, 0.03 and so
    // on, the same on every run.
    return [t = 0.0f]() mutable { return t += 0.01f; };
}

/** The holder image `number` of the board. */
Image *holder(const Form1 *board, int number)
{
    // Finds the holder by its object name, for example "Image25"; this is nullptr when there is no
    // such child.
    return board->findChild<Image *>(QStringLiteral("Image%1").arg(number));
}

}  // namespace

class TestBoardDeal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { prepareTestApplication(); }
    void cellNumbering_data();
    void cellNumbering();
    void drawsAreDistinctWholeNumbersInRange_data();
    void drawsAreDistinctWholeNumbersInRange();
    void rejectedAttemptIsDrawnAgainWhole();
    void frozenClockStillDeals_data();
    void frozenClockStillDeals();
    void impossibleDrawsAreRefused();
    void valuesAreSpreadUniformly_data();
    void valuesAreSpreadUniformly();
    void caroteDealsTheBoard();
    void everyDealKeepsItsInvariants();
};

// Cells run row by row, six to a row: cell = (row − 1) × 6 + column, so cell 15 = 2 × 6 + 3 and
// cell 19 = 3 × 6 + 1.
void TestBoardDeal::cellNumbering_data()
{
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::newRow("top left") << 1 << 1 << 1;
    QTest::newRow("top right") << 6 << 1 << 6;
    QTest::newRow("second row first") << 7 << 2 << 1;
    QTest::newRow("middle") << 15 << 3 << 3;
    QTest::newRow("bottom left") << 19 << 4 << 1;
    QTest::newRow("bottom right") << 24 << 4 << 6;
}

void TestBoardDeal::cellNumbering()
{
    QFETCH(int, cell);
    QFETCH(int, row);
    QFETCH(int, column);
    // Both directions are checked, so that position() and number() stay inverse to each other.
    QCOMPARE(Cells::position(cell), (Cells::Position{row, column}));
    QCOMPARE(Cells::number({row, column}), cell);
}

// Each row gives count slots filled from range values starting at first; for columns that is six
// distinct values out of 0 … 8.
void TestBoardDeal::drawsAreDistinctWholeNumbersInRange_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("first");
    QTest::newRow("columns") << 6 << 9 << 0;
    QTest::newRow("rows") << 4 << 9 << 0;
    QTest::newRow("carrot cells") << 6 << 24 << 1;
}

void TestBoardDeal::drawsAreDistinctWholeNumbersInRange()
{
    QFETCH(int, count);
    QFETCH(int, range);
    QFETCH(int, first);
    Draw draw(steppingClock(), std::make_unique<MixingRandomizer>());
    // Slot 0 is never filled, so count + 1 entries are needed; the loop checks that slot 0 stays
    // empty.
    std::vector<Dealt> values(count + 1);
    // The optional fourth argument must receive the same values as `values` in every used slot.
    std::vector<Dealt> copy(count + 1);
    for (int deal = 0; deal < 5000; ++deal) {
        // The result is at least 1; the rejection test below shows that it counts attempts.
        QVERIFY(draw.distinct(values, range, first, copy) >= 1);
        QVERIFY(!values[0]);
        std::set<float> seen;
        for (int i = 1; i <= count; ++i) {
            const float v = values[i].value();
            // Every value is a whole number, that is, equal to its own floor.
            QCOMPARE(v, std::floor(v));
            QVERIFY(v >= first && v < first + range);
            QCOMPARE(copy[i], values[i]);
            seen.insert(v);
        }
        // A set as large as count means no value was drawn twice.
        QCOMPARE(int(seen.size()), count);
    }
}

void TestBoardDeal::rejectedAttemptIsDrawnAgainWhole()
{
    // The first attempt repeats its last value: it is thrown away whole, after a fresh reseed.
    QList<float> seeds;
    // If a fraction f of a range of 9 gives floor(9f), the first six give 0, 1, 2, 3, 4, 4, ending
    // on a repeat, and the next six give 8, 7, 6, 5, 4, 3, which is the expected result.
    const QList<float> fractions = {0.5f / 9, 1.5f / 9, 2.5f / 9, 3.5f / 9, 4.5f / 9, 4.5f / 9,
                                    8.5f / 9, 7.5f / 9, 6.5f / 9, 5.5f / 9, 4.5f / 9, 3.5f / 9};
    float clock = 0;
    // The clock reads 1, 2 and so on; the scripted randomizer hands out the fractions in order and
    // logs every seed it is given into `seeds`.
    Draw draw([&clock] { return clock += 1; }, std::make_unique<ScriptedRandomizer>(fractions, &seeds));
    std::array<Dealt, 7> colonna;
    // Two attempts: the rejected one and the one that was kept.
    QCOMPARE(draw.distinct(colonna, 9, 0), 2);
    // Each attempt reseeds from a fresh clock reading, 1 and then 2.
    QCOMPARE(seeds, (QList<float>{1, 2}));
    const std::array<Dealt, 7> expected = {std::nullopt, 8.0f, 7.0f, 6.0f, 5.0f, 4.0f, 3.0f};
    QVERIFY(colonna == expected);
}

void TestBoardDeal::frozenClockStillDeals_data()
{
    // Times in seconds within one day, from midnight to just before the next midnight.
    QTest::addColumn<float>("time");
    QTest::newRow("midnight") << 0.0f;
    QTest::newRow("ten in the morning") << 36000.0f;
    QTest::newRow("noon and a half second") << 43200.5f;
    QTest::newRow("last second of the day") << 86399.99f;
}

void TestBoardDeal::frozenClockStillDeals()
{
    QFETCH(float, time);
    // Two attempts often fall into one tick of the clock; with a clock that never moves
    // every deal must still finish, and deals must still differ.
    Draw draw([time] { return time; }, std::make_unique<MixingRandomizer>());
    // Each deal's six column values are kept, so that repeated deals can be counted.
    std::set<std::vector<float>> deals;
    std::array<Dealt, 7> colonna;
    for (int deal = 0; deal < 1000; ++deal) {
        // Each deal must finish in fewer than 200 attempts, even though every reseed gets the same
        // time.
        QVERIFY(draw.distinct(colonna, 9, 0) < 200);
        std::vector<float> values;
        for (int i = 1; i <= 6; ++i)
            values.push_back(*colonna[i]);
        deals.insert(values);
    }
    // At least 901 of the 1000 deals must differ.
    QVERIFY(deals.size() > 900);

    // So does "carote": every deal keeps the board's invariants and draws a fresh board.
    BoardGame game;
    Form1 *board = game.openBoard();
    // From here on, carote draws with the frozen clock.
    board->setDraw(Draw([time] { return time; }, std::make_unique<MixingRandomizer>()));
    QSet<QString> boards;
    for (int deal = 0; deal < 20; ++deal) {
        // A deal leaves Command1 disabled, so it is enabled again by hand before each click.
        board->Command1->setEnabled(true);
        click(board->Command1);
        // dealBroken lists the broken invariants; they are joined into the failure message.
        const QStringList broken = Invariants::dealBroken(*board);
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
        QString dealt;
        for (int k = 1; k <= 24; ++k)
            dealt += QString::number(Deal::whole(board->prodotto[k])) + QLatin1Char(' ');
        boards << dealt;
    }
    // More than 15 of the 20 boards must differ.
    QVERIFY(boards.size() > 15);
}

void TestBoardDeal::impossibleDrawsAreRefused()
{
    // Each of these would underflow or draw forever; the draw refuses them before drawing.
    Draw draw([] { return 1.0f; }, std::make_unique<MixingRandomizer>());
    std::array<Dealt, 7> six;
    std::array<Dealt, 3> tooShort;
    // No slots at all: not even slot 0 is present.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, draw.distinct(std::span<Dealt>(), 9, 0));
    // Five possible values cannot fill six distinct slots.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, draw.distinct(six, 5, 0));
    // The copy has fewer slots than `values` (3 against 7).
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, draw.distinct(six, 9, 0, tooShort));
    // As many possible values as slots is still a draw: a permutation.
    QVERIFY(draw.distinct(six, 6, 1) >= 1);
    std::set<float> drawn;
    for (int i = 1; i <= 6; ++i)
        drawn.insert(*six[i]);
    QCOMPARE(drawn, (std::set<float>{1, 2, 3, 4, 5, 6}));
}

void TestBoardDeal::valuesAreSpreadUniformly_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("range");
    QTest::addColumn<int>("first");
    // Chi-square bound for range − 1 degrees of freedom at p = 0.001.
    QTest::addColumn<double>("bound");
    QTest::newRow("columns") << 6 << 9 << 0 << 26.12;
    QTest::newRow("rows") << 4 << 9 << 0 << 26.12;
    QTest::newRow("carrot cells") << 6 << 24 << 1 << 49.73;
}

void TestBoardDeal::valuesAreSpreadUniformly()
{
    QFETCH(int, count);
    QFETCH(int, range);
    QFETCH(int, first);
    QFETCH(double, bound);
    // The seed sequence is fixed, so the figures are the same on every run.
    Draw draw(steppingClock(), std::make_unique<MixingRandomizer>());
    constexpr int deals = 20000;
    std::vector<Dealt> values(count + 1);
    // counts[i][v − first] counts how often value v lands at position i; row 0 is unused.
    std::vector<std::vector<int>> counts(count + 1, std::vector<int>(range, 0));
    for (int deal = 0; deal < deals; ++deal) {
        draw.distinct(values, range, first);
        for (int i = 1; i <= count; ++i)
            ++counts[i][int(*values[i]) - first];
    }
    // Each value is expected deals / range times: 20000 / 9 ≈ 2222.2 for rows and columns, and
    // 20000 / 24 ≈ 833.3 for carrot cells.
    const double expected = double(deals) / range;
    for (int i = 1; i <= count; ++i) {
        double chiSquare = 0;
        for (int c : counts[i])
            chiSquare += (c - expected) * (c - expected) / expected;
        QVERIFY2(chiSquare < bound, qPrintable(QStringLiteral("position %1: chi-square %2").arg(i).arg(chiSquare)));
    }
}

void TestBoardDeal::caroteDealsTheBoard()
{
    BoardGame game;
    Form1 *board = game.openBoard();
    game.deal();
    // Labels 1–6 are the column digits and Labels 7–10 the row digits of the standard deal.
    const QStringList labels = {"7", "0", "6", "8", "1", "2", "8", "1", "3", "5"};
    for (int number = 1; number <= 10; ++number)
        QCOMPARE(board->findChild<Label *>(QStringLiteral("Label%1").arg(number))->text(), labels[number - 1]);
    // Each product is row digit × column digit: cell 1 is Label7 8 × Label1 7 = 56, cell 7 is
    // Label8 1 × 7 = 7, and cell 24 is Label10 5 × Label6 2 = 10; index 0 is unused.
    const int products[25] = {0,  56, 0, 48, 64, 8, 16, 7, 0, 6, 8, 1, 2,
                              21, 0,  18, 24, 3, 6, 35, 0, 30, 40, 5, 10};
    for (int k = 1; k <= 24; ++k) {
        QCOMPARE(board->prodotto[k].value(), float(products[k]));
        // cifre is the number of digits the answer needs: 2 from 10 up, otherwise 1.
        QCOMPARE(board->cifre[k].value(), products[k] >= 10 ? 2 : 1);
    }
    for (int i = 1; i <= 6; ++i) {
        // Carrot i sits on this cell; posto and posto2 both record it, and the cell's two figures
        // point to carrot i's covered and uncovered holders.
        const int cell = standardDeal.carrots[i - 1];
        QCOMPARE(board->posto[i].value(), float(cell));
        QCOMPARE(board->posto2[i].value(), float(cell));
        QCOMPARE(board->figura[cell], holder(board, BoardLayout::coveredHolder(i)));
        QCOMPARE(board->figura2[cell], holder(board, BoardLayout::uncoveredHolder(i)));
    }
    // A deal resets the pick count, the player and the picked cell, and it sends no sound
    // commands.
    QCOMPARE(board->conteggio, 0.0f);
    QCOMPARE(board->giocatore, 0.0f);
    QCOMPARE(board->n, 0.0f);
    QCOMPARE(game.takeLog(), QStringList());
}

void TestBoardDeal::everyDealKeepsItsInvariants()
{
    BoardGame game;
    Form1 *board = game.openBoard();
    board->setDraw(Draw(steppingClock(), std::make_unique<MixingRandomizer>()));
    // The twelve holder pictures must all differ, so a picture alone tells which carrot it belongs
    // to and whether it is covered.
    std::set<Picture> covered;
    std::set<Picture> uncovered;
    for (int i = 1; i <= Cells::carrots; ++i) {
        covered.insert(holder(board, BoardLayout::coveredHolder(i))->picture());
        uncovered.insert(holder(board, BoardLayout::uncoveredHolder(i))->picture());
    }
    QCOMPARE(covered.size() + uncovered.size(), 12u);
    for (int deal = 0; deal < 300; ++deal) {
        // Emits the signal directly, which reaches the slot even though Command1 is disabled after
        // each deal.
        emit board->Command1->clicked();
        std::set<QString> columns;
        std::set<QString> rows;
        for (int c = 1; c <= 6; ++c)
            columns.insert(board->findChild<Label *>(QStringLiteral("Label%1").arg(c))->text());
        for (int r = 7; r <= 10; ++r)
            rows.insert(board->findChild<Label *>(QStringLiteral("Label%1").arg(r))->text());
        // Six distinct column digits and four distinct row digits.
        QCOMPARE(columns.size(), 6u);
        QCOMPARE(rows.size(), 4u);
        QCOMPARE(Invariants::dealBroken(*board), QStringList());
        for (int i = 1; i <= 6; ++i) {
            // posto holds a float, so it is rounded to get the cell number.
            const int cell = qRound(board->posto[i].value());
            QCOMPARE(board->figura[cell]->picture(), holder(board, BoardLayout::coveredHolder(i))->picture());
            QCOMPARE(board->figura2[cell]->picture(), holder(board, BoardLayout::uncoveredHolder(i))->picture());
        }
    }
}

QTEST_MAIN(TestBoardDeal)
#include "tst_board_deal.moc"
