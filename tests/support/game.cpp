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
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, pos.isNull() ? widget->rect().center() : pos);
}

bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}
