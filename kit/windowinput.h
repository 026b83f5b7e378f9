#pragma once

#include <QHash>
#include <QObject>
#include <QSet>

class QKeyEvent;
class QWidget;
class QWindow;

/** Makes a freshly shown window ignore the mouse presses that finish a double-click begun elsewhere. */
class FreshWindowGuard : public QObject {
    Q_OBJECT
public:
    /** Guards the controls of the top-level widget `window`, which owns the guard; they may
        lie in a window of their own or be embedded in another one. */
    explicit FreshWindowGuard(QWidget *window);

    /** The window is being shown: presses within the double-click interval of the last mouse event are ignored. */
    void arm();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window;
    bool guarding = false;
    quint64 shownAt = 0;
    Qt::MouseButtons ignored;
};

/** Keeps a window's pointer defined: where the toolkit would clear it (a disabled control or window), the arrow shows. */
class PointerKeeper : public QObject {
    Q_OBJECT
public:
    /** Watches `window`, which must outlive this keeper or own it. */
    explicit PointerKeeper(QWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

/** Tells key strokes apart from the events that make them, whoever sends the keys and whichever window gets them:
    one stroke is a press, any repeats while the key is held, and a release. */
class KeyStrokes {
public:
    /** Follows `event`, a press or release; true once per stroke, at its first release. */
    bool ends(const QKeyEvent &event);

private:
    QSet<int> pressed;  // keys whose stroke has begun and not ended
    QHash<int, quint64> releasedAt;  // the time stamp of each key's last release
};
