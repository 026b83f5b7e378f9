// The board window: its waiting state, geometry, stacking, tab order, focus and look.
#include "board/board_layout.h"
#include "board/form1.h"
#include "support/board_game.h"
#include "support/game.h"

#include <QTest>
#include <set>

namespace {

// Looks a child up by object name anywhere below `board`, typed as `T` (a plain QWidget unless
// asked otherwise), and gives null when no child of that name and type exists, so a misspelt name
// surfaces as a crash on the next call rather than a failed check.
template <class T = QWidget>
T *named(const Form1 *board, const QString &name)
{
    return board->findChild<T *>(name);
}

/** Whether `upper` is drawn over `lower` (later siblings lie on top). */
bool above(const QWidget *upper, const QWidget *lower)
{
    // Qt paints siblings in the order of their parent's child list, so a larger index means drawn
    // later and on top; both widgets must share the same parent for the comparison to mean
    // anything.
    const QObjectList &stack = upper->parentWidget()->children();
    return stack.indexOf(upper) > stack.indexOf(lower);
}

/** The colour at the centre of `widget` as its window draws it. */
QColor middleColour(QWidget *widget)
{
    // The rect is taken from the widget's geometry, which is in its parent's coordinates, so it
    // lands on the widget only when that parent is the window itself; grabbing the window rather
    // than the widget also captures any sibling painted over it.
    const QImage image = widget->window()->grab(widget->geometry()).toImage();
    // The grabbed image is in device pixels, so halving its own width and height finds the middle
    // at any scale; for a 25 by 25 marker at scale 1 that is pixel (12, 12).
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

/** How many pixels of `widget`, as its window draws it, have `colour`. */
int countPixels(QWidget *widget, const QColor &colour)
{
    // Only exact colour matches count, so antialiased edge pixels that blend into the background
    // are left out of the total.
    const QImage image = widget->window()->grab(widget->geometry()).toImage();
    int found = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            found += image.pixelColor(x, y) == colour;
    }
    return found;
}

}  // namespace

// QTest runs the private slots in declaration order, calling each `_data` slot first to fill the
// table its namesake then runs once per row.
class TestBoardWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs once before every other slot, so every board below is opened in an application already
    // prepared for tests.
    void initTestCase() { prepareTestApplication(); }
    void waitingState();
    void cellsIgnoreClicksBeforeTheDeal();
    void geometry_data();
    void geometry();
    void coordinateLabelsStandByTheirCells();
    void stacking();
    void bottomRowOverlaps_data();
    void bottomRowOverlaps();
    void cellsHaveSunkenFrames();
    void framesMeetAtTheDesktopScale_data();
    void framesMeetAtTheDesktopScale();
    void tabOrder();
    void holdersLendPicturesOfTheirOwn();
    void focusReachesTheOpenedBox_data();
    void focusReachesTheOpenedBox();
    void turnBoxesShowTheirColours();
    void markerTakesTheColourOfThePlayer_data();
    void markerTakesTheColourOfThePlayer();
};

// Checks the board as it stands right after opening, before the carrots are dealt.
void TestBoardWindow::waitingState()
{
    BoardGame game;
    Form1 *board = game.openBoard();
    QCOMPARE(board->size(), QSize(792, 566));
    QVERIFY(board->windowTitle().endsWith(QStringLiteral("     ZUMPAROLA  Memorizzazione delle tabelline")));
    // Cells are numbered 1 to 24; each is shown but disabled, still has no picture, and its answer
    // box and marker stay hidden until play.
    for (int k = 1; k <= 24; ++k) {
        QVERIFY(board->casella[k]->isVisible());
        QVERIFY(!board->casella[k]->isEnabled());
        QVERIFY(!board->casella[k]->picture());
        // The two cell arrays must hold the same widget pointers, so either index reaches the same
        // control.
        QCOMPARE(board->casella2[k], board->casella[k]);
        QVERIFY(!board->risposta[k]->isVisible());
        QVERIFY(!board->segno[k]->isVisible());
    }
    // Every holder from the first covered one to the last uncovered one starts hidden, whatever
    // the count between those two numbers.
    for (int number = BoardLayout::coveredHolder(1); number <= BoardLayout::uncoveredHolder(Cells::carrots); ++number)
        QVERIFY(!named(board, QStringLiteral("Image%1").arg(number))->isVisible());
    QVERIFY(!board->Image44->isVisible());
    for (int number = 1; number <= 10; ++number)
        QCOMPARE(named<Label>(board, QStringLiteral("Label%1").arg(number))->text(), QString());
    // The two turn boxes stay disabled until the deal, while the message box and both buttons
    // already take input.
    QVERIFY(!board->Picture37->isEnabled());
    QVERIFY(!board->Picture38->isEnabled());
    QVERIFY(board->Picture40->isEnabled());
    QVERIFY(board->Command1->isEnabled());
    QVERIFY(board->Command2->isEnabled());
    QVERIFY(board->Image41->isVisible() && board->Image41->isEnabled());
    QCOMPARE(board->Command1->text(), QStringLiteral("carote"));
    QCOMPARE(board->Command2->text(), QStringLiteral("esci"));
    QCOMPARE(board->Command1->toolTip(), QStringLiteral("DISPONI LE CAROTE"));
    QCOMPARE(board->Command2->toolTip(), QStringLiteral("TORNA A CASA"));
    QCOMPARE(board->Image41->toolTip(), QStringLiteral("INDIETRO"));
    // The current player is also readable as a dynamic Qt property; zero means no turn has been
    // chosen yet.
    QCOMPARE(board->property("giocatore").toFloat(), 0.0f);
    // Opening the board alone must leave the game's log empty.
    QCOMPARE(game.takeLog(), QStringList());
}

