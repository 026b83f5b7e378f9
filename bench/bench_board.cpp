// Durations of the board's handlers and of a deal, and the attempts each draw of a deal takes.
// The handlers are timed twice: on the recording backend (the handlers alone) and on the real
// FluidSynth backend with its audio output (silent where the machine has no sound device).
#include "app/program.h"
#include "board/form1.h"
#include "screens/form2.h"
#include "sound/fluidsynth_backend.h"
#include "sound/recording_backend.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/** Collects durations and prints their median and 99th percentile. */
class Timings {
public:
    explicit Timings(const char *name) : name(name) {}
    // Prints when the object is destroyed, so each timed block prints as its scope closes. The
    // percentile index is floor(q·(n−1)); with 2000 runs, p99 reads index floor(0.99·1999) = 1979
    // of the sorted list.
    ~Timings()
    {
        std::ranges::sort(micros);
        const auto at = [this](double q) { return micros[std::size_t(q * double(micros.size() - 1))]; };
        std::printf("%-34s %7zu runs   p50 %8.1f us   p99 %8.1f us\n", name, micros.size(), at(0.5), at(0.99));
    }
    /** Times one run of `work`. */
    void run(const std::function<void()> &work)
    {
        const auto start = Clock::now();
        work();
        // A double duration in micro units keeps fractions of a microsecond.
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }

private:
    const char *name;
    std::vector<double> micros;
};

// runs is for the cheap handlers, costlyRuns for those that build, load or close windows.
constexpr int runs = 2000;
constexpr int costlyRuns = 200;
constexpr int carrotCell = 1;

/** A board with a deal whose carrot sits in cell 1, dealt through its own handler. */
Form1 *dealtBoard(Program &program)
{
    // Deals through the board's own handler until posto[1] holds the value 1; the loop has no
    // bound, and each pass is one whole deal.
    Form1 *board = program.form1();
    board->Show();
    do
        emit board->Command1->clicked();
    while (board->posto[1].value() != carrotCell);
    return board;
}

// Runs pending events, then delivers deferred deletions, which outside a running event loop are
// not carried out otherwise, so windows closed by one handler are gone before the next timed run.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void benchHandlers(SoundBackend &sound)
{
    // Each call builds its own Program, so the recording run and the FluidSynth run use separate
    // windows.
    Program program(sound, QStringLiteral(ZUMPAROLA_MIDI_DIR));
    Form1 *board = dealtBoard(program);
    {
        Timings t("Form_Load");
        // Only Form_Load is timed; building and deleting the fresh board stay outside the
        // measurement.
        for (int i = 0; i < costlyRuns; ++i) {
            auto *fresh = new Form1(program);
            t.run([fresh] { fresh->Form_Load(); });
            delete fresh;
        }
    }
    {
        Timings t("Command1_Click (the deal)");
        for (int i = 0; i < runs; ++i)
            t.run([board] { emit board->Command1->clicked(); });
    }
    // The deal timings above dealt 2000 times, so the board is dealt again until the carrot sits
    // in cell 1.
    dealtBoard(program);
    {
        Timings t("Picture37_Click / Picture38_Click");
        for (int i = 0; i < runs; ++i)
            t.run([board, i] { i % 2 ? emit board->Picture38->Click() : emit board->Picture37->Click(); });
    }
    {
        Timings t("Picture37_Click, end of match");
        for (int i = 0; i < runs; ++i) {
            // conteggio is set to 6 before every run, so each timed click meets the count this
            // block is labelled for; it is set back to 0 afterwards.
            board->conteggio = 6;
            t.run([board] { emit board->Picture37->Click(); });
        }
        board->conteggio = 0;
    }
    {
        Timings t("Image_MouseUp");
        for (int i = 0; i < runs; ++i)
            t.run([board] { emit board->casella[5]->MouseUp(Qt::LeftButton, Qt::NoModifier, QPoint()); });
    }
    {
        Timings t("Image_Click, carrot cell");
        for (int i = 0; i < runs; ++i) {
            t.run([board] { emit board->casella[carrotCell]->Click(); });
            // Settling happens after each timed click and outside it.
            settle();
        }
    }
    {
        // Finds the smallest cell number from 1 up that no posto value holds; with values 1 and 3
        // among them, plain becomes 2.
        int plain = 1;
        while (std::ranges::find(board->posto, Dealt(float(plain))) != board->posto.end())
            ++plain;
        Timings t("Image_Click, empty cell");
        for (int i = 0; i < runs; ++i)
            t.run([board, plain] { emit board->casella[plain]->Click(); });
    }
    {
        Timings t("Text_KeyPress");
        for (int i = 0; i < runs; ++i) {
            // keyAscii is set to '5' afresh before every run.
            short keyAscii = '5';
            t.run([board, &keyAscii] { emit board->risposta[carrotCell]->KeyPress(keyAscii); });
        }
    }
    dealtBoard(program);
    const QString product = QString::number(qRound(board->prodotto[carrotCell].value()));
    // wrong has the product's length, written in 9s, or in 1s when the product starts with 9, so
    // it always differs in the first digit: 42 gives "99", 96 gives "11".
    const QString wrong(product.size(), product.startsWith(QLatin1Char('9')) ? QLatin1Char('1') : QLatin1Char('9'));
    TextBox *box = board->risposta[carrotCell];
    const auto judge = [&](const char *name, const QString &text, bool judged) {
        Timings t(name);
        for (int i = 0; i < runs; ++i) {
            // Before every run the cell index, the cell's picture, the box's enabled state and its
            // text are restored outside the timing, so each run judges the same answer from the
            // same state.
            board->n = carrotCell;
            board->casella[carrotCell]->setPicture(board->figura[carrotCell]->picture());
            box->setEnabled(true);
            box->setText(text);
            t.run([board] { emit board->risposta[carrotCell]->KeyUp(Qt::Key_5, Qt::NoModifier); });
            // A judged answer closes its box.
            if (box->isEnabled() == judged)
                qFatal("%s: the answer was not judged as meant", name);
        }
    };
    // For a two-digit product the first digit alone, otherwise empty text; either way the box is
    // expected to stay enabled.
    judge("Text_KeyUp, answer incomplete", product.size() == 2 ? product.left(1) : QString(), false);
    judge("Text_KeyUp, right answer", product, true);
    judge("Text_KeyUp, wrong answer", wrong, true);
    {
        Timings t("MMControl3_Done / MMControl4_Done");
        for (int i = 0; i < runs; ++i)
            t.run([board, i] { i % 2 ? emit board->MMControl4->Done(1) : emit board->MMControl3->Done(1); });
    }
    {
        Timings t("Image41_Click (back to the menu)");
        for (int i = 0; i < costlyRuns; ++i) {
            // loaded<Form2> never loads the menu, and unloading it makes the Image41 click load it
            // anew; settling before and after keeps that work outside the timed click.
            Form1 *open = program.form1();
            open->Show();
            // As in play, the menu is closed while the board is open: going back loads it anew.
            if (Form2 *menu = program.loaded<Form2>())
                program.unload(menu);
            settle();
            t.run([open] { emit open->Image41->Click(); });
            settle();
        }
    }
    {
        Timings t("Command2_Click (end)");
        for (int i = 0; i < costlyRuns; ++i) {
            // A fresh Program for every run, destroyed as the iteration ends after settling.
            Program ending(sound, QStringLiteral(ZUMPAROLA_MIDI_DIR));
            Form1 *open = ending.form1();
            t.run([open] { emit open->Command2->clicked(); });
            settle();
        }
    }
}

