#include "xdriver.h"

#include "board/cells.h"
#include "board/form1.h"
#include "screens/form2.h"
#include "screens/form3.h"
#include "screens/form4.h"
#include "support/game.h"
#include "support/pulse_server.h"
#include "sound/frames.h"

#include <QDirIterator>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <optional>
#include <set>

// The Windows package under Wine, as a school's technician and two children meet it: a silent
// install into a fresh prefix, the installed game started and played through the X server only,
// its menu tune heard on a private sound server, and an uninstall that leaves nothing behind.
// The installer comes in ZUMPAROLA_WINDOWS_INSTALLER. Positions, sizes and titles are read from
// the game's own windows, built here (never shown) on a recording backend.
class TestWindows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void silentInstall();
    void commandLine_data();
    void commandLine();
    void menuShownAndHeard();
    void informationWindow();
    void instructionsLeadToTheBoard();
    void wholeMatch();
    void backToMenuAndOut();
    void silentWithoutSoundDevice();
    void uninstallLeavesNothing();
    void cleanupTestCase();

private:
    /** Runs `program` (wine, wineserver) in the prefix to its end; its exit code, or -1 when it did not end in time. */
    int run(const QString &program, const QStringList &arguments, int timeoutMs = 120000, QByteArray *out = nullptr,
            QByteArray *err = nullptr);
    /** Runs a Windows program under Wine to its end, as run() does. */
    int wine(const QStringList &arguments, int timeoutMs = 120000, QByteArray *out = nullptr,
             QByteArray *err = nullptr)
    {
        return run(QStringLiteral("wine"), arguments, timeoutMs, out, err);
    }
    /** Waits for `form`'s window under Wine: its exact title, client size and icon; its screen rectangle. */
    void waitShown(Form *form, QRect *where);
    /** Waits until no window has `form`'s title. */
    void waitGone(Form *form);
    /** Where `control` of the game's window `form` is on the screen. */
    QRect onScreen(Form *form, QWidget *control) const;
    /** Clicks `control` of the game's window `form` at `local` (its centre by default). */
    void click(Form *form, QWidget *control, QPoint local = QPoint(-1, -1));
    /** The board's label `l` (columns 1 … 6, then rows 1 … 4). */
    QLabel *boardLabel(int l) const;
    /** The digit the Wine window shows in the board's label `l`, by the closest of our drawings of 0 … 8. */
    int readDigit(int l);
    /** Starts player `p`'s turn and waits for the turn box to show it. */
    void startTurn(int p);
    /** Every file and folder below drive C:, except the temporary folders. */
    std::set<QString> driveC() const;

    QTemporaryDir folder;
    QString prefix;
    QString installFolder;
    QProcessEnvironment environment;
    PulseServer pulse;
    std::optional<PulseServer::Recording> recording;
    std::unique_ptr<Game> design;
    QProcess game;
    QMap<const Form *, QRect> shown;
    std::set<QString> beforeInstall;
};

namespace {

const QString installer = qEnvironmentVariable("ZUMPAROLA_WINDOWS_INSTALLER");
const QString gameExe = QStringLiteral("C:\\Program Files\\ZUMPAROLA\\zumparola.exe");
const QString uninstaller = QStringLiteral("C:\\Program Files\\ZUMPAROLA\\disinstalla.exe");
const QString uninstallKey = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zumparola");
const QString startMenu = QStringLiteral("drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/ZUMPAROLA");
constexpr int windowTimeoutMs = 60000;

// A part of a cell that neither its answer box nor its marker covers.
constexpr QPoint cellSpot(50, 60);

/** The frames of a recording (interleaved stereo) whose sound is well above silence. */
qsizetype loudFrames(const std::vector<qint16> &samples)
{
    return std::count_if(samples.begin(), samples.end(), [](qint16 s) { return std::abs(int(s)) > 500; }) / 2;
}

/** The pixels of `image` in about the colour `text`: the drawn text, whatever the picture behind it. */
QImage ink(const QImage &image, const QColor &text)
{
    QImage mask(image.size(), QImage::Format_Mono);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            const int distance = std::abs(c.red() - text.red()) + std::abs(c.green() - text.green())
                                 + std::abs(c.blue() - text.blue());
            mask.setPixel(x, y, distance < 150 ? 1 : 0);
        }
    }
    return mask;
}

