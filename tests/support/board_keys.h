#pragma once

#include <QList>
#include <QMetaType>
#include <Qt>

class QWindow;

/** One thing a test does on the keyboard. */
struct KeyStep {
    /** Repeat: a held key's release and press, marked auto-repeated. UnmarkedRepeat: the same
        pair unmarked, with one timestamp, as X11 reports the first repeats. */
    enum Action { Click, Press, Release, Repeat, UnmarkedRepeat };
    Action action;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    /** For a Click, the character the window system reports with the key, when not the test library's. */
    const char *text = nullptr;
};
using KeySteps = QList<KeyStep>;
Q_DECLARE_METATYPE(KeySteps)

/** Clicks of the keys that type the characters of `text`. */
KeySteps typed(const char *text);

/** Sends `steps` as real key events through the focus window, to the control holding its focus. */
void play(const KeySteps &steps);