// Clicks on cells and turn boxes before the deal must change neither counter nor player and log
// nothing.
void TestBoardWindow::cellsIgnoreClicksBeforeTheDeal()
{
    BoardGame game;
    Form1 *board = game.openBoard();
    // The first, a middle and the last cell.
    for (int k : {1, 12, 24})
        game.clickCell(k);
    click(board->Picture37);
    click(board->Picture38);
    QCOMPARE(board->n, 0.0f);
    QCOMPARE(board->giocatore, 0.0f);
    QCOMPARE(game.takeLog(), QStringList());
}

// Cells are 104-pixel squares in six columns from x = 120 and four rows from y = 80: cell 24 sits
// in column 5 and row 3, so x = 120 + 5 × 104 = 640 and y = 80 + 3 × 104 = 392.
void TestBoardWindow::geometry_data()
{
    QTest::addColumn<int>("cell");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("cell 1 top left") << 1 << QRect(120, 80, 104, 104);
    QTest::newRow("cell 6 top right") << 6 << QRect(640, 80, 104, 104);
    QTest::newRow("cell 7 second row") << 7 << QRect(120, 184, 104, 104);
    QTest::newRow("cell 19 bottom left") << 19 << QRect(120, 392, 104, 104);
    QTest::newRow("cell 24 bottom right") << 24 << QRect(640, 392, 104, 104);
}

void TestBoardWindow::geometry()
{
    QFETCH(int, cell);
    QFETCH(QRect, rect);
    BoardGame game;
    Form1 *board = game.openBoard();
    QCOMPARE(board->casella[cell]->geometry(), rect);
    // The answer box in the top right part of its cell, the marker in its bottom left corner.
    QCOMPARE(board->risposta[cell]->geometry(), QRect(rect.left() + 64, rect.top(), 41, 33));
    QCOMPARE(board->segno[cell]->geometry(), QRect(rect.left(), rect.top() + 77, 25, 25));
}

// Label3 heads column 3 (cells 3, 9, 15, 21), sharing their x and lying above them; Label9 sits
// left of row 3 (cells 13 to 18), within its height.
void TestBoardWindow::coordinateLabelsStandByTheirCells()
{
    BoardGame game;
    Form1 *board = game.openBoard();
    const QRect label3 = named(board, QStringLiteral("Label3"))->geometry();
    for (int k : {3, 9, 15, 21}) {
        QCOMPARE(board->casella[k]->x(), label3.x());
        QVERIFY(board->casella[k]->y() > label3.y());
    }
    const QRect label9 = named(board, QStringLiteral("Label9"))->geometry();
    for (int k = 13; k <= 18; ++k) {
        const QRect cell = board->casella[k]->geometry();
        QVERIFY(cell.top() <= label9.top() && label9.bottom() <= cell.bottom());
        QVERIFY(cell.left() > label9.left());
    }
}

