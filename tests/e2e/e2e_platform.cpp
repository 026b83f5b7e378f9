#include "xdriver.h"

#include "app/program.h"
#include "screens/form2.h"
#include "screens/form4.h"
#include "sound/recording_backend.h"
#include "support/game.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <cstdio>

// Which window system the game runs on where a desktop offers X, Wayland or both: a real X
// server (Xvfb, from the test's runner) and a real Wayland compositor (a headless weston
// started here). Each case runs the game in a child process, since the platform is chosen
// once per process; what the game asks of Wayland is read from the protocol log.
class TestPlatform : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void choice_data();
    void choice();
    void realProgram_data();
    void realProgram();

private:
    /** The environment of a child: X as `display` says ("x", "broken" or none), Wayland when `wayland`. */
    QProcessEnvironment childEnvironment(const QString &display, bool wayland) const;

    QTemporaryDir runtime;
    QProcess compositor;
    QByteArray xDisplay;
};

namespace {

const QString waylandSocket = QStringLiteral("wayland-0");
const QString appId = QStringLiteral("example.bandadelcarotino.Zumparola");
// A window got a picture on the compositor. The protocol log names objects "wl_surface@5"
// (libwayland 1.21) or "wl_surface#5" (1.23).
const QRegularExpression bufferAttached(QStringLiteral(R"(wl_surface[@#]\d+\.attach\(wl_buffer[@#]\d+)"));

/** Child mode: the game as the program starts it; shows the menu and opens the information window over it. */
int showGame(int argc, char *argv[])
{
    const auto failed = [](const char *what) {
        std::fprintf(stderr, "show-game: %s\n", what);
        return 1;
    };
    Program::choosePlatform();
    QApplication app(argc, argv);
    Program::prepare(app);
    RecordingBackend sound;
    Program program(sound, QStringLiteral(ZUMPAROLA_MIDI_DIR));
    program.start();
    Form2 *menu = program.loaded<Form2>();
    if (!menu || !QTest::qWaitForWindowExposed(menu))
        return failed("the menu is not shown");
    // The window system stamps a click with its time, which lies well after the menu showed.
    QTest::lastMouseTimestamp += 10 * QGuiApplication::styleHints()->mouseDoubleClickInterval();
    click(menu->Command1);
    if (!QTest::qWaitFor([&program] { return program.loaded<Form4>() && program.loaded<Form4>()->isVisible(); }))
        return failed("the information window does not open");
    Form4 *info = program.loaded<Form4>();
    if (!QTest::qWaitForWindowExposed(info))
        return failed("the information window is not shown");
    if (info->windowHandle()->transientParent() != menu->windowHandle())
        return failed("the information window is not owned by the menu");
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));
    return 0;
}

/** Whether the process `pid` has a shown window on the X server. */
bool shownOnX(qint64 pid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--pid"), QString::number(pid)});
    search.waitForFinished(5000);
    return !search.readAllStandardOutput().trimmed().isEmpty();
}

/** Checks the Wayland protocol log `log` of a game: its app id, fixed-size windows, and an owned window when `owned`. */
void verifyWaylandRequests(const QString &log, bool owned)
{
    QVERIFY2(log.contains(QStringLiteral("set_app_id(\"%1\")").arg(appId)), "no app id of the desktop entry");
    QVERIFY2(log.contains(bufferAttached), "no window got a picture");
    if (owned)
        QVERIFY2(log.contains(QRegularExpression(QStringLiteral(R"(xdg_toplevel[@#]\d+\.set_parent\(xdg_toplevel[@#]\d+\))"))),
                 "no window was made a dialog of another");
    // Each window asks for the same least and greatest size: the compositor cannot resize it.
    QHash<QString, QString> least, greatest;
    static const QRegularExpression sizeRequest(QStringLiteral(R"((xdg_toplevel[@#]\d+)\.set_(min|max)_size\((\d+, \d+)\))"));
    for (auto match = sizeRequest.globalMatch(log); match.hasNext();) {
        const auto request = match.next();
        (request.captured(2) == QLatin1String("min") ? least : greatest)[request.captured(1)] = request.captured(3);
    }
    QVERIFY2(!least.isEmpty(), "no window asked for a size");
    for (auto window = least.cbegin(); window != least.cend(); ++window) {
        QVERIFY2(window.value() != QLatin1String("0, 0"), qPrintable(window.key()));
        QCOMPARE(greatest.value(window.key()), window.value());
    }
}

}  // namespace

