#include "xdriver.h"

#include "app/program.h"
#include "board/form1.h"
#include "kit/classroom.h"
#include "screens/form2.h"
#include "screens/form4.h"
#include "sound/recording_backend.h"
#include "support/board_game.h"

#include <QApplication>
#include <QEventLoop>
#include <QGraphicsProxyWidget>
#include <QRegularExpression>
#include <QScreen>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <memory>

/** How a key stroke reaches the program: typed, held down until it repeats, sent by a program that sends keys to
    a window, or sent as synthetic events only. */
enum class Stroke { Typed, Held, ToWindow, Synthetic };
Q_DECLARE_METATYPE(Stroke)

// Classroom mode in a real X server: the screen is probed and clicked where the scaled
// windows show their controls, and F11 and Esc come through the X server.
class TestClassroom : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fullscreenFillsScreen();
    void infoWindowOverMenu();
    void leavingKeepsTheInfoWindowOwned_data();
    void leavingKeepsTheInfoWindowOwned();
    void wholeMatchWithF11();
    void switchKeyActsOnce_data();
    void switchKeyActsOnce();
    void clickLandsOnControlUnderIt_data();
    void clickLandsOnControlUnderIt();
    void tooltipAndPointerGrowOnStage();
    void disabledCellKeepsAPointerOnStage();
    void doubleClickOnBackRabbitStaysInMenu();
    void windowFollowsDesktopScale();
    void cleanup();

private:
    /** Starts a fresh program, in classroom mode when `classroom`, and waits for its menu. */
    bool startProgram(bool classroom);
    /** Clicks the control `control` at `local` (its centre by default) where the screen shows it. */
    void clickControl(QWidget *control, QPointF local = QPointF(-1, -1));
    /** Opens the board from the menu and deals the standard deal. */
    Form1 *openBoardAndDeal();
    /** Checks that the board is on the stage and the stage fills the screen. */
    void verifyOnStage(Form1 *board);

    std::unique_ptr<RecordingBackend> sound;
    std::unique_ptr<Program> program;
};

namespace {

bool isBand(const QColor &c) { return c == QColor(32, 32, 32); }
bool isOrangeFace(const QColor &c) { return c == QColor(255, 128, 0); }
bool isTeal(const QColor &c) { return c.green() > c.red() + 30 && c.blue() > c.red() + 30; }

// Device pixels per logical pixel of the screen.
qreal screenRatio() { return QGuiApplication::primaryScreen()->devicePixelRatio(); }

// The screen pixel that shows the point `local` of `widget`, whether its window is on the stage or not.
QPoint screenPoint(const QWidget *widget, QPointF local)
{
    const QWidget *window = widget->window();
    QPointF global;
    if (const QGraphicsProxyWidget *proxy = window->graphicsProxyWidget()) {
        const QGraphicsView *stage = proxy->scene()->views().constFirst();
        const QPointF scene = proxy->mapToScene(QPointF(widget->mapTo(window, QPoint())) + local);
        global = stage->viewportTransform().map(scene) + QPointF(stage->viewport()->mapToGlobal(QPoint()));
    } else {
        global = QPointF(widget->mapToGlobal(QPoint())) + local;
    }
    return (global * screenRatio()).toPoint();
}

// The screen pixels that show `widget`, one pixel in from its edges.
QRect screenRect(const QWidget *widget)
{
    return QRect(screenPoint(widget, QPointF()), screenPoint(widget, QPointF(widget->width(), widget->height())))
        .adjusted(1, 1, -2, -2);
}

// Runs the event loop for `ms` milliseconds as the program's own does, handling input the moment it
// comes; QTest::qWait sleeps between passes, and the X events of a key held down are all queued by then.
void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The tooltip on the screen now, or nullptr.
QWidget *toolTipWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->inherits("QTipLabel") && window->isVisible())
            return window;
    }
    return nullptr;
}

}  // namespace

void TestClassroom::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QVERIFY2(XDriver::available(), "xdotool cannot reach the display");
    Program::prepare(*qApp);
    sound = std::make_unique<RecordingBackend>();
}