void benchDraws()
{
    constexpr int deals = 100000;
    struct Row {
        const char *name;
        int count;
        int range;
        int first;
        double expected;
    };
    // expected is range^count divided by range·(range−1)·…, the inverse of the chance that count
    // uniform values from range all differ; for the rows, 9^4/(9·8·7·6) = 6561/3024 ≈ 2.170.
    const Row rows[] = {{"draw of the columns", 6, 9, 0, 9.0 * 9 * 9 * 9 * 9 * 9 / (9 * 8 * 7 * 6 * 5 * 4)},
                        {"draw of the rows", 4, 9, 0, 9.0 * 9 * 9 * 9 / (9 * 8 * 7 * 6)},
                        {"draw of the carrot cells", 6, 24, 1, 24.0 * 24 * 24 * 24 * 24 * 24 / (24 * 23 * 22 * 21 * 20 * 19)}};
    Draw draw;
    for (const Row &row : rows) {
        std::vector<Dealt> values(row.count + 1);
        long attempts = 0;
        {
            Timings t(row.name);
            for (int i = 0; i < deals; ++i)
                t.run([&] { attempts += draw.distinct(values, row.range, row.first); });
        }
        std::printf("  %s: mean attempts %.3f (expected %.3f) over %d draws on the system clock\n", row.name,
                    double(attempts) / deals, row.expected, deals);
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    // Offscreen by default, so the benchmark runs with no display; a platform the caller set is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Program::prepare(app);
    {
        std::printf("Handlers, recording sound backend:\n");
        RecordingBackend sound;
        benchHandlers(sound);
    }
    {
        std::printf("Handlers, FluidSynth sound backend:\n");
        FluidSynthBackend sound;
        QElapsedTimer loading;
        loading.start();
        // Polls every millisecond for up to 5000 ms; the handlers are benchmarked after that
        // either way, ready or not.
        while (!sound.soundEngine().isReady() && loading.elapsed() < 5000)
            QThread::msleep(1);
        benchHandlers(sound);
    }
    benchDraws();
    return 0;
}
