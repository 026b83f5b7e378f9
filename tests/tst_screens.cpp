/*
 * Qt Test cases drive the menu (Form2), board (Form1), instructions (Form3) and information window
 * (Form4) of a fresh Game, mostly by clicking controls named "Form.Control" and then calling
 * settle. After the clicks, they compare the loaded windows (a space-separated list of names),
 * whether the program ended, and the commands sent to sound devices. Each test first calls takeLog
 * to drop earlier commands, then calls it again to compare what followed. The _data functions give
 * rows to the tests of the same name. clickAtTime is used where the time between clicks matters.
 */
#include "board/form1.h"
#include "screens/form2.h"
#include "screens/form3.h"
#include "screens/form4.h"
#include "support/game.h"

#include <QApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>

// The menu, the instructions and the information window: every move between them
// through real clicks, the windows' life and the tunes they command.
class TestScreens : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test.
    void initTestCase() { prepareTestApplication(); }

    void startShowsMenu();
    void windowsHaveTheirLook_data();
    void windowsHaveTheirLook();
    void moves_data();
    void moves();
    void titleArtOutsideClickAreaDoesNothing();
    void disabledMenuTakesNoClicks();
    void freshWindowIgnoresTheEndOfADoubleClick_data();
    void freshWindowIgnoresTheEndOfADoubleClick();
    void informationWindowStaysAboveTheMenu();
    void okFrame_data();
    void okFrame();
    void infoTitleBarCloseActsAsOk();
    void disabledMenuIgnoresTitleBarClose();
    void lastWindowClosedEndsProgram();
    void endRunsNoFurtherHandler();
    void menuTuneLoops();
    void unloadedWindowComesBackFresh();
    void buttonFacesHaveTheirColour_data();
    void buttonFacesHaveTheirColour();
};

namespace {

// A left click at the centre of `control` through its window, pressed at input time `timestamp`.
void clickAtTime(QWidget *control, int timestamp)
{
    // Mouse events are fed to the native top-level window, so the control's centre is first mapped
    // into that window's coordinates.
    QWindow *window = control->window()->windowHandle();
    const QPoint local = control->mapTo(control->window(), control->rect().center());
    const QPointF global = window->mapToGlobal(QPointF(local));
    // Injecting through the window lets the caller choose the press timestamp that Qt compares
    // against the double-click interval. QTest::mouseClick on the widget would pick the time
    // itself. The release follows 30 ms later.
    qt_handleMouseEvent(window, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress,
                        Qt::NoModifier, timestamp);
    qt_handleMouseEvent(window, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease,
                        Qt::NoModifier, timestamp + 30);
    QCoreApplication::processEvents();
}

}  // namespace

void TestScreens::startShowsMenu()
{
    Game game;
    game.program->start();
    Form2 *menu = game.program->loaded<Form2>();
    QVERIFY(menu);
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // Starting loads only the menu, enabled, with its tune opened and then played.
    QCOMPARE(loadedWindows(*game.program), QStringLiteral("Form2"));
    QVERIFY(menu->isEnabled());
    QCOMPARE(game.takeLog(), QStringList({"Form2.MMControl1 Open", "Form2.MMControl1 Play"}));
    // The frame, title bar included, is centred on the screen's available area.
    const QRect available = menu->screen()->availableGeometry();
    QCOMPARE(menu->frameGeometry().center(), available.center());
}

void TestScreens::windowsHaveTheirLook_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QSize>("size");
    // Titles differ only in their runs of spaces, so the strings must be kept character for
    // character.
    QTest::newRow("menu") << "Form2" << "Banda del Carotino    ZUMPAROLA   Memorizzazione delle tabelline"
                          << QSize(792, 566);
    QTest::newRow("board") << "Form1" << "Banda del Carotino     ZUMPAROLA  Memorizzazione delle tabelline"
                           << QSize(792, 566);
    QTest::newRow("instructions")
        << "Form3" << "Banda del Carotino     ZUMPAROLA   Memorizzazione delle tabelline    Istruzioni"
        << QSize(792, 566);
    QTest::newRow("information") << "Form4" << "Banda del Carotino     ZUMPAROLA" << QSize(322, 240);
}