// In each cell the answer box lies over the marker, which lies over the cell; between cells the
// order is not simply ascending, since cells 1 and 3 both lie over cell 2.
void TestBoardWindow::stacking()
{
    BoardGame game;
    Form1 *board = game.openBoard();
    for (int k = 1; k <= 24; ++k) {
        QVERIFY(above(board->segno[k], board->casella[k]));
        QVERIFY(above(board->risposta[k], board->segno[k]));
    }
    QVERIFY(above(board->casella[1], board->casella[2]));
    QVERIFY(above(board->casella[3], board->casella[2]));
    QVERIFY(above(board->casella[24], board->casella[23]));
    for (const char *label : {"Label3", "Label4"})
        QVERIFY(above(named(board, QStringLiteral("Image42")), named(board, QLatin1String(label))));
    QVERIFY(above(named(board, QStringLiteral("Label1")), named(board, QStringLiteral("Image39"))));
    QVERIFY(above(board->Picture40, named(board, QStringLiteral("Image47"))));
}

void TestBoardWindow::bottomRowOverlaps_data()
{
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<int>("seamX");
    QTest::addColumn<QColor>("lowerColour");
    // The column of pixels two neighbours share; the upper one's edge must show there.
    QTest::newRow("esci over the red box") << "Command2" << "Picture37" << 184 << QColor(255, 0, 0);
    QTest::newRow("red box over the message box") << "Picture37" << "Picture40" << 296 << QColor(255, 255, 128);
    QTest::newRow("message box over the blue box") << "Picture40" << "Picture38" << 568 << QColor(0, 0, 255);
    QTest::newRow("blue box over carote") << "Picture38" << "Command1" << 680 << QColor(255, 128, 0);
}

void TestBoardWindow::bottomRowOverlaps()
{
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    QFETCH(int, seamX);
    QFETCH(QColor, lowerColour);
    BoardGame game;
    Form1 *board = game.openBoard();
    QWidget *top = named(board, upper);
    QWidget *under = named(board, lower);
    // The two must overlap before their intersection is taken, and that overlap must start at the
    // given column.
    QVERIFY(top->geometry().intersects(under->geometry()));
    QCOMPARE(top->geometry().intersected(under->geometry()).left(), seamX);
    QVERIFY(above(top, under));
    // On screen: the seam shows the upper control's colour at its middle height.
    const QImage window = board->grab().toImage();
    // The seam is sampled halfway down the upper control, away from its top and bottom edges.
    const int y = top->geometry().center().y();
    const QColor seam = window.pixelColor(seamX, y);
    QVERIFY2(seam != lowerColour, qPrintable(seam.name()));
    // The upper control is then drawn on its own, and the seam pixel, mapped into its coordinates,
    // must match what it draws there, proving it is not hidden by the lower one.
    const QImage alone = top->grab().toImage();
    QCOMPARE(seam, alone.pixelColor(top->mapFrom(board, QPoint(seamX, y))));
}

void TestBoardWindow::cellsHaveSunkenFrames()
{
    // One pixel, dark along the top and left, light along the bottom and right.
    const QColor shadow(128, 128, 128);
    const QColor highlight(255, 255, 255);
    BoardGame game;
    Form1 *board = game.openBoard();
    const QImage window = board->grab().toImage();
    for (int k = 1; k <= 24; ++k) {
        // QRect's right() and bottom() are inclusive, so for cell 1 the top edge is row 80 and the
        // bottom edge is row 183, the last row the cell covers.
        const QRect cell = board->casella[k]->geometry();
        const QPoint middle = cell.center();
        // Each edge is sampled at its middle, away from the corners where shadow and highlight
        // meet.
        QCOMPARE(window.pixelColor(middle.x(), cell.top()), shadow);
        QCOMPARE(window.pixelColor(cell.left(), middle.y()), shadow);
        QCOMPARE(window.pixelColor(middle.x(), cell.bottom()), highlight);
        QCOMPARE(window.pixelColor(cell.right(), middle.y()), highlight);
        // Inside the frame the field photo shows through.
        QVERIFY(window.pixelColor(middle.x(), cell.top() + 1) != shadow);
    }
}

void TestBoardWindow::framesMeetAtTheDesktopScale_data()
{
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<Qt::Orientation>("across");
    // Neighbours whose edges touch: a cell's highlight ends where the next control begins.
    QTest::newRow("cell 1 beside cell 2") << "Image1" << "Image2" << Qt::Horizontal;
    QTest::newRow("cell 23 beside cell 24") << "Image23" << "Image24" << Qt::Horizontal;
    QTest::newRow("cell 1 above cell 7") << "Image1" << "Image7" << Qt::Vertical;
    QTest::newRow("cell 18 above cell 24") << "Image18" << "Image24" << Qt::Vertical;
    QTest::newRow("cell 19 above esci") << "Image19" << "Command2" << Qt::Vertical;
    QTest::newRow("cell 20 above the message box") << "Image20" << "Picture40" << Qt::Vertical;
    QTest::newRow("cell 24 above carote") << "Image24" << "Command1" << Qt::Vertical;
}

