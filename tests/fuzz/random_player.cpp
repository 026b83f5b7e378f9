/*
 * Drives a Program in-process with random clicks, key strokes, pointer moves and forced tune
 * endings, all drawn from one seeded generator. play() repeats act() until the event count reaches
 * its target, restarting the program whenever it has ended and giving each newly loaded board a
 * Draw fed by a second generator. After each action settleAndCheck() processes pending events,
 * tallies answers from the recording backend's log, counts deals and ended matches from the deal
 * button's enabled state, and checks the Invariants. note() keeps the last twelve actions, which
 * are added to the failure text.
 */
#include "random_player.h"

#include "support/invariants.h"

#include "board/form1.h"
#include "screens/form2.h"
#include "screens/form3.h"
#include "screens/form4.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

namespace {

// How often the player aims at a control: mostly at those with a click handler, seldom at
// those that leave the board or end the program (so that matches get played), and now and
// then at decorations.
int weight(const QWidget *control)
{
    // Names are "window.control"; a control in this list gets weight 1 even if its type would give
    // more.
    static const QStringList leaving = {"Form2.Image7", "Form3.Image7", "Form1.Command2", "Form1.Image41"};
    static const QStringList handled = {"Form2.Command1", "Form2.Label1", "Form2.Label2", "Form2.Image9",
                                        "Form3.Command2", "Form4.Label1", "Form1.Command1", "Form1.Picture37",
                                        "Form1.Picture38"};
    const QString name = control->window()->objectName() + QLatin1Char('.') + control->objectName();
    if (leaving.contains(name))
        return 1;
    if (handled.contains(name) || qobject_cast<const TextBox *>(control))
        return 20;
    // mid(5) takes the name after its first five characters, e.g. "Image12" gives 12, so Form1
    // images up to 24 weigh as much as handled controls.
    if (control->window()->objectName() == QLatin1String("Form1") && qobject_cast<const Image *>(control)
        && control->objectName().mid(5).toInt() <= 24)
        return 20;  // a cell
    if (qobject_cast<const Image *>(control) || qobject_cast<const Label *>(control)
        || qobject_cast<const QPushButton *>(control) || qobject_cast<const PictureBox *>(control))
        return 2;
    // Weight 0 keeps a control out of the weighted pick; a point anywhere in the window can still
    // land on it.
    return 0;
}

struct KeyStroke {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

}  // namespace

// Both generators follow from the seed alone; XOR with a fixed constant keeps the clock's stream
// apart from rng's.
RandomPlayer::RandomPlayer(quint64 seed) : rng(seed), clockRng(seed ^ 0xC10C'C10C'C10C'C10Cull)
{
    startProgram();
}

// Deleting the program first and flushing DeferredDelete destroys objects queued with deleteLater
// while the member sound still exists.
RandomPlayer::~RandomPlayer()
{
    program.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void RandomPlayer::startProgram()
{
    program.reset();
    // The old program and everything it queued for deletion are gone before the new one is built.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    program = std::make_unique<Program>(sound, QStringLiteral(ZUMPAROLA_MIDI_DIR));
    program->start();
}

bool RandomPlayer::play(qint64 events)
{
    // The target is relative to the events already sent, so repeated calls add up; one action can
    // send up to three events, so the count may pass the target.
    const qint64 target = eventCount + events;
    while (eventCount < target) {
        if (program->hasEnded()) {
            // The program ended inside its sandbox: a fresh one takes over.
            ++restartCount;
            note(QStringLiteral("restart"));
            startProgram();
        }
        // Deals draw from the seeded clock, so a run can be replayed from its seed.
        if (Form1 *board = program->loaded<Form1>(); board && board != boardWithDraw) {
            boardWithDraw = board;
            std::mt19937_64 *clock = &clockRng;
            // The shared frozen value persists across calls; on a quarter of calls it jumps, e.g.
            // a draw of 43'200'123 gives 43200.123.
            board->setDraw(Draw(
                [clock, frozen = std::make_shared<float>(0)] {
                    // Mostly a frozen clock (one tick for a whole deal), else a jump ahead.
                    if ((*clock)() % 4 == 0)
                        *frozen = float((*clock)() % 86'400'000) / 1000.0f;
                    return *frozen;
                },
                std::make_unique<MixingRandomizer>(rng())));
        }
        act();
        if (!settleAndCheck())
            return false;
    }
    return true;
}

void RandomPlayer::act()
{
    // 45 % clicks, 35 % keys, 18 % moves and 2 % forced tune endings.
    const int choice = below(100);
    if (choice < 45)
        click();
    else if (choice < 80)
        key();
    else if (choice < 98)
        move();
    else
        endATune();
}

QWidget *RandomPlayer::randomWindow()
{
    QList<QWidget *> shown;
    for (QWidget *form : {static_cast<QWidget *>(program->loaded<Form1>()),
                          static_cast<QWidget *>(program->loaded<Form2>()),
                          static_cast<QWidget *>(program->loaded<Form3>()),
                          static_cast<QWidget *>(program->loaded<Form4>())}) {
        if (form && form->isVisible())
            shown << form;
    }
    // below() needs a bound of at least 1, hence the empty check.
    return shown.isEmpty() ? nullptr : shown[below(int(shown.size()))];
}

QWidget *RandomPlayer::nextMove(const Form1 &board)
{
    // Dealing comes first; then a random enabled carrot cell; then Picture37 if enabled, else
    // Picture38 whatever its state.
    if (board.Command1->isEnabled())
        return board.Command1;
    QList<QWidget *> carrots;
    // The scan stops at the first null posto entry; each value is rounded to an index into
    // casella.
    for (int i = 1; i <= 6 && board.posto[i]; ++i) {
        if (QWidget *cell = board.casella[qRound(*board.posto[i])]; cell->isEnabled())
            carrots << cell;
    }
    if (!carrots.isEmpty())
        return carrots[below(int(carrots.size()))];
    return board.Picture37->isEnabled() ? board.Picture37 : board.Picture38;
}

QPoint RandomPlayer::randomPoint(QWidget *window)
{
    if (auto *board = qobject_cast<Form1 *>(window); board && below(4) == 0) {
        // A player who plays on: deals, picks a carrot he has seen, or takes his turn.
        const QWidget *control = nextMove(*board);
        return control->mapTo(window, QPoint(below(control->width()), below(control->height())));
    }
    // Half the time an enabled control, a fifth of the time any control, else anywhere in the window.
    const int choice = below(10);
    // The weights feed discrete_distribution, so a weight-20 control is picked ten times as often
    // as a weight-2 one.
    if (choice < 7) {
        QList<QWidget *> controls;
        QList<int> weights;
        for (QWidget *child : window->findChildren<QWidget *>()) {
            if (weight(child) > 0 && child->isVisible() && (choice >= 5 || child->isEnabled())) {
                controls << child;
                weights << weight(child);
            }
        }
        if (!controls.isEmpty()) {
            const QWidget *control = controls[std::discrete_distribution<int>(weights.begin(), weights.end())(rng)];
            // Some controls reach past the window's edge; the part inside is what can be clicked.
            const QRect inside = QRect(control->mapTo(window, QPoint(0, 0)), control->size()).intersected(window->rect());
            if (!inside.isEmpty())
                return inside.topLeft() + QPoint(below(inside.width()), below(inside.height()));
        }
    }
    // Also reached when no control qualifies or the chosen one lies wholly outside the window.
    return QPoint(below(window->width()), below(window->height()));
}

void RandomPlayer::click()
{
    // A QPointer, because processing events after the move or release can delete the window.
    QPointer<QWidget> window = randomWindow();
    if (!window)
        return;
    const QPoint pos = randomPoint(window);
    static const Qt::MouseButton buttons[] = {Qt::LeftButton, Qt::LeftButton, Qt::LeftButton, Qt::LeftButton,
                                              Qt::RightButton, Qt::MiddleButton};
    // Four chances in six of the left button, one each of right and middle.
    const Qt::MouseButton button = buttons[below(6)];
    // Move there first, as a real pointer does; then press and release.
    QTest::mouseMove(window->windowHandle(), pos);
    ++eventCount;
    if (!settleAndCheck() || !window)
        return;
    const QWidget *target = window->childAt(pos);
    // With no child under the point, the window's own enabled state decides.
    const bool disabled = target ? !target->isEnabled() : !window->isEnabled();
    // The reactions are only sampled for disabled targets and compared after the release; a
    // difference is reported by the next settleAndCheck().
    const QString before = disabled ? Invariants::reactions(*program, sound) : QString();
    note(QStringLiteral("click %1 at %2,%3 of %4 on %5%6")
             .arg(button)
             .arg(pos.x())
             .arg(pos.y())
             .arg(window->objectName(), target ? target->objectName() : QStringLiteral("-"),
                  disabled ? QStringLiteral(" (disabled)") : QString()));
    QTest::mousePress(window->windowHandle(), button, Qt::NoModifier, pos);
    ++eventCount;
    // A press never unloads a window; the release may.
    if (window)
        QTest::mouseRelease(window->windowHandle(), button, Qt::NoModifier, pos);
    // The release is counted even when the window was gone and nothing was sent.
    ++eventCount;
    if (disabled) {
        QCoreApplication::processEvents();
        const QString after = Invariants::reactions(*program, sound);
        if (after != before)
            failureText = QStringLiteral("a disabled control reacted:\n  before %1\n  after  %2").arg(before, after);
    }
}

void RandomPlayer::key()
{
    // Backspace is listed twice, so it is drawn twice as often as any other stroke.
    static const KeyStroke strokes[] = {
        {Qt::Key_0, Qt::NoModifier}, {Qt::Key_1, Qt::NoModifier}, {Qt::Key_2, Qt::NoModifier},
        {Qt::Key_3, Qt::NoModifier}, {Qt::Key_4, Qt::NoModifier}, {Qt::Key_5, Qt::NoModifier},
        {Qt::Key_6, Qt::NoModifier}, {Qt::Key_7, Qt::NoModifier}, {Qt::Key_8, Qt::NoModifier},
        {Qt::Key_9, Qt::NoModifier}, {Qt::Key_0, Qt::KeypadModifier}, {Qt::Key_4, Qt::KeypadModifier},
        {Qt::Key_7, Qt::KeypadModifier}, {Qt::Key_Enter, Qt::KeypadModifier}, {Qt::Key_Backspace, Qt::NoModifier},
        {Qt::Key_Backspace, Qt::NoModifier}, {Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Backtab, Qt::ShiftModifier},
        {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier}, {Qt::Key_A, Qt::NoModifier},
        {Qt::Key_Z, Qt::ShiftModifier}, {Qt::Key_Minus, Qt::NoModifier}, {Qt::Key_Shift, Qt::NoModifier},
        {Qt::Key_Delete, Qt::NoModifier}, {Qt::Key_Left, Qt::NoModifier}, {Qt::Key_Escape, Qt::NoModifier},
        {Qt::Key_V, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_F4, Qt::AltModifier},
    };
    QPointer<QWidget> window = QApplication::activeWindow();
    // One time in twenty a random shown window is activated even when one is active.
    if (!window || below(20) == 0) {
        // Nothing has the keyboard, or the player brings another window forward.
        window = randomWindow();
        if (!window)
            return;
        window->activateWindow();
        QCoreApplication::processEvents();
    }
    if (!window || !window->windowHandle())
        return;
    KeyStroke stroke = strokes[below(int(std::size(strokes)))];
    if (const Form1 *board = program->loaded<Form1>(); board && below(2) == 0) {
        // A player who knows the table: the next digit of the right answer of the cell picked last.
        const int k = qRound(board->n);
        const auto *box = qobject_cast<const TextBox *>(QApplication::focusWidget());
        // Only when a cell has been picked, a TextBox has the focus and the product for that cell
        // exists.
        if (k >= 1 && box && board->prodotto[k]) {
            const QString answer = QString::number(qRound(*board->prodotto[k]));
            const QString typed = box->text();
            // For an answer of 42: typed "" gives '4', typed "4" gives '2', while "5" or a
            // complete "42" start over with '4'.
            const QChar next = answer.startsWith(typed) && typed.size() < answer.size() ? answer[typed.size()] : answer[0];
            stroke = {Qt::Key(Qt::Key_0 + next.digitValue()), below(2) ? Qt::NoModifier : Qt::KeypadModifier};
        }
    }
    note(QStringLiteral("key %1 mod %2 to %3 focus %4")
             .arg(stroke.key, 0, 16)
             .arg(stroke.modifiers.toInt(), 0, 16)
             .arg(window->objectName(),
                  QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QStringLiteral("-")));
    // One stroke in ten sends a second press before the release.
    const bool held = below(10) == 0;
    QTest::keyPress(window->windowHandle(), stroke.key, stroke.modifiers);
    ++eventCount;
    if (held && window) {
        // A held key repeats its press before the one release.
        QTest::sendKeyEvent(QTest::Press, window->windowHandle(), stroke.key, QTest::keyToAscii(stroke.key),
                            stroke.modifiers);
        ++eventCount;
    }
    // Settling between press and release lets the program act on the press; a broken rule or a
    // vanished window skips the release.
    if (!settleAndCheck() || !window)
        return;
    QTest::keyRelease(window->windowHandle(), stroke.key, stroke.modifiers);
    ++eventCount;
}

void RandomPlayer::move()
{
    QWidget *window = randomWindow();
    if (!window)
        return;
    const QPoint pos = randomPoint(window);
    note(QStringLiteral("move %1,%2 of %3").arg(pos.x()).arg(pos.y()).arg(window->objectName()));
    QTest::mouseMove(window->windowHandle(), pos);
    ++eventCount;
}

void RandomPlayer::endATune()
{
    QStringList playing;
    for (auto device = sound.devices.cbegin(); device != sound.devices.cend(); ++device) {
        if (device.value() && device.value()->playing())
            playing << device.key();
    }
    if (playing.isEmpty())
        return;
    // Sorting makes the pick depend only on the seed, not on the map's iteration order.
    playing.sort();
    const QString player = playing[below(int(playing.size()))];
    note(QStringLiteral("tune of %1 ends").arg(player));
    // Forces the chosen tune to its end, as if it had finished playing.
    sound.devices.value(player)->finish();
    ++eventCount;
}

bool RandomPlayer::settleAndCheck()
{
    // Deferred deletions are flushed so windows queued with deleteLater are gone before the rules
    // are checked.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Each logged command is counted once, since the log is cleared afterwards; MMControl2 plays
    // count as right answers, MMControl1 plays as wrong ones.
    for (const QString &command : std::as_const(sound.log)) {
        if (command == QLatin1String("Form1.MMControl2 Play"))
            ++rightCount;
        else if (command == QLatin1String("Form1.MMControl1 Play"))
            ++wrongCount;
    }
    sound.log.clear();
    const Form1 *board = program->loaded<Form1>();
    const bool canDeal = board && board->Command1->isEnabled();
    // On the same board, the deal button going from enabled to disabled counts a deal; going back
    // to enabled with text printed on Picture40 counts an ended match.
    if (board && board == lastBoard && couldDeal && !canDeal)
        ++dealCount;
    if (board && board == lastBoard && !couldDeal && canDeal && !board->Picture40->printed().isEmpty())
        ++matchCount;
    lastBoard = board;
    couldDeal = canDeal;
    // A failure already recorded, such as a disabled control reacting, skips the invariant check.
    if (failureText.isEmpty()) {
        const QStringList broken = Invariants::broken(*program);
        if (!broken.isEmpty())
            failureText = broken.join(QLatin1Char('\n'));
    }
    if (failureText.isEmpty())
        return true;
    failureText += QStringLiteral("\nafter event %1; the last actions were:\n  ").arg(eventCount)
                   + recent.join(QStringLiteral("\n  "));
    return false;
}

void RandomPlayer::note(const QString &event)
{
    recent << event;
    // Only the last twelve actions are kept for the failure report.
    if (recent.size() > 12)
        recent.removeFirst();
}
