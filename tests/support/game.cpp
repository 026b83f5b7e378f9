/*
 * Support shared by the program tests: Game builds a Program on a recording sound backend whose
 * log takeLog drains, and free functions name the loaded windows, find a control by
 * "Window.Control" path, click through a window as the pointer would and wait for a window to
 * become active.
 */
#include "support/game.h"

#include "kit/form.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

Game::Game() : program(std::make_unique<Program>(sound, QStringLiteral(ZUMPAROLA_MIDI_DIR))) {}

Game::~Game()
{
    // The program goes first, so that settle runs the deletions posted while it was torn down
    // before the sound backend is destroyed.
    program.reset();
    settle();
}

QStringList Game::takeLog() { return std::exchange(sound.log, {}); }

QString loadedWindows(const Program &program)
{
    QStringList names;
    for (const Form *form : program.loadedForms())
        names << form->objectName();
    names.sort();
    return names.join(QLatin1Char(' '));
}

QWidget *controlOf(const Program &program, const QString &path)
{
    const QString window = path.section(QLatin1Char('.'), 0, 0);
    const QString name = path.section(QLatin1Char('.'), 1, 1);
    for (const Form *form : program.loadedForms()) {
        if (form->objectName() == window)
            return form->findChild<QWidget *>(name);
    }
    return nullptr;
}

// Keeps the digit count: 7 gives 8 and 9 gives 0, one digit each; 56 gives 57 and 64 gives 65.
int wrongAnswerFor(int product) { return product < 10 ? (product + 1) % 10 : product + 1; }

void prepareTestApplication() { Program::prepare(*qobject_cast<QApplication *>(QCoreApplication::instance())); }

void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void click(QWidget *widget, QPoint pos)
{
    // Through the window, as the pointer's click comes: whatever lies on top at that point gets it.
    QWidget *window = widget->window();
    // A null pos stands for the centre; the point is mapped into window coordinates, since the
    // click goes to the window handle.
    const QPoint at = widget->mapTo(window, pos.isNull() ? widget->rect().center() : pos);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
