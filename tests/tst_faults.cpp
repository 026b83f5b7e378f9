#include "board/form1.h"
#include "screens/form2.h"
#include "screens/form3.h"
#include "screens/form4.h"
#include "sound/fluidsynth_backend.h"
#include "support/game.h"
#include "support/invariants.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

// The whole game stays playable, silently where sound is concerned, when the sound device,
// the soundfont or the tune files are missing or broken.
class TestFaults : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void playableDespite_data();
    void playableDespite();

private:
    /** Plays one scripted match and every move between the windows on `program`. */
    void playScriptedGame(Program &program);
    /** Clicks `control` and records how long the program took to handle it. */
    void clickTimed(QWidget *control, QPoint pos = QPoint());
    /** Types `text` into the focused control, timing every key. */
    void typeTimed(const QString &text);

    QTemporaryDir scratch;
    int silentServer = -1;
    qint64 slowestMs = 0;
};

namespace {

const char *const tuneFiles[] = {"schumann20.mid", "entreating.mid", "schumann10.mid", "schumann18.mid"};

enum class Damage { None, Empty, Truncated, RandomBytes };

// A Midi folder holding the game's tunes, one of them (or all, with an empty `victim`) damaged.
QString damagedMidiFolder(const QString &root, const QString &victim, Damage damage)
{
    const QString folder = root + QStringLiteral("/Midi-%1-%2").arg(victim.isEmpty() ? "all" : victim).arg(int(damage));
    QDir().mkpath(folder);
    for (const char *name : tuneFiles) {
        QFile source(QStringLiteral(ZUMPAROLA_MIDI_DIR "/") + QLatin1String(name));
        if (!source.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(source.fileName()));
        QByteArray bytes = source.readAll();
        if (victim.isEmpty() || victim == QLatin1String(name)) {
            if (damage == Damage::Empty)
                bytes.clear();
            else if (damage == Damage::Truncated)
                bytes.truncate(bytes.size() / 3);  // inside the first track
            else if (damage == Damage::RandomBytes) {
                QRandomGenerator random{quint32(qHash(QLatin1String(name)))};
                for (char &byte : bytes)
                    byte = char(random.bounded(256));
            }
        }
        QFile target(folder + QLatin1Char('/') + QLatin1String(name));
        if (!target.open(QIODevice::WriteOnly) || target.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(target.fileName()));
    }
    return folder;
}



}  // namespace

