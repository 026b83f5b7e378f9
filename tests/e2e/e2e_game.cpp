#include "xdriver.h"

#include "app/program.h"
#include "board/form1.h"
#include "screens/form2.h"
#include "screens/form3.h"
#include "screens/form4.h"
#include "sound/fluidsynth_backend.h"

#include <QApplication>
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
    void cleanup();

private:
    /** Starts a fresh program on the real sound backend and waits for its menu. */
    bool startProgram();
    /** The control `path` ("Form2.Label1") of a loaded window, or nullptr. */
    QWidget *controlOf(const QString &path) const;
    /** The loaded windows as "Form1 Form2 …". */
    QString loadedWindows() const;
    /** Checks from outside that exactly the windows of `windows` are on the screen. */
    void verifyTitlesShown(const QString &windows);

    std::unique_ptr<FluidSynthBackend> sound;
    std::unique_ptr<Program> program;
};

namespace {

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

QWidget *TestXServer::controlOf(const QString &path) const
{
    const QString window = path.section(QLatin1Char('.'), 0, 0);
    const QString name = path.section(QLatin1Char('.'), 1, 1);
    QWidget *form = nullptr;
    if (window == QLatin1String("Form1"))
        form = program->loaded<Form1>();
    else if (window == QLatin1String("Form2"))
        form = program->loaded<Form2>();
    else if (window == QLatin1String("Form3"))
        form = program->loaded<Form3>();
    else if (window == QLatin1String("Form4"))
        form = program->loaded<Form4>();
    return form ? form->findChild<QWidget *>(name) : nullptr;
}

QString TestXServer::loadedWindows() const
{
    QStringList names;
    if (program->loaded<Form1>())
        names << QStringLiteral("Form1");
    if (program->loaded<Form2>())
        names << QStringLiteral("Form2");
    if (program->loaded<Form3>())
        names << QStringLiteral("Form3");
    if (program->loaded<Form4>())
        names << QStringLiteral("Form4");
    return names.join(QLatin1Char(' '));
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
    verifyTitlesShown(QStringLiteral("Form2"));
    for (int step = 0; step < clicks.size(); ++step) {
        QWidget *control = controlOf(clicks[step]);
        QVERIFY2(control, qPrintable(clicks[step]));
        QVERIFY(QTest::qWaitForWindowExposed(control->window()));
        QVERIFY2(control->isVisible() && control->isEnabled(), qPrintable(clicks[step]));
        QVERIFY(XDriver::click(control));
        const QString expected = windowsAfter[step];
        QTRY_COMPARE(loadedWindows(), expected);
        QCOMPARE(program->hasEnded(), expected.isEmpty());
        if (Form2 *menu = program->loaded<Form2>())
            QTRY_COMPARE(menu->isEnabled(), program->loaded<Form4>() == nullptr);
        verifyTitlesShown(expected);
    }
}

QTEST_MAIN(TestXServer)
#include "e2e_game.moc"