void TestClassroom::cleanup()
{
    // A key left down repeats into the next test's windows.
    for (const QString &key : {QStringLiteral("F11"), QStringLiteral("Escape")}) {
        if (XDriver::keyIsDown(key))
            XDriver::keyUp(key);
    }
    program.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool TestClassroom::startProgram(bool classroom)
{
    program = std::make_unique<Program>(*sound, QStringLiteral(ZUMPAROLA_MIDI_DIR));
    program->classroom().setActive(classroom);
    program->start();
    QWidget *shown = classroom ? static_cast<QWidget *>(program->classroom().stage()) : program->loaded<Form2>();
    return QTest::qWaitForWindowExposed(shown);
}

void TestClassroom::clickControl(QWidget *control, QPointF local)
{
    QVERIFY(control);
    QTRY_VERIFY2(control->isVisible() && control->isEnabled(), qPrintable(control->objectName()));
    if (local == QPointF(-1, -1))
        local = QRectF(control->rect()).center();
    // xdotool and the screenshots count device pixels.
    QVERIFY(XDriver::clickAt(screenPoint(control, local)));
}

void TestClassroom::verifyOnStage(Form1 *board)
{
    const Stage *stage = program->classroom().stage();
    QVERIFY(board->graphicsProxyWidget());
    QTRY_VERIFY(stage->isVisible());
    QCOMPARE(stage->geometry(), stage->screen()->geometry());
    QCOMPARE(board->size(), QSize(792, 566));
    QVERIFY(XDriver::titleShown(board->windowTitle()));
}

Form1 *TestClassroom::openBoardAndDeal()
{
    Form2 *menu = program->loaded<Form2>();
    if (!menu)
        return nullptr;
    clickControl(menu->Label1);
    if (!QTest::qWaitFor([this] { return program->loaded<Form1>() && !program->loaded<Form2>(); }))
        return nullptr;
    Form1 *board = program->loaded<Form1>();
    board->setDraw(knownDraw(standardDeal));
    QTest::qWait(100);
    clickControl(board->Command1);
    return QTest::qWaitFor([board] { return board->Picture37->isEnabled(); }) ? board : nullptr;
}

void TestClassroom::fullscreenFillsScreen()
{
    QVERIFY(startProgram(true));
    const Stage *stage = program->classroom().stage();
    Form2 *menu = program->loaded<Form2>();
    QVERIFY(menu->graphicsProxyWidget());
    QCOMPARE(stage->geometry(), stage->screen()->geometry());
    QCOMPARE(menu->size(), QSize(792, 566));
    const QSizeF screen = stage->screen()->geometry().size();
    QCOMPARE(stage->scale(), qMin(screen.width() / 792, screen.height() / 566));

    // The scaled window fills the height and stands centred between two dark bands.
    QTest::qWait(200);
    const QImage shot = XDriver::screenshot();
    QCOMPARE(shot.size(), QSize(1920, 1080));
    const int windowWidth = qRound(792 * stage->scale() * screenRatio());
    const int band = (1920 - windowWidth) / 2;
    QCOMPARE(windowWidth, 1511);
    QCOMPARE(countPixels(shot, QRect(0, 0, band - 1, 1080), isBand), (band - 1) * 1080);
    QCOMPARE(countPixels(shot, QRect(1920 - band + 1, 0, band - 1, 1080), isBand), (band - 1) * 1080);
    // Between them the window, from top to bottom: not one column of it is band (a dark photograph
    // may have a pixel of the band's colour here and there).
    int bandColumns = 0;
    for (int x = band + 2; x < band + windowWidth - 2; ++x)
        bandColumns += countPixels(shot, QRect(x, 0, 1, 1080), isBand) == 1080;
    QCOMPARE(bandColumns, 0);

    // The "info" button shows its face at its scaled place and size.
    const QRect info = screenRect(menu->Command1);
    QVERIFY(qAbs(info.width() - 49 * 1.908) < 4);
    QVERIFY(countPixels(shot, info, isOrangeFace) > info.width() * info.height() / 2);
}

void TestClassroom::infoWindowOverMenu()
{
    QVERIFY(startProgram(true));
    Form2 *menu = program->loaded<Form2>();
    CHECKED(clickControl(menu->Command1));
    QTRY_VERIFY(program->loaded<Form4>());
    Form4 *info = program->loaded<Form4>();
    QVERIFY(info->graphicsProxyWidget());
    QVERIFY(!menu->isEnabled());
    // Same stage, same scale, centred over the menu.
    const Stage *stage = program->classroom().stage();
    QCOMPARE(info->graphicsProxyWidget()->scene(), menu->graphicsProxyWidget()->scene());
    const QPoint centre = screenPoint(info, QRectF(info->rect()).center());
    QVERIFY((centre - QPoint(960, 540)).manhattanLength() <= 2);
    const QRect shown = screenRect(info);
    QVERIFY(qAbs(shown.width() - info->width() * stage->scale() * screenRatio()) < 4);
    QTest::qWait(200);
    QVERIFY(countPixels(XDriver::screenshot(), shown, isTeal) > shown.width() * shown.height() / 3);
    QTRY_VERIFY(XDriver::titleShown(info->windowTitle()));

    // While the information window is open, clicks on the menu do nothing.
    QVERIFY(XDriver::clickAt(screenPoint(menu->Label1, QPointF(10, 10))));
    QTest::qWait(200);
    QVERIFY(!program->loaded<Form1>());

    CHECKED(clickControl(info->Label1));
    QTRY_VERIFY(!program->loaded<Form4>());
    QTRY_VERIFY(menu->isEnabled());
    QTRY_VERIFY(XDriver::titleShown(menu->windowTitle()));
    // Leaving the mode now shows the menu as its own window again.
    QVERIFY(XDriver::keys({QStringLiteral("Escape")}));
    QTRY_VERIFY(!program->classroom().stage()->isVisible());
    QVERIFY(!menu->graphicsProxyWidget());
    QTRY_VERIFY(menu->isVisible());
    QTRY_VERIFY(XDriver::titleShown(menu->windowTitle()));
}

void TestClassroom::leavingKeepsTheInfoWindowOwned_data()
{
    QTest::addColumn<bool>("openedOnStage");
    QTest::addColumn<QString>("key");
    QTest::newRow("opened on the stage, Esc") << true << QStringLiteral("Escape");
    QTest::newRow("opened on the stage, F11") << true << QStringLiteral("F11");
    QTest::newRow("opened in its window, F11 twice") << false << QStringLiteral("F11");
}

void TestClassroom::leavingKeepsTheInfoWindowOwned()
{
    QFETCH(bool, openedOnStage);
    QFETCH(QString, key);
    QVERIFY(startProgram(openedOnStage));
    Form2 *menu = program->loaded<Form2>();
    CHECKED(clickControl(menu->Command1));
    QTRY_VERIFY(program->loaded<Form4>());
    Form4 *info = program->loaded<Form4>();
    if (!openedOnStage) {
        QVERIFY(QTest::qWaitForWindowExposed(info));
        QVERIFY(XDriver::keys({QStringLiteral("F11")}));
        QTRY_VERIFY(info->graphicsProxyWidget());
    }
    QTRY_VERIFY(XDriver::titleShown(info->windowTitle()));

    // Back in windows of their own, the information window is again the menu's dialog, centred over it.
    QVERIFY(XDriver::keys({key}));
    QTRY_VERIFY(!program->classroom().stage()->isVisible());
    QVERIFY(!info->graphicsProxyWidget() && !menu->graphicsProxyWidget());
    QVERIFY(QTest::qWaitForWindowExposed(info));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QCOMPARE(XDriver::transientFor(info->winId()), qulonglong(menu->winId()));
    QVERIFY((globalRect(info).center() - globalRect(menu).center()).manhattanLength() <= 1);
    QVERIFY(!menu->isEnabled());

    // Closing it gives the keyboard back to the menu.
    CHECKED(clickControl(info->Label1));
    QTRY_VERIFY(!program->loaded<Form4>());
    QTRY_VERIFY(menu->isEnabled());
    QTRY_COMPARE(XDriver::focusWindow(), qulonglong(menu->winId()));
}

void TestClassroom::wholeMatchWithF11()
{
    QVERIFY(startProgram(true));
    Form1 *board = openBoardAndDeal();
    QVERIFY(board);
    CHECKED(verifyOnStage(board));

    // Player turns alternate; the first answer is interrupted by F11 twice.
    const int carrots[] = {1, 2, 9, 7, 4, 24};
    for (int i = 0; i < 6; ++i) {
        const int k = carrots[i];
        const int p = i % 2 + 1;
        CHECKED(clickControl(p == 1 ? board->Picture37 : board->Picture38));
        QTRY_COMPARE(board->giocatore, float(p));
        CHECKED(clickControl(board->casella[k], QPointF(50, 60)));
        QTRY_COMPARE(board->conteggio, float(i + 1));
        QTRY_COMPARE(board->focusWidget(), static_cast<QWidget *>(board->risposta[k]));
        QString product = QString::number(Deal::whole(board->prodotto[k]));
        if (i == 0) {
            QCOMPARE(product, QStringLiteral("56"));
            QVERIFY(XDriver::keys({QStringLiteral("5")}));
            QTRY_COMPARE(board->risposta[k]->text(), QStringLiteral("5"));
            const QPoint boxOnStage = screenPoint(board->risposta[k], QPointF());
            // The players keep playing on: no tune is stopped, restarted or moved.
            const QStringList tunesBefore = sound->log;

            // Back to the window: same size as ever, same match, same typed digit, same focus.
            QVERIFY(XDriver::keys({QStringLiteral("F11")}));
            QTRY_VERIFY(!board->graphicsProxyWidget());
            QTRY_VERIFY(!program->classroom().stage()->isVisible());
            QVERIFY(QTest::qWaitForWindowExposed(board));
            QCOMPARE(board->windowHandle()->geometry().size(), QSize(792, 566));
            QCOMPARE(board->giocatore, 1.0f);
            QCOMPARE(board->conteggio, 1.0f);
            QCOMPARE(board->n, float(k));
            QCOMPARE(board->risposta[k]->text(), QStringLiteral("5"));
            QCOMPARE(board->focusWidget(), static_cast<QWidget *>(board->risposta[k]));
            QTRY_COMPARE(XDriver::focusWindow(), qulonglong(board->winId()));
            QVERIFY(XDriver::titleShown(board->windowTitle()));

            // And onto the stage again, where everything stands where it stood.
            QVERIFY(XDriver::keys({QStringLiteral("F11")}));
            QTRY_VERIFY(board->graphicsProxyWidget());
            CHECKED(verifyOnStage(board));
            QCOMPARE(screenPoint(board->risposta[k], QPointF()), boxOnStage);
            QCOMPARE(board->focusWidget(), static_cast<QWidget *>(board->risposta[k]));
            QCOMPARE(sound->log, tunesBefore);
            product = QStringLiteral("6");
        }
        QStringList keys;
        for (const QChar digit : product)
            keys << QString(digit);
        QVERIFY(XDriver::keys(keys));
        QTRY_VERIFY(board->segno[k]->isVisible());
        QCOMPARE(board->segno[k]->fillColor(), p == 1 ? QColor(255, 0, 0) : QColor(0, 0, 255));
        // The marker shows at its scaled place in the player's colour.
        QTest::qWait(100);
        const QRect marker = screenRect(board->segno[k]).adjusted(4, 4, -4, -4);
        QVERIFY(countPixels(XDriver::screenshot(), marker, p == 1 ? isRed : isBlue)
                > marker.width() * marker.height() / 2);
    }

    // The next box click ends the match.
    CHECKED(clickControl(board->Picture37));
    QTRY_VERIFY(board->Command1->isEnabled());
    QCOMPARE(board->Picture40->printed(), QStringList{QStringLiteral(" PREMI CAROTE PER CONTINUARE")});

    // Esc leaves the mode; a second Esc changes nothing.
    QVERIFY(XDriver::keys({QStringLiteral("Escape")}));
    QTRY_VERIFY(!board->graphicsProxyWidget());
    QVERIFY(QTest::qWaitForWindowExposed(board));
    QVERIFY(XDriver::keys({QStringLiteral("Escape")}));
    QTest::qWait(200);
    QVERIFY(!board->graphicsProxyWidget());
    QVERIFY(board->isVisible());
}

void TestClassroom::switchKeyActsOnce_data()
{
    QTest::addColumn<Stroke>("stroke");
    QTest::addColumn<bool>("fromStage");
    QTest::addColumn<QString>("key");
    QTest::newRow("typed F11 on the stage") << Stroke::Typed << true << QStringLiteral("F11");
    QTest::newRow("typed F11 in the board's window") << Stroke::Typed << false << QStringLiteral("F11");
    QTest::newRow("typed Esc on the stage") << Stroke::Typed << true << QStringLiteral("Escape");
    QTest::newRow("F11 held down on the stage") << Stroke::Held << true << QStringLiteral("F11");
    QTest::newRow("F11 held down in the board's window") << Stroke::Held << false << QStringLiteral("F11");
    QTest::newRow("F11 sent to the stage") << Stroke::ToWindow << true << QStringLiteral("F11");
    QTest::newRow("F11 sent to the board's window") << Stroke::ToWindow << false << QStringLiteral("F11");
    QTest::newRow("Esc sent to the stage") << Stroke::ToWindow << true << QStringLiteral("Escape");
    QTest::newRow("synthetic F11 to the stage") << Stroke::Synthetic << true << QStringLiteral("F11");
    QTest::newRow("synthetic F11 to the board's window") << Stroke::Synthetic << false << QStringLiteral("F11");
    QTest::newRow("synthetic Esc to the stage") << Stroke::Synthetic << true << QStringLiteral("Escape");
}

void TestClassroom::switchKeyActsOnce()
{
    QFETCH(Stroke, stroke);
    QFETCH(bool, fromStage);
    QFETCH(QString, key);
    // The board of a match begun, as in class; the window shown has the keyboard.
    QVERIFY(startProgram(fromStage));
    Form1 *board = openBoardAndDeal();
    QVERIFY(board);
    Stage *stage = program->classroom().stage();
    const qulonglong shown = fromStage ? stage->winId() : board->winId();
    QTRY_COMPARE(XDriver::focusWindow(), shown);

    WindowWatch watch;
    switch (stroke) {
    case Stroke::Typed:
        QVERIFY(XDriver::keys({key}));
        break;
    case Stroke::Held:
        QVERIFY(XDriver::keyDown(key));
        runEventLoop(2000);
        QVERIFY(XDriver::keyUp(key));
        break;
    case Stroke::ToWindow:
        QVERIFY(XDriver::keyToWindow(shown, key));
        break;
    case Stroke::Synthetic:
        QVERIFY(XDriver::syntheticKey(shown, key));
        break;
    }
    QTRY_COMPARE(stage->isVisible(), !fromStage);
    QCOMPARE(!board->graphicsProxyWidget(), fromStage);
    const QHash<qulonglong, QString> names{{stage->winId(), QStringLiteral("stage")},
                                          {board->winId(), QStringLiteral("board")}};
    const QStringList oneSwitch = fromStage ? QStringList{QStringLiteral("unmap stage"), QStringLiteral("map board")}
                                            : QStringList{QStringLiteral("unmap board"), QStringLiteral("map stage")};
    const QRegularExpression shownOrHidden(QStringLiteral("^(map|unmap) "));
    QTRY_COMPARE(watch.changes(names).filter(shownOrHidden), oneSwitch);

    // Then the windows stay as they are, and the key is up again: left down, it would repeat.
    const QStringList switched = watch.changes(names);
    runEventLoop(3000);
    QCOMPARE(watch.changes(names), switched);
    QCOMPARE(stage->isVisible(), !fromStage);
    QVERIFY(!XDriver::keyIsDown(key));
}

void TestClassroom::clickLandsOnControlUnderIt_data()
{
    QTest::addColumn<bool>("classroom");
    QTest::newRow("window") << false;
    QTest::newRow("stage") << true;
}

void TestClassroom::clickLandsOnControlUnderIt()
{
    QFETCH(bool, classroom);
    // Under a desktop scale Qt hands widgets the pointer rounded to whole logical pixels, so
    // a click on the last screen pixel of a control can reach its neighbour, in a window too.
    if (screenRatio() != 1)
        QSKIP("exact to the screen pixel only at a desktop scale of 1");
    QVERIFY(startProgram(classroom));
    Form1 *board = openBoardAndDeal();
    QVERIFY(board);
    QTest::qWait(200);

    // Along the row through the boxes' middle, the last red pixel belongs to the red box and
    // the first pixel after it to the message box, which takes no click.
    const QImage shot = XDriver::screenshot();
    const QRect red = screenRect(board->Picture37);
    const int y = red.center().y();
    int x = red.center().x();
    while (isRed(shot.pixelColor(x + 1, y)))
        ++x;
    QVERIFY(x < red.right() + 4);
    QVERIFY(XDriver::clickAt(QPoint(x + 1, y)));
    QTest::qWait(300);
    QCOMPARE(board->giocatore, 0.0f);
    QVERIFY(XDriver::clickAt(QPoint(x, y)));
    QTRY_COMPARE(board->giocatore, 1.0f);
}

void TestClassroom::doubleClickOnBackRabbitStaysInMenu()
{
    // On the stage too the menu's ending rabbit comes up under the back rabbit.
    QVERIFY(startProgram(true));
    Form1 *board = openBoardAndDeal();
    QVERIFY(board);
    QWidget *rabbit = board->findChild<QWidget *>(QStringLiteral("Image41"));
    QVERIFY(XDriver::doubleClickAt(screenPoint(rabbit, QRectF(rabbit->rect()).center())));
    QTRY_VERIFY(program->loaded<Form2>() && !program->loaded<Form1>());
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 200);
    QVERIFY(!program->hasEnded());
    QVERIFY(program->loaded<Form2>());
}

