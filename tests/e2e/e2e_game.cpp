#include "xdriver.h"

#include "app/program.h"
#include "board/form1.h"
#include "screens/form2.h"
#include "screens/form3.h"
#include "screens/form4.h"
#include "sound/fluidsynth_backend.h"
#include "support/game.h"
#include "support/invariants.h"

#include <QApplication>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <memory>

// The game in a real X server without a window manager: every input goes through the
// X server (xdotool), the program's state is read in-process and the screen is checked
// from outside (window titles, screenshots).
class TestXServer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void moves_data();
    void moves();
    void wholeMatch();
    void informationWindowIsOwnedByTheMenu();
    void heldDigitIsJudgedOnRelease();
    void doubleClickOnBackRabbitStaysInMenu();
    void disabledCellKeepsAPointer();
    void cleanup();

private:
    /** Starts a fresh program on the real sound backend and waits for its menu. */
    bool startProgram();
    /** Checks from outside that exactly the windows of `windows` are on the screen. */
    void verifyTitlesShown(const QString &windows);
    /** Clicks `control` through the X server; it must be shown and enabled. */
    void clickControl(QWidget *control, QPoint local = QPoint(-1, -1));
    /** Checks the deal on the board and on the screen: distinct digits shown, cells empty. */
    void verifyDeal(Form1 *board);
    /** Clicks turn box `p` and checks that player `p` has the turn. */
    void startTurn(Form1 *board, int p);
    /** Picks the carrot cell `k` and checks that its answer box has the keyboard. */
    void pickCarrot(Form1 *board, int k);
    /** Types `answer` into the open box of cell `k` and checks the verdict on the screen. */
    void answer(Form1 *board, int k, bool right, bool keypad = false);
    /** Starts a program, opens the board, deals and starts player 1's turn. */
    Form1 *boardInPlay();

    std::unique_ptr<FluidSynthBackend> sound;
    std::unique_ptr<Program> program;
};

namespace {

// Colour classes of the screen probes.
bool isLightYellow(const QColor &c) { return c == QColor(255, 255, 128); }

// A part of a cell that neither its answer box nor its marker covers.
constexpr QPoint cellSpot(50, 60);


// The keys that type `number` on the main keyboard or on the keypad.
QStringList keysOf(int number, bool keypad)
{
    QStringList keys;
    for (const QChar digit : QString::number(number))
        keys << (keypad ? QStringLiteral("KP_") : QString()) + digit;
    return keys;
}

const char *const formNames[] = {"Form1", "Form2", "Form3", "Form4"};

const char *const titles[] = {
    "Banda del Carotino     ZUMPAROLA  Memorizzazione delle tabelline",
    "Banda del Carotino    ZUMPAROLA   Memorizzazione delle tabelline",
    "Banda del Carotino     ZUMPAROLA   Memorizzazione delle tabelline    Istruzioni",
    "Banda del Carotino     ZUMPAROLA",
};

}  // namespace

void TestXServer::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(XDriver::available(), "xdotool cannot reach the display");
    Program::prepare(*qApp);
    sound = std::make_unique<FluidSynthBackend>(FluidSynthBackend::defaultSoundfont(),
                                                FluidSynthBackend::Output::Auto);
}

void TestXServer::cleanup()
{
    program.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The next program starts on an empty screen.
    for (const char *title : titles)
        QTRY_VERIFY(!XDriver::titleShown(QString::fromUtf8(title)));
}

bool TestXServer::startProgram()
{
    program = std::make_unique<Program>(*sound, QStringLiteral(ZUMPAROLA_MIDI_DIR));
    program->start();
    Form2 *menu = program->loaded<Form2>();
    return menu && QTest::qWaitForWindowExposed(menu);
}

void TestXServer::verifyTitlesShown(const QString &windows)
{
    const QStringList expected = windows.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (int i = 0; i < 4; ++i) {
        const bool shown = expected.contains(QLatin1String(formNames[i]));
        const QString title = QString::fromUtf8(titles[i]);
        QTRY_VERIFY2(XDriver::titleShown(title) == shown,
                     qPrintable(QStringLiteral("%1 should be %2").arg(title, shown ? "shown" : "gone")));
    }
}

void TestXServer::moves_data()
{
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QStringList>("windowsAfter");

    QTest::newRow("menu title to board") << QStringList{"Form2.Label1"} << QStringList{"Form1"};
    QTest::newRow("menu notice to board") << QStringList{"Form2.Label2"} << QStringList{"Form1"};
    QTest::newRow("menu rabbit to instructions") << QStringList{"Form2.Image9"} << QStringList{"Form3"};
    QTest::newRow("menu info, OK back to menu")
        << QStringList{"Form2.Command1", "Form4.Label1"} << QStringList{"Form2 Form4", "Form2"};
    QTest::newRow("menu rabbit ends") << QStringList{"Form2.Image7"} << QStringList{""};
    QTest::newRow("instructions button to board")
        << QStringList{"Form2.Image9", "Form3.Command2"} << QStringList{"Form3", "Form1"};
    QTest::newRow("instructions rabbit ends")
        << QStringList{"Form2.Image9", "Form3.Image7"} << QStringList{"Form3", ""};
    QTest::newRow("board back to menu, board again, esci ends")
        << QStringList{"Form2.Label1", "Form1.Image41", "Form2.Label2", "Form1.Command2"}
        << QStringList{"Form1", "Form2", "Form1", ""};
}

