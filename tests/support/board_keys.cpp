#include "support/board_keys.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

KeySteps typed(const char *text)
{
    KeySteps steps;
    for (const char *c = text; *c; ++c)
        steps.append({KeyStep::Click, QTest::asciiToKey(*c)});
    return steps;
}

void play(const KeySteps &steps)
{
    for (const KeyStep &step : steps) {
        QWindow *window = QGuiApplication::focusWindow();
        if (!window)
            qFatal("no window has the keyboard");
        switch (step.action) {
        case KeyStep::Click:
            QTest::keyClick(window, step.key, step.modifiers);
            break;
        case KeyStep::Press:
            QTest::keyPress(window, step.key, step.modifiers);
            break;
        case KeyStep::Release:
            QTest::keyRelease(window, step.key, step.modifiers);
            break;
        case KeyStep::Repeat: {
            // A held key, as X11 reports it: a release and a press, both marked auto-repeated.
            const char ascii = QTest::keyToAscii(step.key);
            const QString text = ascii ? QString(QChar::fromLatin1(ascii)) : QString();
            QTest::simulateEvent(window, false, step.key, step.modifiers, text, true);
            QTest::simulateEvent(window, true, step.key, step.modifiers, text, true);
            break;
        }
        }
    }
}