void TestClassroom::tooltipAndPointerGrowOnStage()
{
    // The rabbit's tooltip and pointer as the window shows them, then as the stage does.
    QVERIFY(startProgram(false));
    Form2 *menu = program->loaded<Form2>();
    QSize tooltip[2];
    QSize pointer[2];
    QPoint hotSpot[2];
    for (const bool onStage : {false, true}) {
        if (onStage) {
            QToolTip::hideText();
            QVERIFY(XDriver::keys({QStringLiteral("F11")}));
            QTRY_VERIFY(menu->graphicsProxyWidget());
            QVERIFY(QTest::qWaitForWindowExposed(program->classroom().stage()));
        }
        QVERIFY(XDriver::moveTo(screenPoint(menu->Image9, QPointF(40, 40))));
        QVERIFY(XDriver::moveTo(screenPoint(menu->Image9, QPointF(45, 42))));
        QTRY_COMPARE(QToolTip::text(), QStringLiteral("VAI ALLE ISTRUZIONI"));
        QWidget *tip = nullptr;
        QTRY_VERIFY((tip = toolTipWindow()));
        tooltip[onStage] = tip->size();
        const QList<QByteArray> shown = XDriver::pointerImage().split(' ');
        QVERIFY(shown.size() > 4);
        pointer[onStage] = QSize(shown[0].toInt(), shown[1].toInt());
        hotSpot[onStage] = QPoint(shown[2].toInt(), shown[3].toInt());
    }
    QTRY_COMPARE(program->classroom().stage()->viewport()->cursor().shape(), Qt::BitmapCursor);
    const qreal scale = program->classroom().stage()->scale();
    // The pointer is drawn anew at the stage's scale, its tip still on the hot spot.
    QCOMPARE(pointer[0], QSize(32, 32) * screenRatio());
    QCOMPARE(pointer[1], QSize(32, 32) * scale * screenRatio());
    QVERIFY(qAbs(hotSpot[1].x() - hotSpot[0].x() * scale) <= 1 + scale);
    QVERIFY(qAbs(hotSpot[1].y() - hotSpot[0].y() * scale) <= 1 + scale);
    // The tooltip's text grows by the stage's scale; its thin margins stay as they are.
    const QSizeF grown = QSizeF(tooltip[0]) * scale;
    QVERIFY2(qAbs(tooltip[1].width() - grown.width()) < grown.width() * 0.1
                 && qAbs(tooltip[1].height() - grown.height()) < grown.height() * 0.2,
             qPrintable(QStringLiteral("%1 x %2 in the window, %3 x %4 on the stage")
                            .arg(tooltip[0].width()).arg(tooltip[0].height())
                            .arg(tooltip[1].width()).arg(tooltip[1].height())));
    // Back in the window, tooltips are as before.
    QToolTip::hideText();
    QVERIFY(XDriver::keys({QStringLiteral("Escape")}));
    QTRY_VERIFY(!program->classroom().stage()->isVisible());
    QCOMPARE(QToolTip::font(), QApplication::font());
}