void TestBoardWindow::framesMeetAtTheDesktopScale()
{
    // Run also with QT_SCALE_FACTOR as the desktop's scale: at every scale the frames of the grid and
    // the bottom bar meet as at scale 1, with no line of the field between them, and every frame line
    // is as thick as the others.
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    QFETCH(Qt::Orientation, across);
    BoardGame game;
    Form1 *board = game.openBoard();
    const QRect a = named(board, upper)->geometry();
    QWidget *second = named(board, lower);
    const QRect b = second->geometry();
    const bool horizontal = across == Qt::Horizontal;
    // The two rects must touch with no gap or overlap: for cells 1 and 2, 223 + 1 = 224, the left
    // edge of cell 2.
    QCOMPARE(horizontal ? a.right() + 1 : a.bottom() + 1, horizontal ? b.left() : b.top());
    const qreal scale = board->devicePixelRatio();
    // A frame line is one logical pixel rounded to device pixels, at least one: scale 1 gives 1,
    // scale 1.5 gives 2, scale 0.8 gives 1.
    const int line = qMax(1, qRound(scale));
    const QImage window = board->grab().toImage();
    // The grab keeps the window's pixel ratio, so all coordinates below are in device pixels.
    QCOMPARE(window.devicePixelRatio(), scale);

    // Along the row or column of device pixels through the middle of what the two share.
    const int middle = horizontal ? (qMax(a.top(), b.top()) + qMin(a.bottom(), b.bottom())) / 2
                                  : (qMax(a.left(), b.left()) + qMin(a.right(), b.right())) / 2;
    // The device line through the centre of logical pixel `middle`: for middle 131 at scale 1.5,
    // int(131.5 × 1.5) = 197; the seam at logical 224 becomes device column 336.
    const int through = int((middle + 0.5) * scale);
    const int seam = qRound((horizontal ? b.left() : b.top()) * scale);
    auto pixel = [&](int along) {
        return horizontal ? window.pixelColor(along, through) : window.pixelColor(through, along);
    };
    const QColor highlight(255, 255, 255);
    // Every device pixel of the highlight just before the seam must be white: at scale 1.5 those
    // are columns 334 and 335.
    for (int before = 1; before <= line; ++before) {
        QVERIFY2(pixel(seam - before) == highlight,
                 qPrintable(QStringLiteral("%1 before the seam at %2: %3").arg(before).arg(seam).arg(pixel(seam - before).name())));
    }
    // The pixel just past the highlight must differ, so the line is no thicker than `line`.
    QVERIFY2(pixel(seam - line - 1) != highlight, "the highlight is thicker than one line");
    // The lower control begins right at the seam, as it draws itself alone.
    const QImage alone = second->grab().toImage();
    // The same line in the lower control's own device coordinates: middle 131 with its top at 80
    // gives int(51.5 × 1.5) = 77, compared against its first column or row.
    const int inside = int((middle - (horizontal ? b.top() : b.left()) + 0.5) * scale);
    QCOMPARE(pixel(seam), horizontal ? alone.pixelColor(0, inside) : alone.pixelColor(inside, 0));
}

void TestBoardWindow::tabOrder()
{
    BoardGame game;
    Form1 *board = game.openBoard();
    // Only the order of these controls is checked; other widgets in the focus chain are skipped.
    QStringList expected = {"Command1", "Command2", "Picture37", "Picture38", "Picture40"};
    for (int k = 1; k <= 24; ++k)
        expected.append(QStringLiteral("Text%1").arg(k));
    QStringList chain;
    QWidget *w = board->Command1;
    // Qt's focus chain is a ring, so following it from Command1 comes back to Command1 after one
    // full turn.
    do {
        if (expected.contains(w->objectName()))
            chain.append(w->objectName());
        w = w->nextInFocusChain();
    } while (w != board->Command1);
    QCOMPARE(chain, expected);
}

void TestBoardWindow::holdersLendPicturesOfTheirOwn()
{
    BoardGame game;
    Form1 *board = game.openBoard();
    std::set<Picture> pictures;
    for (int number = BoardLayout::coveredHolder(1); number <= BoardLayout::uncoveredHolder(Cells::carrots); ++number) {
        const Picture picture = named<Image>(board, QStringLiteral("Image%1").arg(number))->picture();
        QVERIFY(picture && !picture->isNull());
        pictures.insert(picture);
    }
    // Twelve distinct pictures in the set mean no two holders in the range share one.
    QCOMPARE(pictures.size(), 12u);
    QVERIFY(!board->Image44->picture());
}