void TestXServer::moves()
{
    QFETCH(QStringList, clicks);
    QFETCH(QStringList, windowsAfter);

    QVERIFY(startProgram());
    CHECKED(verifyTitlesShown(QStringLiteral("Form2")));
    for (int step = 0; step < clicks.size(); ++step) {
        QWidget *control = controlOf(*program, clicks[step]);
        QVERIFY2(control, qPrintable(clicks[step]));
        QVERIFY(QTest::qWaitForWindowExposed(control->window()));
        QVERIFY2(control->isVisible() && control->isEnabled(), qPrintable(clicks[step]));
        QVERIFY(XDriver::click(control));
        const QString expected = windowsAfter[step];
        QTRY_COMPARE(loadedWindows(*program), expected);
        QCOMPARE(program->hasEnded(), expected.isEmpty());
        if (Form2 *menu = program->loaded<Form2>())
            QTRY_COMPARE(menu->isEnabled(), program->loaded<Form4>() == nullptr);
        CHECKED(verifyTitlesShown(expected));
    }
}

void TestXServer::clickControl(QWidget *control, QPoint local)
{
    QVERIFY(control);
    QVERIFY(QTest::qWaitForWindowExposed(control->window()));
    QTRY_VERIFY2(control->isVisible() && control->isEnabled(), qPrintable(control->objectName()));
    QVERIFY(XDriver::click(control, local));
}

void TestXServer::verifyDeal(Form1 *board)
{
    QTRY_VERIFY(!board->Command1->isEnabled());
    QVERIFY(board->Picture37->isEnabled());
    QVERIFY(!board->Picture38->isEnabled());
    QCOMPARE(board->conteggio, 0.0f);
    const QStringList broken = Invariants::dealBroken(*board);
    QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    for (int k = 1; k <= 24; ++k) {
        QVERIFY(!board->risposta[k]->isVisible());
        QVERIFY(!board->segno[k]->isVisible());
    }
    // No carrot and no marker anywhere on the grid.
    QTest::qWait(100);
    const QImage screen = XDriver::screenshot();
    for (int k = 1; k <= 24; ++k) {
        const QRect cell = globalRect(board->casella[k]);
        QCOMPARE(countPixels(screen, cell, isCarrotOrange), 0);
        QCOMPARE(countPixels(screen, cell, isRed) + countPixels(screen, cell, isBlue), 0);
    }
}

void TestXServer::startTurn(Form1 *board, int p)
{
    PictureBox *own = p == 1 ? board->Picture37 : board->Picture38;
    PictureBox *other = p == 1 ? board->Picture38 : board->Picture37;
    CHECKED(clickControl(own));
    QTRY_COMPARE(board->giocatore, float(p));
    QTRY_VERIFY(!own->isEnabled());
    QVERIFY(other->isEnabled());
    // The own box shows its player's name in white on its colour.
    QTRY_VERIFY(countPixels(XDriver::screenshot(), globalRect(own), isWhite) > 20);
    const QImage screen = XDriver::screenshot();
    const QRect box = globalRect(own);
    QVERIFY(countPixels(screen, box, p == 1 ? isRed : isBlue) > box.width() * box.height() / 2);
}

void TestXServer::pickCarrot(Form1 *board, int k)
{
    const float before = board->conteggio;
    const QRect cell = globalRect(board->casella[k]);
    const int greenBefore = countPixels(XDriver::screenshot(), cell, isSproutGreen);
    CHECKED(clickControl(board->casella[k], cellSpot));
    QTRY_COMPARE(board->conteggio, before + 1);
    QCOMPARE(board->n, float(k));
    // The injected Tab has put the keyboard into the answer box, and the X server
    // sends the keys to the board's window.
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(board->risposta[k]));
    QTRY_COMPARE(XDriver::focusWindow(), qulonglong(board->winId()));
    QTRY_VERIFY(countPixels(XDriver::screenshot(), cell, isSproutGreen) > greenBefore + 100);
    for (int other = 1; other <= 24; ++other)
        QVERIFY(!board->casella[other]->isEnabled());
}