void TestClassroom::disabledCellKeepsAPointerOnStage()
{
    QVERIFY(startProgram(true));
    Form1 *board = openBoardAndDeal();
    QVERIFY(board);
    CHECKED(clickControl(board->Picture37));
    QTRY_COMPARE(board->giocatore, 1.0f);
    // The pointers to tell apart: the screen's own (no window there), the stage's arrow, a cell's trowel.
    program->classroom().stage()->hide();
    QTest::qWait(100);
    const QByteArray screenPointer = XDriver::pointerImage();
    program->classroom().stage()->show();
    QVERIFY(QTest::qWaitForWindowExposed(program->classroom().stage()));
    QVERIFY(XDriver::moveTo(screenPoint(board, QPointF(400, 550))));
    QTRY_VERIFY(XDriver::pointerImage() != screenPointer);
    const QByteArray arrow = XDriver::pointerImage();
    const int k = Deal::whole(board->posto[1]);
    QVERIFY(XDriver::moveTo(screenPoint(board->casella[k], QPointF(40, 60))));
    QTRY_VERIFY(XDriver::pointerImage() != arrow);
    const QByteArray trowel = XDriver::pointerImage();
    // The click disables every cell under the resting pointer.
    CHECKED(clickControl(board->casella[k], QPointF(50, 60)));
    QTRY_VERIFY(!board->casella[k]->isEnabled());
    QTest::qWait(100);
    // The stage keeps the cell's own pointer until the mouse moves; the window's arrow would do too.
    const QByteArray shown = XDriver::pointerImage();
    QVERIFY(shown == trowel || shown == arrow);
}

void TestClassroom::windowFollowsDesktopScale()
{
    // Run with QT_SCALE_FACTOR as the desktop's scale: the window keeps its logical size and
    // covers that many more screen pixels.
    QVERIFY(startProgram(false));
    Form2 *menu = program->loaded<Form2>();
    QCOMPARE(menu->size(), QSize(792, 566));
    const QRect shown = screenRect(menu);
    QVERIFY(qAbs(shown.width() - 792 * screenRatio()) < 4);
    QTest::qWait(200);
    const QImage shot = XDriver::screenshot();
    const QRect info = screenRect(menu->Command1);
    QVERIFY(countPixels(shot, info, isOrangeFace) > info.width() * info.height() / 2);
    // Entering the mode fills the screen whatever the desktop's scale.
    QVERIFY(XDriver::keys({QStringLiteral("F11")}));
    QTRY_VERIFY(menu->graphicsProxyWidget());
    const Stage *stage = program->classroom().stage();
    QTRY_COMPARE(stage->geometry(), stage->screen()->geometry());
    QCOMPARE(qRound(792 * stage->scale() * screenRatio()), 1511);
}

QTEST_MAIN(TestClassroom)
#include "e2e_classroom.moc"