int inkPixels(const QImage &mask)
{
    int count = 0;
    for (int y = 0; y < mask.height(); ++y) {
        for (int x = 0; x < mask.width(); ++x)
            count += mask.pixelIndex(x, y);
    }
    return count;
}

/** How many pixels two ink masks of one size disagree on, at the best shift of up to 4 pixels. */
int mismatch(const QImage &a, const QImage &b)
{
    int best = std::numeric_limits<int>::max();
    for (int dy = -4; dy <= 4; ++dy) {
        for (int dx = -4; dx <= 4; ++dx) {
            int differing = 0;
            for (int y = 0; y < a.height(); ++y) {
                for (int x = 0; x < a.width(); ++x) {
                    const QPoint p(x + dx, y + dy);
                    const int other = b.rect().contains(p) ? b.pixelIndex(p) : 0;
                    differing += a.pixelIndex(x, y) != other;
                }
            }
            best = std::min(best, differing);
        }
    }
    return best;
}

}  // namespace

void TestWindows::initTestCase()
{
    QVERIFY2(!installer.isEmpty() && QFileInfo::exists(installer),
             "ZUMPAROLA_WINDOWS_INSTALLER names no installer: run scripts/windows first");
    QVERIFY2(XDriver::available(), "xdotool cannot reach the display");
    QVERIFY2(pulse.started(), qPrintable(pulse.error()));
    QVERIFY(folder.isValid());
    prefix = folder.filePath(QStringLiteral("wine"));
    installFolder = prefix + QStringLiteral("/drive_c/Program Files/ZUMPAROLA");
    environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("WINEPREFIX"), prefix);
    // Wine's messages are off unless the caller asks for some (WINEDEBUG=+seh to see a crash).
    environment.insert(QStringLiteral("WINEDEBUG"), qEnvironmentVariable("WINEDEBUG", QStringLiteral("-all")));
    // No .NET or HTML engine: Wine would offer to download them.
    environment.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree=;mshtml="));
    environment.insert(QStringLiteral("PULSE_SERVER"), pulse.address());
    QCOMPARE(wine({QStringLiteral("wineboot"), QStringLiteral("-i")}), 0);
    // One server for the whole run: each program then starts in a fraction of the time.
    QProcess server;
    server.setProcessEnvironment(environment);
    server.setProgram(QStringLiteral("wineserver"));
    server.setArguments({QStringLiteral("-p")});
    QVERIFY(server.startDetached());
    // Windows has Tahoma and Courier New; this prefix gets Wine's Tahoma and the metric twin of
    // Courier New that the game falls back on by name.
    const QString fonts = prefix + QStringLiteral("/drive_c/windows/Fonts/");
    for (const char *font : {"/usr/share/wine/fonts/tahoma.ttf", "/usr/share/wine/fonts/tahomabd.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf",
                             "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf"}) {
        const QString source = QString::fromLatin1(font);
        QVERIFY2(QFile::copy(source, fonts + QFileInfo(source).fileName()), font);
    }
    beforeInstall = driveC();

    prepareTestApplication();
    design = std::make_unique<Game>();
}

void TestWindows::cleanupTestCase()
{
    if (game.state() != QProcess::NotRunning) {
        game.kill();
        game.waitForFinished();
    }
    if (!prefix.isEmpty())
        run(QStringLiteral("wineserver"), {QStringLiteral("-k")});
}

int TestWindows::run(const QString &program, const QStringList &arguments, int timeoutMs, QByteArray *out,
                     QByteArray *err)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    if (err)
        *err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

std::set<QString> TestWindows::driveC() const
{
    std::set<QString> entries;
    const QString root = prefix + QStringLiteral("/drive_c");
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next().mid(root.size());
        // The uninstaller runs from a copy of itself in the temporary folder, as on Windows.
        if (!path.contains(QLatin1String("/Temp/")) && !path.startsWith(QLatin1String("/windows/temp/")))
            entries.insert(path);
    }
    return entries;
}