void TestFaults::initTestCase()
{
    prepareTestApplication();
    QVERIFY(scratch.isValid());
    // A sound server that takes the connection and never answers: the kernel queues
    // the connection, nobody accepts it.
    silentServer = socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(silentServer >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = scratch.filePath(QStringLiteral("silent-pulse")).toLocal8Bit();
    QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
    qstrcpy(address.sun_path, path.constData());
    QCOMPARE(bind(silentServer, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    QCOMPARE(listen(silentServer, 16), 0);
}

void TestFaults::cleanupTestCase() { close(silentServer); }

void TestFaults::cleanup()
{
    qunsetenv("PULSE_SERVER");
    qunsetenv("ALSA_CONFIG_PATH");
    settle();
}

void TestFaults::clickTimed(QWidget *control, QPoint pos)
{
    QVERIFY(control);
    QVERIFY2(control->isVisible() && control->isEnabled(), qPrintable(control->objectName()));
    QElapsedTimer timer;
    timer.start();
    click(control, pos);
    QCoreApplication::processEvents();
    slowestMs = std::max(slowestMs, timer.elapsed());
    settle();
}

void TestFaults::typeTimed(const QString &text)
{
    for (const QChar c : text) {
        QElapsedTimer timer;
        timer.start();
        QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
        slowestMs = std::max(slowestMs, timer.elapsed());
    }
}

void TestFaults::playScriptedGame(Program &program)
{
    program.start();
    // Every screen and back: information, instructions, board.
    clickTimed(program.loaded<Form2>()->Command1);
    clickTimed(program.loaded<Form4>()->Label1);
    QVERIFY(program.loaded<Form2>()->isEnabled());
    clickTimed(program.loaded<Form2>()->Image9);
    clickTimed(program.loaded<Form3>()->Command2);
    Form1 *board = program.loaded<Form1>();
    QVERIFY(board);
    QVERIFY(showActive(board));

    clickTimed(board->Command1);
    QVERIFY(board->Picture37->isEnabled());
    // Turns alternate; carrot i is taken in turn i, answered right except the second;
    // player 2 passes once.
    int player = 1;
    for (int i = 1; i <= 6; ++i) {
        clickTimed(player == 1 ? board->Picture37 : board->Picture38);
        QCOMPARE(board->giocatore, float(player));
        if (i == 3) {
            player = 3 - player;
            clickTimed(player == 1 ? board->Picture37 : board->Picture38);
        }
        const int k = Deal::whole(board->posto[i]);
        clickTimed(board->casella[k], QPoint(30, 60));
        QCOMPARE(board->conteggio, float(i));
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(board->risposta[k]));
        const int product = Deal::whole(board->prodotto[k]);
        typeTimed(QString::number(i == 2 ? wrongAnswerFor(product) : product));
        QVERIFY(!board->risposta[k]->isEnabled());
        QCOMPARE(board->segno[k]->isVisible(), i != 2);
        player = 3 - player;
    }
    clickTimed(player == 1 ? board->Picture37 : board->Picture38);
    QCOMPARE(board->Picture40->printed(), QStringList{" PREMI CAROTE PER CONTINUARE"});
    QVERIFY(board->Command1->isEnabled());
    clickTimed(board->Command1);
    QCOMPARE(board->conteggio, 0.0f);

    clickTimed(board->Image41);
    QVERIFY(program.loaded<Form2>());
    clickTimed(program.loaded<Form2>()->Label1);
    clickTimed(program.loaded<Form1>()->Command2);
    QVERIFY(program.hasEnded());
}

void TestFaults::playableDespite_data()
{
    QTest::addColumn<QString>("soundfont");
    QTest::addColumn<int>("output");
    QTest::addColumn<QString>("pulseServer");
    QTest::addColumn<QString>("midiFolder");

    const QString soundfont = FluidSynthBackend::defaultSoundfont();
    const QString midi = QStringLiteral(ZUMPAROLA_MIDI_DIR);
    const int automatic = int(FluidSynthBackend::Output::Auto);
    const int manual = int(FluidSynthBackend::Output::ToCaller);
    const QString nowhere = QStringLiteral("unix:/nonexistent/pulse/native");

    QTest::newRow("no audio device") << soundfont << automatic << nowhere << midi;
    QTest::newRow("sound server never answers")
        << soundfont << automatic << QStringLiteral("unix:") + scratch.filePath(QStringLiteral("silent-pulse")) << midi;
    QTest::newRow("no soundfont") << QStringLiteral("/nonexistent/missing.sf2") << automatic << nowhere << midi;
    QTest::newRow("soundfont is a tune") << midi + QStringLiteral("/schumann20.mid") << manual << QString() << midi;
    QTest::newRow("Midi folder missing") << soundfont << manual << QString()
                                         << scratch.filePath(QStringLiteral("no-such-folder/Midi"));
    const std::pair<Damage, const char *> damages[] = {
        {Damage::Empty, "empty"}, {Damage::Truncated, "truncated"}, {Damage::RandomBytes, "random bytes"}};
    for (const auto &[damage, label] : damages) {
        for (const char *name : tuneFiles) {
            QTest::addRow("%s %s", name, label)
                << soundfont << manual << QString() << damagedMidiFolder(scratch.path(), QLatin1String(name), damage);
        }
        QTest::addRow("every tune %s", label)
            << soundfont << manual << QString() << damagedMidiFolder(scratch.path(), QString(), damage);
    }
}

void TestFaults::playableDespite()
{
    QFETCH(QString, soundfont);
    QFETCH(int, output);
    QFETCH(QString, pulseServer);
    QFETCH(QString, midiFolder);

    if (!pulseServer.isEmpty()) {
        qputenv("PULSE_SERVER", pulseServer.toLocal8Bit());
        // An ALSA without a configuration has no device either.
        qputenv("ALSA_CONFIG_PATH", scratch.filePath(QStringLiteral("no-alsa.conf")).toLocal8Bit());
    }
    auto backend = std::make_unique<FluidSynthBackend>(soundfont, FluidSynthBackend::Output(output));
    FluidSynthBackend &sound = *backend;
    // With a manual output the tunes really play: the test renders their sound as time passes.
    std::vector<float> left(441), right(441);
    QTimer renderer;
    connect(&renderer, &QTimer::timeout, this, [&] { sound.soundEngine().render(left.data(), right.data(), 441); });
    if (FluidSynthBackend::Output(output) == FluidSynthBackend::Output::ToCaller)
        renderer.start(2);

    slowestMs = 0;
    {
        Program program(sound, midiFolder);
        playScriptedGame(program);
        // The tunes get time to fail and to end.
        QTest::qWait(300);
    }
    settle();
    renderer.stop();
    QElapsedTimer teardown;
    teardown.start();
    backend.reset();
    qInfo("slowest handler: %lld ms; sound closed in %lld ms", slowestMs, teardown.elapsed());
    // A handler that waits for the sound system would show here: the shortest such wait is the 5 s given
    // to a sound server that never answers. A busy machine (or the thread sanitizer) makes handlers slow,
    // but not that slow.
    QVERIFY2(slowestMs < 4000, qPrintable(QStringLiteral("a handler took %1 ms").arg(slowestMs)));
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
