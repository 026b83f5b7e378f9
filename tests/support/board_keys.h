#pragma once

#include <QList>
#include <QMetaType>
#include <Qt>

class QWindow;

/** One thing a test does on the keyboard. */
struct KeyStep {
    enum Action { Click, Press, Release, Repeat };
    Action action;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};
using KeySteps = QList<KeyStep>;
Q_DECLARE_METATYPE(KeySteps)

/** Clicks of the keys that type the characters of `text`. */
KeySteps typed(const char *text);

/** Sends `steps` as real key events through the focus window, to the control holding its focus. */
void play(const KeySteps &steps);