void TestWindows::silentInstall()
{
    QCOMPARE(wine({installer, QStringLiteral("/S")}), 0);
    for (const char *file : {"zumparola.exe", "qt.conf", "TimGM6mb.sf2", "Qt6Core.dll", "Qt6Svg.dll",
                             "libfluidsynth-3.dll", "libstdc++-6.dll", "platforms/qwindows.dll",
                             "styles/qwindowsvistastyle.dll", "imageformats/qsvg.dll", "iconengines/qsvgicon.dll",
                             "translations/qtbase_it.qm", "Midi/schumann20.mid", "Midi/entreating.mid",
                             "licenze/LEGGIMI-licenze.txt", "licenze/Qt/LGPL-3.0-only.txt",
                             "licenze/FluidSynth/LICENSE", "licenze/TimGM6mb/copyright", "disinstalla.exe"})
        QVERIFY2(QFileInfo::exists(installFolder + QLatin1Char('/') + QLatin1String(file)), file);

    // A program of the Windows subsystem (no console window), with its version information.
    QFile exe(installFolder + QStringLiteral("/zumparola.exe"));
    QVERIFY(exe.open(QIODevice::ReadOnly));
    const QByteArray program = exe.readAll();
    const qsizetype pe = qFromLittleEndian<quint32>(program.constData() + 0x3c);
    QCOMPARE(program.mid(pe, 4), QByteArray("PE\0\0", 4));
    constexpr quint16 windowsSubsystem = 2;
    // The subsystem lies 68 bytes into the optional header, after the 4-byte signature and 20-byte file header.
    QCOMPARE(qFromLittleEndian<quint16>(program.constData() + pe + 24 + 68), windowsSubsystem);
    for (const char *text : {"ProductName", "ZUMPAROLA", "FileVersion", "Banda del Carotino"}) {
        const QString wide = QString::fromLatin1(text);
        QVERIFY2(program.contains(QByteArray(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2)), text);
    }

    // The Start menu: the game, and classroom mode with its option.
    const QString menu = prefix + QLatin1Char('/') + startMenu;
    QVERIFY(QFileInfo::exists(menu + QStringLiteral("/ZUMPAROLA.lnk")));
    QFile classroom(menu + QStringLiteral("/ZUMPAROLA (modalità classe).lnk"));
    QVERIFY(classroom.open(QIODevice::ReadOnly));
    const QString option = QStringLiteral("--fullscreen");
    QVERIFY(classroom.readAll().contains(QByteArray(reinterpret_cast<const char *>(option.utf16()), option.size() * 2)));

    // The entry in the list of installed programs, with its uninstaller.
    QByteArray out;
    QCOMPARE(wine({QStringLiteral("reg"), QStringLiteral("query"), uninstallKey}, 60000, &out), 0);
    QVERIFY2(out.contains("DisplayName") && out.contains("ZUMPAROLA"), out.constData());
    QVERIFY2(out.contains("disinstalla.exe"), out.constData());
}

void TestWindows::commandLine_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("printed");

    QTest::newRow("help") << QStringLiteral("--help") << 0 << QByteArray("--fullscreen");
    QTest::newRow("wrong option") << QStringLiteral("--nonsense") << 2 << QByteArray("nonsense");
}

void TestWindows::commandLine()
{
    QFETCH(QString, option);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, printed);

    QByteArray out, err;
    QCOMPARE(wine({gameExe, option}, 60000, &out, &err), exitCode);
    QVERIFY2((exitCode == 0 ? out : err).contains(printed), (out + err).constData());
}

void TestWindows::waitShown(Form *form, QRect *where)
{
    const QString title = form->windowTitle();
    QList<qulonglong> windows;
    QTRY_VERIFY2_WITH_TIMEOUT(!(windows = XDriver::windowsTitled(title)).isEmpty(), qPrintable(title),
                              windowTimeoutMs);
    QCOMPARE(windows.size(), 1);
    const QRect rect = XDriver::windowRect(windows.first());
    QCOMPARE(rect.size(), form->size());
    QVERIFY2(!XDriver::icons(windows.first()).isEmpty(), qPrintable(title + QStringLiteral(": no icon")));
    // Wine maps a window before the program has drawn it, and a click then can go astray: the
    // window counts as shown once its picture holds still.
    QImage before;
    QTRY_VERIFY_WITH_TIMEOUT(std::exchange(before, XDriver::screenshot().copy(rect)) == before
                                 && before.pixel(0, 0) != before.pixel(rect.width() / 2, rect.height() / 2),
                             windowTimeoutMs);
    shown[form] = rect;
    if (where)
        *where = rect;
}

void TestWindows::waitGone(Form *form)
{
    QTRY_VERIFY_WITH_TIMEOUT(!XDriver::titleShown(form->windowTitle()), windowTimeoutMs);
    shown.remove(form);
}

QRect TestWindows::onScreen(Form *form, QWidget *control) const
{
    return QRect(shown.value(form).topLeft() + control->mapTo(form, QPoint(0, 0)), control->size());
}

