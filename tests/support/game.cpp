#include "support/game.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

Game::Game() : program(std::make_unique<Program>(sound, QStringLiteral(ZUMPAROLA_MIDI_DIR))) {}

Game::~Game()
{
    program.reset();
    settle();
}

QStringList Game::takeLog() { return std::exchange(sound.log, {}); }

void prepareTestApplication() { Program::prepare(*qobject_cast<QApplication *>(QCoreApplication::instance())); }

void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

void click(QWidget *widget, QPoint pos)
{
    // Through the window, as the pointer's click comes: whatever lies on top at that point gets it.
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, pos.isNull() ? widget->rect().center() : pos);
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
}

bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
