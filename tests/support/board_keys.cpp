#include "support/board_keys.h"

#include <QApplication>
#include <QKeyEvent>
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
            if (step.text) {
                QTest::simulateEvent(window, true, step.key, step.modifiers, QString::fromLatin1(step.text), false);
                QTest::simulateEvent(window, false, step.key, step.modifiers, QString::fromLatin1(step.text), false);
            } else {
                QTest::keyClick(window, step.key, step.modifiers);
            }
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
        case KeyStep::UnmarkedRepeat: {
            // Straight to the control with the focus: only so do both events carry the same timestamp.
            static quint64 timestamp = 1'000'000;
            ++timestamp;
            const char ascii = QTest::keyToAscii(step.key);
            const QString text = ascii ? QString(QChar::fromLatin1(ascii)) : QString();
            // As from the keyboard: with a key code (any will do).
            constexpr quint32 keyCode = 10;
            QKeyEvent release(QEvent::KeyRelease, step.key, step.modifiers, keyCode, 0, 0, text);
            QKeyEvent press(QEvent::KeyPress, step.key, step.modifiers, keyCode, 0, 0, text);
            release.setTimestamp(timestamp);
            press.setTimestamp(timestamp);
            QWidget *control = QApplication::focusWidget();
            QApplication::sendEvent(control, &release);
            QApplication::sendEvent(control, &press);
            break;
        }
        }
        // A release is final once no press has followed it at once (a held key's repeat).
        QCoreApplication::sendPostedEvents();
    }
}