void TestWindows::click(Form *form, QWidget *control, QPoint local)
{
    QVERIFY2(shown.contains(form), qPrintable(form->objectName() + QStringLiteral(" is not shown")));
    const QPoint at = local.x() < 0 ? control->rect().center() : local;
    QVERIFY(XDriver::clickAt(onScreen(form, control).topLeft() + at));
}

QLabel *TestWindows::boardLabel(int l) const
{
    return qobject_cast<QLabel *>(controlOf(*design->program, QStringLiteral("Form1.Label%1").arg(l)));
}

void TestWindows::menuShownAndHeard()
{
    recording.emplace(pulse);
    QVERIFY(recording->started());
    game.setProcessEnvironment(environment);
    game.setProcessChannelMode(QProcess::ForwardedChannels);
    game.start(QStringLiteral("wine"), {gameExe});
    QVERIFY(game.waitForStarted());
    CHECKED(waitShown(design->program->form2(), nullptr));
    // The menu's tune, through the game's WASAPI output and Wine's PulseAudio driver.
    QTRY_VERIFY_WITH_TIMEOUT(loudFrames(recording->samples()) > Frames::sampleRate / 2, 20000);
    recording.reset();
}

void TestWindows::informationWindow()
{
    Form2 *menu = design->program->form2();
    CHECKED(click(menu, menu->Command1));
    Form4 *information = design->program->form4();
    CHECKED(waitShown(information, nullptr));
    QVERIFY(XDriver::titleShown(menu->windowTitle()));
    CHECKED(click(information, information->Label1));
    CHECKED(waitGone(information));
    QVERIFY(XDriver::titleShown(menu->windowTitle()));
}

void TestWindows::instructionsLeadToTheBoard()
{
    Form2 *menu = design->program->form2();
    CHECKED(click(menu, menu->Image9));
    Form3 *instructions = design->program->form3();
    CHECKED(waitShown(instructions, nullptr));
    CHECKED(waitGone(menu));
    CHECKED(click(instructions, controlOf(*design->program, QStringLiteral("Form3.Command2"))));
    CHECKED(waitShown(design->program->form1(), nullptr));
    CHECKED(waitGone(instructions));
}

int TestWindows::readDigit(int l)
{
    QLabel *label = boardLabel(l);
    const QColor text = label->palette().color(label->foregroundRole());
    const QImage seen = ink(XDriver::screenshot().copy(onScreen(design->program->form1(), label)), text);
    int best = -1, bestMismatch = std::numeric_limits<int>::max();
    const QString before = label->text();
    for (int digit = 0; digit <= 8; ++digit) {
        label->setText(QString::number(digit));
        const int differing = mismatch(seen, ink(label->grab().toImage().convertToFormat(QImage::Format_RGB32), text));
        if (differing < bestMismatch) {
            best = digit;
            bestMismatch = differing;
        }
    }
    label->setText(before);
    return best;
}

void TestWindows::startTurn(int p)
{
    Form1 *board = design->program->form1();
    PictureBox *own = p == 1 ? board->Picture37 : board->Picture38;
    CHECKED(click(board, own));
    const QRect box = onScreen(board, own);
    // The own box shows its player's name in white on its colour.
    QTRY_VERIFY(countPixels(XDriver::screenshot(), box, isWhite) > 20);
    QVERIFY(countPixels(XDriver::screenshot(), box, p == 1 ? isRed : isBlue) > box.width() * box.height() / 2);
}