void TestXServer::answer(Form1 *board, int k, bool right, bool keypad)
{
    const int product = Deal::whole(board->prodotto[k]);
    const QRect cell = globalRect(board->casella[k]);
    const QRect marker = globalRect(board->segno[k]);
    const int orangeBefore = countPixels(XDriver::screenshot(), cell, isCarrotOrange);
    QVERIFY(XDriver::keys(keysOf(right ? product : wrongAnswerFor(product), keypad)));
    QTRY_VERIFY(!board->risposta[k]->isEnabled());
    QCOMPARE(board->risposta[k]->text().size(), *board->cifre[k]);
    QCOMPARE(board->segno[k]->isVisible(), right);
    QTest::qWait(100);
    const QImage screen = XDriver::screenshot();
    if (right) {
        // The uncovered carrot and a circle in the answering player's colour.
        QVERIFY(countPixels(screen, cell, isCarrotOrange) > orangeBefore + 300);
        const auto colour = board->giocatore == 1 ? isRed : isBlue;
        QVERIFY(countPixels(screen, marker, colour) > marker.width() * marker.height() / 2);
    } else {
        // The cell keeps its carrot tops and gets no circle.
        QCOMPARE(countPixels(screen, cell, isCarrotOrange), orangeBefore);
        QVERIFY(countPixels(screen, cell, isSproutGreen) > 100);
        QCOMPARE(countPixels(screen, marker, isRed) + countPixels(screen, marker, isBlue), 0);
    }
}

void TestXServer::wholeMatch()
{
    QVERIFY(startProgram());
    CHECKED(clickControl(controlOf(*program, QStringLiteral("Form2.Label1"))));
    QTRY_COMPARE(loadedWindows(*program), QStringLiteral("Form1"));
    Form1 *board = program->loaded<Form1>();
    QVERIFY(QTest::qWaitForWindowExposed(board));
    CHECKED(verifyTitlesShown(QStringLiteral("Form1")));

    CHECKED(clickControl(board->Command1));
    CHECKED(verifyDeal(board));
    const auto carrot = [board](int i) { return Deal::whole(board->posto[i]); };

    // Player 1 answers right, player 2 answers wrong on the keypad, player 1 passes.
    CHECKED(startTurn(board, 1));
    CHECKED(pickCarrot(board, carrot(1)));
    CHECKED(answer(board, carrot(1), true));
    CHECKED(startTurn(board, 2));
    CHECKED(pickCarrot(board, carrot(2)));
    CHECKED(answer(board, carrot(2), false, true));
    CHECKED(startTurn(board, 1));
    CHECKED(startTurn(board, 2));
    CHECKED(pickCarrot(board, carrot(3)));
    CHECKED(answer(board, carrot(3), true, true));
    for (int i = 4; i <= 6; ++i) {
        CHECKED(startTurn(board, i % 2 == 0 ? 1 : 2));
        CHECKED(pickCarrot(board, carrot(i)));
        CHECKED(answer(board, carrot(i), true));
    }
    QCOMPARE(board->conteggio, 6.0f);

    // The next box click ends the match: blue text on light yellow, "carote" active again.
    // The turn boxes overlap the message box's edges by a pixel.
    const QRect message = globalRect(board->Picture40).adjusted(2, 0, -2, 0);
    QCOMPARE(countPixels(XDriver::screenshot(), message, isBlue), 0);
    CHECKED(clickControl(board->Picture38));
    QTRY_VERIFY(board->Command1->isEnabled());
    QVERIFY(!board->Picture37->isEnabled());
    QVERIFY(!board->Picture38->isEnabled());
    QTRY_VERIFY(countPixels(XDriver::screenshot(), message, isBlue) > 50);
    QVERIFY(countPixels(XDriver::screenshot(), message, isLightYellow) > message.width() * message.height() / 2);

    CHECKED(clickControl(board->Command1));
    CHECKED(verifyDeal(board));

    // Back to the menu, into a fresh board, and "esci".
    CHECKED(clickControl(board->Image41));
    QTRY_COMPARE(loadedWindows(*program), QStringLiteral("Form2"));
    CHECKED(verifyTitlesShown(QStringLiteral("Form2")));
    CHECKED(clickControl(controlOf(*program, QStringLiteral("Form2.Label2"))));
    QTRY_COMPARE(loadedWindows(*program), QStringLiteral("Form1"));
    board = program->loaded<Form1>();
    QVERIFY(QTest::qWaitForWindowExposed(board));
    QVERIFY(board->Command1->isEnabled());
    QVERIFY(!board->Picture37->isEnabled());
    for (int c = 1; c <= 10; ++c)
        QVERIFY(board->findChild<QLabel *>(QStringLiteral("Label%1").arg(c))->text().isEmpty());
    CHECKED(clickControl(board->Command2));
    QTRY_VERIFY(program->hasEnded());
    CHECKED(verifyTitlesShown(QString()));
}