void TestScreens::windowsHaveTheirLook()
{
    QFETCH(QString, window);
    QFETCH(QString, title);
    QFETCH(QSize, size);
    Game game;
    Form *form = nullptr;
    // Any name other than Form1 to Form3 falls through to the information window.
    if (window == QLatin1String("Form1"))
        form = game.program->form1();
    else if (window == QLatin1String("Form2"))
        form = game.program->form2();
    else if (window == QLatin1String("Form3"))
        form = game.program->form3();
    else
        form = game.program->form4();
    form->Show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QCOMPARE(form->windowTitle(), title);
    // Minimum, maximum and current size all match, so each window has a fixed size.
    QCOMPARE(form->size(), size);
    QCOMPARE(form->minimumSize(), size);
    QCOMPARE(form->maximumSize(), size);
}

void TestScreens::moves_data()
{
    // The click sequence runs in order. An empty windows string means the program has ended, and
    // menuEnabled is only checked while the menu is loaded.
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("windows");
    QTest::addColumn<bool>("menuEnabled");
    QTest::addColumn<QStringList>("commands");

    const QString stop = QStringLiteral("Form2.MMControl1 Stop");
    const QString close = QStringLiteral("Form2.MMControl1 Close");
    const QString open = QStringLiteral("Form2.MMControl1 Open");
    const QString play = QStringLiteral("Form2.MMControl1 Play");

    // Both menu labels lead to the board and only stop the tune, without closing it.
    QTest::newRow("menu title to board") << QStringList{"Form2.Label1"} << "Form1" << false << QStringList{stop};
    QTest::newRow("menu notice to board") << QStringList{"Form2.Label2"} << "Form1" << false << QStringList{stop};
    QTest::newRow("menu rabbit to instructions")
        << QStringList{"Form2.Image9"} << "Form3" << false << QStringList{close};
    // The information window opens over the menu, disables it, and closes the menu tune.
    QTest::newRow("menu info") << QStringList{"Form2.Command1"} << "Form2 Form4" << false << QStringList{close};
    // This rabbit ends the program and sends no device command.
    QTest::newRow("menu rabbit ends") << QStringList{"Form2.Image7"} << "" << false << QStringList{};
    QTest::newRow("instructions button to board")
        << QStringList{"Form2.Image9", "Form3.Command2"} << "Form1" << false << QStringList{close};
    QTest::newRow("instructions rabbit ends")
        << QStringList{"Form2.Image9", "Form3.Image7"} << "" << false << QStringList{close};
    // OK brings the menu back enabled, with its tune reopened and replayed. Doing this twice
    // repeats the same three commands.
    QTest::newRow("info OK back to menu")
        << QStringList{"Form2.Command1", "Form4.Label1"} << "Form2" << true << QStringList{close, open, play};
    QTest::newRow("info twice")
        << QStringList{"Form2.Command1", "Form4.Label1", "Form2.Command1", "Form4.Label1"} << "Form2" << true
        << QStringList{close, open, play, close, open, play};
    // Leaving the board closes its four devices, and the menu tune is opened and played twice.
    QTest::newRow("board back to menu")
        << QStringList{"Form2.Label1", "Form1.Image41"} << "Form2" << true
        << QStringList{stop,
                       "Form1.MMControl1 Close", "Form1.MMControl2 Close", "Form1.MMControl3 Close",
                       "Form1.MMControl4 Close", open, play, open, play};
    QTest::newRow("board esci ends") << QStringList{"Form2.Label1", "Form1.Command2"} << "" << false
                                     << QStringList{stop};
}

void TestScreens::moves()
{
    QFETCH(QStringList, clicks);
    QFETCH(QString, windows);
    QFETCH(bool, menuEnabled);
    QFETCH(QStringList, commands);

    Game game;
    game.program->start();
    game.takeLog();
    for (const QString &target : clicks) {
        QWidget *control = controlOf(*game.program, target);
        QVERIFY2(control, qPrintable(target));
        // A row can only pass through controls a user could reach. A hidden or disabled target
        // fails with its name.
        QVERIFY2(control->isVisible() && control->isEnabled(), qPrintable(target));
        click(control);
        settle();
    }
    QCOMPARE(loadedWindows(*game.program), windows);
    // The program counts as ended exactly when no window is left.
    QCOMPARE(game.ended(), windows.isEmpty());
    QCOMPARE(game.takeLog(), commands);
    if (Form2 *menu = game.program->loaded<Form2>()) {
        QVERIFY(menu->isVisible());
        QCOMPARE(menu->isEnabled(), menuEnabled);
    }
    // Every loaded window is on screen; unloaded ones are gone for good.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (qobject_cast<Form *>(top))
            QVERIFY2(top->isVisible(), qPrintable(top->objectName()));
    }
}