void TestWindows::wholeMatch()
{
    Form1 *board = design->program->form1();
    QVERIFY(shown.contains(board));
    CHECKED(click(board, board->Command1));
    // The deal: every label shows its digit.
    constexpr int labels = Cells::columns + Cells::rows;
    for (int l = 1; l <= labels; ++l) {
        QLabel *label = boardLabel(l);
        const QColor text = label->palette().color(label->foregroundRole());
        QTRY_VERIFY(inkPixels(ink(XDriver::screenshot().copy(onScreen(board, label)), text)) > 20);
    }
    int digit[labels + 1] = {};
    for (int l = 1; l <= labels; ++l)
        digit[l] = readDigit(l);

    // Players take turns picking cells in order; the second carrot found gets a wrong answer.
    int found = 0, p = 1;
    for (int k = 1; k <= Cells::count && found < Cells::carrots; ++k, p = 3 - p) {
        CHECKED(startTurn(p));
        const QRect cell = onScreen(board, board->casella[k]);
        const int greenBefore = countPixels(XDriver::screenshot(), cell, isSproutGreen);
        CHECKED(click(board, board->casella[k], cellSpot));
        // A carrot's tops show where one hides; elsewhere nothing changes.
        if (!QTest::qWaitFor([&] { return countPixels(XDriver::screenshot(), cell, isSproutGreen) > greenBefore + 100; },
                             1500))
            continue;
        ++found;
        const Cells::Position at = Cells::position(k);
        const int product = digit[at.column] * digit[Cells::columns + at.row];
        const bool right = found != 2;
        const int orangeBefore = countPixels(XDriver::screenshot(), cell, isCarrotOrange);
        QStringList keys;
        for (const QChar c : QString::number(right ? product : wrongAnswerFor(product)))
            keys << QString(c);
        QVERIFY(XDriver::keys(keys));
        const QRect marker = onScreen(board, board->segno[k]);
        const auto colour = p == 1 ? isRed : isBlue;
        if (right) {
            // The uncovered carrot and a circle in the answering player's colour.
            const QString reading = QStringLiteral("cell %1 read as %2 × %3").arg(k).arg(digit[at.column]).arg(
                digit[Cells::columns + at.row]);
            QTRY_VERIFY2(countPixels(XDriver::screenshot(), marker, colour) > marker.width() * marker.height() / 2,
                         qPrintable(reading));
            QVERIFY(countPixels(XDriver::screenshot(), cell, isCarrotOrange) > orangeBefore + 300);
        } else {
            // The cell keeps its carrot tops and gets no circle.
            QTest::qWait(1000);
            const QImage screen = XDriver::screenshot();
            QCOMPARE(countPixels(screen, marker, isRed) + countPixels(screen, marker, isBlue), 0);
            QCOMPARE(countPixels(screen, cell, isCarrotOrange), orangeBefore);
        }
    }
    QCOMPARE(found, Cells::carrots);

    // The next turn ends the match: blue text on light yellow in the message box.
    const QRect message = onScreen(board, board->Picture40).adjusted(2, 0, -2, 0);
    QCOMPARE(countPixels(XDriver::screenshot(), message, isBlue), 0);
    CHECKED(click(board, p == 1 ? board->Picture37 : board->Picture38));
    QTRY_VERIFY(countPixels(XDriver::screenshot(), message, isBlue) > 50);
}

void TestWindows::backToMenuAndOut()
{
    Form1 *board = design->program->form1();
    Form2 *menu = design->program->form2();
    CHECKED(click(board, board->Image41));
    CHECKED(waitShown(menu, nullptr));
    CHECKED(waitGone(board));
    CHECKED(click(menu, menu->Image7));
    QVERIFY(game.waitForFinished(30000));
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
    QVERIFY(!XDriver::titleShown(menu->windowTitle()));
}

void TestWindows::silentWithoutSoundDevice()
{
    QProcessEnvironment noServer = environment;
    noServer.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + folder.filePath(QStringLiteral("none")));
    QProcess silent;
    silent.setProcessEnvironment(noServer);
    silent.start(QStringLiteral("wine"), {gameExe});
    QVERIFY(silent.waitForStarted());
    Form2 *menu = design->program->form2();
    CHECKED(waitShown(menu, nullptr));
    QByteArray err;
    const QByteArray line = "zumparola: no sound device, playing silently";
    QTRY_VERIFY_WITH_TIMEOUT((err += silent.readAllStandardError()).contains(line), 30000);
    QCOMPARE(err.count(line), 1);
    silent.kill();
    silent.waitForFinished();
    CHECKED(waitGone(menu));
}

void TestWindows::uninstallLeavesNothing()
{
    QCOMPARE(wine({uninstaller, QStringLiteral("/S")}), 0);
    // The uninstaller works from a copy of itself, which ends after the call returns.
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(installFolder), 60000);
    QVERIFY(!QFileInfo::exists(prefix + QLatin1Char('/') + startMenu));
    QVERIFY(wine({QStringLiteral("reg"), QStringLiteral("query"), uninstallKey}, 60000) != 0);
    std::set<QString> left;
    for (const QString &entry : driveC()) {
        if (!beforeInstall.count(entry))
            left.insert(entry);
    }
    QVERIFY2(left.empty(), qPrintable(QStringList(left.begin(), left.end()).join(QLatin1Char('\n'))));
}

QTEST_MAIN(TestWindows)
#include "e2e_windows.moc"