Form1 *TestXServer::boardInPlay()
{
    if (!startProgram())
        return nullptr;
    clickControl(controlOf(*program, QStringLiteral("Form2.Label1")));
    if (!QTest::qWaitFor([this] { return program->loaded<Form1>() != nullptr; }))
        return nullptr;
    Form1 *board = program->loaded<Form1>();
    if (!QTest::qWaitForWindowExposed(board))
        return nullptr;
    clickControl(board->Command1);
    startTurn(board, 1);
    return QTest::currentTestFailed() ? nullptr : board;
}

void TestXServer::informationWindowIsOwnedByTheMenu()
{
    QVERIFY(startProgram());
    Form2 *menu = program->loaded<Form2>();
    CHECKED(clickControl(menu->Command1));
    QTRY_VERIFY(program->loaded<Form4>());
    Form4 *info = program->loaded<Form4>();
    QVERIFY(QTest::qWaitForWindowExposed(info));
    // A window manager keeps a transient above its owner and minimises the two together.
    QCOMPARE(XDriver::transientFor(info->winId()), qulonglong(menu->winId()));
    CHECKED(clickControl(info->Label1));
    QTRY_COMPARE(loadedWindows(*program), QStringLiteral("Form2"));
    // The menu has the keyboard again without a click.
    QTRY_COMPARE(XDriver::focusWindow(), qulonglong(menu->winId()));
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(menu));
}

void TestXServer::heldDigitIsJudgedOnRelease()
{
    Form1 *board = boardInPlay();
    QVERIFY(board);
    const int k = Deal::whole(board->posto[1]);
    CHECKED(pickCarrot(board, k));
    TextBox *box = board->risposta[k];
    // Counts the presses the held key makes, the server's repeats included.
    struct PressCounter : QObject {
        int presses = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            presses += event->type() == QEvent::KeyPress;
            return false;
        }
    } counter;
    box->installEventFilter(&counter);
    const int product = Deal::whole(board->prodotto[k]);
    const QString digit = QString::number(wrongAnswerFor(product)).left(1);
    QVERIFY(XDriver::keyDown(digit));
    QTest::qWait(1000);
    const bool openWhileHeld = box->isEnabled();
    const int presses = counter.presses;
    QVERIFY(XDriver::keyUp(digit));
    QVERIFY2(presses >= 3, qPrintable(QStringLiteral("the server repeated the key %1 times").arg(presses - 1)));
    QVERIFY2(openWhileHeld, "the box was judged while the key was down");
    // Judged on the release: a full box is closed, a short one stays open.
    QTRY_COMPARE(box->isEnabled(), box->text().size() < *board->cifre[k]);
    QVERIFY(box->text().size() <= *board->cifre[k]);
}

void TestXServer::doubleClickOnBackRabbitStaysInMenu()
{
    Form1 *board = boardInPlay();
    QVERIFY(board);
    // The menu's ending rabbit lies exactly where the back rabbit was.
    QVERIFY(XDriver::doubleClickAt(globalRect(board->findChild<QWidget *>(QStringLiteral("Image41"))).center()));
    QTRY_COMPARE(loadedWindows(*program), QStringLiteral("Form2"));
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
    QCOMPARE(loadedWindows(*program), QStringLiteral("Form2"));
    QVERIFY(!program->hasEnded());
    CHECKED(verifyTitlesShown(QStringLiteral("Form2")));
    // A later single click on the same rabbit ends the program.
    CHECKED(clickControl(controlOf(*program, QStringLiteral("Form2.Image7"))));
    QTRY_VERIFY(program->hasEnded());
}

void TestXServer::disabledCellKeepsAPointer()
{
    Form1 *board = boardInPlay();
    QVERIFY(board);
    // The pointers to tell apart: the screen's own, the window's arrow, a cell's trowel.
    QVERIFY(XDriver::moveTo(QPoint(board->screen()->geometry().right() - 2, board->screen()->geometry().bottom() - 2)));
    const QByteArray screenPointer = XDriver::pointerImage();
    QVERIFY(XDriver::moveTo(board->mapToGlobal(QPoint(400, 550))));
    QTRY_VERIFY(XDriver::pointerImage() != screenPointer);
    const QByteArray arrow = XDriver::pointerImage();
    const int k = Deal::whole(board->posto[1]);
    QVERIFY(XDriver::moveTo(globalRect(board->casella[k]).topLeft() + cellSpot));
    QTRY_VERIFY(XDriver::pointerImage() != arrow);
    QVERIFY(XDriver::pointerImage() != screenPointer);
    // The click disables every cell under the resting pointer.
    CHECKED(clickControl(board->casella[k], cellSpot));
    QTRY_VERIFY(!board->casella[k]->isEnabled());
    QTest::qWait(100);
    QCOMPARE(XDriver::pointerImage(), arrow);
}

QTEST_MAIN(TestXServer)
#include "e2e_game.moc"
