// Soak: 1,000 whole matches in one process on the real sound backend, the board reopened
// every 50 matches. Prints resident memory and open file descriptors along the way.
#include "app/program.h"
#include "board/form1.h"
#include "screens/form2.h"
#include "sound/fluidsynth_backend.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <cstdio>
#include <unistd.h>

namespace {

// With 50 matches on each board, the 1,000 matches open the board 20 times.
constexpr int matches = 1000;
constexpr int matchesPerBoard = 50;

// Takes the second field of statm (resident pages) times the page size in kB, so 4096-byte pages
// count 4 kB each; gives -1 if the file can't be read or has one field.
long residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// QDir::System is needed so that descriptors shown as broken links, such as pipes and sockets, are
// counted too.
int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::System).size()); }

// Deletes the objects queued with deleteLater after handling pending events, so closed windows are
// freed before memory is read.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void click(QWidget *widget, QPoint pos = QPoint())
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pos.isNull() ? widget->rect().center() : pos);
    settle();
}

// One match from the deal to its end message: carrot i in turn i, the second answered wrong.
void playMatch(Form1 *board)
{
    click(board->Command1);
    int player = 1;
    for (int i = 1; i <= 6; ++i) {
        click(player == 1 ? board->Picture37 : board->Picture38);
        const int k = Deal::whole(board->posto[i]);
        click(board->casella[k], QPoint(30, 60));
        const int product = Deal::whole(board->prodotto[k]);
        // Turn 2 types a wrong answer with the same tens: product 56 gives (57 % 10) + 10 = 17,
        // and product 9 gives 0.
        const QString typed = QString::number(i == 2 ? (product + 1) % 10 + (product >= 10 ? 10 : 0) : product);
        for (const QChar c : typed)
            QTest::keyClick(board->risposta[k], c.toLatin1());
        settle();
        player = 3 - player;
    }
    // After six turns the next player's picture is clicked; a re-enabled Command1 shows that the
    // match ended.
    click(player == 1 ? board->Picture37 : board->Picture38);
    if (!board->Command1->isEnabled())
        qFatal("the match did not end");
}

}  // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Program::prepare(app);
    FluidSynthBackend sound(FluidSynthBackend::defaultSoundfont(), FluidSynthBackend::Output::None);
    Program program(sound, QStringLiteral(ZUMPAROLA_MIDI_DIR));
    program.start();
    settle();

    // Growth is reported from match 100, so the first hundred matches stay out of the final
    // difference.
    long rssAt100 = 0;
    int fdsAt100 = 0;
    QElapsedTimer clock;
    clock.start();
    std::printf("%8s %10s %6s %8s\n", "match", "RSS (kB)", "fds", "s");
    Form1 *board = nullptr;
    for (int match = 1; match <= matches; ++match) {
        // board is null at the start and after each return to the menu; Label1 on the menu opens a
        // new board.
        if (!board) {
            click(program.loaded<Form2>()->Label1);
            board = program.loaded<Form1>();
        }
        playMatch(board);
        if (match % matchesPerBoard == 0) {
            // Back to the menu; the next match opens a fresh board.
            click(board->Image41);
            board = nullptr;
        }
        if (match == 100) {
            rssAt100 = residentKb();
            fdsAt100 = openDescriptors();
        }
        if (match == 1 || match % 100 == 0)
            std::printf("%8d %10ld %6d %8.1f\n", match, residentKb(), openDescriptors(), clock.elapsed() / 1000.0);
    }
    std::printf("resident memory from match 100 to %d: %+ld kB; open descriptors %d -> %d\n", matches,
                residentKb() - rssAt100, fdsAt100, openDescriptors());
    return 0;
}
