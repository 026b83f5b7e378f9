#pragma once

#include "kit/classroom.h"

#include <QList>
#include <QObject>
#include <QPointer>

class Form;

/** The life of a program's windows: unloading them, and ending the program at once. */
class WindowLife : public QObject {
    Q_OBJECT
public:
    ~WindowLife() override;

    /** Unloads `form`: it disappears and is destroyed with its controls; ends the program when it was the last one. */
    void unload(Form *form);
    /** Ends the program at once: every window closes and no further handler runs. */
    void end();
    /** Whether the program has ended. */
    bool hasEnded() const { return endedFlag; }
    /** The windows loaded now. */
    virtual QList<Form *> loadedForms() const = 0;
    /** Classroom mode, which shows the windows bigger on a stage that fills the screen. */
    Classroom &classroom() { return classroomMode; }

signals:
    /** The program has ended. */
    void ended();

protected:
    /** Runs the load handler of `form`, just created; the window is destroyed before the program is. */
    void load(Form *form);
    /** Forgets `form` as a loaded window (nothing happens when it is not one). */
    virtual void forget(Form *form) = 0;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Every window created and not destroyed yet, also those waiting for deferred deletion.
    QList<QPointer<Form>> created;
    bool endedFlag = false;
    Classroom classroomMode;
};