void TestScreens::titleArtOutsideClickAreaDoesNothing()
{
    Game game;
    game.program->start();
    Form2 *menu = game.program->loaded<Form2>();
    QWidget *titleArt = menu->findChild<QWidget *>(QStringLiteral("Image2"));
    QVERIFY(titleArt);
    game.takeLog();
    // The title art's bottom band, below the click area, and its left strip.
    click(titleArt, QPoint(titleArt->width() / 2, titleArt->height() - 5));
    click(titleArt, QPoint(10, 10));
    settle();
    QCOMPARE(loadedWindows(*game.program), QStringLiteral("Form2"));
    QVERIFY(game.takeLog().isEmpty());
    // Inside the click area, over the same picture, the board opens.
    click(menu->Label1, QPoint(5, 5));
    settle();
    QCOMPARE(loadedWindows(*game.program), QStringLiteral("Form1"));
}

void TestScreens::disabledMenuTakesNoClicks()
{
    Game game;
    game.program->start();
    Form2 *menu = game.program->loaded<Form2>();
    // Opening the information window disables the menu. Every menu control clicked afterwards must
    // then change nothing, neither windows nor commands.
    click(menu->Command1);
    game.takeLog();
    for (QWidget *control : {static_cast<QWidget *>(menu->Label1), static_cast<QWidget *>(menu->Label2),
                             static_cast<QWidget *>(menu->Image7), static_cast<QWidget *>(menu->Image9),
                             static_cast<QWidget *>(menu->Command1)})
        click(control);
    settle();
    QCOMPARE(loadedWindows(*game.program), QStringLiteral("Form2 Form4"));
    QVERIFY(!game.ended());
    QVERIFY(game.takeLog().isEmpty());
}

void TestScreens::freshWindowIgnoresTheEndOfADoubleClick_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("quick");
    QTest::addColumn<QString>("windows");

    // The second click lands on the window the first one opened, at the same spot.
    QTest::newRow("back rabbit double-clicked") << QStringList{"Form2.Label1"} << "Form1.Image41"
                                                << "Form2.Image7" << true << "Form2";
    QTest::newRow("back rabbit, ending rabbit later") << QStringList{"Form2.Label1"} << "Form1.Image41"
                                                      << "Form2.Image7" << false << "";
    // Quickly, OK is ignored and both windows stay. Later, OK closes the information window.
    QTest::newRow("info double-clicked onto OK")
        << QStringList{} << "Form2.Command1" << "Form4.Label1" << true << "Form2 Form4";
    QTest::newRow("info, OK later") << QStringList{} << "Form2.Command1" << "Form4.Label1" << false << "Form2";
}

void TestScreens::freshWindowIgnoresTheEndOfADoubleClick()
{
    QFETCH(QStringList, before);
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, quick);
    QFETCH(QString, windows);

    Game game;
    game.program->start();
    for (const QString &target : before) {
        click(controlOf(*game.program, target));
        settle();
    }
    // The input times of the two clicks, as the window system stamps them.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // Starting ten intervals after QTest's last click keeps the first click from pairing with any
    // earlier one.
    int time = QTest::lastMouseTimestamp + 10 * interval;
    clickAtTime(controlOf(*game.program, first), time);
    settle();
    // With a 400 ms interval, the quick second click comes 100 ms after the first and the slow one
    // 500 ms after it.
    time += quick ? interval / 4 : interval + 100;
    QWidget *control = controlOf(*game.program, second);
    QVERIFY(control);
    clickAtTime(control, time);
    settle();
    // QTest's clock is moved past these clicks so that later QTest clicks are not read as their
    // double clicks.
    QTest::lastMouseTimestamp = time + 10 * interval;
    QCOMPARE(loadedWindows(*game.program), windows);
    QCOMPARE(game.ended(), windows.isEmpty());
}

