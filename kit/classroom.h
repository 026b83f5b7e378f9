#pragma once

#include "kit/windowinput.h"

#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <memory>

class Form;
class QGraphicsProxyWidget;

/** The screen-filling window of classroom mode: the game's windows drawn through one uniform scale, centred on
    dark bands; their pointers and tooltips grow by the same scale. */
class Stage : public QGraphicsView {
    Q_OBJECT
public:
    Stage();

    /** Lays the scene of `sceneSize` logical pixels out for `screenSize`: the largest uniform scale that fits, centred. */
    void fit(QSizeF sceneSize, QSizeF screenSize);
    /** The scale from a window's logical pixels to the stage's. */
    qreal scale() const { return factor; }

protected:
    bool viewportEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    /** Replaces a pointer of the game's pictures shown on the stage by one drawn at the stage's scale. */
    void growPointer();
    /** Sets the tooltips' font to the windows' own grown by the stage's scale. */
    void growTooltips();

    qreal factor = 1;
    QFont windowTooltipFont;
};

/** Classroom mode: shows every window of the game bigger on one stage that fills the screen, changing nothing else. */
class Classroom : public QObject {
    Q_OBJECT
public:
    Classroom();
    ~Classroom() override;

    /** Whether the mode is on. */
    bool isActive() const { return active; }
    /** Enters or leaves the mode; the windows shown now move onto the stage or back into windows of their own. */
    void setActive(bool on);
    /** Shows `form` on the stage when the mode is on and returns true; returns false when the mode is off. */
    bool show(Form *form);
    /** Takes everything off the screen: the program has ended. */
    void clear();
    /** The stage; it is on the screen only while the mode is on. */
    Stage *stage() const { return view.get(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /** Drops the windows that have been destroyed from the windows shown. */
    void forgetGone();
    /** Puts `form`, hidden, on the stage above everything shown there. */
    void embed(Form *form);
    /** Takes `form` off the stage, hidden, back where its window stood. */
    void unembed(Form *form);
    /** The windows on the stage and shown, bottom to top. */
    QList<Form *> shownForms() const;
    /** Gives the stage's keyboard to the topmost enabled window and its title to the stage. */
    void settle();

    bool active = false;
    KeyStrokes switchKeys;  // F11 and Esc
    std::unique_ptr<QGraphicsScene> scene;
    std::unique_ptr<Stage> view;
    QList<QPointer<Form>> order;  // windows shown, in the order they were shown (bottom to top)
};