void TestBoardWindow::focusReachesTheOpenedBox_data()
{
    QTest::addColumn<int>("player");
    QTest::addColumn<bool>("olderBoxOpen");
    QTest::addColumn<bool>("focusInOlderBox");
    QTest::newRow("red turn") << 1 << false << false;
    QTest::newRow("blue turn") << 2 << false << false;
    QTest::newRow("older box open before it") << 2 << true << false;
    QTest::newRow("focus clicked into the older box") << 2 << true << true;
}

void TestBoardWindow::focusReachesTheOpenedBox()
{
    // Deals, gives player 1 the turn, optionally opens cell 2 without answering it, then
    // optionally passes the turn to player 2.
    QFETCH(int, player);
    QFETCH(bool, olderBoxOpen);
    QFETCH(bool, focusInOlderBox);
    BoardGame game;
    Form1 *board = game.openBoard();
    game.deal();
    game.clickTurnBox(1);
    if (olderBoxOpen)
        game.clickCell(2);  // left unanswered
    if (player == 2)
        game.clickTurnBox(2);
    QCOMPARE(QApplication::focusWidget(), board->Picture40);
    if (focusInOlderBox)
        click(board->risposta[2]);

    click(board->casella[9]);
    // Events are processed before checking focus, in case opening the cell moves focus in a queued
    // step.
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), board->risposta[9]);
    // The typed digit must land in the newly opened box and leave the older open box empty, and a
    // single digit is already enough for cell 9 to be judged and its marker shown.
    game.type(QStringLiteral("6"));
    QCOMPARE(board->risposta[9]->text(), QStringLiteral("6"));
    QCOMPARE(board->risposta[2]->text(), QString());
    QVERIFY(board->segno[9]->isVisible());
    // The judged box gives the focus back to the message box, never to "esci".
    QCOMPARE(QApplication::focusWidget(), board->Picture40);
}

void TestBoardWindow::turnBoxesShowTheirColours()
{
    BoardGame game;
    Form1 *board = game.openBoard();
    const QColor white(255, 255, 255);
    QCOMPARE(middleColour(board->Picture37), QColor(255, 0, 0));
    QCOMPARE(middleColour(board->Picture38), QColor(0, 0, 255));
    QCOMPARE(middleColour(board->Picture40), QColor(255, 255, 128));

    // The player whose turn it is has a white mark in the box.
    game.deal();
    game.clickTurnBox(1);
    // More than 20 white pixels counts as the mark being present; after the turn passes, the red
    // box must have none left.
    QVERIFY(countPixels(board->Picture37, white) > 20);
    game.clickTurnBox(2);
    QCOMPARE(countPixels(board->Picture37, white), 0);
    QVERIFY(countPixels(board->Picture38, white) > 20);
}

void TestBoardWindow::markerTakesTheColourOfThePlayer_data()
{
    QTest::addColumn<int>("player");
    QTest::addColumn<int>("cell");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("player 1 red, cell 1") << 1 << 1 << QStringLiteral("56") << QColor(255, 0, 0);
    QTest::newRow("player 1 red, cell 4") << 1 << 4 << QStringLiteral("64") << QColor(255, 0, 0);
    QTest::newRow("player 2 blue, cell 4") << 2 << 4 << QStringLiteral("64") << QColor(0, 0, 255);
}

void TestBoardWindow::markerTakesTheColourOfThePlayer()
{
    QFETCH(int, player);
    QFETCH(int, cell);
    QFETCH(QString, answer);
    QFETCH(QColor, colour);
    BoardGame game;
    Form1 *board = game.openBoard();
    game.deal();
    game.clickTurnBox(1);
    if (player == 2)
        game.clickTurnBox(2);
    // After opening the cell and typing the answer, the marker's fill colour and its drawn middle
    // pixel must both be the player's colour, and the answered cell becomes disabled.
    game.clickCell(cell);
    game.type(answer);
    QVERIFY(board->segno[cell]->isVisible());
    QCOMPARE(board->segno[cell]->fillColor(), colour);
    QCOMPARE(middleColour(board->segno[cell]), colour);
    QVERIFY(!board->casella[cell]->isEnabled());
}

// QTEST_MAIN builds the application and runs every slot; the moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestBoardWindow)
#include "tst_board_window.moc"