void TestPlatform::initTestCase()
{
    xDisplay = qgetenv("DISPLAY");
    QVERIFY2(!xDisplay.isEmpty(), "run under an X server (scripts/with-xvfb)");
    QVERIFY(runtime.isValid());
    // The compositor and its clients want a runtime folder that only its owner reads.
    QVERIFY(QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    compositor.setProcessEnvironment(environment);
    compositor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    compositor.setStandardOutputFile(QProcess::nullDevice());
    compositor.start(QStringLiteral("weston"),
                     {QStringLiteral("--backend=headless-backend.so"), QStringLiteral("--socket=") + waylandSocket,
                      QStringLiteral("--width=1280"), QStringLiteral("--height=1024"), QStringLiteral("--idle-time=0"),
                      QStringLiteral("--no-config")});
    QVERIFY2(compositor.waitForStarted(10000), qPrintable(compositor.errorString()));
    const QString socket = QDir(runtime.path()).filePath(waylandSocket);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(socket) || compositor.state() == QProcess::NotRunning, 20000);
    QVERIFY2(compositor.state() == QProcess::Running, "weston ended");
}

void TestPlatform::cleanupTestCase()
{
    if (compositor.state() == QProcess::NotRunning)
        return;
    compositor.terminate();
    if (!compositor.waitForFinished(10000)) {
        compositor.kill();
        compositor.waitForFinished();
    }
}

QProcessEnvironment TestPlatform::childEnvironment(const QString &display, bool wayland) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    if (display == QLatin1String("x"))
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(xDisplay));
    else if (display == QLatin1String("broken"))
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":64999"));
    if (wayland)
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandSocket);
    return environment;
}

void TestPlatform::choice_data()
{
    QTest::addColumn<QString>("display");
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<QString>("session");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("platform");

    QTest::newRow("X and Wayland") << "x" << true << "" << "" << "xcb";
    QTest::newRow("X in a Wayland session") << "x" << false << "wayland" << "" << "xcb";
    QTest::newRow("only X") << "x" << false << "" << "" << "xcb";
    QTest::newRow("only Wayland") << "" << true << "wayland" << "" << "wayland";
    QTest::newRow("X does not answer") << "broken" << true << "" << "" << "wayland";
    QTest::newRow("the user chose Wayland") << "x" << true << "" << "wayland" << "wayland";
}

void TestPlatform::choice()
{
    QFETCH(QString, display);
    QFETCH(bool, wayland);
    QFETCH(QString, session);
    QFETCH(QString, chosen);
    QFETCH(QString, platform);

    QProcessEnvironment environment = childEnvironment(display, wayland);
    if (!session.isEmpty())
        environment.insert(QStringLiteral("XDG_SESSION_TYPE"), session);
    if (!chosen.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), chosen);
    QProcess game;
    game.setProcessEnvironment(environment);
    game.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--show-game")});
    QVERIFY(game.waitForFinished(120000));
    const QString out = QString::fromUtf8(game.readAllStandardOutput());
    const QString log = QString::fromUtf8(game.readAllStandardError());
    QVERIFY2(game.exitStatus() == QProcess::NormalExit && game.exitCode() == 0, qPrintable(log.right(3000)));
    QCOMPARE(out.trimmed(), QStringLiteral("platform ") + platform);
    if (platform == QLatin1String("wayland"))
        CHECKED(verifyWaylandRequests(log, true));
}

void TestPlatform::realProgram_data()
{
    QTest::addColumn<bool>("x");
    QTest::newRow("X and Wayland: on X") << true;
    QTest::newRow("only Wayland: on Wayland") << false;
}

void TestPlatform::realProgram()
{
    QFETCH(bool, x);
    QProcess game;
    game.setProcessEnvironment(childEnvironment(x ? QStringLiteral("x") : QString(), true));
    game.start(QStringLiteral(ZUMPAROLA_PROGRAM));
    QVERIFY(game.waitForStarted(10000));
    const auto stop = qScopeGuard([&game] {
        game.kill();
        game.waitForFinished();
    });
    QString log;
    if (x) {
        // The menu appears on the X server.
        QTRY_VERIFY_WITH_TIMEOUT(shownOnX(game.processId()), 60000);
    } else {
        // The menu gets a picture on the compositor; the protocol log tells what the game asked for.
        QTRY_VERIFY_WITH_TIMEOUT(game.state() == QProcess::NotRunning
                                     || (log += QString::fromUtf8(game.readAllStandardError())).contains(bufferAttached),
                                 60000);
        QCOMPARE(game.state(), QProcess::Running);
        CHECKED(verifyWaylandRequests(log, false));
    }
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--show-game") == 0)
        return showGame(argc, argv);
    QCoreApplication app(argc, argv);
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "e2e_platform.moc"