void TestScreens::informationWindowStaysAboveTheMenu()
{
    Game game;
    game.program->start();
    Form2 *menu = game.program->loaded<Form2>();
    click(menu->Command1);
    Form4 *info = game.program->loaded<Form4>();
    QVERIFY(info);
    // Owned by the menu: above it, minimised only with it.
    QCOMPARE(info->windowHandle()->transientParent(), menu->windowHandle());
    QVERIFY(!info->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(menu->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    // "OK" hands the keyboard back to the menu.
    click(info->Label1);
    settle();
    // Activation arrives asynchronously from the window system, so the comparison is retried until
    // it holds or times out.
    QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(menu));
}

void TestScreens::okFrame_data()
{
    // moves names Form4 children to hover over, in order, or "background" for an empty corner.
    // framed is the expected border on the OK label after the last move.
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<bool>("framed");
    QTest::newRow("nothing yet") << QStringList{} << false;
    // Hovering OK frames it. The background, Label2 and Label3 clear the frame, while Label4 to
    // Label6 leave it as it was.
    QTest::newRow("onto OK") << QStringList{"Label1"} << true;
    QTest::newRow("OK then background") << QStringList{"Label1", "background"} << false;
    QTest::newRow("OK then web line") << QStringList{"Label1", "Label2"} << false;
    QTest::newRow("OK then heading") << QStringList{"Label1", "Label3"} << false;
    QTest::newRow("OK then contact line") << QStringList{"Label1", "Label4"} << true;
    QTest::newRow("OK then second contact") << QStringList{"Label1", "Label5"} << true;
    QTest::newRow("OK then request") << QStringList{"Label1", "Label6"} << true;
    QTest::newRow("background then contact") << QStringList{"Label1", "background", "Label5"} << false;
    QTest::newRow("back onto OK") << QStringList{"Label1", "Label3", "Label1"} << true;
}

void TestScreens::okFrame()
{
    QFETCH(QStringList, moves);
    QFETCH(bool, framed);
    Game game;
    game.program->start();
    click(game.program->loaded<Form2>()->Command1);
    Form4 *info = game.program->loaded<Form4>();
    QVERIFY(info && QTest::qWaitForWindowExposed(info));
    for (const QString &target : moves) {
        // Four pixels in from the bottom-left corner, where none of the labels lie.
        QPoint point(4, info->height() - 4);  // bottom-left corner: only the chalkboard
        if (target != QLatin1String("background")) {
            auto *label = info->findChild<QWidget *>(target);
            QVERIFY(label);
            point = label->geometry().center();
        }
        // The move goes to the window handle, so the point is taken as being in the window's
        // coordinates.
        QTest::mouseMove(info->windowHandle(), point);
    }
    QCOMPARE(info->Label1->borderStyle(), framed);
}

void TestScreens::infoTitleBarCloseActsAsOk()
{
    Game game;
    game.program->start();
    click(game.program->loaded<Form2>()->Command1);
    game.takeLog();
    // Closing from the title bar does what OK does: the menu is re-enabled and its tune is
    // reopened and played.
    game.program->loaded<Form4>()->close();
    settle();
    QCOMPARE(loadedWindows(*game.program), QStringLiteral("Form2"));
    QVERIFY(game.program->loaded<Form2>()->isEnabled());
    QCOMPARE(game.takeLog(), QStringList({"Form2.MMControl1 Open", "Form2.MMControl1 Play"}));
}

void TestScreens::disabledMenuIgnoresTitleBarClose()
{
    Game game;
    game.program->start();
    click(game.program->loaded<Form2>()->Command1);
    // Closing the menu is refused while the information window has it disabled, so both stay
    // loaded.
    game.program->loaded<Form2>()->close();
    settle();
    QCOMPARE(loadedWindows(*game.program), QStringLiteral("Form2 Form4"));
}

void TestScreens::lastWindowClosedEndsProgram()
{
    Game game;
    // The spy must exist before start so that it sees the single ended signal raised when the last
    // window closes.
    QSignalSpy ended(game.program.get(), &Program::ended);
    game.program->start();
    click(game.program->loaded<Form2>()->Image9);
    game.program->loaded<Form3>()->close();
    settle();
    QCOMPARE(loadedWindows(*game.program), QString());
    QVERIFY(game.ended());
    QCOMPARE(ended.count(), 1);
}

void TestScreens::endRunsNoFurtherHandler()
{
    Game game;
    game.program->start();
    Form2 *menu = game.program->loaded<Form2>();
    // QPointer turns null when its object is deleted, which is what the last two checks rely on.
    QPointer<RecordingDevice> tune = game.sound.devices.value(QStringLiteral("Form2.MMControl1"));
    QPointer<Form2> alive = menu;
    // A click queued behind the ending one must not reach its handler.
    QTest::mousePress(menu->Image7, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(menu->Image7, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(game.ended());
    game.takeLog();
    tune->finish();  // the tune's end notification arrives after the end
    QCoreApplication::processEvents();
    // Neither the tune's finish nor a later click on the board label may log a command or load the
    // board.
    QTest::mouseClick(menu->Label1, Qt::LeftButton);
    QVERIFY(game.takeLog().isEmpty());
    QVERIFY(!game.program->loaded<Form1>());
    settle();
    // After settling, both the menu and its tune device have been deleted.
    QVERIFY(!alive);
    QVERIFY(!tune);
}

void TestScreens::menuTuneLoops()
{
    Game game;
    game.program->start();
    RecordingDevice *tune = game.sound.devices.value(QStringLiteral("Form2.MMControl1"));
    QVERIFY(tune);
    QVERIFY(tune->loops());
    game.takeLog();
    // Each time the tune finishes it is played again from position 0. Three rounds show that it
    // keeps looping instead of stopping after the first restart.
    for (int round = 0; round < 3; ++round) {
        tune->finish();
        QCOMPARE(game.takeLog(), QStringList{"Form2.MMControl1 Play"});
        QVERIFY(tune->playing());
        QCOMPARE(tune->position(), 0);
    }
}

void TestScreens::unloadedWindowComesBackFresh()
{
    Game game;
    game.program->start();
    QPointer<Form2> first = game.program->loaded<Form2>();
    click(first->Label1);
    settle();
    // Going to the board deletes the first menu, so the menu that comes back is a new, visible and
    // enabled Form2.
    QVERIFY(!first);
    click(game.program->loaded<Form1>()->findChild<QWidget *>(QStringLiteral("Image41")));
    settle();
    Form2 *second = game.program->loaded<Form2>();
    QVERIFY(second);
    QVERIFY(second->isVisible());
    QVERIFY(second->isEnabled());
}

void TestScreens::buttonFacesHaveTheirColour_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QColor>("face");
    // Only the instructions button uses a pale face; the other three share orange.
    QTest::newRow("menu info") << "Form2.Command1" << QColor(255, 128, 0);
    QTest::newRow("instructions ZUMPAROLA") << "Form3.Command2" << QColor(255, 224, 192);
    QTest::newRow("board carote") << "Form1.Command1" << QColor(255, 128, 0);
    QTest::newRow("board esci") << "Form1.Command2" << QColor(255, 128, 0);
}

void TestScreens::buttonFacesHaveTheirColour()
{
    QFETCH(QString, button);
    QFETCH(QColor, face);
    Game game;
    Form *form = nullptr;
    if (button.startsWith(QLatin1String("Form1")))
        form = game.program->form1();
    else if (button.startsWith(QLatin1String("Form2")))
        form = game.program->form2();
    else
        form = game.program->form3();
    form->Show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    QWidget *control = controlOf(*game.program, button);
    QVERIFY(control);
    // Beside the caption, inside the raised edge, the face shows its own colour unshaded.
    const QImage image = control->grab().toImage();
    for (const QPoint &point : {QPoint(4, image.height() / 2), QPoint(image.width() - 5, image.height() / 2)})
        QCOMPARE(image.pixelColor(point), face);
}

// QTEST_MAIN supplies main. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestScreens)
#include "tst_screens.moc"
